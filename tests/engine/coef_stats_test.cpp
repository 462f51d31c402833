/*
 * Tests ComputeCoefStats, which takes a finished fit and produces the per-coefficient standard
 * errors, t values, p values and confidence limits, the F test's p value, the most significant
 * term and the removal candidate. Most tests skip fitting: FromT and SetFit write the fit's
 * results straight into a Session's Model and Stats. Two tests first run FitModel on NIST StRD
 * fixtures or small data sets loaded through engine_fixture.h. Each case sets Settings.Alpha
 * before calling ComputeCoefStats. Its return value must agree with RemoveCommandEnabled.
 */
#include "engine/coef_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/fit_model.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

// Infinity and quiet NaN are fed in as F values, diagonals and t values to exercise the
// degenerate-input guards.
constexpr Real kInf = std::numeric_limits<Real>::infinity();
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// Builds the fixture path from the VELMORA_FIXTURES directory, e.g. Nist("Norris") ends in
// /nist/Norris.txt.
std::string Nist(const char* name) {
    return std::string(VELMORA_FIXTURES) + "/nist/" + name + ".txt";
}

// Relative check |actual − expected| ≤ tol·|expected|, so an expected 0 passes only on exact
// equality; the message names the field and coefficient index.
void ExpectRel(Real actual, Real expected, Real tol, const char* what, int k) {
    EXPECT_LE(std::fabs(actual - expected), tol * std::fabs(expected))
        << what << "[" << k << "] = " << static_cast<double>(actual) << ", expected "
        << static_cast<double>(expected);
}

// A finished fit described by its results: coefficients and standard errors for
// k = FirstCoef..P. NormalMatrix's diagonal gets (se / sigma)², so that the routine's
// √diagonal · StdErrorSE gives the standard errors back.
struct FitResult {
    bool withA0 = true;
    // coef[i] and se[i] belong to coefficient k = FirstCoef + i, so both vectors must have the
    // same length.
    std::vector<Real> coef, se;
    Real sigma = 1;
    int32_t dfRegression = 0, dfError = 0;
    Real F = 0;
};

// With a0, first = 1; without it, first = 2. For example, two coefficients without a0 give first =
// 2 and P = 3, filling k = 2 and 3. Arrays are 1-based and sized P + 1, so index 0 is unused.
void SetFit(Session& s, const FitResult& f) {
    const int32_t first = f.withA0 ? 1 : 2;
    const int32_t P = first - 1 + static_cast<int32_t>(f.coef.size());
    s.Model.CoefCount = P;
    s.Model.FirstCoef = first;
    s.Model.CoefDim = P + 1;
    // Off-diagonal entries stay 0 because these tests need only the diagonal.
    s.Model.NormalMatrix.resize(P + 1, P + 1, 0.0L);
    // No term is locked unless a test sets TermLocked itself.
    s.Model.TermLocked.assign(P + 1, 0);
    for (int32_t k = first; k <= P; ++k) {
        s.Model.Coef[k] = f.coef[k - first];
        // For example, se 0.5 with sigma 1 puts 0.25 on the diagonal.
        const Real r = f.se[k - first] / f.sigma;
        s.Model.NormalMatrix(k, k) = r * r;
    }
    s.Stats.StdErrorSE = f.sigma;
    s.Stats.DfRegression = f.dfRegression;
    s.Stats.DfError = f.dfError;
    s.Stats.FComputed = f.F;
    // MSE and SSR default to 1; the perfect-fit test overrides them with MSE = 0.
    s.Stats.MSE = 1;
    s.Stats.SSR = 1;
}

// Standard errors 1 and the given t values as coefficients, 10 error degrees of freedom.
FitResult FromT(bool withA0, const std::vector<Real>& t) {
    FitResult f;
    f.withA0 = withA0;
    f.coef = t;
    f.se.assign(t.size(), 1);
    f.dfRegression = static_cast<int32_t>(t.size()) - 1;
    f.dfError = 10;
    f.F = 3;
    return f;
}

// p values and 95 % limits of the NIST StRD certified fits, taking t = estimate / certified SD.
// Reference values from R 4.2 (Debian r-base-core): 2*pt(-abs(t), df), est -+ qt(0.975, df)*sd,
// pf(F, dfReg, dfErr, lower.tail = FALSE).
struct CertifiedCase {
    const char* name;
    // Per-coefficient reference values in fixture order; fp is the p value of the overall F test.
    std::vector<Real> p, lower, upper;
    Real fp;
};

