// weighted least-squares fit, ModelFormulaText, CanFitModel.
#include "engine/fit_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "catalogue/base_funcs.h"
#include "engine/linalg.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetDesignColumns;
using engine_test::SetLinearModel;
using engine_test::SetModel;

// Compares only the first 10 bytes, the 80-bit extended value a Real holds here, so padding after
// it cannot make equal results differ; unlike ==, it tells +0 from −0 and lets a NaN match its own
// bits.
bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

// EXPECT_NEAR takes doubles, so each Real is narrowed first; a tolerance far below the double
// spacing of the value then asks for equal doubles.
double D(Real v) { return static_cast<double>(v); }

// y = 1 + 2x + small wiggle, x = 1..n
void LineData(Session& s, int n, Real weight = 1, int testCount = 0) {
    // The weight vector is only passed on when weight differs from 1; an empty vector gives unit
    // weights, as SumW == n in the next test shows.
    RealVec x(n), y(n), w(n, weight);
    for (int i = 0; i < n; ++i) {
        x[i] = i + 1;
        // The wiggle ((i % 3) − 1)·0.5 cycles −0.5, 0, +0.5, so rows 1..3 have y = 2.5, 5, 7.5 and
        // the line is not an exact fit, keeping SSE and F finite.
        y[i] = 1 + 2 * (i + 1) + ((i % 3) - 1) * 0.5L;
    }
    // Input vectors are 0-based but are read back 1-based (YValues[1..n]); the last testCount rows
    // become the test set, as the test-set tests below show.
    FillDataSet(s, {x}, y, weight == 1 ? RealVec{} : w, testCount);
}

// ---- Edge cases of the fit ----

TEST(FitModel, A0AndOneTermUnitWeights) {
    Session s;
    const int n = 10;
    LineData(s, n);
    SetLinearModel(s, true);
    FitModel(s, true, true);
    const auto& st = s.Stats;
    EXPECT_EQ(st.DfTotal, n - 1);
    EXPECT_EQ(st.DfRegression, 1);
    EXPECT_EQ(st.DfError, n - 2);
    // SameBits pins the exact rounding path: SSE/(n − 2) taken through SqrtViaDouble.
    EXPECT_TRUE(SameBits(st.StdErrorSE, SqrtViaDouble(st.SSE / (n - 2))));
    EXPECT_NEAR(D(st.AdjRSquare), D(1 - (1 - st.RSquare) * (n - 1) / (n - 2)), 1e-17);
    // CoefDim is P + 1 = 3 for a0 and one slope because coefficients are indexed from 1, with a0
    // in Coef[1] and the slope in Coef[2].
    EXPECT_EQ(s.Model.CoefDim, 3);
    EXPECT_EQ(st.SumW, n);
    EXPECT_NEAR(D(st.RSquare), D(st.SSR / st.SST), 1e-18);
    // With one regression degree of freedom MSR = SSR/1.
    EXPECT_NEAR(D(st.MSR), D(st.SSR), 1e-9);
    EXPECT_NEAR(D(st.MSE), D(st.SSE / (n - 2)), 1e-18);
    EXPECT_NEAR(D(st.FComputed), D(st.MSR / st.MSE), 1e-9);
    // MeanCorrection is (ΣwY)²/Σw, here with Σw = n = 10.
    EXPECT_NEAR(D(st.MeanCorrection), D(st.SumWY * st.SumWY / n), 1e-9);
    // with a0 the residuals sum to 0 and RRMSE uses the mean prediction
    EXPECT_NEAR(D(st.MeanResidual), 0.0, 1e-15);
    Real meanPred = 0;
    for (int i = 1; i <= n; ++i) meanPred += st.YPredicted[i];
    meanPred /= n;
    EXPECT_NEAR(D(st.RRMSE), D(st.RMSE * 100 / meanPred), 1e-14);
    EXPECT_NEAR(D(st.PearsonR * st.PearsonR), D(st.RSquare), 1e-15);
    EXPECT_EQ(s.Model.ModelFormula, "y = a0  + a1 \u00B7 x");
}

TEST(FitModel, WithoutA0SstIsUncentred) {
    Session s;
    const int n = 9;
    LineData(s, n);
    SetLinearModel(s, false);
    // Coefficient 1 is preset to 42 to show it is left alone when the model has no a0 and fitting
    // starts at coefficient 2.
    s.Model.Coef[1] = 42;
    FitModel(s, true, true);
    const auto& st = s.Stats;
    EXPECT_EQ(st.MeanCorrection, 0);
    // Without a0 there is no centring: SST is the raw ΣwY² bit for bit, and DfTotal is n rather
    // than n − 1.
    EXPECT_TRUE(SameBits(st.SST, st.SumWY2));
    Real sy2 = 0;
    for (int i = 1; i <= n; ++i) sy2 += s.Data.YValues[i] * s.Data.YValues[i];
    EXPECT_EQ(st.SST, sy2);
    EXPECT_EQ(st.DfTotal, n);
    EXPECT_EQ(st.DfRegression, 1);
    EXPECT_EQ(st.DfError, n - 1);
    EXPECT_EQ(s.Model.Coef[1], 42);  // not part of the fit
    EXPECT_EQ(s.Model.ModelFormula, "y =  a1 \u00B7 x");
    // the coefficient is Σxy / Σx²
    Real sxy = 0, sxx = 0;
    for (int i = 1; i <= n; ++i) {
        // Column 2 of DataTable holds the first predictor; with unit weights the
        // through-the-origin slope is Σxy/Σx².
        sxy += s.Data.DataTable(i, 2) * s.Data.YValues[i];
        sxx += s.Data.DataTable(i, 2) * s.Data.DataTable(i, 2);
    }
    EXPECT_NEAR(D(s.Model.Coef[2]), D(sxy / sxx), 1e-17);
}

