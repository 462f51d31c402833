// The Pascal and C/C++ texts of a base function, for copying equations as source code. Both are
// written from the same family rows as the value and the display text.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/base_funcs.h"

namespace velmora {

enum class SourceNotation : uint8_t { Pascal, C };

// The text of one row in a source notation. The row's parameter follows its argument after the
// family's separator (", " in families 0 and 1, "," in 2..5); a power of |x| takes its abs form
// only when varMin < 0 (NaN and -0.0 keep the plain form).
std::string RowSourceText(SourceNotation notation, const BaseFuncRow& row, int32_t option,
                          const std::string& varName, Real varMin);

// Code k of the family of search option 0..5 as Pascal (power, abs, ln, exp, ...) or as C
// (pow, fabs, log, exp, ..., fractions as real divisions). Option 6, any other option and a
// code outside the family give the empty text. The equation copy commands pass varMin = -1, so
// that exported powers of |x| hold for columns of either sign.
std::string BaseFuncPascalText(int32_t option, int32_t k, const std::string& varName, Real varMin);
std::string BaseFuncCText(int32_t option, int32_t k, const std::string& varName, Real varMin);

// The same for the search option in force.
std::string BaseFuncPascalText(const Session& s, int32_t k, const std::string& varName,
                               Real varMin);
std::string BaseFuncCText(const Session& s, int32_t k, const std::string& varName, Real varMin);

}  // namespace velmora
