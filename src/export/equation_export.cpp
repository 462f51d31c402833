#include "export/equation_export.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "catalogue/base_funcs.h"
#include "catalogue/user_formulas.h"
#include "data/message_text.h"
#include "data/number_text.h"
#include "export/base_func_notation.h"
#include "export/code_names.h"
#include "export/marked_text.h"
#include "export/python_text.h"
#include "search/model_selection.h"

namespace velmora {

namespace {

const char* kMiddleDot = " \u00B7 ";

// The factors of term k of entry m as (column, code).
std::vector<std::pair<int32_t, int32_t>> EntryFactors(const ModelList& l, int32_t m, int32_t k) {
    const size_t mm = static_cast<size_t>(m), kk = static_cast<size_t>(k);
    std::vector<std::pair<int32_t, int32_t>> f;
    const int32_t n = l.TermVar(kk, 0, mm);
    for (int32_t j = 1; j <= n; ++j)
        f.emplace_back(l.TermVar(kk, static_cast<size_t>(j) + 1, mm),
                       l.TermFunc(kk, static_cast<size_t>(j), mm));
    return f;
}

void CheckEntry(const Session& s, int32_t m) {
    const ModelList& l = s.List;
    if (m < 1 || m > l.ModelCount)
        throw std::out_of_range("No listed model has the id " + std::to_string(m) + ".");
}

// Splits `inner` into predictor names joined by "*", trying every way (names may hold "*").
bool SplitNames(const DataSet& d, const std::string& inner, size_t pos, std::vector<int32_t>& out) {
    for (int32_t c = 2; c <= d.DataColCount; ++c) {
        const std::string& name = d.ColumnNames[static_cast<size_t>(c)];
        if (name.empty() || inner.compare(pos, name.size(), name) != 0) continue;
        const size_t end = pos + name.size();
        out.push_back(c);
        if (end == inner.size() && out.size() >= 2) return true;
        if (end < inner.size() && inner[end] == '*' && SplitNames(d, inner, end + 1, out))
            return true;
        out.pop_back();
    }
    return false;
}

bool SameValue(Real a, Real b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// User formula `code` over `var`, in lower case as the formula language reads it (SQRT(Q) is
// sqrt(q)), so that the Python conversion knows its functions and its variable, and with its
// numbers as Python floats, so that Python computes in double as the formula engine does.
std::string UserFormulaText(const UserFunctionCollection& uf, int32_t code,
                            const std::string& var) {
    if (code < 0 || code > ClampedUserFuncTop(uf)) return {};
    std::string formula = uf.UserFuncs[static_cast<size_t>(code)];
    for (char& c : formula)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return UserFuncText(PythonFloatLiterals(formula), var);
}

// A coefficient as CoefText writes it, except that source code gets the language's own
// not-a-number and infinity where the program's text has "Nan", "+Inf" and "-Inf": those would
// not compile, or would read a variable of that name.
std::string CoefSourceText(Real x, EquationNotation n) {
    if (std::isfinite(x)) return CoefText(x, '.');
    const char* nan = n == EquationNotation::C        ? "NAN"
                      : n == EquationNotation::Pascal ? "NaN"
                                                      : "math.nan";
    const char* inf = n == EquationNotation::C        ? "INFINITY"
                      : n == EquationNotation::Pascal ? "Infinity"
                                                      : "math.inf";
    if (std::isnan(x)) return std::string(" (") + nan + ")";
    return x > 0 ? std::string(inf) : std::string(" (-") + inf + ")";
}

}  // namespace

bool EntryMatchesCurrentModel(const Session& s, int32_t m) {
    const ModelList& l = s.List;
    const CurrentModel& cm = s.Model;
    if (m < 1 || m > l.ModelCount) return false;
    const size_t mm = static_cast<size_t>(m);
    const int32_t P = l.TermVar(0, 0, mm);
    if (P != cm.CoefCount || l.ListFirstCoef[mm] != cm.FirstCoef) return false;
    for (int32_t k = 2; k <= P; ++k) {
        const size_t kk = static_cast<size_t>(k);
        if (kk >= cm.TermVars.rows() || kk >= cm.TermFuncs.rows()) return false;
        const auto f = EntryFactors(l, m, k);
        if (cm.TermVars(kk, 0) != static_cast<int32_t>(f.size())) return false;
        if (f.size() + 2 > cm.TermVars.cols() || f.size() + 1 > cm.TermFuncs.cols()) return false;
        for (size_t j = 1; j <= f.size(); ++j)
            if (cm.TermVars(kk, j + 1) != f[j - 1].first || cm.TermFuncs(kk, j) != f[j - 1].second)
                return false;
    }
    return true;
}

std::vector<int32_t> CombinationFactors(const DataSet& d, int32_t c) {
    if (c <= d.DataColCount || c > d.ColCount) return {};
    const std::string& name = d.ColumnNames[static_cast<size_t>(c)];
    if (name.size() < 2 || name.front() != '(' || name.back() != ')') return {};
    std::vector<int32_t> cols;
    if (!SplitNames(d, name.substr(1, name.size() - 2), 0, cols)) return {};
    // The name alone could mislead (a predictor dropped as constant leaves its products behind):
    // the column must be the product of these predictors, multiplied in this order, in every row.
    for (int32_t i = 1; i <= d.ObsCount; ++i) {
        Real p = d.DataTable(i, cols[0]);
        for (size_t j = 1; j < cols.size(); ++j) p *= d.DataTable(i, cols[j]);
        if (!SameValue(p, d.DataTable(i, c))) return {};
    }
    return cols;
}

namespace {

// The equation of entry m with a mark for each name and identifier: piece 0 is the result's
// name, the others the columns' names or identifiers. Everything that follows the names (the
// identifiers, the Python conversion) is done on the marked text, which reads as the whole text
// does: an identifier's mark is an identifier too, and a name goes in only where a mark stands.
struct EquationShape {
    MarkedText marked;
    std::string resultName;
    std::vector<std::pair<int32_t, std::string>> inputs;
};

EquationShape ShapeOf(Session& s, int32_t m, EquationNotation notation, const Marks& marks) {
    CheckEntry(s, m);
    const DataSet& d = s.Data;
    const ModelList& l = s.List;
    const size_t mm = static_cast<size_t>(m);
    const int32_t P = l.TermVar(0, 0, mm);
    const int32_t F = l.ListFirstCoef[mm];
    const int32_t option = s.Settings.SearchOption;
    const bool display = notation == EquationNotation::Display;
    if ((notation == EquationNotation::C || notation == EquationNotation::Pascal) &&
        !FamilyRows(option))
        throw std::invalid_argument("The user's formulas have no C/C++ or Pascal notation.");

    EquationShape out;

    // Each column the sum reads, as the expression that stands for it in the text: its own name
    // (display), its identifier, or the product of its predictors' identifiers.
    std::map<int32_t, std::vector<int32_t>> expands;  // combination column -> its predictors
    std::vector<int32_t> used;                        // columns read, predictors and the rest
    for (int32_t k = 2; k <= P; ++k)
        for (const auto& [c, code] : EntryFactors(l, m, k)) {
            std::vector<int32_t> parts;
            if (!display) parts = CombinationFactors(d, c);
            if (!parts.empty()) expands[c] = parts;
            for (int32_t p : parts.empty() ? std::vector<int32_t>{c} : parts) used.push_back(p);
        }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());

