// The Data window's grids: columns, headers and cells.
#include "export/data_view.h"

#include <gtest/gtest.h>

#include "../engine/engine_fixture.h"

namespace velmora {
namespace {

// Fills a session with four rows of predictors x and z, Y values 3, 5, 7 and 10, weights only when
// asked, and testRows rows in the test set; with testRows = 1 the last row lands there. YPredicted
// has an entry at index 0 before one value per data row, because grid row r reads entry r.
void Session4(Session& s, bool weights, int32_t testRows) {
    engine_test::FillDataSet(s, {{1, 2, 3, 4}, {0.5L, -1, 2, 8}}, {3, 5, 7, 10},
                             weights ? RealVec{1, 2, 0.5L, 1} : RealVec{}, testRows, {"x", "z"});
    engine_test::SetModel(s, {{{2, 0}}, {{2, 1}, {3, 0}}}, true);
    s.Stats.YPredicted = {0, 2.5L, 5, 7.25L, 10};
}

// Collects row r cell by cell; row 0 holds the headers.
std::vector<std::string> Row(const DataViewTable& t, size_t r) {
    std::vector<std::string> out;
    for (size_t c = 0; c < t.ColumnCount(); ++c) out.push_back(t.Cell(r, c));
    return out;
}

TEST(DataView, NormalGridWithoutTestSetOrWeights) {
    Session s;
    Session4(s, false, 0);
    const DataViewTable t(s, DataViewKind::Normal);
    // One header row sits above the four data rows.
    EXPECT_EQ(t.RowCount(), 5u);
    ASSERT_EQ(t.ColumnCount(), 3u + 3);  // D + 3 with D = 3
    EXPECT_EQ(Row(t, 0),
              (std::vector<std::string>{"id", "x", "z", "y", "y (predicted)", "y (error)"}));
    // The error is y minus its prediction: 3 − 2.5 = 0.5, and in row 3, 7 − 7.25 = −0.25.
    EXPECT_EQ(Row(t, 1), (std::vector<std::string>{"1", "1", "0.5", "3", "2.5", "0.5"}));
    EXPECT_EQ(Row(t, 3), (std::vector<std::string>{"3", "3", "2", "7", "7.25", "-0.25"}));
    // Each header as its name and the words after it, so that a window can cut the name alone.
    for (size_t c = 0; c < t.ColumnCount(); ++c)
        EXPECT_EQ(std::string(t.HeaderName(c)) + std::string(t.HeaderWords(c)), t.Header(c));
    EXPECT_EQ(t.HeaderName(4), "y");
    EXPECT_EQ(t.HeaderWords(4), " (predicted)");
    EXPECT_EQ(t.HeaderWords(5), " (error)");
    EXPECT_EQ(t.HeaderWords(3), "");
}

TEST(DataView, TestSetAndWeightsColumns) {
    Session s;
    Session4(s, true, 1);
    const DataViewTable t(s, DataViewKind::Normal);
    ASSERT_EQ(t.ColumnCount(), 8u);
    // Column 6 names each row's set under an empty header; row 4, the single test row, reads Test
    // set.
    EXPECT_EQ(t.Cell(0, 6), "");
    EXPECT_EQ(t.Cell(0, 7), "Weights");
    EXPECT_EQ(t.Cell(3, 6), "Dataset");
    EXPECT_EQ(t.Cell(4, 6), "Test set");
    // Row 3 shows the third weight given, 0.5.
    EXPECT_EQ(t.Cell(3, 7), "0.5");
}

TEST(DataView, FullGridHasTheTermColumns) {
    Session s;
    Session4(s, false, 0);
    s.App.DecimalSep = ',';
    const DataViewTable t(s, DataViewKind::Full);
    ASSERT_EQ(t.ColumnCount(), 3u + 3 + 2);  // D + P + 2 with P = 3
    EXPECT_EQ(t.Cell(0, 3), "x");
    // Column 4 is the second term, x squared times z, with its factors joined by a middle dot.
    EXPECT_EQ(t.Cell(0, 4), "x^2 \u00B7 z");
    EXPECT_EQ(t.Cell(2, 4), "-4");  // 2² · −1
    // Row 1 has x = 1 and z = 0.5, so x^2 · z is 0.5, written with the session's comma.
    EXPECT_EQ(t.Cell(1, 4), "0,5");
    EXPECT_EQ(t.Cell(0, 5), "y");
    // Without a0 the columns are still the terms 2..P.
    s.Model.FirstCoef = 2;
    EXPECT_EQ(DataViewTable(s, DataViewKind::Full).ColumnCount(), 8u);
}

}  // namespace
}  // namespace velmora
