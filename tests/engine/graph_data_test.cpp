/*
 * Checks the chart data made from residuals and from a fitted session. BuildHistogram bins a
 * residual vector, taking a training-row count and a flag for stacking the remaining rows.
 * GraphKindOfItem maps an item index to a graph kind, and BuildGraph fills the series, titles and
 * legend flags for that kind. The GraphDataTest fixture must call Load before BuildGraph, because
 * Load fills the data set, sets a linear model and fits it, and BuildGraph reads the predictions
 * and statistics that the fit leaves.
 */
#include "engine/graph_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/fit_model.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

// Non-finite residuals, used below to check that bars count only finite values.
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kInf = std::numeric_limits<Real>::infinity();

// Bar centres in order, so a whole histogram can be compared in one assertion.
std::vector<double> Centres(const Histogram& h) {
    std::vector<double> x;
    for (const HistogramBar& b : h.bars) x.push_back(b.x);
    return x;
}
// The first (training) count of each bar, in order.
std::vector<double> Firsts(const Histogram& h) {
    std::vector<double> y;
    for (const HistogramBar& b : h.bars) y.push_back(b.first);
    return y;
}

// Trace: 9 rows give round(√9) = 3 bins over the range 2, so w = 2/3 and the centres run −4/3 to
// 4/3. The bars (−1/3, 1/3] hold −0.2, 0, 0.1 and 0.2, and (1/3, 1] holds 0.4, 0.7 and 1.0.
TEST(Histogram, NineResidualsGiveFiveBars) {
    // m = 3, w = 2/3; −1.0 lies on an edge and counts in the lower bar, the edge at 1.0 does not
    // exceed the largest residual, so an empty bar follows.
    const RealVec r = {-1.0, -0.5, -0.2, 0, 0.1, 0.2, 0.4, 0.7, 1.0};
    // The second argument is the training-row count, here every row, so only the first count is
    // used.
    const Histogram h = BuildHistogram(r, r.size(), false);
    ASSERT_EQ(h.bars.size(), 5u);
    const double w = 2.0 / 3.0;
    const std::vector<double> centres = Centres(h);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(centres[static_cast<size_t>(k)], (k - 2) * w, 1e-15);
    EXPECT_EQ(Firsts(h), (std::vector<double>{1, 1, 4, 3, 0}));
    EXPECT_EQ(h.yCount, 1);
}

// Trace: 4 rows give round(2) = 2, raised to 3; 8 give round(2.83) = 3; 30 give 5; 1000 give
// round(31.6) = 32, cut to 15.
TEST(Histogram, BinCountFollowsTheRowCount) {
    // round(√N) bins between 3 and 15: the width is the range over that count.
    const struct {
        int rows;
        int bins;
    } cases[] = {{4, 3}, {8, 3}, {30, 5}, {1000, 15}};
    for (const auto& c : cases) {
        RealVec r(static_cast<size_t>(c.rows));
        // Shifting by 0.37·rows puts zero inside the range, which is rows − 1; for 30 rows that is
        // −11.1 to 17.9, a width of 29/5 = 5.8.
        for (int i = 0; i < c.rows; ++i) r[static_cast<size_t>(i)] = i - 0.37L * c.rows;
        const Histogram h = BuildHistogram(r, r.size(), false);
        const double range = static_cast<double>(r.back() - r.front());
        EXPECT_DOUBLE_EQ(h.width, range / c.bins) << c.rows;
        double total = 0;
        for (const HistogramBar& b : h.bars) total += b.first;
        // Each residual lands in exactly one bar, so the counts add up to the row count.
        EXPECT_EQ(total, c.rows);
        // Centres are whole multiples of the width and 0 is one of them.
        for (const HistogramBar& b : h.bars)
            EXPECT_NEAR(b.x / h.width, std::round(b.x / h.width), 1e-9);
    }
}

