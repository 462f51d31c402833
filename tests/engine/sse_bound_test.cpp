// The lower bound a trial proves for its SSE before forming the predictions: never above the SSE
// formed, close to it where the data are sound, and a trial left without its SSE is completed to
// the very bits of one that formed it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "catalogue/base_funcs.h"
#include "engine/fit_model.h"
#include "engine/incremental_fit.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetModel;

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

struct BoundCase {
    const char* name;
    int32_t rows;
    double lo, hi;   // predictors uniform in [lo, hi]
    double yOffset;  // added to every y
    double noise;    // half-width of the noise in y
    bool weights;    // random weights in [0, 3] (some exactly 0) or all 1
    bool withA0;
    int32_t testRows;
    bool nearTwin;  // the third predictor is the second plus a tiny disturbance
    bool tight;     // sound data: the bound within 1e-9 of the SSE
};

void Fill(Session& s, const BoundCase& c, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> ux(c.lo, c.hi), uw(0, 3), e(-c.noise, c.noise),
        tiny(-1e-9, 1e-9);
    std::vector<RealVec> xs(3);
    RealVec y, w;
    for (int32_t i = 0; i < c.rows; ++i) {
        const double a = ux(rng), b = ux(rng);
        const double d = c.nearTwin ? b * (1 + tiny(rng)) : ux(rng);
        xs[0].push_back(a);
        xs[1].push_back(b);
        xs[2].push_back(d);
        y.push_back(c.yOffset + 2 * std::sqrt(std::fabs(a)) + 0.5 * std::log(std::fabs(b) + 1) +
                    1.5 / (std::fabs(d) + 1) + e(rng));
        if (c.weights) w.push_back(i % 7 == 3 ? 0.0 : uw(rng));
    }
    FillDataSet(s, xs, y, w, c.testRows);
    SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, c.withA0);
    FitModel(s, false, true);
}

RealVec CodeColumn(const Session& s, int32_t col, int32_t code) {
    RealVec column(static_cast<size_t>(s.Data.ObsCount) + 1);
    for (int32_t i = 1; i <= s.Data.ObsCount; ++i)
        column[i] = BaseFuncValue(s, code, s.Data.DataTable(i, col));
    return column;
}

TEST(SSELowerBound, NeverAboveTheSSEAndCloseOnSoundData) {
    const BoundCase cases[] = {
        {"unit weights", 200, 1, 10, 3, 0.05, false, true, 0, false, true},
        {"weights, zeros among them, test rows", 150, 1, 10, 3, 0.05, true, true, 30, false, true},
        {"without a0", 120, 1, 10, 3, 0.05, false, false, 0, false, true},
        {"far from the origin", 100, 1e6, 1e6 + 1, 1e7, 0.01, false, true, 0, false, false},
        {"near twins", 80, 1, 3, 0, 0.001, true, true, 0, true, false},
        {"an almost exact fit", 60, 1, 10, 3, 1e-15, false, true, 0, false, false},
        {"tiny values", 90, 1e-200, 3e-200, 1e-190, 1e-192, false, true, 0, false, false},
    };
    // Family 0: identity, powers, roots, logarithms, exponentials, negative powers.
    const int32_t codes[] = {0, 1, 4, 7, 26, 42, 80, 85, -9, -11, -16, -3, 88, 94, 104, 124};
    for (const BoundCase& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            Session s;
            Fill(s, c, seed);
            IncrementalFit fit;
            TrialWork work;
            int bounded = 0, tried = 0;
            for (int32_t k = 2; k <= s.Model.CoefCount; ++k) {
                fit.BeginTrials(s, k);
                for (int32_t code : codes) {
                    const RealVec column = CodeColumn(s, k, code);
                    TrialFit t;
                    fit.FitTrial(s, k, column.data(), work, t);
                    ASSERT_TRUE(t.sseExact);
                    if (std::isnan(t.sse)) continue;
                    ++tried;
                    // NaN never: a bound is a number or −∞.
                    ASSERT_FALSE(std::isnan(t.sseBound)) << "k " << k << " code " << code;
                    EXPECT_LE(t.sseBound, t.sse) << "k " << k << " code " << code;
                    if (std::isfinite(t.sseBound)) ++bounded;
                    if (c.tight && std::isfinite(t.sse) && t.sse > 0) {
                        EXPECT_GT(t.sseBound, t.sse * (1 - 1e-9L)) << "k " << k << " code " << code;
                    }
                }
            }
            EXPECT_GT(tried, 0);
            if (c.tight) {
                EXPECT_EQ(bounded, tried);
            }
        }
    }
}

// A trial whose bound is not below the limit leaves its SSE unformed; it cannot be taken so, and
// completed it is the trial formed without a limit, to the bit.
TEST(SSELowerBound, ATrialLeftUnformedIsCompletedToTheSameBits) {
    for (bool withA0 : {true, false}) {
        Session s;
        Fill(s, {"", 100, 1, 10, 3, 0.05, true, withA0, 10, false, true}, 4);
        IncrementalFit fit;
        TrialWork work;
        fit.BeginTrials(s, 3);
        const RealVec column = CodeColumn(s, 3, 26);
        TrialFit whole, cut;
        fit.FitTrial(s, 3, column.data(), work, whole);
        ASSERT_TRUE(std::isfinite(whole.sseBound));
        fit.FitTrial(s, 3, column.data(), work, cut, whole.sseBound);
        EXPECT_FALSE(cut.sseExact);
        EXPECT_TRUE(SameBits(cut.sse, whole.sseBound));
        EXPECT_THROW(fit.TakeTrial(s, 3, column.data(), cut), std::logic_error);
        fit.CompleteTrial(s, 3, column.data(), cut);
        EXPECT_TRUE(cut.sseExact);
        EXPECT_TRUE(SameBits(cut.sse, whole.sse));
        // Just above the bound: formed.
        TrialFit formed;
        fit.FitTrial(s, 3, column.data(), work, formed, whole.sseBound * (1 + 1e-15L));
        EXPECT_TRUE(formed.sseExact);
        EXPECT_TRUE(SameBits(formed.sse, whole.sse));
    }
}

// Where the argument does not hold — a negative weight, a value that is not a number — there is
// no bound, and every trial forms its SSE.
TEST(SSELowerBound, NoBoundWhereTheArgumentFails) {
    Session s;
    Fill(s, {"", 50, 1, 10, 3, 0.05, true, true, 0, false, true}, 5);
    IncrementalFit fit;
    TrialWork work;
    fit.BeginTrials(s, 2);
    RealVec column = CodeColumn(s, 2, 7);
    column[17] = std::numeric_limits<Real>::quiet_NaN();
    TrialFit t;
    fit.FitTrial(s, 2, column.data(), work, t, 0);
    EXPECT_EQ(t.sseBound, -std::numeric_limits<Real>::infinity());
    EXPECT_TRUE(t.sseExact);

    s.Data.Weights[9] = -1;
    FitModel(s, false, true);
    IncrementalFit negative;
    negative.BeginTrials(s, 2);
    const RealVec fine = CodeColumn(s, 2, 7);
    negative.FitTrial(s, 2, fine.data(), work, t, 0);
    EXPECT_EQ(t.sseBound, -std::numeric_limits<Real>::infinity());
    EXPECT_TRUE(t.sseExact);
}

}  // namespace
}  // namespace velmora
