/*
 * Tests the Random search from its smallest parts up to the whole command: duration text, code
 * draws, winner choice, the parallel candidate fits and the command run through a GridHost. Every
 * test builds its session with PowerData, whose true model is x1² and x2³ over a fitted linear
 * model listed as entry 1. Runs of the command are ended by Esc from the host's onEvents at a
 * chosen pump, by StopAfter, by the steerable clock or by an exact fit. Lists are compared by
 * ListFingerprint, and the host's log checks the order of the window calls.
 */
#include "search/random_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/fit_model.h"
#include "random_search_host.h"
#include "search/model_selection.h"

namespace velmora {
namespace {

using random_test::GridHost;
using random_test::ListFingerprint;
using random_test::PowerData;

// Put into a slot's SSE to mark it as a failed or meaningless fit in the winner tests.
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// Equal values, or both not a number.
template <typename T>
bool Same(T a, T b) {
    // A plain == is false for two NaNs, so the isnan test lets a failed result match a failed
    // result; -0 and +0 still count as equal here.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Esc at the n-th event pump, i.e. after iteration 10·n.
void EscAtPump(GridHost& host, int n) {
    // Counts are 1-based and a pump comes every tenth iteration when no poll is due, so n = 6
    // presses Esc after iteration 60.
    host.onEvents = [&host, n](int count) {
        if (count == n) host.PressEsc();
    };
}

// The current model is row 1's entry with that entry's own coefficients.
void ExpectCurrentModelIsRowOne(Session& s, GridHost& host) {
    // Reloading the entry refits it from its own codes, so an equal SSE and equal coefficients
    // show that the model left in place is that entry and not a leftover candidate.
    const int32_t id = host.RowId(1);
    EXPECT_EQ(s.List.ModelId, id);
    const auto coef = s.Model.Coef;
    const Real sse = s.Stats.SSE;
    LoadListedModel(s, id, host.Pool());
    EXPECT_EQ(s.Stats.SSE, sse);
    for (int i = s.Model.FirstCoef; i <= s.Model.CoefCount; ++i)
        EXPECT_EQ(s.Model.Coef[i], coef[i]) << i;
}

// ---- DurationText ----

TEST(DurationText, ChoosesItsPartsBySize) {
    // Parts appear only from the largest nonzero unit downwards, with singular words only at
    // exactly 1: 7322 = 2·3600 + 2·60 + 2 gives hours, minutes and seconds, while 0 and -1 stay
    // plural.
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "0 seconds"},
        {1, "1 second"},
        {15, "15 seconds"},
        {59, "59 seconds"},
        {60, "1 minute and 0 seconds"},
        {61, "1 minute and 1 second"},
        {125, "2 minutes and 5 seconds"},
        {3600, "1 hour, 0 minutes and 0 seconds"},
        {7322, "2 hours, 2 minutes and 2 seconds"},
        {86400 + 5, "1 day, 0 hours, 0 minutes and 5 seconds"},
        {86400 + 3600 + 60 + 1, "1 day, 1 hour, 1 minute and 1 second"},
        {2 * 86400, "2 days, 0 hours, 0 minutes and 0 seconds"},
        {-1, "-1 seconds"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(DurationText(s), text) << s;
}

// ---- Draws ----

TEST(DrawRandomCandidates, PowerOnlyLimitReplacesTheRangeDraw) {
    // The linear model of PowerData has terms 2 and 3 with one factor each, so CandTermFuncs(c, j,
    // 1) is the single code drawn for term j in slot c.
    Session s;
    PowerData(s);
    s.Settings.ThreadCount = 4;
    s.Settings.PowerOnlyCodeLimit = 5;
    SizeRandomSlots(s, 4);
    s.Rng.seed(7);
    // 50 rounds of 4 slots and 2 terms give 400 codes; one above 0 shows the draw is not stuck at
    // the linear code.
    bool sawAboveZero = false;
    for (int rep = 0; rep < 50; ++rep) {
        DrawRandomCandidates(s, 4);
        for (int c = 1; c <= 4; ++c)
            for (int j = 2; j <= 3; ++j) {
                const int32_t code = s.Run.CandTermFuncs(c, j, 1);
                EXPECT_GE(code, 0);
                EXPECT_LE(code, 5);
                sawAboveZero |= code > 0;
            }
    }
    EXPECT_TRUE(sawAboveZero);
}

TEST(DrawRandomCandidates, DrawsFromTheColumnRangeAndKeepsLockedCodes) {
    Session s;
    PowerData(s);
    // Term 2 is locked with code 3, so every slot of every draw must keep exactly that code for
    // it.
    s.Model.TermLocked[2] = 1;
    s.Model.TermFuncs(2, 1) = 3;
    SizeRandomSlots(s, 3);
    CodeRange range;
    // The range that term 3's unlocked draws are checked against.
    BaseFuncRange(s, 3, range);
    s.Rng.seed(11);
    // Start outside any code so the first draw replaces both bounds.
    int32_t lo = 1 << 30, hi = -(1 << 30);
    for (int rep = 0; rep < 200; ++rep) {
        DrawRandomCandidates(s, 3);
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(s.Run.CandTermFuncs(c, 2, 1), 3);
            lo = std::min(lo, s.Run.CandTermFuncs(c, 3, 1));
            hi = std::max(hi, s.Run.CandTermFuncs(c, 3, 1));
        }
    }
    EXPECT_GE(lo, range.First);
    EXPECT_LE(hi, range.Last);
    EXPECT_LT(lo, range.First + 20);  // 600 draws cover the ends of the range
    EXPECT_GT(hi, range.Last - 20);
}

// ---- Winner choice ----

class WinnerChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        PowerData(s);
        // A slot qualifies only when its smallest absolute coefficient lies strictly above this
        // bar.
        s.Settings.MinCoefValue = 1e-5;
        SizeRandomSlots(s, 4);
    }
    // Writes a slot's results directly, with no fit, so that each case picks its own numbers.
    void Slot(int c, Real sse, double minAbs) {
        s.Run.CandSSE[c] = sse;
        s.Run.CandMinAbsCoef[c] = minAbs;
    }
    Session s;
};