    std::map<int32_t, std::string> ids;
    if (display) {
        out.resultName = d.YName;
        for (int32_t c : used) ids[c] = d.ColumnNames[static_cast<size_t>(c)];
    } else {
        CodeNames names(notation == EquationNotation::C        ? CodeLanguage::C
                        : notation == EquationNotation::Pascal ? CodeLanguage::Pascal
                                                               : CodeLanguage::Python);
        out.resultName = names.Add(d.YName);
        for (int32_t c : used) ids[c] = names.Add(d.ColumnNames[static_cast<size_t>(c)]);
    }
    for (int32_t c : used) out.inputs.emplace_back(c, ids[c]);

    std::vector<std::string>& pieces = out.marked.pieces;
    pieces.push_back(out.resultName);
    const std::string result = marks.Mark(0);
    std::map<int32_t, std::string> idMarks;
    for (int32_t c : used) {
        idMarks[c] = marks.Mark(pieces.size());
        pieces.push_back(std::move(ids[c]));
    }

    auto varText = [&](int32_t c) {
        const auto it = expands.find(c);
        if (it == expands.end()) return idMarks[c];
        std::string t = "(";
        for (size_t j = 0; j < it->second.size(); ++j) {
            if (j) t += "*";
            t += idMarks[it->second[j]];
        }
        return t + ")";
    };

