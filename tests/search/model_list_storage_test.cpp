// The model list keeps for each model the term rows it has: one large model among many small ones
// costs what they hold, whether they come from a project file or from the searches.
#include <gtest/gtest.h>

#include <sstream>

#include "data/matrix.h"
#include "project_fixture.h"
#include "search/model_list.h"
#include "search/project_file.h"

namespace velmora {
namespace {

TEST(RaggedGrid3, BlocksKeepTheirRowsThroughWideningAndTruncation) {
    RaggedGrid3<int32_t> g;
    g.widen(2);
    g.append(1);
    g.append(3);
    g(0, 0, 1) = 7;
    g(1, 2, 0) = 9;
    g(1, 2, 1) = 10;
    EXPECT_EQ(g.size(), 8u);
    g.widen(4, -1);
    ASSERT_EQ(g.width(), 4u);
    EXPECT_EQ(g.size(), 16u);
    EXPECT_EQ(g(0, 0, 1), 7);
    EXPECT_EQ(g(0, 0, 2), -1);
    EXPECT_EQ(g(1, 2, 0), 9);
    EXPECT_EQ(g(1, 2, 1), 10);
    EXPECT_EQ(g(1, 2, 3), -1);
    g.widen(3);  // never narrower
    EXPECT_EQ(g.width(), 4u);
    g.truncate(1);
    EXPECT_EQ(g.blocks(), 1u);
    EXPECT_EQ(g.size(), 4u);
    g.append(2);
    EXPECT_EQ(g.rows(1), 2u);
    EXPECT_EQ(g(1, 1, 3), 0);
}

// A session with one model of `bigP` coefficients among `small` models of a0 alone.
void OneLargeAmongMany(Session& s, int32_t bigP, int32_t small) {
    project_test::TypicalSession(s);
    s.List = ModelList{};
    project_test::AddEntry(s, {1, {{{2, 0}}}, 0, 0, "first", {}});
    project_test::Entry big{1, {}, 0.5L, 0.25L, "large", {}};
    for (int32_t k = 2; k <= bigP; ++k) big.terms.push_back({{2 + k % 2, k % 6}});
    project_test::AddEntry(s, big);
    for (int32_t m = 0; m < small; ++m) project_test::AddEntry(s, {1, {}, 0, 0, "", {}});
}

// Term rows 0..P + 1 of every listed model.
size_t OwnTermRows(const ModelList& l) {
    size_t rows = 0;
    for (int32_t m = 1; m <= l.ModelCount; ++m)
        rows += static_cast<size_t>(l.TermVar(0, 0, static_cast<size_t>(m))) + 2;
    return rows;
}

TEST(ModelListStorage, FollowsEachModelsOwnTerms) {
    Session a;
    OneLargeAmongMany(a, 999, 3000);
    const ModelList& l = a.List;
    const size_t slots = static_cast<size_t>(a.Data.ColCount) + 2;
    const size_t rows = OwnTermRows(l);
    EXPECT_EQ(rows, 4 + 1001 + 3000 * 3u);
    EXPECT_LE(l.ListTermVars.size(), rows * slots);
    EXPECT_LE(l.ListTermFuncs.size(), rows * slots);
    EXPECT_LE(l.ListTermLocked.size(), rows);

    const std::string text = ProjectFileText(a);
    const ProjectContents p = ReadProjectText(text, a);
    EXPECT_EQ(p.List.ModelCount, 3002);
    EXPECT_EQ(p.List.ListMaxCoefCount, 1000);
    EXPECT_LE(p.List.ListTermVars.size(), rows * slots);
    EXPECT_LE(p.List.ListTermFuncs.size(), rows * slots);
    EXPECT_LE(p.List.ListTermLocked.size(), rows);

    Session b;
    InstallProject(b, ReadProjectText(text, b));
    EXPECT_EQ(ProjectFileText(b), text);
    EXPECT_EQ(b.List.TermVar(0, 0, 2), 999);
    EXPECT_EQ(b.List.TermFunc(999, 1, 2), 999 % 6);
    EXPECT_EQ(b.List.ListDescription[2], "large");

    // Entries appended after opening take their own rows too.
    project_test::AddEntry(b, {1, {{{2, 1}}}, 0, 0, "", {}});
    EXPECT_LE(b.List.ListTermVars.size(), (rows + 4) * slots);
    EXPECT_EQ(b.List.TermVar(0, 0, 3003), 2);
    EXPECT_EQ(b.List.TermFunc(2, 1, 3003), 1);
    EXPECT_EQ(b.List.TermVar(0, 0, 2), 999);
}

TEST(ModelListStorage, AListStartedAgainDropsTheOldEntries) {
    Session s;
    OneLargeAmongMany(s, 4, 2);
    s.List.ModelCount = 0;  // as a new import leaves it
    project_test::AddEntry(s, {1, {{{3, 2}}}, 0, 0, "", {}});
    EXPECT_EQ(s.List.TermRows(1), 4u);
    EXPECT_EQ(s.List.TermVar(2, 2, 1), 3);
    EXPECT_EQ(s.List.ListTermVars.blocks(), 2u);
}

TEST(ProjectFileFormulas, TheLeftOutFormulaIsNamed) {
    Session a;
    project_test::TypicalSession(a);
    std::vector<std::string> lines;
    std::istringstream in(ProjectFileText(a));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Slot 9 of 6..10: the third of the five formula lines before the last line.
    std::string& line = lines[lines.size() - 2 - 1];
    ASSERT_EQ(line, a.UserFunctions.UserFuncs[9]);
    line = "ln(q";
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    const ProjectContents p = ReadProjectText(text, a);
    ASSERT_EQ(p.Notices.size(), 1u);
    EXPECT_NE(p.Notices[0].find("\"ln(q\""), std::string::npos) << p.Notices[0];
    EXPECT_EQ(p.UserFuncTop, 9);
}

}  // namespace
}  // namespace velmora
