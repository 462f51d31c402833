// The arithmetic every fit shares once its coefficients are known: the smallest coefficient
// magnitude, the predictions and the weighted sum of squared residuals. FitModel, the fit after
// one changed column and the Random search's workers all use these, so a candidate's numbers are
// the same whichever of them formed it, bit for bit.
//
// Rows and coefficients are 1-based as everywhere in the engine; every sum starts from 0 and runs
// in ascending index order in extended precision.
#pragma once

#include <cmath>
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

// out[i] := Σ_{k=fc..P} coef[k]·X[i][k] for rows i = first..last, each as v := coef[k]·x + v
// from v = 0. With `column` set, column `replaced` of X is read from column[i] instead (a trial
// column that X does not hold).
void PredictRows(const Matrix& X, const Real* coef, int32_t fc, int32_t P, int32_t first,
                 int32_t last, Real* out, int32_t replaced = 0, const Real* column = nullptr);

// Σ_{i=1..n} w[i]·(y[i] − ŷ[i])², the square formed before the weight multiplies it.
Real WeightedSSE(const Real* y, const Real* w, const Real* yhat, int32_t n);

}  // namespace velmora