TEST(FitModel, AllWeightsTwoDegreesOfFreedomFollowTheWeightSum) {
    for (bool a0 : {true, false}) {
        Session s;
        const int n = 8;
        // Each of the 8 rows has weight 2, so SumW = 16 and the degrees of freedom follow the
        // weight sum, 15 with a0 and 16 without, not the 8 rows.
        LineData(s, n, 2);
        SetLinearModel(s, a0);
        FitModel(s, true, true);
        EXPECT_EQ(s.Stats.SumW, 2 * n);
        EXPECT_EQ(s.Stats.DfTotal, a0 ? 2 * n - 1 : 2 * n);
        EXPECT_EQ(s.Stats.DfRegression, 1);
        EXPECT_EQ(s.Stats.DfError, s.Stats.DfTotal - 1);
        // weights 2 give the same coefficients and R² as weights 1
        Session u;
        LineData(u, n, 1);
        SetLinearModel(u, a0);
        FitModel(u, true, true);
        EXPECT_NEAR(D(s.Model.Coef[2]), D(u.Model.Coef[2]), 1e-17);
        EXPECT_NEAR(D(s.Stats.RSquare), D(u.Stats.RSquare), 1e-17);
        // Doubling every weight doubles each weighted squared residual, so SSE doubles while
        // coefficients and R² stay put.
        EXPECT_NEAR(D(s.Stats.SSE), 2 * D(u.Stats.SSE), 1e-15);
    }
}

TEST(FitModel, PerfectFitWithTestSetGivesRatioZero) {
    Session s;
    RealVec x = {1, 2, 3, 4, 5, 6}, y = {3, 5, 7, 9, 11, 13};
    // y = 2x + 1 exactly and the last 2 rows are test rows, so training RMSE is 0 and the preset
    // ratio 123 must be replaced by 0.
    FillDataSet(s, {x}, y, {}, 2);
    SetLinearModel(s, true);
    s.Stats.TestDataRatio = 123;
    FitModel(s, true, true);
    EXPECT_EQ(s.Stats.RMSE, 0);
    EXPECT_EQ(s.Stats.TestDataRatio, 0);
    EXPECT_EQ(s.Stats.SumWTest, 2);
    EXPECT_GE(s.Stats.TestRMSE, 0);
}

TEST(FitModel, TestSetModeOff) {
    Session s;
    LineData(s, 10, 1, 3);
    SetLinearModel(s, true);
    FitModel(s, true, true);
    EXPECT_GT(s.Stats.SumWTest, 0);
    EXPECT_GT(s.Stats.TestRMSE, 0);
    // With test-set mode off, TestRMSE and SumWTest are reset to 0, while TestDataRatio and
    // SSETest keep the hand-set 7.5 and 9.25, so they are not recomputed in this mode.
    s.Settings.TestSetMode = false;
    s.Stats.TestDataRatio = 7.5L;
    s.Stats.SSETest = 9.25L;
    FitModel(s, true, true);
    EXPECT_EQ(s.Stats.TestRMSE, 0);
    EXPECT_EQ(s.Stats.SumWTest, 0);
    EXPECT_EQ(s.Stats.TestDataRatio, 7.5L);
    EXPECT_EQ(s.Stats.SSETest, 9.25L);
}

TEST(FitModel, TestSetValues) {
    Session s;
    RealVec x = {1, 2, 3, 4, 5, 6, 7}, y = {1, 2, 3, 4, 5, 7, 6};
    // Training rows 1..5 lie on y = x; test rows (6, 7) with weight 2 and (7, 6) with weight 0.5
    // get predictions 6 and 7, residuals +1 and −1, so SSETest = 2·1 + 0.5·1 = 2.5 and TestRMSE =
    // √(2.5/2.5) = 1.
    FillDataSet(s, {x}, y, {1, 1, 1, 1, 1, 2, 0.5L}, 2);
    SetLinearModel(s, true);
    FitModel(s, true, true);
    // the training rows lie on y = x, the test rows do not
    EXPECT_NEAR(D(s.Stats.RMSE), 0, 1e-17);
    const Real r6 = 7 - s.Stats.YPredicted[6], r7 = 6 - s.Stats.YPredicted[7];
    EXPECT_NEAR(D(s.Stats.SSETest), D(2 * r6 * r6 + 0.5L * r7 * r7), 1e-15);
    EXPECT_EQ(s.Stats.SumWTest, 2.5L);
    EXPECT_NEAR(D(s.Stats.TestRMSE), std::sqrt((2.0 * 1 + 0.5 * 1) / 2.5), 1e-15);
}

TEST(FitModel, EvaluateOnlyFollowsHandSetCoefficients) {
    Session s;
    LineData(s, 12);
    SetLinearModel(s, true);
    FitModel(s, true, true);
    // The fitted normal matrix and XtWY are copied so the later evaluate-only call can be shown to
    // leave them bit for bit unchanged.
    const Matrix nm = s.Model.NormalMatrix;
    const auto xtwy = s.Model.XtWY;
    const Real anovaSST = s.Stats.SST, anovaR2 = s.Stats.RSquare;
    s.Model.Coef[1] = 0.5L;
    s.Model.Coef[2] = 3;
    // Evaluate only: the hand-set coefficients 0.5 and 3 are used as they stand, predictions
    // become 3x + 0.5 and SSE is rebuilt from them.
    FitModel(s, false, false);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(s.Stats.YPredicted[i], 3 * s.Data.DataTable(i, 2) + 0.5L);
    Real sse = 0;
    for (int i = 1; i <= 12; ++i) {
        const Real r = s.Data.YValues[i] - s.Stats.YPredicted[i];
        sse += r * r;
    }
    EXPECT_EQ(s.Stats.SSE, sse);
    // RMSE here is √(SSE/12), dividing by the weight sum, not by the error degrees of freedom.
    EXPECT_TRUE(SameBits(s.Stats.RMSE, SqrtViaDouble(sse / 12)));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(SameBits(s.Model.NormalMatrix(i, j), nm(i, j)));
    EXPECT_EQ(s.Model.XtWY, xtwy);
    EXPECT_EQ(s.Model.Coef[2], 3);
    EXPECT_EQ(s.Stats.SST, anovaSST);  // WithAnova = false: untouched
    EXPECT_EQ(s.Stats.RSquare, anovaR2);
    // MinAbsCoef takes the smallest |coefficient| with a0 included: min(|0.5|, |3|) = 0.5.
    EXPECT_EQ(s.Stats.MinAbsCoef, 0.5);
}

