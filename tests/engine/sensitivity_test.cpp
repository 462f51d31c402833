#include "engine/sensitivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0 || (a == 0 && b == 0); }

void ExpectRel(Real actual, Real expected, Real tol, const char* what) {
    EXPECT_LE(std::fabs(actual - expected), tol * std::fabs(expected))
        << what << " = " << static_cast<double>(actual) << ", expected "
        << static_cast<double>(expected);
}

bool SameMatrix(const Matrix& a, const Matrix& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    for (size_t i = 0; i < a.rows(); ++i)
        for (size_t j = 0; j < a.cols(); ++j)
            if (!SameBits(a(i, j), b(i, j))) return false;
    return true;
}

// Eight weighted training rows (weights summing to 8) and two test rows.
const RealVec kX1 = {1, 2, 3, 4, 5, 6, 7, 8, 2, 9};
const RealVec kX2 = {2.5, 1.0, 4.0, 3.5, 6.0, 5.5, 8.5, 7.0, 1, 1};
const RealVec kX3 = {0.3, -1.2, 0.8, 2.1, -0.4, 1.7, 0.9, -2.2, 5, -5};
const RealVec kY = {3.1, 4.9, 7.2, 8.8, 11.3, 12.9, 15.2, 16.8, 4, 4};
const RealVec kW = {0.5, 1.5, 1, 1, 0.5, 1.5, 1, 1, 1, 1};

void LoadWeighted(Session& s, std::vector<RealVec> predictors, bool withA0) {
    engine_test::FillDataSet(s, predictors, kY, kW, /*testCount=*/2);
    engine_test::SetLinearModel(s, withA0);
    FitModel(s, true, true);
    ComputeCoefStats(s);
}

