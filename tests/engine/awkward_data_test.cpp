// Fits of ordinary but awkward data: small units, predictors far from zero, exact dependences,
// degenerate weight sums, strong and perfect fits, and the sensitivity of a singular model.
// Reference values: exact rational least squares (Python fractions: exact normal equations,
// exact inverse) on the very data below (all values dyadic, so exactly representable), with the
// t and F tail probabilities evaluated by mpmath's regularised incomplete beta at 50 digits.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/sensitivity.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetLinearModel;

double D(Real v) { return static_cast<double>(v); }

void ExpectRel(Real got, double want, double rel, const char* what) {
    EXPECT_NEAR(D(got), want, rel * std::fabs(want)) << what;
}

void FitWithStats(Session& s) {
    FitModel(s, true, true);
    ComputeCoefStats(s);
}

// A calibration line through the origin with concentrations about 1e-5 (Σx² ≈ 4e-9).
TEST(AwkwardData, SmallUnitsWithoutA0) {
    const int ks[] = {4, 6, 9, 13, 18, 24, 31, 40};
    const int y1024[] = {60, 87, 132, 189, 264, 352, 454, 587};
    RealVec x, y;
    for (int i = 0; i < 8; ++i) {
        x.push_back(ks[i] / 1048576.0L);
        y.push_back(y1024[i] / 1024.0L);
    }
    Session s;
    FillDataSet(s, {x}, y);
    SetLinearModel(s, false);
    FitWithStats(s);
    ExpectRel(s.Model.Coef[2], 15010.593675259102, 1e-12, "a1");
    ExpectRel(s.Stats.CoefSE[2], 15.295722959800155, 1e-9, "SE");
    ExpectRel(s.Stats.CoefP[2], 3.0128003942973264e-19, 1e-6, "p");
    ExpectRel(s.Stats.FComputed, 963065.26709169832, 1e-9, "F");
    ExpectRel(s.Stats.FPValue, 3.0128003942973264e-19, 1e-6, "p(F)");
    ExpectRel(s.Stats.RSquare, 0.99999273159425394, 1e-12, "R2");
}

// y quadratic in a day number: x about 2.45e6 with a spread of 360, terms x and x².
TEST(AwkwardData, QuadraticInADayNumber) {
    const int y64[] = {5760, 6178, 6598, 5614, 6042, 6472, 5498, 5934, 6374, 5410, 5856, 4898, 5350,
                       5806, 4858, 5320, 5786, 4846, 5318, 5794, 4864, 5346, 4422, 4910, 5402, 4488,
                       4986, 5486, 4582, 5090, 5600, 4706, 5222, 4334, 4858, 5384, 4506, 5038, 5574,
                       4706, 5248, 5794, 4934, 5486, 4634, 5192, 5754, 4910, 5478, 6050, 5216, 5794,
                       6374, 5550, 6138, 5320, 5914, 6510, 5702, 6306, 6912, 6114, 6726, 7342, 6554,
                       7176, 6394, 7022, 7654, 6882, 7520, 8162, 7398};
    RealVec x, x2, y;
    for (int k = 0; k < 73; ++k) {
        const Real v = 2451545 + 5 * k;
        x.push_back(v);
        x2.push_back(v * v);
        y.push_back(y64[k] / 64.0L);
    }
    Session s;
    FillDataSet(s, {x, x2}, y);
    SetLinearModel(s, true);
    FitWithStats(s);
    const double coef[] = {5788760056.3483314, -4722.2545143170978, 0.00096305978224027616};
    const double se[] = {458670257.09074691, 374.16126007915683, 7.6305715365732711e-5};
    const double t[] = {12.620744351432925, -12.620907127900058, 12.621070094479004};
    const double p[] = {1.046483597920518e-19, 1.0458234983373442e-19, 1.0451630483282722e-19};
    for (int k = 1; k <= 3; ++k) {
        ExpectRel(s.Model.Coef[k], coef[k - 1], 1e-7, "coef");
        ExpectRel(s.Stats.CoefSE[k], se[k - 1], 1e-7, "SE");
        ExpectRel(s.Stats.CoefT[k], t[k - 1], 1e-7, "t");
        ExpectRel(s.Stats.CoefP[k], p[k - 1], 1e-5, "p");
    }
    ExpectRel(s.Stats.RSquare, 0.7676268265137324, 1e-9, "R2");
    ExpectRel(s.Stats.FComputed, 115.61979605863743, 1e-8, "F");
    ExpectRel(s.Stats.FPValue, 6.5540480254187389e-23, 1e-6, "p(F)");
    EXPECT_EQ(s.Model.AliasedCount, 0);
}