// A term entered twice: the second copy is aliased (coefficient 0, zero row and column of the
// inverse) and the rest is the fit of the line alone: y = −0.4 + (74/35)x, SSE = 62/35 (by hand:
// Sxx = 17.5, Sxy = 37, Syy = 80).
TEST(FitModel, IdenticalTermColumnsAliasTheSecond) {
    Session s;
    RealVec x = {1, 2, 3, 4, 5, 6}, y = {2, 4, 5, 8, 11, 12};
    FillDataSet(s, {x, x}, y);
    SetLinearModel(s, true);
    // Every coefficient is preset to 9 so the 0 of the aliased copy is seen to be written, not
    // inherited.
    s.Model.Coef.fill(9);
    FitModel(s, true, true);
    EXPECT_NEAR(D(s.Model.Coef[1]), -0.4, 1e-15);
    EXPECT_NEAR(D(s.Model.Coef[2]), 74.0 / 35, 1e-15);
    EXPECT_EQ(s.Model.Coef[3], 0);
    EXPECT_EQ(s.Model.Aliased[3], 1);
    EXPECT_EQ(s.Model.Aliased[2], 0);
    EXPECT_EQ(s.Model.AliasedCount, 1);
    // The aliased row of the inverse is zero, while the slope's diagonal is 1/Sxx because with a0
    // the normal matrix is built from centred columns.
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(s.Model.NormalMatrix(3, j), 0);
    EXPECT_NEAR(D(s.Model.NormalMatrix(2, 2)), 1 / 17.5, 1e-17);
    EXPECT_NEAR(D(s.Stats.SSE), 62.0 / 35, 1e-14);
    // The aliased term takes no degree of freedom: DfRegression 1 and DfError 6 − 2 = 4; its 0
    // coefficient also makes MinAbsCoef 0.
    EXPECT_EQ(s.Stats.DfRegression, 1);
    EXPECT_EQ(s.Stats.DfError, 4);
    EXPECT_EQ(s.Stats.MinAbsCoef, 0);
}

TEST(FitModel, NaNPredictorInATrainingRowMakesSseNaN) {
    Session s;
    // The NaN sits in a training row, so it reaches the sums and every fit statistic built on
    // them.
    RealVec x = {1, 2, NAN, 4, 5, 6}, y = {2, 4, 5, 8, 11, 12};
    FillDataSet(s, {x}, y);
    SetLinearModel(s, true);
    FitModel(s, true, true);
    EXPECT_TRUE(std::isnan(s.Stats.SSE));
    EXPECT_TRUE(std::isnan(s.Stats.RMSE));  // not the previous model's value
    EXPECT_TRUE(std::isnan(s.Stats.StdErrorSE));
    EXPECT_EQ(s.Stats.PearsonR, 0);
    EXPECT_FALSE(s.Stats.SSE < 1e300L);  // the searches' acceptance fails
}

TEST(FitModel, YRangeIncludesTestRowsRrmseUsesTrainingRows) {
    Session s;
    // Rows 5 and 6, the test rows, hold the extreme y values −50 and 90.
    RealVec x = {1, 2, 3, 4, 5, 6}, y = {2, 4, 5, 8, -50, 90};
    FillDataSet(s, {x}, y, {}, 2);
    SetLinearModel(s, true);
    FitModel(s, true, true);
    EXPECT_EQ(s.Stats.YMin, -50);
    EXPECT_EQ(s.Stats.YMax, 90);
    Real sw = 0, swp = 0;
    // Reference mean prediction over the 4 training rows of weight 1; RRMSE = 100·RMSE divided by
    // it, and SameBits pins this order of operations.
    for (int i = 1; i <= 4; ++i) {
        sw += 1;
        swp += s.Stats.YPredicted[i];
    }
    EXPECT_TRUE(SameBits(s.Stats.RRMSE, (s.Stats.RMSE * 100) / (swp / sw)));
}

TEST(FitModel, NaNYValuesChangeNeitherYMinNorYMax) {
    Session s;
    RealVec x = {1, 2, 3, 4, 5}, y = {3, NAN, 1, 7, 2};
    FillDataSet(s, {x}, y, {}, 1);
    SetLinearModel(s, true);
    // Row 2's y is NaN; the range must skip it and give 1 and 7 from the other rows even though
    // this call does not solve.
    FitModel(s, false, true);
    EXPECT_EQ(s.Stats.YMin, 1);
    EXPECT_EQ(s.Stats.YMax, 7);
}

TEST(CanFitModel, Table) {
    struct Row {
        int32_t P, n;
        bool ok;
    };
    // The rows agree with P + 2 ≤ n and P ≤ 999: 3 coefficients fit in 5 rows and 4 do not, 1
    // needs 3 rows, 999 passes and 1000 fails even with 5000 rows; the INT32_MAX rows sit where P
    // + 2 no longer fits in int32, and P = −5 with n = 0 passes.
    const Row rows[] = {{3, 5, true},
                        {4, 5, false},
                        {1000, 5000, false},
                        {999, 5000, true},
                        {1, 3, true},
                        {1, 2, false},
                        {INT32_MAX, INT32_MAX, false},
                        {INT32_MAX - 1, INT32_MAX, false},
                        {998, INT32_MAX, true},
                        {-5, 0, true}};
    for (const Row& r : rows) EXPECT_EQ(CanFitModel(r.P, r.n), r.ok) << r.P << " " << r.n;
}

// ---- ModelFormulaText ----