TEST(Histogram, TestRowsStackInTheSecondCount) {
    const RealVec r = {-1.0, -0.5, -0.2, 0, 0.1, 0.2, 0.4, 0.7, 1.0};
    // With 6 training rows and stacking on, 0.4, 0.7 and 1.0 move from the first count of the bar
    // centred at 2/3 into its second count.
    const Histogram h = BuildHistogram(r, 6, true);  // the last three are test rows
    // Stacking gives two counts per bar, where the unstacked histograms report one.
    EXPECT_EQ(h.yCount, 2);
    EXPECT_EQ(Firsts(h), (std::vector<double>{1, 1, 4, 0, 0}));
    std::vector<double> second;
    for (const HistogramBar& b : h.bars) second.push_back(b.second);
    EXPECT_EQ(second, (std::vector<double>{0, 0, 0, 3, 0}));
}

// Here the range is 3.6, so w = 1.2; the test expects an empty leading bar at −1.2, then a bar
// centred exactly at 0.
TEST(Histogram, SmallestResidualNearZeroStartsBelowZero) {
    // The smallest residual lies in (−w/2, 0]: the first bar is the empty one at −w.
    const RealVec r = {-0.1, 0.5, 1.0, 2.0, 3.0, 3.5, 2.5, 0.9, 1.4};
    const Histogram h = BuildHistogram(r, r.size(), false);
    ASSERT_FALSE(h.bars.empty());
    EXPECT_NEAR(h.bars[0].x, -h.width, 1e-15);
    EXPECT_EQ(h.bars[0].first, 0);
    EXPECT_EQ(h.bars[1].x, 0);
}