// x2 = 100 − x1 with a0: x2 is aliased; the rest is the line on x1.
TEST(AwkwardData, ExactDependenceIsAliased) {
    RealVec x1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, x2, y;
    for (Real v : x1) x2.push_back(100 - v);
    for (int v : {9, 14, 15, 22, 23, 30, 29, 38, 37, 45}) y.push_back(v / 4.0L);
    for (bool twice : {false, true}) {
        Session s;
        FillDataSet(s, {x1, twice ? x1 : x2}, y);
        SetLinearModel(s, true);
        FitWithStats(s);
        ExpectRel(s.Model.Coef[1], 1.3166666666666667, 1e-13, "a0");
        ExpectRel(s.Model.Coef[2], 0.95151515151515152, 1e-13, "a1");
        EXPECT_EQ(s.Model.Coef[3], 0);
        EXPECT_EQ(s.Model.Aliased[3], 1);
        ExpectRel(s.Stats.CoefSE[1], 0.35464094803082458, 1e-12, "SE a0");
        ExpectRel(s.Stats.CoefSE[2], 0.057155563981393984, 1e-12, "SE a1");
        ExpectRel(s.Stats.CoefP[1], 0.0059334939643677225, 1e-8, "p a0");
        ExpectRel(s.Stats.CoefP[2], 1.7134019769311886e-7, 1e-8, "p a1");
        for (Real v : {s.Stats.CoefSE[3], s.Stats.CoefT[3], s.Stats.CoefP[3], s.Stats.CoefLower[3],
                       s.Stats.CoefUpper[3]})
            EXPECT_TRUE(std::isnan(v));
        EXPECT_EQ(s.Stats.DfRegression, 1);
        EXPECT_EQ(s.Stats.DfError, 8);
        ExpectRel(s.Stats.FComputed, 277.14968376669009, 1e-11, "F");
        ExpectRel(s.Stats.FPValue, 1.7134019769311886e-7, 1e-8, "p(F)");
        ExpectRel(s.Stats.RSquare, 0.97194455945269218, 1e-13, "R2");
        EXPECT_EQ(s.Stats.RemovalCandidate, 3);  // aliased: removed first
        EXPECT_EQ(s.Stats.MostSignificantTerm, 2);
    }
}

// A weight sum below the number of coefficients, and a fit worse than the mean: no negative
// degrees of freedom, mean square or F is reported.
TEST(AwkwardData, NoImpossibleValues) {
    RealVec x = {1, 2, 3, 4, 5}, z = {2, 7, 1, 8, 2}, y = {1, 3, 2, 5, 4};
    Session s;
    FillDataSet(s, {x, z}, y, {0.25L, 0.25L, 0.25L, 0.25L, 0.25L});
    SetLinearModel(s, true);
    FitWithStats(s);
    EXPECT_LE(s.Stats.DfError, 0);
    EXPECT_TRUE(std::isnan(s.Stats.MSE));
    EXPECT_TRUE(std::isnan(s.Stats.FComputed));
    EXPECT_TRUE(std::isnan(s.Stats.StdErrorSE));
    EXPECT_TRUE(std::isnan(s.Stats.AdjRSquare));
    EXPECT_TRUE(std::isnan(s.Stats.FPValue));

    Session t;
    FillDataSet(t, {x}, y);
    SetLinearModel(t, true);
    FitModel(t, true, true);
    t.Model.Coef[1] = 40;  // far worse than the mean: SSE > SST
    FitModel(t, true, false);
    ASSERT_GT(t.Stats.SSE, t.Stats.SST);
    EXPECT_TRUE(std::isnan(t.Stats.FComputed));
}

