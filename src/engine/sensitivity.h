// Two services of the statistics report: the RMSE of the model refitted without each term, and
// the weighted Pearson correlation of any two variables of the current model.
#pragma once

#include <cstdint>

#include "data/session.h"
#include "engine/fit_model.h"

namespace velmora {

// Stats.SARmse[k] := RMSE of the current model refitted without term k, k = P..2 (term 1 is
// always kept); SARmse is re-dimensioned to P + 1 slots keeping slots 0 and 1. Requires a fitted
// model with P ≥ 3 and DesignX columns 1..P for rows 1..N. Ends with FitModel(false, true) of the
// full model, so the fit fields are the full model's again; the ANOVA fields, coefficient
// statistics and VIFs are not touched. A model that would keep no fitted coefficient without a
// term (P = 2 without a0) is left alone.
// When a refit throws, the model and every statistic are put back as they were before the call
// (SARmse included) and the exception propagates. `refit` is FitModel except in tests that need
// a failing refit.
using SensitivityRefit = void (*)(Session& s, bool WithAnova, bool Solve);
void ComputeSensitivity(Session& s, SensitivityRefit refit = FitModel);

// Weighted Pearson correlation over the training rows of variables a and b, where 0 stands for
// Y and v ≥ 1 for design column v + 1 (the term of coefficient a_v). The sums are centred about
// the weighted means in a second pass; a variable constant over the weighted training rows, NaN
// data or a zero weight sum give 0. Side effect: Stats.SumW := Σ w over the training rows.
Real WeightedCorrelation(Session& s, int32_t a, int32_t b);

}  // namespace velmora
