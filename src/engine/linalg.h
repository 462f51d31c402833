// The linear algebra of the weighted least-squares fit — the transpose of the design
// matrix, the weighted products XᵀWX and XᵀWy, a matrix-vector product and the inversion of the
// coefficient block of the normal matrix.
//
// Conventions (shared with the fit):
// - Matrices are `Matrix` (Grid2<long double>) indexed from 1; row 0 and column 0 exist and are
//   not used. Coefficient-side vectors (XᵀWy, coefficients) are 1-based spans of at least
//   `last + 1` extended reals (normally std::array<Real, kMaxCoefs>); row-side vectors (y, the
//   weights) are 1-based with at least R + 1 slots.
// - The coefficient block up to index n is firstCoef..n: every loop over coefficient indices
//   starts at firstCoef (1 with a0, 2 without), so with firstCoef = 2 index 1 is neither read nor
//   written. Row loops run over rows 1..R (R = TrainCount in every call in use).
// - All arithmetic is 80-bit extended; every sum starts from 0 and is accumulated in increasing
//   index order. The results are bit-identical to the plain formulas (the speed-ups
//   below change only where and how often intermediate values are kept, never an operation).
// - The program-wide values the routines read (FirstCoef, CoefDim, Weights, CoefCount) are explicit
//   arguments here, so the routines touch no shared state and are reentrant: several threads may
//   run them at once on distinct matrices and workspaces. The weights are only read.
// - Nothing raises for numeric trouble (NaN/inf are values); only memory exhaustion while a
//   workspace grows can throw (std::bad_alloc).
//
// Speed-ups over the plain formulas, all with the same numbers:
// - MulXtWX / MulXtWY read X directly instead of the transpose (Xt[i][k] is X[k][i]); the
//   product w[k]·X[k][i] is formed once per (row, column) and reused across j, exactly as the
//   reference (w[k]·Xt[i][k])·X[k][j] rounds it. The whole block is computed (no symmetry).
//   They and the fit's shifted products (ShiftedProducts) run one register-blocked kernel.
// - The LU and Gauss-Jordan work matrices and the permutation vector live in a LinalgWorkspace
//   that the caller keeps; they are re-dimensioned only when a larger size is needed, so a
//   steady stream of fits allocates nothing.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <span>

#include "data/matrix.h"

namespace velmora {

class ThreadPool;

// Reusable scratch space of the routines below. One per thread (the UI thread's FitModel keeps
// its own; every VIF or Random-search worker owns one). Contents between calls are meaningless.
struct LinalgWorkspace {
    Matrix M;     // InvertSubmatrix: the block copied to 1..m (destroyed by InvertLU)
    Matrix Inv;   // InvertSubmatrix: the inverse from InvertLU
    IntVec Perm;  // InvertLU: permutation vector, slots 0..m
    Matrix B;     // InvertGaussJordan: copy used by the unscramble step
    Matrix S;     // InvertNormalBlock: the LDLᵀ factors of the scaled block
    Matrix C;     // InvertNormalBlock: the scaled block of the terms that are not aliased
    RealVec Scale, Pivot, MeanX, Uncentred;  // InvertNormalBlock, SolveNormalEquations
    RealVec Shift;                           // SolveWeightedLeastSquares: the column means
    RealVec Tile, WTile, YTile;              // the products: a tile of (shifted) rows
    IntVec Kept;
    Matrix M2;                 // SolveNormalEquations: the block before its inversion
    RealVec B2, Residual, Vx;  // SolveNormalEquations: its right-hand side, the residual

