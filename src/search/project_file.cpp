#include "search/project_file.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

#include "catalogue/base_funcs.h"
#include "catalogue/user_formulas.h"
#include "data/atomic_file.h"
#include "data/dataset_builder.h"
#include "data/import.h"
#include "data/message_text.h"
#include "data/model_rules.h"
#include "data/session_ops.h"
#include "data/session_stash.h"
#include "data/text_lines.h"
#include "search/text_budget.h"

namespace velmora {

namespace {

constexpr int32_t kLastVersionWithoutFormulas = 8299;
constexpr int32_t kLastVersionWithoutTestRandom = 8399;
constexpr int32_t kMaxMinCoefIndex = 9;

size_t U(int32_t v) { return static_cast<size_t>(v); }

const char* boolText(bool b) { return b ? "TRUE" : "FALSE"; }

// The code of every slot of option 6 once the rejected formulas (slots 6.. in order) are left
// out: -1 for a left-out slot, the slot's new place for the others.
std::vector<int32_t> keptCodes(const std::vector<std::optional<std::string>>& rejected) {
    std::vector<int32_t> codes;
    int32_t next = 0;
    for (int32_t i = 0; i <= kUserFuncTopMin; ++i) codes.push_back(next++);
    for (const auto& why : rejected) codes.push_back(why ? -1 : next++);
    return codes;
}

}  // namespace

bool HasCompleteDataSet(const Session& s) {
    const DataSet& d = s.Data;
    const ModelList& l = s.List;
    const int32_t M = d.DataColCount, N = d.ObsCount, L = l.ModelCount;
    if (M < 1 || M > kMaxColumns || d.ColCount < M || d.ColCount > kMaxColumns || N < 1)
        return false;
    if (d.DataTable.rows() != U(N) + 1 || d.DataTable.cols() < U(M) + 1) return false;
    if (d.YValues.size() < U(N) + 1 || d.Weights.size() < U(N) + 1) return false;
    if (L < 1) return false;
    const size_t entries = U(L) + 1;
    for (const ListTerms* terms : {&l.ListTermVars, &l.ListTermFuncs})
        if (terms->blocks() < entries || terms->width() < U(M) + 2) return false;
    if (l.ListTermLocked.blocks() < entries || l.ListMetric.size() < entries ||
        l.ListRMSE.size() < entries || l.ListFirstCoef.size() < entries ||
        l.ListDescription.size() < entries)
        return false;
    for (int32_t m = 1; m <= L; ++m) {
        const int32_t P = l.TermVar(0, 0, U(m));
        if (P < 1 || U(P) + 1 > l.ListTermVars.rows(U(m)) ||
            U(P) + 1 > l.ListTermFuncs.rows(U(m)) || U(P) + 1 > l.ListTermLocked.rows(U(m)))
            return false;
    }
    return true;
}

std::string ProjectFileText(const Session& s) {
    if (!HasCompleteDataSet(s)) throw UserError(kNoDataToSaveText);
    const SearchSettings& set = s.Settings;
    const DataSet& d = s.Data;
    const ModelList& l = s.List;
    const int32_t M = d.DataColCount, N = d.ObsCount;

    std::string out;
    out.reserve(U(N) * U(M) * 30 + 4096);
    auto line = [&out](std::string_view v) {
        out += v;
        out += '\n';
    };
    auto integer = [&](int64_t v) { line(std::to_string(v)); };
    auto boolean = [&](bool b) { line(boolText(b)); };
    auto real = [&](Real v, RealWidth w) { line(FileRealText(v, w)); };
    auto text = [&](const std::string& t) {
        // One value per line is the whole structure: a line break inside a text would shift
        // every value after it.
        if (t.find_first_of("\r\n") != std::string::npos)
            throw UserError("The project cannot be saved: the text \"" + QuotedText(t) +
                            "\" holds a line break.");
        line(t);
    };

    integer(kProjectFileVersion);
    real(set.Alpha, RealWidth::Double);
    real(set.TestFraction, RealWidth::Single);
    integer(set.SearchOption);
    boolean(set.LogLinear);
    boolean(set.TestSetMode);
    boolean(set.OptComputeVIF);
    boolean(set.OptWriteLog);
    boolean(set.AddCombinations);
    integer(set.FirstPhaseSeconds);
    integer(set.SecondPhaseAlgorithm);
    boolean(set.OptVIFLimit);
    real(set.VIFLimit, RealWidth::Single);
    integer(set.MinCoefIndex);
    integer(M);
    integer(d.ColCount);
    integer(N);
    integer(d.TestCount);
    real(s.Run.BestR, RealWidth::Extended);
    real(s.Run.BestSSE, RealWidth::Extended);
    integer(l.ListMaxCoefCount);
    for (int32_t c = 2; c <= M; ++c) text(d.ColumnNames[U(c)]);
    for (int32_t i = 1; i <= N; ++i)
        for (int32_t c = 2; c <= M; ++c) real(d.DataTable(U(i), U(c)), RealWidth::Extended);
    text(d.YName);
    for (int32_t i = 1; i <= N; ++i) real(d.YValues[U(i)], RealWidth::Extended);
    boolean(d.WeightsUsed);
    if (d.WeightsUsed)
        for (int32_t i = 1; i <= N; ++i) real(d.Weights[U(i)], RealWidth::Extended);

    // A formula the reader would reject is left out, and the formulas after it move up a slot,
    // the stored models' codes of option 6 with them; only a model that uses it stops the save.
    const int32_t top = ClampedUserFuncTop(s.UserFunctions);
    std::vector<std::optional<std::string>> rejected;
    for (int32_t i = kUserFuncTopMin + 1; i <= top; ++i)
        rejected.push_back(CheckUserFormula(s.UserFunctions.UserFuncs[U(i)]));
    const std::vector<int32_t> codes = keptCodes(rejected);
    const bool renumber = set.SearchOption == 6;

    integer(l.ModelCount);
    for (int32_t m = 1; m <= l.ModelCount; ++m) {
        const size_t mm = U(m);
        const int32_t P = l.TermVar(0, 0, mm);
        const int32_t F = l.ListFirstCoef[mm];
        integer(P);
        integer(F);
        real(l.ListMetric[mm], RealWidth::Extended);
        real(l.ListRMSE[mm], RealWidth::Extended);
        for (int32_t k = 1; k <= P; ++k) {
            if (l.TermVar(U(k), 0, mm) > M)
                throw UserError("The project cannot be saved: model " + std::to_string(m) +
                                " has a term with more factors than the file can hold.");
            const int32_t factors = l.TermVar(U(k), 0, mm);
            for (int32_t j = 0; j <= M + 1; ++j) {
                integer(l.TermVar(U(k), U(j), mm));
                int32_t code = l.TermFunc(U(k), U(j), mm);
                if (renumber && j >= 1 && j <= factors && code >= 0 && U(code) < codes.size()) {
                    if (codes[U(code)] < 0)
                        throw UserError("The project cannot be saved: model " + std::to_string(m) +
                                        " uses the user formula \"" +
                                        QuotedText(s.UserFunctions.UserFuncs[U(code)]) +
                                        "\", which is incorrect (" +
                                        *rejected[U(code - kUserFuncTopMin - 1)] +
                                        "). Please correct it in the Input Data dialog.");
                    code = codes[U(code)];
                }
                integer(code);
            }
        }
        for (int32_t k = F; k <= P; ++k) text(l.ListDescription[mm]);
        for (int32_t k = 2; k <= P; ++k) boolean(l.TermLocked(U(k), mm) != 0);
    }
    integer(set.PowerOnlyCodeLimit);
    integer(kUserFuncTopMin + std::count(rejected.begin(), rejected.end(), std::nullopt));
    for (int32_t i = kUserFuncTopMin + 1; i <= top; ++i)
        if (!rejected[U(i - kUserFuncTopMin - 1)]) text(s.UserFunctions.UserFuncs[U(i)]);
    boolean(set.TestRandom);
    return out;
}

void SaveProjectFile(Session& s, const std::string& fileName) {
    const std::string text = ProjectFileText(s);
    WriteFileAtomically(fileName, text);
    s.App.CurrentFileName = fileName;
}

namespace {

// One value per line, each failure naming its line.
class ProjectReader {
  public:
    explicit ProjectReader(std::string_view text) : lines_(text) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw ProjectReadError("Line " + std::to_string(lines_.LineNumber()) + ": " + what);
    }
    [[noreturn]] void Missing(const std::string& what) const {
        throw ProjectReadError("The file ends before " + what + ".");
    }