// Without slot 3 the SSEs are 5, 3 and 4, so slot 2 wins.
TEST_F(WinnerChoice, LowestSSEAmongSlotsPassingTheCoefficientTest) {
    Slot(1, 5, 1);
    Slot(2, 3, 1);
    Slot(3, 1, 0);  // failed fit: never passes
    Slot(4, 4, 1);
    EXPECT_EQ(ChooseRandomWinner(s, 4), 2);
}

TEST_F(WinnerChoice, EqualSSEsGoToTheLowerSlot) {
    Slot(1, 5, 1);
    Slot(2, 3, 1);
    Slot(3, 3, 1);
    // Slots 2, 3 and 4 tie at 3; the first one reached is kept.
    Slot(4, 3, 1);
    EXPECT_EQ(ChooseRandomWinner(s, 4), 2);
}

TEST_F(WinnerChoice, NotANumberSSENeverWins) {
    // A NaN in front would make every later "lower SSE" comparison false.
    Slot(1, kNaN, 1);
    Slot(2, 7, 1);
    Slot(3, kNaN, 1);
    Slot(4, 6, 1);
    // Of the finite SSEs 7 and 6, slot 4's is lower.
    EXPECT_EQ(ChooseRandomWinner(s, 4), 4);
}

// 0 means no winner: NaN SSE, a zero coefficient, a value equal to the bar and a NaN coefficient
// each fail.
TEST_F(WinnerChoice, NoWinnerWhenNoSlotQualifies) {
    Slot(1, kNaN, 1);
    Slot(2, 1, 0);
    Slot(3, 2, 1e-5);  // equal to MinCoefValue: not above it
    Slot(4, 3, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(ChooseRandomWinner(s, 4), 0);
}

// ---- Candidate fits ----

TEST(RandomSlots, AFailedSlotHoldsNaNNotTheCoefficientsOfAnEarlierIteration) {
    Session s;
    PowerData(s);
    SizeRandomSlots(s, 3);
    ThreadPool pool(2);
    RandomCandidateFitter fitter(s);
    // A full fit first fills slot 1 with good numbers and prepares the columns that FitSlot uses
    // below.
    DrawRandomCandidates(s, 3);
    fitter.FitAll(s, pool, 3);
    ASSERT_FALSE(std::isnan(s.Run.CandSSE[1]));

    // Slot 1 held a good fit; now its fit throws (same draws, columns still prepared).
    FitRandomSlotsWith(s, pool, 3, [&](int32_t slot, int worker) {
        if (slot == 1) throw std::runtime_error("worker failure");
        fitter.FitSlot(s, slot, worker);
    });
    // The thrown slot still counts as started and done, so waiting on these counters cannot hang
    // on a failure.
    EXPECT_EQ(s.Run.WorkerDoneCount.load(), 3);
    EXPECT_EQ(s.Run.WorkerStartCount.load(), 3);
    EXPECT_EQ(s.Run.CandMinAbsCoef[1], 0.0);
    EXPECT_TRUE(std::isnan(s.Run.CandSSE[1]));
    // All three coefficients of the failed slot are NaN, so none of the earlier fit's values
    // survive in it.
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::isnan(s.Run.CandidateCoef(1, i))) << i;
    EXPECT_NE(ChooseRandomWinner(s, 3), 1);
}

