/*
 * Computes normality diagnostics for a sample: a normal quantile plot with a least-squares
 * reference line, the Shapiro-Wilk W with Royston's p-value and critical value, and the
 * Anderson-Darling A² with a piecewise p-value approximation and a bisected critical value.
 * Callers sort the sample with SortExt first. Each test checks the count, finiteness, spread and
 * alpha before computing, and otherwise returns NaN numbers with a sentence saying why. A verdict
 * compares the p-value with alpha, and FixedApart prints the statistic and critical value with
 * enough decimals to tell them apart. TestNormality always runs Anderson-Darling, and runs
 * Shapiro-Wilk only for up to 5000 values.
 */
#include "engine/normality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "specialfunctions.h"

namespace velmora {

namespace {

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kPi = 3.141592653589793238462643383279502884L;
constexpr Real kSqrt2 = 1.414213562373095048801688724209698079L;

// Horner evaluation of c[0] + c[1]·x + ... .
template <size_t N>
Real Poly(const Real (&c)[N], Real x) {
    Real p = c[N - 1];
    // The post-decrement takes j from N − 2 down to 0. For N = 3 this gives p = c2, then c2·x +
    // c1, then (c2·x + c1)·x + c0.
    for (size_t j = N - 1; j-- > 0;) p = p * x + c[j];
    return p;
}

// ln(erfc(u)), also where erfc underflows (u beyond about 106).
Real LogErfc(Real u) {
    const Real e = std::erfc(u);
    // Once erfc underflows to 0, the asymptotic form exp(−u²)/(u√π)·(1 − 1/(2u²) + 3/(4u⁴)) is
    // taken in logs, so the result stays finite. Only a large positive u can reach this line.
    if (e > 0) return std::log(e);
    const Real u2 = u * u;
    return -u2 - std::log(u * std::sqrt(kPi)) + std::log1p(-1 / (2 * u2) + 3 / (4 * u2 * u2));
}

// ln Φ(z) for the standard normal distribution function.
Real LogNormalCdf(Real z) { return LogErfc(-z / kSqrt2) - std::log(Real{2}); }

// Upper tail 1 − Φ(z).
Real NormalUpper(Real z) { return std::erfc(z / kSqrt2) / 2; }

// Φ⁻¹(1 − alpha), 0 < alpha < 1.
Real UpperQuantile(double alpha) {
    // invnormaldistribution(alpha) is Φ⁻¹(alpha), and by symmetry its negation is Φ⁻¹(1 − alpha).
    // For alpha = 0.05 that is about 1.645.
    return -static_cast<Real>(alglib::invnormaldistribution(alpha));
}

// A NaN alpha fails both comparisons and is rejected as well.
bool AlphaUsable(double alpha) { return alpha > 0 && alpha < 1; }

// The sentences print with the program's decimal separator.
std::string Fixed(Real x, int decimals, char decimalSep) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*Lf", decimals, x);
    std::string s = buf;
    // The printf spellings of non-finite values are mapped to fixed texts before any '.' is
    // replaced.
    if (s == "nan" || s == "-nan") return "Nan";
    if (s == "inf") return "+Inf";
    if (s == "-inf") return "-Inf";
    for (char& c : s)
        if (c == '.') c = decimalSep;
    return s;
}

// A statistic and its critical value for the verdict sentence: three decimals, or as many more as
// it takes for the two texts to differ when the numbers do, so that the sentence never shows two
// equal numbers beside a verdict that tells them apart. At most max_digits10 decimals: that many
// separate neighbouring values from about 0.02 upwards, which covers every W and critical A².
struct FixedPair {
    std::string statistic, critical;
};
FixedPair FixedApart(Real statistic, Real critical, char decimalSep) {
    constexpr int kFewest = 3;
    constexpr int kMost = std::numeric_limits<Real>::max_digits10;
    FixedPair t;
    for (int decimals = kFewest; decimals <= kMost; ++decimals) {
        t = {Fixed(statistic, decimals, decimalSep), Fixed(critical, decimals, decimalSep)};
        // Decimals are added until the texts differ, the numbers are equal, or one of them is not
        // finite. For 0.94712 against 0.94738, three decimals show 0.947 twice, so the loop stops
        // at 0.9471 and 0.9474.
        if (t.statistic != t.critical || !(statistic != critical) || !std::isfinite(statistic) ||
            !std::isfinite(critical))
            break;
    }
    return t;
}

constexpr const char* kShapiroWilkCountText = "The Shapiro-Wilk test needs 3 to 5000 residuals.";

// Royston's approximations (AS R94).
constexpr Real kC1[] = {0.0L, 0.221157L, -0.147981L, -2.071190L, 4.434685L, -2.706056L};
constexpr Real kC2[] = {0.0L, 0.042981L, -0.293762L, -1.752461L, 5.682633L, -3.582633L};
constexpr Real kC3[] = {0.5440L, -0.39978L, 0.025054L, -6.714e-4L};
constexpr Real kC4[] = {1.3822L, -0.77857L, 0.062767L, -0.0020322L};
constexpr Real kC5[] = {-1.5861L, -0.31082L, -0.083751L, 0.0038915L};
constexpr Real kC6[] = {-0.4803L, -0.082676L, 0.0030302L};
constexpr Real kG[] = {-2.273L, 0.459L};

// The coefficients a[1..n/2] for the smallest values (a[0] unused), positive, Σ 2a² = 1.
std::vector<Real> ShapiroWilkCoefficients(int32_t n) {
    // For odd n, the middle value gets no entry here, and its coefficient is 0 (see coef in
    // ShapiroWilkW).
    const int32_t half = n / 2;
    std::vector<Real> a(static_cast<size_t>(half) + 1, 0);
    // With n = 3 the single coefficient √0.5 alone gives Σ 2a² = 1.
    if (n == 3) {
        a[1] = std::sqrt(Real{0.5});
        return a;
    }
    const Real an = n;
    std::vector<Real> m(static_cast<size_t>(half) + 1, 0);
    Real summ2 = 0;
    for (int32_t i = 1; i <= half; ++i) {
        // The positions (i − 3/8)/(n + 1/4) lie below 0.5 for i ≤ n/2, so every m[i] is negative
        // and every −m[i]/… is positive.
        const double p = static_cast<double>((i - 0.375L) / (an + 0.25L));
        m[static_cast<size_t>(i)] = alglib::invnormaldistribution(p);
        summ2 += m[static_cast<size_t>(i)] * m[static_cast<size_t>(i)];
    }
    // The scores of the upper half mirror those of the lower half with opposite sign (the middle
    // one of odd n is 0), so the full sum of squares is twice the half sum.
    summ2 *= 2;
    const Real ssumm2 = std::sqrt(summ2);
    const Real rsn = 1 / std::sqrt(an);
    // kC1 has a zero constant term, so Poly adds a correction in 1/√n to the normalised extreme
    // score.
    const Real a1 = Poly(kC1, rsn) - m[1] / ssumm2;
    int32_t first = 2;
    Real fac;
    // For n > 5 the two most extreme coefficients are corrected, otherwise only the first. fac
    // rescales the remaining scores so that they carry exactly what the corrected ones leave of Σ
    // 2a² = 1.
    if (n > 5) {
        first = 3;
        const Real a2 = -m[2] / ssumm2 + Poly(kC2, rsn);
        fac = std::sqrt((summ2 - 2 * m[1] * m[1] - 2 * m[2] * m[2]) /
                        (1 - 2 * a1 * a1 - 2 * a2 * a2));
        a[2] = a2;
    } else {
        fac = std::sqrt((summ2 - 2 * m[1] * m[1]) / (1 - 2 * a1 * a1));
    }
    a[1] = a1;
    for (int32_t i = first; i <= half; ++i)
        a[static_cast<size_t>(i)] = -m[static_cast<size_t>(i)] / fac;
    return a;
}

// Mean and standard deviation (divisor n − 1) of the transform of 1 − W for n ≥ 4; for n ≤ 11
// the transform is −ln(γ − ln(1 − W)).
struct RoystonMoments {
    Real mean, sd, gamma;
};
RoystonMoments Moments(int32_t n) {
    const Real an = n;
    // For n ≤ 11 the polynomials run in n and γ = −2.273 + 0.459n (n = 10 gives γ = 2.317). Above
    // 11 they run in ln n and γ is 0 and unused.
    if (n <= 11) return {Poly(kC3, an), std::exp(Poly(kC4, an)), Poly(kG, an)};
    const Real ln = std::log(an);
    return {Poly(kC5, ln), std::exp(Poly(kC6, ln)), 0};
}

// The check every test makes before it runs: finite values, not all equal.
const char* SampleFault(std::span<const Real> sorted) {
    for (Real x : sorted)
        if (!std::isfinite(x)) return "a residual is not a finite number";
    // The sample is sorted, so back > front means at least two distinct values. An empty span
    // passes.
    if (!sorted.empty() && !(sorted.back() > sorted.front())) return "the residuals are all equal";
    return nullptr;
}

NormalityTest NoVerdict(std::string text) {
    NormalityTest t;
    // hasVerdict and normal keep their false defaults.
    t.statistic = t.pValue = t.critical = kNaN;
    t.text = std::move(text);
    return t;
}

}  // namespace

