/*
 * Turns the fitted session into chart data for the graph window. GraphKindOfItem maps a menu item
 * to a graph kind, and BuildGraph checks that there is a prediction for every row. Build then
 * fills the residual spread, the prediction range, the axis titles, and the points, fit line or
 * histogram for that kind. Build also writes YPredMin, YPredMax and ResidualSD back into the
 * session's statistics, so FitModel's YPredicted and MeanResidual must be current. An exception
 * while building becomes the graph's title instead of propagating.
 */
#include "engine/graph_data.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "catalogue/base_funcs.h"
#include "data/message_text.h"

namespace velmora {

GraphKind GraphKindOfItem(int32_t colCount, int itemIndex) {
    // With exactly two columns (one predictor), item 0 is the fit line and every later item shifts
    // down by one, so item 3 gives kind 2; items below 0 or past QuantilePlot give None.
    const int o = colCount == 2 ? 1 : 0;
    if (o == 1 && itemIndex == 0) return GraphKind::FitLine;
    const int kind = itemIndex - o;
    if (itemIndex < 0 || kind < 0 || kind > static_cast<int>(GraphKind::QuantilePlot))
        return GraphKind::None;
    return static_cast<GraphKind>(kind);
}

namespace {

// Beyond this many widths from 0 neighbouring edges could round together.
constexpr double kMaxEdgeIndex = 1125899906842624.0;  // 2^50
constexpr int kMaxBars = 64;                          // the rules give at most bins + 4

// The square root of the row count, rounded and held to 3..15: 10 rows give 3 bins, 50 give 7, and
// 400 give 15 rather than 20.
int BinCount(size_t rows) {
    const long bins = std::lround(std::sqrt(static_cast<double>(rows)));
    return static_cast<int>(std::clamp(bins, 3L, 15L));
}

}  // namespace

// Bar k is centred on k·w and covers ((k − ½)w, (k + ½)w]. For example, 9 residuals from −0.3 to
// 1.2 give w = 0.5, first = −1 and last = 2, which is 4 bars at −0.5, 0, 0.5 and 1.0.
Histogram BuildHistogram(std::span<const Real> residuals, size_t trainCount, bool testSet) {
    Histogram h;
    h.yCount = testSet ? 2 : 1;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (Real r : residuals) {
        if (!std::isfinite(r)) continue;
        lo = std::min(lo, static_cast<double>(r));
        hi = std::max(hi, static_cast<double>(r));
    }
    if (!(lo <= hi)) return h;  // no finite residual: no bars

    // Indices are 0-based rows, so index trainCount is the first test row; it goes to the second
    // count only with a test set.
    auto add = [&](std::vector<HistogramBar>& bars, size_t bar, size_t row) {
        if (testSet && row >= trainCount)
            bars[bar].second += 1;
        else
            bars[bar].first += 1;
    };
    // The bin count comes from every residual, non-finite ones included.
    const double w = (hi - lo) / BinCount(residuals.size());
    const bool spaced = w > 0 && std::isfinite(w) && std::fabs(lo / w) < kMaxEdgeIndex &&
                        std::fabs(hi / w) < kMaxEdgeIndex;
    // A zero, infinite or too-fine width (all residuals equal, or values too many widths from 0)
    // gives one bar at lo holding every finite residual; width keeps its default.
    if (!spaced) {
        h.bars.assign(1, HistogramBar{lo, 0, 0});
        for (size_t i = 0; i < residuals.size(); ++i)
            if (std::isfinite(residuals[i])) add(h.bars, 0, i);
        return h;
    }
    h.width = w;
    // Upper edge of bar k; the same product for every use, so a value never sits in two bars.
    auto edge = [w](int64_t k) { return (static_cast<double>(k) + 0.5) * w; };
    // The bar holding v: edge(k − 1) < v ≤ edge(k).
    auto barOf = [&](long double v) {
        // The quotient can miss by one near an edge. The loops then step k until edge(k − 1) < v ≤
        // edge(k), using the same edge products as the bar bounds.
        int64_t k = static_cast<int64_t>(std::ceil(static_cast<double>(v) / w - 0.5));
        while (k > INT64_MIN / 2 && v <= edge(k - 1)) --k;
        while (v > edge(k)) ++k;
        return k;
    };
    const int64_t hold = barOf(lo);
    // Whenever any residual is 0 or below, the bars start no higher than −1, so the bar left of
    // zero is always drawn.
    const int64_t first = lo > 0 ? hold : std::min<int64_t>(-1, hold);
    int64_t last = barOf(hi);
    if (!(edge(last) > hi)) ++last;  // the largest value sits on an edge: one empty bar follows
    // Capped at kMaxBars; residuals past the cap are clamped into the last bar below.
    const int64_t count = std::min<int64_t>(last - first + 1, kMaxBars);

    h.bars.resize(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k)
        h.bars[static_cast<size_t>(k)].x = static_cast<double>(first + k) * w;
    for (size_t i = 0; i < residuals.size(); ++i) {
        const Real r = residuals[i];
        if (!std::isfinite(r)) continue;
        const int64_t k = std::clamp<int64_t>(barOf(r) - first, 0, count - 1);
        add(h.bars, static_cast<size_t>(k), i);
    }
    return h;
}

namespace {

constexpr const char* kAxisPredicted = " (predicted)";

// Titles that start with `name` (empty: none) and end with `words`.
void SetBottomTitle(GraphData& g, const std::string& name, std::string words) {
    // The title uses the name as drawn (shortened and quoted), while the whole name and the words
    // are kept apart.
    g.bottomTitle = QuotedText(name, kDrawnNameChars) + words;
    g.bottomName = name;
    g.bottomWords = std::move(words);
}

void SetLeftTitle(GraphData& g, const std::string& name, std::string words) {
    g.leftTitle = QuotedText(name, kDrawnNameChars) + words;
    g.leftName = name;
    g.leftWords = std::move(words);
}

void SetAxisTitles(GraphData& g, const std::string& yName) {
    switch (g.kind) {
        case GraphKind::ObservedVsPredicted:
            SetBottomTitle(g, yName, kAxisPredicted);
            SetLeftTitle(g, yName, " (observed)");
            break;
        case GraphKind::Residuals:
            SetBottomTitle(g, yName, kAxisPredicted);
            SetLeftTitle(g, {}, "Residuals");
            break;
        case GraphKind::StandardizedResiduals:
            SetBottomTitle(g, yName, kAxisPredicted);
            SetLeftTitle(g, {}, "Standardized Residuals");
            break;
        case GraphKind::Histogram:
            SetBottomTitle(g, yName, " (Residuals)");
            SetLeftTitle(g, {}, "Instances");
            break;
        case GraphKind::QuantilePlot:
            SetBottomTitle(g, {}, "Standard Normal Quantiles");
            SetLeftTitle(g, {}, "Sample Quantiles");
            break;
        default:
            break;
    }
}

// The per-row points: training rows to "Dataset", test rows (with a test set) to "Test data".
template <class YOf>
void RowPoints(const Session& s, GraphData& g, YOf yOf) {
    const int32_t N = s.Data.ObsCount, n = s.Data.TrainCount;
    const bool testSet = s.Settings.TestSetMode;
    // Without a test set, every row 1..N goes to the dataset series.
    const int32_t trainEnd = testSet ? n : N;
    // The reserve is guarded against a negative count, which would otherwise wrap to a huge size.
    g.dataset.reserve(static_cast<size_t>(std::max(trainEnd, 0)));
    for (int32_t i = 1; i <= trainEnd; ++i) g.dataset.push_back(yOf(i));
    if (!testSet) return;
    g.testData.reserve(static_cast<size_t>(std::max(N - n, 0)));
    for (int32_t i = n + 1; i <= N; ++i) g.testData.push_back(yOf(i));
}

void Build(Session& s, GraphData& g) {
    const DataSet& d = s.Data;
    FitStatistics& st = s.Stats;
    const int32_t N = d.ObsCount, n = d.TrainCount;
    auto residual = [&](int32_t i) -> Real { return d.YValues[i] - st.YPredicted[i]; };

    // The ranges and the spread of the training residuals.
    Real sum = 0;
    if (N >= 1) {
        // The prediction range spans all N rows, but the spread only covers training rows 1..n.
        st.YPredMin = st.YPredMax = static_cast<double>(st.YPredicted[1]);
        for (int32_t i = 1; i <= N; ++i) {
            const double yp = static_cast<double>(st.YPredicted[i]);
            st.YPredMin = std::min(st.YPredMin, yp);
            st.YPredMax = std::max(st.YPredMax, yp);
            if (i <= n) {
                const Real dr = residual(i) - st.MeanResidual;
                sum += d.Weights[i] * dr * dr;
            }
        }
    }
    // The spread is √(Σ w·(r − MeanResidual)² / (SumW − 1)); when SumW = 1 the undivided sum is
    // kept, since the divisor would be 0.
    st.ResidualSD = st.SumW != 1 ? std::sqrt(sum / (st.SumW - 1)) : sum;
    // The diagonal and axis range cover both predicted and observed values.
    const double lo = std::min(st.YPredMin, st.YMin);
    const double hi = std::max(st.YPredMax, st.YMax);

    // With one predictor (column 2), the curve is sampled at 501 evenly spaced x from that
    // column's minimum to its maximum as a0 + Σ coef·f(x). For example, a column from 0 to 10
    // gives x = 0, 0.02, …, 10.
    if (g.kind == GraphKind::FitLine) {
        g.fitLineInLegend = true;
        SetBottomTitle(g, d.ColumnNames[2], {});
        SetLeftTitle(g, d.YName, {});
        RowPoints(s, g, [&](int32_t i) {
            return ChartPoint{static_cast<double>(d.DataTable(i, 2)),
                              static_cast<double>(d.YValues[i])};
        });
        const CurrentModel& m = s.Model;
        const Real a = m.FirstCoef == 1 ? m.Coef[1] : 0;
        BaseFuncEvaluator eval(s);
        const Real x0 = d.ColMin[2], span = d.ColMax[2] - d.ColMin[2];
        g.fitLine.reserve(501);
        for (int j = 0; j <= 500; ++j) {
            const Real x = x0 + span * j / 500;
            Real y = a;
            for (int32_t t = 2; t <= m.CoefCount; ++t)
                y += m.Coef[static_cast<size_t>(t)] * eval.Value(m.TermFuncs(t, 1), x);
            g.fitLine.push_back({static_cast<double>(x), static_cast<double>(y)});
        }
        return;
    }

    SetAxisTitles(g, d.YName);
    g.fitActive = true;
    switch (g.kind) {
        case GraphKind::ObservedVsPredicted:
            // The y = x line over the combined range: points on it are predicted exactly.
            g.fit = {{lo, lo}, {hi, hi}};
            RowPoints(s, g, [&](int32_t i) {
                return ChartPoint{static_cast<double>(st.YPredicted[i]),
                                  static_cast<double>(d.YValues[i])};
            });
            break;
        case GraphKind::Residuals:
            g.fit = {{st.YPredMin, 0}, {st.YPredMax, 0}};
            RowPoints(s, g, [&](int32_t i) {
                return ChartPoint{static_cast<double>(st.YPredicted[i]),
                                  static_cast<double>(residual(i))};
            });
            break;
        case GraphKind::StandardizedResiduals:
            g.fit = {{st.YPredMin, 0}, {st.YPredMax, 0}};
            // With a zero spread no points are added, since dividing by it would give infinities.
            if (st.ResidualSD != 0)
                RowPoints(s, g, [&](int32_t i) {
                    return ChartPoint{static_cast<double>(st.YPredicted[i]),
                                      static_cast<double>(residual(i) / st.ResidualSD)};
                });
            break;
        case GraphKind::Histogram: {
            // All N residuals are passed; BuildHistogram splits off the test rows from index n on.
            RealVec r(static_cast<size_t>(std::max(N, 0)));
            for (int32_t i = 1; i <= N; ++i) r[static_cast<size_t>(i - 1)] = residual(i);
            g.histogram =
                BuildHistogram(r, static_cast<size_t>(std::max(n, 0)), s.Settings.TestSetMode);
            break;
        }
        case GraphKind::QuantilePlot: {
            // The quantile plot and normality test use only the training residuals.
            RealVec r(static_cast<size_t>(std::max(n, 0)));
            for (int32_t i = 1; i <= n; ++i) r[static_cast<size_t>(i - 1)] = residual(i);
            g.titleVisible = true;
            QuantilePlot plot = FillQQPlot(r);
            g.dataset = std::move(plot.points);
            g.fitLine = std::move(plot.line);
            g.normality = TestNormality(r, s.Settings.Alpha, s.App.DecimalSep);
            g.hasNormality = true;
            g.title = g.normality.title;
            break;
        }
        default:
            break;
    }
}

}  // namespace

GraphData BuildGraph(Session& s, int itemIndex) {
    GraphData g;
    g.kind = GraphKindOfItem(s.Data.ColCount, itemIndex);
    g.testInLegend = s.Settings.TestSetMode;
    // YPredicted must hold slot N; otherwise an empty graph of the chosen kind is returned.
    if (g.kind == GraphKind::None || s.Data.ObsCount < 1 ||
        s.Stats.YPredicted.size() <= static_cast<size_t>(s.Data.ObsCount))
        return g;
    // A failure leaves g partly filled, with the reason shown as its title.
    try {
        Build(s, g);
    } catch (const std::exception& e) {
        g.titleVisible = true;
        g.title = std::string("The graph could not be completed: ") + e.what();
    }
    return g;
}

}  // namespace velmora
