// Table-driven checks of worksheet cells against the values written into a fixture.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "data/workbook.h"

namespace velmora::testing {

// One expected cell, addressed by row and column. ExpectCells always compares text against
// CellText, but it compares number only for number, boolean, date and formula cells.
struct ExpectedCell {
    int32_t row;
    int32_t col;
    CellType type;
    double number;     // the value of numbers, booleans, dates and cached formula results
    const char* text;  // what a user sees
};

inline const char* TypeName(CellType t) {
    switch (t) {
        case CellType::Empty:
            return "Empty";
        case CellType::Number:
            return "Number";
        case CellType::Text:
            return "Text";
        case CellType::Boolean:
            return "Boolean";
        case CellType::Error:
            return "Error";
        case CellType::Formula:
            return "Formula";
        case CellType::DateTime:
            return "DateTime";
    }
    return "?";
}

inline void ExpectCells(const Worksheet& sheet, std::initializer_list<ExpectedCell> cells) {
    for (const ExpectedCell& e : cells) {
        SCOPED_TRACE(sheet.Name() + " row " + std::to_string(e.row) + " col " +
                     std::to_string(e.col));
        const std::optional<Cell> c = sheet.CellAt(e.row, e.col);
        // A cell the sheet does not store counts as Empty, so a blank in the fixture can be listed
        // as Empty whether or not the reader kept a cell there.
        const CellType type = c ? c->type : CellType::Empty;
        // Comparing type names rather than enum values makes a mismatch print readable names.
        EXPECT_STREQ(TypeName(type), TypeName(e.type));
        EXPECT_EQ(sheet.CellText(e.row, e.col), e.text);
        const double numeric = sheet.NumericValue(e.row, e.col);
        switch (e.type) {
            case CellType::Number:
            case CellType::Boolean:
            case CellType::DateTime:
                EXPECT_EQ(numeric, e.number);
                break;
            // A formula cell gives NaN from NumericValue, so its cached result is checked through
            // the cell's own number field instead.
            case CellType::Formula:
                EXPECT_TRUE(std::isnan(numeric));
                if (c) {
                    EXPECT_EQ(c->number, e.number);
                }
                break;
            default:
                EXPECT_TRUE(std::isnan(numeric));
                break;
        }
    }
}

// Joins the VELMORA_FIXTURES directory with "import" and the name. An empty name gives the import
// directory itself, which the fuzz test lists.
inline std::string Fixture(const std::string& name) {
    return std::string(VELMORA_FIXTURES) + "/import/" + name;
}

}  // namespace velmora::testing
