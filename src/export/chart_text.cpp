#include "export/chart_text.h"

#include "export/number_text.h"

namespace velmora {

std::string SeriesPointsText(std::span<const ChartPoint> points, char decimalSep) {
    std::string out;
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

}  // namespace velmora
