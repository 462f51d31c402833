#include "engine/incremental_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "catalogue/base_funcs.h"
#include "engine/fit_model.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetModel;

// The 80 bits of an extended real (NaN payloads and the sign of zero included).
bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

// Everything a solving fit writes, as bits.
struct FitSnapshot {
    std::vector<Real> values;
    std::string formula;
    double minAbs = 0, yMin = 0, yMax = 0;

    static FitSnapshot Of(const Session& s) {
        FitSnapshot f;
        const auto& m = s.Model;
        const auto& st = s.Stats;
        const int32_t P = m.CoefCount, fc = m.FirstCoef;
        for (int32_t i = fc; i <= P; ++i) {
            f.values.push_back(m.Coef[i]);
            f.values.push_back(m.XtWY[i]);
            for (int32_t j = fc; j <= P; ++j) f.values.push_back(m.NormalMatrix(i, j));
        }
        for (int32_t i = 1; i <= s.Data.ObsCount; ++i) f.values.push_back(st.YPredicted[i]);
        for (Real v : {st.SSE, st.SumWY2, st.SumWY, st.SumW, st.MeanResidual, st.RMSE, st.RRMSE,
                       st.PearsonR, st.TestRMSE, st.SumWTest, st.SSETest, st.TestDataRatio})
            f.values.push_back(v);
        f.formula = m.ModelFormula;
        f.minAbs = st.MinAbsCoef;
        f.yMin = st.YMin;
        f.yMax = st.YMax;
        return f;
    }
};

void ExpectSameFit(const FitSnapshot& a, const FitSnapshot& b, const std::string& what) {
    ASSERT_EQ(a.values.size(), b.values.size()) << what;
    for (size_t i = 0; i < a.values.size(); ++i)
        EXPECT_TRUE(SameBits(a.values[i], b.values[i]))
            << what << " value " << i << ": " << static_cast<double>(a.values[i]) << " vs "
            << static_cast<double>(b.values[i]);
    EXPECT_EQ(a.formula, b.formula) << what;
    EXPECT_EQ(std::memcmp(&a.minAbs, &b.minAbs, sizeof(double)), 0) << what;
}

// n rows, predictors uniform in [lo, hi], y a smooth function plus noise, weights optional.
void RandomData(Session& s, int32_t n, int32_t predictors, double lo, double hi, bool weights,
                int32_t testCount, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> ux(lo, hi), uw(0.2, 3.0), noise(-0.1, 0.1);
    std::vector<RealVec> xs(static_cast<size_t>(predictors), RealVec(static_cast<size_t>(n)));
    RealVec y(static_cast<size_t>(n)), w;
    for (int32_t i = 0; i < n; ++i) {
        Real v = 1;
        for (int32_t c = 0; c < predictors; ++c) {
            xs[c][i] = ux(rng);
            v += (c + 1) * std::sqrt(std::fabs(static_cast<double>(xs[c][i])));
        }
        y[i] = v + noise(rng);
        if (weights) w.push_back(uw(rng));
    }
    FillDataSet(s, xs, y, w, testCount);
}

// Column k under code `code` of its term's first factor's column, rows 1..N.
RealVec CodeColumn(const Session& s, int32_t k, int32_t code) {
    const int32_t col = s.Model.TermVars(k, 2);
    RealVec column(static_cast<size_t>(s.Data.ObsCount) + 1);
    for (int32_t i = 1; i <= s.Data.ObsCount; ++i)
        column[i] = BaseFuncValue(s, code, s.Data.DataTable(i, col));
    return column;
}

