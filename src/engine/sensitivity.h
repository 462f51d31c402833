// Two services of the statistics report: the RMSE of the model refitted without each term, and
// the weighted Pearson correlation of any two variables of the current model.
#pragma once

#include <cstdint>

#include "data/session.h"

namespace velmora {

class ThreadPool;

// Stats.SARmse[k] := RMSE of the current model fitted without term k, k = P..2 (term 1 is
// always kept); SARmse is re-dimensioned to P + 1 slots keeping slots 0 and 1. Requires
// DesignX columns 1..P for rows 1..N. The reduced models come from the weighted cross products
// of the design, formed once (one pass over the training rows, plus one for the full model's
// residuals), with the fit's centring and aliasing: the RMSE FitModel would give each of them.
// Nothing but SARmse is written, and SARmse only once everything has been computed. A model that
// would keep no fitted coefficient without a term (P = 2 without a0) is left alone.
// With `pool`, the products of a large design are formed on its threads (the same values).
void ComputeSensitivity(Session& s, ThreadPool* pool = nullptr);

// Weighted Pearson correlation over the training rows of variables a and b, where 0 stands for
// Y and v ≥ 1 for design column v + 1 (the term of coefficient a_v). The sums are centred about
// the weighted means in a second pass; a variable constant over the weighted training rows, NaN
// data or a zero weight sum give 0. Side effect: Stats.SumW := Σ w over the training rows.
Real WeightedCorrelation(Session& s, int32_t a, int32_t b);

// r(a, b) := WeightedCorrelation(s, a, b) for every pair of variables 0..CoefCount − 1, bit for
// bit, from one pass over the rows per range of pairs instead of two passes per pair; with `pool`
// (idle) a large design's ranges run on its threads. Same side effect on Stats.SumW.
Matrix WeightedCorrelationMatrix(Session& s, ThreadPool* pool = nullptr);

}  // namespace velmora