void SortExt(std::span<Real> a) {
    std::sort(a.begin(), a.end(), [](Real x, Real y) {
        // NaN is ordered after every number, and two NaNs count as equal, which keeps a strict
        // weak ordering.
        if (std::isnan(x)) return false;
        if (std::isnan(y)) return true;
        return x < y;
    });
}

double PlottingPosition(int64_t i, int64_t n) {
    return (static_cast<double>(i) - 0.5) / static_cast<double>(n);
}

double NormalQuantile(int64_t i, int64_t n) {
    return alglib::invnormaldistribution(PlottingPosition(i, n));
}

QQLine FitQQLine(std::span<const Real> sample, std::span<const Real> quantiles) {
    const size_t n = std::min(sample.size(), quantiles.size());
    Real sq = 0, ss = 0, sqs = 0, sqq = 0;
    for (size_t i = 0; i < n; ++i) {
        sq += quantiles[i];
        ss += sample[i];
        sqs += quantiles[i] * sample[i];
        sqq += quantiles[i] * quantiles[i];
    }
    const Real rn = static_cast<Real>(n);
    QQLine line;
    // These are the closed-form normal equations. With one point, or all quantiles equal, the
    // denominator is 0 and the slope is NaN.
    line.slope = (rn * sqs - ss * sq) / (rn * sqq - sq * sq);
    line.intercept = (ss - sq * line.slope) / rn;
    return line;
}

