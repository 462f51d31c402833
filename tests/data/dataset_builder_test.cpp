/*
 * Checks how a sheet parsed from CSV text is turned into a session's data set. makeSheet writes
 * the header and rows as text and parses it; load resets the session, fills the data set from the
 * chosen columns, then completes it. The tests cover combination columns and their model terms,
 * dropping of all-zero pairs, the random test-row split, ln(y) and per-cell read errors.
 */
#include "data/dataset_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/errors.h"
#include "data/session_ops.h"

namespace velmora {
namespace {

// Builds a sheet: header row then one row per observation.
Workbook makeSheet(const std::vector<std::string>& names,
                   const std::vector<std::vector<double>>& rows) {
    // std::to_string writes six decimals (3 becomes "3.000000"), which reads back exactly with '.'
    // as the decimal mark.
    std::string csv;
    for (size_t c = 0; c < names.size(); ++c) csv += (c ? "," : "") + names[c];
    csv += "\n";
    for (const auto& r : rows) {
        for (size_t c = 0; c < r.size(); ++c) csv += (c ? "," : "") + std::to_string(r[c]);
        csv += "\n";
    }
    return ReadDelimitedText(csv, ',', '.');
}

void load(Session& s, const Workbook& book, const DataChoices& choices) {
    const Worksheet& sheet = book.Sheets[0];
    std::vector<std::string> names;
    // Column names come from row 0, the header, up to the last used column.
    for (int32_t c = 0; c <= sheet.LastUsedCol(); ++c) names.push_back(sheet.CellText(0, c));
    NoWindowControls none;
    // Resetting first keeps anything from an earlier load out of the fill.
    ResetSession(s, none);
    std::vector<std::string> problems;
    // A failed ASSERT here only leaves load, so CompleteImportedDataSet is skipped and the calling
    // test then fails on its own checks.
    ASSERT_TRUE(FillDataSet(s, sheet, choices, names, problems));
    CompleteImportedDataSet(s);
}

TEST(CompleteImportedDataSet, CombinationColumnsOfThreePredictors) {
    Session s;
    s.Data.CombiEnabled = s.Data.CombiChecked = true;
    const Workbook book = makeSheet({"y", "x1", "x2", "x3"},
                                    {{1, 1, 2, 3}, {2, 2, 3, 5}, {3, 4, 1, 2}, {5, 3, 7, 1}});
    // As the later tests show, the third field names the weights column (-1 for none) and true in
    // the last field makes y into ln(y).
    load(s, book, {{1, 2, 3}, 0, -1, false});
    // Columns 2 to 8 hold three predictors, three pairs and one triple; DataColCount counts only
    // the four columns read from the sheet.
    EXPECT_EQ(s.Data.ColCount, 8);
    EXPECT_EQ(s.Data.DataColCount, 4);
    const char* names[] = {"x1", "x2", "x3", "(x1*x2)", "(x1*x3)", "(x2*x3)", "(x1*x2*x3)"};
    for (int c = 2; c <= 8; ++c) EXPECT_EQ(s.Data.ColumnNames[c], names[c - 2]);
    // Row 4 is {5, 3, 7, 1}, so the triple column gives 3*7*1 = 21; in row 2 {2, 2, 3, 5} the
    // x1*x3 column gives 2*5 = 10.
    EXPECT_EQ(s.Data.DataTable(4, 8), 3.0L * 7 * 1);
    EXPECT_EQ(s.Data.DataTable(2, 6), 2.0L * 5);
    EXPECT_EQ(s.Model.CoefCount, 8);
    // The run term has three factors, columns 2, 3, 4.
    EXPECT_EQ(s.Model.TermVars(8, 0), 3);
    EXPECT_EQ(s.Model.TermVars(8, 1), 8);
    EXPECT_EQ(s.Model.TermVars(8, 2), 2);
    EXPECT_EQ(s.Model.TermVars(8, 4), 4);
    EXPECT_EQ(s.Model.DesignX(3, 8), s.Data.DataTable(3, 8));
}

// 31 predictors are the most that combinations allow; every name then recurs about two hundred
// times in the combination names, which long names must not turn into gigabytes.
TEST(AppendCombinationColumns, LongNamesAreRefusedBeforeTheyAreRepeated) {
    for (const size_t nameChars : {size_t{20}, size_t{100'000}}) {
        SCOPED_TRACE(nameChars);
        DataSet d;
        d.ObsCount = 2;
        d.ColCount = 32;
        d.DataTable.resize(3, 33);
        for (size_t c = 2; c <= 32; ++c) {
            // Each column gets a different letter and the values i + c, so no two columns are the
            // same.
            d.ColumnNames[c] = std::string(nameChars, static_cast<char>('a' + c % 26));
            for (size_t i = 1; i <= 2; ++i) d.DataTable(i, c) = static_cast<Real>(i + c);
        }
        if (nameChars == 20) {
            AppendCombinationColumns(d, nullptr);
            EXPECT_EQ(d.ColCount, 32 + CombinationCount(31));
            continue;
        }
        try {
            AppendCombinationColumns(d, nullptr);
            ADD_FAILURE() << "combined";
        } catch (const UserError& e) {
            EXPECT_NE(std::string(e.what()).find("leave out the combinations"), std::string::npos);
        }
        // The refusal comes before anything is appended: ColCount stays 32 and slot 33 stays
        // empty.
        EXPECT_EQ(d.ColCount, 32);
        EXPECT_TRUE(d.ColumnNames[33].empty());
    }
}

TEST(CompleteImportedDataSet, AllZeroPairColumnGoesWithItsTerm) {
    Session s;
    s.Data.CombiEnabled = s.Data.CombiChecked = true;
    const Workbook book =
        makeSheet({"y", "x1", "x2"}, {{1, 1, 0}, {2, 0, 3}, {3, 2, 0}, {4, 0, 1}});
    load(s, book, {{1, 2}, 0, -1, false});
    // x1*x2 is 1*0, 0*3, 2*0 and 0*1, all zero, so the pair column and its term are dropped and
    // each of the three terms keeps a single factor in its own column.
    EXPECT_EQ(s.Data.ColCount, 3);
    EXPECT_EQ(s.Model.CoefCount, 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(s.Model.TermVars(k, 0), 1);
        EXPECT_EQ(s.Model.TermVars(k, 2), k);
    }
}

TEST(CompleteImportedDataSet, NoCombinationsWhenNotChecked) {
    Session s;
    s.Data.CombiEnabled = true;
    const Workbook book =
        makeSheet({"y", "x1", "x2"}, {{1, 1, 0}, {2, 0, 3}, {3, 2, 5}, {4, 0, 1}});
    load(s, book, {{1, 2}, 0, -1, false});
    EXPECT_EQ(s.Data.ColCount, 3);
    EXPECT_EQ(s.Model.CoefCount, 3);
}

TEST(TestRowCount, HalvesGoToEven) {
    // 10*0.25 = 2.5 rounds to 2 and 14*0.25 = 3.5 rounds to 4, both to the even neighbour; false
    // gives no test rows; 7*0.1 = 0.7 rounds up to 1.
    EXPECT_EQ(TestRowCount(10, 0.25f, true), 2);
    EXPECT_EQ(TestRowCount(14, 0.25f, true), 4);
    EXPECT_EQ(TestRowCount(14, 0.25f, false), 0);
    EXPECT_EQ(TestRowCount(7, 0.1f, true), 1);
}

TEST(CompleteImportedDataSet, RandomTestRowsMoveLastWithTheirWeights) {
    Session s;
    s.Settings.TestSetMode = true;
    s.Settings.TestRandom = true;
    s.Settings.TestFraction = 0.25f;
    s.Rng.seed(5);
    std::vector<std::vector<double>> rows;
    for (int i = 1; i <= 12; ++i) rows.push_back({double(i) * 10, double(i), double(i) / 4 + 1});
    const Workbook book = makeSheet({"y", "x", "w"}, rows);
    load(s, book, {{1}, 0, 2, false});
    const DataSet& d = s.Data;
    // 12*0.25 = 3 test rows, which are moved behind the 9 training rows; each y and weight follows
    // its x, so y = 10x and w = x/4 + 1 still hold after the move.
    ASSERT_EQ(d.TestCount, 3);
    ASSERT_EQ(d.TrainCount, 9);
    std::vector<int> order;
    for (int i = 1; i <= 12; ++i) {
        const Real x = d.DataTable(i, 2);
        EXPECT_EQ(d.YValues[i], x * 10);
        EXPECT_EQ(d.Weights[i], x / 4 + 1);
        order.push_back(static_cast<int>(x));
    }
    // Both groups keep file order.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.begin() + 9));
    EXPECT_TRUE(std::is_sorted(order.begin() + 9, order.end()));
    std::vector<int> all = order;
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 12; ++i) EXPECT_EQ(all[i], i + 1);
    EXPECT_TRUE(d.DataTableBackup.empty());
}

TEST(FillDataSet, LogLinearAndMissingCells) {
    Session s;
    Workbook book = ReadDelimitedText("y,x\n2.718281828459045,1\n,2\n", ',', '.');
    std::vector<std::string> problems;
    DataChoices choices{{1}, 0, -1, true};
    EXPECT_FALSE(FillDataSet(s, book.Sheets[0], choices, {"y", "x"}, problems));
    EXPECT_EQ(s.Data.YName, "ln(y)");
    // y is e, so ln(y) is 1 to within rounding.
    EXPECT_NEAR(static_cast<double>(s.Data.YValues[1]), 1.0, 1e-15);
    ASSERT_EQ(problems.size(), 1u);
    // The empty y cell in sheet row 2 is reported under the column's ln(y) name with its text
    // quoted, and the fill returns false.
    EXPECT_EQ(problems[0], "Error reading data from file.\n Row: 2, ln(y) = \"\"");
}

// The message names the column whose cell could not be read.
TEST(FillDataSet, AnUnreadableWeightNamesTheWeightsColumn) {
    Session s;
    Workbook book = ReadDelimitedText("y,x,w\n1,1,2\n2,2,heavy\n", ',', '.');
    std::vector<std::string> problems;
    DataChoices choices{{1}, 0, 2, false};
    EXPECT_FALSE(FillDataSet(s, book.Sheets[0], choices, {"y", "x", "w"}, problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "Error reading data from file.\n Row: 2, w = \"heavy\"");
}

}  // namespace
}  // namespace velmora
