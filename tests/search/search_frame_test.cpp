/*
 * Tests for the search frame's helpers and the steps around a search. The pure helpers are checked
 * against fixed tables: ordinal text, cancel hints, the seeded shuffle, whole elapsed seconds and
 * status texts. The Acceptance fixture fits one orthogonal model, so every VIF is exactly 1. Each
 * of its tests then moves one threshold (best SSE, minimum coefficient, VIF limit) to the fitted
 * value and one step past it. The remaining tests drive a RecordingHost, which logs each host call
 * as a string and has a settable event clock, and compare those logs with the expected sequences.
 */
#include "search/search_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include "search_test_host.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetModel;
using search_test::RecordingHost;

// Every comparison with NaN is false, so feeding this value into the SSE or the best SSE makes
// each test that compares them fail.
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// 11, 12, 13, 111 and 112 take "th" although they end in 1, 2 or 3. Negative numbers take the
// suffix of their magnitude, so -23 gives "-23rd".
TEST(OrdinalText, EnglishSuffixes) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0th"},   {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},
        {11, "11th"}, {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"},
        {23, "23rd"}, {102, "102nd"}, {111, "111th"}, {112, "112th"}, {1001, "1001st"},
        {-1, "-1st"}, {-12, "-12th"}, {-23, "-23rd"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(OrdinalText(n), text) << n;
}

// FindBtn3 and Find3 get the stop text whatever the loop number; the other senders name the loop
// through OrdinalText.
TEST(LoopCancelHint, NormalAndAdvanced) {
    EXPECT_EQ(LoopCancelHint(2, SearchSender::FindBtn), "Press [Esc] to Cancel the 2nd loop");
    EXPECT_EQ(LoopCancelHint(11, SearchSender::FindI), "Press [Esc] to Cancel the 11th loop");
    EXPECT_EQ(LoopCancelHint(1, SearchSender::FindBtn3),
              "Press [Esc] to STOP the searching process");
    EXPECT_EQ(LoopCancelHint(1, SearchSender::Find3), "Press [Esc] to STOP the searching process");
}

// The same seed must give the same order. The set then shows that positions 1..50 hold each of
// 1..50 exactly once, so the order is a permutation indexed from 1.
TEST(ShuffleOrder, IsASeededPermutation) {
    Session a, b;
    a.Rng.seed(99);
    b.Rng.seed(99);
    ShuffleOrder(a, 50);
    ShuffleOrder(b, 50);
    std::set<int32_t> seen;
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(a.Run.RandomOrder[i], b.Run.RandomOrder[i]);
        seen.insert(a.Run.RandomOrder[i]);
    }
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 50);
    EXPECT_EQ(a.Run.RandomOrder[51], 0);  // positions behind count untouched

    // A count of 0 writes nothing, so the planted 7 survives. A count of 1 leaves the only
    // permutation, 1.
    Session c;
    c.Run.RandomOrder[1] = 7;
    ShuffleOrder(c, 0);
    EXPECT_EQ(c.Run.RandomOrder[1], 7);
    ShuffleOrder(c, 1);
    EXPECT_EQ(c.Run.RandomOrder[1], 1);
}

// 14'999'499 µs gives 14 but 14'999'500 µs gives 15, so the sub-millisecond part is rounded to
// whole milliseconds before the seconds are cut down.
TEST(ElapsedSeconds, WholeSecondsOfTheSteadyClock) {
    using namespace std::chrono;
    const SearchHost::Clock::time_point t0{seconds(1000)};
    EXPECT_EQ(ElapsedSeconds(t0, t0), 0);
    EXPECT_EQ(ElapsedSeconds(t0, t0 + microseconds(14'999'499)), 14);
    EXPECT_EQ(ElapsedSeconds(t0, t0 + microseconds(14'999'500)), 15);  // half a millisecond added
    EXPECT_EQ(ElapsedSeconds(t0, t0 + seconds(15)), 15);
    EXPECT_EQ(ElapsedSeconds(t0 + seconds(3), t0), 3);  // absolute difference
}

