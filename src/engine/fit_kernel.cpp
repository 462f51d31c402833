#include "engine/fit_kernel.h"

namespace velmora {

void PredictRows(const Matrix& X, const Real* coef, int32_t fc, int32_t P, int32_t first,
                 int32_t last, Real* out, int32_t replaced, const Real* column) {
    if (!column || replaced < fc || replaced > P) {
        for (int32_t i = first; i <= last; ++i) {
            const Real* xi = X.row(static_cast<std::size_t>(i));
            Real v = 0;
            for (int32_t k = fc; k <= P; ++k) v = coef[k] * xi[k] + v;
            out[i] = v;
        }
        return;
    }
    // The same sums in the same order, the replaced column's term taken from `column`.
    for (int32_t i = first; i <= last; ++i) {
        const Real* xi = X.row(static_cast<std::size_t>(i));
        Real v = 0;
        for (int32_t k = fc; k < replaced; ++k) v = coef[k] * xi[k] + v;
        v = coef[replaced] * column[i] + v;
        for (int32_t k = replaced + 1; k <= P; ++k) v = coef[k] * xi[k] + v;
        out[i] = v;
    }
}

Real WeightedSSE(const Real* y, const Real* w, const Real* yhat, int32_t n) {
    Real sse = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Real r = y[i] - yhat[i];
        sse = sse + w[i] * (r * r);
    }
    return sse;
}

}  // namespace velmora