TEST(ModelFormulaText, Examples) {
    Session s;
    RealVec x = {1, 2, 3, 4, 5}, z = {-2, 0, 1, 3, 4}, y = {1, 2, 3, 4, 6};
    FillDataSet(s, {x, z}, y, {}, 0, {"x", "z"});
    // A term is a list of {column, base function} factors; {{2, 0}} writes column 2 as plain x,
    // and two factors in one term are joined by the dot as x · z.
    SetModel(s, {{{2, 0}}}, true);
    EXPECT_EQ(ModelFormulaText(s), "y = a0  + a1 \u00B7 x");
    SetModel(s, {{{2, 0}}, {{2, 0}, {3, 0}}}, false);
    EXPECT_EQ(ModelFormulaText(s), "y =  a1 \u00B7 x + a2 \u00B7 x \u00B7 z");
    EXPECT_EQ(s.Model.TextVarMin, -2);  // left at the last factor's column minimum
    SetModel(s, {}, true);
    // An empty term list with a0 yields only "y = a0 ", trailing space included.
    EXPECT_EQ(ModelFormulaText(s), "y = a0 ");
    // the middle dot is U+00B7 in UTF-8
    EXPECT_NE(ModelFormulaText(s).find("a0"), std::string::npos);
    // Guards against an execution character set that would encode the escape differently, which
    // would make every expected string above fail to match.
    EXPECT_EQ(std::string("\u00B7"), std::string("\xC2\xB7"));
}

TEST(ModelFormulaText, UsesBaseFunctionTexts) {
    if (!FamilyBuilt(0)) GTEST_SKIP() << "family 0 not in the catalogue";
    Session s;
    RealVec x = {1, 2, 3, 4, 5}, y = {1, 2, 3, 4, 6};
    FillDataSet(s, {x}, y);
    // The term {2, 1} applies base function 1 of family 0 to x, and its text comes from
    // BaseFuncText, so the test is skipped when that family is not built.
    SetModel(s, {{{2, 0}}, {{2, 1}}}, true);
    const std::string expected = "y = a0  + a1 \u00B7 x + a2 \u00B7 " + BaseFuncText(s, 1, "x");
    EXPECT_EQ(ModelFormulaText(s), expected);
    EXPECT_EQ(BaseFuncText(s, 1, "x"), "x^2");
}

// The text the window draws: each name cut and a right-to-left one isolated; the whole text, which
// files and copies take, stays as it was.
TEST(ModelFormulaText, DrawnVariantCutsAndIsolatesEachName) {
    const std::string hebrew = "\u05D8\u05DE\u05E4\u05E8\u05D8\u05D5\u05E8\u05D4";
    const std::string fsi = "\u2068", pdi = "\u2069";
    Session s;
    RealVec x = {1, 2, 3, 4, 5}, z = {-2, 0, 1, 3, 4}, y = {1, 2, 3, 4, 6};
    // The second name is 100 characters long so the drawn text must cut it; "pressure" is short
    // and stays whole.
    FillDataSet(s, {x, z}, y, {}, 0, {"pressure", std::string(100, 'h')});
    s.Data.YName = hebrew;
    SetModel(s, {{{2, 0}}, {{2, 0}, {3, 0}}}, true);
    EXPECT_EQ(ModelFormulaText(s), hebrew +
                                       " = a0  + a1 \u00B7 pressure + a2 \u00B7 pressure \u00B7 " +
                                       std::string(100, 'h'));
    // With kDrawnNameChars the long name becomes 64 characters and an ellipsis U+2026, and the
    // right-to-left Y name is wrapped in U+2068 and U+2069 so its direction cannot spill into the
    // rest.
    EXPECT_EQ(ModelFormulaText(s, kDrawnNameChars),
              fsi + hebrew + pdi + " = a0  + a1 \u00B7 pressure + a2 \u00B7 pressure \u00B7 " +
                  std::string(64, 'h') + "\u2026");
    s.Data.YName = "y";
    // A left-to-right Y name gets no isolate marks.
    EXPECT_EQ(ModelFormulaText(s, kDrawnNameChars).find(fsi), std::string::npos);
}

// ---- Guards, overflow and accuracy ----