    // Makes M and Inv at least (n + 1) × (n + 1) and Perm at least n + 1 slots; keeps the
    // storage when it is big enough already. Called by InvertSubmatrix itself.
    void EnsureLU(int32_t n);
    // Frees everything.
    void Release();
};

// `Transpose`: re-dimensions Xt to coefDim rows × R + 1 columns (storage and contents
// kept where the size is unchanged) and sets Xt[j][i] := X[i][j] for j = firstCoef..L, i = 1..R.
// Not needed by MulXtWX/MulXtWY of this file (they read X); kept for callers that want Xt.
void Transpose(const Matrix& X, Matrix& Xt, int32_t L, int32_t R, int32_t firstCoef,
               int32_t coefDim);

// `MulXtWX`: A[i][j] := Σ_{k=1..R} (w[k]·X[k][i])·X[k][j] for i = firstCoef..I and
// j = firstCoef..J — bit-identical to the reference (w[k]·Xt[i][k])·X[k][j] with Xt the transpose
// of X. A must already have at least max(I, J) + 1 rows and columns; other cells are untouched.
// X needs rows 1..R and columns firstCoef..max(I, J).
void MulXtWX(const Matrix& X, Matrix& A, int32_t I, int32_t J, int32_t R, int32_t firstCoef,
             const RealVec& w, LinalgWorkspace& ws);

// `MulXtWY`: b[i] := Σ_{k=1..R} (w[k]·X[k][i])·y[k] for i = firstCoef..I, reading X
// directly (Xt[i][k] = X[k][i]). `unusedBound` is a second bound that is ignored.
void MulXtWY(const Matrix& X, std::span<const Real> y, std::span<Real> b, int32_t I,
             int32_t unusedBound, int32_t R, int32_t firstCoef, const RealVec& w,
             LinalgWorkspace& ws);

// MulXtWX(X, A, P, P, R) and MulXtWY(X, y, b, P, P, R) in one pass over the rows; every
// accumulator sees exactly the same operations in the same order as in the two separate calls
// (the result of MulXtWY does not depend on the inversion that runs in between).
void MulXtWXAndXtWY(const Matrix& X, std::span<const Real> y, Matrix& A, std::span<Real> b,
                    int32_t P, int32_t R, int32_t firstCoef, const RealVec& w, LinalgWorkspace& ws);

// `MulMatVec`: c[i] := Σ_{j=firstCoef..J} b[j]·A[i][j] for i = firstCoef..I.
// c[1] keeps its value when firstCoef = 2. c must not alias b.
void MulMatVec(const Matrix& A, std::span<const Real> b, std::span<Real> c, int32_t I, int32_t J,
               int32_t firstCoef);

// `InvertMatrix`: replaces the block firstCoef..n of A by its inverse. The path depends
// on the program-wide model passed in `coefCount`, not on n: coefCount == 2 && firstCoef == 2
// (a model whose only coefficient is a1) → InvertGaussJordan; every other case → InvertSubmatrix
// (LU).
// Both paths run on the equilibrated block (InvertNormalBlock): a pivot test judges the scale of
// the matrix, not the units of the data, and an aliased term gets a zero row and column.
// Returns true on success; when a path fails the block firstCoef..n is set to 0, as the LU path
// leaves a singular block. (InvertGaussJordan itself still leaves A as its steps made it.)
bool InvertMatrix(Matrix& A, int32_t n, int32_t coefCount, int32_t firstCoef, int32_t coefDim,
                  LinalgWorkspace& ws);

// `InvertSubmatrix`, the LU path: copies the block firstCoef..n of A to 1..m of the
// work matrix (m = n − firstCoef + 1), runs InvertLU and writes the inverse back into the block;
// after a failure the block becomes all 0. Cells of A outside the block are left as they were.
// Returns true when InvertLU reported 0. The work matrices come from `ws` (no allocation once
// the sizes have been reached; the reference all-zero Inv after a failure is reproduced by writing
// zeros into the block directly).
bool InvertSubmatrix(Matrix& A, int32_t n, int32_t firstCoef, LinalgWorkspace& ws);

// `InvertLU`: LU decomposition with partial pivoting of the 1-based m × m matrix A
// (destroyed), then inversion of the factors; Inv := A⁻¹ (A and Inv at least (m+1) × (m+1)).
// Returns the error code: 0 = done, 1 = m < 1, 2 = singular (an exactly zero pivot column or
// U[m][m] = 0); after 1 or 2 Inv is not written and A keeps the partial factorisation.
// `perm` is the permutation vector (grown to m + 1 slots when smaller).
int32_t InvertLU(int32_t m, Matrix& A, Matrix& Inv, IntVec& perm);

// `InvertGaussJordan`: in-place inversion of the block firstCoef..n of A by exchange
// steps, one pivot per row (largest magnitude among unused columns, leftmost on ties). Returns
// false at once when a pivot is below 1e-7 (the extended real nearest 10⁻⁷), leaving A as the
// completed steps made it (a 1 × 1 block unchanged). On success A is re-dimensioned to
// coefDim × coefDim with zeros outside the block. Requires n ≤ 999.
bool InvertGaussJordan(Matrix& A, int32_t n, int32_t firstCoef, int32_t coefDim,
                       LinalgWorkspace& ws);

// The solving fit for callers with private matrices (Random-search workers), the same
// sequence as FitModel: WeightedColumnMeans (with a0), ShiftedProducts, SolveNormalEquations, over
// rows 1..R. A (sized by the caller, at least (last+1)²) := (XᵀWX)⁻¹ over the block
// firstCoef..last, c := the coefficients (aliased terms 0); b is the work vector of products.
// `coefCount` is the program-wide CoefCount (selects the inversion path, see InvertMatrix),
// `coefDim` the program-wide CoefDim. Returns false when no term could be solved.
bool SolveWeightedLeastSquares(const Matrix& X, std::span<const Real> y, Matrix& A,
                               std::span<Real> b, std::span<Real> c, int32_t last, int32_t R,
                               int32_t firstCoef, int32_t coefCount, int32_t coefDim,
                               const RealVec& w, LinalgWorkspace& ws);

// ---- The solving fit: centred normal equations, scale-aware singularity ----
//
// A model with a0 (firstCoef = 1, column 1 the constant) is solved from cross products of the
// weighted-centred columns: with predictors far from zero relative to their spread the plain
// XᵀWX cancels away every digit the inversion needs. The columns are shifted by their weighted
// means (first pass), the products of the shifted columns formed (second pass, which also gives
// the residual Σw·(x − mean) as the a0 row), and the a0 row eliminated exactly, which is the
// centring about the corrected mean. a0, its variance and its covariances come back from the
// centred block. Without a0 the products are the plain ones (a shift of 0).
//
// Before either inversion path the block is equilibrated by powers of two (exact), so its pivot
// tests judge a matrix with unit-sized diagonal: a term whose column is a linear combination of
// the terms before it (to within kAliasTolerance on the scaled block), or a zero column, or with
// a0 a column that is constant, is aliased, as R reports it: coefficient 0, its row and column of
// the inverse 0, and the other terms solved as the model without it.

// The relative pivot below which a term is aliased: the square of the usual 1e-7 rank tolerance
// on the design, since the normal matrix squares the design's condition.
inline constexpr Real kAliasTolerance = 1e-14L;

// The shift of a column: its weighted mean rounded to 20 significant bits. Near the mean is all
// the centring needs (the a0 elimination corrects the rest exactly), and with few bits the shift
// subtracts exactly from data of the mean's magnitude: integer data stay integers, so products
// that were exact stay exact.
inline Real ShiftOfMean(Real mean) {
    if (!std::isfinite(mean) || mean == 0) return mean;
    int e = 0;
    const Real f = std::frexp(mean, &e);
    return std::ldexp(std::nearbyint(std::ldexp(f, 20)), e - 20);
}

// Σ w·(x − shift) from the column's weighted sum: total − W·shift. The shift lies within 2⁻²⁰ of
// the mean, so the difference is formed without cancellation worth the name; it corrects the
// products for the shift's distance from the exact mean.
inline Real ShiftedSum(Real total, Real sumW, Real shift) { return total - sumW * shift; }

// mean[1] := 0 and mean[j] := ShiftOfMean(Σ w·X[k][j] / Σ w) for j = 2..last, meanY := Σ w·y / Σ w,
// over rows 1..R, every sum in ascending row order from 0 (the product w·x formed first), meanY
// likewise. The shift of a fit with a0. Also the constant's row of the shifted products:
// A[1][1] := Σ w, A[1][j] = A[j][1] := ShiftedSum(Σ w·x_j, Σ w, mean[j]) and
// b[1] := ShiftedSum(Σ w·y, Σ w, meanY).
// With `pool` (idle), the sums of a large design are formed in ranges of columns on its threads:
// each column is still summed in ascending row order, so the values are the same.
void WeightedColumnMeans(const Matrix& X, std::span<const Real> y, int32_t last, int32_t R,
                         const RealVec& w, std::span<Real> mean, Real& meanY, Matrix& A,
                         std::span<Real> b, ThreadPool* pool = nullptr);

// Products of the shifted design, x̃ = X[k][j] − mean[j] (rounded once), ỹ = y[k] − meanY:
// A[i][j] = A[j][i] := Σ (w·x̃_i)·x̃_j for firstCoef ≤ i ≤ j ≤ P and b[i] := Σ (w·x̃_i)·ỹ, every
// sum over rows 1..R ascending from 0. With every shift 0 these are the plain products. With
// firstCoef = 1 the constant's row and column are left to WeightedColumnMeans.
void ShiftedProducts(const Matrix& X, std::span<const Real> y, std::span<const Real> mean,
                     Real meanY, Matrix& A, std::span<Real> b, int32_t P, int32_t R,
                     int32_t firstCoef, const RealVec& w, LinalgWorkspace& ws);

// The rows i0..i1 (2 ≤ i0) of ShiftedProducts' upper triangle, A[i][j] for i ≤ j ≤ P, and
// b[i0..i1], each sum exactly as ShiftedProducts forms it, so that disjoint row ranges may be
// formed by different threads (each with its own workspace) and give the same bits. Cells below
// the diagonal of these rows may be written in passing; MirrorShiftedProducts sets them once
// every range is done. Returns false, leaving the rows unfinished, when `abort` (checked every
// few dozen rows) was set.
bool ShiftedProductRows(const Matrix& X, std::span<const Real> y, std::span<const Real> mean,
                        Real meanY, Matrix& A, std::span<Real> b, int32_t i0, int32_t i1, int32_t P,
                        int32_t R, const RealVec& w, LinalgWorkspace& ws,
                        const std::atomic<bool>* abort = nullptr);
// A[j][i] := A[i][j] for first ≤ i < j ≤ P.
void MirrorShiftedProducts(Matrix& A, int32_t first, int32_t P);

// Replaces the symmetric positive semi-definite block first..n of A by its inverse, through the
// Gauss-Jordan path (gaussJordan) or the LU path, on the equilibrated block. aliased[k] (k =
// first..n) := 1 for an aliased term, whose row and column of the result are 0. `reference`, when
// not empty, holds for each k a magnitude against which A[k][k] itself is judged: a diagonal not
// above kAliasTolerance·reference[k] is an aliased (constant) column. Returns false when the
// path failed on the remaining block (the block is then 0 and every term aliased).
bool InvertNormalBlock(Matrix& A, int32_t first, int32_t n, bool gaussJordan, int32_t coefDim,
                       LinalgWorkspace& ws, std::span<uint8_t> aliased,
                       std::span<const Real> reference = {});

// Solves from the products of ShiftedProducts with the same shifts: A becomes (XᵀWX)⁻¹ over the
// block firstCoef..P (with a0 recovered from the centred block), c[firstCoef..P] the coefficients
// (0 for an aliased term), aliased[firstCoef..P] the flags. With a0, b[2..P] become the centred
// products Σ w·(x − x̄)·(y − ȳ). `gaussJordan` selects the path of a model whose only coefficient
// is a1. Returns the number of aliased terms.
int32_t SolveNormalEquations(Matrix& A, std::span<Real> b, std::span<const Real> mean, Real meanY,
                             std::span<Real> c, int32_t P, int32_t firstCoef, bool gaussJordan,
                             int32_t coefDim, LinalgWorkspace& ws, std::span<uint8_t> aliased);

// The extended real nearest to 10⁻⁷, the Gauss-Jordan pivot threshold.
inline constexpr Real kGaussJordanPivotMin = 1e-7L;

// Square root the way the engine takes every root of a statistic: the radicand rounded to a
// 64-bit double, its root taken in double, the result widened back to extended.
inline Real SqrtViaDouble(Real x) {
    return static_cast<Real>(__builtin_sqrt(static_cast<double>(x)));
}

}  // namespace velmora
