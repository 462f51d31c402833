// Points of a chart series, as the charts draw them (64-bit reals; NaN and infinities are kept,
// the drawing code leaves them out).
#pragma once

#include <vector>

namespace velmora {

struct ChartPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ChartPoint&) const = default;
};
using ChartPoints = std::vector<ChartPoint>;

}  // namespace velmora