    std::optional<std::string_view> TryWord() {
        std::string_view w;
        if (!lines_.NextWord(w)) return std::nullopt;
        return w;
    }
    std::string_view Word(const std::string& what) {
        const auto w = TryWord();
        if (!w) Missing(what);
        return *w;
    }
    int32_t Int(const std::string& what) {
        const std::string_view w = Word(what);
        const auto v = ParseFileInt(w);
        if (!v) Fail(what + " is not a whole number inside 32 bits (\"" + QuotedText(w) + "\").");
        return *v;
    }
    int32_t IntIn(const std::string& what, int32_t lo, int32_t hi) {
        const int32_t v = Int(what);
        if (v < lo || v > hi)
            Fail(what + " is " + std::to_string(v) + ", outside " + std::to_string(lo) + ".." +
                 std::to_string(hi) + ".");
        return v;
    }
    Real Number(const std::string& what, RealWidth width = RealWidth::Extended) {
        const std::string_view w = Word(what);
        const auto v = ParseFileReal(w, width);
        if (!v) Fail(what + " is not a number (\"" + QuotedText(w) + "\").");
        return *v;
    }
    // The importer reads every value as a double, so a data set it made holds only finite values
    // a double can hold; anything else could only give statistics without meaning.
    Real DataValue(const std::string& what) {
        const std::string_view w = Word(what);
        const auto v = ParseFileReal(w, RealWidth::Extended);
        if (!v) Fail(what + " is not a number (\"" + QuotedText(w) + "\").");
        if (!std::isfinite(static_cast<double>(*v)))
            Fail(what + " must be finite numbers within the range of a double (\"" + QuotedText(w) +
                 "\").");
        return *v;
    }
    std::string Text(const std::string& what) {
        std::string_view line;
        if (!lines_.NextLine(line)) Missing(what);
        return std::string(line);
    }
    bool Bool(const std::string& what) {
        std::string_view line;
        if (!lines_.NextLine(line)) Missing(what);
        if (line.size() == 4 || line.size() == 5) {
            std::string lower(line);
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (lower == "true") return true;
            if (lower == "false") return false;
        }
        if (const auto v = ParseFileReal(line)) return *v != 0;
        Fail(what + " is neither TRUE nor FALSE (\"" + QuotedText(line) + "\").");
    }

