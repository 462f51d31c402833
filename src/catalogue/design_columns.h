// The design matrix of the current model: one column per term, each the product of the base
// functions of the term's factors over the data table.
#pragma once

#include <cstdint>

#include "catalogue/base_funcs.h"
#include "data/session.h"

namespace velmora {

// DesignX from the term table: column k = product of the base functions of term k's factors.
void BuildDesignMatrix(Session& s);

// Column k of DesignX (rows 1..ObsCount, already sized) from term k's factors; with a row range,
// rows firstRow..lastRow only (so that ranges can be filled on several threads, each with its
// own evaluator).
void BuildTermColumn(Session& s, BaseFuncEvaluator& eval, int32_t k);
void BuildTermColumn(Session& s, BaseFuncEvaluator& eval, int32_t k, int32_t firstRow,
                     int32_t lastRow);

}  // namespace velmora