// A strong fit: p(F) is 1.07e-125, far below the 1e-16 that 1 − CDF can show.
TEST(AwkwardData, StrongFitKeepsItsSmallPValue) {
    const int y4096[] = {20484,  28675,  36866,  45057,  53248,  61439,  69630,  77821,
                         86012,  94212,  102403, 110594, 118785, 126976, 135167, 143358,
                         151549, 159740, 167940, 176131, 184322, 192513, 200704, 208895,
                         217086, 225277, 233468, 241668, 249859, 258050};
    RealVec x, y;
    for (int k = 1; k <= 30; ++k) {
        x.push_back(k);
        y.push_back(y4096[k - 1] / 4096.0L);
    }
    Session s;
    FillDataSet(s, {x}, y);
    SetLinearModel(s, true);
    FitWithStats(s);
    ExpectRel(s.Stats.FComputed, 20633722129.317514, 1e-8, "F");
    ExpectRel(s.Stats.FPValue, 1.0730268341644837e-125, 1e-5, "p(F)");
    ExpectRel(s.Stats.CoefP[2], 1.0730268341644837e-125, 1e-5, "p a1");
}

// A perfect fit: F = +inf, t = ±inf and p = 0 for every nonzero coefficient.
TEST(AwkwardData, PerfectFitHasInfiniteT) {
    Session s;
    FillDataSet(s, {{1, 2, 3, 4, 5}}, {3, 1, -1, -3, -5});
    SetLinearModel(s, true);
    FitWithStats(s);
    EXPECT_TRUE(std::isinf(s.Stats.FComputed) && s.Stats.FComputed > 0);
    EXPECT_EQ(s.Stats.FPValue, 0);
    EXPECT_TRUE(std::isinf(s.Stats.CoefT[1]) && s.Stats.CoefT[1] > 0);
    EXPECT_TRUE(std::isinf(s.Stats.CoefT[2]) && s.Stats.CoefT[2] < 0);
    EXPECT_EQ(s.Stats.CoefP[1], 0);
    EXPECT_EQ(s.Stats.CoefP[2], 0);
}

// Sensitivity of a model with x2 = 100 − x1: each reduced model is solved without its aliased
// term. RMSE = √(SSE/n) of the exact fits on (x1, x3), (x2, x3) and x1 alone.
TEST(AwkwardData, SensitivityOfASingularModel) {
    RealVec x1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, x2, x3 = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3}, y;
    for (Real v : x1) x2.push_back(100 - v);
    for (int v : {9, 14, 15, 22, 23, 30, 29, 38, 37, 45}) y.push_back(v / 4.0L);
    Session s;
    FillDataSet(s, {x1, x2, x3}, y);
    SetLinearModel(s, true);
    FitModel(s, true, true);
    ComputeSensitivity(s);
    ExpectRel(s.Stats.RMSE, 0.45834960312794709, 1e-12, "full");
    ExpectRel(s.Stats.SARmse[4], 0.46433399682347254, 1e-12, "without x3");
    ExpectRel(s.Stats.SARmse[3], 0.45834960312794709, 1e-12, "without x2");
    ExpectRel(s.Stats.SARmse[2], 0.45834960312794709, 1e-12, "without x1");
}

// Designs of growing condition number κ (of [1, x1, x2] with unit-length columns): x1 = k,
// x2 = k + z_k/2^m, z_k = (7k mod 5) − 2, y = 1 + x1 + 3·x2 + e_k/8, e_k = (11k mod 7) − 3,
// k = 1..24. References: exact rational least squares (Python fractions), κ from mpmath's SVD,
// tail probabilities from mpmath's regularised incomplete beta.
struct ConditionCase {
    int m;
    double kappa;
    double coef[3], se[3], p[3];
    double r2, f;
};

