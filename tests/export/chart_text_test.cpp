/*
 * Checks the text that chart export writes. SeriesPointsText prints each point as x and y
 * separated by a space, one line per point. HistogramBarsText prints a bar's first two fields with
 * two decimals. ChartPointFiles gathers the series a GraphData holds into texts whose paths all
 * derive from one base. The optional decimal separator changes only the mark inside numbers, never
 * the space between them.
 */
#include "export/chart_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

TEST(ChartText, LinePointsUseTheStatisticFormat) {
    const ChartPoints points = {{-1.6448536269514726, -0.25}, {0, 1234567.0}, {2.5e-7, 0.1}};
    // 1234567 keeps six significant digits, 1.23457, and its exponent is written as E6, with no
    // plus sign or padding; a zero prints as a bare 0.
    EXPECT_EQ(SeriesPointsText(points), "-1.64485 -0.25\n0 1.23457E6\n2.5E-7 0.1\n");
    EXPECT_EQ(SeriesPointsText(points, ','), "-1,64485 -0,25\n0 1,23457E6\n2,5E-7 0,1\n");
    const ChartPoints nan = {{std::numeric_limits<double>::quiet_NaN(), 1}};
    // A NaN coordinate prints as Nan, and the line is still written.
    EXPECT_EQ(SeriesPointsText(nan), "Nan 1\n");
    // An empty series gives empty text, not a lone line feed.
    EXPECT_EQ(SeriesPointsText({}), "");
}

TEST(ChartText, BarsWithTwoDecimalsAndTheFirstCount) {
    // The third field of each bar (5, 0, 1) never reaches the text, and -2/3 rounds to -0.67.
    const std::vector<HistogramBar> bars = {{-2.0 / 3.0, 1, 5}, {0, 4, 0}, {2.0 / 3.0, 3, 1}};
    EXPECT_EQ(HistogramBarsText(bars), "-0.67 1.00\n0.00 4.00\n0.67 3.00\n");
    EXPECT_EQ(HistogramBarsText(bars, ','), "-0,67 1,00\n0,00 4,00\n0,67 3,00\n");
}

TEST(ChartText, PointFilesAreNumberedOverTheSeriesWritten) {
    GraphData quantile;
    quantile.dataset = {{-1, 0.5}, {1, 0.75}};
    quantile.fitLine = {{-1, 0.4}, {1, 0.8}};
    quantile.fit = {{0, 0}, {1, 1}};  // never written
    auto paths = [](const std::vector<PointFile>& files) {
        std::vector<std::string> p;
        for (const PointFile& f : files) p.push_back(f.path);
        return p;
    };
    // The first file takes the base plus .txt and each later one (n).txt, in the order dataset,
    // then fit line.
    EXPECT_EQ(paths(ChartPointFiles(quantile, "/d/plot")),
              (std::vector<std::string>{"/d/plot.txt", "/d/plot(1).txt"}));
    EXPECT_EQ(ChartPointFiles(quantile, "p")[1].text, "-1 0.4\n1 0.8\n");

    GraphData fitWithTest = quantile;
    fitWithTest.testData = {{3, 4}};
    // Adding test data gives a third file, so the numbering counts only the series that are
    // written.
    EXPECT_EQ(paths(ChartPointFiles(fitWithTest, "plot")),
              (std::vector<std::string>{"plot.txt", "plot(1).txt", "plot(2).txt"}));

    GraphData observedWithTest;
    observedWithTest.dataset = {{1, 2}};
    observedWithTest.testData = {{3, 4}};
    EXPECT_EQ(paths(ChartPointFiles(observedWithTest, "plot")),
              (std::vector<std::string>{"plot.txt", "plot(1).txt"}));

    GraphData histogram;
    histogram.histogram.bars = {{-2.0 / 3.0, 1, 0}};
    const auto files = ChartPointFiles(histogram, "plot");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "plot.txt");
    EXPECT_EQ(files[0].text, "-0.67 1.00\n");
    // A graph with nothing to draw yields no files at all.
    EXPECT_TRUE(ChartPointFiles(GraphData{}, "plot").empty());
}

}  // namespace
}  // namespace velmora
