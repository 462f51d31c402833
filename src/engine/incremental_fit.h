// A solving fit of the current model after one design column has changed, for the searches that
// try many values of one term while the other terms stay as they are.
//
// FitModel(false, true) forms every cell of XᵀWX and XᵀWy from scratch, O(n·P²) per fit. When
// only column k differs from the last fit, only row k and column k of XᵀWX and cell k of XᵀWy
// change; the other cells are kept here, un-inverted, from the fit before. With a0 the products
// are those of the columns shifted by their weighted means, and only column k's mean changes.
// Each changed cell is summed with exactly the operations of WeightedColumnMeans and
// ShiftedProducts — Σ_r (w[r]·x̃[r][i])·x̃[r][j] over the training rows in ascending order from 0,
// i ≤ j — and solved by the same SolveNormalEquations, so the normal matrix, the inverse, the
// coefficients and every statistic are bit-identical to those of FitModel(false, true).
#pragma once

#include <cstdint>
#include <vector>

#include "data/session.h"
#include "engine/linalg.h"

namespace velmora {

namespace column_read {

// How the sums read a kept column. An extended real is one slow 80-bit load; a value that is the
// exact sum of two doubles (every finite value within the double range is: 53 + 11 significand
// bits) is two fast loads and one addition giving the very same extended value.
struct Extended {
    const Real* p;
    Real operator[](int32_t r) const { return p[r]; }
};
struct Pair {
    const double* hi;
    const double* lo;
    Real operator[](int32_t r) const { return static_cast<Real>(hi[r]) + static_cast<Real>(lo[r]); }
};

}  // namespace column_read

// The kept products of one model shape. Valid for the DesignX, weights and training rows it was
// last brought up to date with; the caller tells it every column that changes.
class ColumnFitCache {
  public:
    // Forgets everything; the next fit forms all products.
    void Invalidate() { valid_ = false; }
    bool Valid() const { return valid_; }

    // All products from the current DesignX (columns FirstCoef..P, training rows).
    void Rebuild(const Session& s);

    // Column k of DesignX has changed: re-forms row k and column k of XᵀWX and cell k of XᵀWy.
    // A cache of P − 1 columns grows by column P when k = P (a term appended behind the others);
    // a cache of more than P columns drops the ones behind P (their terms are gone, the sums of
    // the others do not involve them). Any other change of shape rebuilds everything.
    void ColumnChanged(const Session& s, int32_t k);

    // NormalMatrix := the inverse of the kept XᵀWX, XtWY := the kept XᵀWy, Coef := their product,
    // with FitModel's sizing of CoefDim, NormalMatrix and DesignX. Then the statistics of
    // FitModel(WithAnova, Solve = false).
    void Solve(Session& s, bool withAnova);

    // The part of Solve a search looks at first: the coefficients as Solve leaves them, and
    // Stats.MinAbsCoef and Stats.SSE with FitModel's numbers. Every other statistic is left as
    // it was; FitModel(false, false) afterwards completes them exactly as Solve would have.
    void Screen(Session& s);

  private:
    bool Matches(const Session& s) const;
    void Allocate(int32_t P);
    // Column j := values[1..n] (and w·values), with its double pairs.
    void Store(int32_t j, const Real* values);
    void SetExact(int32_t j, bool exact);
    static bool SplitExact(Real v, double& hi, double& lo);
    void FormColumn(int32_t k);
    template <class Col>
    void FormColumnWith(int32_t k, const std::vector<Col>& x, const std::vector<Col>& wx, Col y);
    void SolveCoefficients(Session& s);

    Real* col(RealVec& v, int32_t j) { return v.data() + U(j) * rowsStride_; }
    double* pairCol(std::vector<double>& v, int32_t j) { return v.data() + U(j) * rowsStride_; }
    static std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

    bool valid_ = false;
    int32_t P_ = 0, fc_ = 0, n_ = 0;
    std::size_t rowsStride_ = 0;  // training rows + 1: the length of one kept column
    const Real* y_ = nullptr;     // Data.YValues the products were formed with
    const Real* w_ = nullptr;     // Data.Weights
    // Every training weight is exactly 1: then w·x is x and (w·x_i)·x_j is x_i·x_j, the same
    // product either way round, so row k and column k of XᵀWX are one set of sums.
    bool unitWeights_ = false;

    // Column-major copies over the training rows 1..n (slot 0 of every column unused): X[j] and
    // w·X[j] (w[r]·X[r][j], the product the reference forms), as extended reals and as pairs
    // of doubles whose sum is the same extended value. A column holding a value the pair cannot
    // carry (not finite, or outside the double range) is inexact, and the sums then read the
    // extended copies.
    RealVec x_, wx_;
    std::vector<double> xHi_, xLo_, wxHi_, wxLo_;
    std::vector<uint8_t> exact_;
    int32_t inexact_ = 0;  // inexact columns among FirstCoef..P
    RealVec ys_;           // y − meanY_
    std::vector<double> yHi_, yLo_;
    bool yExact_ = false;
    // The shift of the products (with a0): each column's weighted mean, y's, and the weight sum.
    RealVec means_;
    Real meanY_ = 0, sumW_ = 0;

    Matrix xtwx_;   // (P + 1)², the block FirstCoef..P un-inverted
    RealVec xtwy_;  // 0..P
    RealVec pred_;  // Screen: predictions of the training rows
    RealVec column_;
    LinalgWorkspace ws_;

    std::vector<column_read::Extended> extX_, extWX_;
    std::vector<column_read::Pair> pairX_, pairWX_;
};

// Column k of DesignX has changed since the last fit through `cache`: the fit FitModel(false,
// true) would give, formed through the cache. The cache must have been valid for the other
// columns (otherwise it is rebuilt, which gives the same numbers, only slower).
void FitModelColumnChanged(Session& s, ColumnFitCache& cache, int32_t k);

}  // namespace velmora
