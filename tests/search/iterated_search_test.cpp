#include "search/iterated_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "catalogue/user_formulas.h"
#include "data/number_text.h"
#include "first_loop_fixture.h"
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

// y = 2 + 3·x² on x = 1..20, model a0 + a1·x.
void Quadratic(Session& s, ThreadPool& pool) {
    RealVec x, y;
    for (int i = 1; i <= 20; ++i) {
        x.push_back(i);
        y.push_back(2 + 3.0L * i * i);
    }
    FillDataSet(s, {x}, y);
    SetModel(s, {{{2, 0}}}, true);
    s.Rng.seed(11);
    ImportLike(s, pool);
}

// y = 1 + 2·√x1 + 0.5·ln x2 + 3/x3 with small noise, model a0 + x1 + x2 + x3.
void ThreePredictors(Session& s, ThreadPool& pool, unsigned seed = 5) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> ux(1, 10), noise(-0.01, 0.01);
    RealVec x1, x2, x3, y;
    for (int i = 0; i < 40; ++i) {
        x1.push_back(ux(rng));
        x2.push_back(ux(rng));
        x3.push_back(ux(rng));
        y.push_back(1 + 2 * std::sqrt(static_cast<double>(x1.back())) +
                    0.5 * std::log(static_cast<double>(x2.back())) +
                    3 / static_cast<double>(x3.back()) + noise(rng));
    }
    FillDataSet(s, {x1, x2, x3}, y);
    SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, true);
    s.Rng.seed(seed);
    ImportLike(s, pool);
}

// y = 2 + 3·x1² + x2 (+ 0.5·x3³ with three predictors) plus a little noise; the model starts
// as a0 + a1·x1 + a2·x2 (+ a3·x3), every term on family 0's identity.
void Curved(Session& s, ThreadPool& pool, int predictors, unsigned seed) {
    static const double kX2[12] = {3.1, 1.7, 4.4, 2.2, 5.9, 0.8, 3.3, 4.8, 2.9, 1.1, 5.2, 3.7};
    const int rows = predictors == 2 ? 12 : 30;
    RealVec x1, x2, x3, y;
    for (int i = 0; i < rows; ++i) {
        const double noise = 0.01 * ((i * 7) % 5 - 2);
        if (predictors == 2) {
            x1.push_back(i + 1);
            x2.push_back(kX2[i]);
            y.push_back(2 + 3.0 * (i + 1) * (i + 1) + kX2[i] + noise);
        } else {
            const double a = 1 + 0.5 * i, b = 0.5 + std::fmod(i * 1.618 + 0.2, 5.5),
                         c = 1 + std::fmod(i * 2.414 + 0.5, 3.0);
            x1.push_back(a);
            x2.push_back(b);
            x3.push_back(c);
            y.push_back(2 + 3 * a * a + b + 0.5 * c * c * c + noise);
        }
    }
    if (predictors == 2) {
        FillDataSet(s, {x1, x2}, y);
        SetModel(s, {{{2, 0}}, {{3, 0}}}, true);
    } else {
        FillDataSet(s, {x1, x2, x3}, y);
        SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, true);
    }
    s.Rng.seed(seed);
    ImportLike(s, pool);
}

// The SSE of the current data under the given terms (family 0), fitted in a session of its own.
Real SSEOf(const Session& data, const std::vector<engine_test::Term>& terms) {
    Session t;
    std::vector<RealVec> xs;
    RealVec y;
    for (int32_t c = 2; c <= data.Data.DataColCount; ++c) {
        xs.emplace_back();
        for (int32_t i = 1; i <= data.Data.ObsCount; ++i)
            xs.back().push_back(data.Data.DataTable(i, c));
    }
    for (int32_t i = 1; i <= data.Data.ObsCount; ++i) y.push_back(data.Data.YValues[i]);
    FillDataSet(t, xs, y);
    SetModel(t, terms, true);
    FitModel(t, false, true);
    return t.Stats.SSE;
}

// The current model's design columns as a fresh build from its codes gives them.
void ExpectDesignMatchesCodes(Session& s) {
    const Matrix before = s.Model.DesignX;
    engine_test::BuildDesignX(s);
    for (int32_t i = 1; i <= s.Data.ObsCount; ++i)
        for (int32_t k = 1; k <= s.Model.CoefCount; ++k)
            ASSERT_EQ(before(i, k), s.Model.DesignX(i, k)) << i << "," << k;
}

