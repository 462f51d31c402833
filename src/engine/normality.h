// Normality of the training residuals: the normal quantile plot (sorted sample against the
// standard normal quantiles of its plotting positions, with a least-squares reference line) and
// the Shapiro-Wilk and Anderson-Darling tests with their verdict sentences.
//
// Shapiro-Wilk follows Royston's algorithm (AS R94, 1995) for 3 ≤ n ≤ 5000: approximate
// coefficients from normal scores and a normalising transform of 1 − W for the p-value. The
// critical value shown is the W at which that p-value equals alpha (the transform inverted).
// Anderson-Darling uses the mean and standard deviation estimated from the sample, the
// small-sample factor 1 + 0.75/n + 2.25/n² and D'Agostino and Stephens' p-value approximation;
// it needs at least 8 values. The verdict compares the p-value with alpha in both tests.
//
// Samples are 0-based spans sorted ascending (SortExt). A sample with a value that is not
// finite, or whose values are all equal, gets no verdict and a sentence that says why. The
// sentences show the statistic and its critical value with three decimals, or with as many more
// as it takes to show them different when they are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/matrix.h"
#include "engine/chart_points.h"

namespace velmora {

// Sorts ascending in place; NaN values go last.
void SortExt(std::span<Real> a);

// The plotting position (i − 0.5)/n of the i-th smallest of n values, i = 1..n, and its standard
// normal quantile.
double PlottingPosition(int64_t i, int64_t n);
double NormalQuantile(int64_t i, int64_t n);

// Least-squares line sample ≈ slope·quantile + intercept over two spans of equal length.
struct QQLine {
    Real slope = 0;
    Real intercept = 0;
};
QQLine FitQQLine(std::span<const Real> sample, std::span<const Real> quantiles);

// The quantile plot of a sample: sorts the sample in place, then gives the points
// (q_i, x_(i)), i = 1..n, and the reference line from (q_1, ·) to (q_n, ·). An empty sample gives
// no points and no line; one value gives the point (0, x) and a line whose y values are NaN.
struct QuantilePlot {
    ChartPoints points;
    ChartPoints line;
};
QuantilePlot FillQQPlot(std::span<Real> sample);

// One test's outcome. Without a verdict the numbers are NaN and `text` says why.
struct NormalityTest {
    bool hasVerdict = false;
    bool normal = false;
    Real statistic;  // W or A² (A² without the small-sample factor)
    Real pValue;
    Real critical;  // the statistic's value at which the p-value equals alpha
    std::string text;
};

inline constexpr int32_t kShapiroWilkMinCount = 3;
inline constexpr int32_t kShapiroWilkMaxCount = 5000;
inline constexpr int32_t kAndersonDarlingMinCount = 8;

// Shapiro-Wilk W and its p-value of a sorted sample of 3..5000 finite values that are not all
// equal (AS R94). Outside those conditions both are NaN.
struct ShapiroWilkStat {
    Real w;
    Real p;
};
ShapiroWilkStat ShapiroWilkW(std::span<const Real> sorted);
// The W at which the p-value of a sample of n is alpha, 3 ≤ n ≤ 5000, 0 < alpha < 1.
Real ShapiroWilkCritical(int32_t n, double alpha);

// A² of a sorted sample against the normal distribution with the sample's mean and standard
// deviation (no small-sample factor); its p-value for n values; the A² at which that p-value
// equals alpha.
Real AndersonDarlingA2(std::span<const Real> sorted);
Real AndersonDarlingP(Real a2, int32_t n);
Real AndersonDarlingCritical(int32_t n, double alpha);

// The tests with their sentences. `decimalSep` is used in the numbers of the sentences.
NormalityTest ShapiroWilkTest(std::span<const Real> sorted, double alpha, char decimalSep = '.');
NormalityTest AndersonDarlingTest(std::span<const Real> sorted, double alpha,
                                  char decimalSep = '.');

// Both tests of a sorted sample and the quantile plot's title: the Shapiro-Wilk sentence, an empty
// line and the Anderson-Darling sentence; with more than 5000 values the Anderson-Darling
// sentence alone (Shapiro-Wilk is then not run and has no verdict).
struct NormalityReport {
    NormalityTest shapiroWilk;
    NormalityTest andersonDarling;
    std::string title;
};
NormalityReport TestNormality(std::span<const Real> sorted, double alpha, char decimalSep = '.');

}  // namespace velmora