  private:
    LineReader lines_;
};

struct ModelBlock {
    int32_t P = 0, F = 1;
    Real metric = 0, rmse = 0;
    std::vector<int32_t> vars, funcs;  // P × (M + 2), term-major
    std::string description;
    std::vector<uint8_t> locked;  // terms 2..P at 0..P-2
};

// Gives the model's factors the codes of `codes`; a code beyond its end is left as it is for
// the range check. The slot of a left-out formula that a factor uses, if any.
std::optional<int32_t> renumberCodes(ModelBlock& b, int32_t M, const std::vector<int32_t>& codes) {
    const size_t stride = U(M) + 2;
    for (int32_t k = 1; k <= b.P; ++k) {
        const size_t row = U(k - 1) * stride;
        const int32_t factors = b.vars[row];
        for (int32_t j = 1; j <= factors; ++j) {
            int32_t& code = b.funcs[row + U(j)];
            if (code < 0 || U(code) >= codes.size()) continue;
            if (codes[U(code)] < 0) return code;
            code = codes[U(code)];
        }
    }
    return std::nullopt;
}

// The column extremes as RemoveConstantColumns takes them (doubles).
bool columnIsConstant(const DataSet& d, int32_t c) {
    double hi = static_cast<double>(d.DataTable(1, U(c)));
    double lo = hi;
    Real hiExt = hi, loExt = lo;
    for (int32_t i = 2; i <= d.ObsCount; ++i) {
        const Real v = d.DataTable(U(i), U(c));
        if (v > hiExt) {
            hi = static_cast<double>(v);
            hiExt = hi;
        }
        if (v < loExt) {
            lo = static_cast<double>(v);
            loExt = lo;
        }
    }
    return hi - lo == 0;
}

}  // namespace