// a guard that fails writes NaN, never the previous model's value.
TEST(FitModelGuards, FailedGuardsGiveNaN) {
    // constant y with a0: SST = 0 exactly (centred sum about the corrected mean)
    {
        Session s;
        RealVec x = {1, 2, 3, 4, 5}, y(5, 0.1L);
        FillDataSet(s, {x}, y);
        SetLinearModel(s, true);
        // R² and adjusted R² are preset so that becoming NaN shows they were overwritten, not kept
        // from the previous fit.
        s.Stats.RSquare = 0.75L;
        s.Stats.AdjRSquare = 0.5L;
        FitModel(s, true, true);
        EXPECT_EQ(s.Stats.SST, 0);
        EXPECT_TRUE(std::isnan(s.Stats.RSquare));
        EXPECT_TRUE(std::isnan(s.Stats.AdjRSquare));
        EXPECT_EQ(s.Stats.PearsonR, 0);
    }
    // all training weights 0: no weight sum
    {
        Session s;
        RealVec x = {1, 2, 3, 4, 5}, y = {1, 3, 2, 5, 4};
        FillDataSet(s, {x}, y, {0, 0, 0, 0, 0});
        SetLinearModel(s, true);
        // Presets of 1 show the zero weight sum overwrites each of them with NaN; DfTotal −1 is
        // the weight sum 0 minus 1 for a0.
        s.Stats.RMSE = s.Stats.RRMSE = s.Stats.MeanCorrection = s.Stats.StdErrorSE = 1;
        FitModel(s, true, true);
        EXPECT_EQ(s.Stats.SumW, 0);
        EXPECT_TRUE(std::isnan(s.Stats.RMSE));
        EXPECT_TRUE(std::isnan(s.Stats.RRMSE));
        EXPECT_TRUE(std::isnan(s.Stats.MeanCorrection));
        EXPECT_TRUE(std::isnan(s.Stats.StdErrorSE));  // x = −2
        EXPECT_TRUE(std::isnan(s.Stats.SST));
        EXPECT_TRUE(std::isnan(s.Stats.MeanResidual));  // nothing can be estimated
        EXPECT_EQ(s.Stats.PearsonR, 0);
        EXPECT_EQ(s.Stats.DfTotal, -1);
    }
    // P = 1 (a0 only): DfRegression = 0 → MSR and F NaN
    {
        Session s;
        RealVec x = {1, 2, 3, 4, 5}, y = {1, 3, 2, 5, 4};
        FillDataSet(s, {x}, y);
        SetModel(s, {}, true);
        s.Stats.MSR = s.Stats.FComputed = 5;
        FitModel(s, true, true);
        // With only a0 its estimate is the mean of y, (1 + 3 + 2 + 5 + 4)/5 = 3.
        EXPECT_EQ(s.Model.Coef[1], 3);
        EXPECT_EQ(s.Stats.DfRegression, 0);
        EXPECT_TRUE(std::isnan(s.Stats.MSR));
        EXPECT_TRUE(std::isnan(s.Stats.FComputed));
        EXPECT_EQ(s.Stats.RSquare, 0);  // SSR ≈ 0, clamped or exactly 0
        EXPECT_EQ(s.Stats.AdjRSquare, 0);
    }
    // DfError = 0 (as many coefficients as the weight sum allows) → MSE and F NaN
    {
        Session s;
        RealVec x = {1, 2, 3}, y = {1, 3, 2};
        // Three rows with a0 and two predictors: DfTotal 3 − 1 = 2, DfRegression 2, so DfError is
        // 0.
        FillDataSet(s, {x, {0.5L, -1, 4}}, y);
        SetLinearModel(s, true);
        s.Stats.MSE = s.Stats.FComputed = s.Stats.AdjRSquare = s.Stats.StdErrorSE = 5;
        FitModel(s, true, true);
        EXPECT_EQ(s.Stats.DfError, 0);
        EXPECT_TRUE(std::isnan(s.Stats.MSE));
        EXPECT_TRUE(std::isnan(s.Stats.FComputed));
        EXPECT_TRUE(std::isnan(s.Stats.AdjRSquare));  // E = 0
        EXPECT_TRUE(std::isnan(s.Stats.StdErrorSE));  // x = 0
    }
    // perfect fit: MSE = 0 → F infinite
    {
        Session s;
        // y = 2x + 1 with no rounding, so SSE is exactly 0; MSE 0 then gives a positive infinite F
        // rather than NaN.
        RealVec x = {1, 2, 3, 4}, y = {3, 5, 7, 9};
        FillDataSet(s, {x}, y);
        SetLinearModel(s, true);
        FitModel(s, true, true);
        EXPECT_EQ(s.Stats.SSE, 0);
        EXPECT_EQ(s.Stats.MSE, 0);
        EXPECT_TRUE(std::isinf(s.Stats.FComputed) && s.Stats.FComputed > 0);
        EXPECT_EQ(s.Stats.RSquare, 1);
        EXPECT_EQ(s.Stats.StdErrorSE, 0);
    }
}

// DfTotal in 64 bits, half to even, clamped.
TEST(FitModelGuards, DfTotalRoundsHalfToEvenAndClamps) {
    struct Row {
        // SumW is 4·w; with w = 1e9 even 4e9 − 1 is beyond INT32_MAX, so those rows must clamp.
        Real w;  // every one of the 4 training rows has this weight
        bool a0;
        int32_t df;
    };
    const Row rows[] = {{0.625L, true, 2},   // SumW 2.5 → 1.5 → 2
                        {0.875L, true, 2},   // 3.5 → 2.5 → 2
                        {1.125L, true, 4},   // 4.5 → 3.5 → 4
                        {0.625L, false, 2},  // 2.5 → 2
                        {1e9L, true, INT32_MAX}, {1e15L, false, INT32_MAX}};
    for (const Row& r : rows) {
        Session s;
        RealVec x = {1, 2, 3, 4}, y = {1, 3, 2, 5};
        FillDataSet(s, {x}, y, RealVec(4, r.w));
        SetLinearModel(s, r.a0);
        FitModel(s, true, true);
        EXPECT_EQ(s.Stats.DfTotal, r.df) << D(r.w);
        // One slope is fitted in both models, so DfError trails DfTotal by 1, also at the clamp.
        EXPECT_EQ(s.Stats.DfError, r.df == INT32_MAX ? INT32_MAX - 1 : r.df - 1);
    }
}

// the single-coefficient model without a0 whose Σw·x² is far below 1: the pivot test judges the
// scaled matrix, so the coefficient is Σxy/Σx² whatever the units.
TEST(FitModelGuards, SmallColumnsAreInvertedWhateverTheirUnits) {
    Session s;
    // Σxy = 1e-5 + 4e-5 − 3e-5 = 2e-5, so the slope is 2e-5/6e-10 ≈ 33333 and the inverse diagonal
    // 1/6e-10 ≈ 1.67e9.
    RealVec x = {1e-5L, 2e-5L, -1e-5L}, y = {1, 2, 3};  // Σx² = 6e-10
    FillDataSet(s, {x}, y);
    SetLinearModel(s, false);
    FitModel(s, true, true);
    EXPECT_NEAR(D(s.Model.Coef[2]), (1e-5 + 4e-5 - 3e-5) / 6e-10, 1e-6);
    EXPECT_NEAR(D(s.Model.NormalMatrix(2, 2)), 1 / 6e-10, 1e-2);
    EXPECT_EQ(s.Model.AliasedCount, 0);
    // a zero column is aliased: coefficient 0
    RealVec x2 = {0, 0, 0};
    // The same session is refilled; with x all zero and no a0 every prediction is 0, so SSE equals
    // ΣwY².
    FillDataSet(s, {x2}, y);
    SetLinearModel(s, false);
    FitModel(s, true, true);
    EXPECT_EQ(s.Model.Coef[2], 0);
    EXPECT_EQ(s.Model.Aliased[2], 1);
    EXPECT_EQ(s.Stats.SSE, s.Stats.SumWY2);
}

