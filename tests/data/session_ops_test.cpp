/*
 * Tests session operations on small in-memory data. fillTable builds a three-row table for
 * RemoveConstantColumns, which removes constant columns, shifts the rest down with their names and
 * values, and records each kept column's extremes rounded to double. DrawRandomSample is checked
 * for its 1-based output, its refusals and the uniformity of ordered draws. ResetSession empties
 * the model list and data arrays but keeps names and counts, and drives a WindowControls to hide
 * or disable a fixed set of controls and clear the equation.
 */
#include "data/session_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Keeps the last value set for each control name and counts ClearEquation calls, so a test can
// tell both what was changed and what was never touched.
class RecordingWindow : public WindowControls {
  public:
    std::map<std::string, bool> visible, enabled;
    int equationCleared = 0;
    void SetControlVisible(std::string_view name, bool v) override {
        visible[std::string(name)] = v;
    }
    void SetControlEnabled(std::string_view name, bool e) override {
        enabled[std::string(name)] = e;
    }
    void ClearEquation() override { ++equationCleared; }
};

TEST(CombinationCount, SquaresOfOneLess) {
    const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {3, 4}, {4, 9}, {10, 81}, {0, 0}};
    for (auto [n, expected] : cases) EXPECT_EQ(CombinationCount(n), expected) << n;
    // The rule (n−1)² is checked for every n up to 1000; n = 0 also gives 0.
    for (int n = 1; n <= 1000; ++n) ASSERT_EQ(CombinationCount(n), (n - 1) * (n - 1)) << n;
}

// A table with columns 1..6 (column 1 the constant), rows 1..3.
void fillTable(Session& s, const std::vector<std::vector<long double>>& cols) {
    // Rows and columns are 1-based, so row 0 and column 0 go unused. Column 1 holds the constant
    // 1s and data starts at column 2, so five data columns give ColCount 6.
    s.Data.ObsCount = 3;
    s.Data.ColCount = static_cast<int32_t>(cols.size()) + 1;
    s.Data.DataColCount = s.Data.ColCount;
    s.Data.DataTable.resize(4, cols.size() + 2);
    for (int i = 1; i <= 3; ++i) {
        s.Data.DataTable(i, 1) = 1;
        for (size_t c = 0; c < cols.size(); ++c) s.Data.DataTable(i, c + 2) = cols[c][i - 1];
    }
    for (size_t c = 0; c < cols.size(); ++c)
        s.Data.ColumnNames[c + 2] = "c" + std::to_string(c + 2);
}

TEST(RemoveConstantColumns, AdjacentConstantColumnsAreRemoved) {
    Session s;
    // The 5s and 7s form two adjacent constant columns. Removing both shifts c5 and c6 into slots
    // 3 and 4, together with their values (c5 row 2 is 4, c6 row 3 is 20).
    fillTable(s, {{1, 2, 3}, {5, 5, 5}, {7, 7, 7}, {-1, 4, 2}, {10, 30, 20}});
    RemoveConstantColumns(s);
    EXPECT_EQ(s.Data.ColCount, 4);
    EXPECT_EQ(s.Data.ColumnNames[3], "c5");
    EXPECT_EQ(s.Data.ColumnNames[4], "c6");
    EXPECT_EQ(s.Data.DataTable(2, 3), 4);
    EXPECT_EQ(s.Data.DataTable(3, 4), 20);
    EXPECT_EQ(s.Data.ColMin[2], 1);
    EXPECT_EQ(s.Data.ColMax[2], 3);
    EXPECT_EQ(s.Data.ColMin[3], -1);
    EXPECT_EQ(s.Data.ColMax[3], 4);
    EXPECT_EQ(s.Data.ColMin[4], 10);
    EXPECT_EQ(s.Data.ColMax[4], 30);
    EXPECT_EQ(s.Data.DataColCount, 6);  // untouched
}

