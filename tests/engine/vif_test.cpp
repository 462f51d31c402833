#include "engine/vif.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

constexpr Real kInf = std::numeric_limits<Real>::infinity();

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

void ExpectRel(Real actual, Real expected, Real tol, int k) {
    EXPECT_LE(std::fabs(actual - expected), tol * std::fabs(expected))
        << "VIF[" << k << "] = " << static_cast<double>(actual) << ", expected "
        << static_cast<double>(expected);
}

// Eight weighted training rows (weights summing to 8) and two test rows.
const RealVec kX1 = {1, 2, 3, 4, 5, 6, 7, 8, 2, 9};
const RealVec kX2 = {2.5, 1.0, 4.0, 3.5, 6.0, 5.5, 8.5, 7.0, 1, 1};
const RealVec kX3 = {0.3, -1.2, 0.8, 2.1, -0.4, 1.7, 0.9, -2.2, 5, -5};
const RealVec kY = {3.1, 4.9, 7.2, 8.8, 11.3, 12.9, 15.2, 16.8, 4, 4};
const RealVec kW = {0.5, 1.5, 1, 1, 0.5, 1.5, 1, 1, 1, 1};

void LoadWeighted(Session& s, bool withA0) {
    engine_test::FillDataSet(s, {kX1, kX2, kX3}, kY, kW, /*testCount=*/2);
    engine_test::SetLinearModel(s, withA0);
    FitModel(s, true, true);
}

void LoadLongley(Session& s) {
    const auto nist =
        engine_test::LoadNist(std::string(VELMORA_FIXTURES) + "/nist/Longley.txt", "Longley");
    engine_test::LoadNistIntoSession(s, nist);
    FitModel(s, true, true);
}

TEST(ComputeVIFs, OneTermAfterTheConstantHasNoFactor) {
    Session s;
    engine_test::FillDataSet(s, {kX1}, kY);
    engine_test::SetLinearModel(s, true);
    FitModel(s, true, true);
    s.Stats.VIF[2] = 5;
    ThreadPool pool;
    ComputeVIFs(s, pool);
    EXPECT_EQ(s.Stats.VIF[2], -1);
    EXPECT_EQ(s.Stats.VIFMax, -1);
    EXPECT_EQ(s.Run.WorkerStartCount.load(), 0);
}

// Weighted R² of each term on the others, from R 4.2:
// 1 / (1 - summary(lm(x1 ~ x2 + x3, weights = w))$r.squared), and with "0 +" for no a0.
TEST(ComputeVIFs, WeightedRegressionsMatchTheReference) {
    const struct {
        bool withA0;
        Real vif[3];
    } cases[] = {
        {true, {6.4265377723294934L, 6.5330629458264911L, 1.1251501260620631L}},
        {false, {29.874851574989176L, 30.639159631871696L, 1.1606020045473735L}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withA0 ? "with a0" : "without a0");
        Session s;
        LoadWeighted(s, c.withA0);
        ThreadPool pool;
        ComputeVIFs(s, pool);
        for (int k = 2; k <= 4; ++k) ExpectRel(s.Stats.VIF[k], c.vif[k - 2], 1e-13L, k);
        ExpectRel(s.Stats.VIFMax, c.vif[1], 1e-13L, 0);
        EXPECT_EQ(s.Run.WorkerDoneCount.load(), 3);
    }
}

// diag(solve(cor(X))) of the six Longley predictors, R 4.2.
TEST(ComputeVIFs, LongleyMatchesTheInverseCorrelationDiagonal) {
    const Real expected[] = {135.532438280017629L, 1788.513482718448358L, 33.618890596054293L,
                             3.588930193445758L,   399.151022312669568L,  758.980597407009441L};
    Session s;
    LoadLongley(s);
    ThreadPool pool(3);
    ComputeVIFs(s, pool);
    for (int k = 2; k <= 7; ++k) ExpectRel(s.Stats.VIF[k], expected[k - 2], 1e-9L, k);
    ExpectRel(s.Stats.VIFMax, expected[1], 1e-9L, 0);
}

// Two terms with a0 and unit weights: VIF = 1 / (1 − r²) with r the Pearson correlation.
TEST(ComputeVIFs, TwoTermsWithA0GiveOneOverOneMinusRSquared) {
    const std::vector<double> a = {1, 2, 3, 4, 5, 6, 7, 8}, b = {2.5, 1, 4, 3.5, 6, 5.5, 8.5, 7};
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i] / 8, mb += b[i] / 8;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    const double r2 = sab * sab / (saa * sbb);
    Session s;
    engine_test::FillDataSet(s, {RealVec(a.begin(), a.end()), RealVec(b.begin(), b.end())},
                             {1, 3, 2, 5, 4, 6, 8, 7});
    engine_test::SetLinearModel(s, true);
    FitModel(s, true, true);
    ThreadPool pool;
    ComputeVIFs(s, pool);
    EXPECT_NEAR(static_cast<double>(s.Stats.VIF[2]), 1 / (1 - r2), 1e-12);
    EXPECT_NEAR(static_cast<double>(s.Stats.VIF[3]), 1 / (1 - r2), 1e-12);
    EXPECT_NEAR(1 / (1 - r2), 5.2346041055718535, 1e-12);  // 1/(1 - cor(x1, x2)^2) in R
}