// data far from zero. y = 1e8 + (a small dyadic signal), so shifting y by 1e8 is exact and
// the shifted fit is the reference (R² and Pearson's R do not depend on a shift of y with a0).
TEST(FitModelGuards, CentredSumsKeepRSquareForDataFarFromZero) {
    const int n = 200;
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> noise(-512, 512);
    RealVec x(n), y(n), yShift(n);
    for (int i = 0; i < n; ++i) {
        // x moves in steps of 1/128 and the noise in 1/1024, so yShift is a multiple of 1/1024 a
        // few units wide and adding 1e8 needs about 37 significant bits; the ASSERT below confirms
        // the sum is exact.
        x[i] = (i % 17) * 0.25L + i * 0.0078125L;
        yShift[i] = 0.5L * x[i] + noise(rng) / 1024.0L;  // spread about 1
        y[i] = 1e8L + yShift[i];
        ASSERT_EQ(y[i] - 1e8L, yShift[i]);
    }
    Session s, r;
    FillDataSet(s, {x}, y);
    SetLinearModel(s, true);
    FitModel(s, true, true);
    FillDataSet(r, {x}, yShift);
    SetLinearModel(r, true);
    FitModel(r, true, true);
    // The reference R² is kept between 0.3 and 0.99 so the comparison is on a fit that is neither
    // pure noise nor nearly exact.
    ASSERT_GT(D(r.Stats.RSquare), 0.3);
    ASSERT_LT(D(r.Stats.RSquare), 0.99);
    EXPECT_NEAR(D(s.Stats.RSquare), D(r.Stats.RSquare), 1e-11);
    EXPECT_NEAR(D(s.Stats.PearsonR), D(r.Stats.PearsonR), 1e-11);
    EXPECT_NEAR(D(s.Stats.SST), D(r.Stats.SST), 1e-8 * D(r.Stats.SST));
    EXPECT_NEAR(D(s.Stats.SSE), D(r.Stats.SSE), 1e-8 * D(r.Stats.SSE));
    EXPECT_NEAR(D(s.Stats.FComputed), D(r.Stats.FComputed), 1e-8 * D(r.Stats.FComputed));
    // The one-pass form SumWY2 − (SumWY)²/SumW has lost most digits here.
    const Real onePass = s.Stats.SumWY2 - s.Stats.MeanCorrection;
    const double onePassRelErr = std::fabs(D((onePass - r.Stats.SST) / r.Stats.SST));
    RecordProperty("OnePassSstRelativeError", std::to_string(onePassRelErr));
    EXPECT_GT(onePassRelErr, 1e-6);
}

// ---- Weighted fits ----

// Integer weights equal replicated rows.
TEST(FitModelWeighted, IntegerWeightsEqualReplicatedRows) {
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> u(-3, 3);
    std::uniform_int_distribution<int> wi(1, 4);
    const int n = 25;
    RealVec x1(n), x2(n), y(n), w(n);
    RealVec rx1, rx2, ry;
    for (int i = 0; i < n; ++i) {
        x1[i] = u(rng);
        x2[i] = u(rng) * 10;
        y[i] = 2 + 0.5L * x1[i] - 0.25L * x2[i] + u(rng);
        w[i] = wi(rng);
        // Each row is also copied w times into rx1, rx2 and ry, so the two sessions pose the same
        // least-squares problem.
        for (int c = 0; c < static_cast<int>(w[i]); ++c) {
            rx1.push_back(x1[i]);
            rx2.push_back(x2[i]);
            ry.push_back(y[i]);
        }
    }
    for (bool a0 : {true, false}) {
        Session a, b;
        FillDataSet(a, {x1, x2}, y, w);
        SetLinearModel(a, a0);
        FitModel(a, true, true);
        FillDataSet(b, {rx1, rx2}, ry);
        SetLinearModel(b, a0);
        FitModel(b, true, true);
        const auto rel = [](Real p, Real q) { return D(std::fabs(p - q) / std::fabs(q)); };
        // Two predictors end at coefficient 3; FirstCoef is 1 with a0 and 2 without.
        for (int k = a.Model.FirstCoef; k <= 3; ++k)
            EXPECT_LT(rel(a.Model.Coef[k], b.Model.Coef[k]), 1e-15) << k;
        EXPECT_EQ(a.Stats.SumW, static_cast<Real>(ry.size()));
        EXPECT_EQ(a.Stats.DfTotal, b.Stats.DfTotal);
        EXPECT_EQ(a.Stats.DfError, b.Stats.DfError);
        EXPECT_LT(rel(a.Stats.SSE, b.Stats.SSE), 1e-14);
        EXPECT_LT(rel(a.Stats.RMSE, b.Stats.RMSE), 1e-14);
        EXPECT_LT(rel(a.Stats.RSquare, b.Stats.RSquare), 1e-15);
        EXPECT_LT(rel(a.Stats.AdjRSquare, b.Stats.AdjRSquare), 1e-15);
        EXPECT_LT(rel(a.Stats.StdErrorSE, b.Stats.StdErrorSE), 1e-14);
        EXPECT_LT(rel(a.Stats.FComputed, b.Stats.FComputed), 1e-13);
        EXPECT_LT(rel(a.Stats.PearsonR, b.Stats.PearsonR), 1e-15);
        for (int k = a.Model.FirstCoef; k <= 3; ++k)
            EXPECT_LT(rel(a.Model.NormalMatrix(k, k), b.Model.NormalMatrix(k, k)), 1e-14);
    }
}

