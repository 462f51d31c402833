/*
 * Checks the normality module against fixed samples. Shapiro-Wilk W and p, and Anderson-Darling A²
 * and p, are compared with a table of high-precision reference values, and each test's critical
 * value is checked as the inverse of its p-value transform. The verdict sentences are checked for
 * their wording, the decimal separator and the extra decimals used when rounding would make the
 * statistic and critical value look equal. Further tests cover the inputs that give no verdict,
 * the sort that puts NaN last, and the Q-Q plot's quantiles, points and fitted line. Every sample
 * handed to a statistic is sorted with SortExt first or is already ascending.
 */
#include "engine/normality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Marks the table entries that do not apply (A² below 8 values) and serves as a non-finite
// residual in the no-verdict cases.
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// The samples of the reference table. Generated ones use integer arithmetic and one exp, so any
// IEEE double implementation reproduces them.
RealVec Sample(const std::string& name) {
    RealVec x;
    if (name == "three") x = {1.0, 2.0, 4.0};
    if (name == "five") x = {2.1, 3.4, 1.9, 5.6, 4.0};
    if (name == "ten") x = {148, 154, 158, 160, 161, 162, 166, 170, 182, 195};
    if (name == "twenty")
        x = {0.53, -1.21, 0.07, 1.84,  -0.36, 0.92,  -0.75, 0.18, 2.45,  -1.67,
             0.31, -0.09, 1.12, -0.48, 0.66,  -2.03, 0.27,  1.39, -0.94, 0.05};
    if (name == "uniform50")
        for (int i = 1; i <= 50; ++i) x.push_back(((i * 7919) % 1009) / 1009.0);
    if (name == "skewed100")
        for (int i = 1; i <= 100; ++i) x.push_back(std::exp(((i * 37) % 101) / 25.0));
    if (name == "sum1000")
        for (long i = 1; i <= 1000; ++i)
            x.push_back(((i * 7919) % 1009) / 1009.0 + ((i * 104729) % 1013) / 1013.0 +
                        ((i * 1299709) % 1019) / 1019.0);
    // The reference values were computed on these same values, and the order does not change the
    // statistics. Sorting here gives every test the ascending input the module is handed
    // elsewhere.
    SortExt(x);
    return x;
}

// W and p of Royston's algorithm (the one behind R's shapiro.test) and A² and p as R's
// nortest::ad.test gives them, evaluated independently in 40-digit arithmetic (Python mpmath,
// written from the published formulas; the samples converted from the same doubles). SciPy's
// single-precision shapiro agrees to 6 digits in W and its anderson gives the same A² to 12.
struct Reference {
    const char* name;
    Real w, wp, a2, a2p;  // a2 and a2p NaN below 8 values
};
const Reference kReferences[] = {
    {"three", 0.96428571428571428571L, 0.63688684502896981315L, kNaN, kNaN},
    {"five", 0.93142897755891773436L, 0.60614720515798418668L, kNaN, kNaN},
    {"ten", 0.90804911412435929038L, 0.26785755768238759291L, 0.46182638501055983922L,
     0.20075817340815800083L},
    {"twenty", 0.99191892357101928842L, 0.99957097449470202498L, 0.10916741704520063401L,
     0.99193233859121282562L},
    {"uniform50", 0.95821738373423192828L, 0.074850663428468216807L, 0.49153570660311589087L,
     0.20947966816442547802L},
    {"skewed100", 0.81412701124575080273L, 6.8862971663618461645e-10L, 6.6461550699041125922L,
     2.0821134724514188485e-16L},
    {"sum1000", 0.9960485665283029564L, 0.011870069977956871574L, 0.70090383440468796507L,
     0.067096809455359092752L},
};

// The tolerance is relative to the wanted value, so a wanted value of exactly 0 would demand an
// exact match.
void ExpectRelative(Real got, Real want, Real tol, const char* what) {
    EXPECT_LE(std::fabs(got - want), tol * std::fabs(want))
        << what << ": got " << static_cast<double>(got) << ", want " << static_cast<double>(want);
}

