#include "search/manual_expand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "search_test_host.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetLinearModel;
using search_test::EntryTerms;
using search_test::ImportLike;
using search_test::RecordingHost;
using search_test::Terms;
using TermList = std::vector<std::vector<std::pair<int, int>>>;

// Eight rows with small integers; the model a0 + a1·x1 + a2·x2 is fitted and listed as entry 1.
void SmallData(Session& s, ThreadPool& pool) {
    FillDataSet(s, {{1, 2, 3, 4, 5, 6, 7, 8}, {3, 1, 4, 1, 5, 9, 2, 6}},
                {7, 5, 16, 12, 27, 52, 30, 58});
    SetLinearModel(s, true);
    ImportLike(s, pool);
}

void ExpectNear(Real got, const char* exact, const char* what) {
    const Real want = std::strtold(exact, nullptr);
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(want),
                1e-14 * std::fabs(static_cast<double>(want)))
        << what;
}

TEST(ManualExpand, FactorsAreTheCheckedColumnsWithACodeInColumnOrder) {
    Session s;
    FillDataSet(s, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {1, 2, 3});
    struct Case {
        std::vector<int32_t> funcs;   // by column 0..4
        std::vector<uint8_t> checks;  // by column 0..4
        std::vector<TermFactor> want;
    };
    const int32_t no = kNoExpandFunc;
    const std::vector<Case> cases = {
        {{no, no, no, no, no}, {0, 0, 0, 0, 0}, {}},
        {{no, no, 3, no, no}, {0, 0, 1, 0, 0}, {{2, 3}}},
        // A variable unchecked from the keyboard may still hold its code: it is left out.
        {{no, no, 3, 5, no}, {0, 0, 1, 0, 0}, {{2, 3}}},
        {{no, no, -16, no, 0}, {0, 0, 1, 1, 1}, {{2, -16}, {4, 0}}},
        {{no, no, 1, 2, 4}, {0, 0, 1, 1, 1}, {{2, 1}, {3, 2}, {4, 4}}},
        // Columns 0 and 1 are no predictors; short vectors leave the later columns out.
        {{5, 5, 1}, {1, 1, 1, 1, 1}, {{2, 1}}},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ExpandTermFactors(s, cases[i].funcs, cases[i].checks), cases[i].want) << i;
}

TEST(ManualExpand, FunctionListFollowsTheColumnsRangeAndSign) {
    Session s;
    // x1 positive, x2 with negative values within ±100, x3 beyond ±100.
    FillDataSet(s, {{1, 2, 3}, {-2, 1, 3}, {-500, 1, 2}}, {1, 2, 3});
    CodeRange r;
    std::vector<std::string> pos = ExpandFunctionTexts(s, 2, r);
    EXPECT_EQ(r.First, -16);
    EXPECT_EQ(r.Last, 124);
    ASSERT_EQ(pos.size(), 141u);
    EXPECT_EQ(pos[16], "x1");  // code 0
    for (int32_t k = r.First; k <= r.Last; ++k) {
        s.Model.TextVarMin = 1;
        EXPECT_EQ(pos[static_cast<size_t>(k - r.First)], BaseFuncText(s, k, "x1")) << k;
    }
    for (const std::string& t : pos) EXPECT_EQ(t.find('|'), std::string::npos) << t;

    const std::vector<std::string> neg = ExpandFunctionTexts(s, 3, r);
    EXPECT_EQ(r.First, -16);
    EXPECT_EQ(r.Last, 79);
    ASSERT_EQ(neg.size(), 96u);
    EXPECT_NE(neg[static_cast<size_t>(26 + 16)].find("|x2|"), std::string::npos) << neg[42];
    EXPECT_EQ(s.Model.TextVarMin, -2);

    const std::vector<std::string> wide = ExpandFunctionTexts(s, 4, r);
    EXPECT_EQ(r.First, 0);
    EXPECT_EQ(r.Last, 79);
    EXPECT_EQ(wide.front(), "x3");
}

TEST(ManualExpand, TermTextTakesEachColumnsOwnSign) {
    Session s;
    FillDataSet(s, {{1, 2, 3}, {-2, 1, 3}}, {1, 2, 3});
    // Code 26 of family 0 is the absolute power 1/2.
    s.Model.TextVarMin = 1;
    const std::string plain = BaseFuncText(s, 26, "x1");
    s.Model.TextVarMin = -1;
    const std::string absolute = BaseFuncText(s, 26, "x2");
    ASSERT_NE(absolute.find("|x2|"), std::string::npos);
    // The negative column last or first: each factor is written for its own column.
    s.Model.TextVarMin = -7;
    EXPECT_EQ(ExpandTermText(s, {{2, 26}, {3, 26}}), plain + " * " + absolute);
    EXPECT_EQ(ExpandTermText(s, {{3, 26}}), absolute);
    s.Model.TextVarMin = -7;
    EXPECT_EQ(ExpandTermText(s, {{2, 26}}), plain);
    EXPECT_EQ(ExpandTermText(s, {}), "");
}

TEST(ManualExpand, BeginTakesTheBestAndAsksWhetherATermFits) {
    Session s;
    ThreadPool pool(1);
    SmallData(s, pool);
    s.Run.BestSSE = -1;
    s.Run.BestR = -1;
    EXPECT_TRUE(BeginManualExpand(s));  // P = 3, P + 2 ≤ 8
    EXPECT_EQ(s.Run.BestSSE, s.Stats.SSE);
    EXPECT_EQ(s.Run.BestR, s.Stats.PearsonR);
    s.Data.TrainCount = 4;  // P + 2 = 5 > 4
    EXPECT_FALSE(BeginManualExpand(s));
}