QuantilePlot FillQQPlot(std::span<Real> sample) {
    QuantilePlot plot;
    const int64_t n = static_cast<int64_t>(sample.size());
    if (n == 0) return plot;
    SortExt(sample);
    std::vector<Real> q(sample.size());
    // Quantiles are stored 0-based and ascend, pairing with the sorted sample. For n = 4 the
    // positions are 0.125, 0.375, 0.625 and 0.875.
    for (int64_t i = 1; i <= n; ++i) q[static_cast<size_t>(i - 1)] = NormalQuantile(i, n);
    const QQLine line = FitQQLine(sample, q);
    const Real qFirst = q.front(), qLast = q.back();
    // The line is drawn only between the extreme quantiles, with both ends evaluated on the fitted
    // line.
    plot.line = {
        {static_cast<double>(qFirst), static_cast<double>(line.slope * qFirst + line.intercept)},
        {static_cast<double>(qLast), static_cast<double>(line.slope * qLast + line.intercept)}};
    plot.points.resize(sample.size());
    for (size_t i = 0; i < sample.size(); ++i)
        plot.points[i] = {static_cast<double>(q[i]), static_cast<double>(sample[i])};
    return plot;
}

ShapiroWilkStat ShapiroWilkW(std::span<const Real> sorted) {
    // The size is clamped before narrowing, so a huge span cannot wrap to a valid-looking count;
    // it is then rejected as above the maximum.
    const int32_t n = static_cast<int32_t>(std::min<size_t>(sorted.size(), INT32_MAX));
    if (n < kShapiroWilkMinCount || n > kShapiroWilkMaxCount || SampleFault(sorted))
        return {kNaN, kNaN};
    const std::vector<Real> a = ShapiroWilkCoefficients(n);

    // W as the squared correlation of the values with the coefficients, in the form 1 − W that
    // keeps its digits when W is close to 1. Scaling by the range keeps the sums in range.
    const Real range = sorted.back() - sorted.front();
    auto coef = [&](int32_t i) -> Real {  // coefficient of the value at 0-based position i
        // Position i is paired with its mirror j. For n = 5, positions 0 to 4 get −a1, −a2, 0, a2,
        // a1, so the coefficients sum to zero.
        const int32_t j = n - 1 - i;
        if (i == j) return 0;
        return i < j ? -a[static_cast<size_t>(i + 1)] : a[static_cast<size_t>(j + 1)];
    };
    Real sumX = 0, sumA = 0;
    for (int32_t i = 0; i < n; ++i) {
        sumX += sorted[static_cast<size_t>(i)] / range;
        sumA += coef(i);
    }
    const Real meanX = sumX / n, meanA = sumA / n;
    Real ssa = 0, ssx = 0, sax = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Real da = coef(i) - meanA;
        const Real dx = sorted[static_cast<size_t>(i)] / range - meanX;
        ssa += da * da;
        ssx += dx * dx;
        sax += da * dx;
    }
    const Real root = std::sqrt(ssa * ssx);
    // 1 − r² is formed as (root − sax)(root + sax)/(ssa·ssx) with root = √(ssa·ssx), which avoids
    // cancellation in 1 − r² near r² = 1. The range, checked above to be positive, cancels in r.
    const Real w1 = (root - sax) * (root + sax) / (ssa * ssx);
    const Real w = 1 - w1;

    if (n == 3) {
        // The exact distribution: P(W ≤ w) = (6/π)(asin √w − π/3).
        const Real p = 6 / kPi * (std::asin(std::sqrt(w)) - kPi / 3);
        return {w, std::max(p, Real{0})};
    }
    const RoystonMoments mo = Moments(n);
    // The small-n transform −ln(γ − ln(1 − W)) needs γ > ln(1 − W).
    Real y = std::log(w1);
    if (n <= 11) {
        // The tiny p-value gives "NOT normal" for every usable alpha.
        if (y >= mo.gamma) return {w, Real{1e-99L}};  // beyond the transform: W is far too small
        y = -std::log(mo.gamma - y);
    }
    return {w, NormalUpper((y - mo.mean) / mo.sd)};
}