const ConditionCase kConditionCases[] = {
    {2,
     98.6,
     {1.0206348814229249, 1.1198764822134387, 2.8790909090909091},
     {0.10920226873697778, 0.15325421185704303, 0.15306369403118009},
     {6.2442859768595157e-9, 3.4080471797590216e-7, 1.2746495847070166e-14},
     0.99992346890065849,
     137188.62676472167},
    {6,
     1.58e+3,
     {1.0206348814229249, 2.9335128458498024, 1.0654545454545455},
     {0.10920226873697778, 2.4490310192445411, 2.4490191044988814},
     {6.2442859768595157e-9, 0.24433012239528092, 0.66796183995722372},
     0.99992337014758278,
     137011.81791901835},
    {9,
     1.26e+4,
     {1.0206348814229249, 16.475331027667984, -12.476363636363636},
     {0.10920226873697778, 19.592154325337825, 19.592152835991051},
     {6.2442859768595157e-9, 0.4098690759660747, 0.53113357370618923},
     0.99992337020805113,
     137011.92604295},
    {13,
     2.02e+5,
     {1.0206348814229249, 248.62078557312253, -244.62181818181818},
     {0.10920226873697778, 313.474445468941, 313.47444537585682},
     {6.2442859768595157e-9, 0.43658151146939601, 0.44388865891525024},
     0.9999233702649371,
     137012.02776133312},
    {16,
     1.61e+6,
     {1.0206348814229249, 1981.9735128458498, -1977.9745454545455},
     {0.10920226873697778, 2507.7955630184901, 2507.7955630068546},
     {6.2442859768595157e-9, 0.43817233518579166, 0.4390836872119541},
     0.99992337026861119,
     137012.03433101224},
    {19,
     1.29e+7,
     {1.0206348814229249, 15848.795331027668, -15844.796363636364},
     {0.10920226873697778, 20062.364504056291, 20062.364504054837},
     {6.2442859768595157e-9, 0.43837143930465265, 0.43848532636467441},
     0.9999233702690732,
     137012.03515715258},
    {23,
     2.07e+8,
     {1.0206348814229249, 253565.74078557312, -253561.74181818182},
     {0.10920226873697778, 320997.83206487748, 320997.83206487738},
     {6.2442859768595157e-9, 0.4383981092710796, 0.43840522694490073},
     0.99992337026913513,
     137012.03526787957},
    {26,
     1.65e+9,
     {1.0206348814229249, 2028518.9335128458, -2028514.9345454545},
     {0.10920226873697778, 2567982.6565190191, 2567982.6565190191},
     {6.2442859768595157e-9, 0.4383996650500087, 0.43840055475728629},
     0.99992337026913874,
     137012.03527433926},
    {29,
     1.32e+10,
     {1.0206348814229249, 16228144.475331028, -16228140.476363636},
     {0.10920226873697778, 20543861.252152153, 20543861.252152153},
     {6.2442859768595157e-9, 0.43839985952261424, 0.43839997073599347},
     0.99992337026913919,
     137012.03527514672},
    {33,
     2.11e+11,
     {1.0206348814229249, 259650296.62078557, -259650292.62181818},
     {0.10920226873697778, 328701780.03443444, 328701780.03443444},
     {6.2442859768595157e-9, 0.43839988556805653, 0.43839989251889247},
     0.99992337026913925,
     137012.03527525486},
};

// Up to κ = 1e7 every figure keeps six significant digits; beyond, the nearly dependent term is
// either still right to six digits or reported aliased, never a finite wrong number.
TEST(AwkwardData, GrowingConditionNumber) {
    for (const ConditionCase& c : kConditionCases) {
        SCOPED_TRACE(c.m);
        RealVec x1, x2, y;
        for (int k = 1; k <= 24; ++k) {
            const Real z = ((7 * k) % 5) - 2, e = ((11 * k) % 7) - 3;
            x1.push_back(k);
            x2.push_back(k + std::ldexp(z, -c.m));
            y.push_back(1 + x1.back() + 3 * x2.back() + e / 8);
        }
        Session s;
        FillDataSet(s, {x1, x2}, y);
        SetLinearModel(s, true);
        FitWithStats(s);
        if (s.Model.Aliased[3]) {
            EXPECT_GT(c.kappa, 1e7);
            EXPECT_EQ(s.Model.Coef[3], 0);
            EXPECT_TRUE(std::isnan(s.Stats.CoefSE[3]));
            EXPECT_TRUE(std::isnan(s.Stats.CoefP[3]));
            continue;
        }
        for (int k = 1; k <= 3; ++k) {
            ExpectRel(s.Model.Coef[k], c.coef[k - 1], 1e-6, "coef");
            ExpectRel(s.Stats.CoefSE[k], c.se[k - 1], 1e-6, "SE");
            ExpectRel(s.Stats.CoefP[k], c.p[k - 1], 1e-6, "p");
        }
        ExpectRel(s.Stats.RSquare, c.r2, 1e-6, "R2");
        ExpectRel(s.Stats.FComputed, c.f, 1e-6, "F");
    }
    // the table reaches the aliased range
    EXPECT_GT(kConditionCases[std::size(kConditionCases) - 1].kappa, 1e10);
}

}  // namespace
}  // namespace velmora