// A session whose newest entry has the given metric and RMSE.
void NewestEntry(Session& s, Real metric, Real rmse) {
    // The newest entry sits at index ModelCount, here 2. Index 1 holds other values so that
    // reading the wrong entry would show.
    s.List.ModelCount = 2;
    s.List.ListMetric = {0, 0.5L, metric};
    s.List.ListRMSE = {0, 9, rmse};
}

// The metric is shown with five decimals (0.987654321 gives 0.98765) and the RMSE with four
// (12.345678 gives 12.3457). In test-set mode the metric is labelled Test/Data with one decimal,
// so 1.26 gives 1.3. The separator follows App.DecimalSep in every text.
TEST(StatusTexts, MetricAndRmseWithBothSeparators) {
    Session s;
    NewestEntry(s, 0.987654321L, 12.345678L);
    s.App.DecimalSep = '.';
    EXPECT_EQ(NewestMetricText(s), "R: 0.98765");
    EXPECT_EQ(NewestRMSEText(s), "RMSE: 12.3457");
    EXPECT_EQ(SearchingStatusText(s, 3, 8), "Searching ... [3/8]; R: 0.98765, RMSE: 12.3457");
    s.App.DecimalSep = ',';
    EXPECT_EQ(SearchingStatusText(s, 3, 8), "Searching ... [3/8]; R: 0,98765, RMSE: 12,3457");

    s.Settings.TestSetMode = true;
    NewestEntry(s, 1.26L, 0.5L);
    EXPECT_EQ(NewestMetricText(s), "Test/Data: 1,3");
    EXPECT_EQ(SearchingStatusText(s, 1, 2), "Searching ... [1/2]; Test/Data: 1,3, RMSE: 0,5000");
    s.App.DecimalSep = '.';
    EXPECT_EQ(SearchingStatusText(s, 1, 2), "Searching ... [1/2]; Test/Data: 1.3, RMSE: 0.5000");
}

// a0 + a1·x1 + a2·x2 with x1, x2 centred and orthogonal: each VIF is exactly 1.
void OrthogonalFit(Session& s) {
    FillDataSet(s, {{-1, 1, -1, 1, -1, 1, -1, 1}, {-1, -1, 1, 1, -1, -1, 1, 1}},
                {1.5L, 2.25L, 0.5L, 4, 3, 1, 2.5L, 3.75L});
    SetModel(s, {{{2, 0}}, {{3, 0}}}, true);
    FitModel(s, false, true);
}

// SetUp sets the best SSE to twice the fitted SSE and makes the minimum coefficient tiny, so by
// default both tests pass and the VIF limit is off. BestR starts at -1 so a test can see whether
// acceptance copied PearsonR.
class Acceptance : public ::testing::Test {
  protected:
    void SetUp() override {
        OrthogonalFit(s);
        s.Run.BestSSE = s.Stats.SSE * 2;
        s.Run.BestR = -1;
        s.Settings.MinCoefValue = 1e-5;
        s.Settings.OptVIFLimit = false;
        s.Settings.OptComputeVIF = true;
    }
    Session s;
    ThreadPool pool{2};
};

TEST_F(Acceptance, AcceptsAndTakesTheCandidateAsBest) {
    EXPECT_TRUE(AcceptCandidate(s, pool));
    EXPECT_EQ(s.Run.BestSSE, s.Stats.SSE);
    EXPECT_EQ(s.Run.BestR, s.Stats.PearsonR);
}

// The SSE must be strictly lower. An equal best rejects the candidate, while a best one step above
// the SSE accepts it.
TEST_F(Acceptance, EqualSseIsNotLower) {
    s.Run.BestSSE = s.Stats.SSE;
    EXPECT_FALSE(AcceptCandidate(s, pool));
    EXPECT_EQ(s.Run.BestR, -1);
    s.Run.BestSSE = std::nextafter(s.Stats.SSE, std::numeric_limits<Real>::infinity());
    EXPECT_TRUE(AcceptCandidate(s, pool));
}

