// project --save FILE <data options> [--term SPEC]... [--no-a0]
// project --load FILE
// Writes the imported (or --term) model as a one-model project through the program's own
// writer, or reads a project through the program's own reader and fits its model 1; prints the
// time of the file step alone and the model list, newest first.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/user_formulas.h"
#include "data_options.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"
#include "harness_util.h"
#include "model_list_json.h"
#include "search/file_models.h"
#include "search/model_list.h"
#include "search/project_file.h"

namespace velmora::bench {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int RunProject(std::span<const std::string> tokens) {
    ArgSpec spec{.valued = {"save", "load"}, .repeatable = {"term"}, .flags = {"no-a0"}};
    AddDataOptions(spec);
    const Args args(tokens, spec);
    const auto save = args.Value("save");
    const auto load = args.Value("load");
    if (save.has_value() == load.has_value())
        throw HarnessError("give exactly one of --save, --load");

    auto session = std::make_unique<Session>();
    Session& s = *session;
    ThreadPool pool(s.Settings.ThreadCount);
    double seconds = 0;
    if (save) {
        LoadData(s, args);
        InitUserFunctionSlots(s.UserFunctions);  // as the program has them from its start
        const auto terms = args.Values("term");
        if (!terms.empty() || args.Flag("no-a0")) SetTerms(s, terms, args.Flag("no-a0"));
        FitModel(s, true, true);
        ComputeCoefStats(s);
        if (s.Settings.OptComputeVIF) ComputeVIFs(s, pool);
        AddModelToList(s, pool);
        s.List.ModelId = 1;
        s.Run.BestSSE = s.Stats.SSE;
        s.Run.BestR = s.Stats.PearsonR;
        const auto start = Clock::now();
        try {
            SaveProjectFile(s, *save);
        } catch (const std::exception& e) {
            throw HarnessError(e.what());
        }
        seconds = secondsSince(start);
    } else {
        if (args.Value("data")) throw HarnessError("--load takes no data options");
        // The fixed slots q..q^6 are never stored in a project.
        InitUserFunctionSlots(s.UserFunctions);
        const auto start = Clock::now();
        std::string reason;
        std::vector<std::string> notices;
        if (!LoadProjectFile(s, *load, &reason, &notices))
            throw HarnessError("Error reading data from file. " + reason);
        seconds = secondsSince(start);
        for (const std::string& n : notices) std::fprintf(stderr, "note: %s\n", n.c_str());
        OpenProjectModel(s, pool);
    }
    std::string json = "{\"seconds\":" + RealJson(seconds);
    json += ",\"rows\":" + std::to_string(s.Data.ObsCount);
    json += ",\"columns\":" + std::to_string(s.Data.DataColCount);
    std::printf("%s,", json.c_str());
    WriteModelListJson(s, stdout);
    std::printf("}\n");
    return 0;
}

const VerbRegistration kRegistration(
    {"project",
     "--save FILE --data FILE --y NAME [--x NAMES] [--weights NAME] [--test-fraction F "
     "--test-last|--test-random --seed S] [--option K] [--term SPEC]... [--no-a0] | --load FILE",
     RunProject});

}  // namespace

}  // namespace velmora::bench