// For Norris and NoInt1 the model has a single predictor, so F = t² and fp matches that slope's p
// value up to rounding.
const CertifiedCase kCertified[] = {
    {"Longley",
     {0.0035604036637262282, 0.8631408328092145, 0.31268106109271149, 0.0025350917341112251,
      0.00094436676416179697, 0.82621179576364678, 0.0030368033416303111},
     {-5496529.4832747644, -177.02903529849357, -0.11158110241390132, -3.125066641973584,
      -1.5179487001723644, -0.5625172145072177, 798.78751527841905},
     {-1467987.785916876, 207.15277984124015, 0.039942743828719318, -0.91539296566007611,
      -0.54850503417481566, 0.4603090032000563, 2859.5154139486808},
     4.9840305287248114e-10},
    {"Norris",
     {0.2677467423332025, 4.6540408524730348e-90},
     {-0.73546665210159123, 1.0012433657355737},
     {0.21082050455353318, 1.0029902703053264},
     4.6540408524723738e-90},
    {"NoInt1",
     {2.5316281865828985e-17},
     {2.037551423934115},
     {2.1112089066444053},
     2.5316281865829521e-17},
};

TEST(ComputeCoefStats, CertifiedFitsGiveTheReferencePValuesAndLimits) {
    for (const CertifiedCase& c : kCertified) {
        SCOPED_TRACE(c.name);
        const auto nist = engine_test::LoadNist(Nist(c.name), c.name);
        FitResult f;
        // NoInt1 has no intercept, so its single coefficient sits at k = 2.
        f.withA0 = nist.intercept;
        for (const auto& p : nist.params) {
            f.coef.push_back(p.estimate);
            f.se.push_back(p.sd);
        }
        f.sigma = nist.residualSd;
        f.dfRegression = nist.dfRegression;
        f.dfError = nist.dfResidual;
        f.F = nist.F;
        Session s;
        SetFit(s, f);
        s.Settings.Alpha = 0.05;
        ComputeCoefStats(s);
        const int32_t first = s.Model.FirstCoef;
        for (int32_t k = first; k <= s.Model.CoefCount; ++k) {
            const size_t i = static_cast<size_t>(k - first);
            // CoefSE and CoefT are checked at 1e-15, i.e. rounding only; p values get 1e-11 and
            // limits 1e-13.
            ExpectRel(s.Stats.CoefSE[k], f.se[i], 1e-15L, "CoefSE", k);
            ExpectRel(s.Stats.CoefT[k], f.coef[i] / f.se[i], 1e-15L, "CoefT", k);
            ExpectRel(s.Stats.CoefP[k], c.p[i], 1e-11L, "CoefP", k);
            ExpectRel(s.Stats.CoefLower[k], c.lower[i], 1e-13L, "CoefLower", k);
            ExpectRel(s.Stats.CoefUpper[k], c.upper[i], 1e-13L, "CoefUpper", k);
        }
        // 1 − F(x) in double: an absolute error of an ulp of 1.
        EXPECT_NEAR(static_cast<double>(s.Stats.FPValue), static_cast<double>(c.fp), 1e-15);
    }
}

// The whole path: the fit's own normal matrix and standard error against the certified SDs.
TEST(ComputeCoefStats, AfterFitModelTheStandardErrorsMatchTheCertifiedValues) {
    const struct {
        const char* name;
        Real seTol, pTol;
    } cases[] = {// Longley keeps about 11 digits through the normal equations
                 {"Norris", 1e-12L, 1e-10L},
                 {"NoInt1", 1e-12L, 1e-10L},
                 {"Longley", 1e-9L, 1e-9L}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto nist = engine_test::LoadNist(Nist(c.name), c.name);
        Session s;
        engine_test::LoadNistIntoSession(s, nist);
        s.Settings.Alpha = 0.05;
        // Here the standard errors come from the fitted normal matrix and residual SD rather than
        // from SetFit, so tolerances are looser.
        FitModel(s, true, true);
        ComputeCoefStats(s);
        // Finds the reference row by name; the ASSERT stops the case if the table lacks that
        // fixture.
        const CertifiedCase* ref = nullptr;
        for (const auto& r : kCertified)
            if (std::string(r.name) == c.name) ref = &r;
        ASSERT_NE(ref, nullptr);
        const int32_t first = s.Model.FirstCoef;
        for (int32_t k = first; k <= s.Model.CoefCount; ++k) {
            const size_t i = static_cast<size_t>(k - first);
            ExpectRel(s.Stats.CoefSE[k], nist.params[i].sd, c.seTol, "CoefSE", k);
            ExpectRel(s.Stats.CoefP[k], ref->p[i], c.pTol, "CoefP", k);
        }
    }
}

