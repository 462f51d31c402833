// The size rule for models, shared by the fit, the searches and the file readers.
#pragma once

#include <cstdint>

namespace velmora {

// `CanFitModel`: true exactly when P + 2 ≤ n and P < 1000, with P + 2 formed without
// overflow (64-bit).
inline bool CanFitModel(int32_t P, int32_t n) {
    return static_cast<int64_t>(P) + 2 <= static_cast<int64_t>(n) && P < 1000;
}

// The model an import starts with takes a coefficient for each of its j predictors and a0, and
// the Input Data dialog lets a data set through with j + 2 training rows: such a model leaves one
// row over, one fewer than the searches ask of the models they add. A stored model is fitted
// again on opening when this holds.
inline bool CanRefitModel(int32_t P, int32_t n) {
    return static_cast<int64_t>(P) + 1 <= static_cast<int64_t>(n) && P < 1000;
}

}  // namespace velmora
