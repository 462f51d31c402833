// The texts of the equation copy commands: the equation of one listed model with the values of
// its coefficients, in display notation, as a Python function, as a C/C++ statement or as a
// Pascal statement; and the listed models as "Copy all functions" copies them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/session.h"
#include "export/delimited_text.h"

namespace velmora {

enum class EquationNotation : uint8_t { Display, Python, C, Pascal };

struct ExportedEquation {
    std::string text;  // what the command puts on the clipboard
    // Source notations: the identifier of the result (the Python function's name), and the data
    // columns the equation reads with the identifier each has in the text, in column order (the
    // Python function's parameters). Display: YName and the columns with their names.
    std::string resultName;
    std::vector<std::pair<int32_t, std::string>> inputs;
};

// True when list entry m has the current model's terms and a0 flag, so that the current model's
// coefficients are m's. Export only then; otherwise load m first (LoadListedModel).
bool EntryMatchesCurrentModel(const Session& s, int32_t m);

// The equation of list entry m with the coefficients of the current model (see
// EntryMatchesCurrentModel). Coefficients are written by CoefText, with DecimalSep in the
// display notation and with '.' in the three source notations, where a coefficient that is not
// a number or infinite is the language's own NaN or infinity (C: NAN, INFINITY of <math.h>;
// Pascal: NaN, Infinity of Math; Python: math.nan, math.inf), in parentheses where CoefText
// puts them.
//
// Display: YName + " = " + the sum, factors joined by " · " in their display texts.
// Source notations: every name becomes an identifier of the language (CodeNames), and a factor
// on a combination column is written over its predictors ("(x1*x2)"), so the code reads the
// predictors alone; factors are joined by " * ". C/C++: id + "=" + sum + ";"; Pascal: id + ":=" +
// sum + ";"; all three write absolute powers in their abs form, whatever the column's sign, as
// the program computes them. Python: FormulaToPython of the sum without blanks, fraction
// exponents and user formulas in parentheses and the numbers of user formulas as floats
// (PythonFloatLiterals), the parameters being exactly the predictors the sum reads.
//
// C/C++ and Pascal have no notation for the user's formulas: with search option 6 they throw
// std::invalid_argument. Sets TextVarMin as it goes; changes nothing else.
ExportedEquation ExportEquation(Session& s, int32_t m, EquationNotation notation);

// The bytes of ExportEquation(s, m, notation).text, counted without making it: the text is made
// with a short mark for each name and identifier, and counted with them in place, by the code
// that writes it out. Throws as ExportEquation does; sets TextVarMin as it goes.
size_t ExportedEquationBytes(Session& s, int32_t m, EquationNotation notation);

// The data columns that combination column c multiplies, in order, read back from its name
// "(" + names joined by "*" + ")" and confirmed against the values in every row; empty when c is
// no combination column or cannot be confirmed.
std::vector<int32_t> CombinationFactors(const DataSet& d, int32_t c);

// The model-list grid as "Copy all functions" copies it: the title row ("id", "RMSE", the metric
// title, "Model", "Description of the model"), then one row per entry of `ids`, in that order
// (the grid's order), each with the model text in display notation. The hidden sort key is left
// out. Sets TextVarMin through the model texts.
GridRows AllFunctionsRows(Session& s, const std::vector<int32_t>& ids);

}  // namespace velmora
