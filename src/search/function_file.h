// The function file (".mf" + the search-option digit): one equation's terms as data-column
// positions and base-function codes, so that it can be fitted again to any data set wide enough.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/errors.h"
#include "data/session.h"

namespace velmora {

inline constexpr const char* kTooManyFunctionVariablesText =
    "There are too many variables in this function!";
inline constexpr const char* kCannotAddEquationText =
    "A new equation cannot be added because the number of variables cannot exceed the number of "
    "observations minus 2. :/";
inline constexpr const char* kCombinationFactorText =
    "This equation uses a combination column, which exists only in this data set. A function "
    "file cannot hold it.";

// ".mf" followed by the digit of the option.
std::string FunctionFileSuffix(int32_t option);

// The file's text for the current model. Throws UserError when no complete data set is loaded or
// when a term after the constant has a factor on a combination column.
std::string FunctionFileText(const Session& s);

// The chosen name with ".mf<d>" appended unless its extension is that already (letters in either
// case).
std::string FunctionFileName(const std::string& chosen, int32_t option);

// The digits of the copies that describe the same equation under other search options: 0..4 when
// every code of terms 2..P lies in 0..5, and 5 when every one lies in 0..2 (the powers of x that
// those families share).
std::vector<int32_t> FunctionCopyDigits(const Session& s);

// The copies' names: the file's folder, its name up to the last ".", then ".mf" and each digit.
// The file itself is left out when a digit names it again exactly; a name that differs only in
// case is another file where the file system tells cases apart, so it is kept.
std::vector<std::string> FunctionCopyNames(const std::string& fileName,
                                           const std::vector<int32_t>& digits);

// Writes the text to `fileName` and to every copy name, each through a temporary file renamed into
// place, skipping a copy name that resolves to the file itself. Throws UserError or
// FileWriteError; a copy that fails leaves the ones written before it.
void SaveFunctionFile(const Session& s, const std::string& fileName,
                      const std::vector<std::string>& copyNames);

// An equation read from a function file, held apart from the current model. Term rows 1..P with
// ColCount + 2 slots each (rows 0 and P + 1 empty).
struct LoadedEquation {
    int32_t CoefCount = 0;
    int32_t FirstCoef = 1;
    IntMatrix TermVars;
    IntMatrix TermFuncs;
};

// A refused function file; the message says why.
class FunctionFileError : public UserError {
  public:
    using UserError::UserError;
};

// The largest function file read: the most term lines an equation has (999 coefficients over 1000
// columns, two lines per slot), each a 32-bit number with a CR LF, and room to spare. The program
// writes some 100 bytes for a usual equation.
inline constexpr uint64_t kMaxFunctionFileBytes = uint64_t{32} << 20;

// `LoadFunctionFile`: reads and checks the file against the loaded data set and the search option
// in force. Throws FunctionFileError (the two refusals keep their own texts).
LoadedEquation LoadFunctionFile(const Session& s, const std::string& fileName);

}  // namespace velmora