// The smallest absolute coefficient must be strictly above the minimum. With the minimum one step
// toward zero, the candidate passes.
TEST_F(Acceptance, SmallestCoefficientEqualToTheMinimumFails) {
    s.Settings.MinCoefValue = s.Stats.MinAbsCoef;
    EXPECT_FALSE(AcceptCandidate(s, pool));
    s.Settings.MinCoefValue = std::nextafter(s.Stats.MinAbsCoef, 0.0);
    EXPECT_TRUE(AcceptCandidate(s, pool));
}

// Each NaN is tried alone, with the other values restored, so each failure comes from that one
// comparison.
TEST_F(Acceptance, NotANumberFailsEveryTest) {
    const Real sse = s.Stats.SSE;
    s.Stats.SSE = kNaN;
    EXPECT_FALSE(AcceptCandidate(s, pool));
    s.Stats.SSE = sse;
    s.Stats.MinAbsCoef = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(AcceptCandidate(s, pool));
    s.Run.BestSSE = kNaN;  // a start model whose SSE is not a number accepts nothing
    s.Stats.MinAbsCoef = 1;
    EXPECT_FALSE(AcceptCandidate(s, pool));
}

// Orthogonal predictors give VIFMax 1. A limit of 1.0f rejects the candidate and the next float
// above it accepts, so VIFMax must be strictly below the limit.
TEST_F(Acceptance, VifMaxEqualToTheLimitFails) {
    s.Settings.OptVIFLimit = true;
    s.Settings.VIFLimit = 1.0f;
    EXPECT_FALSE(AcceptCandidate(s, pool));
    EXPECT_EQ(s.Stats.VIFMax, 1.0);  // computed for this candidate
    s.Settings.VIFLimit = std::nextafter(1.0f, 2.0f);
    EXPECT_TRUE(AcceptCandidate(s, pool));
}

// The VIF test needs OptComputeVIF as well as OptVIFLimit. The sentinel 777 would fail a 0.5 limit
// if it were read, yet the candidate is accepted.
TEST_F(Acceptance, VifLimitNeedsTheVifComputationToo) {
    s.Settings.OptVIFLimit = true;
    s.Settings.OptComputeVIF = false;
    s.Settings.VIFLimit = 0.5f;
    s.Stats.VIFMax = 777;
    EXPECT_TRUE(AcceptCandidate(s, pool));
    EXPECT_EQ(s.Stats.VIFMax, 777);  // no VIFs computed, no VIF test
}

// The sentinel 777 survives while test 1 or test 2 fails, so VIFs are computed only for a
// candidate that passed both.
TEST_F(Acceptance, VifsOnlyAfterTheFirstTwoTestsPass) {
    s.Settings.OptVIFLimit = true;
    s.Settings.VIFLimit = 100.0f;
    s.Stats.VIFMax = 777;
    s.Run.BestSSE = s.Stats.SSE;  // test 1 fails
    EXPECT_FALSE(AcceptCandidate(s, pool));
    EXPECT_EQ(s.Stats.VIFMax, 777);
    s.Run.BestSSE = s.Stats.SSE * 2;
    s.Settings.MinCoefValue = 1e9;  // test 2 fails
    EXPECT_FALSE(AcceptCandidate(s, pool));
    EXPECT_EQ(s.Stats.VIFMax, 777);
    s.Settings.MinCoefValue = 1e-5;
    EXPECT_TRUE(AcceptCandidate(s, pool));
    EXPECT_EQ(s.Stats.VIFMax, 1.0);
}