ProjectContents ReadProjectText(std::string_view text, const Session& current) {
    ProjectReader r(text);
    ProjectContents p;
    SearchSettings& set = p.Settings;
    DataSet& d = p.Data;

    p.Version = r.Int("the format version");
    const Real alpha = r.Number("the significance level", RealWidth::Double);
    set.Alpha = static_cast<double>(alpha);
    if (!(set.Alpha > 0 && set.Alpha < 1))
        r.Fail("the significance level must lie between 0 and 1.");
    set.TestFraction = static_cast<float>(r.Number("the test fraction", RealWidth::Single));
    if (!(set.TestFraction >= 0 && set.TestFraction <= 1))
        r.Fail("the test fraction must lie in 0..1.");
    set.SearchOption = r.IntIn("the search option", 0, 6);
    set.LogLinear = r.Bool("the log-linear flag");
    set.TestSetMode = r.Bool("the test-set flag");
    set.OptComputeVIF = r.Bool("the VIF flag");
    set.OptWriteLog = r.Bool("the log flag");
    set.AddCombinations = r.Bool("the combinations flag");
    set.FirstPhaseSeconds = r.Int("the first-phase time");
    set.SecondPhaseAlgorithm = r.Int("the second-phase algorithm");
    set.OptVIFLimit = r.Bool("the VIF-limit flag");
    set.VIFLimit = static_cast<float>(r.Number("the VIF limit", RealWidth::Single));
    if (!(std::isfinite(set.VIFLimit) && set.VIFLimit > 0))
        r.Fail("the VIF limit must be a finite number above 0.");
    set.MinCoefIndex = r.IntIn("the minimum-coefficient choice", 0, kMaxMinCoefIndex);

    const int32_t M = r.IntIn("the number of data columns", 1, kMaxColumns);
    p.StoredColCount = r.Int("the number of columns with combinations");
    // Rows 0..N are indexed with 32-bit numbers.
    const int32_t N = r.IntIn("the number of rows", 2, INT32_MAX - 1);
    d.TestCount = r.Int("the number of test rows");
    p.BestR = r.Number("the best Pearson's R");
    p.BestSSE = r.Number("the best sum of squares");
    p.List.ListMaxCoefCount = r.IntIn("the term capacity of the model list", 0, kMaxCoefs);

    // Combination columns are not stored; a count above M says the data set had them, and they
    // are rebuilt below exactly as the import built them.
    const bool combinations = p.StoredColCount > M;
    if (combinations) {
        const int32_t nX = M - 1;
        const int64_t most = static_cast<int64_t>(M) + CombinationCount(nX);
        if (nX < 2 || p.StoredColCount > kMaxColumns || most > kMaxColumns ||
            most < p.StoredColCount)
            r.Fail("the data set cannot have had " + std::to_string(p.StoredColCount) +
                   " columns with combinations.");
    }
    const int32_t columnLimit = combinations ? p.StoredColCount : M;

    d.ColumnNames = current.Data.ColumnNames;
    for (int32_t c = 2; c <= M; ++c) d.ColumnNames[U(c)] = r.Text("the column names");

    // Storage grows with what the file actually holds, never from a count it states: the values
    // first, and the table only once the Y values have shown that N rows are really there (with
    // no predictor a row has no data lines of its own).
    const size_t width = U(M) + 2;
    const std::string dataWhat = "the data values";
    std::vector<Real> values;
    if (M > 1)  // without predictors the rows have no lines here, whatever N claims
        for (int32_t i = 1; i <= N; ++i)
            for (int32_t c = 2; c <= M; ++c) values.push_back(r.DataValue(dataWhat));
    d.YName = r.Text("the name of Y");
    d.YValues.assign(1, 0);
    const std::string yWhat = "the values of Y";
    for (int32_t i = 1; i <= N; ++i) d.YValues.push_back(r.DataValue(yWhat));
    // The table takes its final width at once, the combination columns' too (they are rebuilt
    // into it), so it is never copied to grow; and only when what a file of this size can stand
    // for holds it: the rebuilt columns are the one part of the data the file does not hold.
    const size_t tableWidth = combinations ? U(M) + U(CombinationCount(M - 1)) + 2 : width;
    const size_t tableBytes = (U(N) + 1) * tableWidth * sizeof(Real);
    if (tableBytes > TableBudget(text.size()))
        throw ProjectReadError(TableBudgetRefusal(tableBytes, text.size()));
    d.DataTable.resize(U(N) + 1, tableWidth);
    for (int32_t i = 1; i <= N; ++i) {
        d.DataTable(U(i), 1) = 1.0L;
        for (int32_t c = 2; c <= M; ++c)
            d.DataTable(U(i), U(c)) = values[U(i - 1) * U(M - 1) + U(c - 2)];
    }
    std::vector<Real>().swap(values);
    d.WeightsUsed = r.Bool("the weights flag");
    d.Weights.assign(1, 0);
    const std::string weightWhat = "the weights";
    for (int32_t i = 1; i <= N; ++i) {
        if (!d.WeightsUsed) {
            d.Weights.push_back(1.0L);
            continue;
        }
        const Real w = r.Number(weightWhat);
        if (!(std::isfinite(w) && w >= 0)) r.Fail("a weight must be a finite number, 0 or more.");
        d.Weights.push_back(w);
    }
    d.ObsCount = N;
    d.DataColCount = M;
    d.ColCount = M;

    const int32_t L = r.IntIn("the number of listed models", 1, INT32_MAX);
    const int32_t K = p.List.ListMaxCoefCount;
    std::vector<ModelBlock> models;
    size_t termRows = 0;  // over all models, each with rows 0..P + 1
    for (int32_t m = 1; m <= L; ++m) {
        const std::string which = "model " + std::to_string(m);
        ModelBlock b;
        b.P = r.IntIn("the coefficient count of " + which, 1, std::min(K, kMaxCoefs - 1));
        b.F = r.IntIn("the constant-term flag of " + which, 1, 2);
        b.metric = r.Number("the metric of " + which);
        b.rmse = r.Number("the RMSE of " + which);
        const std::string termsWhat = "the terms of " + which;
        for (int32_t k = 1; k <= b.P; ++k) {
            int32_t factors = 0;
            for (int32_t j = 0; j <= M + 1; ++j) {
                const int32_t v = r.Int(termsWhat);
                const int32_t f = r.Int(termsWhat);
                if (j == 0) {
                    if (v < 0 || v > M)
                        r.Fail("a term of " + which + " has " + std::to_string(v) +
                               " factors; the data set allows 0.." + std::to_string(M) + ".");
                    factors = v;
                } else if (j >= 2 && j <= factors + 1 && (v < 1 || v > columnLimit)) {
                    r.Fail("a factor of " + which + " names column " + std::to_string(v) +
                           ", outside 1.." + std::to_string(columnLimit) + ".");
                }
                b.vars.push_back(v);
                b.funcs.push_back(f);
            }
        }
        for (int32_t k = b.F; k <= b.P; ++k) b.description = r.Text("the description of " + which);
        for (int32_t k = 2; k <= b.P; ++k) b.locked.push_back(r.Bool("the lock flags of " + which));
        termRows += U(b.P) + 2;
        models.push_back(std::move(b));
    }

    // A missing or unreadable limit only switches the power-only limit off.
    set.PowerOnlyCodeLimit = -1;
    if (const auto w = r.TryWord())
        if (const auto v = ParseFileInt(*w)) set.PowerOnlyCodeLimit = *v;

    int32_t top = ClampedUserFuncTop(current.UserFunctions);
    std::vector<std::string> formulas;
    std::vector<std::optional<std::string>> rejected;  // the parser's word on each formula
    if (p.Version > kLastVersionWithoutFormulas) {
        p.HasUserFuncs = true;
        top = r.IntIn("the number of user formulas", kUserFuncTopMin, kUserFuncTopMax);
        for (int32_t i = kUserFuncTopMin + 1; i <= top; ++i) {
            formulas.push_back(r.Text("the user formulas"));
            rejected.push_back(CheckUserFormula(formulas.back()));
        }
    }
    if (p.Version > kLastVersionWithoutTestRandom) {
        set.TestRandom = r.Bool("the random test rows flag");
        p.HasTestRandom = true;
    }

    // Checks of the whole: they need the data, the models and the formulas together.
    for (int32_t c = 2; c <= M; ++c)
        if (columnIsConstant(d, c))
            throw ProjectReadError("The column \"" + QuotedText(d.ColumnNames[U(c)]) +
                                   "\" holds one value only; the stored models cannot use it.");
    // The names are repeated in the combination columns' names: what that would make is counted
    // before anything is made of it. The combination names follow the import's own bound, which a
    // file holding the names always meets. The models' texts cost nothing here: the window holds
    // only what it draws of them.
    if (combinations) {
        const size_t combined = CombinationNamesBytes(d);
        if (combined > TextBudget(text.size()))
            throw ProjectReadError(CombinationNamesRefusal(combined, TextBudget(text.size())));
        AppendCombinationColumns(d, nullptr);
    }
    // Fills the column extremes; only a combination column can be constant here, and the import
    // removed those the same way, so the stored models' columns still line up.
    RemoveConstantColumns(d);
    if (combinations) {
        if (d.ColCount != p.StoredColCount)
            throw ProjectReadError("The file names " + std::to_string(p.StoredColCount) +
                                   " columns with combinations, but the data give " +
                                   std::to_string(d.ColCount) + ".");
        d.CombiEnabled = d.CombiChecked = true;
    }

    // A formula the parser rejects is left out of the collection, and the formulas after it move
    // up a slot; under option 6 the codes of the stored models follow them. Only a model that
    // uses a left-out formula makes the file unusable.
    if (p.HasUserFuncs) {
        const std::vector<int32_t> codes = keptCodes(rejected);
        if (set.SearchOption == 6)
            for (size_t m = 0; m < models.size(); ++m)
                if (const auto slot = renumberCodes(models[m], M, codes))
                    throw ProjectReadError(
                        "Model " + std::to_string(m + 1) + " uses the user formula \"" +
                        QuotedText(formulas[U(*slot - kUserFuncTopMin - 1)]) +
                        "\", which is incorrect: " + *rejected[U(*slot - kUserFuncTopMin - 1)]);
        for (size_t i = 0; i < formulas.size(); ++i) {
            if (rejected[i]) {
                p.Notices.push_back("The user formula \"" + QuotedText(formulas[i]) +
                                    "\" is incorrect (" + *rejected[i] +
                                    ") and has been left out of the collection.");
                continue;
            }
            p.UserFormulas.push_back(std::move(formulas[i]));
        }
        top = kUserFuncTopMin + static_cast<int32_t>(p.UserFormulas.size());
        p.UserFuncTop = top;
    }

    const CodeRange range = OptionCodeRange(set.SearchOption, top);
    for (size_t m = 0; m < models.size(); ++m) {
        const ModelBlock& b = models[m];
        const size_t stride = U(M) + 2;
        for (int32_t k = 1; k <= b.P; ++k) {
            const size_t row = U(k - 1) * stride;
            const int32_t factors = b.vars[row];
            for (int32_t j = 1; j <= factors; ++j) {
                const int32_t code = b.funcs[row + U(j)];
                if (code < range.First || code > range.Last)
                    throw ProjectReadError("Model " + std::to_string(m + 1) + " uses the code " +
                                           std::to_string(code) + ", outside " +
                                           std::to_string(range.First) + ".." +
                                           std::to_string(range.Last) + " of its search option.");
            }
        }
    }

    const ModelBlock& first = models.front();
    const int32_t train = N - TestRowCount(N, set.TestFraction, set.TestSetMode);
    if (first.F > first.P || !CanRefitModel(first.P, train))
        throw ProjectReadError("Model 1 cannot be fitted to the " + std::to_string(train) +
                               " training rows.");

    // The list arrays in the shape the searches append to: a slot for every column, and for each
    // model the term rows it has.
    ModelList& l = p.List;
    const size_t slots = U(d.ColCount) + 2;
    const size_t entries = U(L) + 1;
    l.ModelCount = L;
    l.ModelId = 1;
    l.ListTermVars.reserve(entries, termRows * slots);
    l.ListTermFuncs.reserve(entries, termRows * slots);
    l.ListTermLocked.reserve(entries, termRows);
    l.AppendTerms(0, 0, slots);
    l.ListMetric.assign(entries, 0);
    l.ListRMSE.assign(entries, 0);
    l.ListFirstCoef.assign(entries, 0);
    l.ListDescription.assign(entries, std::string());
    for (int32_t m = 1; m <= L; ++m) {
        ModelBlock& b = models[U(m - 1)];
        const size_t mm = U(m);
        l.AppendTerms(mm, U(b.P) + 2, slots);
        l.TermVar(0, 0, mm) = b.P;
        l.ListFirstCoef[mm] = b.F;
        l.ListMetric[mm] = b.metric;
        l.ListRMSE[mm] = b.rmse;
        l.ListDescription[mm] = std::move(b.description);
        const size_t stride = U(M) + 2;
        for (int32_t k = 1; k <= b.P; ++k)
            for (size_t j = 0; j < stride; ++j) {
                l.TermVar(U(k), j, mm) = b.vars[U(k - 1) * stride + j];
                l.TermFunc(U(k), j, mm) = b.funcs[U(k - 1) * stride + j];
            }
        for (int32_t k = 2; k <= b.P; ++k) l.TermLocked(U(k), mm) = b.locked[U(k - 2)];
        b = ModelBlock{};
    }
    if (d.DataTable.cols() < U(d.ColCount) + 2) d.DataTable.resizeKeep(U(N) + 1, U(d.ColCount) + 2);
    return p;
}

