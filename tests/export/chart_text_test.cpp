#include "export/chart_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

TEST(ChartText, LinePointsUseTheStatisticFormat) {
    const ChartPoints points = {{-1.6448536269514726, -0.25}, {0, 1234567.0}, {2.5e-7, 0.1}};
    EXPECT_EQ(SeriesPointsText(points), "-1.64485 -0.25\n0 1.23457E6\n2.5E-7 0.1\n");
    EXPECT_EQ(SeriesPointsText(points, ','), "-1,64485 -0,25\n0 1,23457E6\n2,5E-7 0,1\n");
    const ChartPoints nan = {{std::numeric_limits<double>::quiet_NaN(), 1}};
    EXPECT_EQ(SeriesPointsText(nan), "Nan 1\n");
    EXPECT_EQ(SeriesPointsText({}), "");
}

TEST(ChartText, BarsWithTwoDecimalsAndTheFirstCount) {
    const std::vector<HistogramBar> bars = {{-2.0 / 3.0, 1, 5}, {0, 4, 0}, {2.0 / 3.0, 3, 1}};
    EXPECT_EQ(HistogramBarsText(bars), "-0.67 1.00\n0.00 4.00\n0.67 3.00\n");
    EXPECT_EQ(HistogramBarsText(bars, ','), "-0,67 1,00\n0,00 4,00\n0,67 3,00\n");
}

}  // namespace
}  // namespace velmora
