/*
 * Writes the current model as a function file and reads such a file back into a LoadedEquation.
 * The file is plain text with one integer per line: format version, data-column count M,
 * coefficient count P and first-coefficient flag. After those come, for every term and every slot
 * 0..M+1, its variable and its code. The suffix names the search option. A save also writes copies
 * for options 0..4 when every code lies in 0..5, and for option 5 too when every code lies in
 * 0..2. Loading checks every count, column and code against the current data set and option before
 * building anything sized by P.
 */
#include "search/function_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "catalogue/base_funcs.h"
#include "catalogue/user_formulas.h"
#include "data/atomic_file.h"
#include "data/file_names.h"
#include "data/model_rules.h"
#include "data/text_lines.h"
#include "search/project_file.h"

namespace velmora {

namespace {

size_t U(int32_t v) { return static_cast<size_t>(v); }

bool modelLoaded(const Session& s) {
    const CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount, M = s.Data.DataColCount;
    // The tables must reach row P and column M+1, the highest indices FunctionFileText reads.
    return HasCompleteDataSet(s) && P >= 1 && m.TermVars.rows() >= U(P) + 1 &&
           m.TermFuncs.rows() >= U(P) + 1 && m.TermVars.cols() >= U(M) + 2 &&
           m.TermFuncs.cols() >= U(M) + 2;
}

}  // namespace

// Option 2 gives ".mf2".
std::string FunctionFileSuffix(int32_t option) { return ".mf" + std::to_string(option); }

std::string FunctionFileText(const Session& s) {
    if (!modelLoaded(s)) throw UserError(kNoDataToSaveText);
    const CurrentModel& m = s.Model;
    const int32_t M = s.Data.DataColCount, P = m.CoefCount;
    // A combination column is a product that only this data set has at that position; in another
    // data set the same position is some other column.
    for (int32_t k = 2; k <= P; ++k) {
        // Slot 0 holds the factor count n, and the factors' columns sit in slots 2..n+1; for n=2,
        // slots 2 and 3 are checked. Term 1 is not checked.
        const int32_t n = m.TermVars(U(k), 0);
        if (n > M) throw UserError(kCombinationFactorText);
        for (int32_t j = 1; j <= n; ++j)
            if (m.TermVars(U(k), U(j) + 1) > M) throw UserError(kCombinationFactorText);
    }
    std::string out;
    auto line = [&out](int64_t v) {
        out += std::to_string(v);
        out += '\n';
    };
    // Example: M=2 and P=3 give four header lines plus 3 terms × 4 slots × 2 lines = 24, so 28
    // lines in all.
    line(kProjectFileVersion);
    line(M);
    line(P);
    line(m.FirstCoef);
    for (int32_t k = 1; k <= P; ++k)
        for (int32_t j = 0; j <= M + 1; ++j) {
            line(m.TermVars(U(k), U(j)));
            line(m.TermFuncs(U(k), U(j)));
        }
    return out;
}

std::string FunctionFileName(const std::string& chosen, int32_t option) {
    const std::string suffix = FunctionFileSuffix(option);
    // "eq" with option 2 becomes "eq.mf2"; a name that already has the suffix is kept.
    return HasExtension(chosen, suffix) ? chosen : chosen + suffix;
}

std::vector<int32_t> FunctionCopyDigits(const Session& s) {
    const CurrentModel& m = s.Model;
    const int32_t M = s.Data.DataColCount;
    bool upTo5 = true, upTo2 = true;
    // Terms from 2 on and slots 1..M+1 are scanned, bounded by the table size. Since upTo2 implies
    // upTo5, the result is empty, options 0..4, or options 0..5.
    for (int32_t k = 2; k <= m.CoefCount && U(k) < m.TermFuncs.rows(); ++k)
        for (int32_t j = 1; j <= M + 1 && U(j) < m.TermFuncs.cols(); ++j) {
            const int32_t code = m.TermFuncs(U(k), U(j));
            if (code < 0 || code > 5) upTo5 = false;
            if (code < 0 || code > 2) upTo2 = false;
        }
    std::vector<int32_t> digits;
    if (upTo5) digits = {0, 1, 2, 3, 4};
    if (upTo2) digits.push_back(5);
    return digits;
}

std::vector<std::string> FunctionCopyNames(const std::string& fileName,
                                           const std::vector<int32_t>& digits) {
    const std::string ext = FileExtension(fileName);
    // stem is everything before the extension. For example, "eq.mf2" with digits 0..4 yields
    // eq.mf0, eq.mf1, eq.mf3 and eq.mf4.
    const std::string stem = fileName.substr(0, fileName.size() - ext.size());
    std::vector<std::string> names;
    for (int32_t d : digits) {
        // Only the very name is the saved file: on a file system that tells cases apart, "eq.mf2"
        // beside "eq.MF2" is a file of its own and would otherwise keep an older equation.
        const std::string copy = stem + FunctionFileSuffix(d);
        if (copy != fileName) names.push_back(copy);
    }
    return names;
}

void SaveFunctionFile(const Session& s, const std::string& fileName,
                      const std::vector<std::string>& copyNames) {
    // The text is formed first, so a model that cannot be saved throws before any file is written.
    const std::string text = FunctionFileText(s);
    WriteFileAtomically(fileName, text);
    for (const std::string& copy : copyNames) {
        // Where names are compared without case, "eq.mf2" is "eq.MF2" itself: writing it again
        // would only rename the user's file.
        std::error_code ec;
        // With an error code, equivalent returns false when a path cannot be examined, such as a
        // copy that does not exist yet, and the copy is then written.
        if (std::filesystem::equivalent(copy, fileName, ec)) continue;
        WriteFileAtomically(copy, text);
    }
}

LoadedEquation LoadFunctionFile(const Session& s, const std::string& fileName) {
    const int32_t option = s.Settings.SearchOption;
    const std::string suffix = FunctionFileSuffix(option);
    if (!HasExtension(fileName, suffix)) {
        // A wrong suffix is matched against options 0..6 to name the option the file belongs to;
        // failing that, a general message is thrown.
        for (int32_t other = 0; other <= 6; ++other)
            if (HasExtension(fileName, FunctionFileSuffix(other)))
                throw FunctionFileError("This function file holds an equation of search option " +
                                        std::to_string(other) + "; the search option in force is " +
                                        std::to_string(option) + ". Open a \"" + suffix +
                                        "\" file or change the search option.");
        throw FunctionFileError("This is not a function file of search option " +
                                std::to_string(option) + " (its name must end in \"" + suffix +
                                "\").");
    }
    if (!HasCompleteDataSet(s)) throw FunctionFileError(kNoDataToSaveText);

    std::string text;
    try {
        // Reading is capped at kMaxFunctionFileBytes. A file over the cap and the reader's own
        // user errors both become FunctionFileError.
        text = ReadWholeFile(fileName, kMaxFunctionFileBytes);
    } catch (const FileTooLargeError& e) {
        throw FunctionFileError("The function file cannot be read: it holds " +
                                MegabytesText(e.Bytes) +
                                ", far more than any function file (at most " +
                                MegabytesText(kMaxFunctionFileBytes) + ").");
    } catch (const UserError& e) {
        throw FunctionFileError(e.what());
    }
    LineReader lines(text);
    // Always throws, citing the reader's current line number.
    auto fail = [&](const std::string& what) -> void {
        throw FunctionFileError("The function file cannot be read: line " +
                                std::to_string(lines.LineNumber()) + ": " + what);
    };
    auto integer = [&](const char* what) {
        std::string_view w;
        if (!lines.NextWord(w))
            throw FunctionFileError(std::string("The function file ends before ") + what + ".");
        const auto v = ParseFileInt(w);
        if (!v) fail(std::string(what) + " is not a whole number inside 32 bits.");
        // value_or only satisfies the return type, because fail has already thrown when v is
        // empty.
        return v.value_or(0);
    };

    const DataSet& d = s.Data;
    // The format version is read and not checked.
    integer("the format version");
    const int32_t M = integer("the number of data columns");
    const int32_t P = integer("the coefficient count");
    const int32_t F = integer("the constant-term flag");
    if (M < 1) fail("the number of data columns must be at least 1.");
    // The file may use fewer data columns than the current data set, never more.
    if (M > d.DataColCount) throw FunctionFileError(kTooManyFunctionVariablesText);
    if (P < 1) fail("the coefficient count must be at least 1.");
    if (F != 1 && F != 2) fail("the constant-term flag must be 1 or 2.");
    // F is the first coefficient, so F=2 with P=1 leaves no coefficient.
    if (F > P) fail("the equation has no coefficient.");
    if (!CanFitModel(P, d.TrainCount)) throw FunctionFileError(kCannotAddEquationText);

    // No option in force: nothing fits.
    const CodeRange range =
        OptionCodeRange(s.Settings.SearchOption, ClampedUserFuncTop(s.UserFunctions));
    // The term lines are read before anything is sized by P.
    const size_t width = U(M) + 2;
    // The terms go into flat vectors that grow only as lines are read. A file claiming a huge P
    // therefore runs out of lines and fails before tables of that size are made. Each term takes
    // M+2 pairs.
    std::vector<int32_t> vars, funcs;
    for (int32_t k = 1; k <= P; ++k) {
        int32_t factors = 0;
        for (int32_t j = 0; j <= M + 1; ++j) {
            const int32_t v = integer("a term");
            const int32_t f = integer("a term");
            // Slot 0 is the factor count, 0..M. Slots 2..factors+1 name columns 1..M, and slots
            // 1..factors carry codes within the option's range. Slot 1's variable and slots past
            // the factors are taken unchecked.
            if (j == 0) {
                if (v < 0 || v > M)
                    fail("a term has " + std::to_string(v) + " factors; at most " +
                         std::to_string(M) + " are possible.");
                factors = v;
            } else if (j >= 2 && j <= factors + 1 && (v < 1 || v > M)) {
                fail("a factor names column " + std::to_string(v) + ", outside 1.." +
                     std::to_string(M) + ".");
            }
            if (j >= 1 && j <= factors && (f < range.First || f > range.Last))
                fail("the code " + std::to_string(f) + " lies outside " +
                     std::to_string(range.First) + ".." + std::to_string(range.Last) +
                     " of search option " + std::to_string(option) + ".");
            vars.push_back(v);
            funcs.push_back(f);
        }
    }

    LoadedEquation eq;
    eq.CoefCount = P;
    eq.FirstCoef = F;
    // Tables are sized by the current data set's ColCount, and the file's M+2 columns fill the
    // first ones. The flat index is (k-1)·width+j: with width 4, term 2 slot 1 is element 5.
    const size_t slots = U(d.ColCount) + 2;
    eq.TermVars.resize(U(P) + 2, slots);
    eq.TermFuncs.resize(U(P) + 2, slots);
    for (int32_t k = 1; k <= P; ++k)
        for (size_t j = 0; j < width; ++j) {
            eq.TermVars(U(k), j) = vars[U(k - 1) * width + j];
            eq.TermFuncs(U(k), j) = funcs[U(k - 1) * width + j];
        }
    return eq;
}

}  // namespace velmora