TEST(RandomlyIteratedSearch, FindsTheSquare) {
    Session s;
    ThreadPool pool(1);
    Quadratic(s, pool);
    RecordingHost host(s, pool);
    RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
    // Loop 1 finds x^2 (family 0, code 1); loop 2 gains nothing and ends the search.
    EXPECT_EQ(Terms(s), (TermList{{{2, 1}}}));
    ASSERT_GE(s.List.ModelCount, 2);
    EXPECT_EQ(EntryTerms(s, s.List.ModelCount), (TermList{{{2, 1}}}));
    EXPECT_EQ(host.fits, 2 * kFamily0Codes);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[1]), 2, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[2]), 3, 1e-12);
    EXPECT_EQ(std::count(host.statusTexts.begin(), host.statusTexts.end(), "**** Loop 2 **** "), 1);
    EXPECT_EQ(std::count(host.statusTexts.begin(), host.statusTexts.end(), "**** Loop 3 **** "), 0);
    EXPECT_EQ(host.cancelHints.front(), "Press [Esc] to Cancel the 1st loop");
    EXPECT_EQ(host.cancelHints.back(), "Press [Esc] to Cancel the 2nd loop");
    // The reference design column is back in place.
    ExpectDesignMatchesCodes(s);
}

TEST(RandomlyIteratedSearch, ProgressOfTheFirstFactor) {
    Session s;
    ThreadPool pool(1);
    Quadratic(s, pool);
    RecordingHost host(s, pool);
    host.maxPasses = 1;
    RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
    ASSERT_EQ(host.progress.size(), static_cast<size_t>(kFamily0Codes));
    EXPECT_EQ(host.progress.front(), std::make_pair(0.0, 1.0));
    EXPECT_EQ(host.progress.back(), std::make_pair(1.0, 1.0));
    EXPECT_DOUBLE_EQ(host.progress[70].first, 70.0 / 140.0);
}

TEST(RandomlyIteratedSearch, EndRefreshOrder) {
    Session s;
    ThreadPool pool(1);
    ThreePredictors(s, pool);
    RecordingHost host(s, pool);
    RandomlyIteratedSearch(s, host, SearchSender::FindI);
    const auto& c = host.calls;
    ASSERT_GE(c.size(), 12u);
    const std::vector<std::string> tail(c.end() - 12, c.end());
    const std::vector<std::string> want = {
        "ShowStatistics",    "FillModelListGrid", "Enable:AddBtn=1",     "Enable:AddBtn2=1",
        "Enable:AddI=1",     "Enable:Add2I=1",    "Visible:RemoveBtn=1", "Visible:Remove2Btn=1",
        "Visible:RemoveI=1", "Visible:Reduce=1",  "Load:FindI",          "Idle:1"};
    EXPECT_EQ(tail, want);
    EXPECT_EQ(c.front(), "Idle:0");
    EXPECT_EQ(host.Count("Idle:1"), 1);
    EXPECT_FALSE(s.Run.SearchAborted);
    // Every term column was rebuilt after its trials, and the reload made the current model
    // the newest entry.
    EXPECT_EQ(Terms(s), EntryTerms(s, s.List.ModelCount));
    ExpectDesignMatchesCodes(s);
}

TEST(RandomlyIteratedSearch, SearchingLineAfterEachTermWithBothSeparators) {
    for (char sep : {'.', ','}) {
        Session s;
        ThreadPool pool(1);
        ThreePredictors(s, pool);
        s.App.DecimalSep = sep;
        RecordingHost host(s, pool);
        host.maxPasses = 1;
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        // Loop 1 lists only what the last position accepts; the lines quote the newest entry.
        std::vector<std::string> lines;
        for (const auto& t : host.statusTexts)
            if (t.rfind("Searching", 0) == 0) lines.push_back(t);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("Searching ... [1/3]; R: 0", 0), 0u) << lines[0];
        EXPECT_EQ(lines[2].rfind("Searching ... [3/3]; R: ", 0), 0u);
        const std::string rmse = FormatFixed(s.List.ListRMSE[s.List.ModelCount], 4, sep);
        const std::string r = FormatFixed(s.List.ListMetric[s.List.ModelCount], 5, sep);
        EXPECT_EQ(lines[2], "Searching ... [3/3]; R: " + r + ", RMSE: " + rmse);
        EXPECT_EQ(host.statusTexts.front(), "**** Loop 1 **** ");
    }
}