TEST(RandomSlots, ACandidateWithANaNColumnNeverWins) {
    Session s;
    PowerData(s);
    s.Settings.MinCoefValue = 1e-12;
    SizeRandomSlots(s, 2);
    ThreadPool pool(2);
    RandomCandidateFitter fitter(s);
    // Slot 1: a code outside the catalogue gives a column of NaN; slot 2: the true model.
    s.Run.CandTermFuncs(1, 2, 1) = 100000;
    s.Run.CandTermFuncs(1, 3, 1) = 2;
    s.Run.CandTermFuncs(2, 2, 1) = 1;
    s.Run.CandTermFuncs(2, 3, 1) = 2;
    fitter.FitAll(s, pool, 2);
    EXPECT_TRUE(std::isnan(s.Run.CandSSE[1]));
    EXPECT_FALSE(std::isnan(s.Run.CandSSE[2]));
    EXPECT_EQ(ChooseRandomWinner(s, 2), 2);
    // Alone, the NaN slot does not win either.
    EXPECT_EQ(ChooseRandomWinner(s, 1), 0);
}

TEST(RandomSlots, TheWinnersRefitReproducesTheWorkersNumbers) {
    for (const bool withA0 : {true, false}) {
        Session s;
        // Eight test rows make the refit run with a split data set.
        PowerData(s, 40, 8);
        if (!withA0) {
            // The variant without a0 refits so that the model's stats match the new shape before
            // slots are drawn.
            engine_test::SetLinearModel(s, false);
            FitModel(s, true, true);
        }
        s.Settings.ThreadCount = 4;
        SizeRandomSlots(s, 4);
        // Three threads for four slots, so at least one worker fits two slots in turn.
        ThreadPool pool(3);
        RandomCandidateFitter fitter(s);
        s.Rng.seed(3);
        DrawRandomCandidates(s, 4);
        fitter.FitAll(s, pool, 4);
        for (int c = 1; c <= 4; ++c) {
            // Copies the slot's codes, one factor per term, into the winner's codes so that
            // BuildWinnerColumns evaluates the same model the worker fitted.
            for (int j = 2; j <= s.Model.CoefCount; ++j)
                s.Run.WinnerTermFuncs(j, 1) = s.Run.CandTermFuncs(c, j, 1);
            // Placing the slot's coefficients first lets the FitModel call check the worker's SSE
            // and smallest coefficient; the second call, with its last argument true, must then
            // give back those coefficients.
            fitter.BuildWinnerColumns(s);
            for (int i = s.Model.FirstCoef; i <= s.Model.CoefCount; ++i)
                s.Model.Coef[i] = s.Run.CandidateCoef(c, i);
            FitModel(s, false, false);
            EXPECT_TRUE(Same(s.Stats.SSE, s.Run.CandSSE[c])) << c;
            EXPECT_TRUE(Same(s.Stats.MinAbsCoef, s.Run.CandMinAbsCoef[c])) << c;
            // And the worker's solve is the one FitModel makes on the same columns.
            const Real sse = s.Stats.SSE;
            FitModel(s, false, true);
            for (int i = s.Model.FirstCoef; i <= s.Model.CoefCount; ++i)
                EXPECT_TRUE(Same(s.Model.Coef[i], s.Run.CandidateCoef(c, i))) << c << " " << i;
            EXPECT_TRUE(Same(s.Stats.SSE, sse));
        }
    }
}

