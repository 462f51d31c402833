#include "search/auto_expand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

constexpr int32_t kFamily0Codes = 124 - (-16) + 1;

// y = 1 + 2·x1 + 3·ln x2 exactly; model a0 + x1 + x2.
void LogData(Session& s, ThreadPool& pool, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> ux(1, 10);
    RealVec x1, x2, y;
    for (int i = 0; i < 25; ++i) {
        x1.push_back(ux(rng));
        x2.push_back(ux(rng));
        y.push_back(1 + 2 * x1.back() + 3 * std::log(x2.back()));
    }
    FillDataSet(s, {x1, x2}, y);
    SetModel(s, {{{2, 0}}, {{3, 0}}}, true);
    s.Rng.seed(seed);
    ImportLike(s, pool);
}

TEST(AutoExpand, AddsTheLogarithm) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Session s;
        ThreadPool pool(1);
        LogData(s, pool, seed);
        RecordingHost host(s, pool);
        AutoExpand(s, host, SearchSender::AddBtn);
        const TermList terms = Terms(s);
        EXPECT_NE(std::find(terms.begin(), terms.end(), TermList::value_type{{3, 80}}), terms.end())
            << seed;
        EXPECT_EQ(host.fits, 2 * kFamily0Codes);
        EXPECT_EQ(terms, EntryTerms(s, s.List.ModelCount));
        EXPECT_LT(s.Stats.SSE, 1e-15L);
        EXPECT_FALSE(s.Run.SearchAborted);
        // Every listed model lowered the SSE of the one before.
        for (int32_t id = 3; id <= s.List.ModelCount; ++id)
            EXPECT_LE(s.List.ListRMSE[id], s.List.ListRMSE[id - 1]) << id;
    }
}

TEST(AutoExpand, EndRefreshOrderWithoutTheControlsStep) {
    Session s;
    ThreadPool pool(1);
    LogData(s, pool, 4);
    RecordingHost host(s, pool);
    AutoExpand(s, host, SearchSender::AddI);
    const std::vector<std::string> want = {"Caption:AddBtn=  Auto \nExpand",
                                           "Caption:AddI=Auto Expand",
                                           "ShowStatistics",
                                           "FillModelListGrid",
                                           "Load:AddI",
                                           "Idle:1"};
    const std::vector<std::string> tail(host.calls.end() - 6, host.calls.end());
    EXPECT_EQ(tail, want);
    EXPECT_EQ(host.IndexOf("Enable:AddBtn=1"), -1);
    EXPECT_EQ(host.calls.front(), "Idle:0");
}

TEST(AutoExpand, ProgressAndStatusPerColumn) {
    Session s;
    ThreadPool pool(1);
    FillDataSet(s, {{1, 2, 3, 4, 5, 6, 7}}, {2, 4.5L, 5, 9, 9.5L, 13, 14.2L});
    SetModel(s, {{{2, 0}}}, true);
    ImportLike(s, pool);
    RecordingHost host(s, pool);
    AutoExpand(s, host, SearchSender::AddBtn);
    // One predictor: one visit, the bar from 0 to 1 of 1.
    ASSERT_EQ(host.progress.size(), static_cast<size_t>(kFamily0Codes));
    EXPECT_EQ(host.progress.front(), std::make_pair(0.0, 1.0));
    EXPECT_EQ(host.progress.back(), std::make_pair(1.0, 1.0));
    ASSERT_FALSE(host.statusTexts.empty());
    EXPECT_EQ(host.statusTexts.front().rfind("Searching ... [1/1]; R: 0.9", 0), 0u)
        << host.statusTexts.front();
}

TEST(AutoExpand, NoRoomForAnotherTerm) {
    Session s;
    ThreadPool pool(1);
    FillDataSet(s, {{1, 2, 3, 4}, {4, 1, 3, 2}}, {1, 3, 2, 5});
    SetModel(s, {{{2, 0}}, {{3, 0}}}, true);  // P = 3, P + 2 > 4 rows
    ImportLike(s, pool);
    RecordingHost host(s, pool);
    AutoExpand(s, host, SearchSender::AddBtn);
    EXPECT_EQ(host.fits, 0);
    ASSERT_EQ(host.statusTexts.size(), 2u);
    EXPECT_EQ(host.statusTexts[0], kCannotAddTermText);
    EXPECT_EQ(host.statusTexts[1], kCannotAddTermText);
    EXPECT_EQ(s.List.ModelCount, 1);
    EXPECT_EQ(host.calls.back(), "Idle:1");
}

TEST(AutoExpand, NewTermsAreNeverLockedAndOldLocksStay) {
    Session s;
    ThreadPool pool(1);
    LogData(s, pool, 5);
    s.Model.TermLocked[2] = 1;
    s.Model.TermLocked[4] = 1;  // a stale flag in the row the new term takes
    RecordingHost host(s, pool);
    AutoExpand(s, host, SearchSender::AddBtn);
    ASSERT_GT(s.List.ModelCount, 1);
    for (int32_t id = 2; id <= s.List.ModelCount; ++id) {
        EXPECT_EQ(s.List.TermLocked(2, id), 1) << id;
        for (int32_t k = 4; k <= s.List.TermVar(0, 0, id); ++k)
            EXPECT_EQ(s.List.TermLocked(k, id), 0) << id << " term " << k;
    }
    EXPECT_EQ(s.List.TermLocked(2, 1), 0);  // entry 1 was listed before the lock
}