TEST(ManualExpand, AppendsTheNewTermWithItsLeastSquaresFit) {
    Session s;
    ThreadPool pool(1);
    SmallData(s, pool);
    s.Model.TermLocked[2] = 1;  // an earlier lock stays where it was
    ASSERT_TRUE(BeginManualExpand(s));
    const Real before = s.Run.BestSSE;
    RecordingHost host(s, pool);
    // x1^2 · x2: code 1 of family 0 is the square.
    ASSERT_TRUE(AppendExpandedModel(s, host, SearchSender::AddBtn2, {{2, 1}, {3, 0}}));

    EXPECT_EQ(s.List.ModelCount, 2);
    const TermList want = {{{2, 0}}, {{3, 0}}, {{2, 1}, {3, 0}}};
    EXPECT_EQ(EntryTerms(s, 2), want);
    EXPECT_EQ(Terms(s), want);
    EXPECT_EQ(s.List.ListFirstCoef[2], 1);
    EXPECT_EQ(s.List.TermLocked(2, 2), 1);
    EXPECT_EQ(s.List.TermLocked(4, 2), 0);
    EXPECT_EQ(s.Model.TermLocked[4], 0);
    EXPECT_EQ(s.List.ModelId, 2);  // row 1 loaded

    // Exact least squares of y on 1, x1, x2, x1²·x2 (python3 fractions, normal equations solved
    // by Gauss-Jordan over the rationals, printed to 40 digits).
    ExpectNear(s.Model.Coef[1], "-1.609829313861669558390342126030302836016", "a0");
    ExpectNear(s.Model.Coef[2], "2.927623235532675830996328876740231190268", "a1");
    ExpectNear(s.Model.Coef[3], "1.388380426952139768661746776383168912851", "a2");
    ExpectNear(s.Model.Coef[4], "0.07216606545070777143711186603809683185868", "a3");
    ExpectNear(s.Stats.SSE, "9.032649421781878279005691010610505788449", "SSE");
    EXPECT_LT(s.Run.BestSSE, before);
    EXPECT_EQ(s.Run.BestSSE, s.Stats.SSE);
    EXPECT_EQ(s.List.ListDescription[2].rfind("a0 = -1.60982931386167, a1 = 2.92762323553268", 0),
              0u)
        << s.List.ListDescription[2];

    const std::vector<std::string> tail(host.calls.end() - 3, host.calls.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"ShowStatistics", "FillModelListGrid", "Load:AddBtn2"}));
    EXPECT_EQ(host.IndexOf("Idle:0"), -1);  // no busy state
}

TEST(ManualExpand, AModelThatFitsNoBetterIsListedAndShownAnyway) {
    Session s;
    ThreadPool pool(1);
    SmallData(s, pool);
    ASSERT_TRUE(BeginManualExpand(s));
    s.Run.BestSSE = 0;  // nothing can beat it
    s.Run.BestR = 0.5L;
    RecordingHost host(s, pool);
    ASSERT_TRUE(AppendExpandedModel(s, host, SearchSender::Add2I, {{3, 1}}));
    EXPECT_EQ(s.List.ModelCount, 2);
    EXPECT_EQ(s.Run.BestSSE, 0);
    EXPECT_EQ(s.Run.BestR, 0.5L);
    EXPECT_EQ(Terms(s), (TermList{{{2, 0}}, {{3, 0}}, {{3, 1}}}));
    EXPECT_EQ(host.calls.back(), "Load:Add2I");
}

TEST(ManualExpand, AFailureTakesTheTermOutAndListsNothing) {
    Session s;
    ThreadPool pool(1);
    SmallData(s, pool);
    ASSERT_TRUE(BeginManualExpand(s));
    const auto coef = s.Model.Coef;
    const Real sse = s.Stats.SSE;
    RecordingHost host(s, pool);
    // Column 9 does not exist: building the column throws.
    EXPECT_FALSE(AppendExpandedModel(s, host, SearchSender::AddBtn2, {{2, 0}, {9, 0}}));
    EXPECT_EQ(s.List.ModelCount, 1);
    EXPECT_EQ(s.Model.CoefCount, 3);
    EXPECT_EQ(s.Model.CoefDim, 4);
    EXPECT_EQ(Terms(s), (TermList{{{2, 0}}, {{3, 0}}}));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.Model.Coef[k], coef[k]) << k;
    EXPECT_EQ(s.Stats.SSE, sse);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Error:Calculation error."}));

    // The model still grows normally afterwards.
    ASSERT_TRUE(AppendExpandedModel(s, host, SearchSender::AddBtn2, {{2, 1}, {3, 0}}));
    ExpectNear(s.Model.Coef[4], "0.07216606545070777143711186603809683185868", "a3");
}

TEST(ManualExpand, GrowsPastTheTablesOfTheLoadedModel) {
    Session s;
    ThreadPool pool(1);
    SmallData(s, pool);
    RecordingHost host(s, pool);
    // Three expansions in a row, each listed and reloaded before the next.
    const std::vector<std::vector<TermFactor>> terms = {{{2, 1}}, {{3, 1}}, {{2, 0}, {3, 0}}};
    for (const auto& t : terms) {
        ASSERT_TRUE(BeginManualExpand(s));
        ASSERT_TRUE(AppendExpandedModel(s, host, SearchSender::AddBtn2, t));
    }
    EXPECT_EQ(s.List.ModelCount, 4);
    EXPECT_EQ(s.Model.CoefCount, 6);
    EXPECT_EQ(EntryTerms(s, 4),
              (TermList{{{2, 0}}, {{3, 0}}, {{2, 1}}, {{3, 1}}, {{2, 0}, {3, 0}}}));
    EXPECT_TRUE(std::isfinite(static_cast<double>(s.Stats.SSE)));
}

}  // namespace
}  // namespace velmora
