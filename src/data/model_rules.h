// The size rule for models, shared by the fit, the searches and the file readers.
#pragma once

#include <cstdint>

namespace velmora {

// `CanFitModel`: true exactly when P + 2 ≤ n and P < 1000, with P + 2 formed without
// overflow (64-bit).
inline bool CanFitModel(int32_t P, int32_t n) {
    return static_cast<int64_t>(P) + 2 <= static_cast<int64_t>(n) && P < 1000;
}

}  // namespace velmora