TEST(RandomlyIteratedSearch, FirstLoopListsOnlyTheLastPosition) {
    Session s;
    ThreadPool pool(1);
    ThreePredictors(s, pool);
    RecordingHost host(s, pool);
    host.maxPasses = 1;
    RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
    // Every entry of loop 1 comes from the last position; what the earlier positions accepted
    // is already in all of them.
    ASSERT_GT(s.List.ModelCount, 1);
    const int32_t lastTerm = s.Run.RandomOrder[3] + 1;
    const TermList final = Terms(s);
    for (int32_t id = 2; id <= s.List.ModelCount; ++id) {
        const TermList terms = EntryTerms(s, id);
        ASSERT_EQ(terms.size(), 3u);
        for (int32_t k = 2; k <= 4; ++k) {
            if (k != lastTerm) {
                EXPECT_EQ(terms[k - 2], final[k - 2]) << id << " term " << k;
            }
        }
    }
    EXPECT_NE(EntryTerms(s, 1), EntryTerms(s, 2));
    EXPECT_EQ(host.fits, 3 * kFamily0Codes);
}

TEST(RandomlyIteratedSearch, EscAtThePumpRebuildsTheColumnAndEndsWithTheMessage) {
    for (int at : {1, 5, 150, 300}) {
        Session s;
        ThreadPool pool(1);
        ThreePredictors(s, pool);
        RecordingHost host(s, pool);
        host.abortAtPump = at;
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        EXPECT_EQ(host.fits, at) << at;  // the trial during whose pump Esc came was the last
        EXPECT_TRUE(s.Run.SearchAborted);
        EXPECT_FALSE(s.Run.AbortRequested);
        EXPECT_EQ(host.statusTexts.back(), "Search aborted by user.");
        const auto& c = host.calls;
        // Busy until the reload, then the box.
        const int load = host.IndexOf("Load:FindBtn");
        ASSERT_GE(load, 0);
        EXPECT_EQ(c[load + 1], "Idle:1");
        EXPECT_EQ(c[load + 2], "Info:Search aborted by user. (idle)");
        EXPECT_EQ(c.back(), "Info:Search aborted by user. (idle)");
        EXPECT_EQ(host.Count("Idle:1"), 1);
        EXPECT_EQ(host.IndexOf("Enable:AddBtn=1"), -1);  // the report decides after Esc
        EXPECT_GE(host.IndexOf("Visible:RemoveBtn=1"), 0);
        // The current model is the reloaded entry, columns and coefficients of one model.
        EXPECT_EQ(Terms(s), EntryTerms(s, s.List.ModelCount));
        ExpectDesignMatchesCodes(s);
    }
}

TEST(RandomlyIteratedSearch, EscPressedWhileIdleDoesNotStopIt) {
    Session s;
    ThreadPool pool(1);
    Quadratic(s, pool);
    s.Run.AbortRequested = true;
    RecordingHost host(s, pool);
    RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
    EXPECT_FALSE(s.Run.SearchAborted);
    EXPECT_EQ(host.fits, 2 * kFamily0Codes);
    EXPECT_EQ(host.IndexOf("Info:Search aborted by user. (idle)"), -1);
}

TEST(RandomlyIteratedSearch, LockedTermsStayAsTheyAre) {
    Session s;
    ThreadPool pool(1);
    ThreePredictors(s, pool);
    s.Model.TermLocked[3] = 1;  // x2
    const uint8_t entry1Lock = s.List.TermLocked(3, 1);
    RecordingHost host(s, pool);
    RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
    EXPECT_EQ(host.fits % kFamily0Codes, 0);
    ASSERT_GT(s.List.ModelCount, 1);
    for (int32_t id = 2; id <= s.List.ModelCount; ++id) {
        EXPECT_EQ(EntryTerms(s, id)[1], (std::vector<std::pair<int, int>>{{3, 0}})) << id;
        EXPECT_EQ(s.List.TermLocked(3, id), 1) << id;
        EXPECT_EQ(s.List.TermLocked(2, id), 0) << id;
    }
    EXPECT_EQ(s.List.TermLocked(3, 1), entry1Lock);
    EXPECT_EQ(s.Model.TermLocked[3], 1);
}