// Reference numbers computed outside the project with R 4.2.2 (Debian r-base-core):
//   x1 <- c(1.0, 2.0, 3.5, 4.0, 5.5, 6.0, 7.25, 8.0, 9.5, 10.0, 11.0, 12.5)
//   x2 <- c(0.3, -1.2, 2.2, 0.8, -0.5, 1.9, 3.1, -2.0, 0.0, 1.4, 2.7, -0.9)
//   y  <- c(3.1, 2.2, 7.9, 7.0, 6.3, 10.4, 13.9, 5.2, 11.8, 14.1, 17.0, 12.2)
//   w  <- c(1, 2, 0.5, 1.5, 1, 0.25, 0.75, 2, 1, 1.25, 0.5, 0.25)
//   w  <- w * length(y) / sum(w)      # rescaled to sum to n (= 12; already the case)
//   s <- summary(lm(y ~ x1 + x2, weights = w)); options(digits = 17)
//   coef(s); s$sigma; s$r.squared; s$adj.r.squared; s$fstatistic; anova(...)
//   and the same for lm(y ~ 0 + x1 + x2, weights = w) (uncentred R², F on 2 and 10 df).
TEST(FitModelWeighted, MatchesRWeightedLeastSquares) {
    const RealVec x1 = {1.0, 2.0, 3.5, 4.0, 5.5, 6.0, 7.25, 8.0, 9.5, 10.0, 11.0, 12.5};
    const RealVec x2 = {0.3L, -1.2L, 2.2L, 0.8L, -0.5L, 1.9L, 3.1L, -2.0L, 0.0L, 1.4L, 2.7L, -0.9L};
    const RealVec y = {3.1L,  2.2L, 7.9L,  7.0L,  6.3L,  10.4L,
                       13.9L, 5.2L, 11.8L, 14.1L, 17.0L, 12.2L};
    const RealVec w = {1, 2, 0.5L, 1.5L, 1, 0.25L, 0.75L, 2, 1, 1.25L, 0.5L, 0.25L};
    // R reads the decimal texts as doubles: give the fit the same doubles.
    auto asDouble = [](RealVec v) {
        for (auto& e : v) e = static_cast<double>(e);
        return v;
    };
    const auto rel = [](Real p, double q) { return std::fabs(D(p) - q) / std::fabs(q); };
    {
        Session s;
        FillDataSet(s, {asDouble(x1), asDouble(x2)}, asDouble(y), w);
        SetLinearModel(s, true);
        FitModel(s, true, true);
        const double coef[] = {1.84646774172794337, 0.94814380583451296, 1.74822548565360303};
        const double se[] = {0.375097084913110557, 0.055323957036978337, 0.117825225054689814};
        for (int k = 1; k <= 3; ++k) {
            EXPECT_LT(rel(s.Model.Coef[k], coef[k - 1]), 1e-13) << k;
            // After the fit NormalMatrix holds the inverse, so the standard error is the square
            // root of its diagonal entry times the residual SD.
            const Real sek = SqrtViaDouble(s.Model.NormalMatrix(k, k)) * s.Stats.StdErrorSE;
            EXPECT_LT(rel(sek, se[k - 1]), 1e-13) << k;
        }
        EXPECT_LT(rel(s.Stats.StdErrorSE, 0.62370591150108201), 1e-13);
        EXPECT_LT(rel(s.Stats.RSquare, 0.98564187759330679), 1e-14);
        EXPECT_LT(rel(s.Stats.AdjRSquare, 0.98245118372515272), 1e-14);
        EXPECT_LT(rel(s.Stats.FComputed, 308.91145259370989606), 1e-12);
        EXPECT_LT(rel(s.Stats.SSE, 3.5010815763726), 1e-12);
        // The reference ANOVA splits SSR into an x1 row and an x2 row; their sum is the model SSR.
        EXPECT_LT(rel(s.Stats.SSR, 154.6984339621410 + 85.6402761281532), 1e-12);
        EXPECT_LT(rel(s.Stats.MSE, 0.3890090640414), 1e-12);
        EXPECT_EQ(s.Stats.DfRegression, 2);
        // 12 rows minus 3 coefficients leave 9 error degrees of freedom; since the weights sum to
        // 12, the weight-sum count and the row count agree.
        EXPECT_EQ(s.Stats.DfError, 9);
    }
    {
        Session s;
        FillDataSet(s, {asDouble(x1), asDouble(x2)}, asDouble(y), w);
        SetLinearModel(s, false);
        FitModel(s, true, true);
        const double coef[] = {1.1868629187823831, 1.6823209327915516};
        const double se[] = {0.048542500114496935, 0.213401352667938082};
        for (int k = 2; k <= 3; ++k) {
            EXPECT_LT(rel(s.Model.Coef[k], coef[k - 2]), 1e-13) << k;
            const Real sek = SqrtViaDouble(s.Model.NormalMatrix(k, k)) * s.Stats.StdErrorSE;
            EXPECT_LT(rel(sek, se[k - 2]), 1e-13) << k;
        }
        EXPECT_LT(rel(s.Stats.StdErrorSE, 1.13700031035743376), 1e-13);
        EXPECT_LT(rel(s.Stats.RSquare, 0.98652206629913308), 1e-14);
        EXPECT_LT(rel(s.Stats.FComputed, 365.97674695331085104), 1e-12);
        EXPECT_EQ(s.Stats.DfRegression, 2);
        EXPECT_EQ(s.Stats.DfError, 10);
        // The reference adjusted R² without a0 uses (SumW − 1)/(SumW − P + 1) = 11/10; R's uses
        // n/(n − p) = 12/10, so it is checked against the reference formula instead.
        EXPECT_NEAR(D(s.Stats.AdjRSquare), D(1 - (1 - s.Stats.RSquare) * 11 / 10), 1e-17);
    }
}

// ---- Bit identity of the solving fit against the reference sequence ----

