/*
 * Drives the backward reduction run, AutoReduce, through a RecordingHost that logs each host call,
 * progress step, status text and fit, then checks the current model, the model list and the order
 * of the closing host calls. Each session comes from NoiseColumns, where y depends only on the
 * first data column, so the other terms are the ones expected to go. The cases cover the smallest
 * model allowed, locks set before and after the fit, no candidate at all, an Esc at the first
 * pump, and an exception thrown from ShowProgress.
 */
#include "search/auto_reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "data/number_text.h"
#include "engine/coef_stats.h"
#include "search/term_locks.h"
#include "search_test_host.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetModel;
using search_test::EntryTerms;
using search_test::ImportLike;
using search_test::RecordingHost;
using search_test::Terms;
using TermList = std::vector<std::vector<std::pair<int, int>>>;

// y = 1 + 2·x1 + noise with three columns of pure noise; model a0 + x1 + x2 + x3 + x4, or the
// given terms.
void NoiseColumns(Session& s, ThreadPool& pool, std::vector<engine_test::Term> terms = {},
                  bool withA0 = true) {
    // The fixed seed makes the data, and so which terms are insignificant, identical on every
    // call; the tests that build two sessions and compare them depend on this.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> ux(0, 10), noise(-1, 1);
    std::vector<RealVec> xs(4);
    RealVec y;
    for (int i = 0; i < 30; ++i) {
        for (auto& x : xs) x.push_back(ux(rng));
        y.push_back(1 + 2 * static_cast<double>(xs[0].back()) + noise(rng));
    }
    FillDataSet(s, xs, y);
    // An empty list selects the default four terms, matching the comment above the function.
    if (terms.empty()) terms = {{{2, 0}}, {{3, 0}}, {{4, 0}}, {{5, 0}}};
    SetModel(s, terms, withA0);
    ImportLike(s, pool);
}

TEST(AutoReduce, RemovesTheInsignificantTermsAndListsEveryStep) {
    Session s;
    ThreadPool pool(2);
    NoiseColumns(s, pool);
    // The reduction test needs a candidate past term 2, so that at least one removal can happen.
    ASSERT_GT(s.Stats.RemovalCandidate, 2);
    RecordingHost host(s, pool);
    host.logStatus = true;
    AutoReduce(s, host, SearchSender::RemoveBtn);
    EXPECT_EQ(Terms(s), (TermList{{{2, 0}}}));
    // Entry 1 is the starting model, and each later entry has one term fewer than the one before,
    // as the sizes 3 and 2 of entries 2 and 3 show.
    EXPECT_EQ(s.List.ModelCount, 4);  // three removals, each listed
    EXPECT_EQ(EntryTerms(s, 2).size(), 3u);
    EXPECT_EQ(EntryTerms(s, 3).size(), 2u);
    EXPECT_EQ(host.fits, 3);
    // The total stays at 4 while done advances by one before each of the three removals.
    const std::vector<std::pair<double, double>> progress = {{0, 4}, {1, 4}, {2, 4}};
    EXPECT_EQ(host.progress, progress);
    ASSERT_EQ(host.statusTexts.size(), 3u);
    EXPECT_EQ(host.statusTexts[0].rfind("Removing ... [4]; R: 0.", 0), 0u) << host.statusTexts[0];
    // The last status carries the metrics of the final entry, 4, formatted with 5 and 4 decimals.
    EXPECT_EQ(host.statusTexts[2], "Removing ... [2]; R: " + FormatFixed(s.List.ListMetric[4], 5) +
                                       ", RMSE: " + FormatFixed(s.List.ListRMSE[4], 4));
    const auto& c = host.calls;
    // The closing six calls disable both remove controls, then refresh the statistics and grid,
    // reload the model for the sender and go idle.
    const std::vector<std::string> tail(c.end() - 6, c.end());
    const std::vector<std::string> want = {"Enable:RemoveBtn=0", "Enable:RemoveI=0",
                                           "ShowStatistics",     "FillModelListGrid",
                                           "Load:RemoveBtn",     "Idle:1"};
    EXPECT_EQ(tail, want);
    EXPECT_EQ(s.Run.BestSSE, s.Stats.SSE);
    EXPECT_EQ(s.Run.BestR, s.Stats.PearsonR);
}

