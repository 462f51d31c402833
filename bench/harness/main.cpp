// velmora_bench: drives the core headlessly for validation and timing. One verb per run:
//   velmora_bench <verb> [options]
// Exit 0 on success; on bad arguments or an unreadable file one line "error: <text>" on stderr
// and exit 2.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "data/process_start.h"
#include "harness_util.h"

namespace {

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "usage: velmora_bench <verb> [options]\nverbs:\n");
    for (const velmora::bench::Verb& verb : velmora::bench::RegisteredVerbs())
        std::fprintf(to, "  %.*s %.*s\n", static_cast<int>(verb.name.size()), verb.name.data(),
                     static_cast<int>(verb.usage.size()), verb.usage.data());
}

int Fail(std::string message) {
    std::fflush(stdout);
    // One line: a save's message names the file on one line and the cause on the next.
    for (char& c : message)
        if (c == '\n') c = ' ';
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return 2;
}

// What went to stdout and did not arrive (a full disk, a file-size limit) is a failed run, not a
// short one.
int Finish(int code) {
    if (std::fflush(stdout) != 0)
        return Fail(std::string("the output could not be written: ") + std::strerror(errno));
    if (std::ferror(stdout)) return Fail("the output could not be written");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora::bench;
    velmora::PrepareProcess();
    if (argc < 2) return Fail("no verb given (try: velmora_bench help)");
    const std::string verbName = argv[1];
    if (verbName == "help" || verbName == "--help" || verbName == "-h") {
        PrintUsage(stdout);
        return Finish(0);
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Verb& verb : RegisteredVerbs()) {
        if (verb.name != verbName) continue;
        try {
            return Finish(verb.run(args));
        } catch (const std::exception& e) {
            return Finish(Fail(e.what()));
        }
    }
    return Finish(Fail("unknown verb '" + verbName + "' (try: velmora_bench help)"));
}
