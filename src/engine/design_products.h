// The weighted cross products of the current model's design columns (and of y) over the training
// rows, formed once for the statistics that regress the columns on one another (VIFs) or fit the
// model without one of its terms (sensitivities). Each of those regressions is then a small dense
// solve of the normal equations with one row and column left out, instead of a pass over the
// rows: O(n·P²) once and O(P³) per regression instead of O(n·P²) per regression.
//
// The products are those FitModel solves from: WeightedColumnMeans (with a0) and ShiftedProducts,
// bit for bit, so the normal equations of the full model are the fit's own. The reduced systems
// are solved by SolveNormalEquations, with the fit's centring, equilibration and aliasing.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "data/session.h"
#include "engine/linalg.h"

namespace velmora {

class ThreadPool;

struct DesignProducts {
    int32_t P = 0;          // Model.CoefCount when formed
    int32_t firstCoef = 1;  // Model.FirstCoef when formed
    // A[1][1] = Σ w and A[1][j] = A[j][1] = Σ w·(x_j − mean_j) with a0; A[i][j] = Σ w·x̃_i·x̃_j
    // for 2 ≤ i, j ≤ P (both triangles); b[i] = Σ w·x̃_i·ỹ, b[1] = Σ w·ỹ with a0.
    Matrix A;
    RealVec b;
    RealVec mean;  // the shifts; 0 without a0
    Real meanY = 0;
    // Row ranges of A, each formed by one task with about the same work.
    std::vector<std::pair<int32_t, int32_t>> ranges;
};

// Sizes `p`, forms the shifts and the constant's row (on the calling thread, one pass over the
// rows) and splits the rows of A into at most `parts` ranges. Reads Model.DesignX, CoefCount,
// FirstCoef, Data.YValues, Weights and TrainCount. With `pool` (idle), the pass over the rows of a
// large design runs on its threads.
void BeginDesignProducts(const Session& s, DesignProducts& p, int parts,
                         ThreadPool* pool = nullptr);
// Forms range `index` of A and b: any thread, each range once, each thread with its own
// workspace. Returns false when `abort` was set before the range was complete.
bool FormDesignProductRange(const Session& s, DesignProducts& p, size_t index, LinalgWorkspace& ws,
                            const std::atomic<bool>* abort = nullptr);
// Completes A once every range has been formed.
void EndDesignProducts(DesignProducts& p);
// The three steps on the calling thread.
void FormDesignProducts(const Session& s, DesignProducts& p, LinalgWorkspace& ws);
// The three steps with the ranges formed on `pool` when the design is large enough to gain from
// it (see WorthFormingOnPool), else on the calling thread. Not from inside a task of `pool`.
void FormDesignProducts(const Session& s, DesignProducts& p, ThreadPool& pool);

// A fingerprint of everything the products depend on: CoefCount, FirstCoef, TrainCount and, over
// the training rows, the weights, y and design columns FirstCoef..CoefCount (their bits). With
// `pool` (idle) a large design is read on its threads; the value does not depend on their number.
uint64_t DesignFingerprint(const Session& s, ThreadPool* pool);
// The key of the current design (CoefCount, FirstCoef, TrainCount) with that fingerprint; a kept
// key with another shape cannot match, whatever the fingerprint.
DesignKey CurrentDesignKey(const Session& s, uint64_t fingerprint);
// Keeps FitModel's products (A before the solve, b, the shifts) with the design's fingerprint.
void KeepProducts(Session& s, uint64_t fingerprint, const Matrix& A, std::span<const Real> b,
                  std::span<const Real> mean, Real meanY);
// Copies the kept products into FitModel's normal equations (A's (P + 1)² block, b and the
// shifts) when they were formed from the design with this fingerprint.
bool RestoreKeptProducts(const Session& s, uint64_t fingerprint, Matrix& A, std::span<Real> b,
                         std::span<Real> mean, Real& meanY);
// Fills `p` from the kept products when they were formed from the current design (the same
// fingerprint), as BeginDesignProducts, the ranges and EndDesignProducts would have formed them.
bool TakeKeptProducts(const Session& s, ThreadPool* pool, DesignProducts& p);

// Whether the products of `rows` training rows and `P` columns take long enough (milliseconds)
// for a batch on the pool to pay: below that a dispatch costs about as much as it saves.
bool WorthFormingOnPool(int32_t rows, int32_t P);

// ShiftedProducts (engine/linalg.h) with the rows of A split into ranges formed on `pool`, bit
// for bit the same products: every entry is summed over the data rows in the same order by
// whichever thread forms it. Not from inside a task of `pool`.
void ShiftedProductsOnPool(const Matrix& X, std::span<const Real> y, std::span<const Real> mean,
                           Real meanY, Matrix& A, std::span<Real> b, int32_t P, int32_t R,
                           int32_t fc, const RealVec& w, ThreadPool& pool);

// Normal equations of the design without one term, and their solution.
struct ReducedSystem {
    Matrix A;
    RealVec b, c, mean;
    std::vector<uint8_t> aliased;
};

// Solves the normal equations of the design columns firstCoef..P without term `dropped` (2..P;
// 0 drops nothing) for the products with y (`target` = 0) or with design column `target`. The
// terms after `dropped` move down by one: the system has P − 1 coefficients (P when nothing is
// dropped), numbered firstCoef.. as a model of that size. Afterwards r.c holds the coefficients
// (aliased ones 0, with a0 c[1] is a0), r.aliased the flags and, with a0, r.b[2..] the centred
// products Σ w·(x − x̄)·(t − t̄) (see SolveNormalEquations, whose `gaussJordan` and `coefDim` these
// are). Returns the number of aliased terms.
int32_t SolveWithoutTerm(const DesignProducts& p, int32_t dropped, int32_t target, bool gaussJordan,
                         int32_t coefDim, ReducedSystem& r, LinalgWorkspace& ws);

}  // namespace velmora
