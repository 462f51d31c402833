#include "search/advanced_search.h"

#include <algorithm>
#include <cmath>

#include "search/iterated_search.h"
#include "search/model_selection.h"
#include "search/random_search.h"

namespace velmora {

namespace {

// After Esc or a failure: the current model becomes row 1's listed model again (the interrupted
// run may have left a candidate's coefficients in it), then the window is released.
void Abandon(Session& s, SearchHost& host, SearchSender sender, bool aborted) {
    s.Run.AdvancedModelId = 0;
    ReloadAfterFailure(host, sender);
    host.PollEvents();
    if (aborted) host.SetStatusText(kSearchAbortedText);
    host.SetIdleState(true);
}

}  // namespace

int32_t AdvancedRepetitions(int32_t coefCount, int32_t secondPhaseAlgorithm) {
    // The default rounding mode rounds halves to the even neighbour.
    const auto r = static_cast<int32_t>(std::nearbyint(static_cast<double>(coefCount) * 0.5));
    if (r < 1 || secondPhaseAlgorithm == 0) return 1;
    return r;
}

AdvancedPlan PlanSecondPhase(Session& s, int32_t firstId, int32_t countBefore) {
    SearchRunState& run = s.Run;
    const ModelList& l = s.List;
    const int32_t newCount = std::max(l.ModelCount - countBefore, 0);
    const int32_t lastId = newCount > 0 ? l.ModelCount : firstId;

    AdvancedPlan plan;
    if (s.Settings.SecondPhaseAlgorithm < 2) {
        plan.ids.push_back(lastId);
    } else if (newCount >= 3) {
        plan.ids = {lastId, lastId - 1, lastId - 2};
    } else {
        for (int32_t id = lastId; id > countBefore; --id) plan.ids.push_back(id);
        plan.ids.push_back(firstId);
    }
    std::erase_if(plan.ids, [&](int32_t id) { return id < 1 || id > l.ModelCount; });

    const int32_t P = (lastId >= 1 && lastId <= l.ModelCount)
                          ? l.TermVar(0, 0, static_cast<std::size_t>(lastId))
                          : s.Model.CoefCount;
    plan.runsPerEntry = AdvancedRepetitions(P, s.Settings.SecondPhaseAlgorithm);

    run.AdvancedFirstId = firstId;
    run.AdvancedLastId = lastId;
    run.AdvancedNewCount = newCount;
    run.AdvancedStartId =
        plan.ids.empty() ? lastId : *std::min_element(plan.ids.begin(), plan.ids.end());
    run.AdvancedCoefCount = P;
    run.AdvancedRunsTotal = plan.RunsTotal();
    run.AdvancedRunsDone = 0;
    return plan;
}

void AdvancedSearch(Session& s, SearchHost& host, SearchSender sender) {
    SearchRunState& run = s.Run;
    // Busy from here to the end: without a first phase the first entry is loaded before any
    // search has entered the busy state. An Esc pressed while idle, and handled as the window
    // turns busy, stops nothing.
    host.SetIdleState(false);
    run.AdvancedAbort = false;
    run.AbortRequested = false;
    run.AdvancedModelId = 0;

    // The entry the current model was loaded from, which the first phase starts with; the
    // selected row is only a fall-back, since a re-sorted grid may show another entry there.
    const int32_t countBefore = s.List.ModelCount;
    int32_t firstId = s.List.ModelId;
    if (firstId < 1 || firstId > countBefore) firstId = host.SelectedModelId();

    try {
        if (s.Settings.FirstPhaseSeconds > 0) {
            RandomSearch(s, host, sender);
            if (run.AdvancedAbort) {
                Abandon(s, host, sender, /*aborted=*/true);
                host.Information(kSearchAbortedText);
                return;
            }
        }

        const AdvancedPlan plan = PlanSecondPhase(s, firstId, countBefore);
        // Whether the last run reacted to Esc, and so showed its own message box for it.
        bool runAborted = false;
        for (const int32_t id : plan.ids) {
            for (int32_t r = 0; r < plan.runsPerEntry; ++r) {
                // The window handles its events between two runs too: an Esc seen there, and
                // not by a run, gets the box a run would have shown.
                host.PollEvents();
                if (run.AdvancedAbort) {
                    Abandon(s, host, sender, /*aborted=*/true);
                    if (!runAborted) host.Information(kSearchAbortedText);
                    return;
                }
                // Every run starts again from the listed entry, with a new visiting order.
                run.AdvancedModelId = id;
                host.ClickModelList(sender);
                RandomlyIteratedSearch(s, host, sender);
                runAborted = run.SearchAborted;
                ++run.AdvancedRunsDone;
            }
        }
        // Esc during the last run stops no further run: the list is still ordered by RMSE and
        // its best entry shown.
        run.AdvancedModelId = 0;
        host.SetModelListSort(kSortByRmse);
        host.SelectFirstRowAndLoad(SearchSender::Form1);
        host.SetIdleState(true);
    } catch (...) {
        Abandon(s, host, sender, /*aborted=*/false);
        throw;
    }
}

}  // namespace velmora
