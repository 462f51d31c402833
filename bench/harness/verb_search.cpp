// search <data options> --strategy iterated|random|advanced|reduce|expand [--seed S]
//        [--max-loops N] [--seconds T] [--threads T] [--term SPEC]... [--no-a0] [--lock K]...
// Runs one automatic search from the imported model (or the --term model) and prints the count
// of candidate fits, the time of the search alone and the model list, newest first. --lock K
// locks term K of the starting model (1 = the first term after a0) as the Lock command does.
#include <cstdio>
#include <memory>
#include <string>

#include "data_options.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"
#include "harness_util.h"
#include "headless_search_host.h"
#include "model_list_json.h"
#include "search/advanced_search.h"
#include "search/auto_expand.h"
#include "search/auto_reduce.h"
#include "search/iterated_search.h"
#include "search/model_list.h"
#include "search/random_search.h"
#include "search/search_frame.h"
#include "search/term_locks.h"

namespace velmora::bench {

namespace {

// The Lock dialog's OK with items K − 1 checked on top of the flags the model has; like the
// dialog, refuses to lock every term.
void LockTerms(Session& s, const std::vector<std::string>& items) {
    std::vector<uint8_t> checked = CurrentLocks(s);
    for (const std::string& item : items) {
        const int64_t k = ParseInt(item, "lock");
        if (k < 1 || k > static_cast<int64_t>(checked.size()))
            throw HarnessError("--lock must lie in 1.." + std::to_string(checked.size()));
        checked[static_cast<size_t>(k - 1)] = 1;
    }
    if (!LockOkEnabled(checked)) throw HarnessError("--lock must leave one term unlocked");
    ApplyLocks(s, checked);
}

int RunSearch(std::span<const std::string> tokens) {
    ArgSpec spec{.valued = {"strategy", "max-loops", "seconds"},
                 .repeatable = {"term", "lock"},
                 .flags = {"no-a0"}};
    AddDataOptions(spec);
    const Args args(tokens, spec);
    const std::string strategy = args.String("strategy", "");
    if (strategy != "iterated" && strategy != "random" && strategy != "advanced" &&
        strategy != "reduce" && strategy != "expand")
        throw HarnessError("--strategy must be iterated, random, advanced, reduce or expand");
    const auto maxLoops = static_cast<int32_t>(args.Int("max-loops", 0, 0, INT32_MAX));
    const Real seconds = args.Number("seconds", -1);
    if (args.Value("seconds") && !(seconds >= 0)) throw HarnessError("--seconds must be 0 or more");

    auto session = std::make_unique<Session>();
    Session& s = *session;
    LoadData(s, args);
    const auto terms = args.Values("term");
    if (!terms.empty() || args.Flag("no-a0")) SetTerms(s, terms, args.Flag("no-a0"));
    ThreadPool pool(s.Settings.ThreadCount);

    // The state the import leaves: the start model fitted, listed as model 1 and the best so far.
    FitModel(s, true, true);
    ComputeCoefStats(s);
    if (s.Settings.OptComputeVIF) ComputeVIFs(s, pool);
    AddModelToList(s, pool);
    s.List.ModelId = 1;
    s.Run.BestSSE = s.Stats.SSE;
    s.Run.BestR = s.Stats.PearsonR;
    if (const auto locks = args.Values("lock"); !locks.empty()) LockTerms(s, locks);

    HeadlessSearchHost host(s, pool);
    const auto start = host.Now();
    if (seconds >= 0) {
        const auto limit = std::chrono::duration_cast<SearchHost::Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(seconds)));
        if (strategy == "advanced")
            s.Settings.FirstPhaseSeconds = static_cast<int32_t>(seconds);
        else
            host.deadline = start + limit;
    }
    // --max-loops bounds the passes of the iterated search (every run of it inside the Advanced
    // search) and the iterations of the Random search.
    if (strategy == "random")
        host.maxIterations = maxLoops;
    else
        host.maxPasses = maxLoops;
    if (strategy == "iterated")
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
    else if (strategy == "random")
        RandomSearch(s, host, SearchSender::FindBtn2);
    else if (strategy == "advanced")
        AdvancedSearch(s, host, SearchSender::FindBtn3);
    else if (strategy == "reduce")
        AutoReduce(s, host, SearchSender::RemoveBtn);
    else
        AutoExpand(s, host, SearchSender::AddBtn);
    const double elapsed = std::chrono::duration<double>(host.Now() - start).count();
    if (!host.errorText.empty()) throw HarnessError(host.errorText);

    std::string json = "{\"fits\":" + std::to_string(host.fits);
    json += ",\"seconds\":" + RealJson(elapsed);
    if (host.deadline && host.abortSeen)
        json += ",\"abort_seconds\":" +
                RealJson(std::chrono::duration<double>(*host.abortSeen - *host.deadline).count());
    json += ",\"fits_per_second\":" +
            RealJson(elapsed > 0 ? static_cast<Real>(host.fits) / elapsed : Real(0));
    std::printf("%s,", json.c_str());
    WriteModelListJson(s, stdout);
    std::printf("}\n");
    return 0;
}

const VerbRegistration kRegistration(
    {"search",
     "--data FILE --y NAME [--x NAMES] [--weights NAME] [--test-fraction F --test-last|"
     "--test-random --seed S] [--option K] --strategy iterated|random|advanced|reduce|expand "
     "[--seed S] [--max-loops N] [--seconds T] [--threads T] [--term SPEC]... [--no-a0] "
     "[--lock K]...",
     RunSearch});

}  // namespace

}  // namespace velmora::bench