// Without a0 each term is regressed on the other alone; R² is uncentred.
TEST(ComputeVIFs, TwoTermsWithoutA0UseTheUncentredRSquared) {
    Session s;
    engine_test::FillDataSet(s, {kX1, kX3}, kY, kW, 2);
    engine_test::SetLinearModel(s, false);
    FitModel(s, true, true);
    ThreadPool pool;
    ComputeVIFs(s, pool);
    Real sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < 8; ++i) {
        sxy += kW[i] * kX1[i] * kX3[i];
        sxx += kW[i] * kX1[i] * kX1[i];
        syy += kW[i] * kX3[i] * kX3[i];
    }
    const Real vif = 1 / (1 - sxy * sxy / (sxx * syy));
    ExpectRel(s.Stats.VIF[2], vif, 1e-15L, 2);
    ExpectRel(s.Stats.VIF[3], vif, 1e-15L, 3);
}

TEST(ComputeVIFs, CollinearAndConstantTermsAreInfinite) {
    const struct {
        const char* what;
        RealVec t2, t3;
        bool withA0;
    } cases[] = {
        {"identical columns", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, true},
        {"constant column", RealVec(6, 0.3L), {1, 3, 2, 5, 4, 7}, true},  // Σ/6 is an ulp off
        {"zero column without a0", {0, 0, 0, 0, 0, 0}, {1, 3, 2, 5, 4, 7}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        engine_test::FillDataSet(s, {c.t2, c.t3}, {2, 1, 4, 3, 6, 5});
        engine_test::SetLinearModel(s, c.withA0);
        FitModel(s, true, true);
        ThreadPool pool;
        ComputeVIFs(s, pool);
        EXPECT_EQ(s.Stats.VIF[2], kInf);
        EXPECT_EQ(s.Stats.VIFMax, std::numeric_limits<double>::infinity());
    }
}

// x2 and x3 identical: the regression of x4 on (1, x2, x3) is singular, its block is zeroed,
// ŷ = 0, R² is clamped to 0 and the factor is 1.
// The regression of the third column on a constant and a column entered twice: the second copy
// is aliased, so R² is that of the regression on one copy, r² = 2281.5/4707.5 (exact by hand:
// Sxy = 19.5, Sxx = 17.5, Syy = 269/6), and VIF = 4707.5/2426.
TEST(ComputeVIFs, SingularRegressionDropsTheAliasedColumn) {
    Session s;
    const RealVec a = {1, 2, 3, 4, 5, 6};
    engine_test::FillDataSet(s, {a, a, {3, 1, 4, 1, 5, 9}}, {2, 1, 4, 3, 6, 5});
    engine_test::SetLinearModel(s, true);
    FitModel(s, true, true);
    ThreadPool pool;
    ComputeVIFs(s, pool);
    EXPECT_NEAR(static_cast<double>(s.Stats.VIF[4]), 4707.5 / 2426, 1e-15);
}

// With a0 the factor does not depend on where a column lies: centring must keep the digits of
// a column a billion away from zero.
TEST(ComputeVIFs, ColumnFarFromZeroKeepsItsDigits) {
    RealVec shifted = kX1;
    for (Real& v : shifted) v += 1e9L;
    Session near, far;
    engine_test::FillDataSet(near, {kX1, kX2, kX3}, kY, kW, 2);
    engine_test::FillDataSet(far, {shifted, kX2, kX3}, kY, kW, 2);
    for (Session* s : {&near, &far}) {
        engine_test::SetLinearModel(*s, true);
        FitModel(*s, true, true);
        ThreadPool pool;
        ComputeVIFs(*s, pool);
    }
    ExpectRel(near.Stats.VIF[2], 6.4265377723294934L, 1e-13L, 2);
    ExpectRel(far.Stats.VIF[2], 6.4265377723294934L, 1e-9L, 2);
}

TEST(ComputeVIFs, ResultsDoNotDependOnTheThreadCount) {
    Session reference;
    LoadLongley(reference);
    reference.Settings.ThreadCount = 1;
    ThreadPool pool;
    ComputeVIFs(reference, pool);
    for (int threads : {0, 2, 3, 8, -4}) {
        Session s;
        LoadLongley(s);
        s.Settings.ThreadCount = threads;
        VifScratch scratch;
        ComputeVIFs(s, pool, scratch);
        EXPECT_EQ(pool.Size(), ThreadPool::ClampThreadCount(threads));
        for (int k = 2; k <= 7; ++k)
            EXPECT_TRUE(SameBits(s.Stats.VIF[k], reference.Stats.VIF[k])) << threads << " " << k;
        EXPECT_EQ(s.Stats.VIFMax, reference.Stats.VIFMax);
        // The workspaces are used again: a second run must not see the first one's leftovers.
        ComputeVIFs(s, pool, scratch);
        for (int k = 2; k <= 7; ++k)
            EXPECT_TRUE(SameBits(s.Stats.VIF[k], reference.Stats.VIF[k])) << threads << " " << k;
    }
}

TEST(ComputeVIFs, TestRowsTakeNoPart) {
    Session a, b;
    LoadWeighted(a, true);
    LoadWeighted(b, true);
    for (int k = 1; k <= 4; ++k) {
        b.Model.DesignX(9, k) = 1e30L;
        b.Model.DesignX(10, k) = std::nan("");
    }
    ThreadPool pool(2);
    ComputeVIFs(a, pool);
    ComputeVIFs(b, pool);
    for (int k = 2; k <= 4; ++k) EXPECT_TRUE(SameBits(a.Stats.VIF[k], b.Stats.VIF[k])) << k;
}

TEST(ComputeVIFs, ThrowingRegressionGivesMinusOne) {
    for (int threads : {1, 4}) {
        Session s;
        LoadLongley(s);
        s.Settings.ThreadCount = threads;
        ThreadPool pool;
        ComputeVIFsWith(s, pool, [](int32_t term, int) -> Real {
            if (term == 3 || term == 7) throw std::bad_alloc();
            return term * 1.5L;
        });
        for (int k = 2; k <= 7; ++k)
            EXPECT_EQ(s.Stats.VIF[k], (k == 3 || k == 7) ? -1 : k * 1.5L) << k;
        EXPECT_EQ(s.Stats.VIFMax, 6 * 1.5);
        EXPECT_EQ(s.Run.WorkerDoneCount.load(), 6);
        EXPECT_EQ(s.Run.WorkerStartCount.load(), 6);
    }
}

TEST(ComputeVIFs, MaximumSkipsNaNAndMinusOne) {
    Session s;
    LoadLongley(s);
    ThreadPool pool;
    ComputeVIFsWith(s, pool, [](int32_t term, int) -> Real {
        if (term == 2) return std::nan("");
        if (term == 4) throw std::runtime_error("no memory");
        return term == 5 ? 2.5L : 1.25L;
    });
    EXPECT_EQ(s.Stats.VIFMax, 2.5);
    ComputeVIFsWith(s, pool, [](int32_t, int) -> Real { throw std::bad_alloc(); });
    EXPECT_EQ(s.Stats.VIFMax, 0);
}

// Esc while the regressions run: the window's event pump sets the flag; the regression under way
// finishes, none of the others begins, and nothing computed before is passed off as a result.
TEST(ComputeVIFs, AnAbortSeenDuringThePumpStopsTheRegressionsNotYetBegun) {
    for (int threads : {1, 3}) {
        Session s;
        LoadLongley(s);  // six terms
        s.Settings.ThreadCount = threads;
        ThreadPool pool;
        std::atomic<bool> abort{false};
        std::atomic<int> pumps{0}, begunAfterAbort{0}, begun{0};
        VifInterrupt interrupt;
        interrupt.abort = &abort;
        interrupt.period = std::chrono::milliseconds(1);
        // The key handler runs inside the pump; Esc comes once every worker is busy.
        interrupt.pump = [&] {
            ++pumps;
            if (begun == threads) abort = true;
        };
        const bool complete = ComputeVIFsWith(
            s, pool,
            [&](int32_t term, int) -> Real {
                if (abort) ++begunAfterAbort;
                ++begun;
                // Long regressions: each ends only after Esc has come.
                while (!abort) std::this_thread::yield();
                return term;
            },
            interrupt);
        EXPECT_FALSE(complete) << threads;
        EXPECT_EQ(begunAfterAbort.load(), 0) << threads;
        EXPECT_EQ(begun.load(), threads) << threads;  // one per worker, all before Esc
        EXPECT_GE(pumps.load(), 1) << threads;
        for (int k = 2; k <= 7; ++k) EXPECT_TRUE(std::isnan(s.Stats.VIF[k])) << k;
        EXPECT_TRUE(std::isnan(s.Stats.VIFMax));
        EXPECT_EQ(s.Run.WorkerDoneCount.load(), 6);
    }
}

TEST(ComputeVIFs, AFlagThatNeverComesLeavesTheResultsAlone) {
    Session s;
    LoadLongley(s);
    s.Settings.ThreadCount = 2;
    ThreadPool pool;
    std::atomic<bool> abort{false};
    VifInterrupt interrupt;
    interrupt.abort = &abort;
    interrupt.pump = [] {};
    EXPECT_TRUE(ComputeVIFsWith(
        s, pool, [](int32_t term, int) -> Real { return term * 1.5L; }, interrupt));
    EXPECT_EQ(s.Stats.VIFMax, 7 * 1.5);
    // Set before the computation: nothing runs.
    abort = true;
    int runs = 0;
    EXPECT_FALSE(ComputeVIFs(s, pool, interrupt));
    EXPECT_FALSE(ComputeVIFsWith(
        s, pool,
        [&](int32_t, int) -> Real {
            ++runs;
            return 1;
        },
        interrupt));
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace velmora