TEST(ShapiroWilk, AgreesWithRoystonReference) {
    for (const Reference& r : kReferences) {
        SCOPED_TRACE(r.name);
        const RealVec x = Sample(r.name);
        const ShapiroWilkStat st = ShapiroWilkW(x);
        ExpectRelative(st.w, r.w, 1e-12L, "W");
        // W is close to 1 for large samples (0.996 for sum1000), so an error small against W can
        // still be large against 1 − W. This check catches it.
        ExpectRelative(1 - st.w, 1 - r.w, 1e-9L, "1 - W");
        ExpectRelative(st.p, r.wp, 1e-8L, "p");
    }
}

TEST(AndersonDarling, AgreesWithNortestReference) {
    for (const Reference& r : kReferences) {
        if (std::isnan(r.a2)) continue;
        SCOPED_TRACE(r.name);
        const RealVec x = Sample(r.name);
        const Real a2 = AndersonDarlingA2(x);
        ExpectRelative(a2, r.a2, 1e-12L, "A2");
        // The p-value is computed from the A² just computed, not from the table's A². An error in
        // A² therefore carries into p.
        ExpectRelative(AndersonDarlingP(a2, static_cast<int32_t>(x.size())), r.a2p, 1e-9L, "p");
    }
}

// ShapiroWilkCritical(n, α) must give the W whose p-value is α, across n from 3 to 5000 and α from
// 0.01 to 0.5.
TEST(ShapiroWilk, CriticalValueInvertsTheTransform) {
    // The same 40-digit evaluation: W with p = alpha.
    struct Case {
        int32_t n;
        double alpha;
        Real w;
    };
    const Case cases[] = {
        {3, 0.05, 0.77231951750751354111L},    {3, 0.01, 0.75452070787518565014L},
        {4, 0.05, 0.76228932051679930458L},    {10, 0.10, 0.87001280788585639202L},
        {11, 0.50, 0.93823707418450984031L},   {12, 0.05, 0.8607804373155819154L},
        {20, 0.05, 0.90444508838337918878L},   {50, 0.01, 0.93670430022381173772L},
        {1000, 0.10, 0.99733968746259963164L}, {5000, 0.05, 0.99930919088095645708L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        ExpectRelative(ShapiroWilkCritical(c.n, c.alpha), c.w, 1e-12L, "critical W");
    }
    // Between the levels the critical value keeps below 1 and rises with alpha.
    for (int32_t n : {51, 100, 389, 1000}) {
        Real previous = 0;
        // α steps by 0.01 in double from 0.01 to just under 0.995. previous starts at 0, so the
        // first value only has to be positive.
        for (double alpha = 0.01; alpha < 0.995; alpha += 0.01) {
            const Real c = ShapiroWilkCritical(n, alpha);
            EXPECT_LT(c, 1) << n << " " << alpha;
            EXPECT_GT(c, previous) << n << " " << alpha;
            previous = c;
        }
    }
}

TEST(AndersonDarling, CriticalValueMatchesStephensPoints) {
    // Below p = 0.12 the approximation is exp(1.2937 − 5.709·A + 0.0186·A²): its root at alpha in
    // closed form, and A*(α) of D'Agostino and Stephens' table (0.631 at 0.10, 0.752 at 0.05,
    // 1.035 at 0.01), which the approximation meets within its own fitting error.
    const struct {
        double alpha;
        Real star, tolerance;
    } points[] = {{0.10, 0.631L, 1e-3L}, {0.05, 0.752L, 1.5e-3L}, {0.01, 1.035L, 2e-3L}};
    for (const auto& p : points) {
        // This is the smaller root of 0.0186A² − 5.709A + (1.2937 − ln α) = 0. At α = 0.05, c ≈
        // 4.289, the square root is about 5.681, and the root is (5.709 − 5.681)/0.0372 ≈ 0.753,
        // within 1.5e-3 of 0.752.
        const Real c = 1.2937L - std::log(static_cast<Real>(p.alpha));
        const Real root = (5.709L - std::sqrt(5.709L * 5.709L - 4 * 0.0186L * c)) / (2 * 0.0186L);
        EXPECT_NEAR(static_cast<double>(root), static_cast<double>(p.star),
                    static_cast<double>(p.tolerance));
        for (int32_t n : {8, 30, 1000}) {
            const Real rn = n;
            const Real factor = 1 + 0.75L / rn + 2.25L / (rn * rn);
            const Real crit = AndersonDarlingCritical(n, p.alpha);
            // The critical value is that root divided by the small-sample factor 1 + 0.75/n +
            // 2.25/n². Feeding it back into AndersonDarlingP returns α.
            EXPECT_NEAR(static_cast<double>(crit * factor), static_cast<double>(root), 1e-12);
            EXPECT_NEAR(static_cast<double>(AndersonDarlingP(crit, n)), p.alpha, 1e-12);
        }
    }
    // Every alpha gets a critical value that rises as alpha falls.
    Real previous = 0;
    // α falls from 0.99 to about 0.01 at n = 20. Each critical value must be finite and no smaller
    // than the previous one.
    for (double alpha = 0.99; alpha > 0.005; alpha -= 0.01) {
        const Real c = AndersonDarlingCritical(20, alpha);
        EXPECT_TRUE(std::isfinite(c));
        EXPECT_GE(c, previous) << alpha;
        previous = c;
    }
}

TEST(ShapiroWilk, ThreeValuesWithATieAreNotNormal) {
    const RealVec x = {0, 0, 1};
    const NormalityTest t = ShapiroWilkTest(x, 0.05);
    ASSERT_TRUE(t.hasVerdict);
    EXPECT_NEAR(static_cast<double>(t.statistic), 0.75, 1e-15);
    EXPECT_NEAR(static_cast<double>(t.pValue), 0.0, 1e-9);
    EXPECT_FALSE(t.normal);
    EXPECT_EQ(t.text,
              "The Shapiro-Wilk test indicates the distribution is NOT normal (W = 0.750, critical "
              "value = 0.772 at α = 0.05).");
}

TEST(NormalityTests, SentencesAndDecimalSeparator) {
    const RealVec x = Sample("twenty");
    // The third argument replaces the '.' in every printed number, including α, with the given
    // character.
    const NormalityTest sw = ShapiroWilkTest(x, 0.05, ',');
    EXPECT_TRUE(sw.normal);
    EXPECT_EQ(sw.text,
              "The Shapiro-Wilk test indicates the distribution is normal (W = 0,992, critical "
              "value = 0,904 at α = 0,05).");
    const NormalityTest ad = AndersonDarlingTest(Sample("skewed100"), 0.10);
    EXPECT_FALSE(ad.normal);
    // In this case the Anderson-Darling sentence carries a second line referring to the Q-Q plot.
    // The not-normal Shapiro-Wilk sentence in the test above has none.
    EXPECT_EQ(ad.text,
              "The Anderson-Darling test indicates the distribution is NOT normal (A² = 6.646, "
              "critical value = 0.626 at α = 0.10).\nTo confirm the result(s), refer to the Q-Q "
              "plot below, especially for large samples or borderline cases.");
    const NormalityReport rep = TestNormality(x, 0.05);
    // When both tests give a verdict, the title joins their two sentences with a blank line.
    EXPECT_EQ(rep.title, rep.shapiroWilk.text + "\n\n" + rep.andersonDarling.text);
}

// The numbers of a sentence as printed: the statistic after `statName` + " = " and the critical
// value after "critical value = ".
struct ShownNumbers {
    std::string statistic, critical;
};
// Takes the text from the end of the key up to the next space or comma. A missing key gives an
// empty string. A comma ends the number, so only sentences printed with '.' can be read back.
ShownNumbers Shown(const std::string& text, const std::string& statName) {
    auto after = [&text](const std::string& key) {
        const size_t from = text.find(key);
        if (from == std::string::npos) return std::string();
        const size_t start = from + key.size();
        return text.substr(start, text.find_first_of(" ,", start) - start);
    };
    return {after(statName + " = "), after("critical value = ")};
}

// Counts the digits after the '.', or 0 when there is none.
int Decimals(const std::string& number) {
    const size_t dot = number.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
}

TEST(NormalityTests, StatisticAndCriticalValueAgreeToThreeDecimalsYetReadApart) {
    // W of the reference table against critical values of the same transform evaluated in
    // 40-digit arithmetic: sum1000 0.9960486 against 0.9959434 (α = 0.01) and 0.9963663 (0.02),
    // uniform50 0.9582174 against 0.9575219 (0.07).
    const struct {
        const char* sample;
        double alpha;
        const char* text;
    } cases[] = {
        {"sum1000", 0.01,
         "The Shapiro-Wilk test indicates the distribution is normal (W = 0.9960, critical value = "
         "0.9959 at α = 0.01)."},
        {"sum1000", 0.02,
         "The Shapiro-Wilk test indicates the distribution is NOT normal (W = 0.9960, critical "
         "value = 0.9964 at α = 0.02)."},
        {"uniform50", 0.07,
         "The Shapiro-Wilk test indicates the distribution is normal (W = 0.9582, critical value = "
         "0.9575 at α = 0.07)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        // At three decimals 0.9960486 and 0.9959434 would both print as 0.996. Both numbers are
        // therefore widened to four decimals, and one number of decimals is used for each pair.
        EXPECT_EQ(ShapiroWilkTest(Sample(c.sample), c.alpha).text, c.text) << c.alpha;
    }
    EXPECT_EQ(ShapiroWilkTest(Sample("sum1000"), 0.01, ',').text,
              "The Shapiro-Wilk test indicates the distribution is normal (W = 0,9960, critical "
              "value = 0,9959 at α = 0,01).");
}

TEST(NormalityTests, ShownNumbersDifferWheneverTheyDiffer) {
    // Large samples put W and its critical value within a few thousandths of each other over the
    // whole range of alpha; an alpha at the p-value itself brings them closer still.
    int closeAtThreeDecimals = 0;
    // The samples are the normal quantiles of n points, once unchanged and once with a quadratic
    // skew. The i % 7 term adds small offsets so that values are not exactly symmetric.
    for (const int64_t n : {5000, 4999}) {
        for (const Real skew : {0.0L, 0.02L}) {
            RealVec x(static_cast<size_t>(n));
            for (int64_t i = 1; i <= n; ++i) {
                const Real q = NormalQuantile(i, n);
                x[static_cast<size_t>(i - 1)] = q + skew * q * q + 1e-3L * static_cast<Real>(i % 7);
            }
            SortExt(x);
            const Real swP = ShapiroWilkW(x).p;
            const Real adP = AndersonDarlingP(AndersonDarlingA2(x), static_cast<int32_t>(n));
            std::vector<double> alphas;
            for (int k = 1; k <= 99; ++k) alphas.push_back(k / 100.0);
            // Besides the α from 0.01 to 0.99, α values within 1e-9 and 1e-13 of each p-value
            // place the critical value almost on top of the statistic. Only those strictly inside
            // (0, 1) are kept.
            for (const Real p : {swP, adP})
                for (const double f : {1 - 1e-9, 1 + 1e-9, 1 - 1e-13, 1 + 1e-13})
                    if (p * f > 0 && p * f < 1) alphas.push_back(static_cast<double>(p * f));
            for (const double alpha : alphas) {
                for (const bool sw : {true, false}) {
                    SCOPED_TRACE(testing::Message() << n << " " << static_cast<double>(skew) << " "
                                                    << alpha << (sw ? " W" : " A2"));
                    const NormalityTest t =
                        sw ? ShapiroWilkTest(x, alpha) : AndersonDarlingTest(x, alpha);
                    ASSERT_TRUE(t.hasVerdict);
                    const ShownNumbers shown = Shown(t.text, sw ? "W" : "A²");
                    EXPECT_GE(Decimals(shown.statistic), 3);
                    EXPECT_EQ(Decimals(shown.statistic), Decimals(shown.critical));
                    // Equal values must print equal, so the difference checks apply only when the
                    // statistic and critical value differ.
                    if (t.statistic == t.critical) continue;
                    ASSERT_NE(shown.statistic, shown.critical) << t.text;
                    // Rounding keeps the order, so the shown numbers agree with the verdict.
                    const long double a = std::strtold(shown.statistic.c_str(), nullptr);
                    const long double b = std::strtold(shown.critical.c_str(), nullptr);
                    // A normal verdict means W at or above its critical value, but A² at or below
                    // its own. The printed numbers parsed back must order the same way.
                    const bool fits = sw ? a > b : a < b;
                    EXPECT_EQ(fits, t.normal) << t.text;
                    char three[2][32];
                    std::snprintf(three[0], sizeof three[0], "%.3Lf", t.statistic);
                    std::snprintf(three[1], sizeof three[1], "%.3Lf", t.critical);
                    // Counts the cases that three decimals alone would have printed as equal.
                    if (std::string(three[0]) == three[1]) ++closeAtThreeDecimals;
                }
            }
        }
    }
    // Without enough such cases the widening to more decimals would go untested. Above 100 shows
    // that the sweep reached the close pairs it is meant for.
    EXPECT_GT(closeAtThreeDecimals, 100);
}

TEST(NormalityTests, VerdictFollowsThePValue) {
    // uniform50: Shapiro-Wilk p = 0.0749, Anderson-Darling p = 0.209.
    const RealVec x = Sample("uniform50");
    // Shapiro-Wilk's p of about 0.0749 lies between 0.07 and 0.08, so the verdict flips there.
    // Anderson-Darling's p of about 0.209 flips between 0.20 and 0.21.
    EXPECT_TRUE(ShapiroWilkTest(x, 0.07).normal);
    EXPECT_FALSE(ShapiroWilkTest(x, 0.08).normal);
    EXPECT_TRUE(AndersonDarlingTest(x, 0.20).normal);
    EXPECT_FALSE(AndersonDarlingTest(x, 0.21).normal);
    // The verdict and the critical value tell the same story.
    for (double alpha : {0.01, 0.05, 0.07, 0.08, 0.1, 0.5, 0.9}) {
        const NormalityTest sw = ShapiroWilkTest(x, alpha);
        // The comparisons point opposite ways: a large W and a small A² both mean normal, with
        // ties counted as normal.
        EXPECT_EQ(sw.normal, sw.statistic >= sw.critical) << alpha;
        const NormalityTest ad = AndersonDarlingTest(x, alpha);
        EXPECT_EQ(ad.normal, ad.statistic <= ad.critical) << alpha;
    }
}

TEST(NormalityTests, NoVerdictCases) {
    struct Case {
        const char* what;
        RealVec x;
        const char* sw;
        const char* ad;
    };
    // Shapiro-Wilk reports the count limit from 3 to 5000, while Anderson-Darling needs at least 8
    // values. Seven values therefore get a Shapiro-Wilk verdict but no Anderson-Darling one.
    const std::string countText = "The Shapiro-Wilk test needs 3 to 5000 residuals.";
    const Case cases[] = {
        {"all equal", RealVec(20, 1.5L),
         "The Shapiro-Wilk test gives no verdict: the residuals are all equal.",
         "The Anderson-Darling test gives no verdict: the residuals are all equal."},
        {"all equal, large", RealVec(60, 0.0L),
         "The Shapiro-Wilk test gives no verdict: the residuals are all equal.",
         "The Anderson-Darling test gives no verdict: the residuals are all equal."},
        {"NaN",
         {1, 2, 3, 4, 5, 6, 7, 8, kNaN},
         "The Shapiro-Wilk test gives no verdict: a residual is not a finite number.",
         "The Anderson-Darling test gives no verdict: a residual is not a finite number."},
        {"infinity",
         {1, 2, 3, 4, 5, 6, 7, 8, std::numeric_limits<Real>::infinity()},
         "The Shapiro-Wilk test gives no verdict: a residual is not a finite number.",
         "The Anderson-Darling test gives no verdict: a residual is not a finite number."},
        {"seven",
         {1, 2, 3, 4, 5, 6, 8},
         nullptr,
         "The Anderson-Darling test needs at least 8 residuals."},
        {"two", {1, 2}, countText.c_str(), "The Anderson-Darling test needs at least 8 residuals."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RealVec x = c.x;
        SortExt(x);
        // TestNormality runs both tests. In every case here the Anderson-Darling statistic stays
        // NaN, alongside the message that explains why.
        const NormalityReport r = TestNormality(x, 0.05);
        EXPECT_FALSE(r.andersonDarling.hasVerdict);
        EXPECT_EQ(r.andersonDarling.text, c.ad);
        EXPECT_TRUE(std::isnan(r.andersonDarling.statistic));
        if (c.sw) {
            EXPECT_FALSE(r.shapiroWilk.hasVerdict);
            EXPECT_EQ(r.shapiroWilk.text, c.sw);
        } else {
            EXPECT_TRUE(r.shapiroWilk.hasVerdict);
        }
    }
}

TEST(NormalityTests, CountLimitsOfShapiroWilk) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal;
    RealVec x(5001);
    for (Real& v : x) v = normal(rng);
    SortExt(x);
    // 5001 values pass the Shapiro-Wilk limit by one, so only the Anderson-Darling sentence forms
    // the title. ShapiroWilkW itself returns NaN for W.
    const NormalityReport big = TestNormality(x, 0.05);
    EXPECT_FALSE(big.shapiroWilk.hasVerdict);
    EXPECT_TRUE(big.andersonDarling.hasVerdict);
    EXPECT_EQ(big.title, big.andersonDarling.text);
    EXPECT_EQ(big.shapiroWilk.text, "The Shapiro-Wilk test needs 3 to 5000 residuals.");
    EXPECT_TRUE(std::isnan(ShapiroWilkW(x).w));

    // Dropping one value leaves exactly 5000, the largest count that still gets a Shapiro-Wilk
    // verdict.
    x.pop_back();
    const NormalityReport limit = TestNormality(x, 0.05);
    EXPECT_TRUE(limit.shapiroWilk.hasVerdict);
    EXPECT_GT(limit.shapiroWilk.statistic, 0.99);
    EXPECT_EQ(limit.title, limit.shapiroWilk.text + "\n\n" + limit.andersonDarling.text);

    // Any alpha strictly between 0 and 1 gives a verdict; others say why not.
    const RealVec twenty = Sample("twenty");
    for (double alpha : {1e-6, 0.005, 0.995, 0.999999}) {
        EXPECT_TRUE(ShapiroWilkTest(twenty, alpha).hasVerdict) << alpha;
        EXPECT_TRUE(AndersonDarlingTest(twenty, alpha).hasVerdict) << alpha;
    }
    // 0, 1, negative values and NaN all give no verdict from either test.
    for (double alpha : {0.0, 1.0, -0.1, std::nan("")}) {
        EXPECT_FALSE(ShapiroWilkTest(twenty, alpha).hasVerdict) << alpha;
        EXPECT_FALSE(AndersonDarlingTest(twenty, alpha).hasVerdict) << alpha;
    }
}

TEST(AndersonDarling, FarOutlierStaysFinite) {
    // One value so far out that Φ of it underflows even in extended precision.
    RealVec x(30000, 0);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<Real>(i % 7) * 1e-3L;
    x.push_back(1e6L);
    SortExt(x);
    const Real a2 = AndersonDarlingA2(x);
    EXPECT_TRUE(std::isfinite(a2));
    EXPECT_FALSE(AndersonDarlingTest(x, 0.05).normal);
}

TEST(SortExt, AscendingWithNaNLast) {
    const std::vector<RealVec> inputs = {{},        {1},          {3, 2, 1},
                                         {1, 2, 3}, {2, 2, 2, 2}, {kNaN, 3, -1, kNaN, 0, 2}};
    for (RealVec x : inputs) {
        SortExt(x);
        // NaNs may only follow each other at the end: any non-NaN must have a non-NaN predecessor
        // that is no larger.
        for (size_t i = 1; i < x.size(); ++i) {
            if (std::isnan(x[i])) continue;
            EXPECT_FALSE(std::isnan(x[i - 1]));
            EXPECT_LE(x[i - 1], x[i]);
        }
    }
}

// With n = 1 the only position is 0.5, and with n = 7 the fourth is 3.5/7 = 0.5, so both give 0. n
// = 300000 reaches about 4.65 standard deviations, deep in the tail.
TEST(QuantilePlot, PointsAreNormalQuantilesOfPlottingPositions) {
    // qnorm((i − 0.5)/n) from Python's statistics.NormalDist().inv_cdf.
    const struct {
        int64_t n, i;
        double q;
    } cases[] = {
        {1, 1, 0.0},
        {2, 1, -0.6744897501960817},
        {2, 2, 0.6744897501960817},
        {10, 1, -1.6448536269514726},
        {10, 10, 1.6448536269514715},
        {7, 4, 0.0},
        {100000, 1, -4.417173413469022},
        {100000, 37, -3.3780568020528796},
        {100000, 50000, -1.2533141373426085e-05},
        {100000, 99999, 4.173466340420353},
        {5000, 1, -3.71901648545568},
        {300000, 1, -4.6491329340088114},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(NormalQuantile(c.i, c.n), c.q, 1e-12) << c.n << " " << c.i;
}

TEST(QuantilePlot, FillsPointsAndLine) {
    RealVec empty;
    const QuantilePlot none = FillQQPlot(empty);
    EXPECT_TRUE(none.points.empty());
    EXPECT_TRUE(none.line.empty());

    RealVec one = {2.5};
    // One point gives x = 0, the only quantile of n = 1. No line can be fitted through a single
    // point, so both ends of the line get a NaN y.
    const QuantilePlot single = FillQQPlot(one);
    ASSERT_EQ(single.points.size(), 1u);
    EXPECT_EQ(single.points[0], (ChartPoint{0.0, 2.5}));
    ASSERT_EQ(single.line.size(), 2u);
    EXPECT_TRUE(std::isnan(single.line[0].y));
    EXPECT_TRUE(std::isnan(single.line[1].y));

    // Two values: the line runs through both points.
    RealVec two = {5, 1};
    const QuantilePlot pair = FillQQPlot(two);
    // FillQQPlot sorts its argument in place, so the caller's vector comes back ascending.
    EXPECT_EQ(two, (RealVec{1, 5}));
    ASSERT_EQ(pair.points.size(), 2u);
    EXPECT_NEAR(pair.points[0].x, -0.6744897501960817, 1e-12);
    EXPECT_EQ(pair.points[0].y, 1);
    EXPECT_NEAR(pair.line[0].y, 1, 1e-12);
    EXPECT_NEAR(pair.line[1].y, 5, 1e-12);

    // The sample is sorted in place, the points pair the i-th smallest with q_i, the line spans
    // the first to the last quantile.
    RealVec x = {0.4, -1.0, 0.1, 1.0, -0.2, 0.7, 0, 0.2, -0.5, 0.3};
    const QuantilePlot plot = FillQQPlot(x);
    ASSERT_EQ(plot.points.size(), 10u);
    for (size_t i = 0; i < x.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(x[i - 1], x[i]);
        }
        EXPECT_EQ(plot.points[i].y, static_cast<double>(x[i]));
        // The positions (i − 0.5)/n are symmetric about 0.5, so the i-th and (n−1−i)-th x values
        // are negatives of each other.
        EXPECT_NEAR(plot.points[i].x, -plot.points[9 - i].x, 1e-15);
    }
    EXPECT_NEAR(plot.points[0].x, -1.6448536269514726, 1e-12);
    EXPECT_EQ(plot.line[0].x, plot.points[0].x);
    EXPECT_EQ(plot.line[1].x, plot.points[9].x);
}

TEST(QuantilePlot, LineIsTheLeastSquaresFit) {
    // Exactly linear data give the line itself.
    const RealVec q = {-1, 0, 1, 2};
    const RealVec x = {1, 3, 5, 7};
    // The fitted line satisfies x = 3 + 2q exactly, so least squares must return slope 2 and
    // intercept 3 within rounding.
    const QQLine line = FitQQLine(x, q);
    EXPECT_NEAR(static_cast<double>(line.slope), 2, 1e-15);
    EXPECT_NEAR(static_cast<double>(line.intercept), 3, 1e-15);
}

}  // namespace
}  // namespace velmora