// Column k under each code, tried through the kept products (the screening fit completed by the
// statistics of its coefficients) and written through them (the solving fit), compared with a
// full FitModel(false, true) of the same design matrix.
void TryCodes(Session& s, IncrementalFit& fit, int32_t k, std::initializer_list<int32_t> codes,
              const std::string& what) {
    for (int32_t code : codes) {
        const RealVec column = CodeColumn(s, k, code);
        fit.Screen(s, k, column.data());
        const Real screenedSSE = s.Stats.SSE;
        const double screenedMin = s.Stats.MinAbsCoef;
        FitModel(s, false, false);
        const FitSnapshot screened = FitSnapshot::Of(s);
        FitModelWithColumn(s, fit, k, column.data());
        const FitSnapshot viaCache = FitSnapshot::Of(s);
        FitModel(s, false, true);
        const FitSnapshot full = FitSnapshot::Of(s);
        const std::string name = what + " code " + std::to_string(code);
        ExpectSameFit(viaCache, full, name);
        ExpectSameFit(screened, full, name + " (screened)");
        EXPECT_TRUE(SameBits(screenedSSE, s.Stats.SSE)) << name;
        EXPECT_EQ(std::memcmp(&screenedMin, &s.Stats.MinAbsCoef, sizeof(double)), 0) << name;
    }
}

TEST(IncrementalFit, BitIdenticalToTheFullFit) {
    Session s;
    RandomData(s, 300, 5, 1, 10, false, 0, 1);
    SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}, {{5, 0}}, {{6, 0}}}, true);
    FitModel(s, false, true);
    IncrementalFit cache;
    cache.Reset(s);
    // Roots, logarithms, exponentials, negative powers, constant bases; then another column.
    TryCodes(s, cache, 3, {1, 7, 20, 80, -10, -3, 94, 110, 0}, "term 3");
    TryCodes(s, cache, 6, {2, 85, 124}, "term 6");
    TryCodes(s, cache, 2, {-16, 50}, "term 2");
    TryCodes(s, cache, 3, {33}, "term 3 again");
}

// On a design of some tens of megabytes the state keeps the products' pairs only, about the
// design's size again (twice that with weights), not the values' pairs on top; the predictions of
// the trials that need them read the design, with the same bits.
TEST(IncrementalFit, ALargeDesignKeepsOnlyTheProductsPairs) {
    struct Case {
        bool weights;
        int32_t testCount;
    };
    for (const Case c : {Case{false, 0}, Case{true, 5000}}) {
        Session s;
        const int32_t n = 220'000;
        RandomData(s, n, 5, 1, 10, c.weights, c.testCount, 3);
        SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}, {{5, 0}}, {{6, 0}}}, true);
        FitModel(s, false, true);
        IncrementalFit cache;
        cache.Reset(s);
        const std::string what = c.weights ? "weighted" : "unweighted";
        TryCodes(s, cache, 3, {7, -3, 94}, what);
        TryCodes(s, cache, 5, {20}, what);
        // The kept columns, y and the calling thread's trial column.
        const std::size_t column = (static_cast<std::size_t>(n - c.testCount) + 1) * sizeof(Real);
        EXPECT_LE(cache.Bytes(), (c.weights ? 2 : 1) * (s.Model.CoefCount + 2) * column) << what;
    }
}

TEST(IncrementalFit, WeightsTestRowsAndNoConstant) {
    Session s;
    RandomData(s, 157, 3, 0.5, 40, true, 23, 2);
    SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, false);
    FitModel(s, false, true);
    IncrementalFit cache;
    TryCodes(s, cache, 2, {1, 26, 95, 3}, "no a0");
    TryCodes(s, cache, 4, {80, 5}, "no a0, last term");
}

TEST(IncrementalFit, NotANumberColumnsAndTheirReplacement) {
    Session s;
    RandomData(s, 60, 2, -5, 5, false, 0, 3);  // logarithms of negative values give NaN
    SetModel(s, {{{2, 0}}, {{3, 0}}}, true);
    FitModel(s, false, true);
    IncrementalFit cache;
    cache.Reset(s);
    TryCodes(s, cache, 3, {80, 2, 94, 1}, "negative column");
}

TEST(IncrementalFit, SingleCoefficientWithoutConstant) {
    // P = 2 without a0 takes the Gauss-Jordan inversion.
    Session s;
    RandomData(s, 40, 1, 1, 3, false, 0, 4);
    SetModel(s, {{{2, 0}}}, false);
    FitModel(s, false, true);
    IncrementalFit cache;
    TryCodes(s, cache, 2, {1, 3, 80}, "a1 only");
}