// Inverts the limits back into the quantile. For term 1 (coef 4, se 0.5), upper = 4 + 0.5·q, so
// (upper − 4)/0.5 = q. For term 2 (coef −2, se 2), lower = −2 − 2·q.
TEST(ComputeCoefStats, LimitsUseTheTQuantileOfOneMinusHalfAlpha) {
    // qt(1 − alpha/2, 9) from R.
    const struct {
        double alpha;
        Real q;
    } cases[] = {
        {0.05, 2.2621571627982049L}, {0.01, 3.2498355415921254L}, {0.2, 1.3830287383966324L}};
    for (const auto& c : cases) {
        Session s;
        FitResult f = FromT(true, {4, -2});
        f.se = {0.5, 2};
        // Nine error degrees of freedom, to match the reference qt(·, 9).
        f.dfError = 9;
        SetFit(s, f);
        s.Settings.Alpha = c.alpha;
        ComputeCoefStats(s);
        ExpectRel((s.Stats.CoefUpper[1] - 4) / 0.5L, c.q, 1e-14L, "q", 1);
        ExpectRel((-2 - s.Stats.CoefLower[2]) / 2, c.q, 1e-14L, "q", 2);
    }
}

// t values 1.5, 1 and −0.5 with 10 df all give p above 0.05. The constant still has the smallest p
// and is marked as most significant.
TEST(ComputeCoefStats, ConstantWithTheSmallestPStaysMostSignificantEvenAboveAlpha) {
    Session s;
    SetFit(s, FromT(true, {1.5, 1.0, -0.5}));
    s.Settings.Alpha = 0.05;
    ComputeCoefStats(s);
    EXPECT_GT(s.Stats.CoefP[1], 0.05L);
    EXPECT_EQ(s.Stats.MostSignificantTerm, 1);
    // MinPValue is stored as float, so the comparison is against the float-converted p.
    EXPECT_EQ(s.Stats.MinPValue, static_cast<float>(s.Stats.CoefP[1]));
}

TEST(ComputeCoefStats, MostSignificantTermNeedsAlphaAndTheLowestP) {
    const struct {
        bool withA0;
        std::vector<Real> t;
        int32_t most;
    } cases[] = {
        {true, {1.0, 5.0, 8.0, 8.0}, 3},   // equal p: the lower index stays
        {true, {9.0, 5.0, 8.0}, 1},        // a0 lowest
        {true, {0.1, 0.2, kNaN, 6.0}, 4},  // NaN never wins
        {false, {0.5, 0.7}, 1},            // without a0 and nothing significant: no row marked
        {false, {0.5, 7.0, 4.0}, 3},
    };
    for (const auto& c : cases) {
        Session s;
        s.Stats.CoefP[1] = 0;  // what an opened data set leaves; never a candidate without a0
        SetFit(s, FromT(c.withA0, c.t));
        s.Settings.Alpha = 0.05;
        ComputeCoefStats(s);
        EXPECT_EQ(s.Stats.MostSignificantTerm, c.most) << c.t.size() << " terms, a0 " << c.withA0;
        // A most-significant index below FirstCoef, as 1 in a model without a0, marks no
        // coefficient row; MinPValue is then float infinity.
        if (c.most >= s.Model.FirstCoef)
            EXPECT_EQ(s.Stats.MinPValue, static_cast<float>(s.Stats.CoefP[c.most]));
        else
            EXPECT_EQ(s.Stats.MinPValue, std::numeric_limits<float>::infinity());
    }
}

