// velmora_bench: drives the core headlessly for validation and timing. One verb per run:
//   velmora_bench <verb> [options]
// Exit 0 on success; on bad arguments or an unreadable file one line "error: <text>" on stderr
// and exit 2.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "harness_util.h"

namespace {

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "usage: velmora_bench <verb> [options]\nverbs:\n");
    for (const velmora::bench::Verb& verb : velmora::bench::RegisteredVerbs())
        std::fprintf(to, "  %.*s %.*s\n", static_cast<int>(verb.name.size()), verb.name.data(),
                     static_cast<int>(verb.usage.size()), verb.usage.data());
}

int Fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora::bench;
    if (argc < 2) return Fail("no verb given (try: velmora_bench help)");
    const std::string verbName = argv[1];
    if (verbName == "help" || verbName == "--help" || verbName == "-h") {
        PrintUsage(stdout);
        return 0;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Verb& verb : RegisteredVerbs()) {
        if (verb.name != verbName) continue;
        try {
            return verb.run(args);
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
    }
    return Fail("unknown verb '" + verbName + "' (try: velmora_bench help)");
}
