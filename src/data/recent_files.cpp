/*
 * Keeps App.RecentFiles[0..RecentCount-1] newest first by rotating entries in place, and lists the
 * entries that still exist.
 */
#include "data/recent_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace velmora {

void AddToRecentFiles(AppState& app) {
    app.RecentCount = std::clamp(app.RecentCount, 0, kMaxRecentFiles);
    // At most ten before the insert, so the rotate below spans at most eleven of the twelve slots.
    if (app.RecentCount > kMaxRecentFiles - 1) app.RecentCount = kMaxRecentFiles - 1;
    auto& list = app.RecentFiles;
    int found = -1;
    for (int i = 0; i < app.RecentCount; ++i)
        if (list[static_cast<size_t>(i)] == app.LastFile) {
            found = i;
            break;
        }
    if (found >= 0) {
        std::rotate(list.begin(), list.begin() + found, list.begin() + found + 1);
        return;
    }
    // Slot RecentCount comes to the front and the rest shift back one; when there were eleven,
    // that slot held the eleventh, overwritten next.
    std::rotate(list.begin(), list.begin() + app.RecentCount, list.begin() + app.RecentCount + 1);
    list[0] = app.LastFile;
    ++app.RecentCount;
}

std::vector<std::string> ExistingRecentFiles(const AppState& app) {
    std::vector<std::string> out;
    const int count = std::clamp(app.RecentCount, 0, kMaxRecentFiles);
    for (int i = 0; i < count; ++i) {
        const std::string& path = app.RecentFiles[static_cast<size_t>(i)];
        std::error_code ec;
        if (!path.empty() && std::filesystem::exists(path, ec)) out.push_back(path);
    }
    return out;
}

}  // namespace velmora