// The "P = 2" row shows that a candidate can be named while the remove command stays disabled.
TEST(ComputeCoefStats, RemovalCandidateAndRemoveCommand) {
    const struct {
        const char* what;
        std::vector<Real> t;
        std::vector<int> locked;
        int32_t candidate;
        bool removeEnabled;
    } cases[] = {
        {"largest p above alpha", {5, 0.3, 3, 0.1}, {}, 4, true},
        {"equal p: lower index", {5, 0.5, -0.5, 4}, {}, 2, true},
        {"only removable term locked", {5, 4, 0.2}, {3}, -1, false},
        {"locked term skipped", {5, 0.1, 0.2}, {3}, 2, true},
        {"P = 2 with a removable term", {5, 0.2}, {}, 2, false},
        {"a0 is never a candidate", {0.1, 5, 6}, {}, -1, false},
        {"all significant", {5, 6, 7}, {}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        SetFit(s, FromT(true, c.t));
        for (int k : c.locked) s.Model.TermLocked[k] = 1;
        s.Settings.Alpha = 0.05;
        // Seeded with 77 so that a stale value would show; when nothing qualifies, the routine
        // must write −1.
        s.Stats.RemovalCandidate = 77;
        const bool enabled = ComputeCoefStats(s);
        EXPECT_EQ(s.Stats.RemovalCandidate, c.candidate);
        EXPECT_EQ(enabled, c.removeEnabled);
        EXPECT_EQ(RemoveCommandEnabled(s), c.removeEnabled);
    }
}

// A p value equal to Alpha is not below it, so the term is not significant. It is not above it
// either, so the term is not removable.
TEST(ComputeCoefStats, APValueEqualToAlphaIsNeitherRemovableNorSignificant) {
    Session s;
    // t = qt(0.975, 10) from R: the p value is 0.05 up to rounding; Alpha is then set to the
    // very value the routine computed.
    SetFit(s, FromT(true, {0.1, 2.2281388519862739L}));
    s.Settings.Alpha = 0.05;
    ComputeCoefStats(s);
    EXPECT_NEAR(static_cast<double>(s.Stats.CoefP[2]), 0.05, 1e-13);
    // Alpha is a double, and the ASSERT confirms the round trip back to Real is exact, so the
    // comparison against Alpha is an equality test.
    s.Settings.Alpha = static_cast<double>(s.Stats.CoefP[2]);
    ASSERT_EQ(static_cast<Real>(s.Settings.Alpha), s.Stats.CoefP[2]);
    s.Stats.CoefP[1] = 1;  // the constant term (t = 0.1) must not matter for term 2
    ComputeCoefStats(s);
    EXPECT_EQ(s.Stats.RemovalCandidate, -1);
    EXPECT_EQ(s.Stats.MostSignificantTerm, 1);
}

// All coefficients are 0 and the matrix is zero, so SE, t and limits must be 0 while p becomes
// NaN. The earlier 0.5 in CoefP must not survive.
TEST(ComputeCoefStats, ZeroBlockAfterAFailedInversion) {
    Session s;
    SetFit(s, FromT(true, {0, 0, 0}));
    s.Model.NormalMatrix.fill(0);
    s.Stats.CoefP.fill(0.5L);
    s.Settings.Alpha = 0.05;
    ComputeCoefStats(s);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(s.Stats.CoefSE[k], 0);
        EXPECT_EQ(s.Stats.CoefT[k], 0);
        EXPECT_EQ(s.Stats.CoefLower[k], 0);
        EXPECT_EQ(s.Stats.CoefUpper[k], 0);
        EXPECT_TRUE(std::isnan(s.Stats.CoefP[k])) << k;  // no t test on a singular fit
    }
    EXPECT_EQ(s.Stats.RemovalCandidate, -1);
}

// An exact fit knows its coefficients without error: t = ±inf and p = 0, as F = +inf.
TEST(ComputeCoefStats, PerfectFitHasInfiniteTAndZeroPValues) {
    Session s;
    FitResult f = FromT(true, {2, 3});
    f.sigma = 1;
    SetFit(s, f);
    s.Stats.StdErrorSE = 0;
    s.Stats.MSE = 0;
    s.Stats.SSR = 50;
    s.Stats.FComputed = kNaN;  // the fit cannot divide by MSE = 0
    ComputeCoefStats(s);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(s.Stats.CoefSE[k], 0);
        ASSERT_NE(s.Model.Coef[k], 0);
        EXPECT_TRUE(std::isinf(s.Stats.CoefT[k]));
        EXPECT_EQ(std::signbit(s.Stats.CoefT[k]), std::signbit(s.Model.Coef[k]));
        EXPECT_EQ(s.Stats.CoefP[k], 0);
        EXPECT_EQ(s.Stats.CoefLower[k], s.Model.Coef[k]);
        EXPECT_EQ(s.Stats.CoefUpper[k], s.Model.Coef[k]);
    }
    EXPECT_EQ(s.Stats.FPValue, 0);
    EXPECT_EQ(s.Stats.RemovalCandidate, -1);
}

