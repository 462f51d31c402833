#include "search/manual_reduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "search_test_host.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetModel;
using search_test::EntryTerms;
using search_test::ImportLike;
using search_test::RecordingHost;
using search_test::Terms;
using TermList = std::vector<std::vector<std::pair<int, int>>>;
using Checks = std::vector<uint8_t>;

// y on 1, x1, x2 and x1²·x2 over eight rows of small integers, fitted and listed as entry 1.
void ExpandedModel(Session& s, ThreadPool& pool) {
    FillDataSet(s, {{1, 2, 3, 4, 5, 6, 7, 8}, {3, 1, 4, 1, 5, 9, 2, 6}},
                {7, 5, 16, 12, 27, 52, 30, 58});
    SetModel(s, {{{2, 0}}, {{3, 0}}, {{2, 1}, {3, 0}}}, true);
    ImportLike(s, pool);
}

void ExpectNear(Real got, const char* exact, const char* what) {
    const Real want = std::strtold(exact, nullptr);
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(want),
                1e-14 * std::fabs(static_cast<double>(want)))
        << what;
}

TEST(ManualReduce, OkOnlyForAChangeThatKeepsATerm) {
    struct Case {
        int32_t firstCoef;
        Checks checks;  // "a0", then the terms
        bool ok;
    };
    const std::vector<Case> cases = {
        {1, {1, 1, 1}, false},  // as the dialog opens on a model with a0
        {2, {0, 1, 1}, false},  // as it opens on a model without a0
        {1, {0, 1, 1}, true},   // a0 dropped alone
        {2, {1, 1, 1}, true},   // a0 regained with every term
        {1, {1, 0, 1}, true},   // one term dropped
        {2, {0, 1, 0}, true},   //
        {1, {0, 0, 0}, false},  // Clear All
        {1, {1, 0, 0}, false},  // a0 alone
        {2, {1, 0, 0}, false},  //
        {1, {1}, false},        // a model of a0 alone
        {1, {}, false},         //
        {1, {1, 1, 1, 0, 1}, true},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ReduceOkEnabled(cases[i].firstCoef, cases[i].checks), cases[i].ok) << i;
}

TEST(ManualReduce, EquationTextAsTheTermsAreTicked) {
    const std::vector<std::string> labels = {"a0", "a1 · x1", "a2 · x2", "a3 · x1^2 · x2"};
    struct Case {
        Checks checks;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1, 1}, "y = a0 +a1 · x1 + a2 · x2 + a3 · x1^2 · x2"},
        {{0, 1, 1, 1}, "y = a1 · x1 + a2 · x2 + a3 · x1^2 · x2"},
        {{1, 0, 1, 0}, "y = a0 +a2 · x2"},
        {{0, 0, 0, 1}, "y = a3 · x1^2 · x2"},
        {{1, 0, 0, 0}, "y = a0 +"},
        {{0, 0, 0, 0}, "y = "},
    };
    for (const Case& c : cases) EXPECT_EQ(ReducedEquationText("y", labels, c.checks), c.text);
}

TEST(ManualReduce, ItemsAreA0AndTheReportLabels) {
    Session s;
    ThreadPool pool(1);
    ExpandedModel(s, pool);
    EXPECT_EQ(ReduceItemLabels(s),
              (std::vector<std::string>{"a0", "a1 · x1", "a2 · x2", "a3 · x1^2 · x2"}));
}

TEST(ManualReduce, KeptTermsAreRefittedListedAndCarryTheirLocks) {
    Session s;
    ThreadPool pool(1);
    ExpandedModel(s, pool);
    s.Model.TermLocked[3] = 1;  // x2, removed below: allowed
    s.Model.TermLocked[4] = 1;  // x1²·x2, kept: its lock moves with it
    s.Run.BestSSE = 12345;
    RecordingHost host(s, pool);
    AppendReducedModel(s, host, SearchSender::Remove2Btn, {0, 1, 0, 1});

    EXPECT_EQ(s.List.ModelCount, 2);
    EXPECT_EQ(s.List.ModelId, 2);
    EXPECT_EQ(s.List.ListFirstCoef[2], 2);
    EXPECT_EQ(s.Model.FirstCoef, 2);
    const TermList want = {{{2, 0}}, {{2, 1}, {3, 0}}};
    EXPECT_EQ(EntryTerms(s, 2), want);
    EXPECT_EQ(Terms(s), want);
    EXPECT_EQ(s.List.TermLocked(2, 2), 0);
    EXPECT_EQ(s.List.TermLocked(3, 2), 1);
    EXPECT_EQ(s.Model.TermLocked[3], 1);
    EXPECT_EQ(s.Run.BestSSE, 12345);  // the reduction sets no best

    // Exact least squares of y on x1 and x1²·x2 without a constant (python3 fractions, normal
    // equations solved over the rationals, printed to 40 digits).
    ExpectNear(s.Model.Coef[2], "2.984771179609628116298096082046826305164", "a1");
    ExpectNear(s.Model.Coef[3], "0.09602253139164913429726396302034522791806", "a2");
    ExpectNear(s.Stats.SSE, "47.32642268629633804547472884137161958502", "SSE");
    EXPECT_EQ(s.List.ListDescription[2].rfind("a1 = 2.98477117960963, a2 = 0.0960225313916491", 0),
              0u)
        << s.List.ListDescription[2];

    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"ShowStatistics", "FillModelListGrid", "Load:Remove2Btn"}));

    // Ticking "a0" again brings the constant back with every term kept; the same terms with a
    // constant, fitted exactly as above: 1, x1, x1²·x2.
    ASSERT_TRUE(ReduceOkEnabled(s.Model.FirstCoef, {1, 1, 1}));
    AppendReducedModel(s, host, SearchSender::Reduce, {1, 1, 1});
    EXPECT_EQ(s.List.ModelCount, 3);
    EXPECT_EQ(s.List.ListFirstCoef[3], 1);
    EXPECT_EQ(EntryTerms(s, 3), want);
    ExpectNear(s.Model.Coef[1], "3.466113019751246690960505135527577236351", "a0");
    ExpectNear(s.Model.Coef[2], "2.127379689978071123475595542343414513407", "a1");
    ExpectNear(s.Model.Coef[3], "0.1037226535381610767951459791832489491177", "a2");
    ExpectNear(s.Stats.SSE, "31.77767725983133328755987634385359953142", "SSE");
    EXPECT_EQ(host.calls.back(), "Load:Reduce");
}

TEST(ManualReduce, CompactionKeepsEachTermsOwnColumn) {
    Session s;
    ThreadPool pool(1);
    ExpandedModel(s, pool);
    const Matrix x = s.Model.DesignX;
    ReduceToChecked(s, {1, 0, 0, 1});
    EXPECT_EQ(s.Model.CoefCount, 2);
    EXPECT_EQ(s.Model.CoefDim, 3);
    EXPECT_EQ(s.Model.FirstCoef, 1);
    EXPECT_EQ(Terms(s), (TermList{{{2, 1}, {3, 0}}}));
    for (int r = 1; r <= s.Data.ObsCount; ++r) {
        EXPECT_EQ(s.Model.DesignX(r, 1), 1.0L) << r;
        EXPECT_EQ(s.Model.DesignX(r, 2), x(r, 4)) << r;
    }
}

}  // namespace
}  // namespace velmora