TEST(AutoExpand, EscEndsTheRunAfterTheColumnUnderTrial) {
    for (int at : {1, 20, kFamily0Codes + 5}) {
        Session s;
        ThreadPool pool(1);
        LogData(s, pool, 6);
        RecordingHost host(s, pool);
        host.abortAtPump = at;
        AutoExpand(s, host, SearchSender::AddBtn);
        EXPECT_EQ(host.fits, at);
        EXPECT_TRUE(s.Run.SearchAborted);
        EXPECT_EQ(host.statusTexts.back(), "Search aborted by user.");
        const std::vector<std::string> want = {"ShowStatistics", "FillModelListGrid", "Load:AddBtn",
                                               "Idle:1", "Info:Search aborted by user. (idle)"};
        const std::vector<std::string> tail(host.calls.end() - 5, host.calls.end());
        EXPECT_EQ(tail, want) << at;
        EXPECT_EQ(host.Count("Idle:1"), 1);
        EXPECT_EQ(Terms(s), EntryTerms(s, s.List.ModelCount));
    }
}

TEST(AutoExpand, EscPressedWhileIdleDoesNotStopIt) {
    Session s;
    ThreadPool pool(1);
    LogData(s, pool, 7);
    s.Run.AbortRequested = true;
    RecordingHost host(s, pool);
    AutoExpand(s, host, SearchSender::AddBtn);
    EXPECT_FALSE(s.Run.SearchAborted);
    EXPECT_EQ(host.fits, 2 * kFamily0Codes);
}

TEST(AutoExpand, FailureReturnsToIdleWithoutAMessage) {
    Session s;
    ThreadPool pool(1);
    LogData(s, pool, 8);
    RecordingHost host(s, pool);
    host.failLoad = true;  // the end refresh fails
    AutoExpand(s, host, SearchSender::AddBtn);
    EXPECT_EQ(host.calls.back(), "Idle:1");
    EXPECT_EQ(host.IndexOf("Error:Calculation error."), -1);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Every trial, read at its pump, has the coefficients, SSE and smallest coefficient of a full
// solving fit of the design it left, bit for bit; and every pump, the list and the final model
// are the same on one, four and eight threads.
TEST(SearchOnThreads, AutoExpandTrialsAreFullFitsOnAnyThreads) {
    std::vector<std::string> first;
    for (int threads : {1, 4, 8}) {
        Session s;
        ThreadPool pool(threads);
        std::mt19937_64 rng(17);
        std::uniform_real_distribution<double> ux(0.5, 6), uw(0.5, 2);
        std::vector<RealVec> xs(3);
        RealVec y, w;
        for (int i = 0; i < 60; ++i) {
            for (auto& x : xs) x.push_back(ux(rng));
            y.push_back(1 + 2 * std::log(static_cast<double>(xs[1].back())) +
                        0.3 * static_cast<double>(xs[2].back() * xs[2].back()) +
                        static_cast<double>(xs[0].back()));
            w.push_back(uw(rng));
        }
        FillDataSet(s, xs, y, w, 6);
        SetModel(s, {{{2, 0}}}, true);
        s.Rng.seed(2);
        ImportLike(s, pool);
        RecordingHost host(s, pool);
        std::vector<std::string> trace;
        host.onPump = [&](int pump) {
            const CurrentModel& m = s.Model;
            std::vector<Real> coef(m.Coef.begin() + m.FirstCoef, m.Coef.begin() + m.CoefCount + 1);
            const Real sse = s.Stats.SSE;
            const double minAbs = s.Stats.MinAbsCoef;
            char buf[96];
            std::snprintf(buf, sizeof buf, "%d %.21Lg %.17g", pump, sse, minAbs);
            trace.push_back(buf);
            FitModel(s, false, true);
            for (int32_t k = m.FirstCoef; k <= m.CoefCount; ++k)
                ASSERT_EQ(std::memcmp(&coef[k - m.FirstCoef], &m.Coef[k], 10), 0)
                    << "pump " << pump << " coefficient " << k;
            ASSERT_EQ(std::memcmp(&sse, &s.Stats.SSE, 10), 0) << "pump " << pump;
            ASSERT_EQ(std::memcmp(&minAbs, &s.Stats.MinAbsCoef, sizeof(double)), 0);
        };
        AutoExpand(s, host, SearchSender::AddBtn);
        EXPECT_EQ(host.fits, 3 * kFamily0Codes);  // every column visited
        EXPECT_GT(s.List.ModelCount, 2);
        for (int32_t id = 1; id <= s.List.ModelCount; ++id)
            trace.push_back(s.List.ListDescription[id]);
        if (first.empty())
            first = trace;
        else
            EXPECT_EQ(trace, first) << threads << " threads";
    }
}

// The window's events may run at every inner step (the products formed for the trials, the
// batches, the end refresh and its load): the trials, the acceptances, the list and the loaded
// model stay what they are without those polls.
TEST(SearchOnThreads, AutoExpandPollsChangeNothingItFinds) {
    for (int threads : {1, 4})
        search_test::ExpectPollsChangeNothing(
            [](Session& s, ThreadPool& pool) { LogData(s, pool, 4); },
            [](Session& s, RecordingHost& host) { AutoExpand(s, host, SearchSender::AddBtn); },
            threads, 2);
}

// An Esc seen at a poll before the first trials (while their products are formed): the trials on
// the pool begin none, no trial is handed on, and the run ends with the message.
TEST(SearchOnThreads, AutoExpandEscBeforeTheTrialsBeginsNone) {
    int32_t entries = 0;
    search_test::ExpectEscAtTheFirstPollFitsNothing(
        [&](Session& s, ThreadPool& pool) {
            LogData(s, pool, 5);
            entries = s.List.ModelCount;
        },
        [](Session& s, RecordingHost& host) { AutoExpand(s, host, SearchSender::AddBtn); },
        [&](Session& s) {
            EXPECT_EQ(s.List.ModelCount, entries);
            EXPECT_EQ(Terms(s), EntryTerms(s, s.List.ModelCount));
        });
}

}  // namespace
}  // namespace velmora