void InstallProject(Session& s, ProjectContents&& p) {
    SearchSettings& set = s.Settings;
    const SearchSettings& in = p.Settings;
    set.Alpha = in.Alpha;
    set.TestFraction = in.TestFraction;
    set.SearchOption = in.SearchOption;
    set.LogLinear = in.LogLinear;
    set.TestSetMode = in.TestSetMode;
    set.OptComputeVIF = in.OptComputeVIF;
    set.OptWriteLog = in.OptWriteLog;
    set.AddCombinations = in.AddCombinations;
    set.FirstPhaseSeconds = in.FirstPhaseSeconds;
    set.SecondPhaseAlgorithm = in.SecondPhaseAlgorithm;
    set.OptVIFLimit = in.OptVIFLimit;
    set.VIFLimit = in.VIFLimit;
    set.MinCoefIndex = in.MinCoefIndex;
    set.PowerOnlyCodeLimit = in.PowerOnlyCodeLimit;
    if (p.HasTestRandom) set.TestRandom = in.TestRandom;

    std::swap(s.Data, p.Data);
    s.Data.TestRows.clear();
    // The stored test count is not used: the rows are split by the settings just installed.
    s.Data.TestCount = TestRowCount(s.Data.ObsCount, set.TestFraction, set.TestSetMode);
    s.Data.TrainCount = s.Data.ObsCount - s.Data.TestCount;
    std::swap(s.List, p.List);
    s.Run.BestR = p.BestR;
    s.Run.BestSSE = p.BestSSE;
    s.Run.WinnerTermFuncs.clear();

    CurrentModel& m = s.Model;
    m.TermVars.clear();
    m.TermFuncs.clear();
    m.TermLocked.clear();
    m.DesignX.clear();
    m.DesignXt.clear();
    m.NormalMatrix.clear();
    m.CoefCount = 0;
    s.Stats.YPredicted.assign(U(s.Data.ObsCount) + 1, 0);

    if (p.HasUserFuncs) {
        if (!s.UserFunctionsFromProject) s.OwnUserFunctions = s.UserFunctions;
        s.UserFunctionsFromProject = true;
        UserFunctionCollection& uf = s.UserFunctions;
        uf.UserFuncTop = p.UserFuncTop;
        for (size_t i = 0; i < p.UserFormulas.size(); ++i)
            uf.UserFuncs[U(kUserFuncTopMin + 1) + i] = std::move(p.UserFormulas[i]);
    }
}