TEST(AutoReduce, NeverBelowTwoTerms) {
    // a0 + one insignificant term: the candidate is term 2, and nothing is removed.
    Session s;
    ThreadPool pool(1);
    NoiseColumns(s, pool, {{{3, 0}}});
    // With a0 and one term the candidate is term 2, but removing it would drop below two
    // coefficients, so no fit runs; the reload through RemoveI still happens.
    ASSERT_EQ(s.Stats.RemovalCandidate, 2);
    RecordingHost host(s, pool);
    AutoReduce(s, host, SearchSender::RemoveI);
    EXPECT_EQ(s.Model.CoefCount, 2);
    EXPECT_EQ(s.List.ModelCount, 1);
    EXPECT_EQ(host.fits, 0);
    EXPECT_GE(host.IndexOf("Load:RemoveI"), 0);

    // Without a0 a single term is the smallest model.
    Session t;
    NoiseColumns(t, pool, {{{3, 0}}, {{4, 0}}, {{5, 0}}}, false);
    RecordingHost host2(t, pool);
    AutoReduce(t, host2, SearchSender::RemoveBtn);
    EXPECT_GE(t.Model.CoefCount, 2);
    for (int32_t id = 1; id <= t.List.ModelCount; ++id)
        EXPECT_GE(t.List.TermVar(0, 0, id), 2) << id;
}

TEST(AutoReduce, LockedTermsAreNeverRemoved) {
    Session s;
    ThreadPool pool(1);
    NoiseColumns(s, pool);
    // The lock is set before FitModel and ComputeCoefStats, so the candidate is recomputed with x3
    // excluded.
    s.Model.TermLocked[4] = 1;  // x3, pure noise
    FitModel(s, true, true);
    ComputeCoefStats(s);
    RecordingHost host(s, pool);
    AutoReduce(s, host, SearchSender::RemoveBtn);
    EXPECT_EQ(Terms(s), (TermList{{{2, 0}}, {{4, 0}}}));
    // Once x2 is gone, x3 moves from slot 4 to slot 3, and its lock flag moves with it.
    EXPECT_EQ(s.Model.TermLocked[3], 1);  // moved down with its term
    const TermList::value_type locked = {{4, 0}};
    for (int32_t id = 2; id <= s.List.ModelCount; ++id) {
        const TermList terms = EntryTerms(s, id);
        for (size_t k = 0; k < terms.size(); ++k)
            EXPECT_EQ(s.List.TermLocked(k + 2, id) != 0, terms[k] == locked) << id;
    }
}

TEST(AutoReduce, ATermLockedAfterTheFitIsNeitherCandidateNorRemoved) {
    // Every way of locking some of the four terms (item j is term j + 2) after the fit, as the
    // Lock command does: the candidate right after OK is the one a refit under the same flags
    // chooses.
    ThreadPool pool(1);
    // Masks 0 to 14 cover every subset of the four terms except the one with all four locked.
    for (int mask = 0; mask < 15; ++mask) {
        std::vector<uint8_t> checked(4);
        for (size_t j = 0; j < 4; ++j) checked[j] = (mask >> j) & 1;
        Session s;
        NoiseColumns(s, pool);
        // ApplyLocks locks after the fit, while the refit session locks before it; both the
        // candidate and whether Remove is enabled must agree.
        ApplyLocks(s, checked);

        Session refit;
        NoiseColumns(refit, pool);
        for (int32_t k = 2; k <= 5; ++k) refit.Model.TermLocked[k] = checked[size_t(k - 2)];
        FitModel(refit, true, true);
        ComputeCoefStats(refit);
        EXPECT_EQ(s.Stats.RemovalCandidate, refit.Stats.RemovalCandidate) << mask;
        EXPECT_EQ(RemoveCommandEnabled(s), RemoveCommandEnabled(refit)) << mask;
    }

    // Lock the least significant term, then reduce: it stays in every step.
    Session s;
    NoiseColumns(s, pool);
    const int32_t r = s.Stats.RemovalCandidate;
    ASSERT_GT(r, 2);
    const TermList::value_type lockedTerm = Terms(s)[size_t(r - 2)];
    std::vector<uint8_t> checked(4);
    // Item r - 2 of the check list is term r, the current candidate.
    checked[size_t(r - 2)] = 1;
    ApplyLocks(s, checked);
    RecordingHost host(s, pool);
    AutoReduce(s, host, SearchSender::RemoveBtn);
    ASSERT_GT(s.List.ModelCount, 1);
    for (int32_t id = 2; id <= s.List.ModelCount; ++id) {
        const TermList terms = EntryTerms(s, id);
        EXPECT_NE(std::find(terms.begin(), terms.end(), lockedTerm), terms.end()) << id;
    }
    EXPECT_EQ(Terms(s), (TermList{{{2, 0}}, lockedTerm}));
}

