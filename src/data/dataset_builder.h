// Turning a worksheet and the user's choices into a complete data set with its initial model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/session.h"
#include "data/workbook.h"

namespace velmora {

// What the Input Data dialog confirmed, in sheet columns (0-based).
struct DataChoices {
    std::vector<int32_t> xColumns;  // predictors in the order of the X list
    int32_t yColumn = -1;
    int32_t weightColumn = -1;  // -1: no weights
    bool logLinear = false;
};

// Fills DataTable (column 1 = 1.0, columns 2.. = predictors), names, Y and weights from sheet rows
// 1..last used row. Returns false when a chosen cell holds no number; each such cell adds one
// message to `problems` and is left as NaN.
bool FillDataSet(Session& s, const Worksheet& sheet, const DataChoices& choices,
                 const std::vector<std::string>& columnNames, std::vector<std::string>& problems);

// Number of test rows among N: 0 without a test set, else N times the share, computed in single
// precision and rounded half to even. The dialog's check and the import share this one rule.
int32_t TestRowCount(int32_t n, float testFraction, bool testSetMode);

// After FillDataSet: combination columns (when enabled and checked), one identity term per data
// column, constant columns removed with their terms, the test rows chosen and moved last, and the
// design matrix equal to the data table. The model is ready for FitModel.
void CompleteImportedDataSet(Session& s);

// Appends the combination columns of the predictors in columns 2..ColCount (every pair, then
// every run of three or more consecutive predictors) with their names, widening the data table
// as needed; `factors`, when given, receives each new column's predictor columns. Throws
// UserError("Too many variables!") when they would not fit in the column slots, and a UserError
// when their names would outgrow kCombinedNamesAllowance plus kCombinedNamesPerNameByte bytes for
// every byte of the predictors' own names.
// The bytes the names of the combination columns of predictors 2..ColCount would take.
uint64_t CombinationNamesBytes(const DataSet& d);
inline constexpr uint64_t kCombinedNamesAllowance = uint64_t{64} << 20;
inline constexpr uint64_t kCombinedNamesPerNameByte = 16;
void AppendCombinationColumns(DataSet& d, std::vector<std::vector<int32_t>>* factors);

}  // namespace velmora