TEST(RemoveConstantColumns, DifferencesBeyondDoublePrecisionCountAsConstant) {
    // 2^-60 is below double resolution near 1, so 1 + tiny and 1 − tiny both round to 1 and the
    // column counts as constant.
    const long double tiny = std::ldexp(1.0L, -60);
    Session s;
    fillTable(s, {{1, 1 + tiny, 1 - tiny}, {1, 2, 3}});
    RemoveConstantColumns(s);
    EXPECT_EQ(s.Data.ColCount, 2);
    EXPECT_EQ(s.Data.ColumnNames[2], "c3");
}

TEST(RemoveConstantColumns, ExtremesAreRoundedToDouble) {
    // 2/3 in long double differs from its double rounding, which is why ColMax must equal the
    // rounded value and not the exact one.
    const long double third = 1.0L / 3;
    Session s;
    fillTable(s, {{third, 2 * third, 0}});
    RemoveConstantColumns(s);
    EXPECT_EQ(s.Data.ColMax[2], static_cast<long double>(static_cast<double>(2 * third)));
    EXPECT_NE(s.Data.ColMax[2], 2 * third);
    EXPECT_EQ(s.Data.ColMin[2], 0);
}

TEST(RemoveConstantColumns, NaNTakesNoPartInTheExtremes) {
    // Products of huge values overflow and a NaN may stand anywhere: neither may make a
    // constant column look usable or hide the extremes of the others.
    const long double nan = std::nanl(""), inf = HUGE_VALL;
    struct Case {
        std::vector<long double> values;
        bool constant;
        double min, max;
    };
    // A NaN is left out of the extremes, so NaN, 4, 4 is constant. Three infinities are constant,
    // while −inf, 0, +inf is usable with infinite extremes.
    const Case cases[] = {
        {{nan, 2, 5}, false, 2, 5},    {{3, nan, -1}, false, -1, 3},
        {{nan, 4, 4}, true, 0, 0},     {{nan, nan, nan}, true, 0, 0},
        {{inf, inf, inf}, true, 0, 0}, {{-inf, 0, inf}, false, -HUGE_VAL, HUGE_VAL},
    };
    for (const Case& c : cases) {
        Session s;
        fillTable(s, {c.values, {1, 2, 3}});
        RemoveConstantColumns(s);
        if (c.constant) {
            EXPECT_EQ(s.Data.ColCount, 2);
            EXPECT_EQ(s.Data.ColumnNames[2], "c3");
        } else {
            EXPECT_EQ(s.Data.ColCount, 3);
            EXPECT_EQ(s.Data.ColMin[2], c.min);
            EXPECT_EQ(s.Data.ColMax[2], c.max);
        }
    }
}

TEST(DrawRandomSample, DrawsDistinctRowsInRange) {
    std::mt19937_64 rng(42);
    IntVec rows;
    // Slot 0 of rows goes unused, so a sample of k gives size k + 1; drawing 3 of 3 must yield a
    // permutation of 1..3.
    DrawRandomSample(3, 3, rows, rng);
    ASSERT_EQ(rows.size(), 4u);
    std::vector<int32_t> got(rows.begin() + 1, rows.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3}));

    // A sample of zero leaves only the unused slot 0.
    DrawRandomSample(0, 10, rows, rng);
    EXPECT_EQ(rows.size(), 1u);

    DrawRandomSample(40, 50, rows, rng);
    std::set<int32_t> distinct(rows.begin() + 1, rows.end());
    EXPECT_EQ(distinct.size(), 40u);
    EXPECT_GE(*distinct.begin(), 1);
    EXPECT_LE(*distinct.rbegin(), 50);
}

TEST(DrawRandomSample, RefusesImpossibleRequests) {
    std::mt19937_64 rng(1);
    IntVec rows;
    // Asking for more rows than exist, or for a negative count, throws invalid_argument.
    EXPECT_THROW(DrawRandomSample(4, 3, rows, rng), std::invalid_argument);
    EXPECT_THROW(DrawRandomSample(-1, 3, rows, rng), std::invalid_argument);
}