TEST(RandomlyIteratedSearch, AllLockedOrOnlyTheConstantTriesNothing) {
    {
        Session s;
        ThreadPool pool(1);
        ThreePredictors(s, pool);
        for (int k = 2; k <= 4; ++k) s.Model.TermLocked[k] = 1;
        RecordingHost host(s, pool);
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        EXPECT_EQ(host.fits, 0);
        EXPECT_EQ(host.statusTexts.front(), "**** Loop 1 **** ");
        EXPECT_EQ(std::count(host.statusTexts.begin(), host.statusTexts.end(), "**** Loop 2 **** "),
                  0);
        EXPECT_EQ(s.List.ModelCount, 1);
    }
    {
        Session s;
        ThreadPool pool(1);
        FillDataSet(s, {{1, 2, 3, 4}}, {1, 3, 2, 5});
        SetModel(s, {}, true);
        ImportLike(s, pool);
        RecordingHost host(s, pool);
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        EXPECT_EQ(host.fits, 0);
        EXPECT_EQ(host.Count("Load:FindBtn"), 1);
    }
}

TEST(RandomlyIteratedSearch, AdvancedModeLeavesTheRefreshToTheAdvancedSearch) {
    Session s;
    ThreadPool pool(1);
    ThreePredictors(s, pool);
    s.Settings.SecondPhaseAlgorithm = 1;
    s.Run.AdvancedRunsDone = 2;
    s.Run.AdvancedRunsTotal = 6;
    RecordingHost host(s, pool);
    host.maxPasses = 1;
    RandomlyIteratedSearch(s, host, SearchSender::FindBtn3);
    EXPECT_EQ(host.cancelHints.front(), "Press [Esc] to STOP the searching process");
    EXPECT_EQ(host.progress.front(), std::make_pair(2.0, 6.0));
    EXPECT_EQ(host.IndexOf("ShowStatistics"), -1);
    EXPECT_EQ(host.IndexOf("Load:FindBtn3"), -1);
    EXPECT_EQ(host.IndexOf("Idle:1"), -1);
    EXPECT_GE(host.IndexOf("FillModelListGrid"), 0);
    EXPECT_GE(host.IndexOf("Enable:AddBtn=1"), 0);

    // Esc in Advanced mode: the abort flag for the Advanced search, idle after the refresh,
    // then the box.
    Session t;
    ThreePredictors(t, pool);
    RecordingHost esc(t, pool);
    esc.abortAtPump = 3;
    t.Run.AdvancedAbort = false;
    RandomlyIteratedSearch(t, esc, SearchSender::Find3);
    EXPECT_TRUE(t.Run.AdvancedAbort);
    EXPECT_EQ(esc.calls.back(), "Info:Search aborted by user. (idle)");
    EXPECT_EQ(esc.calls[esc.calls.size() - 2], "Idle:1");
    EXPECT_EQ(esc.IndexOf("Load:Find3"), -1);
}

TEST(RandomlyIteratedSearch, FailureOutsideATrialReloadsTheListedModel) {
    Session s;
    ThreadPool pool(1);
    ThreePredictors(s, pool);
    RecordingHost host(s, pool);
    // The window fails while showing the line after the second term.
    int lines = 0;
    struct Failing : RecordingHost {
        using RecordingHost::RecordingHost;
        int* lines = nullptr;
        void SetStatusText(const std::string& text) override {
            RecordingHost::SetStatusText(text);
            if (text.rfind("Searching", 0) == 0 && ++*lines == 2) throw std::runtime_error("x");
        }
    } failing(s, pool);
    failing.lines = &lines;
    RandomlyIteratedSearch(s, failing, SearchSender::FindBtn);
    const auto& c = failing.calls;
    const int load = failing.IndexOf("Load:FindBtn");
    ASSERT_GE(load, 0);
    EXPECT_EQ(c[load - 1], "FillModelListGrid");
    EXPECT_EQ(c[load + 1], "Idle:1");
    EXPECT_EQ(c.back(), "Idle:1");  // no message
    EXPECT_GE(failing.IndexOf("Enable:AddBtn=1"), 0);
    EXPECT_GE(failing.IndexOf("Visible:Reduce=1"), 0);
    // Terms, columns and coefficients are those of the reloaded entry.
    EXPECT_EQ(Terms(s), EntryTerms(s, s.List.ModelCount));
    ExpectDesignMatchesCodes(s);
    const Real coef = s.Model.Coef[2];
    FitModel(s, false, true);
    EXPECT_EQ(coef, s.Model.Coef[2]);
}

