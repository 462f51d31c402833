/*
 * Tests of the two-phase advanced search: how many repeat runs an entry gets, which listed entries
 * the second phase refines, and how the whole command behaves under a scripted host. ListModel and
 * ListMore grow the model list after PowerData's entry 1 so that PlanSecondPhase can be checked
 * against known ids and coefficient counts. The command tests drive AdvancedSearch through a
 * GridHost whose log, status, clock and event hooks record every load, sort, message box and idle
 * change. After each run, ExpectCurrentModelIsListed checks that the model left in the session
 * matches its list entry exactly.
 */
#include "search/advanced_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/fit_model.h"
#include "random_search_host.h"
#include "search/model_list.h"
#include "search/model_selection.h"

namespace velmora {
namespace {

using engine_test::Term;
using random_test::GridHost;
using random_test::ListFingerprint;
using random_test::PowerData;

// Lists the model of `terms` (on the PowerData columns 2 and 3) as a new entry.
void ListModel(Session& s, const std::vector<Term>& terms) {
    engine_test::SetModel(s, terms, true);
    // The model is fitted before it is added, so the list entry takes the fit of these terms
    // rather than the previous model's.
    FitModel(s, true, true);
    ThreadPool pool(1);
    AddModelToList(s, pool);
}

// Entries 2..1+count of 1 + (i % 4) terms (P = 2..5) after PowerData's model 1.
void ListMore(Session& s, int count) {
    const std::vector<Term> pool = {{{2, 0}}, {{3, 0}}, {{2, 1}}, {{3, 2}}};
    for (int i = 0; i < count; ++i) {
        // The term count cycles 1, 2, 3, 4, 1, ...; for example, i = 4 gives one term again, which
        // is why the fifth added entry has P = 2.
        const int terms = 1 + (i % 4);
        ListModel(s, std::vector<Term>(pool.begin(), pool.begin() + terms));
    }
}

// Keeps only log entries for loads made by the second phase, which end in ":adv". Requiring more
// than four characters drops an entry that is only the suffix.
std::vector<std::string> AdvancedLoads(const GridHost& host) {
    std::vector<std::string> out;
    for (const auto& e : host.log)
        if (e.size() > 4 && e.compare(e.size() - 4, 4, ":adv") == 0) out.push_back(e);
    return out;
}

// The current model's fit equals a fresh load of the entry it claims to come from.
void ExpectCurrentModelIsListed(Session& s, ThreadPool& pool) {
    // Both the coefficients and the SSE are copied before the reload overwrites them. The
    // comparisons below are exact, so any refit that differs by rounding also fails.
    const auto coef = s.Model.Coef;
    const Real sse = s.Stats.SSE;
    LoadListedModel(s, s.List.ModelId, pool);
    EXPECT_EQ(s.Stats.SSE, sse);
    for (int i = s.Model.FirstCoef; i <= s.Model.CoefCount; ++i)
        EXPECT_EQ(s.Model.Coef[i], coef[i]) << i;
}

TEST(AdvancedRepetitions, HalfTheCoefficientsRoundedToEven) {
    struct Case {
        int32_t P, algorithm, runs;
    };
    // Each case is {P, algorithm, runs}. Algorithm 0 always gives one run. Algorithms 1 and 2 give
    // P/2 rounded half to even, with at least one run: 3 gives 2, 5 gives 2, 7 gives 4, 21 gives
    // 10, 11 gives 6, and 1 or 0 gives 1.
    const std::vector<Case> cases = {
        {1, 1, 1}, {2, 1, 1},  {3, 1, 2},   {4, 1, 2}, {5, 1, 2},  {6, 1, 3}, {7, 1, 4},
        {9, 2, 4}, {11, 2, 6}, {21, 1, 10}, {7, 0, 1}, {21, 0, 1}, {1, 2, 1}, {0, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdvancedRepetitions(c.P, c.algorithm), c.runs) << c.P << " " << c.algorithm;
}

class Plan : public ::testing::Test {
  protected:
    void SetUp() override { PowerData(s); }
    Session s;
};

TEST_F(Plan, NoFirstPhaseRefinesTheEntryItStartedFrom) {
    for (const int32_t algorithm : {0, 1, 2}) {
        s.Settings.SecondPhaseAlgorithm = algorithm;
        // The arguments are the entry the model came from and how many entries were listed then.
        // Here the only entry is 1, so there are no new finds and the start entry is refined
        // alone.
        const AdvancedPlan plan = PlanSecondPhase(s, 1, 1);
        EXPECT_EQ(plan.ids, std::vector<int32_t>{1});
        EXPECT_EQ(plan.runsPerEntry, algorithm == 0 ? 1 : 2);  // P = 3
        EXPECT_EQ(s.Run.AdvancedLastId, 1);
        EXPECT_EQ(s.Run.AdvancedNewCount, 0);
        EXPECT_EQ(s.Run.AdvancedStartId, 1);
        // The total is the runs per entry times the number of planned ids.
        EXPECT_EQ(s.Run.AdvancedRunsTotal, plan.runsPerEntry);
    }
}

TEST_F(Plan, DetailedRefinesTheThreeNewestOfFiveFinds) {
    ListMore(s, 5);  // ids 2..6; id 6 has 1 + (4 % 4) = 1 term: P = 2
    s.Settings.SecondPhaseAlgorithm = 2;
    s.Run.AdvancedRunsDone = 9;
    // Planning resets the count of runs done from the stale 9 to 0. The three newest finds are
    // taken newest first, and each gets one run because P = 2 gives 1.
    const AdvancedPlan plan = PlanSecondPhase(s, 1, 1);
    EXPECT_EQ(plan.ids, (std::vector<int32_t>{6, 5, 4}));
    EXPECT_EQ(plan.runsPerEntry, 1);
    EXPECT_EQ(s.Run.AdvancedFirstId, 1);
    EXPECT_EQ(s.Run.AdvancedLastId, 6);
    EXPECT_EQ(s.Run.AdvancedNewCount, 5);
    EXPECT_EQ(s.Run.AdvancedStartId, 4);
    // This is P of the newest entry, id 6, which sets runsPerEntry for every planned id.
    EXPECT_EQ(s.Run.AdvancedCoefCount, 2);
    EXPECT_EQ(s.Run.AdvancedRunsTotal, 3);
    EXPECT_EQ(s.Run.AdvancedRunsDone, 0);
}

TEST_F(Plan, DetailedWithTwoFindsAddsTheStartEntry) {
    ListMore(s, 4);  // ids 2..5, P = 2, 3, 4, 5
    s.Settings.SecondPhaseAlgorithm = 2;
    // Started from entry 3; the first phase found 4 and 5.
    const AdvancedPlan plan = PlanSecondPhase(s, 3, 3);
    // With fewer than three finds, the start entry fills the last place. Runs per entry come from
    // entry 5's P = 5, which rounds 2.5 to 2, so 3 × 2 = 6 runs in all.
    EXPECT_EQ(plan.ids, (std::vector<int32_t>{5, 4, 3}));
    EXPECT_EQ(plan.runsPerEntry, 2);  // P of entry 5 is 5
    EXPECT_EQ(s.Run.AdvancedRunsTotal, 6);
    EXPECT_EQ(s.Run.AdvancedStartId, 3);
}

TEST_F(Plan, AnOlderStartEntryDoesNotPullInEverythingBetween) {
    ListMore(s, 5);  // ids 2..6
    s.Settings.SecondPhaseAlgorithm = 2;
    // The model came from entry 1 while 4 entries were listed; the first phase found 5 and 6.
    const AdvancedPlan plan = PlanSecondPhase(s, 1, 4);
    // Only ids above the count at start (4) are new, so 5 and 6 are taken, followed by the start
    // entry 1. Entries 2 to 4 are skipped.
    EXPECT_EQ(plan.ids, (std::vector<int32_t>{6, 5, 1}));
    EXPECT_EQ(s.Run.AdvancedNewCount, 2);
}

TEST_F(Plan, FastAndMediumRefineOnlyTheNewest) {
    ListMore(s, 3);  // ids 2..4; id 4 has 3 terms: P = 4
    for (const int32_t algorithm : {0, 1}) {
        s.Settings.SecondPhaseAlgorithm = algorithm;
        const AdvancedPlan plan = PlanSecondPhase(s, 1, 1);
        EXPECT_EQ(plan.ids, std::vector<int32_t>{4});
        EXPECT_EQ(plan.runsPerEntry, algorithm == 0 ? 1 : 2);
        EXPECT_EQ(s.Run.AdvancedStartId, 4);
    }
}

// ---- The command ----

class Advanced : public ::testing::Test {
  protected:
    void SetUp() override {
        PowerData(s);
        s.Settings.ThreadCount = 2;
        s.Settings.PowerOnlyCodeLimit = 5;
        s.Settings.SecondPhaseAlgorithm = 1;
        s.Rng.seed(31);
        host.tick = std::chrono::seconds(1);
        host.FillModelListGrid();
    }
    Session s;
    // The host is given the session, so it must be declared after s, which is then constructed
    // first.
    GridHost host{s, 2};
};

TEST_F(Advanced, RefinesThePhaseOneFindAndShowsTheLowestRMSE) {
    s.Settings.FirstPhaseSeconds = 3;
    s.Model.TermLocked[3] = 1;
    // Term 3 is locked both in the current model and in list entry 1. The loop at the end checks
    // that every listed model kept it.
    s.List.TermLocked(3, 1) = 1;
    host.maxPasses = 1;
    // With one second of clock per tick, a three-second first phase ends after a few ticks, and
    // maxPasses limits how much the host lets the search do.
    AdvancedSearch(s, host, SearchSender::FindBtn3);

    ASSERT_GT(s.List.ModelCount, 1);
    // Medium mode: the newest find of phase 1, r = round(3 / 2) = 2 times.
    const int32_t lastId = s.Run.AdvancedLastId;
    EXPECT_EQ(AdvancedLoads(host),
              std::vector<std::string>(2, "load:" + std::to_string(lastId) + ":adv"));
    EXPECT_EQ(s.Run.AdvancedRunsDone, 2);
    EXPECT_EQ(s.Run.AdvancedRunsTotal, 2);
    EXPECT_EQ(s.Run.AdvancedModelId, 0);

    // The end: sorted by RMSE, row 1 loaded as the main window, then idle.
    ASSERT_GE(host.log.size(), 3u);
    // The window becomes busy right after the first log entry and becomes idle again only once, at
    // the very end.
    EXPECT_EQ(host.log[1], "idle:0");
    EXPECT_EQ(host.log.back(), "idle:1");
    EXPECT_EQ(host.log[host.log.size() - 2], "load:" + std::to_string(host.RowId(1)));
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "sort:1"), host.log.end());
    EXPECT_EQ(host.Count("idle:1"), 1);
    EXPECT_EQ(host.Count("info:"), 0);
    Real best = s.List.ListRMSE[1];
    for (int32_t m = 2; m <= s.List.ModelCount; ++m) best = std::min(best, s.List.ListRMSE[m]);
    EXPECT_EQ(s.List.ModelId, host.RowId(1));
    EXPECT_EQ(s.List.ListRMSE[s.List.ModelId], best);
    ExpectCurrentModelIsListed(s, host.Pool());