TEST(AutoReduce, NoCandidateStillRefreshes) {
    Session s;
    ThreadPool pool(1);
    NoiseColumns(s, pool, {{{2, 0}}});
    // A candidate of -1 means nothing can be removed, so the exact log shows no fit, no progress
    // and no status text.
    ASSERT_EQ(s.Stats.RemovalCandidate, -1);
    RecordingHost host(s, pool);
    AutoReduce(s, host, SearchSender::RemoveBtn);
    const std::vector<std::string> want = {
        "Idle:0",         "Enable:RemoveBtn=0", "Enable:RemoveI=0",
        "ShowStatistics", "FillModelListGrid",  "Load:RemoveBtn",
        "Idle:1"};
    EXPECT_EQ(host.calls, want);
}

TEST(AutoReduce, EscAfterARemovalKeepsItsEntryAndShowsTheMessage) {
    Session s;
    ThreadPool pool(1);
    NoiseColumns(s, pool);
    RecordingHost host(s, pool);
    // The abort comes at the first pump, after the first removal has been listed, so entry 2 stays
    // and the remove controls are never disabled.
    host.abortAtPump = 1;
    AutoReduce(s, host, SearchSender::RemoveBtn);
    EXPECT_EQ(s.List.ModelCount, 2);
    EXPECT_EQ(host.statusTexts.back(), "Search aborted by user.");
    const std::vector<std::string> want = {"ShowStatistics", "FillModelListGrid", "Load:RemoveBtn",
                                           "Idle:1", "Info:Search aborted by user. (idle)"};
    const std::vector<std::string> tail(host.calls.end() - 5, host.calls.end());
    EXPECT_EQ(tail, want);
    EXPECT_EQ(host.IndexOf("Enable:RemoveBtn=0"), -1);
    EXPECT_EQ(host.Count("Idle:1"), 1);
    EXPECT_TRUE(s.Run.SearchAborted);
    // The request flag is cleared once the abort has been handled, while SearchAborted stays set.
    EXPECT_FALSE(s.Run.AbortRequested);
}

TEST(AutoReduce, FailureReloadsTheListedModelThenReports) {
    Session s;
    ThreadPool pool(1);
    NoiseColumns(s, pool);
    // The throw comes on the second progress step, after at least one removal has been listed; the
    // run then reloads the last listed model before reporting the error.
    struct Failing : RecordingHost {
        using RecordingHost::RecordingHost;
        void ShowProgress(double done, double total) override {
            RecordingHost::ShowProgress(done, total);
            if (done == 1) throw std::runtime_error("x");
        }
    } host(s, pool);
    AutoReduce(s, host, SearchSender::RemoveBtn);
    const std::vector<std::string> want = {"FillModelListGrid", "Load:RemoveBtn", "Idle:1",
                                           "Error:Calculation error."};
    const std::vector<std::string> tail(host.calls.end() - 4, host.calls.end());
    EXPECT_EQ(tail, want);
    EXPECT_EQ(Terms(s), EntryTerms(s, s.List.ModelCount));
    EXPECT_EQ(s.Model.CoefCount, 3);
}

}  // namespace
}  // namespace velmora