TEST(RandomlyIteratedSearch, KeepsGoingPastAThousandGainingLoops) {
    // Six user formulas and five rows make a loop cheap; every pump raises BestR by 1e-6 and
    // blocks acceptances, so every loop gains and only Esc ends the run.
    Session s;
    ThreadPool pool(1);
    FillDataSet(s, {{1, 2, 3, 4, 5}}, {2, 3, 5, 4, 6});
    s.Settings.SearchOption = 6;
    InitUserFunctionSlots(s.UserFunctions);
    s.UserFunctions.UserFuncTop = 5;
    SetModel(s, {{{2, 0}}}, true);
    ImportLike(s, pool);
    RecordingHost host(s, pool);
    constexpr int kLoops = 1100;
    host.onPump = [&](int pump) {
        s.Run.BestR = s.Run.BestR + 1e-6L;
        s.Run.BestSSE = -1;
        if (pump == 6 * kLoops) s.Run.AbortRequested = true;
    };
    RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
    EXPECT_EQ(host.fits, 6 * kLoops);
    EXPECT_EQ(std::count(host.statusTexts.begin(), host.statusTexts.end(), "**** Loop 1100 **** "),
              1);
    EXPECT_EQ(host.cancelHints.back(), "Press [Esc] to Cancel the 1100th loop");
    EXPECT_TRUE(s.Run.SearchAborted);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(RandomlyIteratedSearch, SameModelsOnAnyNumberOfThreads) {
    std::vector<std::string> first;
    for (int threads : {1, 4}) {
        Session s;
        ThreadPool pool(threads);
        ThreePredictors(s, pool, 9);
        RecordingHost host(s, pool);
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        std::vector<std::string> list;
        for (int32_t id = 1; id <= s.List.ModelCount; ++id)
            list.push_back(s.List.ListDescription[id]);
        if (first.empty()) {
            first = list;
        } else {
            EXPECT_EQ(list, first);
        }
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// What the search holds at its last pump: its codes and its best SSE, before the end refresh
// reloads a listed entry.
struct LastPump {
    TermList terms;
    Real bestSSE = 0;
    int pumps = 0;
};

void WatchPumps(Session& s, RecordingHost& host, LastPump& seen) {
    host.onPump = [&s, &seen](int pump) {
        seen.terms = Terms(s);
        seen.bestSSE = s.Run.BestSSE;
        seen.pumps = pump;
    };
}

TEST(RandomlyIteratedSearch, TwoPredictorTermsFindTheSquare) {
    // Both visiting orders occur among these seeds: x1's term first or last.
    bool firstSeen = false, lastSeen = false;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Session s;
        ThreadPool pool(1);
        Curved(s, pool, 2, seed);
        const Real startSSE = s.Stats.SSE;
        const Real truthSSE = SSEOf(s, {{{2, 1}}, {{3, 0}}});
        RecordingHost host(s, pool);
        LastPump seen;
        WatchPumps(s, host, seen);
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        ASSERT_GT(seen.pumps, 0) << seed;
        // x1 ends on x^2 (family 0, code 1), x2 on the identity or something fitting better.
        ASSERT_EQ(seen.terms.size(), 2u);
        EXPECT_EQ(seen.terms[0], (std::vector<std::pair<int, int>>{{2, 1}})) << seed;
        EXPECT_LE(seen.bestSSE, truthSSE) << seed;
        EXPECT_GT(startSSE, 1000 * truthSSE) << seed;
        EXPECT_LT(seen.bestSSE, 0.01L) << seed;

        const bool x1Last = s.Run.RandomOrder[2] + 1 == 2;
        if (x1Last) {
            // The square is accepted at the last position, so loop 1 lists it.
            lastSeen = true;
            ASSERT_GE(s.List.ModelCount, 2) << seed;
            EXPECT_EQ(EntryTerms(s, s.List.ModelCount), seen.terms) << seed;
            EXPECT_EQ(Terms(s), seen.terms) << seed;
            EXPECT_NEAR(static_cast<double>(s.Stats.SSE), static_cast<double>(seen.bestSSE), 1e-9)
                << seed;
        } else {
            // The square is accepted at the first of two positions and loop 2 accepts nothing
            // more: the model is listed once after loop 1, and the end reloads it.
            firstSeen = true;
            EXPECT_EQ(s.List.ModelCount, 2) << seed;
            EXPECT_EQ(EntryTerms(s, 2), seen.terms) << seed;
            EXPECT_EQ(Terms(s), seen.terms) << seed;
            EXPECT_NEAR(static_cast<double>(s.Stats.SSE), static_cast<double>(seen.bestSSE), 1e-9)
                << seed;
            EXPECT_EQ(host.fits, 4 * kFamily0Codes) << seed;
        }
        ExpectDesignMatchesCodes(s);
    }
    EXPECT_TRUE(firstSeen);
    EXPECT_TRUE(lastSeen);
}

TEST(RandomlyIteratedSearch, ThreePredictorTermsFindTheirPowers) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Session s;
        ThreadPool pool(1);
        Curved(s, pool, 3, seed);
        const Real truthSSE = SSEOf(s, {{{2, 1}}, {{3, 0}}, {{4, 2}}});
        RecordingHost host(s, pool);
        LastPump seen;
        WatchPumps(s, host, seen);
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        // x1 on x^2, x3 on x^3 (code 2), x2 on the identity or better.
        ASSERT_EQ(seen.terms.size(), 3u);
        EXPECT_EQ(seen.terms[0], (std::vector<std::pair<int, int>>{{2, 1}})) << seed;
        EXPECT_EQ(seen.terms[2], (std::vector<std::pair<int, int>>{{4, 2}})) << seed;
        EXPECT_LE(seen.bestSSE, truthSSE) << seed;
        // Wherever loop 1 accepted, the newest entry is the model the search ended with, and
        // the end reloads it.
        ASSERT_GT(s.List.ModelCount, 1) << seed;
        EXPECT_EQ(EntryTerms(s, s.List.ModelCount), seen.terms) << seed;
        EXPECT_EQ(Terms(s), seen.terms) << seed;
        ExpectDesignMatchesCodes(s);
    }
}