// The screen is the acceptance test's first stage: whatever it rejects, AcceptCandidate
// rejects, and with the VIF limit off they agree everywhere; the SSE-only rule ignores the
// coefficients and the VIFs.
TEST_F(Acceptance, ScreenIsTheFirstStageOfTheOneRule) {
    const Real sse = s.Stats.SSE, best = s.Run.BestSSE;
    const double minAbs = s.Stats.MinAbsCoef;
    const Real nan = kNaN;
    // all is the expected result with every test and sseOnly the result with the SSE test alone. A
    // NaN or too small coefficient fails only the first, and minus infinity is lower than any
    // finite best SSE.
    struct Case {
        Real sse;
        double minAbs;
        bool all, sseOnly;
    };
    const std::vector<Case> cases = {
        {sse, minAbs, true, true},
        {s.Run.BestSSE, minAbs, false, false},  // equal SSE
        {sse, 1e-5, false, true},               // equal to the minimum coefficient value
        {sse, 0, false, true},
        {nan, minAbs, false, false},
        {sse, std::numeric_limits<double>::quiet_NaN(), false, true},
        {-std::numeric_limits<Real>::infinity(), minAbs, true, true},
    };
    // With the VIF limit on and every VIF at 1 against a limit of 0.5, the All rule rejects even
    // cases the screen passes. The screen therefore leaves out the VIF test, which gives the
    // expectation c.all && !vifLimit.
    for (const bool vifLimit : {false, true}) {
        s.Settings.OptVIFLimit = vifLimit;
        s.Settings.VIFLimit = 0.5f;  // every VIF of this model is 1: the VIF test fails
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            EXPECT_EQ(PassesScreen(s, c.sse, c.minAbs), c.all) << i;
            EXPECT_EQ(PassesScreen(s, c.sse, c.minAbs, AcceptanceTests::SSEOnly), c.sseOnly) << i;
            for (const auto tests : {AcceptanceTests::All, AcceptanceTests::SSEOnly}) {
                const bool all = tests == AcceptanceTests::All;
                s.Run.BestSSE = best;
                s.Stats.SSE = c.sse;
                s.Stats.MinAbsCoef = c.minAbs;
                const bool accepted = AcceptCandidate(s, pool, {}, tests);
                EXPECT_EQ(accepted, all ? c.all && !vifLimit : c.sseOnly) << i;
                EXPECT_EQ(s.Run.BestSSE != best, accepted) << i;
            }
            s.Run.BestSSE = best;
        }
    }
}

// The abort flags are set before StartSearch, as if Esc had been pressed while idle, and both must
// come back cleared. The only host call expected is Idle:0.
TEST(StartSearch, ClearsAnEscPressedWhileIdleAndTakesTheBest) {
    Session s;
    ThreadPool pool(1);
    OrthogonalFit(s);
    RecordingHost host(s, pool);
    s.Run.AbortRequested = true;
    s.Run.SearchAborted = true;
    StartSearch(s, host, true, true);
    EXPECT_FALSE(s.Run.AbortRequested);
    EXPECT_FALSE(s.Run.SearchAborted);
    EXPECT_EQ(s.Run.BestSSE, s.Stats.SSE);
    EXPECT_EQ(s.Run.BestR, s.Stats.PearsonR);
    EXPECT_EQ(s.Model.CoefDim, 4);
    EXPECT_EQ(s.Model.DesignX.cols(), 4u);
    EXPECT_EQ(s.Model.DesignX.rows(), 9u);
    EXPECT_EQ(host.calls, std::vector<std::string>{"Idle:0"});
}

// AbortRequested is consumed and turned into SearchAborted. AdvancedAbort is set only for the
// Find3 sender. The status text appears only because logStatus is on, and no Idle call is logged.
TEST(ReactToAbort, SetsTheFlagsAndTheTextButStaysBusy) {
    Session s;
    ThreadPool pool(1);
    RecordingHost host(s, pool);
    host.logStatus = true;
    s.Run.AbortRequested = true;
    ReactToAbort(s, host, SearchSender::FindBtn);
    EXPECT_FALSE(s.Run.AbortRequested);
    EXPECT_TRUE(s.Run.SearchAborted);
    EXPECT_FALSE(s.Run.AdvancedAbort);
    EXPECT_EQ(host.calls, std::vector<std::string>{"Status:Search aborted by user."});
    ReactToAbort(s, host, SearchSender::Find3);
    EXPECT_TRUE(s.Run.AdvancedAbort);
}

