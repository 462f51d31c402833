// The arithmetic every fit shares once its coefficients are known: the smallest coefficient
// magnitude, the predictions and the weighted sum of squared residuals. FitModel, the fit after
// one changed column and the Random search's workers all use these, so a candidate's numbers are
// the same whichever of them formed it, bit for bit.
//
// Rows and coefficients are 1-based as everywhere in the engine; every sum starts from 0 and runs
// in ascending index order in extended precision.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "data/matrix.h"

namespace velmora {

// The smallest |coef[k]|, k = fc..P: |coef[fc]| replaced by every later magnitude strictly below
// it, kept as a double (so a first magnitude that is not a number stays).
inline double SmallestCoefMagnitude(const Real* coef, int32_t fc, int32_t P) {
    double minAbs = static_cast<double>(std::fabs(coef[fc]));
    for (int32_t k = fc + 1; k <= P; ++k) {
        const Real a = std::fabs(coef[k]);
        if (static_cast<Real>(minAbs) > a) minAbs = static_cast<double>(a);
    }
    return minAbs;
}

// out[i] := Σ_{k=fc..P} coef[k]·x(i, k) for rows i = first..last, each as v := coef[k]·x + v
// from v = 0, for any reader `x` of the design's values; with y and w (kSSE), the weighted sum of
// the squared residuals of those rows, Σ w[i]·(y[i] − ŷ[i])² (the square formed before the weight
// multiplies it) in ascending rows from 0, is returned. Four rows at a time: each coefficient is
// loaded once for the four sums (80-bit loads are what these loops wait for).
// One row's term of the weighted SSE added to `sse`: w·(y − ŷ)², the square formed before the
// weight multiplies it.
inline Real AddWeightedSquare(Real sse, Real y, Real w, Real yhat) {
    const Real r = y - yhat;
    return sse + w * (r * r);
}

// With kStore false only the SSE is formed: `out` is not written (and may be null).
template <bool kSSE, class Design, bool kStore = true>
Real PredictWith(const Design& x, const Real* coef, int32_t fc, int32_t P, int32_t first,
                 int32_t last, Real* out, const Real* y = nullptr, const Real* w = nullptr) {
    static_assert(kSSE || kStore);
    Real sse = 0;
    auto put = [&](int32_t i, Real v) {
        if constexpr (kStore) out[i] = v;
        if constexpr (kSSE) sse = AddWeightedSquare(sse, y[i], w[i], v);
    };
    int32_t i = first;
    for (; i + 3 <= last; i += 4) {
        Real v0 = 0, v1 = 0, v2 = 0, v3 = 0;
        for (int32_t k = fc; k <= P; ++k) {
            const Real c = coef[k];
            v0 = c * x(i, k) + v0;
            v1 = c * x(i + 1, k) + v1;
            v2 = c * x(i + 2, k) + v2;
            v3 = c * x(i + 3, k) + v3;
        }
        put(i, v0);
        put(i + 1, v1);
        put(i + 2, v2);
        put(i + 3, v3);
    }
    for (; i <= last; ++i) {
        Real v = 0;
        for (int32_t k = fc; k <= P; ++k) v = coef[k] * x(i, k) + v;
        put(i, v);
    }
    return sse;
}

// Predictions from the design matrix X (rows first..last). With `column` set, column `replaced`
// of X is read from column[i] instead (a trial column that X does not hold).
void PredictRows(const Matrix& X, const Real* coef, int32_t fc, int32_t P, int32_t first,
                 int32_t last, Real* out, int32_t replaced = 0, const Real* column = nullptr);

// Σ_{i=1..n} w[i]·(y[i] − ŷ[i])² of predictions made already, in ascending rows from 0.
inline Real WeightedSSE(const Real* y, const Real* w, const Real* yhat, int32_t n) {
    Real sse = 0;
    for (int32_t i = 1; i <= n; ++i) sse = AddWeightedSquare(sse, y[i], w[i], yhat[i]);
    return sse;
}

// PredictRows for rows 1..n and, in the same pass, the weighted SSE of those rows, returned.
Real PredictRowsSSE(const Matrix& X, const Real* coef, int32_t fc, int32_t P, int32_t n,
                    const Real* y, const Real* w, Real* out, int32_t replaced = 0,
                    const Real* column = nullptr);

// The same SSE without keeping the predictions (no row-length work space).
Real RowsSSE(const Matrix& X, const Real* coef, int32_t fc, int32_t P, int32_t n, const Real* y,
             const Real* w, int32_t replaced = 0, const Real* column = nullptr);

}  // namespace velmora
