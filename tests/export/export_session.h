// A session for the export tests: data read from CSV text by the program's reader and completed
// as the import completes it (combination columns, constant columns dropped, initial model),
// then models given by column name and code, fitted and listed.
#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/design_columns.h"
#include "catalogue/user_formulas.h"
#include "data/dataset_builder.h"
#include "data/session.h"
#include "data/workbook.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "search/model_list.h"

namespace export_test {

using namespace velmora;

struct LoadOptions {
    bool logLinear = false;
    bool combinations = false;
    int32_t option = 0;
};

// `csv` has a header row; Y and the predictors are chosen by header name.
inline void LoadCsv(Session& s, const std::string& csv, const std::string& y,
                    const std::vector<std::string>& xs, LoadOptions o = {}) {
    const Workbook book = ReadDelimitedText(csv, ',', '.');
    const Worksheet& sheet = book.Sheets.at(0);
    std::vector<std::string> names;
    for (int32_t c = 0; c <= sheet.LastUsedCol(); ++c) names.push_back(sheet.CellText(0, c));
    auto column = [&](const std::string& n) {
        const auto it = std::find(names.begin(), names.end(), n);
        if (it == names.end()) throw std::invalid_argument("no column " + n);
        return static_cast<int32_t>(it - names.begin());
    };
    DataChoices choices;
    choices.yColumn = column(y);
    for (const auto& x : xs) choices.xColumns.push_back(column(x));
    choices.logLinear = o.logLinear;
    std::vector<std::string> problems;
    if (!FillDataSet(s, sheet, choices, names, problems))
        throw std::invalid_argument("data cells that are not numbers");
    s.Data.CombiEnabled = s.Data.CombiChecked = o.combinations;
    s.Settings.SearchOption = o.option;
    s.Settings.LogLinear = o.logLinear;
    s.Settings.TestSetMode = false;
    InitUserFunctionSlots(s.UserFunctions);
    CompleteImportedDataSet(s);
}

// One factor: a column by name and a base-function code.
struct Factor {
    std::string column;
    int32_t code = 0;
};
using Term = std::vector<Factor>;

// The model a0 (unless noA0) + one term per entry of `terms`, with its design matrix.
inline void SetModel(Session& s, const std::vector<Term>& terms, bool noA0 = false) {
    DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    const size_t P = terms.size() + 1;
    size_t width = static_cast<size_t>(d.ColCount) + 2;
    for (const Term& t : terms) width = std::max(width, t.size() + 2);
    m.TermVars.resize(P + 2, width);
    m.TermFuncs.resize(P + 2, width);
    m.TermLocked.assign(P + 2, 0);
    m.TermVars(1, 0) = m.TermFuncs(1, 0) = 1;
    m.TermVars(1, 1) = 1;
    m.TermVars(1, 2) = 1;  // the constant term: one factor, column 1, code 0
    m.TermFuncs(1, 1) = 0;
    for (size_t k = 2; k <= P; ++k) {
        const Term& t = terms[k - 2];
        m.TermVars(k, 0) = m.TermFuncs(k, 0) = static_cast<int32_t>(t.size());
        m.TermVars(k, 1) = static_cast<int32_t>(k);
        for (size_t j = 1; j <= t.size(); ++j) {
            int32_t col = 0;
            for (int32_t c = 2; c <= d.ColCount; ++c)
                if (d.ColumnNames[static_cast<size_t>(c)] == t[j - 1].column) col = c;
            if (col == 0) throw std::invalid_argument("no data column " + t[j - 1].column);
            m.TermVars(k, j + 1) = col;
            m.TermFuncs(k, j) = t[j - 1].code;
        }
    }
    m.CoefCount = static_cast<int32_t>(P);
    m.FirstCoef = noA0 ? 2 : 1;
    BuildDesignMatrix(s);
}

// Fits the current model and lists it; returns its id.
inline int32_t FitAndList(Session& s, ThreadPool& pool) {
    FitModel(s, true, true);
    AddModelToList(s, pool);
    return s.List.ModelCount;
}

}  // namespace export_test
