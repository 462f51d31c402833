// Variance inflation factors: VIF = 1 / (1 − R²) of the weighted regression of each term's design
// column on the other terms (and on the constant when the model has a0), over the training rows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/session.h"
#include "engine/design_products.h"
#include "engine/linalg.h"
#include "engine/thread_pool.h"

namespace velmora {

// One worker's private regression data, kept between regressions so that a steady stream of
// VIF computations allocates nothing once the sizes have been reached.
struct VifWorkspace {
    ReducedSystem system;  // the normal equations of the other terms, with the regressed term
    LinalgWorkspace linalg;
};

// The products of one ComputeVIFs and the workspaces of its workers.
struct VifScratch {
    DesignProducts products;
    std::vector<VifWorkspace> workers;
};

// VIF of term `term` (2..P) of the current model from `products`, the weighted cross products of
// its design over the training rows: the regression of the term's column on the others (and on
// the constant when the model has a0) is solved from them with the fit's centring, equilibration
// and aliasing, SSE = Sₜₜ − cᵀb and R² = 1 − SSE / Sₜₜ. With a0 the sums are centred about the
// weighted means. A total sum of squares of 0 (the term constant over the weighted training rows,
// or an all-zero column without a0) means the others explain the term completely: +inf. A
// regression that cannot be inverted explains nothing: R² = 0 and VIF 1. NaN data give NaN.
// Reads Model.DesignX (only to tell a constant column exactly), CoefCount, FirstCoef, CoefDim and
// Data.Weights, TrainCount; writes only `ws`.
Real VIFWorker(const Session& s, const DesignProducts& products, int32_t term, VifWorkspace& ws);

// Computes `regression(term, worker)` for every term 2..P on the pool, writes it into
// Stats.VIF[term] (−1 where it threw) and then Stats.VIFMax, the largest VIF above 0 (0 when all
// are −1 or NaN; +inf wins). P = 2: VIF[2] = VIFMax = −1 and nothing runs. Resizes the pool to
// Settings.ThreadCount first. Run.WorkerDoneCount ends as the number of regressions finished
// (failed ones included) and Run.WorkerStartCount as the number started. The results do not
// depend on the number of threads.
using VifRegression = std::function<Real(int32_t term, int worker)>;

// A way to stop the regressions early. No regression starts once `*abort` is set; every VIF not
// computed is then NaN and so is VIFMax. `pump`, when set, runs on the calling thread about every
// `period` while the workers compute (the window processes its events there, which is where the
// flag gets set).
struct VifInterrupt {
    const std::atomic<bool>* abort = nullptr;
    std::function<void()> pump;
    std::chrono::milliseconds period{50};
};

// Returns false when the interrupt stopped the regressions.
bool ComputeVIFsWith(Session& s, ThreadPool& pool, const VifRegression& regression,
                     const VifInterrupt& interrupt = {});

// Forms the cross products of the design on the pool (the window is pumped and `interrupt.abort`
// polled while they are formed, as during the regressions), then ComputeVIFsWith running
// VIFWorker on one workspace per worker from `scratch` (grown as needed). Once stopped, no
// regression runs and every VIF is NaN; when forming the products threw, every VIF is −1.
bool ComputeVIFs(Session& s, ThreadPool& pool, VifScratch& scratch,
                 const VifInterrupt& interrupt = {});
// The same with workspaces that live for this call only.
bool ComputeVIFs(Session& s, ThreadPool& pool, const VifInterrupt& interrupt = {});

}  // namespace velmora