    auto factorText = [&](int32_t c, int32_t code) -> std::string {
        const std::string var = varText(c);
        switch (notation) {
            case EquationNotation::Display:
                s.Model.TextVarMin = d.ColMin[static_cast<size_t>(c)];
                return BaseFuncText(s, code, var);
            case EquationNotation::Python: {
                s.Model.TextVarMin = d.ColMin[static_cast<size_t>(c)];
                // Always the parenthesised fraction exponent: x1**1/3 would be (x1**1)/3.
                // Always the power of |x|, as the program computes it, whatever the column's
                // sign: the function may be called with values the data did not hold.
                const FamilyTable* family = FamilyRows(option);
                if (!family) {
                    // A user formula is one factor: a1*sin(q)+q must not read as (a1*sin(q))+q.
                    const std::string t = UserFormulaText(s.UserFunctions, code, var);
                    return t == var ? t : "(" + t + ")";
                }
                const BaseFuncRow* row = family->row(code);
                return row ? RowText(*row, var, false, -1.0L) : std::string();
            }
            case EquationNotation::C:
                return BaseFuncCText(option, code, var, -1.0L);
            case EquationNotation::Pascal:
                return BaseFuncPascalText(option, code, var, -1.0L);
        }
        return {};
    };

    auto coefText = [&](int32_t k) {
        const Real a = s.Model.Coef[static_cast<size_t>(k)];
        return display ? CoefText(a, s.App.DecimalSep) : CoefSourceText(a, notation);
    };
    const std::string factorSep = display ? kMiddleDot : " * ";
    std::string body;
    if (F == 1) body += coefText(1);
    for (int32_t k = 2; k <= P; ++k) {
        if (!(k == 2 && F == 2)) body += " + ";
        body += coefText(k);
        for (const auto& [c, code] : EntryFactors(l, m, k)) body += factorSep + factorText(c, code);
    }

    std::string& text = out.marked.text;
    switch (notation) {
        case EquationNotation::Display:
            text = result + " = " + body;
            break;
        case EquationNotation::Python: {
            std::string compact;
            for (char ch : body)
                if (ch != ' ') compact += ch;
            std::vector<std::string> args;
            for (const auto& in : out.inputs) args.push_back(idMarks[in.first]);
            text = FormulaToPython(result, compact, args);
            break;
        }
        case EquationNotation::C:
            text = result + "=" + body + ";";
            break;
        case EquationNotation::Pascal:
            text = result + ":=" + body + ";";
            break;
    }
    return out;
}

}  // namespace

ExportedEquation ExportEquation(Session& s, int32_t m, EquationNotation notation) {
    const Marks marks(s);
    EquationShape shape = ShapeOf(s, m, notation, marks);
    ExportedEquation out;
    out.text = shape.marked.Whole(marks);
    out.resultName = std::move(shape.resultName);
    out.inputs = std::move(shape.inputs);
    return out;
}

size_t ExportedEquationBytes(Session& s, int32_t m, EquationNotation notation) {
    const Marks marks(s);
    return ShapeOf(s, m, notation, marks).marked.Bytes(marks);
}

GridRows AllFunctionsRows(Session& s, const std::vector<int32_t>& ids) {
    GridRows rows;
    rows.push_back({"id", "RMSE", MetricTitle(s), "Model", "Description of the model"});
    for (int32_t m : ids) {
        CheckEntry(s, m);
        const auto cells = ModelListRowTexts(s, m);
        rows.emplace_back(cells.begin(), cells.begin() + 5);
    }
    return rows;
}

}  // namespace velmora