TEST(RandomSlots, KeptColumnsGiveTheNumbersOfFreshEvaluations) {
    Session s;
    PowerData(s, 40, 8);
    // Gives term 3 a second factor on column 2, so its column is a product of two factors.
    s.Model.TermVars(3, 0) = 2;  // term 2 becomes x2 · x1, two factors on different columns
    s.Model.TermVars(3, 3) = 2;
    SizeRandomSlots(s, 6);
    ThreadPool pool(3);
    // Three fitters on the same draws: the default store, a budget of 0, and a budget of three
    // columns of 41 Reals, so at most three are kept.
    RandomCandidateFitter kept(s), none(s, 0), three(s, 3 * 41 * sizeof(Real));
    s.Rng.seed(1);
    // Thirty rounds of new draws let the storing fitters reuse columns built in earlier rounds,
    // and any stale reuse would show up in the comparison.
    for (int rep = 0; rep < 30; ++rep) {
        DrawRandomCandidates(s, 6);
        std::vector<std::vector<Real>> results(3);
        int which = 0;
        for (RandomCandidateFitter* f : {&kept, &none, &three}) {
            f->FitAll(s, pool, 6);
            for (int c = 1; c <= 6; ++c) {
                results[which].push_back(s.Run.CandSSE[c]);
                results[which].push_back(s.Run.CandMinAbsCoef[c]);
                // The three coefficients a0, a1 and a2 of each slot.
                for (int i = 1; i <= 3; ++i) results[which].push_back(s.Run.CandidateCoef(c, i));
            }
            ++which;
        }
        // Each storing fitter must match the one that stores nothing, value by value.
        for (size_t k = 0; k < results[0].size(); ++k) {
            EXPECT_TRUE(Same(results[1][k], results[0][k])) << rep << " " << k;
            EXPECT_TRUE(Same(results[2][k], results[0][k])) << rep << " " << k;
        }
    }
    // Without a budget, more columns than the three allowed to the small store are kept.
    EXPECT_GT(kept.KeptColumns(), 3u);
    EXPECT_EQ(none.KeptColumns(), 0u);
    EXPECT_LE(three.KeptColumns(), 3u);
}

// Esc while the slots are fitted: no further fit begins, the slots left are marked as failed ones
// are, and the fitter says the iteration is incomplete. The fits wait for the calling thread's
// poll of the window, which comes while they run and sets the flag as Esc does.
TEST(RandomSlots, EscWhileTheWorkersFitStopsTheSlotsLeft) {
    Session s;
    PowerData(s);
    constexpr int32_t kSlots = 6;
    SizeRandomSlots(s, kSlots);
    ThreadPool pool(2);
    RandomCandidateFitter fitter(s);
    s.Rng.seed(4);
    DrawRandomCandidates(s, kSlots);
    // This fit prepares the columns that the FitSlot calls below reuse.
    ASSERT_TRUE(fitter.FitAll(s, pool, kSlots));  // every slot fitted: columns prepared

    std::atomic<bool> polled{false};
    std::atomic<int> begun{0};
    VifInterrupt interrupt;
    interrupt.abort = &s.Run.AbortRequested;
    // The calling thread runs pump about every millisecond while the workers run.
    interrupt.period = std::chrono::milliseconds(1);
    interrupt.pump = [&] {
        // Esc waits until a fit has begun, so that the stop lands mid-iteration and not before any
        // work.
        if (begun.load() == 0) return;  // Esc once a fit is under way
        s.Run.AbortRequested = true;
        polled = true;
    };
    const bool complete = FitRandomSlotsWith(
        s, pool, kSlots,
        [&](int32_t slot, int worker) {
            begun.fetch_add(1);
            // Each begun fit spins until Esc has been seen, so no worker can finish its slot and
            // take another before the flag is set; the spin bound keeps a missing poll from
            // hanging the test.
            for (long spin = 0; !polled.load() && spin < 200'000'000; ++spin)
                std::this_thread::yield();
            fitter.FitSlot(s, slot, worker);
        },
        interrupt);
    ASSERT_TRUE(polled.load());  // the window was polled while the workers ran
    EXPECT_FALSE(complete);
    // With two pool threads at most two fits had begun when Esc came.
    EXPECT_LE(begun.load(), 2);  // only the fits the two workers had begun
    // Skipped slots are still counted as done, as failed ones are.
    EXPECT_EQ(s.Run.WorkerDoneCount.load(), kSlots);
    int left = 0;
    for (int32_t c = 1; c <= kSlots; ++c)
        if (std::isnan(s.Run.CandSSE[c]) && s.Run.CandMinAbsCoef[c] == 0) ++left;
    // Every slot that never began is marked as a failed one, with NaN SSE and a zero coefficient.
    EXPECT_EQ(left, kSlots - begun.load());

    // Esc before the columns: none is evaluated, and none is kept for a later iteration.
    s.Run.AbortRequested = true;
    RandomCandidateFitter fresh(s);
    DrawRandomCandidates(s, kSlots);
    EXPECT_FALSE(fresh.FitAll(s, pool, kSlots, interrupt));
    EXPECT_EQ(fresh.KeptColumns(), 0u);
}