TEST(FitModel, SolveIsBitIdenticalToThePlainSequence) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> u(-5, 5), uw(0.1, 2);
    for (int fc = 1; fc <= 2; ++fc)
        for (int P : {2, 3, 6, 11}) {
            // Of 150 rows the last 30 are test rows, so every sum below runs over rows 1..120
            // only.
            const int N = 150, n = 120;
            std::vector<RealVec> xs(P - 1, RealVec(N));
            RealVec y(N), w(N);
            for (int i = 0; i < N; ++i) {
                for (auto& c : xs) c[i] = u(rng);
                y[i] = u(rng) * 3 + xs[0][i];
                w[i] = uw(rng);
            }
            Session s;
            FillDataSet(s, xs, y, w, N - n);
            SetLinearModel(s, fc == 1);
            FitModel(s, true, true);
            // the reference sequence with plain loops: weighted means (with a0), products of the
            // shifted columns x − mean over the training rows, then the solve
            const Matrix& X = s.Model.DesignX;
            const RealVec& W = s.Data.Weights;
            const RealVec& Y = s.Data.YValues;
            std::vector<Real> mean(P + 1, 0);
            Real meanY = 0;
            Matrix A(P + 1, P + 1, 0.0L);
            std::vector<Real> b(1000, 0), c(1000, 0);
            // With a0, row and column 1 hold Σw and what each column sum keeps after subtracting
            // Σw times its shifted mean; without a0 the means stay 0 and the products below are
            // uncentred.
            if (fc == 1) {
                Real sw = 0, sy = 0;
                for (int k = 1; k <= n; ++k) {
                    sw = sw + W[k];
                    sy = sy + W[k] * Y[k];
                }
                A(1, 1) = sw;
                for (int j = 2; j <= P; ++j) {
                    Real sx = 0;
                    for (int k = 1; k <= n; ++k) sx = sx + W[k] * X(k, j);
                    mean[j] = ShiftOfMean(sx / sw);
                    A(1, j) = A(j, 1) = sx - sw * mean[j];
                }
                meanY = ShiftOfMean(sy / sw);
                b[1] = sy - sw * meanY;
            }
            for (int i = std::max(fc, 2); i <= P; ++i) {
                for (int j = i; j <= P; ++j) {
                    Real acc = 0;
                    for (int k = 1; k <= n; ++k)
                        acc = acc + (W[k] * (X(k, i) - mean[i])) * (X(k, j) - mean[j]);
                    A(i, j) = A(j, i) = acc;
                }
                Real acc = 0;
                for (int k = 1; k <= n; ++k)
                    acc = acc + (W[k] * (X(k, i) - mean[i])) * (Y[k] - meanY);
                b[i] = acc;
            }
            LinalgWorkspace ws;
            std::vector<uint8_t> aliased(1000, 0);
            // The flag is true only for the one-coefficient model without a0.
            SolveNormalEquations(A, b, mean, meanY, c, P, fc, P == 2 && fc == 2, P + 1, ws,
                                 aliased);
            for (int k = fc; k <= P; ++k) {
                // Coefficients, XtWY and the matrix the solve leaves in A must match the fit bit
                // for bit over the block fc..P.
                ASSERT_TRUE(SameBits(s.Model.Coef[k], c[k])) << "P=" << P << " fc=" << fc;
                ASSERT_TRUE(SameBits(s.Model.XtWY[k], b[k]));
                for (int j = fc; j <= P; ++j)
                    ASSERT_TRUE(SameBits(s.Model.NormalMatrix(k, j), A(k, j)));
            }
        }
}

TEST(FitModel, RedimensionsDesignXAndNormalMatrixKeepingContents) {
    Session s;
    LineData(s, 10);
    SetLinearModel(s, true);
    // DesignX is made wider than needed, with a stray 77, and NormalMatrix smaller and filled with
    // 5, to show the fit reshapes both.
    s.Model.DesignX.resizeKeep(11, 6);  // wider than P + 1
    s.Model.DesignX(3, 5) = 77;
    s.Model.NormalMatrix.resize(2, 2, 5.0L);
    FitModel(s, true, true);
    // DesignX becomes (n + 1) × (P + 1) = 11 × 3 for 10 rows and a0 plus a slope, with row 4's x
    // in column 2.
    EXPECT_EQ(s.Model.DesignX.cols(), 3u);
    EXPECT_EQ(s.Model.DesignX.rows(), 11u);
    EXPECT_EQ(s.Model.NormalMatrix.rows(), 3u);
    EXPECT_EQ(s.Model.DesignX(4, 2), 4);
    // Old entries are kept when NormalMatrix grows to 3 × 3, and index 0 lies outside the 1-based
    // block the fit writes, so 5 survives there.
    EXPECT_EQ(s.Model.NormalMatrix(0, 0), 5);  // kept (outside the block)
    EXPECT_TRUE(s.Model.DesignXt.empty());     // not filled
}

TEST(FitModel, MinAbsCoefRules) {
    Session s;
    RealVec y = {1, 2, 3, 4, 5, 6};
    FillDataSet(s, {y, y, y}, y);
    SetLinearModel(s, true);
    FitModel(s, true, true);
    // Coefficients 1..4 are set by hand and only evaluated, so MinAbsCoef comes straight from
    // these values.
    const auto setAndEval = [&](Real a, Real b, Real c, Real d) {
        s.Model.Coef[1] = a;
        s.Model.Coef[2] = b;
        s.Model.Coef[3] = c;
        s.Model.Coef[4] = d;
        FitModel(s, false, false);
        return s.Stats.MinAbsCoef;
    };
    // min(|3|, |−2|, |5|, |4|) = 2.
    EXPECT_EQ(setAndEval(3, -2, 5, 4), 2);
    EXPECT_EQ(setAndEval(3, NAN, 5, 4), 3);             // a later NaN is passed over
    EXPECT_TRUE(std::isnan(setAndEval(NAN, 1, 2, 3)));  // a NaN first stays
    // MinAbsCoef holds 0.1L, which is not the double 0.1, so EXPECT_DOUBLE_EQ, allowing a few
    // double ulps, replaces an exact check.
    EXPECT_DOUBLE_EQ(setAndEval(-0.1L, 2, 5, 4), 0.1);
}

}  // namespace
}  // namespace velmora
