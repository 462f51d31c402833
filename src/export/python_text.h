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
//   math.exp( math.fabs(; then, as written in lower case, every other function of the formula
//   language: sin( cos( tan( sinh( cosh( tanh( sqrt( → math.sin( ...; log( (base 10) →
//   math.log10(; arctan( → math.atan(; cot(a) → (1/math.tan(a)); int(a) and trunc(a) →
//   float(math.trunc(a)); round(a) → float(round(a)) (halves to even); frac(a) →
//   math.fmod(a,1); sqr(a) → ((a)*(a)); last, a power a**e becomes math.pow(a,e) unless e is
//   a whole number ("2", "-1", "3.0") or a cannot be negative (a number, a fraction of numbers,
//   math.fabs(...), math.exp(...)).
// Names are matched as whole identifiers, so "spin", "cotq" or "asin(" are left alone; other
// functions stay as written. "^" is replaced as it stands: a fraction exponent must already be
// in parentheses (x^(1/3)), since x^1/3 means (x^1)/3 in Python as in the formula language.
// The function never returns a complex number: where the program's value is not a number or
// infinite, it gives that value or raises ValueError (math.pow and math.sqrt of a negative
// number to a fraction, ln 0, 0 to a negative power), ZeroDivisionError (a division by zero) or
// OverflowError (an overflow).
std::string FormulaToPython(const std::string& funcName, const std::string& formula,
                            const std::vector<std::string>& argNames);

// The formula with every number written as a Python float literal of the same value: "007" →
// "7.0", "01.50" → "1.50", "2e3" stays. Python reads a literal without a point or an exponent
// as an integer, computes exactly with it (10^20+1-10^20 is 1, in double 0) and refuses leading
// zeros; the formula language reads every number as a double. Numbers are read as the formula
// language reads them (digits, an optional fraction, an optional exponent); digits inside names
// (x1, f2e3) are left alone.
std::string PythonFloatLiterals(const std::string& formula);

}  // namespace velmora
