#include "data_options.h"

#include <algorithm>

#include "catalogue/user_formulas.h"
#include "data/dataset_builder.h"
#include "data/errors.h"
#include "data/session_ops.h"
#include "data/workbook.h"

namespace velmora::bench {

void AddDataOptions(ArgSpec& spec) {
    for (const char* name :
         {"data", "sheet", "y", "x", "weights", "test-fraction", "seed", "option", "threads"})
        spec.valued.push_back(name);
    spec.flags.push_back("test-last");
    spec.flags.push_back("test-random");
}

void LoadData(Session& s, const Args& args) {
    const auto path = args.Value("data");
    if (!path) throw HarnessError("--data FILE is required");
    Workbook book;
    try {
        book = ReadDataFile(*path, '.');
    } catch (const UserError& e) {
        throw HarnessError(*path + ": " + e.what());
    }
    const int64_t sheetIndex =
        args.Int("sheet", book.ActiveSheet, 0, static_cast<int64_t>(book.Sheets.size()) - 1);
    const Worksheet& sheet = book.Sheets[static_cast<size_t>(sheetIndex)];

    std::vector<std::string> names;
    for (int32_t c = 0; c <= sheet.LastUsedCol(); ++c) {
        std::string name = sheet.CellText(0, c);
        names.push_back(name.empty() ? "var" + std::to_string(c + 1) : name);
    }
    auto column = [&](const std::string& name) {
        const auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) throw HarnessError("no column named " + name);
        return static_cast<int32_t>(it - names.begin());
    };

    DataChoices choices;
    const auto y = args.Value("y");
    if (!y) throw HarnessError("--y NAME is required");
    choices.yColumn = column(*y);
    if (const auto w = args.Value("weights")) choices.weightColumn = column(*w);
    if (const auto x = args.Value("x")) {
        for (const std::string& name : SplitList(*x)) choices.xColumns.push_back(column(name));
    } else {
        for (int32_t c = 0; c < static_cast<int32_t>(names.size()); ++c)
            if (c != choices.yColumn && c != choices.weightColumn) choices.xColumns.push_back(c);
    }
    if (choices.xColumns.empty()) throw HarnessError("no predictor columns");

    SearchSettings& set = s.Settings;
    set.SearchOption = static_cast<int32_t>(args.Int("option", 0, 0, 6));
    set.ThreadCount = static_cast<int32_t>(args.Int("threads", 1, 1, 256));
    if (const auto f = args.Value("test-fraction")) {
        set.TestFraction = static_cast<float>(ParseReal(*f, "test-fraction"));
        if (!(set.TestFraction >= 0 && set.TestFraction < 1))
            throw HarnessError("--test-fraction must lie in [0, 1)");
        set.TestSetMode = set.TestFraction > 0;
        if (args.Flag("test-last") && args.Flag("test-random"))
            throw HarnessError("--test-last and --test-random exclude each other");
        set.TestRandom = args.Flag("test-random");
    } else {
        set.TestSetMode = false;
    }
    s.Rng.seed(static_cast<uint64_t>(args.Int("seed", 1, 0, INT64_MAX)));
    if (set.SearchOption == 6) InitUserFunctionSlots(s.UserFunctions);

    NoWindowControls none;
    ResetSession(s, none);
    std::vector<std::string> problems;
    if (!FillDataSet(s, sheet, choices, names, problems)) throw HarnessError(problems.front());
    if (s.Data.ObsCount < 1) throw HarnessError("the data set has no rows");
    CompleteImportedDataSet(s);
}

void SetTerms(Session& s, const std::vector<std::string>& specs, bool noA0) {
    DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> terms;  // (column, code)
    terms.push_back({{1, 0}});
    for (const std::string& spec : specs) {
        std::vector<std::pair<int32_t, int32_t>> factors;
        for (const std::string& f : SplitList(spec, '*')) {
            std::string name = f;
            int32_t code = 0;
            if (const auto colon = f.rfind(':'); colon != std::string::npos) {
                name = f.substr(0, colon);
                code = static_cast<int32_t>(ParseInt(f.substr(colon + 1), "term"));
            }
            int32_t col = 0;
            for (int32_t c = 2; c <= d.ColCount; ++c)
                if (d.ColumnNames[static_cast<size_t>(c)] == name) col = c;
            if (col == 0) throw HarnessError("--term: no predictor named " + name);
            factors.emplace_back(col, code);
        }
        if (factors.empty()) throw HarnessError("--term: empty term");
        terms.push_back(factors);
    }
    const size_t slots = static_cast<size_t>(d.ColCount) + 2;
    size_t maxFactors = 0;
    for (const auto& t : terms) maxFactors = std::max(maxFactors, t.size());
    const size_t width = std::max(slots, maxFactors + 2);
    m.TermVars.resize(terms.size() + 2, width);
    m.TermFuncs.resize(terms.size() + 2, width);
    m.TermLocked.assign(terms.size() + 2, 0);
    for (size_t k = 1; k <= terms.size(); ++k) {
        const auto& t = terms[k - 1];
        m.TermVars(k, 0) = m.TermFuncs(k, 0) = static_cast<int32_t>(t.size());
        m.TermVars(k, 1) = static_cast<int32_t>(k);
        for (size_t j = 1; j <= t.size(); ++j) {
            m.TermVars(k, j + 1) = t[j - 1].first;
            m.TermFuncs(k, j) = t[j - 1].second;
        }
    }
    m.CoefCount = static_cast<int32_t>(terms.size());
    m.FirstCoef = noA0 ? 2 : 1;
    if (noA0 && m.CoefCount < 2) throw HarnessError("--no-a0 needs at least one --term");
    BuildDesignMatrix(s);
}

}  // namespace velmora::bench
