// The design matrix of the current model: one column per term, each the product of the base
// functions of the term's factors over the data table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/base_funcs.h"
#include "data/session.h"

namespace velmora {

// How every design column is formed from its factors' values: out[r·stride] := the product of
// factors[0][r], factors[1][r], ... factors[F−1][r], in that order, starting from 1.0, for rows
// r = 1..rows (the factor columns are indexed by row, slot 0 unused). One factor gives its values
// themselves (1.0·v is v, NaN and signed zeros included).
void MultiplyFactors(const Real* const* factors, int32_t F, int32_t rows, Real* out,
                     std::size_t stride = 1);

// The same into column t of X (rows 1..rows).
inline void MultiplyFactorsInto(const Real* const* factors, int32_t F, int32_t rows, Matrix& X,
                                int32_t t) {
    MultiplyFactors(factors, F, rows, X.row(0) + t, X.cols());
}

// DesignX from the term table: column k = product of the base functions of term k's factors.
void BuildDesignMatrix(Session& s);

// Column k of DesignX (rows 1..ObsCount, already sized) from term k's factors; with a row range,
// rows firstRow..lastRow only (so that ranges can be filled on several threads, each with its
// own evaluator).
void BuildTermColumn(Session& s, BaseFuncEvaluator& eval, int32_t k);
void BuildTermColumn(Session& s, BaseFuncEvaluator& eval, int32_t k, int32_t firstRow,
                     int32_t lastRow);

}  // namespace velmora