// Every trial of a run, read at its pump, has the coefficients, SSE and smallest coefficient of a
// full solving fit of the design matrix the trial left, bit for bit: 2, 3 and 4 terms, a
// two-factor term among them, with and without a0, weighted and with test rows.
TEST(RandomlyIteratedSearch, EveryTrialFitsAsTheFullFit) {
    struct Case {
        std::vector<engine_test::Term> terms;
        bool withA0;
        bool weights;
        int32_t testRows;
    };
    const std::vector<Case> cases = {
        {{{{2, 0}}, {{3, 0}}}, true, false, 0},
        {{{{2, 0}}, {{3, 0}}, {{4, 0}}}, false, true, 0},
        {{{{2, 0}}, {{3, 0}, {2, 0}}, {{4, 0}}}, true, false, 5},
        {{{{2, 0}}, {{3, 0}}, {{4, 0}}, {{5, 0}, {3, 1}}}, true, true, 4},
    };
    unsigned seed = 21;
    for (const Case& c : cases) {
        Session s;
        ThreadPool pool(1);
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> ux(0.5, 6), uw(0.5, 2), noise(-0.05, 0.05);
        const int rows = 25;
        std::vector<RealVec> xs(4);
        RealVec y, w;
        for (int i = 0; i < rows; ++i) {
            for (auto& x : xs) x.push_back(ux(rng));
            const double a = static_cast<double>(xs[0].back()),
                         b = static_cast<double>(xs[1].back()),
                         d = static_cast<double>(xs[2].back()),
                         e = static_cast<double>(xs[3].back());
            y.push_back(1 + 2 * a * a + std::sqrt(b) * a + 3 / d + 0.2 * e * b + noise(rng));
            if (c.weights) w.push_back(uw(rng));
        }
        FillDataSet(s, xs, y, w, c.testRows);
        SetModel(s, c.terms, c.withA0);
        s.Rng.seed(seed++);
        ImportLike(s, pool);
        RecordingHost host(s, pool);
        int checked = 0;
        host.onPump = [&](int) {
            const CurrentModel& m = s.Model;
            std::vector<Real> coef(m.Coef.begin() + m.FirstCoef, m.Coef.begin() + m.CoefCount + 1);
            const Real sse = s.Stats.SSE;
            const double minAbs = s.Stats.MinAbsCoef;
            FitModel(s, false, true);
            for (int32_t k = m.FirstCoef; k <= m.CoefCount; ++k)
                ASSERT_EQ(std::memcmp(&coef[k - m.FirstCoef], &m.Coef[k], 10), 0)
                    << "pump " << checked << " coefficient " << k;
            ASSERT_EQ(std::memcmp(&sse, &s.Stats.SSE, 10), 0) << "pump " << checked;
            ASSERT_EQ(std::memcmp(&minAbs, &s.Stats.MinAbsCoef, sizeof(double)), 0)
                << "pump " << checked;
            ++checked;
        };
        host.maxPasses = 2;
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        EXPECT_EQ(checked, host.fits);
        EXPECT_GT(checked, 0);
        ExpectDesignMatchesCodes(s);
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// tests/fixtures/search/first_loop.csv: 60 rows of y, x1, x2, x3 and a weight column w.
using search_test::FirstLoopData;
using search_test::ReadFirstLoopData;

TEST(RandomlyIteratedSearch, FirstLoopFindOnEarlierPositionsIsListed) {
    // Unweighted, loop 1 improves only positions before the last whatever the visiting order,
    // and loop 2 finds nothing more: the find must still reach the list and be the model loaded
    // at the end. Weighted, the last position accepts too, which listed the find before.
    const FirstLoopData data = ReadFirstLoopData();
    ASSERT_EQ(data.y.size(), 60u);
    int bestFound = 0;
    for (bool weighted : {false, true}) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(weighted ? "weighted" : "unweighted") + " seed " +
                         std::to_string(seed));
            Session s;
            ThreadPool pool(1);
            FillDataSet(s, data.x, data.y, weighted ? data.w : RealVec{});
            s.Settings.SearchOption = 6;
            InitUserFunctionSlots(s.UserFunctions);
            SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, true);
            s.Rng.seed(seed);
            ImportLike(s, pool);
            const Real startRMSE = s.List.ListRMSE[1];
            RecordingHost host(s, pool);
            LastPump seen;
            WatchPumps(s, host, seen);
            RandomlyIteratedSearch(s, host, SearchSender::FindBtn);

            EXPECT_NEAR(static_cast<double>(startRMSE), weighted ? 0.4495 : 0.4616, 5e-5);
            ASSERT_GE(s.List.ModelCount, 2);
            const int32_t newest = s.List.ModelCount;
            const double found = static_cast<double>(s.List.ListRMSE[newest]);
            EXPECT_LT(found, 0.4225);
            if (std::abs(found - 0.4124) < 5e-5) ++bestFound;
            // Row 1 is the model the search ended with, and it is loaded.
            EXPECT_EQ(EntryTerms(s, newest), seen.terms);
            EXPECT_EQ(Terms(s), seen.terms);
            EXPECT_NEAR(static_cast<double>(s.Stats.SSE), static_cast<double>(seen.bestSSE), 1e-12);
            // Listed once: no two entries describe the same model.
            for (int32_t id = 1; id < newest; ++id) EXPECT_NE(EntryTerms(s, id), seen.terms) << id;
        }
    }
    EXPECT_GE(bestFound, 6);  // RMSE 0.4124 in some visiting orders, 0.4222 in others
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Everything a run shows at its pumps and leaves in its list, as text: the trial's SSE, smallest
// coefficient and coefficients to the last bit, the design column the trial left, the progress
// and the entries.
std::vector<std::string> TrialTrace(Session& s, RecordingHost& host,
                                    const std::function<void()>& run) {
    std::vector<std::string> trace;
    host.onPump = [&](int pump) {
        const CurrentModel& m = s.Model;
        char buf[128];
        std::snprintf(buf, sizeof buf, "%d %.21Lg %.17g", pump, s.Stats.SSE, s.Stats.MinAbsCoef);
        std::string line = buf;
        for (int32_t k = m.FirstCoef; k <= m.CoefCount; ++k) {
            std::snprintf(buf, sizeof buf, " %.21Lg", m.Coef[k]);
            line += buf;
        }
        Real sum = 0;
        for (int32_t i = 1; i <= s.Data.ObsCount; ++i)
            for (int32_t k = 1; k <= m.CoefCount; ++k) sum += m.DesignX(i, k) * (i + k);
        std::snprintf(buf, sizeof buf, " design %.21Lg", sum);
        trace.push_back(line + buf);
    };
    run();
    for (const auto& p : host.progress) trace.push_back(std::to_string(p.first));
    trace.push_back("fits " + std::to_string(host.fits));
    for (int32_t id = 1; id <= s.List.ModelCount; ++id) trace.push_back(s.List.ListDescription[id]);
    return trace;
}