TEST(DrawRandomSample, EveryOrderedDrawIsEquallyLikely) {
    // 2 of 3: six ordered outcomes, each with probability 1/6.
    std::mt19937_64 rng(7);
    std::map<std::pair<int, int>, int> counts;
    const int trials = 60000;
    IntVec rows;
    for (int t = 0; t < trials; ++t) {
        DrawRandomSample(2, 3, rows, rng);
        ++counts[{rows[1], rows[2]}];
    }
    ASSERT_EQ(counts.size(), 6u);
    // Each pair expects 60000/6 = 10000 draws. The standard deviation is about 91, so 400 allows
    // roughly 4.4 of them, and the fixed seed keeps the result repeatable.
    for (const auto& [k, n] : counts) EXPECT_NEAR(n, trials / 6.0, 400) << k.first << k.second;
}

TEST(ResetSession, EmptiesTheListAndDataButKeepsNamesAndCounts) {
    Session s;
    fillTable(s, {{1, 2, 3}});
    s.Data.YName = "y";
    s.Data.YValues = {0, 1, 2, 3};
    s.Data.TestCount = 1;
    s.Data.TrainCount = 2;
    s.List.ModelCount = 5;
    s.List.ModelId = 3;
    s.List.ListMaxCoefCount = 4;
    s.List.ListRMSE = {0, 1};
    s.Model.Coef[2] = 7;
    // A far index checks that clearing reaches the whole array, not only the front.
    s.Run.RandomOrder[5000] = 9;
    s.Data.ColMin[2] = -1;

    RecordingWindow w;
    ResetSession(s, w);

    EXPECT_EQ(s.List.ModelCount, 0);
    // ModelId goes back to 1, not 0.
    EXPECT_EQ(s.List.ModelId, 1);
    EXPECT_EQ(s.List.ListMaxCoefCount, 0);
    EXPECT_TRUE(s.List.ListRMSE.empty());
    EXPECT_TRUE(s.Data.DataTable.empty());
    EXPECT_TRUE(s.Data.YValues.empty());
    EXPECT_EQ(s.Model.Coef[2], 0);
    EXPECT_EQ(s.Run.RandomOrder[5000], 0);
    EXPECT_EQ(s.Data.ColMin[2], 0);
    // Column names, YName, ObsCount, ColCount and TrainCount survive the reset.
    EXPECT_EQ(s.Data.ColumnNames[2], "c2");
    EXPECT_EQ(s.Data.YName, "y");
    EXPECT_EQ(s.Data.ObsCount, 3);
    EXPECT_EQ(s.Data.ColCount, 2);
    EXPECT_EQ(s.Data.TrainCount, 2);

    for (const char* hidden :
         {"Panel8",   "Panel2",   "Shape14", "Shape15",     "Shape16",   "Shape18",    "Shape19",
          "AddBtn",   "AddBtn2",  "AddBtn3", "SettingsBtn", "RemoveBtn", "Remove2Btn", "FindBtn",
          "FindBtn2", "FindBtn3", "Label14", "Label15",     "Label16",   "Label17",    "Label19"}) {
        // Each control must have received an explicit hide, not merely been left untouched.
        ASSERT_TRUE(w.visible.count(hidden)) << hidden;
        EXPECT_FALSE(w.visible[hidden]) << hidden;
    }
    for (const char* disabled : {"ActionI", "AddI", "Add2I", "AddBtn", "AddBtn2", "ViewI"}) {
        ASSERT_TRUE(w.enabled.count(disabled)) << disabled;
        EXPECT_FALSE(w.enabled[disabled]) << disabled;
    }
    EXPECT_EQ(w.equationCleared, 1);
    // The open and reopen buttons are neither hidden nor disabled: no call reaches them at all.
    EXPECT_FALSE(w.visible.count("OpenBtn") || w.enabled.count("OpenBtn"));
    EXPECT_FALSE(w.visible.count("ReopenBtn") || w.enabled.count("ReopenBtn"));
}

}  // namespace
}  // namespace velmora