Real ShapiroWilkCritical(int32_t n, double alpha) {
    if (n < kShapiroWilkMinCount || n > kShapiroWilkMaxCount || !AlphaUsable(alpha)) return kNaN;
    if (n == 3) {
        // This inverts the exact law α = (6/π)(asin √w − π/3). For α = 0.05 it gives w ≈ 0.7723.
        const Real s = std::sin(kPi / 3 + static_cast<Real>(alpha) * kPi / 6);
        return s * s;
    }
    const RoystonMoments mo = Moments(n);
    // y is the transformed value whose upper tail is alpha. The lines below undo the transform:
    // ln(1 − W) = γ − e^(−y) for n ≤ 11, and ln(1 − W) = y otherwise.
    const Real y = mo.mean + mo.sd * UpperQuantile(alpha);
    if (n <= 11) return 1 - std::exp(mo.gamma - std::exp(-y));
    return 1 - std::exp(y);
}

Real AndersonDarlingA2(std::span<const Real> sorted) {
    const size_t n = sorted.size();
    if (n < 2 || SampleFault(sorted)) return kNaN;
    Real sum = 0;
    for (Real x : sorted) sum += x;
    const Real mean = sum / static_cast<Real>(n);
    Real ss = 0;
    for (Real x : sorted) ss += (x - mean) * (x - mean);
    // The divisor is n − 1. sd > 0 because the values are not all equal and n ≥ 2.
    const Real sd = std::sqrt(ss / static_cast<Real>(n - 1));
    Real s = 0;
    for (size_t i = 0; i < n; ++i) {
        const Real z = (sorted[i] - mean) / sd;
        // Both tails are taken as logs, so an extreme z adds a large finite term instead of log 0.
        // For n = 8, the smallest value has weights 1 and 15.
        s += static_cast<Real>(2 * i + 1) * LogNormalCdf(z) +
             static_cast<Real>(2 * n - 2 * i - 1) * LogNormalCdf(-z);
    }
    return -static_cast<Real>(n) - s / static_cast<Real>(n);
}