    // The locked term kept its code and flag through both phases.
    for (int32_t m = 1; m <= s.List.ModelCount; ++m) {
        EXPECT_EQ(s.List.TermFunc(3, 1, m), 0) << m;
        EXPECT_EQ(s.List.TermLocked(3, m), 1) << m;
    }
}

// Polls at every inner step of both phases change nothing the search finds.
TEST(AdvancedPolls, SameModelsWithTheWindowPolledAtEveryStep) {
    std::vector<std::string> reference;
    int quietEvents = 0;
    // The first pass records the reference list and its event count. The second pass polls on
    // every one-second tick and must find the same models with more events.
    for (const bool due : {false, true}) {
        Session s;
        PowerData(s);
        s.Settings.ThreadCount = 2;
        s.Settings.PowerOnlyCodeLimit = 5;
        s.Settings.SecondPhaseAlgorithm = 2;
        s.Settings.FirstPhaseSeconds = 1000;
        s.Rng.seed(31);
        GridHost host(s, 2);
        host.FillModelListGrid();
        host.maxIterations = 25;
        host.maxPasses = 1;
        if (due) host.eventTick = std::chrono::seconds(1);
        AdvancedSearch(s, host, SearchSender::FindBtn3);
        const auto list = ListFingerprint(s);
        ASSERT_GT(list.size(), 2u);
        EXPECT_EQ(host.Count("info:"), 0);
        if (!due) {
            reference = list;
            quietEvents = host.events;
        } else {
            EXPECT_EQ(list, reference);
            // maxIterations is 25, so at least one extra poll per iteration means more than 25
            // extra events.
            EXPECT_GT(host.events, quietEvents + 25);  // at least one more in every iteration
        }
    }
}

// An Esc seen between two runs of the second phase, which no run saw: the search ends there with
// the box a run would have shown.
TEST_F(Advanced, EscBetweenTwoRunsEndsWithTheMessage) {
    s.Settings.FirstPhaseSeconds = 0;
    s.Settings.SecondPhaseAlgorithm = 1;  // P = 3: two runs of the entry
    host.maxPasses = 1;
    host.eventTick = std::chrono::seconds(1);
    // Esc at the poll after the first run has ended.
    host.onEvents = [&](int) {
        // Esc is pressed after the first run has been counted done, so the second run never
        // starts.
        if (s.Run.AdvancedRunsDone == 1) host.PressEsc();
    };
    AdvancedSearch(s, host, SearchSender::FindBtn3);
    EXPECT_EQ(s.Run.AdvancedRunsDone, 1);
    EXPECT_EQ(AdvancedLoads(host).size(), 1u);
    EXPECT_EQ(host.status.back(), "Search aborted by user.");
    ASSERT_GE(host.log.size(), 2u);
    EXPECT_EQ(host.log.back(), "info:Search aborted by user.");
    // The box comes after the window is idle again, and it is the only box shown.
    EXPECT_EQ(host.log[host.log.size() - 2], "idle:1");
    EXPECT_EQ(host.Count("info:"), 1);
}

TEST_F(Advanced, EscInPhaseOneEndsWithTheMessageAndNoSecondPhase) {
    s.Settings.FirstPhaseSeconds = 1000;
    // A zero tick stops the host clock from advancing, so only the Esc at the first poll ends
    // phase one.
    host.tick = std::chrono::seconds(0);
    host.onEvents = [&](int) { host.PressEsc(); };
    AdvancedSearch(s, host, SearchSender::Find3);

    EXPECT_TRUE(AdvancedLoads(host).empty());
    EXPECT_EQ(host.hints.size(), 10u);
    EXPECT_EQ(host.status.back(), "Search aborted by user.");
    ASSERT_GE(host.log.size(), 3u);
    EXPECT_EQ(host.log.back(), "info:Search aborted by user.");
    EXPECT_EQ(host.log[host.log.size() - 2], "idle:1");
    EXPECT_EQ(host.log[host.log.size() - 3], "load:" + std::to_string(host.RowId(1)));
    EXPECT_EQ(host.Count("info:"), 1);
    EXPECT_EQ(host.Count("sort:"), 0);
    EXPECT_EQ(s.List.ModelId, host.RowId(1));
    ExpectCurrentModelIsListed(s, host.Pool());
}

TEST_F(Advanced, EscInPhaseTwoEndsBeforeTheNextRun) {
    s.Settings.FirstPhaseSeconds = 0;  // no phase 1: entry 1 is refined twice
    host.onEvents = [&](int n) {
        // The press comes at the call that receives 5, during the first run of entry 1.
        if (n == 5) host.PressEsc();
    };
    AdvancedSearch(s, host, SearchSender::FindBtn3);

    EXPECT_EQ(AdvancedLoads(host), std::vector<std::string>{"load:1:adv"});
    EXPECT_EQ(s.Run.AdvancedRunsDone, 1);
    EXPECT_EQ(s.Run.AdvancedRunsTotal, 2);
    EXPECT_TRUE(s.Run.AdvancedAbort);
    EXPECT_EQ(host.Count("info:"), 1);  // the iterated search's box only
    // An aborted phase two skips the RMSE sort and loads row 1 of the grid as it stands.
    EXPECT_EQ(host.Count("sort:"), 0);  // the list is not re-sorted
    EXPECT_EQ(host.status.back(), "Search aborted by user.");
    EXPECT_EQ(host.log.back(), "idle:1");
    EXPECT_EQ(s.List.ModelId, host.RowId(1));
    ExpectCurrentModelIsListed(s, host.Pool());
}

TEST_F(Advanced, EscInTheLastRunStillSortsByRmseAndShowsTheBest) {
    s.Settings.FirstPhaseSeconds = 0;
    for (int32_t algorithm : {0, 1}) {  // one run of entry 1, or the second of two
        SCOPED_TRACE(algorithm);
        s.Settings.SecondPhaseAlgorithm = algorithm;
        host.log.clear();
        // This counts the polls seen during the last run only. The fifth poll presses Esc, so the
        // abort lands inside that run, not between runs.
        int lastRunPumps = 0;
        host.onEvents = [&](int) {
            // The session carries over from the first algorithm to the second. Only the host log
            // is cleared.
            if (s.Run.AdvancedRunsDone == s.Run.AdvancedRunsTotal - 1 && ++lastRunPumps == 5)
                host.PressEsc();
        };
        AdvancedSearch(s, host, SearchSender::FindBtn3);

        EXPECT_TRUE(s.Run.AdvancedAbort);
        EXPECT_EQ(s.Run.AdvancedRunsDone, s.Run.AdvancedRunsTotal);
        EXPECT_EQ(host.Count("info:"), 1);  // the iterated search's box
        ASSERT_GE(host.log.size(), 3u);
        const auto info =
            std::find(host.log.begin(), host.log.end(), "info:Search aborted by user.");
        const auto sort = std::find(host.log.begin(), host.log.end(), "sort:1");
        ASSERT_NE(sort, host.log.end());
        // The abort box is shown before the sort, and that sort still happens, unlike an abort
        // before the last run.
        EXPECT_LT(info, sort);
        EXPECT_EQ(host.log[host.log.size() - 2], "load:" + std::to_string(host.RowId(1)));
        EXPECT_EQ(host.log.back(), "idle:1");
        Real best = s.List.ListRMSE[1];
        for (int32_t m = 2; m <= s.List.ModelCount; ++m) best = std::min(best, s.List.ListRMSE[m]);
        EXPECT_EQ(s.List.ModelId, host.RowId(1));
        EXPECT_EQ(s.List.ListRMSE[s.List.ModelId], best);
        ExpectCurrentModelIsListed(s, host.Pool());
    }
}

TEST_F(Advanced, StartsFromTheLoadedEntryNotFromTheSortedGridsRow) {
    ListMore(s, 3);  // ids 2..4
    host.FillModelListGrid();
    host.SetModelListSort(kSortByRmse);
    host.selectedRow = 3;
    LoadListedModel(s, 2, host.Pool());
    // This guards the point of the test: the selected grid row must hold a different entry from
    // the one that is loaded.
    ASSERT_NE(host.SelectedModelId(), 2);
    s.Settings.FirstPhaseSeconds = 0;
    // Algorithm 0 gives a single run, so the log should show exactly one load of entry 2.
    s.Settings.SecondPhaseAlgorithm = 0;
    host.log.clear();
    host.maxPasses = 1;
    AdvancedSearch(s, host, SearchSender::FindBtn3);

    EXPECT_EQ(s.Run.AdvancedFirstId, 2);
    EXPECT_EQ(AdvancedLoads(host), std::vector<std::string>{"load:2:adv"});
    // Busy before the entry is loaded, although no search had started yet.
    EXPECT_EQ(host.log.front(), "idle:0");
    EXPECT_EQ(host.log.back(), "idle:1");
}

TEST_F(Advanced, EscPressedWhileIdleStopsNothing) {
    s.Settings.FirstPhaseSeconds = 2;
    // This Esc is pressed before the search starts. The search must clear it or ignore it, and run
    // both phases to the end with its sort.
    host.PressEsc();
    host.maxPasses = 1;
    AdvancedSearch(s, host, SearchSender::FindBtn3);
    EXPECT_FALSE(s.Run.AdvancedAbort);
    EXPECT_EQ(s.Run.AdvancedRunsDone, s.Run.AdvancedRunsTotal);
    EXPECT_EQ(host.Count("info:"), 0);
    EXPECT_EQ(host.Count("sort:1"), 1);
}

TEST_F(Advanced, AFailedLoadLeavesRowOneLoadedAndTheWindowIdle) {
    s.Settings.FirstPhaseSeconds = 2;
    host.failAdvancedLoad = true;
    // Spoiling a coefficient makes the final check fail unless row 1 is really reloaded after the
    // host throws.
    s.Model.Coef[2] = 12345;
    host.maxPasses = 1;
    // The load failure comes out as the host's exception, but only after the window has been
    // restored.
    EXPECT_THROW(AdvancedSearch(s, host, SearchSender::FindBtn3), std::runtime_error);
    ASSERT_GE(host.log.size(), 3u);
    EXPECT_EQ(host.log[host.log.size() - 2], "load:" + std::to_string(host.RowId(1)));
    EXPECT_EQ(host.log.back(), "idle:1");
    EXPECT_EQ(s.Run.AdvancedModelId, 0);
    EXPECT_EQ(s.List.ModelId, host.RowId(1));
    ExpectCurrentModelIsListed(s, host.Pool());
}

TEST_F(Advanced, DetailedModeRefinesTheThreeNewestFinds) {
    s.Settings.FirstPhaseSeconds = 20;
    s.Settings.SecondPhaseAlgorithm = 2;
    s.Settings.PowerOnlyCodeLimit = -1;  // the whole range: many small improvements
    host.maxPasses = 1;
    AdvancedSearch(s, host, SearchSender::FindBtn3);
    const int32_t newCount = s.Run.AdvancedNewCount;
    ASSERT_GE(newCount, 1);
    const int32_t last = s.Run.AdvancedLastId;
    std::vector<int32_t> expected;
    // Three or more finds give the three newest ids. Fewer finds give the ids from last down to
    // last minus newCount, counted on that entry being the start entry, e.g. newCount 2 and last 3
    // give {3, 2, 1}.
    if (newCount >= 3)
        expected = {last, last - 1, last - 2};
    else
        for (int32_t id = last; id >= 1 && static_cast<int>(expected.size()) <= newCount; --id)
            expected.push_back(id);
    std::vector<std::string> loads;
    // The value stored for the newest entry at TermVar(0, 0, last) is the P given to
    // AdvancedRepetitions, with algorithm 2, for every refined id.
    const int32_t r = AdvancedRepetitions(s.List.TermVar(0, 0, last), 2);
    for (const int32_t id : expected)
        for (int32_t k = 0; k < r; ++k) loads.push_back("load:" + std::to_string(id) + ":adv");
    EXPECT_EQ(AdvancedLoads(host), loads);
    EXPECT_EQ(s.Run.AdvancedRunsDone, s.Run.AdvancedRunsTotal);
}

}  // namespace
}  // namespace velmora