// y with a product and powers on 90 weighted rows; the model a0 + x1 + x2·x3 + x3, so that one
// term has two factors.
void ProductData(Session& s, ThreadPool& pool, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> ux(0.5, 4), uw(0.5, 2), noise(-0.02, 0.02);
    std::vector<RealVec> xs(3);
    RealVec y, w;
    for (int i = 0; i < 90; ++i) {
        for (auto& x : xs) x.push_back(ux(rng));
        const double a = static_cast<double>(xs[0].back()), b = static_cast<double>(xs[1].back()),
                     c = static_cast<double>(xs[2].back());
        y.push_back(1 + a * a + std::sqrt(b) * c + 2 / c + noise(rng));
        w.push_back(uw(rng));
    }
    FillDataSet(s, xs, y, w, 10);
    SetModel(s, {{{2, 0}}, {{3, 0}, {4, 0}}, {{4, 0}}}, true);
    s.Settings.OptVIFLimit = true;
    s.Settings.VIFLimit = 20;
    s.Rng.seed(seed);
    ImportLike(s, pool);
}

// The trials are fitted ahead on the workers, a batch at a time, and taken in code order: every
// pump sees the same trial, and the list is the same, on one, two, four and eight threads.
TEST(SearchOnThreads, IteratedSearchSameTrialsOnOneTwoFourAndEightThreads) {
    for (unsigned seed : {3u, 8u}) {
        std::vector<std::string> first;
        for (int threads : {1, 2, 4, 8}) {
            Session s;
            ThreadPool pool(threads);
            ProductData(s, pool, seed);
            RecordingHost host(s, pool);
            host.maxPasses = 2;
            const auto trace = TrialTrace(
                s, host, [&] { RandomlyIteratedSearch(s, host, SearchSender::FindBtn); });
            ASSERT_GT(host.fits, 500);
            ASSERT_GT(s.List.ModelCount, 3);  // acceptances inside batches
            if (first.empty())
                first = trace;
            else
                EXPECT_EQ(trace, first) << threads << " threads, seed " << seed;
        }
    }
}