// Weighted RMSE sqrt(sum(w * resid^2) / sum(w)) of the reduced models, fitted by lm(..., weights
// = w) in R 4.2 over the eight training rows. Entry k is the model without term k.
TEST(ComputeSensitivity, ReducedModelsMatchTheReference) {
    const struct {
        const char* what;
        int terms;
        bool withA0;
        Real rmse[3];  // without term 2, 3, 4
    } cases[] = {
        {"a0 x1 x2 x3",
         3,
         true,
         {1.6111978851747364L, 0.17015999545862778L, 0.072644774404513099L}},
        {"x1 x2 x3", 3, false, {1.9337123012078432L, 0.47363449548904119L, 0.44605384843651574L}},
        {"a0 x1 x2", 2, true, {1.7050558045107951L, 0.17171685157836825L}},
        // One coefficient left: the single-coefficient inversion path.
        {"x1 x2", 2, false, {2.0192318870781287L, 0.47819764301174733L}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        std::vector<RealVec> xs = {kX1, kX2, kX3};
        xs.resize(c.terms);
        LoadWeighted(s, xs, c.withA0);
        ComputeSensitivity(s);
        ASSERT_EQ(s.Stats.SARmse.size(), static_cast<size_t>(c.terms + 2));
        for (int k = 2; k <= c.terms + 1; ++k)
            ExpectRel(s.Stats.SARmse[k], c.rmse[k - 2], 1e-14L, "SARmse");
    }
}

TEST(ComputeSensitivity, LeavesTheFullModelAsItWas) {
    for (bool withA0 : {true, false}) {
        SCOPED_TRACE(withA0 ? "with a0" : "without a0");
        Session s;
        LoadWeighted(s, {kX1, kX2}, withA0);
        s.Stats.SARmse.assign(2, 0);
        s.Stats.SARmse[0] = 7;
        s.Stats.SARmse[1] = 8;
        const CurrentModel model = s.Model;
        const FitStatistics before = s.Stats;
        ComputeSensitivity(s);
        EXPECT_EQ(s.Model.CoefCount, 3);
        EXPECT_TRUE(SameMatrix(s.Model.DesignX, model.DesignX));
        for (int k = 1; k <= 3; ++k) {
            EXPECT_TRUE(SameBits(s.Model.Coef[k], model.Coef[k])) << k;
            EXPECT_TRUE(SameBits(s.Stats.CoefSE[k], before.CoefSE[k])) << k;
            EXPECT_TRUE(SameBits(s.Stats.CoefP[k], before.CoefP[k])) << k;
        }
        EXPECT_TRUE(SameBits(s.Stats.RMSE, before.RMSE));
        EXPECT_TRUE(SameBits(s.Stats.SSE, before.SSE));
        EXPECT_TRUE(SameBits(s.Stats.TestRMSE, before.TestRMSE));
        EXPECT_TRUE(SameMatrix(s.Model.NormalMatrix, model.NormalMatrix));
        for (size_t i = 0; i < before.YPredicted.size(); ++i)
            EXPECT_TRUE(SameBits(s.Stats.YPredicted[i], before.YPredicted[i])) << i;
        EXPECT_EQ(s.Model.ModelFormula, model.ModelFormula);
        EXPECT_EQ(s.Model.CoefDim, model.CoefDim);
        // The ANOVA block is not refitted.
        for (auto field : {&FitStatistics::SST, &FitStatistics::SSR, &FitStatistics::RSquare,
                           &FitStatistics::AdjRSquare, &FitStatistics::StdErrorSE,
                           &FitStatistics::MSR, &FitStatistics::MSE, &FitStatistics::FComputed})
            EXPECT_TRUE(SameBits(s.Stats.*field, before.*field));
        EXPECT_EQ(s.Stats.DfError, before.DfError);
        EXPECT_EQ(s.Stats.SARmse[0], 7);
        EXPECT_EQ(s.Stats.SARmse[1], 8);
    }
}

// Orthogonal ±1 columns: every product is exact, and y has no x2 component, so dropping x2
// leaves the fit, and its RMSE, bit for bit the same.
TEST(ComputeSensitivity, TermWithAZeroCoefficientLeavesTheRMSE) {
    Session s;
    engine_test::FillDataSet(s, {{-1, 1, -1, 1}, {-1, -1, 1, 1}}, {1.5, 2.5, 0.5, 3.5});
    engine_test::SetLinearModel(s, true);
    FitModel(s, true, true);
    ASSERT_EQ(s.Model.Coef[3], 0);
    ComputeSensitivity(s);
    EXPECT_EQ(s.Stats.SARmse[3], s.Stats.RMSE);
    EXPECT_GT(s.Stats.SARmse[2], s.Stats.RMSE);
}

TEST(ComputeSensitivity, SingleTermWithoutA0IsLeftAlone) {
    Session s;
    LoadWeighted(s, {kX1}, false);
    const Real rmse = s.Stats.RMSE;
    s.Stats.SARmse.assign(3, 0.5L);
    ComputeSensitivity(s);
    EXPECT_EQ(s.Model.CoefCount, 2);
    EXPECT_EQ(s.Stats.RMSE, rmse);
    EXPECT_EQ(s.Stats.SARmse, RealVec(3, 0.5L));
}

// Every reduced model fitted the plain way, by FitModel over the rows of a session holding only
// its columns: its RMSE is the sensitivity of the dropped term. The designs take in weights with
// a zero, test rows, a column far from zero, a column that is the sum of two others (aliased in
// the full model, and no longer once one of the two is dropped), and a model without a0.
TEST(ComputeSensitivity, AgreesWithRefitsWithoutEachTerm) {
    RealVec far = kX1, sum, w = kW;
    for (Real& v : far) v += 1e6L;
    for (size_t i = 0; i < kX1.size(); ++i) sum.push_back(kX1[i] + kX3[i]);
    w[3] = 0;
    const struct {
        const char* what;
        std::vector<RealVec> xs;
        bool withA0;
    } cases[] = {
        {"far from zero", {far, kX2, kX3}, true},
        {"sum of two columns", {kX1, kX2, kX3, sum}, true},
        {"sum of two columns without a0", {kX1, kX2, kX3, sum}, false},
        {"four terms without a0", {kX1, kX2, kX3, far}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        engine_test::FillDataSet(s, c.xs, kY, w, 2);
        engine_test::SetLinearModel(s, c.withA0);
        FitModel(s, true, true);
        ComputeSensitivity(s);
        const int P = s.Model.CoefCount;
        for (int k = 2; k <= P; ++k) {
            std::vector<RealVec> others = c.xs;
            others.erase(others.begin() + (k - 2));
            Session r;
            engine_test::FillDataSet(r, others, kY, w, 2);
            engine_test::SetLinearModel(r, c.withA0);
            FitModel(r, false, true);
            ExpectRel(s.Stats.SARmse[k], r.Stats.RMSE, 1e-12L, "SARmse");
        }
    }
}

// Weighted correlations from R 4.2: cov.wt(cbind(y, x1, x2, x3), wt = w / sum(w), cor = TRUE).
TEST(WeightedCorrelation, MatchesTheReference) {
    const struct {
        int a, b;
        Real r;
    } cases[] = {
        {0, 1, 0.9992550565829617648L},  {0, 2, 0.9236668856686207629L},
        {0, 3, -0.0059620103594715586L}, {1, 2, 0.909833746645642649L},
        {1, 3, -0.0111549157783335223L}, {2, 3, 0.1281715706580549285L},
    };
    Session s;
    LoadWeighted(s, {kX1, kX2, kX3}, true);
    for (const auto& c : cases) {
        s.Stats.SumW = 99;
        // R's double sums are good to about an ulp of 1, not relative to a small r.
        EXPECT_NEAR(static_cast<double>(WeightedCorrelation(s, c.a, c.b)), static_cast<double>(c.r),
                    1e-15)
            << c.a << " " << c.b;
        EXPECT_EQ(s.Stats.SumW, 8);
    }
}

TEST(WeightedCorrelation, SymmetryAndScaleOfTheWeights) {
    Session unit, twice;
    LoadWeighted(unit, {kX1, kX2, kX3}, true);
    engine_test::FillDataSet(twice, {kX1, kX2, kX3}, kY, RealVec(10, 2), 2);
    engine_test::SetLinearModel(twice, true);
    engine_test::FillDataSet(unit, {kX1, kX2, kX3}, kY, RealVec(10, 1), 2);
    engine_test::SetLinearModel(unit, true);
    for (int v = 1; v <= 3; ++v) {
        EXPECT_NEAR(static_cast<double>(WeightedCorrelation(unit, v, v)), 1.0, 1e-15) << v;
        EXPECT_TRUE(SameBits(WeightedCorrelation(unit, 0, v), WeightedCorrelation(unit, v, 0)));
        EXPECT_TRUE(SameBits(WeightedCorrelation(twice, 0, v), WeightedCorrelation(unit, 0, v)));
        EXPECT_TRUE(SameBits(WeightedCorrelation(twice, 2, v), WeightedCorrelation(unit, 2, v)));
    }
    WeightedCorrelation(twice, 1, 2);
    EXPECT_EQ(twice.Stats.SumW, 16);
}

TEST(WeightedCorrelation, NoValueGivesZero) {
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    const struct {
        const char* what;
        RealVec column, weights;
    } cases[] = {
        // Σw·x / Σw of eight 0.1s is an ulp away from 0.1.
        {"constant column", RealVec(8, 0.1L), RealVec(8, 1)},
        {"constant where weighted",
         {0.1L, 0.1L, 0.1L, 5, 0.1L, 0.1L, 0.1L, 0.1L},
         {1, 1, 1, 0, 1, 1, 1, 1}},
        {"NaN value", {1, 2, nan, 4, 5, 6, 7, 8}, RealVec(8, 1)},
        {"zero weights", {1, 2, 3, 4, 5, 6, 7, 8}, RealVec(8, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        RealVec column = c.column, weights = c.weights;
        column.insert(column.end(), {3, 4});  // the test rows, which take no part
        weights.insert(weights.end(), {1, 1});
        engine_test::FillDataSet(s, {kX1, column}, kY, weights, 2);
        engine_test::SetLinearModel(s, true);
        EXPECT_EQ(WeightedCorrelation(s, 0, 2), 0);
        EXPECT_EQ(WeightedCorrelation(s, 2, 1), 0);
    }
}

// Centred sums keep the correlation of a column a billion away from zero.
TEST(WeightedCorrelation, ColumnFarFromZeroKeepsItsDigits) {
    RealVec shifted = kX2;
    for (Real& v : shifted) v += 1e9L;
    Session s;
    engine_test::FillDataSet(s, {kX1, shifted}, kY, kW, 2);
    engine_test::SetLinearModel(s, true);
    ExpectRel(WeightedCorrelation(s, 0, 2), 0.9236668856686207629L, 1e-12L, "r(y, x2 + 1e9)");
    ExpectRel(WeightedCorrelation(s, 1, 2), 0.909833746645642649L, 1e-12L, "r(x1, x2 + 1e9)");
}

}  // namespace
}  // namespace velmora
