/*
 * Binds PredictWith to the design matrix through a row reader that can swap one column for a trial
 * column, giving the out-of-line prediction and SSE entry points: PredictRows only stores,
 * PredictRowsSSE stores and sums in one pass, RowsSSE only sums.
 */
#include "engine/fit_kernel.h"

namespace velmora {

namespace {

// X's values by row, column `replaced` (when set) read from `column`.
struct DesignRows {
    const Real* data;
    std::size_t stride;
    int32_t replaced;
    const Real* column;
    Real operator()(int32_t i, int32_t k) const {
        return k == replaced
                   ? column[i]
                   : data[static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(k)];
    }
};

DesignRows Rows(const Matrix& X, int32_t replaced, const Real* column) {
    // Without a trial column, replaced is set to 0, a slot the kernels never read because their
    // coefficient loops start at fc (1 or 2), so every read then goes to X.
    return {X.row(0), X.cols(), column ? replaced : 0, column};
}

}  // namespace

void PredictRows(const Matrix& X, const Real* coef, int32_t fc, int32_t P, int32_t first,
                 int32_t last, Real* out, int32_t replaced, const Real* column) {
    PredictWith<false>(Rows(X, replaced, column), coef, fc, P, first, last, out);
}

Real PredictRowsSSE(const Matrix& X, const Real* coef, int32_t fc, int32_t P, int32_t n,
                    const Real* y, const Real* w, Real* out, int32_t replaced, const Real* column) {
    return PredictWith<true>(Rows(X, replaced, column), coef, fc, P, 1, n, out, y, w);
}

Real RowsSSE(const Matrix& X, const Real* coef, int32_t fc, int32_t P, int32_t n, const Real* y,
             const Real* w, int32_t replaced, const Real* column) {
    // With kStore false, out is never written, so null is passed and no row-length buffer is
    // needed.
    return PredictWith<true, DesignRows, false>(Rows(X, replaced, column), coef, fc, P, 1, n,
                                                nullptr, y, w);
}

}  // namespace velmora