bool LoadProjectFile(Session& s, const std::string& fileName, std::string* reason,
                     std::vector<std::string>* notices, SessionStash* kept) {
    SessionStash own;
    SessionStash& stash = kept ? *kept : own;
    try {
        const std::string text = ReadWholeFile(fileName, kMaxProjectFileBytes);
        ProjectContents contents = ReadProjectText(text, s);
        std::vector<std::string> left = std::move(contents.Notices);
        // Installing allocates too (the predicted values, the formulas): the parts it replaces
        // wait aside until it is done.
        stash.Keep(s);
        try {
            InstallProject(s, std::move(contents));
        } catch (...) {
            stash.PutBack(s);
            throw;
        }
        if (notices) *notices = std::move(left);
        return true;
    } catch (const FileTooLargeError& e) {
        if (reason)
            *reason = "The file holds " + MegabytesText(e.Bytes) +
                      ", far more than any project file (at most " +
                      MegabytesText(kMaxProjectFileBytes) + ").";
    } catch (const UserError& e) {
        if (reason) *reason = e.what();
    } catch (const std::bad_alloc&) {
        if (reason) *reason = kNotEnoughMemoryText;
    } catch (const std::length_error&) {
        if (reason) *reason = kNotEnoughMemoryText;
    } catch (const std::exception&) {
        // The library's words would mean nothing to the user; the caller's message stands.
    }
    return false;
}

}  // namespace velmora
