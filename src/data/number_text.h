// Number texts of reports, lists, logs and exported equations. Independent of the C locale: the
// decimal separator is passed explicitly.
#pragma once

#include <string>

#include "data/matrix.h"

namespace velmora {

// General number text with `digits` significant digits: fixed notation while the decimal
// exponent E satisfies -6 < E < digits, otherwise mantissa, "E" and the bare exponent. Trailing
// zeros go; "Nan", "+Inf", "-Inf" for the non-finite values.
std::string FormatGeneral(Real x, int digits, char decimalSep = '.');

// Statistics: 6 significant digits.
std::string FormatStat(Real x, char decimalSep = '.');

// Fixed pattern with `decimals` decimals ("0.00" is 2, "0.000" is 3).
std::string FormatFixed(Real x, int decimals, char decimalSep = '.');

// A coefficient ready to follow a "+": 15 significant digits, negative values and NaN as
// " (" + text + ")".
std::string CoefText(Real x, char decimalSep = '.');

}  // namespace velmora
