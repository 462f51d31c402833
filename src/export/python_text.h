// The Python form of an equation in display notation: a complete function over Python's math
// module.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// "import math\ndef " + funcName + "(" + the argument names joined by "," with every blank
// removed + "):\n    return " + the converted formula (no line end after it). The formula is
// trimmed, then rewritten in these passes, each over the text the previous one left:
//   "^" → "**"; the constant pi (any letter case) → "math.pi"; the first, third, ... "|" →
//   "abs(" and the second, fourth, ... → ")"; ln( exp( abs( (any letter case) → math.log(
//   math.exp( math.fabs(; sin( cos( tan( sinh( cosh( tanh( → math.sin( ...; cot(arg) →
//   (1/math.tan(arg)).
// Names are matched as whole identifiers, so "spin", "arctan(" or "asin(" are left alone; other
// functions stay as written. "^" is replaced as it stands: a fraction exponent must already be
// in parentheses (x^(1/3)), since x^1/3 means (x^1)/3 in Python as in the formula language.
std::string FormulaToPython(const std::string& funcName, const std::string& formula,
                            const std::vector<std::string>& argNames);

}  // namespace velmora