namespace {

Real AndersonDarlingFactor(int32_t n) {
    const Real rn = n;
    // For n = 8 the factor is 1 + 0.09375 + 0.03515625 = 1.12890625.
    return 1 + 0.75L / rn + 2.25L / (rn * rn);
}

// D'Agostino and Stephens' approximation of the p-value from the corrected statistic; four
// pieces, each decreasing on its own interval.
struct AdPiece {
    Real from, to;  // [from, to)
    Real c0, c1, c2;
    bool complement;  // p = 1 − exp(q) rather than exp(q)
};
constexpr AdPiece kAdPieces[] = {
    {0.0L, 0.2L, -13.436L, 101.14L, -223.73L, true},
    {0.2L, 0.34L, -8.318L, 42.796L, -59.938L, true},
    {0.34L, 0.6L, 0.9177L, -4.279L, -1.38L, false},
    {0.6L, 10.0L, 1.2937L, -5.709L, 0.0186L, false},
};
constexpr Real kAdTailP = 3.7e-24L;  // from 10 on

Real PieceP(const AdPiece& piece, Real aa) {
    const Real e = std::exp(piece.c0 + piece.c1 * aa + piece.c2 * aa * aa);
    return piece.complement ? 1 - e : e;
}

Real CorrectedP(Real aa) {
    if (std::isnan(aa)) return kNaN;
    for (const AdPiece& piece : kAdPieces)
        if (aa < piece.to) return PieceP(piece, std::max(aa, Real{0}));
    return kAdTailP;
}

}  // namespace

Real AndersonDarlingP(Real a2, int32_t n) {
    if (n < 1) return kNaN;
    return CorrectedP(a2 * AndersonDarlingFactor(n));
}

Real AndersonDarlingCritical(int32_t n, double alpha) {
    if (n < 1 || !AlphaUsable(alpha)) return kNaN;
    const Real target = alpha;
    // The first corrected value at which the p-value falls below alpha.
    Real aa = kNaN;
    for (const AdPiece& piece : kAdPieces) {
        // If the piece is already below alpha at its start, the p-value jumped there at the
        // boundary, and that start is the critical point.
        if (PieceP(piece, piece.from) < target) {
            aa = piece.from;
            break;
        }
        // The piece's value just below its end: at `to` itself the next piece applies.
        Real lo = piece.from, hi = piece.to;
        // A piece that stays at or above alpha up to its end cannot hold the crossing. The
        // bisection keeps p(lo) ≥ alpha > p(hi), and it stops when no representable value is left
        // between lo and hi.
        if (!(PieceP(piece, hi) < target)) continue;
        for (int it = 0; it < 200 && hi - lo > 0; ++it) {
            const Real mid = lo + (hi - lo) / 2;
            if (mid <= lo || mid >= hi) break;
            (PieceP(piece, mid) < target ? hi : lo) = mid;
        }
        aa = hi;
        break;
    }
    // If no piece reaches alpha, the tail constant decides: 10 when it is below alpha, and
    // infinity when alpha ≤ 3.7e-24.
    if (std::isnan(aa)) aa = kAdTailP < target ? Real{10} : std::numeric_limits<Real>::infinity();
    // Dividing by the factor converts the critical value to the scale of A² without the factor,
    // which is the scale shown.
    return aa / AndersonDarlingFactor(n);
}