// ---- The command ----

TEST(RandomSearch, SameSeedSameListForAnyNumberOfPoolThreads) {
    // Both settings of PowerOnlyCodeLimit are run, with 1, 8 and 3 pool threads; the first run of
    // each is the reference the others must equal.
    for (const int limit : {5, -1}) {
        std::vector<std::string> reference;
        for (const int threads : {1, 8, 3}) {
            Session s;
            PowerData(s);
            s.Settings.ThreadCount = 8;  // eight candidate slots whatever the pool has
            s.Settings.OptComputeVIF = false;
            s.Settings.PowerOnlyCodeLimit = limit;
            s.Rng.seed(2024);
            GridHost host(s, threads);
            host.FillModelListGrid();
            // The sixth pump comes after iteration 60, so 60 × 8 = 480 fits.
            EscAtPump(host, 6);
            RandomSearch(s, host, SearchSender::FindBtn2);
            EXPECT_EQ(host.Pool().Size(), threads);
            EXPECT_EQ(host.fits, 60 * 8);
            const auto list = ListFingerprint(s);
            EXPECT_GT(list.size(), 1u);
            if (reference.empty())
                reference = list;
            else
                EXPECT_EQ(list, reference) << "threads " << threads << ", limit " << limit;
        }
    }
}

TEST(RandomSearch, FindsTheTrueCodesAndListsOnlyImprovements) {
    Session s;
    PowerData(s);
    s.Settings.ThreadCount = 4;
    s.Settings.PowerOnlyCodeLimit = 5;
    s.Rng.seed(99);
    GridHost host(s, 4);
    host.FillModelListGrid();
    // Esc after iteration 50 with four slots.
    EscAtPump(host, 5);
    RandomSearch(s, host, SearchSender::Find2);
    ASSERT_GT(s.List.ModelCount, 1);
    // Each newly listed entry must have a lower RMSE than the one before, so the last entry is the
    // best.
    for (int32_t m = 2; m <= s.List.ModelCount; ++m)
        EXPECT_LT(s.List.ListRMSE[m], s.List.ListRMSE[m - 1]) << m;
    const int32_t best = s.List.ModelCount;
    EXPECT_EQ(s.List.TermFunc(2, 1, best), 1);  // x1^2
    EXPECT_EQ(s.List.TermFunc(3, 1, best), 2);  // x2^3
}

TEST(RandomSearch, EscIsSeenAtEveryTenthIterationAndEndsWithRowOneLoaded) {
    Session s;
    PowerData(s);
    s.Settings.ThreadCount = 2;
    s.Run.AbortRequested = true;  // Esc while idle stops nothing
    s.Rng.seed(5);
    GridHost host(s, 2);
    host.FillModelListGrid();
    EscAtPump(host, 2);
    RandomSearch(s, host, SearchSender::FindBtn2);

    // With no poll due, a pump comes only at iterations 10 and 20, and Esc at the second gives 20
    // iterations of 2 slots, one hint each.
    EXPECT_EQ(host.events, 2);
    EXPECT_EQ(host.fits, 20 * 2);
    ASSERT_EQ(host.hints.size(), 20u);
    EXPECT_EQ(host.hints.front(), "Press [Esc] to Cancel the 1st loop");
    EXPECT_EQ(host.hints.back(), "Press [Esc] to Cancel the 20th loop");
    EXPECT_EQ(host.labels.back(), kRandomFinishHint);
    EXPECT_EQ(host.status.back(), "Search aborted by user.");
    EXPECT_TRUE(s.Run.SearchAborted);
    // The request is cleared at the end, so a later search does not start aborted.
    EXPECT_FALSE(s.Run.AbortRequested);
    EXPECT_EQ(host.Count("info:"), 0);  // no message box from the Random search

    // Busy until row 1 has been reloaded; idle is the very last step.
    ASSERT_GE(host.log.size(), 3u);
    // The grid fill by the test comes first, then the search turns busy, refills the grid, reloads
    // row 1 and only then turns idle.
    EXPECT_EQ(host.log.front(), "fill");
    EXPECT_EQ(host.log[1], "idle:0");
    EXPECT_EQ(host.log[host.log.size() - 3], "fill");
    EXPECT_EQ(host.log[host.log.size() - 2], "load:" + std::to_string(host.RowId(1)));
    EXPECT_EQ(host.log.back(), "idle:1");

    ExpectCurrentModelIsRowOne(s, host);
}

