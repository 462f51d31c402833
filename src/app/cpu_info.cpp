/*
 * Counts physical cores from the sysfs topology of each cpuN directory, so logical processors that
 * share one (package, core) pair count once.
 */
#include "app/cpu_info.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <utility>

namespace velmora {

int GetProcessorCount() {
    std::set<std::pair<int, int>> cores;
    std::error_code ec;
    const std::filesystem::path root = "/sys/devices/system/cpu";
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        // Only "cpu" followed by digits is taken: cpu12 passes, while cpufreq and a bare "cpu" are
        // skipped.
        if (name.rfind("cpu", 0) != 0 || name.size() <= 3 ||
            name.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        int package = -1, core = -1;
        std::ifstream(entry.path() / "topology/physical_package_id") >> package;
        std::ifstream(entry.path() / "topology/core_id") >> core;
        // An id that cannot be read leaves -1, and that processor is not counted.
        if (package >= 0 && core >= 0) cores.emplace(package, core);
    }
    if (!cores.empty()) return static_cast<int>(cores.size());
    const unsigned logical = std::thread::hardware_concurrency();
    return logical > 0 ? static_cast<int>(logical) : 1;
}

}  // namespace velmora
