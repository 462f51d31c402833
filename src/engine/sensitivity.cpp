#include "engine/sensitivity.h"

#include <utility>

#include "engine/linalg.h"

namespace velmora {

namespace {

// Puts the model and the statistics back unless dismissed; moves only, so it cannot throw.
class RestoreOnThrow {
  public:
    explicit RestoreOnThrow(Session& s) : s_(s), model_(s.Model), stats_(s.Stats) {}
    ~RestoreOnThrow() {
        if (!armed_) return;
        s_.Model = std::move(model_);
        s_.Stats = std::move(stats_);
    }
    RestoreOnThrow(const RestoreOnThrow&) = delete;
    RestoreOnThrow& operator=(const RestoreOnThrow&) = delete;

    const Matrix& FullDesign() const { return model_.DesignX; }
    void Dismiss() { armed_ = false; }

  private:
    Session& s_;
    CurrentModel model_;
    FitStatistics stats_;
    bool armed_ = true;
};

// The weighted mean of v(1..n); exactly the common value when v is constant over the rows of
// non-zero weight, so that such a variable centres to exactly 0 instead of an ulp's residue.
template <typename Value>
Real CentreOf(const Value& v, const RealVec& w, int32_t n, Real sum, Real sumW) {
    bool seen = false;
    Real level = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (w[i] == 0) continue;
        if (!seen) {
            level = v(i);
            seen = true;
        } else if (v(i) != level) {
            return sum / sumW;
        }
    }
    return level;
}

}  // namespace

void ComputeSensitivity(Session& s, SensitivityRefit refit) {
    const int32_t P0 = s.Model.CoefCount;
    const int32_t N = s.Data.ObsCount;
    if (P0 - 1 < s.Model.FirstCoef) return;  // no coefficient would be left to fit
    RestoreOnThrow guard(s);
    s.Stats.SARmse.resize(P0 + 1);
    const Matrix& full = guard.FullDesign();

    s.Model.CoefCount = P0 - 1;
    for (int32_t k = P0; k >= 2; --k) {
        Matrix& x = s.Model.DesignX;
        if (x.rows() != static_cast<size_t>(N + 1) || x.cols() != static_cast<size_t>(P0))
            x.resize(N + 1, P0);
        for (int32_t i = 1; i <= N; ++i) {
            for (int32_t c = 1; c < k; ++c) x(i, c) = full(i, c);
            for (int32_t c = k; c <= P0 - 1; ++c) x(i, c) = full(i, c + 1);
        }
        refit(s, false, true);
        s.Stats.SARmse[k] = s.Stats.RMSE;
    }

    s.Model.CoefCount = P0;
    s.Model.DesignX = full;
    refit(s, false, true);
    guard.Dismiss();
}

Real WeightedCorrelation(Session& s, int32_t a, int32_t b) {
    const int32_t n = s.Data.TrainCount;
    const RealVec& w = s.Data.Weights;
    const Matrix& x = s.Model.DesignX;
    const RealVec& yv = s.Data.YValues;
    auto A = [&](int32_t i) { return a == 0 ? yv[i] : x(i, a + 1); };
    auto B = [&](int32_t i) { return b == 0 ? yv[i] : x(i, b + 1); };

    Real sa = 0, sb = 0;
    Real& sumW = s.Stats.SumW;
    sumW = 0;
    for (int32_t i = 1; i <= n; ++i) {
        sa += w[i] * A(i);
        sb += w[i] * B(i);
        sumW += w[i];
    }
    const Real ma = CentreOf(A, w, n, sa, sumW);
    const Real mb = CentreOf(B, w, n, sb, sumW);

    Real caa = 0, cbb = 0, cab = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Real da = A(i) - ma;
        const Real db = B(i) - mb;
        caa += w[i] * (da * da);
        cbb += w[i] * (db * db);
        cab += w[i] * (da * db);
    }
    const Real d = caa * cbb;
    if (!(d > 0)) return 0;
    return cab / SqrtViaDouble(d);
}

}  // namespace velmora
