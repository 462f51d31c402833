#include "engine/vif.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>

namespace velmora {

namespace {

// Whether design column `term` takes one value over the training rows of non-zero weight (or
// there are none); NaN differs from everything.
bool ConstantWhereWeighted(const Session& s, int32_t term) {
    const Matrix& x = s.Model.DesignX;
    const RealVec& w = s.Data.Weights;
    bool seen = false;
    Real level = 0;
    for (int32_t i = 1; i <= s.Data.TrainCount; ++i) {
        if (w[i] == 0) continue;
        const Real v = x(static_cast<size_t>(i), static_cast<size_t>(term));
        if (!seen) {
            level = v;
            seen = true;
        } else if (v != level) {
            return false;
        }
    }
    return true;
}

}  // namespace

Real VIFWorker(const Session& s, const DesignProducts& p, int32_t term, VifWorkspace& ws) {
    const int32_t P = p.P;
    const int32_t first = p.firstCoef;
    const Matrix& A = p.A;
    const auto t = static_cast<size_t>(term);

    // The others are numbered as a model of P − 1 terms; the program-wide CoefCount is at least 3,
    // so the LU path inverts their block.
    SolveWithoutTerm(p, term, term, false, s.Model.CoefDim, ws.system, ws.linalg);
    const ReducedSystem& r = ws.system;

    Real sst = A(t, t);
    if (first == 1) {
        // Centred as the fit centres a column: the a0 row eliminated.
        const Real W = A(1, 1);
        const Real a = A(1, t);
        sst = A(t, t) - (a * a) / W;
        // A column constant where it has weight centres to exactly 0; its products leave a
        // meaningless residue of rounding. Only a column whose centred square sum is that small
        // beside its uncentred one (or NaN) can be constant, so only such a column is looked at.
        const Real mean = p.mean[t] + a / W;
        const Real uncentred = A(t, t) + W * (mean * mean);
        if (!(sst > kAliasTolerance * uncentred) && ConstantWhereWeighted(s, term)) sst = 0;
    }

    // With a0 r.b holds the centred products now, so cᵀb is the explained sum of squares.
    Real explained = 0;
    for (int32_t k = 2; k <= P - 1; ++k)
        if (!r.aliased[static_cast<size_t>(k)])
            explained = explained + r.c[static_cast<size_t>(k)] * r.b[static_cast<size_t>(k)];
    Real sse = sst - explained;
    if (sse < 0) sse = 0;  // an exact fit, by rounding a little below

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
    const int slots = pool.WorkerSlots();
    if (scratch.workers.size() < static_cast<size_t>(slots)) scratch.workers.resize(slots);

    // The products are the long part on many rows: formed on the pool in ranges of rows of the
    // product matrix, with the window pumped and Esc polled every few dozen data rows.
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto fail = [&] {
        const std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
    };
    const bool stopped = interrupt.abort && interrupt.abort->load();
    if (s.Model.CoefCount > 2 && !stopped) {
        DesignProducts& p = scratch.products;
        bool kept = false;
        try {
            kept = WorthFormingOnPool(s.Data.TrainCount, s.Model.CoefCount) &&
                   TakeKeptProducts(s, &pool, p);
            if (!kept) BeginDesignProducts(s, p, slots, &pool);
        } catch (...) {
            fail();
        }
        if (!failure && !kept) {
            pool.RunBatch(
                static_cast<int>(p.ranges.size()),
                [&](int index, int worker) {
                    try {
                        FormDesignProductRange(s, p, static_cast<size_t>(index),
                                               scratch.workers[static_cast<size_t>(worker)].linalg,
                                               interrupt.abort);
                    } catch (...) {
                        fail();
                    }
                },
                {}, interrupt.pump, interrupt.period);
            EndDesignProducts(p);
        }
    }
    // Stopped while the products were formed: the flag is still set, so no regression begins.
    return ComputeVIFsWith(
        s, pool,
        [&](int32_t term, int worker) {
            if (failure) std::rethrow_exception(failure);
            return VIFWorker(s, scratch.products, term,
                             scratch.workers[static_cast<size_t>(worker)]);
        },
        interrupt);
}

bool ComputeVIFs(Session& s, ThreadPool& pool, const VifInterrupt& interrupt) {
    VifScratch scratch;
    return ComputeVIFs(s, pool, scratch, interrupt);
}

}  // namespace velmora
