// A worksheet read from CSV text and the import state that the column scan would leave for it,
// for the tests of the Input Data dialog and the sheet preview.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "data/session.h"
#include "data/workbook.h"

namespace velmora::testing {

inline Worksheet SheetFromCsv(const std::string& csv, char delimiter = ',', char decimalSep = '.') {
    Workbook book = ReadDelimitedText(csv, delimiter, decimalSep);
    return std::move(book.Sheets.front());
}

// Names from row 0; a column is usable when every data cell is a number and not all are equal.
inline void DescribeSheet(Session& s, const Worksheet& sheet) {
    ImportState& im = s.Import;
    im.ImportRowCount = sheet.LastUsedRow() + 1;
    im.ImportColCount = sheet.LastUsedCol() + 1;
    const size_t cols = static_cast<size_t>(im.ImportColCount);
    im.ImportColNames.assign(cols, {});
    im.ImportColNumeric.assign(cols, 1);
    im.ImportColMap.assign(cols, 0);
    im.ImportXChecked.resize(cols, 0);
    im.ImportMapTop = -1;
    for (int32_t c = 0; c < im.ImportColCount; ++c) {
        const size_t k = static_cast<size_t>(c);
        im.ImportColNames[k] = sheet.CellText(0, c);
        double lo = sheet.NumericValue(1, c), hi = lo;
        for (int32_t r = 1; r < im.ImportRowCount; ++r) {
            const std::optional<Cell> cell = sheet.CellAt(r, c);
            if (!cell || cell->type != CellType::Number) {
                im.ImportColNumeric[k] = 0;
                continue;
            }
            if (cell->number < lo) lo = cell->number;
            if (cell->number > hi) hi = cell->number;
        }
        im.ImportColMin[k] = lo;
        im.ImportColMax[k] = hi;
        if (im.ImportColNumeric[k] && hi - lo == 0) im.ImportColNumeric[k] = 0;
        if (im.ImportColNumeric[k]) im.ImportColMap[static_cast<size_t>(++im.ImportMapTop)] = c;
    }
}

// `predictors` columns x1.. (all different, positive), then y (positive) and w (the weights,
// with one negative value when asked), over `rows` data rows.
inline std::string RegressionCsv(int rows, int predictors, bool negativeWeight = false) {
    std::string csv;
    for (int i = 1; i <= predictors; ++i) csv += "x" + std::to_string(i) + ",";
    csv += "y,w\n";
    for (int r = 1; r <= rows; ++r) {
        for (int i = 1; i <= predictors; ++i)
            csv += std::to_string(r * (i + 1) + (r * r * i) % 7) + ",";
        csv += std::to_string(r + 2) + ",";
        csv += (negativeWeight && r == 2) ? "-1" : std::to_string(r % 3 + 1);
        csv += "\n";
    }
    return csv;
}

}  // namespace velmora::testing
