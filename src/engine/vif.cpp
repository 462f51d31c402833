#include "engine/vif.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace velmora {

Real VIFWorker(const Session& s, int32_t term, VifWorkspace& ws) {
    const CurrentModel& model = s.Model;
    const int32_t P = model.CoefCount;
    const int32_t first = model.FirstCoef;
    const int32_t n = s.Data.TrainCount;
    const int32_t m = P - 1;
    const RealVec& w = s.Data.Weights;

    // Every cell read below is written first, so what an earlier regression left in the
    // workspace cannot reach the result.
    if (ws.X.rows() != static_cast<size_t>(n + 1) || ws.X.cols() != static_cast<size_t>(P))
        ws.X.resize(n + 1, P);
    if (ws.A.rows() != static_cast<size_t>(P) || ws.A.cols() != static_cast<size_t>(P))
        ws.A.resize(P, P);
    ws.y.resize(n + 1);
    ws.b.resize(P);
    ws.c.resize(P);

    // The test rows take no part: their predictions would not be used.
    for (int32_t i = 1; i <= n; ++i) ws.X(i, 1) = 1.0L;
    int32_t next = 2;
    for (int32_t k = 2; k <= P; ++k) {
        if (k == term) {
            for (int32_t i = 1; i <= n; ++i) ws.y[i] = model.DesignX(i, k);
        } else {
            for (int32_t i = 1; i <= n; ++i) ws.X(i, next) = model.DesignX(i, k);
            ++next;
        }
    }

    SolveWeightedLeastSquares(ws.X, ws.y, ws.A, ws.b, ws.c, m, n, first, P, model.CoefDim, w,
                              ws.linalg);

    Real sse = 0, syy = 0, sy = 0, sw = 0;
    for (int32_t i = 1; i <= n; ++i) {
        Real fitted = 0;
        for (int32_t k = first; k <= m; ++k) fitted += ws.X(i, k) * ws.c[k];
        const Real y = ws.y[i];
        const Real r = y - fitted;
        sse += w[i] * (r * r);
        syy += w[i] * (y * y);
        sy += w[i] * y;
        sw += w[i];
    }

    Real sst = syy;
    if (first == 1) {
        // A column that is constant where it has weight is centred to exactly 0; its mean
        // from Σwy / Σw can be an ulp away and would leave a meaningless residue.
        bool constant = true;
        Real level = 0;
        bool seen = false;
        for (int32_t i = 1; i <= n && constant; ++i) {
            if (w[i] == 0) continue;
            if (!seen) {
                level = ws.y[i];
                seen = true;
            } else if (ws.y[i] != level) {
                constant = false;
            }
        }
        const Real mean = constant ? level : sy / sw;
        sst = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const Real d = ws.y[i] - mean;
            sst += w[i] * (d * d);
        }
    }

    if (sst == 0) return std::numeric_limits<Real>::infinity();
    Real r2 = (sst - sse) / sst;
    if (r2 < 0) r2 = 0;
    return 1 / (1 - r2);
}

bool ComputeVIFsWith(Session& s, ThreadPool& pool, const VifRegression& regression,
                     const VifInterrupt& interrupt) {
    FitStatistics& st = s.Stats;
    const int32_t P = s.Model.CoefCount;
    s.Run.WorkerDoneCount.store(0);
    s.Run.WorkerStartCount.store(0);
    if (P <= 2) {
        if (P == 2) st.VIF[2] = -1;
        st.VIFMax = -1;
        return true;
    }

    pool.Resize(s.Settings.ThreadCount);
    const int32_t count = P - 1;
    s.Run.WorkerStartCount.store(count);
    std::atomic<int32_t> skipped{0};
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    pool.RunBatch(
        count,
        [&](int index, int worker) {
            // A regression over many rows takes long: once stopped, the rest are not begun.
            if (interrupt.abort && interrupt.abort->load()) {
                st.VIF[index + 2] = nan;
                skipped.fetch_add(1);
            } else {
                st.VIF[index + 2] = regression(index + 2, worker);
            }
            s.Run.WorkerDoneCount.fetch_add(1);
        },
        [&](int index) {
            st.VIF[index + 2] = -1;
            s.Run.WorkerDoneCount.fetch_add(1);
        },
        interrupt.pump, interrupt.period);
    // A flag set after the last regression had begun changes nothing.
    if (skipped.load() > 0) {
        for (int32_t k = 2; k <= P; ++k) st.VIF[k] = nan;
        st.VIFMax = std::numeric_limits<double>::quiet_NaN();
        return false;
    }

    double vifMax = 0;
    for (int32_t k = 2; k <= P; ++k)
        if (st.VIF[k] > vifMax) vifMax = static_cast<double>(st.VIF[k]);
    st.VIFMax = vifMax;
    return true;
}

bool ComputeVIFs(Session& s, ThreadPool& pool, VifScratch& scratch, const VifInterrupt& interrupt) {
    pool.Resize(s.Settings.ThreadCount);
    if (scratch.size() < static_cast<size_t>(pool.WorkerSlots()))
        scratch.resize(pool.WorkerSlots());
    return ComputeVIFsWith(
        s, pool, [&](int32_t term, int worker) { return VIFWorker(s, term, scratch[worker]); },
        interrupt);
}

bool ComputeVIFs(Session& s, ThreadPool& pool, const VifInterrupt& interrupt) {
    VifScratch scratch;
    return ComputeVIFs(s, pool, scratch, interrupt);
}

}  // namespace velmora
