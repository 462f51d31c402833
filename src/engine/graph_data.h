// What the chart of the current model shows, as plain data: the points of its four line series,
// the histogram bars, the axis titles and the title of the quantile plot. The window only draws
// what BuildGraph returns, so every graph can be checked without a window.
//
// Rows are 1-based as in the data set: training rows 1..n, test rows n+1..N. The residual of
// row i is YValues[i] − YPredicted[i].
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/session.h"
#include "engine/chart_points.h"
#include "engine/normality.h"

namespace velmora {

enum class GraphKind {
    None = -2,  // an item index that names no graph
    FitLine = -1,
    ObservedVsPredicted = 0,
    Residuals = 1,
    StandardizedResiduals = 2,
    Histogram = 3,
    QuantilePlot = 4,
};

// The graph named by item `itemIndex` of the graph-type list: with a single predictor
// (ColCount = 2) item 0 is the fit line and the other kinds move down by one.
GraphKind GraphKindOfItem(int32_t colCount, int itemIndex);

// One bar of the histogram: its centre and the number of training rows (all rows without a test
// set) and of test rows that fall into it.
struct HistogramBar {
    double x = 0;
    double first = 0;
    double second = 0;
    bool operator==(const HistogramBar&) const = default;
};

struct Histogram {
    std::vector<HistogramBar> bars;
    double width = 0;  // 0 when the bars could not be spaced (a single bar)
    int yCount = 1;    // 2 with a test set
};

// round(√N) bins (3 to 15) of width w = (max − min)/bins over the finite residuals. Bar k is
// centred at k·w and holds the residuals in ((k − ½)w, (k + ½)w]; every edge is computed as a
// multiple of w. The bars run from the one holding the smallest residual (or from the bar at −w
// when that residual lies above −w/2 but not above 0) to the first whose upper edge exceeds the
// largest residual. A width that is zero, not finite or too small to separate edges at the
// residuals' distance from 0 gives one bar holding every finite residual. Values that are not
// finite are not counted.
// `residuals` is 0-based: the first `trainCount` are training rows, the rest test rows (counted
// apart only with `testSet`).
Histogram BuildHistogram(std::span<const Real> residuals, size_t trainCount, bool testSet);

struct GraphData {
    GraphKind kind = GraphKind::None;
    // The axis titles are only drawn: the names in them are cut to kDrawnNameChars characters.
    std::string bottomTitle;
    std::string leftTitle;
    // The name each title starts with, whole (empty when it starts with none), and the words
    // after it: the window cuts the name to the room its axis has and keeps the words.
    std::string bottomName, bottomWords;
    std::string leftName, leftWords;
    bool titleVisible = false;
    std::string title;  // the normality sentences, or why the graph could not be completed
    bool testInLegend = false;
    bool fitLineInLegend = false;
    bool fitActive = false;  // the dotted reference line
    ChartPoints dataset;     // "Dataset"
    ChartPoints testData;    // "Test data"
    ChartPoints fitLine;     // "Fit Line"
    ChartPoints fit;         // "Fit"
    Histogram histogram;
    bool hasNormality = false;
    NormalityReport normality;
};

// The graph of list item `itemIndex` for the current model. Also sets Stats.YPredMin,
// Stats.YPredMax and Stats.ResidualSD. Never throws for a problem of the data or the model: a
// step that fails leaves what was built so far and puts its message into the visible title.
GraphData BuildGraph(Session& s, int itemIndex);

}  // namespace velmora