// With the window's events due at every poll, every iteration handles them (not only every
// tenth), and the list is the one found without any poll.
TEST(RandomSearch, PollsInEveryIterationAndFindsTheSameModels) {
    std::vector<std::string> reference;
    for (const bool due : {false, true}) {
        Session s;
        PowerData(s);
        s.Settings.ThreadCount = 4;
        s.Settings.PowerOnlyCodeLimit = 5;
        s.Rng.seed(77);
        GridHost host(s, 4);
        host.FillModelListGrid();
        // StopAfter ends both runs after 30 iterations, so both do 30 × 4 fits.
        host.maxIterations = 30;
        if (due) host.eventTick = std::chrono::seconds(1);
        std::set<size_t> iterationsWithEvents;
        // Each iteration adds one hint, so the hint count at a pump is the number of the iteration
        // it came in.
        host.onEvents = [&](int) { iterationsWithEvents.insert(host.hints.size()); };
        RandomSearch(s, host, SearchSender::FindBtn2);
        EXPECT_EQ(host.fits, 30 * 4);
        const auto list = ListFingerprint(s);
        EXPECT_GT(list.size(), 1u);
        if (!due) {
            reference = list;
            EXPECT_EQ(iterationsWithEvents, (std::set<size_t>{10, 20, 30}));
        } else {
            // Polling in every iteration must not change which models are found.
            EXPECT_EQ(list, reference);
            for (size_t n = 1; n <= 30; ++n) EXPECT_EQ(iterationsWithEvents.count(n), 1u) << n;
        }
    }
}

// An Esc seen at a poll in the first iteration ends the run there, before the winner is judged.
TEST(RandomSearch, EscAtAPollEndsTheRunWithinItsIteration) {
    // Both the plain and the Advanced command end at the first poll; the 1000-second phase keeps
    // the Advanced time limit out of the way.
    for (const SearchSender sender : {SearchSender::FindBtn2, SearchSender::FindBtn3}) {
        Session s;
        PowerData(s);
        s.Settings.ThreadCount = 3;
        s.Settings.FirstPhaseSeconds = 1000;
        s.Rng.seed(5);
        GridHost host(s, 3);
        host.FillModelListGrid();
        host.eventTick = std::chrono::seconds(1);
        host.onEvents = [&](int count) {
            if (count == 1) host.PressEsc();
        };
        RandomSearch(s, host, sender);
        EXPECT_EQ(host.hints.size(), 1u);
        // Only the three slots of the first iteration were fitted.
        EXPECT_EQ(host.fits, 3);
        EXPECT_EQ(s.List.ModelCount, 1);  // no winner judged or listed
        EXPECT_TRUE(s.Run.SearchAborted);
        EXPECT_EQ(host.status.back(), "Search aborted by user.");
    }
}

