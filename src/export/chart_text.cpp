/*
 * Turns a graph's point series and histogram bars into plain text, one point per line with x and y
 * separated by a blank and every line ended by LF. ChartPointFiles decides which series of
 * GraphData get a file and names each from the base path. SeriesPointsText and HistogramBarsText
 * write the numbers with FormatStat and FormatFixed, using the decimal separator the caller
 * passes.
 */
#include "export/chart_text.h"

#include "data/number_text.h"

namespace velmora {

std::string SeriesPointsText(std::span<const ChartPoint> points, char decimalSep) {
    std::string out;
    // About 24 bytes per line is reserved so most series fill the string without regrowing; longer
    // lines only cost more allocations.
    out.reserve(points.size() * 24);
    for (const ChartPoint& p : points) {
        out += FormatStat(p.x, decimalSep);
        out += ' ';
        out += FormatStat(p.y, decimalSep);
        out += '\n';
    }
    return out;
}

std::string HistogramBarsText(std::span<const HistogramBar> bars, char decimalSep) {
    std::string out;
    for (const HistogramBar& b : bars) {
        out += FormatFixed(b.x, 2, decimalSep);
        out += ' ';
        out += FormatFixed(b.first, 2, decimalSep);
        out += '\n';
    }
    return out;
}

std::vector<PointFile> ChartPointFiles(const GraphData& graph, const std::string& base,
                                       char decimalSep) {
    std::vector<PointFile> files;
    // Counts only the series that are written, so a graph with Test data but no Fit Line writes
    // Test data to base + "(1).txt".
    int counter = 0;
    if (!graph.dataset.empty())
        files.push_back({base + ".txt", SeriesPointsText(graph.dataset, decimalSep)});
    for (const ChartPoints* series : {&graph.fitLine, &graph.testData}) {
        if (series->empty()) continue;
        ++counter;
        files.push_back({base + "(" + std::to_string(counter) + ").txt",
                         SeriesPointsText(*series, decimalSep)});
    }
    // The bars take the same path as the Dataset entry; when both exist, the vector holds both in
    // this order.
    if (!graph.histogram.bars.empty())
        files.push_back({base + ".txt", HistogramBarsText(graph.histogram.bars, decimalSep)});
    return files;
}

}  // namespace velmora
