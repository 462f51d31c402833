// The text files of the chart's series: one line per point, LF line ends.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/chart_points.h"
#include "engine/graph_data.h"

namespace velmora {

// Line series: x, a blank and y, each as a statistic's number text (6 significant digits).
std::string SeriesPointsText(std::span<const ChartPoint> points, char decimalSep = '.');

// Histogram bars: the centre and the first count (training rows, or all rows without a test set),
// both with two decimals; the test-set count is not written.
std::string HistogramBarsText(std::span<const HistogramBar> bars, char decimalSep = '.');

// The point files of a graph saved as text, in the order they are written: "Dataset" to
// base + ".txt"; "Fit Line" and then "Test data" to base + "(k).txt", k counting 1, 2 over the
// ones written; histogram bars to base + ".txt". Series without points get no file; the dotted
// reference line is never written.
struct PointFile {
    std::string path;
    std::string text;
};
std::vector<PointFile> ChartPointFiles(const GraphData& graph, const std::string& base,
                                       char decimalSep = '.');

}  // namespace velmora