TEST(RandomSearch, StatusTextAfterEachFind) {
    for (const int testRows : {0, 10}) {
        Session s;
        // Run without and with ten test rows, which switches the metric in the status text.
        PowerData(s, 50, testRows);
        s.Settings.ThreadCount = 3;
        s.Settings.PowerOnlyCodeLimit = 5;
        s.Rng.seed(17);
        GridHost host(s, 3);
        host.FillModelListGrid();
        EscAtPump(host, 3);
        RandomSearch(s, host, SearchSender::FindBtn2);
        ASSERT_GT(s.List.ModelCount, 1);
        ASSERT_GE(host.status.size(), 2u);
        // The status is cleared at the start of the run.
        EXPECT_EQ(host.status.front(), "");
        // The last status is the abort message, so the last find is the one before it.
        const std::string found = host.status[host.status.size() - 2];
        const std::regex shape =
            testRows > 0
                ? std::regex(R"(\d+ functions found, Test/Data: -?\d+\.\d, RMSE: \d+\.\d{4})")
                : std::regex(R"(\d+ functions found, R: -?\d+\.\d{5}, RMSE: \d+\.\d{4})");
        EXPECT_TRUE(std::regex_match(found, shape)) << found;
        // The found count leaves out entry 1, the model that was listed before the search.
        EXPECT_EQ(found.substr(0, found.find(' ')), std::to_string(s.List.ModelCount - 1));
        // 17 is the length of "functions found, ", so the rest must be exactly the newest metric
        // and RMSE texts.
        EXPECT_EQ(found.substr(found.find("functions found, ") + 17),
                  NewestMetricText(s) + ", " + NewestRMSEText(s));
    }
}

TEST(RandomSearch, LockedTermsKeepTheirCodesAndFlags) {
    Session s;
    PowerData(s);
    // Term 2 is locked in the current model and in entry 1, so both the draws and the listed
    // entries must keep it.
    s.Model.TermLocked[2] = 1;
    s.List.TermLocked(2, 1) = 1;
    s.Settings.ThreadCount = 4;
    s.Settings.PowerOnlyCodeLimit = 5;
    s.Rng.seed(8);
    GridHost host(s, 4);
    host.FillModelListGrid();
    EscAtPump(host, 3);
    RandomSearch(s, host, SearchSender::FindBtn2);
    ASSERT_GT(s.List.ModelCount, 1);
    for (int32_t m = 1; m <= s.List.ModelCount; ++m) {
        // Code 0 is the linear code that term 2 of PowerData had when it was locked.
        EXPECT_EQ(s.List.TermFunc(2, 1, m), 0) << m;
        EXPECT_EQ(s.List.TermLocked(2, m), 1) << m;
        EXPECT_EQ(s.List.TermLocked(3, m), 0) << m;
    }
    EXPECT_EQ(s.Model.TermLocked[2], 1);
}

TEST(RandomSearch, NothingToDrawFindsNothing) {
    // Two ways to leave nothing to draw: a model with only a constant, or both terms locked.
    for (const bool constantOnly : {true, false}) {
        Session s;
        PowerData(s);
        if (constantOnly) {
            engine_test::SetModel(s, {}, true);
            FitModel(s, true, true);
        } else {
            s.Model.TermLocked[2] = s.Model.TermLocked[3] = 1;
        }
        s.Settings.ThreadCount = 3;
        GridHost host(s, 3);
        host.FillModelListGrid();
        EscAtPump(host, 2);
        RandomSearch(s, host, SearchSender::FindBtn2);
        // Every slot refits the model itself: an equal SSE is not an improvement.
        EXPECT_EQ(host.fits, 20 * 3);
        EXPECT_EQ(s.List.ModelCount, 1);
        EXPECT_TRUE(s.Run.SearchAborted);
    }
}

TEST(RandomSearch, AnExactFitEndsAfterTheFirstIteration) {
    Session s;
    // y = 2·x + 1 exactly, so the linear fit reaches the near-perfect SSE.
    engine_test::FillDataSet(s, {{1, 2, 3, 4, 5, 6}}, {3, 5, 7, 9, 11, 13});
    engine_test::SetLinearModel(s, true);
    FitModel(s, true, true);
    ThreadPool pool(1);
    AddModelToList(s, pool);
    s.List.ModelId = 1;
    ASSERT_LE(s.Stats.SSE, kNearPerfectSSE);
    GridHost host(s, 1);
    host.FillModelListGrid();
    RandomSearch(s, host, SearchSender::FindBtn2);
    // The run stops after one iteration without Esc and ends idle.
    EXPECT_EQ(host.hints.size(), 1u);
    EXPECT_FALSE(s.Run.SearchAborted);
    EXPECT_EQ(host.log.back(), "idle:1");
}

