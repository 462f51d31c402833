/*
 * Imports a data file through the program's importer with every dialog answered from the command
 * line, and then fills the session's thread count, seed, test share and user formula collection.
 * HeadlessImportHost turns --y, --x, --weights, --option and --test-fraction into the Input Data
 * result. LoadData drives the import and finishes the data set. SetTerms replaces the model's
 * terms with --term specs. It reads s.Data's column names and s.Settings.SearchOption, so it
 * expects a session whose data and settings are already filled.
 */
#include "data_options.h"

#include <algorithm>
#include <optional>

#include "catalogue/base_funcs.h"
#include "catalogue/design_columns.h"
#include "catalogue/user_formulas.h"
#include "data/dataset_builder.h"
#include "data/errors.h"
#include "data/import.h"
#include "data/session_ops.h"
#include "data/workbook.h"

namespace velmora::bench {

// Valued names take one value each. "formula" may be repeated, and the two test flags take no
// value; this is how Args checks them.
void AddDataOptions(ArgSpec& spec) {
    for (const char* name :
         {"data", "sheet", "y", "x", "weights", "test-fraction", "seed", "option", "threads"})
        spec.valued.push_back(name);
    spec.repeatable.push_back("formula");
    spec.flags.push_back("test-last");
    spec.flags.push_back("test-random");
}

void SetFormulaCollection(Session& s, const Args& args) {
    UserFunctionCollection& uf = s.UserFunctions;
    const std::vector<std::string> formulas = args.Values("formula");
    // Without --formula the collection is not reset; only its slots are initialised.
    if (formulas.empty()) {
        InitUserFunctionSlots(uf);
        return;
    }
    // The capacity is the span from kUserFuncTopMin to kUserFuncTopMax.
    const size_t most = static_cast<size_t>(kUserFuncTopMax - kUserFuncTopMin);
    if (formulas.size() > most)
        throw HarnessError("--formula: at most " + std::to_string(most) + " formulas");
    // Every formula is checked before the collection is touched, so a bad one throws and leaves
    // the collection as it was.
    for (const std::string& f : formulas)
        if (const auto problem = CheckUserFormula(f))
            throw HarnessError("--formula " + f + ": " + *problem);
    uf = UserFunctionCollection{};
    InitUserFunctionSlots(uf);  // the fixed q ... q^6, and the first run's formulas, cleared below
    // Each slot from kUserFuncTopMin + 1 up takes the next formula, and any later slot is emptied.
    // With two formulas they land in slots first and first + 1, and UserFuncTop becomes
    // kUserFuncTopMin + 2, the last filled slot.
    const size_t first = static_cast<size_t>(kUserFuncTopMin) + 1;
    for (size_t i = first; i < uf.UserFuncs.size(); ++i)
        uf.UserFuncs[i] = i - first < formulas.size() ? formulas[i - first] : std::string();
    uf.UserFuncTop = kUserFuncTopMin + static_cast<int32_t>(formulas.size());
}

namespace {

// The import as the window runs it, with the dialogs answered from the command line: the sheet
// from --sheet, "Leave" for a header of numbers, and the Input Data choices by column name.
class HeadlessImportHost : public QuietImportHost {
  public:
    using QuietImportHost::QuietImportHost;
    std::optional<InputDataResult> RunInputDataDialog(const std::string&, const Worksheet& sheet,
                                                      const ListChoices*) override;
};

std::optional<InputDataResult> HeadlessImportHost::RunInputDataDialog(const std::string&,
                                                                      const Worksheet&,
                                                                      const ListChoices*) {
    const ImportState& im = s_.Import;
    std::vector<std::string> list;  // the dialog's lists: the usable columns in sheet order
    // Positions run from 0 to ImportMapTop inclusive, and ImportColMap maps each position to its
    // index in ImportColNames.
    for (int32_t j = 0; j <= im.ImportMapTop; ++j)
        list.push_back(
            im.ImportColNames[static_cast<size_t>(im.ImportColMap[static_cast<size_t>(j)])]);
    // A name is looked up among the usable columns first. If a column of that name exists but is
    // not usable, the error says so instead of reporting no such column. With duplicate names the
    // first match wins.
    auto position = [&](const std::string& name) {
        const auto it = std::find(list.begin(), list.end(), name);
        if (it != list.end()) return static_cast<int32_t>(it - list.begin());
        const bool exists = std::find(im.ImportColNames.begin(), im.ImportColNames.end(), name) !=
                            im.ImportColNames.end();
        if (!exists) throw HarnessError("no column named " + name);
        throw HarnessError("column " + name +
                           " cannot be a variable (a cell that is not a number, or all equal)");
    };

    InputDataResult r;
    const auto y = args_.Value("y");
    if (!y) throw HarnessError("--y NAME is required");
    r.yIndex = position(*y);
    if (const auto w = args_.Value("weights")) {
        r.weightIndex = position(*w);
        // As the dialog's OK refuses them.
        const int32_t c = im.ImportColMap[static_cast<size_t>(r.weightIndex)];
        // The weight position is mapped back to its column, and the column's minimum is checked
        // only when the index lies within 0..kMaxColumns.
        if (c >= 0 && c <= kMaxColumns && im.ImportColMin[static_cast<size_t>(c)] < 0)
            throw HarnessError("--weights " + *w + ": a weight cannot be less than zero");
    }
    // The flags are indexed by dialog position, not by sheet column.
    r.xChecked.assign(list.size(), 0);
    if (const auto x = args_.Value("x")) {
        for (const std::string& name : SplitList(*x)) {
            const int32_t j = position(name);
            if (j == r.yIndex) throw HarnessError("--x " + name + ": the Y column cannot be an X");
            r.xChecked[static_cast<size_t>(j)] = 1;
        }
    } else {
        // Without --x, every usable column except Y and the weight column becomes a predictor.
        for (size_t j = 0; j < list.size(); ++j)
            if (static_cast<int32_t>(j) != r.yIndex && static_cast<int32_t>(j) != r.weightIndex)
                r.xChecked[j] = 1;
    }
    if (std::find(r.xChecked.begin(), r.xChecked.end(), 1) == r.xChecked.end())
        throw HarnessError("no predictor columns");

    const SearchSettings& set = s_.Settings;
    r.alpha = set.Alpha;
    r.computeVIF = set.OptComputeVIF;
    // The search option defaults to 0 and must lie in 0..6.
    r.searchOption = static_cast<int32_t>(args_.Int("option", 0, 0, 6));
    r.logLinear = false;
    r.combiEnabled = r.combiChecked = false;
    if (const auto f = args_.Value("test-fraction")) {
        const Real fraction = ParseReal(*f, "test-fraction");
        // A NaN from ParseReal fails both comparisons, so it is rejected too.
        if (!(fraction >= 0 && fraction < 1))
            throw HarnessError("--test-fraction must lie in [0, 1)");
        // The two flags are checked against each other only when --test-fraction is given.
        if (args_.Flag("test-last") && args_.Flag("test-random"))
            throw HarnessError("--test-last and --test-random exclude each other");
        // A fraction of 0 means no test rows. A fraction of 0.25 gives testPercent 25.
        r.testChecked = fraction > 0;
        r.testPercent = static_cast<double>(fraction * 100);
        // --test-last sets nothing of its own, so it gives the same result as giving neither flag.
        r.testRandom = args_.Flag("test-random");
    } else {
        r.testChecked = false;
        r.testPercent = 0;
    }
    return r;
}

}  // namespace

void LoadData(Session& s, const Args& args) {
    const auto path = args.Value("data");
    if (!path) throw HarnessError("--data FILE is required");

    SearchSettings& set = s.Settings;
    // The thread count defaults to 1 and must lie in 1..256.
    set.ThreadCount = static_cast<int32_t>(args.Int("threads", 1, 1, 256));
    s.App.DecimalSep = '.';

    HeadlessImportHost host(s, args);
    ImportOutcome outcome;
    try {
        outcome = ImportDataFile(s, *path, host);
    } catch (const UserError& e) {
        throw HarnessError(*path + ": " + e.what());
    }
    // A refusal is reported with the importer's last warning or information text, if there was
    // one.
    if (outcome != ImportOutcome::Imported)
        throw HarnessError(
            *path + ": " +
            (host.LastMessage().empty() ? std::string("not imported") : host.LastMessage()));
    // ChooseWorksheet is not called for a single sheet, so --sheet is checked here. Only 0 passes,
    // and an absent option is accepted.
    if (host.SheetNames().empty()) args.Int("sheet", 0, 0, 0);  // only sheet 0 exists

    // The dialog takes the share as a percentage; the option's own value is kept exactly.
    if (const auto f = args.Value("test-fraction"); f && set.TestSetMode)
        set.TestFraction = static_cast<float>(ParseReal(*f, "test-fraction"));
    // The seed defaults to 1 and must lie in 0..INT64_MAX.
    s.Rng.seed(static_cast<uint64_t>(args.Int("seed", 1, 0, INT64_MAX)));
    SetFormulaCollection(s, args);
    CompleteImportedDataSet(s);
}

namespace {

// One factor of a --term spec, "NAME" or "NAME:CODE", as (column, code).
std::pair<int32_t, int32_t> TermFactor(const Session& s, const std::string& spec,
                                       const std::string& factor) {
    const DataSet& d = s.Data;
    // The last colon splits off the code, so "a:b:3" names column "a:b" with code 3. Without a
    // colon the whole factor is the name.
    const size_t colon = factor.rfind(':');
    const std::string name = factor.substr(0, colon);
    int32_t col = 0;
    // The search starts at column 2, so column 1 can never be named. When two columns share a
    // name, the last one wins.
    for (int32_t c = 2; c <= d.ColCount; ++c)
        if (d.ColumnNames[static_cast<size_t>(c)] == name) col = c;
    if (name.empty()) throw HarnessError("--term " + spec + ": a factor without a column name");
    if (col == 0) throw HarnessError("--term " + spec + ": no predictor named " + name);
    if (colon == std::string::npos) return {col, 0};

    const std::string codeText = factor.substr(colon + 1);
    int64_t code = 0;
    try {
        // ParseInt's message is replaced by one that names the spec and the column.
        code = ParseInt(codeText, "term");
    } catch (const HarnessError&) {
        throw HarnessError("--term " + spec + ": the code '" + codeText + "' of " + name +
                           " is not a whole number");
    }
    // The codes the program's own files may hold under the option, whatever the column (a
    // function file made on other data may put any of them on it). Checked before narrowing, so
    // that no code wraps round into the range.
    const CodeRange range =
        OptionCodeRange(s.Settings.SearchOption, ClampedUserFuncTop(s.UserFunctions));
    if (code < range.First || code > range.Last)
        throw HarnessError("--term " + spec + ": the code " + std::to_string(code) + " of " + name +
                           " is outside " + std::to_string(range.First) + ".." +
                           std::to_string(range.Last) + ", the codes of option " +
                           std::to_string(s.Settings.SearchOption));
    return {col, static_cast<int32_t>(code)};
}

}  // namespace

void SetTerms(Session& s, const std::vector<std::string>& specs, bool noA0) {
    DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> terms;  // (column, code)
    // Term 1 is always the single factor (column 1, code 0), the a0 term that FirstCoef can skip.
    terms.push_back({{1, 0}});
    for (const std::string& spec : specs) {
        std::vector<std::pair<int32_t, int32_t>> factors;
        for (const std::string& f : SplitList(spec, '*')) factors.push_back(TermFactor(s, spec, f));
        terms.push_back(factors);
    }
    // Rows and columns are allocated two more than the terms and factors need, and row 0 is left
    // unfilled. Each row is at least ColCount + 2 wide.
    const size_t slots = static_cast<size_t>(d.ColCount) + 2;
    size_t maxFactors = 0;
    for (const auto& t : terms) maxFactors = std::max(maxFactors, t.size());
    const size_t width = std::max(slots, maxFactors + 2);
    m.TermVars.resize(terms.size() + 2, width);
    m.TermFuncs.resize(terms.size() + 2, width);
    m.TermLocked.assign(terms.size() + 2, 0);
    // Row k holds the factor count in column 0 of both tables. TermVars holds k in column 1 and
    // the columns from column 2 on, and TermFuncs holds the codes from column 1. Take "a*b:3" with
    // a in column 2 and b in column 3: row 2 of TermVars is 2,2,2,3 and row 2 of TermFuncs is
    // 2,0,3.
    for (size_t k = 1; k <= terms.size(); ++k) {
        const auto& t = terms[k - 1];
        m.TermVars(k, 0) = m.TermFuncs(k, 0) = static_cast<int32_t>(t.size());
        m.TermVars(k, 1) = static_cast<int32_t>(k);
        for (size_t j = 1; j <= t.size(); ++j) {
            m.TermVars(k, j + 1) = t[j - 1].first;
            m.TermFuncs(k, j) = t[j - 1].second;
        }
    }
    // CoefCount includes the a0 term, so it is the spec count plus one.
    m.CoefCount = static_cast<int32_t>(terms.size());
    m.FirstCoef = noA0 ? 2 : 1;
    if (noA0 && m.CoefCount < 2) throw HarnessError("--no-a0 needs at least one --term");
    BuildDesignMatrix(s);
}

}  // namespace velmora::bench
