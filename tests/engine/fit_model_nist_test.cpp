// NIST StRD linear regression data sets against their certified values (tests/fixtures/nist).
//
// Accuracy is measured as the log relative error LRE = −log10(|q − c| / |c|) (the number of
// correct significant digits; −log10|q| when the certified value c is 0), capped at 19. Each data
// set has a floor on the smallest LRE of every group of quantities, set a little below what the
// 80-bit normal equations reach (the table printed by the test shows the reached digits). NIST
// certifies 15 significant digits, so about 15 is the most any quantity can show here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/base_funcs.h"
#include "engine/fit_model.h"
#include "engine/linalg.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

double Lre(Real q, Real c) {
    if (std::isnan(q)) return 0;
    if (std::isinf(c)) return std::isinf(q) && (q > 0) == (c > 0) ? 19 : 0;
    const Real err = c == 0 ? std::fabs(q) : std::fabs(q - c) / std::fabs(c);
    if (err == 0) return 19;
    return std::clamp(-std::log10(static_cast<double>(err)), 0.0, 19.0);
}

struct Floors {
    const char* name;
    double coef, se, residualSd, rSquare, anova;
};

// Minimum LRE per group. ANOVA = SSR, SSE, MSR, MSE and F.
const Floors kFloors[] = {
    {"Norris", 13.5, 13.5, 14.5, 15.0, 14.0},
    {"Longley", 10.0, 11.0, 14.5, 14.5, 14.0},
    {"NoInt1", 14.0, 14.5, 15.0, 15.0, 14.0},
    {"NoInt2", 14.5, 14.5, 14.5, 15.0, 14.0},
    {"Pontius", 14.0, 14.0, 14.0, 15.0, 14.0},
    {"Wampler1", 8.5, 6.5, 6.5, 15.0, 14.0},  // sd and residual SD certified 0: absolute size
    {"Wampler2", 12.0, 11.5, 11.5, 15.0, 14.0},
    {"Wampler3", 8.5, 14.0, 14.0, 15.0, 14.0},
    {"Wampler4", 8.5, 14.0, 14.0, 15.0, 14.0},
    {"Wampler5", 8.5, 14.0, 14.0, 14.5, 14.0},
};

class NistTest : public ::testing::TestWithParam<Floors> {};

TEST_P(NistTest, CertifiedValues) {
    const Floors& f = GetParam();
    const std::string path = std::string(VELMORA_FIXTURES) + "/nist/" + f.name + ".txt";
    const engine_test::NistCase c = engine_test::LoadNist(path, f.name);
    if (c.model == "poly" && !FamilyBuilt(0)) GTEST_SKIP() << "family 0 not in the catalogue";
    Session s;
    engine_test::LoadNistIntoSession(s, c);
    FitModel(s, true, true);
    const auto& st = s.Stats;
    const int32_t fc = s.Model.FirstCoef;
    ASSERT_EQ(static_cast<int32_t>(c.params.size()), s.Model.CoefCount - fc + 1);

    double coefMin = 19, seMin = 19;
    std::string detail;
    char buf[160];
    for (size_t p = 0; p < c.params.size(); ++p) {
        const int32_t k = fc + static_cast<int32_t>(p);
        const Real se = SqrtViaDouble(s.Model.NormalMatrix(k, k)) * st.StdErrorSE;
        const double l1 = Lre(s.Model.Coef[k], c.params[p].estimate);
        const double l2 = Lre(se, c.params[p].sd);
        coefMin = std::min(coefMin, l1);
        seMin = std::min(seMin, l2);
        std::snprintf(buf, sizeof buf, "  %s: coef %.21Lg (LRE %.1f)  sd %.17Lg (LRE %.1f)\n",
                      c.params[p].name.c_str(), s.Model.Coef[k], l1, se, l2);
        detail += buf;
    }
    const double lSd = Lre(st.StdErrorSE, c.residualSd);
    const double lR2 = Lre(st.RSquare, c.rSquared);
    const double lSSR = Lre(st.SSR, c.ssRegression), lSSE = Lre(st.SSE, c.ssResidual);
    const double lMSR = Lre(st.MSR, c.msRegression), lMSE = Lre(st.MSE, c.msResidual);
    const double lF = Lre(st.FComputed, c.F);
    const double anovaMin = std::min({lSSR, lSSE, lMSR, lMSE, lF});
    std::printf(
        "[NIST %-8s] LRE coef %.1f  sd %.1f  resSD %.1f  R2 %.1f  SSR %.1f  SSE %.1f  "
        "MSR %.1f  MSE %.1f  F %.1f\n",
        f.name, coefMin, seMin, lSd, lR2, lSSR, lSSE, lMSR, lMSE, lF);
    SCOPED_TRACE(detail);
    EXPECT_EQ(st.DfRegression, c.dfRegression);
    EXPECT_EQ(st.DfError, c.dfResidual);
    EXPECT_GE(coefMin, f.coef);
    EXPECT_GE(seMin, f.se);
    EXPECT_GE(lSd, f.residualSd);
    EXPECT_GE(lR2, f.rSquare);
    // Wampler1/2 are exact fits: SSE, MSE and the residual SD are certified 0 and F infinite;
    // the fit leaves rounding residue there, so those are judged by their absolute size.
    if (c.ssResidual == 0) {
        EXPECT_GE(lSSR, f.anova);
        EXPECT_GE(lMSR, f.anova);
        EXPECT_LT(std::fabs(static_cast<double>(st.SSE)), 1e-12 * static_cast<double>(st.SSR));
    } else {
        EXPECT_GE(anovaMin, f.anova);
    }
}

INSTANTIATE_TEST_SUITE_P(StRD, NistTest, ::testing::ValuesIn(kFloors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