// The inner steps of a search poll often; events run only once the interval has passed on the
// event clock since they last ran, through a poll or a pump.
TEST(PollEvents, RunsEventsOnlyOnceTheIntervalHasPassed) {
    Session s;
    ThreadPool pool(1);
    RecordingHost host(s, pool);
    host.logPumps = true;
    using std::chrono::milliseconds;
    // Events run when 50 ms have passed since their last run: at 50 and at 100. The pump at 120
    // runs them and restarts the interval, so 160 and 169 run nothing and 170 runs them. 400 runs
    // them and 401 does not.
    const struct {
        int atMs;
        bool pump;  // PumpEvents instead of PollEvents
        int pumpsAfter;
    } steps[] = {{0, false, 0},    {49, false, 0},   {50, false, 1},  {60, false, 1},
                 {99, false, 1},   {100, false, 2},  {120, true, 3},  {160, false, 3},
                 {169, false, 3},  {170, false, 4},  {400, false, 5}, {401, false, 5}};
    for (const auto& step : steps) {
        host.eventClock = milliseconds(step.atMs);
        if (step.pump)
            host.PumpEvents();
        else
            host.PollEvents();
        EXPECT_EQ(host.pumps, step.pumpsAfter) << step.atMs << " ms";
    }
    // Each time the window's events run, the busy cursor follows them.
    EXPECT_EQ(host.Count("Events"), 5);
    EXPECT_EQ(host.Count("Cursor"), 5);
}

// After an aborted iterated search the statistics come first, the abort message comes last and
// Idle:1 follows the Load. The ordered comparison checks all three.
TEST(EndRefresh, StepsInOrderAndBusyUntilTheReload) {
    Session s;
    ThreadPool pool(1);
    OrthogonalFit(s);
    search_test::ImportLike(s, pool);
    RecordingHost host(s, pool);
    s.Run.SearchAborted = true;
    EndRefresh(s, host, SearchSender::FindBtn, IteratedEndSteps(SearchSender::FindBtn));
    const std::vector<std::string> want = {"ShowStatistics",
                                           "FillModelListGrid",
                                           "Visible:RemoveBtn=1",
                                           "Visible:Remove2Btn=1",
                                           "Visible:RemoveI=1",
                                           "Visible:Reduce=1",
                                           "Load:FindBtn",
                                           "Idle:1",
                                           "Info:Search aborted by user. (idle)"};
    EXPECT_EQ(host.calls, want);

    // Each case uses a fresh host so its call log starts empty. The random end step enables the
    // add buttons, shows no statistics and gives no abort message.
    RecordingHost normal(s, pool);
    s.Run.SearchAborted = false;
    EndRefresh(s, normal, SearchSender::FindBtn2, RandomEndSteps(SearchSender::FindBtn2));
    const std::vector<std::string> want2 = {"FillModelListGrid",
                                            "Enable:AddBtn=1",
                                            "Enable:AddBtn2=1",
                                            "Enable:AddI=1",
                                            "Enable:Add2I=1",
                                            "Visible:RemoveBtn=1",
                                            "Visible:Remove2Btn=1",
                                            "Visible:RemoveI=1",
                                            "Visible:Reduce=1",
                                            "Load:FindBtn2",
                                            "Idle:1"};
    EXPECT_EQ(normal.calls, want2);

    RecordingHost advanced(s, pool);
    // With the advanced sender Find3, EndRefresh performs neither the Load nor the Idle:1 step.
    EndRefresh(s, advanced, SearchSender::Find3, RandomEndSteps(SearchSender::Find3));
    EXPECT_EQ(advanced.IndexOf("Load:Find3"), -1);
    EXPECT_EQ(advanced.IndexOf("Idle:1"), -1);
}

}  // namespace
}  // namespace velmora