// Esc in the middle of a batch: the search stops at the same trial, whatever the threads.
TEST(SearchOnThreads, IteratedSearchEscInABatchOnAnyThreads) {
    std::vector<std::string> first;
    for (int threads : {1, 3, 8}) {
        Session s;
        ThreadPool pool(threads);
        ProductData(s, pool, 5);
        RecordingHost host(s, pool);
        host.abortAtPump = 150;
        const auto trace =
            TrialTrace(s, host, [&] { RandomlyIteratedSearch(s, host, SearchSender::FindBtn); });
        EXPECT_TRUE(s.Run.SearchAborted);
        EXPECT_EQ(host.pumps, 150);
        ExpectDesignMatchesCodes(s);
        if (first.empty())
            first = trace;
        else
            EXPECT_EQ(trace, first) << threads << " threads";
    }
}

// The window's events may run at any inner step of the search (here at every one): the trials,
// the acceptances and the list stay what they are without those polls.
TEST(SearchOnThreads, IteratedSearchPollsChangeNothingItFinds) {
    for (int threads : {1, 4})
        search_test::ExpectPollsChangeNothing(
            [](Session& s, ThreadPool& pool) { ProductData(s, pool, 3); },
            [](Session& s, RecordingHost& host) {
                host.maxPasses = 2;
                RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
            },
            threads, 4);
}

// An Esc seen at a poll before the trials: the trials on the pool begin none, so no trial is
// handed on and the search ends at once with the message.
TEST(SearchOnThreads, IteratedSearchEscBeforeABatchBeginsNoTrial) {
    search_test::ExpectEscAtTheFirstPollFitsNothing(
        [](Session& s, ThreadPool& pool) { ProductData(s, pool, 5); },
        [](Session& s, RecordingHost& host) {
            RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        },
        [](Session& s) { ExpectDesignMatchesCodes(s); });
}

}  // namespace
}  // namespace velmora