// Each row lists which outputs must turn NaN. SE is prefilled with 123, CoefP with 0.5 and FPValue
// with 0.25, so a kept earlier value fails the check. Alpha 0 spoils only the limits, and zero or
// negative DfError spoils p, limits and FPValue.
TEST(ComputeCoefStats, FailedGuardsGiveNaNNotTheEarlierValues) {
    const struct {
        const char* what;
        Real diag2, F;
        int32_t dfRegression, dfError;
        double alpha;
        bool seNaN, pNaN, limitsNaN, fpNaN;
    } cases[] = {
        {"negative diagonal", -1, 3, 2, 10, 0.05, true, true, true, false},
        {"NaN diagonal", kNaN, 3, 2, 10, 0.05, true, true, true, false},
        {"negative F", 1, -2, 2, 10, 0.05, false, false, false, true},
        {"NaN F", 1, kNaN, 2, 10, 0.05, false, false, false, true},
        {"no error degrees of freedom", 1, 3, 2, 0, 0.05, false, true, true, true},
        {"negative error degrees of freedom", 1, 3, 2, -3, 0.05, false, true, true, true},
        {"Alpha 0", 1, 3, 2, 10, 0.0, false, false, true, false},
        {"Alpha NaN", 1, 3, 2, 10, std::nan(""), false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        SetFit(s, FromT(true, {1, 2, 3}));
        // Only term 2's diagonal is damaged; the check on CoefSE[3] confirms the other terms are
        // untouched.
        s.Model.NormalMatrix(2, 2) = c.diag2;
        s.Stats.FComputed = c.F;
        s.Stats.DfRegression = c.dfRegression;
        s.Stats.DfError = c.dfError;
        s.Settings.Alpha = c.alpha;
        s.Stats.CoefSE.fill(123);
        s.Stats.CoefP.fill(0.5L);
        s.Stats.FPValue = 0.25L;
        ASSERT_NO_THROW(ComputeCoefStats(s));
        EXPECT_EQ(std::isnan(s.Stats.CoefSE[2]), c.seNaN);
        EXPECT_EQ(std::isnan(s.Stats.CoefP[2]), c.pNaN);
        EXPECT_EQ(std::isnan(s.Stats.CoefLower[2]), c.limitsNaN);
        EXPECT_EQ(std::isnan(s.Stats.CoefUpper[2]), c.limitsNaN);
        EXPECT_EQ(std::isnan(s.Stats.FPValue), c.fpNaN);
        EXPECT_FALSE(std::isnan(s.Stats.CoefSE[3]));
    }
}

// An infinite F must give an FPValue of exactly 0, not NaN.
TEST(ComputeCoefStats, InfiniteFGivesZeroFPValue) {
    Session s;
    SetFit(s, FromT(true, {1, 2}));
    s.Stats.FComputed = kInf;
    ComputeCoefStats(s);
    EXPECT_EQ(s.Stats.FPValue, 0);
}

// The fit itself feeds degenerate values: one coefficient, and weights summing below P + 1.
TEST(ComputeCoefStats, DegenerateFitsDoNotThrow) {
    {
        // Four observations and only a0: DfRegression is 0, so there is no F test, yet the mean
        // keeps a t test with 3 error df.
        Session s;
        engine_test::FillDataSet(s, {{1, 2, 3, 4}}, {2, 4, 5, 9});
        engine_test::SetModel(s, {}, true);  // y = a0
        FitModel(s, true, true);
        ASSERT_NO_THROW(ComputeCoefStats(s));
        EXPECT_EQ(s.Stats.DfRegression, 0);
        EXPECT_TRUE(std::isnan(s.Stats.FPValue));
        EXPECT_FALSE(std::isnan(s.Stats.CoefP[1]));  // the mean's t test with 3 df
        EXPECT_EQ(s.Stats.MostSignificantTerm, 1);
        EXPECT_EQ(s.Stats.RemovalCandidate, -1);
    }
    {
        Session s;
        // Five rows weighted 0.1 sum to 0.5, below P + 1 = 4. DfError then falls below 1, every p
        // and limit turns NaN, and no candidate is named.
        engine_test::FillDataSet(s, {{1, 2, 3, 4, 5}, {2, 1, 4, 3, 7}}, {2, 4, 5, 9, 8},
                                 {0.1, 0.1, 0.1, 0.1, 0.1});
        engine_test::SetLinearModel(s, true);
        FitModel(s, true, true);
        ASSERT_NO_THROW(ComputeCoefStats(s));
        EXPECT_LT(s.Stats.DfError, 1);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_TRUE(std::isnan(s.Stats.CoefP[k])) << k;
            EXPECT_TRUE(std::isnan(s.Stats.CoefLower[k])) << k;
        }
        EXPECT_TRUE(std::isnan(s.Stats.FPValue));
        EXPECT_EQ(s.Stats.RemovalCandidate, -1);
    }
}

}  // namespace
}  // namespace velmora