TEST(RandomSearch, AdvancedModeStopsWhenTheFirstPhaseTimeIsUp) {
    Session s;
    PowerData(s);
    s.Settings.ThreadCount = 2;
    // With one second per clock reading, a 15-second phase gives 15 iterations.
    s.Settings.FirstPhaseSeconds = 15;
    GridHost host(s, 2);
    host.tick = std::chrono::seconds(1);  // every clock reading one second later
    host.FillModelListGrid();
    const size_t logBefore = host.log.size();
    RandomSearch(s, host, SearchSender::FindBtn3);

    // Start at t = 1 s; after iteration i the clock reads 1 + i s: elapsed i.
    EXPECT_EQ(host.hints.size(), 15u);
    EXPECT_EQ(host.hints.front(), kAdvancedCancelHint);
    ASSERT_EQ(host.labels.size(), 15u);
    EXPECT_EQ(host.labels.front(), "15 seconds remaining to the end of the First Search Phase");
    // Remaining time counts down from 15 by one per iteration, so index 13 is iteration 14 with 2
    // seconds left.
    EXPECT_EQ(host.labels[13], "2 seconds remaining to the end of the First Search Phase");
    EXPECT_EQ(host.labels.back(), "1 second remaining to the end of the First Search Phase");
    ASSERT_EQ(host.progress.size(), 15u);
    EXPECT_EQ(host.progress.front(), std::make_pair(1.0, 15.0));
    EXPECT_EQ(host.progress.back(), std::make_pair(15.0, 15.0));
    EXPECT_EQ(host.events, 1);  // iteration 10
    EXPECT_FALSE(s.Run.SearchAborted);
    // The Advanced search owns the busy state and the reload: only the grid is refilled here.
    EXPECT_EQ(host.Count("idle:1"), 0);
    EXPECT_EQ(host.Count("load:"), 0);
    EXPECT_EQ(host.log.back(), "fill");
    // The first entry the search logs is its switch to busy.
    EXPECT_EQ(host.log[logBefore], "idle:0");
}

TEST(RandomSearch, EscInAdvancedModeSetsTheAdvancedFlag) {
    Session s;
    PowerData(s);
    s.Settings.ThreadCount = 2;
    s.Settings.FirstPhaseSeconds = 1000;
    GridHost host(s, 2);
    host.FillModelListGrid();
    // Only AbortRequested is set here, so the Advanced flag checked below must come from the
    // search itself.
    host.onEvents = [&](int) { s.Run.AbortRequested = true; };  // Esc seen by this search only
    RandomSearch(s, host, SearchSender::Find3);
    EXPECT_TRUE(s.Run.AdvancedAbort);
    EXPECT_TRUE(s.Run.SearchAborted);
    // With no poll due the first pump is at iteration 10, where Esc stops the run.
    EXPECT_EQ(host.hints.size(), 10u);
    EXPECT_EQ(host.status.back(), "Search aborted by user.");
    EXPECT_EQ(host.Count("idle:1"), 0);
}

TEST(RandomSearch, AFailureOutsideTheFitsReloadsRowOneBeforeIdle) {
    Session s;
    PowerData(s);
    s.Settings.ThreadCount = 2;
    GridHost host(s, 2);
    host.FillModelListGrid();
    // Every iteration's fit count throws, so the run fails outside the candidate fits.
    host.failFitCount = true;
    // Leave a half-evaluated candidate in the current model, as a failure could.
    s.Model.Coef[2] = 12345;
    EXPECT_NO_THROW(RandomSearch(s, host, SearchSender::FindBtn2));
    ASSERT_GE(host.log.size(), 3u);
    EXPECT_EQ(host.log[host.log.size() - 3], "fill");
    EXPECT_EQ(host.log[host.log.size() - 2], "load:1");
    EXPECT_EQ(host.log.back(), "idle:1");
    EXPECT_EQ(host.Count("info:"), 0);
    // The reload of row 1 must overwrite the planted coefficient.
    EXPECT_NE(s.Model.Coef[2], 12345);
    ExpectCurrentModelIsRowOne(s, host);
}

TEST(RandomSearch, SlotCountFollowsTheThreadCountSetting) {
    Session s;
    // A setting of 0 still gives one slot.
    s.Settings.ThreadCount = 0;
    EXPECT_EQ(RandomSlotCount(s), 1);
    s.Settings.ThreadCount = 6;
    EXPECT_EQ(RandomSlotCount(s), 6);
    // Settings above the pool limit are held at kMaxThreads.
    s.Settings.ThreadCount = 100000;
    EXPECT_EQ(RandomSlotCount(s), ThreadPool::kMaxThreads);
}

}  // namespace
}  // namespace velmora