NormalityTest ShapiroWilkTest(std::span<const Real> sorted, double alpha, char decimalSep) {
    const size_t n = sorted.size();
    // The count is checked before the values, so an oversized sample gets the count sentence.
    if (n < kShapiroWilkMinCount || n > kShapiroWilkMaxCount)
        return NoVerdict(kShapiroWilkCountText);
    if (const char* fault = SampleFault(sorted))
        return NoVerdict(std::string("The Shapiro-Wilk test gives no verdict: ") + fault + ".");
    if (!AlphaUsable(alpha))
        return NoVerdict(
            "The Shapiro-Wilk test gives no verdict: the significance level must lie between 0 "
            "and 1.");
    const ShapiroWilkStat st = ShapiroWilkW(sorted);
    NormalityTest t;
    t.hasVerdict = true;
    t.statistic = st.w;
    t.pValue = st.p;
    t.critical = ShapiroWilkCritical(static_cast<int32_t>(n), alpha);
    // A p-value equal to alpha counts as normal.
    t.normal = !(st.p < static_cast<Real>(alpha));
    const FixedPair shown = FixedApart(t.statistic, t.critical, decimalSep);
    t.text = std::string("The Shapiro-Wilk test indicates the distribution is ") +
             (t.normal ? "normal" : "NOT normal") + " (W = " + shown.statistic +
             ", critical value = " + shown.critical + " at α = " + Fixed(alpha, 2, decimalSep) +
             ").";
    return t;
}

NormalityTest AndersonDarlingTest(std::span<const Real> sorted, double alpha, char decimalSep) {
    const size_t n = sorted.size();
    if (n < kAndersonDarlingMinCount)
        return NoVerdict("The Anderson-Darling test needs at least 8 residuals.");
    if (const char* fault = SampleFault(sorted))
        return NoVerdict(std::string("The Anderson-Darling test gives no verdict: ") + fault + ".");
    if (!AlphaUsable(alpha))
        return NoVerdict(
            "The Anderson-Darling test gives no verdict: the significance level must lie between "
            "0 and 1.");
    // The count is clamped before narrowing, as in ShapiroWilkW.
    const int32_t count = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
    NormalityTest t;
    t.hasVerdict = true;
    t.statistic = AndersonDarlingA2(sorted);
    t.pValue = AndersonDarlingP(t.statistic, count);
    t.critical = AndersonDarlingCritical(count, alpha);
    t.normal = !(t.pValue < static_cast<Real>(alpha));
    const FixedPair shown = FixedApart(t.statistic, t.critical, decimalSep);
    t.text = std::string("The Anderson-Darling test indicates the distribution is ") +
             (t.normal ? "normal" : "NOT normal") + " (A² = " + shown.statistic +
             ", critical value = " + shown.critical + " at α = " + Fixed(alpha, 2, decimalSep) +
             ").";
    // The pointer to the plot is appended only to a rejection.
    if (!t.normal)
        t.text +=
            "\nTo confirm the result(s), refer to the Q-Q plot below, especially for large samples "
            "or borderline cases.";
    return t;
}

NormalityReport TestNormality(std::span<const Real> sorted, double alpha, char decimalSep) {
    NormalityReport r;
    r.andersonDarling = AndersonDarlingTest(sorted, alpha, decimalSep);
    // Above 5000 values Shapiro-Wilk is not run, and the title is the Anderson-Darling sentence
    // alone.
    if (sorted.size() <= static_cast<size_t>(kShapiroWilkMaxCount)) {
        r.shapiroWilk = ShapiroWilkTest(sorted, alpha, decimalSep);
        r.title = r.shapiroWilk.text + "\n\n" + r.andersonDarling.text;
    } else {
        r.shapiroWilk = NoVerdict(kShapiroWilkCountText);
        r.title = r.andersonDarling.text;
    }
    return r;
}

}  // namespace velmora
