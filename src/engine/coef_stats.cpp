#include "engine/coef_stats.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/linalg.h"
#include "specialfunctions.h"

namespace velmora {

namespace {

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// ALGLIB throws on arguments outside its domain; those cases have no value here.

// 2·P(T < −|t|) with df degrees of freedom: the lower tail itself, never 1 − CDF, so that a
// strong term keeps its small p value. An infinite t (a standard error of 0) has p = 0.
Real TwoSidedP(int32_t df, Real t) {
    if (df < 1 || std::isnan(t)) return kNaN;
    if (std::isinf(t)) return 0;
    return 2 *
           static_cast<Real>(alglib::studenttdistribution(df, -static_cast<double>(std::fabs(t))));
}

// The t quantile of the two-sided interval at level 1 − alpha.
Real IntervalQuantile(int32_t df, double alpha) {
    const double p = 1 - 0.5 * alpha;
    if (df < 1 || !(p > 0 && p < 1)) return kNaN;
    return static_cast<Real>(alglib::invstudenttdistribution(df, p));
}

Real FTestP(const FitStatistics& st) {
    if (st.DfRegression < 1 || st.DfError < 1) return kNaN;
    const double f = static_cast<double>(st.FComputed);
    // The upper tail from the complemented distribution: 1 − CDF in double floors near 1e-16.
    if (f >= 0 && std::isfinite(f))
        return static_cast<Real>(alglib::fcdistribution(st.DfRegression, st.DfError, f));
    if (f == std::numeric_limits<double>::infinity()) return 0;
    // A residual sum of exactly 0 leaves F undefined in the fit; its limit is +inf.
    if (st.MSE == 0 && st.SSR > 0) return 0;
    return kNaN;
}

}  // namespace

bool ComputeCoefStats(Session& s) {
    const CurrentModel& m = s.Model;
    FitStatistics& st = s.Stats;
    const int32_t P = m.CoefCount;
    const int32_t first = m.FirstCoef;
    const double alpha = s.Settings.Alpha;

    auto aliased = [&](int32_t k) { return m.Aliased[static_cast<size_t>(k)] != 0; };
    for (int32_t k = first; k <= P; ++k) {
        const Real diag = m.NormalMatrix(k, k);
        st.CoefSE[k] = diag >= 0 && !aliased(k) ? SqrtViaDouble(diag) * st.StdErrorSE : kNaN;
    }

    st.FPValue = FTestP(st);

    const Real q = IntervalQuantile(st.DfError, alpha);
    for (int32_t k = first; k <= P; ++k) {
        const Real se = st.CoefSE[k];
        const Real coef = m.Coef[k];
        if (aliased(k)) {
            // No estimate of its own: the statistics of the model without it stand.
            st.CoefT[k] = st.CoefP[k] = st.CoefLower[k] = st.CoefUpper[k] = kNaN;
            continue;
        }
        if (se != 0) {
            st.CoefT[k] = coef / se;
        } else if (coef != 0 && se == 0) {
            // An exact fit: the coefficient is known without error (F is +inf as well).
            st.CoefT[k] = std::copysign(std::numeric_limits<Real>::infinity(), coef);
        } else {
            st.CoefT[k] = 0;
        }
        st.CoefP[k] = st.CoefT[k] != 0 || se != 0 ? TwoSidedP(st.DfError, st.CoefT[k]) : kNaN;
        st.CoefLower[k] = coef - q * se;
        st.CoefUpper[k] = coef + q * se;
    }

    // With a0 the constant is the starting candidate and needs no comparison with alpha;
    // without it nothing is marked until a term is significant.
    // The running minimum is compared unrounded, so that of two equal p values the lower index
    // stays even where the single-precision MinPValue rounds upwards.
    int32_t most = 1;
    Real minP = std::numeric_limits<Real>::infinity();
    if (first == 1 && P >= 1) minP = st.CoefP[1];
    for (int32_t k = 2; k <= P; ++k) {
        const Real p = st.CoefP[k];
        if (p < minP && p < alpha) {
            minP = p;
            most = k;
        }
    }
    st.MostSignificantTerm = most;
    st.MinPValue = static_cast<float>(minP);

    return ChooseRemovalCandidate(s);
}

bool ChooseRemovalCandidate(Session& s) {
    const CurrentModel& m = s.Model;
    FitStatistics& st = s.Stats;
    const int32_t P = m.CoefCount;
    const double alpha = s.Settings.Alpha;
    auto aliased = [&](int32_t k) { return m.Aliased[static_cast<size_t>(k)] != 0; };

    // An aliased term is the least significant of all: the first unlocked one is removed first.
    int32_t candidate = -1;
    double best = 0;
    for (int32_t k = 2; k <= P; ++k) {
        const bool locked = static_cast<size_t>(k) < m.TermLocked.size() && m.TermLocked[k];
        if (locked) continue;
        if (aliased(k)) {
            candidate = k;
            break;
        }
        const Real p = st.CoefP[k];
        if (p > alpha && p > best) {
            best = static_cast<double>(p);
            candidate = k;
        }
    }
    st.RemovalCandidate = candidate;

    return RemoveCommandEnabled(s);
}

bool RemoveCommandEnabled(const Session& s) {
    return s.Stats.RemovalCandidate != -1 && s.Model.CoefCount > 2;
}

}  // namespace velmora