TEST(IncrementalFit, AppendedAndDroppedTerms) {
    Session s;
    RandomData(s, 120, 3, 1, 9, true, 10, 5);
    SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, true);
    FitModel(s, false, true);
    IncrementalFit cache;
    cache.Reset(s);
    // A fourth term on column 3, as Auto Expand appends it.
    auto& m = s.Model;
    m.CoefCount = 5;
    m.DesignX.resizeKeep(static_cast<size_t>(s.Data.ObsCount + 1), 6);
    m.TermVars(5, 0) = 1;
    m.TermVars(5, 2) = 3;
    m.TermFuncs(5, 0) = 1;
    TryCodes(s, cache, 5, {1, 80, 7}, "appended");
    // Dropped again: the others' sums stand.
    m.CoefCount = 4;
    TryCodes(s, cache, 4, {2}, "after the drop");
    m.CoefCount = 5;
    m.DesignX.resizeKeep(static_cast<size_t>(s.Data.ObsCount + 1), 6);
    TryCodes(s, cache, 5, {26}, "appended again");
}

// Forming every product again is a pass over the rows per column; a window waiting for it is
// polled between the passes, and the products (so every fit from them) are the same bits.
TEST(IncrementalFit, ResetPollsBetweenItsPassesAndFormsTheSame) {
    struct Case {
        bool a0, weights;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        const std::string what =
            std::string(c.a0 ? "a0" : "no a0") + (c.weights ? ", weights" : "");
        Session s;
        RandomData(s, 400, 5, 1, 10, c.weights, 17, 6);
        SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}, {{5, 0}}, {{6, 0}}}, c.a0);
        FitModel(s, false, true);
        const int32_t columns = s.Model.CoefCount - s.Model.FirstCoef + 1;

        IncrementalFit plain;
        plain.Reset(s);
        plain.Solve(s, false);
        const FitSnapshot unpolled = FitSnapshot::Of(s);

        int polls = 0;
        IncrementalFit polled;
        polled.SetPoll([&polls] { ++polls; });
        polled.Reset(s);
        // At least once between every two columns' passes.
        EXPECT_GE(polls, columns) << what;
        polled.Solve(s, false);
        ExpectSameFit(FitSnapshot::Of(s), unpolled, what);
        FitModel(s, false, true);
        ExpectSameFit(FitSnapshot::Of(s), unpolled, what + " (full fit)");

        // The trials of a state formed on demand poll as well, and fit the same.
        polls = 0;
        IncrementalFit lazy;
        lazy.SetPoll([&polls] { ++polls; });
        const RealVec column = CodeColumn(s, 3, 7);
        lazy.Screen(s, 3, column.data());
        EXPECT_GE(polls, columns) << what;
        const Real lazySSE = s.Stats.SSE;
        plain.Screen(s, 3, column.data());
        EXPECT_TRUE(SameBits(lazySSE, s.Stats.SSE)) << what;
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(IncrementalFit, ValuesBeyondTheDoubleRange) {
    // x^-11 of values near 1e-30 lies far above the largest double; the fit must not depend on
    // how the kept columns are stored.
    Session s;
    RandomData(s, 50, 2, 1e-31, 9e-31, false, 0, 6);
    SetModel(s, {{{2, 0}}, {{3, 0}}}, true);
    FitModel(s, false, true);
    IncrementalFit cache;
    cache.Reset(s);
    TryCodes(s, cache, 3, {104, 0, 104, 1, 0}, "huge");
    Session w;
    RandomData(w, 50, 2, 1e-31, 9e-31, true, 5, 7);
    SetModel(w, {{{2, 0}}, {{3, 0}}}, true);
    FitModel(w, false, true);
    IncrementalFit wcache;
    TryCodes(w, wcache, 3, {104, 0, 2}, "huge, weighted");
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Column k := the product of its term's factors in order from 1.0, factor `factor` under `code`
// and the others under their stored codes, as the iterated search forms a trial column.
RealVec TrialColumn(const Session& s, int32_t k, int32_t factor, int32_t code) {
    const auto& m = s.Model;
    RealVec column(static_cast<size_t>(s.Data.ObsCount) + 1);
    for (int32_t i = 1; i <= s.Data.ObsCount; ++i) {
        Real p = 1.0L;
        for (int32_t f = 1; f <= m.TermVars(k, 0); ++f)
            p = p * BaseFuncValue(s, f == factor ? code : m.TermFuncs(k, f),
                                  s.Data.DataTable(i, m.TermVars(k, f + 1)));
        column[i] = p;
    }
    return column;
}

// Every term position of models with 2, 3 and 4 terms (one of two factors), with and without
// a0, weighted and with test rows: each trial through the cache, screened and solved, is the full
// FitModel(false, true) of the same design; after a position's trials its stored column goes
// back, and the next position's trials start from there.
TEST(IncrementalFit, EveryPositionOfTwoToFourTerms) {
    using Terms = std::vector<engine_test::Term>;
    const std::vector<Terms> models = {
        {{{2, 0}}, {{3, 0}}},
        {{{2, 0}}, {{3, 1}}, {{4, 0}}},
        {{{2, 0}}, {{3, 0}, {2, 0}}, {{4, 26}}, {{5, 0}}},
    };
    unsigned seed = 40;
    for (const Terms& terms : models)
        for (bool withA0 : {true, false})
            for (bool weighted : {false, true}) {
                Session s;
                RandomData(s, 70, 4, 0.5, 9, weighted, weighted ? 9 : 0, seed++);
                SetModel(s, terms, withA0);
                FitModel(s, false, true);
                IncrementalFit cache;
                cache.Reset(s);
                const int32_t P = s.Model.CoefCount;
                const std::string shape = std::to_string(P - 1) + " terms" +
                                          (withA0 ? "" : ", no a0") +
                                          (weighted ? ", weighted" : "");
                for (int32_t pass = 0; pass < 2; ++pass)
                    for (int32_t k = 2; k <= P; ++k)
                        for (int32_t f = 1; f <= s.Model.TermVars(k, 0); ++f) {
                            for (int32_t code : {1, -7, 26, 2, 80, -1}) {
                                const RealVec column = TrialColumn(s, k, f, code);
                                cache.Screen(s, k, column.data());
                                const Real sse = s.Stats.SSE;
                                const double minAbs = s.Stats.MinAbsCoef;
                                std::vector<Real> coef;
                                for (int32_t j = s.Model.FirstCoef; j <= P; ++j)
                                    coef.push_back(s.Model.Coef[j]);
                                FitModel(s, false, true);
                                const std::string what = shape + ", position " + std::to_string(k) +
                                                         " factor " + std::to_string(f) + " code " +
                                                         std::to_string(code);
                                EXPECT_TRUE(SameBits(sse, s.Stats.SSE)) << what;
                                EXPECT_EQ(std::memcmp(&minAbs, &s.Stats.MinAbsCoef, sizeof(double)),
                                          0)
                                    << what;
                                for (int32_t j = s.Model.FirstCoef; j <= P; ++j)
                                    EXPECT_TRUE(
                                        SameBits(coef[static_cast<size_t>(j - s.Model.FirstCoef)],
                                                 s.Model.Coef[j]))
                                        << what << " a" << j - 1;
                                const FitSnapshot full = FitSnapshot::Of(s);
                                FitModelWithColumn(s, cache, k, column.data());
                                ExpectSameFit(FitSnapshot::Of(s), full, what + " (solved)");
                            }
                            // Accepting a code changes the stored one; in the second pass the
                            // trials start from the codes the first left.
                            if (pass == 0) s.Model.TermFuncs(k, f) = 1;
                            cache.WriteColumn(s, k, TrialColumn(s, k, 0, 0).data());
                        }
            }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The coefficients and SSE a full solving fit gives for the design as it stands.
std::vector<Real> FullFit(Session& s) {
    FitModel(s, false, true);
    std::vector<Real> out(s.Model.Coef.begin() + s.Model.FirstCoef,
                          s.Model.Coef.begin() + s.Model.CoefCount + 1);
    out.push_back(s.Stats.SSE);
    return out;
}

std::vector<Real> TrialResult(const TrialFit& t, int32_t fc, int32_t P) {
    std::vector<Real> out(t.coef.begin() + fc, t.coef.begin() + P + 1);
    out.push_back(t.sse);
    return out;
}

void ExpectSameBits(const std::vector<Real>& a, const std::vector<Real>& b,
                    const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(SameBits(a[i], b[i])) << what << " " << i;
}

// A column written into the design behind the state's back would leave its kept products
// stale: the trials of another column and the solve must still give the fit of the design as it
// stands.
TEST(IncrementalFit, AColumnWrittenBehindItsBackIsFormedAgain) {
    for (const bool weighted : {false, true}) {
        Session s;
        RandomData(s, 80, 3, 0.5, 9, weighted, 6, 11);
        SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, true);
        FitModel(s, false, true);
        IncrementalFit fit;
        fit.Reset(s);
        // Term 3 on code 2 (x³), written directly.
        const RealVec cube = CodeColumn(s, 3, 2);
        for (int32_t i = 1; i <= s.Data.ObsCount; ++i) s.Model.DesignX(i, 3) = cube[i];
        const RealVec trial = CodeColumn(s, 2, 20);
        fit.Screen(s, 2, trial.data());
        std::vector<Real> screened(s.Model.Coef.begin() + 1, s.Model.Coef.begin() + 5);
        screened.push_back(s.Stats.SSE);
        ExpectSameBits(screened, FullFit(s), "screened after a write behind its back");
        // And once more with a single changed row, the last training row, for the solve.
        s.Model.DesignX(s.Data.TrainCount, 4) *= 3;
        fit.Solve(s, false);
        std::vector<Real> solved(s.Model.Coef.begin() + 1, s.Model.Coef.begin() + 5);
        solved.push_back(s.Stats.SSE);
        ExpectSameBits(solved, FullFit(s), "solved after a write behind its back");
    }
}

// Trials read the kept products of every column but their own, so they run only for the column
// made ready; the column of a trial taken is formed again before trials of another.
TEST(IncrementalFit, TrialsNeedTheirColumnMadeReady) {
    Session s;
    RandomData(s, 50, 3, 1, 5, true, 0, 12);
    SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, false);
    FitModel(s, false, true);
    IncrementalFit fit;
    TrialWork w;
    TrialFit t;
    const RealVec two = CodeColumn(s, 2, 1), three = CodeColumn(s, 3, 26);
    EXPECT_THROW(fit.FitTrial(s, 2, two.data(), w, t), std::logic_error);
    fit.BeginTrials(s, 2);
    fit.FitTrial(s, 2, two.data(), w, t);
    fit.TakeTrial(s, 2, two.data(), t);
    EXPECT_THROW(fit.FitTrial(s, 3, three.data(), w, t), std::logic_error);
    fit.BeginTrials(s, 3);
    fit.FitTrial(s, 3, three.data(), w, t);
    for (int32_t i = 1; i <= s.Data.ObsCount; ++i) s.Model.DesignX(i, 3) = three[i];
    ExpectSameBits(TrialResult(t, 2, 4), FullFit(s), "after the taken trial of another column");
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Values the double pairs cannot carry (a signed zero, a value below the double range) in the
// values themselves but not in their shifted copies, and in both: the fits read them as they are.
TEST(IncrementalFit, ValuesThePairsCannotCarry) {
    for (const bool withA0 : {true, false}) {
        Session s;
        RandomData(s, 40, 2, 1, 5, true, 4, 13);
        s.Data.DataTable(3, 2) = -0.0L;
        s.Data.DataTable(7, 2) = 1e-320L;
        SetModel(s, {{{2, 0}}, {{3, 0}}}, withA0);
        FitModel(s, false, true);
        IncrementalFit cache;
        cache.Reset(s);
        const std::string what = withA0 ? "a0" : "no a0";
        TryCodes(s, cache, 3, {1, 2, 80}, what + ", the other column");
        TryCodes(s, cache, 2, {0, 1, 0}, what + ", the column itself");
        TryCodes(s, cache, 3, {26}, what + ", the other column again");
    }
}

}  // namespace
}  // namespace velmora