TEST(Histogram, ResidualsFarFromZeroEnd) {
    // Cases that never ended when edges were stepped by repeated addition.
    struct Case {
        const char* what;
        RealVec r;
        size_t maxBars;
    };
    RealVec farAbove, farBelow, huge;
    for (int i = 0; i < 100; ++i) {
        // Trace: the values are 2e5 ± 0.05 in steps of 0.01, so 100 rows give 10 bins of width
        // 0.01, and the bound of 13 bars allows for the edges.
        farAbove.push_back(2e5L + (i % 11 - 5) * 0.01L);
        farBelow.push_back(-2e5L + (i % 11 - 5) * 0.01L);
        // The spread of 99 is tiny beside the magnitude of 1e17.
        huge.push_back(1e17L + i);
    }
    const Case cases[] = {
        {"all equal", RealVec(50, 3.25L), 1},
        {"all zero", RealVec(50, 0.0L), 1},
        {"above zero", farAbove, 13},
        {"below zero", farBelow, 13},
        {"tiny spread far out", huge, 13},
        {"not a number", RealVec(10, kNaN), 0},
        {"infinite range", {-kInf, 1, 2, kInf, 3, 4}, 6},
        {"overflowing range", {-1e308L, 1e308L, 0, 1, 2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Histogram h = BuildHistogram(c.r, c.r.size(), false);
        // A NaN-only input must give no bars at all; the infinite values must not widen the bins
        // beyond the bound.
        EXPECT_LE(h.bars.size(), c.maxBars);
        double total = 0;
        for (const HistogramBar& b : h.bars) total += b.first;
        size_t finite = 0;
        for (Real v : c.r) finite += std::isfinite(v) ? 1 : 0;
        // Only finite values are counted, so the totals exclude NaN and the infinities.
        EXPECT_EQ(total, static_cast<double>(finite));
    }
    // Above zero the first bar holds the smallest residual.
    const Histogram above = BuildHistogram(farAbove, farAbove.size(), false);
    ASSERT_FALSE(above.bars.empty());
    EXPECT_GT(above.bars[0].first, 0);
    // The smallest value here is 2e5 − 0.05, and the first bar must lie within one width of it.
    EXPECT_NEAR(above.bars[0].x, 2e5 - 0.05, above.width);
    // All equal: one bar at that value.
    const Histogram equal = BuildHistogram(RealVec(50, 3.25L), 50, false);
    // With zero range the single bar holds every row at the value itself, with no second count.
    EXPECT_EQ(equal.bars[0], (HistogramBar{3.25, 50, 0}));
}

TEST(GraphKinds, ItemIndexMapsToKind) {
    EXPECT_EQ(GraphKindOfItem(2, 0), GraphKind::FitLine);
    EXPECT_EQ(GraphKindOfItem(2, 1), GraphKind::ObservedVsPredicted);
    // With first argument 2, item 0 is FitLine and every later kind sits one index higher than
    // with first argument 3.
    EXPECT_EQ(GraphKindOfItem(2, 5), GraphKind::QuantilePlot);
    EXPECT_EQ(GraphKindOfItem(2, 6), GraphKind::None);
    EXPECT_EQ(GraphKindOfItem(3, 0), GraphKind::ObservedVsPredicted);
    EXPECT_EQ(GraphKindOfItem(3, 4), GraphKind::QuantilePlot);
    EXPECT_EQ(GraphKindOfItem(3, 5), GraphKind::None);
    // Negative indexes and indexes past the quantile plot map to None.
    EXPECT_EQ(GraphKindOfItem(3, -1), GraphKind::None);
}

class GraphDataTest : public ::testing::Test {
  protected:
    // y = 1 + 2x with a wobble, x = 1..12; the last `testCount` rows are test rows.
    void Load(int32_t testCount, bool withA0 = true) {
        RealVec x, y;
        const Real wobble[] = {0.3, -0.2, 0.1, -0.4, 0.25, 0.05, -0.15, 0.2, -0.1, 0.35, -0.3, 0.0};
        for (int i = 1; i <= 12; ++i) {
            x.push_back(i);
            y.push_back(1 + 2 * i + wobble[i - 1]);
        }
        engine_test::FillDataSet(s, {x}, y, {}, testCount);
        engine_test::SetLinearModel(s, withA0);
        FitModel(s, true, true);
    }
    // Rows are numbered from 1, as in the loops over 1..12 below.
    Real Residual(int32_t i) const { return s.Data.YValues[i] - s.Stats.YPredicted[i]; }
    Session s;
};

TEST_F(GraphDataTest, FitLineDrawsDataAndCurve) {
    Load(0);
    const GraphData g = BuildGraph(s, 0);
    EXPECT_EQ(g.kind, GraphKind::FitLine);
    EXPECT_EQ(g.bottomTitle, "x");
    EXPECT_EQ(g.leftTitle, "y");
    EXPECT_TRUE(g.fitLineInLegend);
    EXPECT_FALSE(g.fitActive);
    EXPECT_FALSE(g.titleVisible);
    ASSERT_EQ(g.dataset.size(), 12u);
    // Row arrays start at 1, so dataset[3] is row 4 with x = 4.
    EXPECT_EQ(g.dataset[3], (ChartPoint{4.0, static_cast<double>(s.Data.YValues[4])}));
    EXPECT_TRUE(g.testData.empty());
    // Trace: 501 points from x = 1 to 12 step 11/500 = 0.022, so point 250 lies at 1 + 250·0.022 =
    // 6.5.
    ASSERT_EQ(g.fitLine.size(), 501u);
    // Coef[1] is the constant and Coef[2] the slope here.
    const double a0 = static_cast<double>(s.Model.Coef[1]),
                 a1 = static_cast<double>(s.Model.Coef[2]);
    EXPECT_DOUBLE_EQ(g.fitLine.front().x, 1.0);
    EXPECT_DOUBLE_EQ(g.fitLine.back().x, 12.0);
    EXPECT_NEAR(g.fitLine[250].x, 6.5, 1e-15);
    EXPECT_NEAR(g.fitLine[250].y, a0 + a1 * 6.5, 1e-12);
}

TEST_F(GraphDataTest, FitLineWithoutConstant) {
    Load(0, false);
    const GraphData g = BuildGraph(s, 0);
    const double a1 = static_cast<double>(s.Model.Coef[2]);
    // Without a constant, the last point at x = 12 is the slope times 12.
    EXPECT_NEAR(g.fitLine[500].y, a1 * 12, 1e-12);
}

TEST_F(GraphDataTest, TestRowsGoToTheirOwnSeries) {
    // With 4 test rows, rows 9 to 12 are test rows and 8 rows remain for training.
    Load(4);
    const GraphData fit = BuildGraph(s, 0);
    EXPECT_EQ(fit.dataset.size(), 8u);
    EXPECT_EQ(fit.testData.size(), 4u);
    EXPECT_TRUE(fit.testInLegend);

    const GraphData ovp = BuildGraph(s, 1);
    EXPECT_EQ(ovp.kind, GraphKind::ObservedVsPredicted);
    EXPECT_EQ(ovp.bottomTitle, "y (predicted)");
    EXPECT_EQ(ovp.leftTitle, "y (observed)");
    // The name apart from the words after it, for a window that must cut the name to fit.
    EXPECT_EQ(ovp.bottomName, "y");
    EXPECT_EQ(ovp.bottomWords, " (predicted)");
    EXPECT_EQ(ovp.leftName, "y");
    EXPECT_EQ(ovp.leftWords, " (observed)");
    EXPECT_EQ(fit.bottomName + fit.bottomWords, "x");
    EXPECT_FALSE(ovp.fitLineInLegend);
    EXPECT_TRUE(ovp.fitActive);
    ASSERT_EQ(ovp.testData.size(), 4u);
    // The first test point is row 9, plotted as (predicted, observed).
    EXPECT_EQ(ovp.testData[0], (ChartPoint{static_cast<double>(s.Stats.YPredicted[9]),
                                           static_cast<double>(s.Data.YValues[9])}));
    // The diagonal spans the predicted and observed values together.
    const double lo = std::min(s.Stats.YPredMin, s.Stats.YMin);
    const double hi = std::max(s.Stats.YPredMax, s.Stats.YMax);
    EXPECT_EQ(ovp.fit, (ChartPoints{{lo, lo}, {hi, hi}}));

    // The quantile plot takes the training residuals only.
    const GraphData qq = BuildGraph(s, 5);
    EXPECT_EQ(qq.dataset.size(), 8u);
    EXPECT_TRUE(qq.testData.empty());

    // Histogram: test rows stack.
    const GraphData hist = BuildGraph(s, 4);
    EXPECT_EQ(hist.histogram.yCount, 2);
    double first = 0, second = 0;
    for (const HistogramBar& b : hist.histogram.bars) {
        first += b.first;
        second += b.second;
    }
    EXPECT_EQ(first, 8);
    EXPECT_EQ(second, 4);
    EXPECT_EQ(hist.bottomTitle, "y (Residuals)");
    EXPECT_EQ(hist.leftTitle, "Instances");
}

TEST_F(GraphDataTest, ResidualGraphs) {
    Load(0);
    const GraphData res = BuildGraph(s, 2);
    EXPECT_EQ(res.kind, GraphKind::Residuals);
    EXPECT_EQ(res.leftTitle, "Residuals");
    ASSERT_EQ(res.dataset.size(), 12u);
    EXPECT_EQ(res.dataset[0].y, static_cast<double>(Residual(1)));
    // Item 2 draws a zero line across the range of the predictions.
    EXPECT_EQ(res.fit, (ChartPoints{{s.Stats.YPredMin, 0}, {s.Stats.YPredMax, 0}}));

    const GraphData std = BuildGraph(s, 3);
    EXPECT_EQ(std.leftTitle, "Standardized Residuals");
    // Weighted standard deviation with divisor SumW − 1 (all weights 1 here).
    Real ss = 0;
    for (int32_t i = 1; i <= 12; ++i) {
        const Real d = Residual(i) - s.Stats.MeanResidual;
        ss += d * d;
    }
    // Trace: twelve rows with weight 1 make SumW − 1 = 11.
    const Real sd = std::sqrt(ss / 11);
    EXPECT_NEAR(static_cast<double>(s.Stats.ResidualSD), static_cast<double>(sd), 1e-15);
    // dataset[5] is row 6.
    EXPECT_NEAR(std.dataset[5].y, static_cast<double>(Residual(6) / sd), 1e-14);
}

TEST_F(GraphDataTest, ExactFitLeavesStandardizedResidualsEmpty) {
    engine_test::FillDataSet(s, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                             {3, 5, 7, 9, 11, 13, 15, 17, 19, 21});
    engine_test::SetLinearModel(s, true);
    FitModel(s, true, true);
    // Setting the predictions equal to the observations makes every residual exactly zero,
    // whatever rounding the fit left, so the spread is zero.
    for (int32_t i = 1; i <= 10; ++i) s.Stats.YPredicted[i] = s.Data.YValues[i];
    s.Stats.MeanResidual = 0;
    const GraphData g = BuildGraph(s, 3);
    // With no spread there are no standardized values, but the zero line still has its two points.
    EXPECT_TRUE(g.dataset.empty());
    EXPECT_EQ(g.fit.size(), 2u);
    // The quantile plot says the tests have nothing to judge, and still draws.
    const GraphData qq = BuildGraph(s, 5);
    EXPECT_TRUE(qq.titleVisible);
    EXPECT_EQ(qq.dataset.size(), 10u);
    EXPECT_EQ(qq.title,
              "The Shapiro-Wilk test gives no verdict: the residuals are all equal.\n\n"
              "The Anderson-Darling test gives no verdict: the residuals are all equal.");
}

TEST_F(GraphDataTest, QuantilePlotCarriesTheVerdicts) {
    Load(0);
    const GraphData g = BuildGraph(s, 5);
    EXPECT_EQ(g.kind, GraphKind::QuantilePlot);
    EXPECT_EQ(g.bottomTitle, "Standard Normal Quantiles");
    EXPECT_EQ(g.leftTitle, "Sample Quantiles");
    EXPECT_TRUE(g.titleVisible);
    EXPECT_TRUE(g.fitActive);
    // Here the reference line is fitLine, with two points, while fit stays empty.
    EXPECT_TRUE(g.fit.empty());
    ASSERT_TRUE(g.hasNormality);
    EXPECT_TRUE(g.normality.shapiroWilk.hasVerdict);
    EXPECT_TRUE(g.normality.andersonDarling.hasVerdict);
    EXPECT_EQ(g.title, g.normality.title);
    ASSERT_EQ(g.dataset.size(), 12u);
    // Sample quantiles must be in ascending order.
    for (size_t i = 1; i < g.dataset.size(); ++i) EXPECT_LE(g.dataset[i - 1].y, g.dataset[i].y);
    EXPECT_EQ(g.fitLine.size(), 2u);
}

TEST_F(GraphDataTest, QuantilePlotOfTwoTrainingRowsSaysWhyThereIsNoVerdict) {
    // Trace: 12 rows with 10 test rows leave 2 training rows, below both tests' minimums of 3 and
    // 8.
    Load(10);
    ASSERT_EQ(s.Data.TrainCount, 2);
    const GraphData g = BuildGraph(s, 5);
    EXPECT_EQ(g.dataset.size(), 2u);
    EXPECT_TRUE(g.titleVisible);
    EXPECT_EQ(g.title,
              "The Shapiro-Wilk test needs 3 to 5000 residuals.\n\n"
              "The Anderson-Darling test needs at least 8 residuals.");
}

TEST_F(GraphDataTest, AnItemWithoutKindDrawsNothing) {
    Load(0);
    // Item 9 maps to None, so nothing is filled and no title shows.
    const GraphData g = BuildGraph(s, 9);
    EXPECT_EQ(g.kind, GraphKind::None);
    EXPECT_TRUE(g.dataset.empty());
    EXPECT_TRUE(g.histogram.bars.empty());
    EXPECT_FALSE(g.titleVisible);
}

}  // namespace
}  // namespace velmora
