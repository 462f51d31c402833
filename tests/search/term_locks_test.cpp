#include "search/term_locks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "random_search_host.h"
#include "search/advanced_search.h"
#include "search/auto_expand.h"
#include "search/auto_reduce.h"
#include "search/iterated_search.h"
#include "search/manual_expand.h"
#include "search/manual_reduce.h"
#include "search/model_list.h"
#include "search/model_selection.h"
#include "search/random_search.h"

namespace velmora {
namespace {

using random_test::GridHost;
using random_test::PowerData;
using Checks = std::vector<uint8_t>;

TEST(TermLocks, OkWhileATermStaysUnlocked) {
    const std::vector<std::pair<Checks, bool>> cases = {
        {{}, false},     {{0}, true},       {{1}, false},      {{1, 0}, true},
        {{1, 1}, false}, {{0, 0, 0}, true}, {{1, 1, 0}, true}, {{1, 1, 1}, false},
    };
    for (const auto& [checks, ok] : cases) EXPECT_EQ(LockOkEnabled(checks), ok);
}

TEST(TermLocks, ItemsAreTheTermsWithTheirFlags) {
    Session s;
    PowerData(s);
    s.Model.TermLocked[3] = 1;
    EXPECT_EQ(LockItemLabels(s), (std::vector<std::string>{"a1 · x1", "a2 · x2"}));
    EXPECT_EQ(CurrentLocks(s), (Checks{0, 1}));
}

// The texts the dialogs and grids draw cut every name to its piece; without a bound they are
// whole, as the copies and files need them.
TEST(TermLocks, DrawnTextsCutEachNameAndKeepTheRest) {
    Session s;
    PowerData(s);
    ThreadPool pool(1);
    AddModelToList(s, pool);
    const std::string longName(300, 'n');
    s.Data.ColumnNames[2] = longName;
    s.Data.YName = "y" + longName;
    const std::string piece = std::string(5, 'n') + "\u2026";
    EXPECT_EQ(LockItemLabels(s, 5), (std::vector<std::string>{"a1 · " + piece, "a2 · x2"}));
    EXPECT_EQ(LockItemLabels(s)[0], "a1 · " + longName);
    EXPECT_EQ(ReduceItemLabels(s, 5), (std::vector<std::string>{"a0", "a1 · " + piece, "a2 · x2"}));
    EXPECT_EQ(ListModelText(s, 1, " · ", 5), "ynnnn\u2026 = a0  + a1 · " + piece + " + a2 · x2");
    EXPECT_EQ(ListModelText(s, 1, " · "),
              "y" + longName + " = a0  + a1 · " + longName + " + a2 · x2");
    EXPECT_EQ(ModelListRowTexts(s, 1, 5)[3], ListModelText(s, 1, " \u00B7 ", 5));
    CodeRange range;
    for (const std::string& text : ExpandFunctionTexts(s, 2, range, 5)) {
        EXPECT_NE(text.find(piece), std::string::npos) << text;
        EXPECT_LT(text.size(), 40u) << text;
    }
    EXPECT_EQ(ExpandTermText(s, {{2, 0}, {3, 0}}, 5), piece + " * x2");
    EXPECT_EQ(ExpandTermText(s, {{2, 0}}), longName);
}

// A right-to-left name is its own run in every drawn text, so the equation keeps its order; the
// whole texts gain no marks.
TEST(TermLocks, DrawnTextsIsolateRightToLeftNames) {
    Session s;
    PowerData(s);
    ThreadPool pool(1);
    AddModelToList(s, pool);
    const std::string hebrew = "\u05D8\u05DE\u05E4\u05E8\u05D8\u05D5\u05E8\u05D4";
    const std::string arabic = "\u062F\u0631\u062C\u0629";
    const std::string isolated = "\u2068" + hebrew + "\u2069";
    s.Data.YName = hebrew;
    s.Data.ColumnNames[2] = arabic;
    const std::string term = "a1 · \u2068" + arabic + "\u2069";
    EXPECT_EQ(LockItemLabels(s, kDrawnNameChars), (std::vector<std::string>{term, "a2 · x2"}));
    EXPECT_EQ(ReduceItemLabels(s, kDrawnNameChars)[1], term);
    EXPECT_EQ(ListModelText(s, 1, " · ", kDrawnNameChars),
              isolated + " = a0  + " + term + " + a2 · x2");
    EXPECT_EQ(ListModelText(s, 1, " · "), hebrew + " = a0  + a1 · " + arabic + " + a2 · x2");
    EXPECT_EQ(ExpandTermText(s, {{2, 0}}, kDrawnNameChars), "\u2068" + arabic + "\u2069");
    EXPECT_EQ(ExpandTermText(s, {{2, 0}}), arabic);
}

// Lists three more models: entry 2 with one term, entry 3 with three, entry 4 with two.
void ListShapes(Session& s) {
    ThreadPool pool(1);
    for (const std::vector<engine_test::Term>& terms : std::vector<std::vector<engine_test::Term>>{
             {{{2, 0}}}, {{{2, 0}}, {{3, 0}}, {{2, 1}}}, {{{3, 1}}, {{2, 0}}}}) {
        engine_test::SetModel(s, terms, true);
        FitModel(s, true, true);
        AddModelToList(s, pool);
    }
}

TEST(TermLocks, WrittenToTheLoadedEntryOnly) {
    Session s;
    PowerData(s);
    ListShapes(s);
    ThreadPool pool(1);
    LoadListedModel(s, 3, pool);
    ApplyLocks(s, {1, 0, 1});
    EXPECT_EQ(CurrentLocks(s), (Checks{1, 0, 1}));
    for (int32_t m = 1; m <= 4; ++m)
        for (int32_t k = 2; k <= 4; ++k)
            EXPECT_EQ(s.List.TermLocked(k, m), m == 3 && k != 3 ? 1 : 0) << m << " " << k;

    // Selecting another entry and this one again brings the flags back.
    LoadListedModel(s, 1, pool);
    EXPECT_EQ(CurrentLocks(s), (Checks{0, 0}));
    LoadListedModel(s, 3, pool);
    EXPECT_EQ(CurrentLocks(s), (Checks{1, 0, 1}));

    // Unlocking rewrites them; a missing item counts as unlocked.
    ApplyLocks(s, {0, 1});
    EXPECT_EQ(CurrentLocks(s), (Checks{0, 1, 0}));
    EXPECT_EQ(s.List.TermLocked(2, 3), 0);
    EXPECT_EQ(s.List.TermLocked(3, 3), 1);
    EXPECT_EQ(s.List.TermLocked(4, 3), 0);
}

TEST(TermLocks, AnEntryTakesFlagsOnlyForTheTermsItHas) {
    Session s;
    PowerData(s);
    ListShapes(s);
    ThreadPool pool(1);
    LoadListedModel(s, 3, pool);  // three terms
    s.List.ModelId = 2;           // an entry of one term claims the model
    ApplyLocks(s, {0, 1, 1});
    EXPECT_EQ(CurrentLocks(s), (Checks{0, 1, 1}));
    for (size_t k = 2; k < s.List.ListTermLocked.rows(2); ++k)
        EXPECT_EQ(s.List.TermLocked(k, 2), 0) << k;
    for (size_t k = 2; k < s.List.ListTermLocked.rows(4); ++k)
        EXPECT_EQ(s.List.TermLocked(k, 4), 0) << k;
    ApplyLocks(s, {1, 1, 0});
    EXPECT_EQ(s.List.TermLocked(2, 2), 1);
    EXPECT_EQ(s.List.TermLocked(3, 2), 0);

    // No entry of that id: the current model alone.
    for (const int32_t id : {0, -3, 5, 1000}) {
        s.List.ModelId = id;
        ApplyLocks(s, {1, 0, 1});
        EXPECT_EQ(CurrentLocks(s), (Checks{1, 0, 1}));
    }
    EXPECT_EQ(s.List.TermLocked(3, 3), 0);
    EXPECT_EQ(s.List.TermLocked(2, 1), 0);
}

// Every entry listed from `first` on has the locked x1 term: one factor, column 2, code 0,
// flagged; and the current model has it too.
void ExpectLockedX1Kept(const Session& s, int32_t first, const char* after) {
    for (int32_t m = first; m <= s.List.ModelCount; ++m) {
        int found = 0;
        for (int32_t k = 2; k <= s.List.TermVar(0, 0, m); ++k)
            if (s.List.TermLocked(k, m)) {
                ++found;
                EXPECT_EQ(s.List.TermVar(k, 0, m), 1) << after << " " << m;
                EXPECT_EQ(s.List.TermVar(k, 2, m), 2) << after << " " << m;
                EXPECT_EQ(s.List.TermFunc(k, 1, m), 0) << after << " " << m;
            }
        EXPECT_EQ(found, 1) << after << " " << m;
    }
    EXPECT_EQ(s.Model.TermLocked[2], 1) << after;
    EXPECT_EQ(s.Model.TermVars(2, 2), 2) << after;
    EXPECT_EQ(s.Model.TermFuncs(2, 1), 0) << after;
}

TEST(TermLocks, EverySearchAfterwardsLeavesTheLockedTermAlone) {
    // The first pass of the iterated search lists only what it finds at its last position: a
    // visiting order with the free term last makes it list something.
    for (unsigned seed = 1;; ++seed) {
        ASSERT_LT(seed, 40u) << "no seed let the iterated search list a model";
        Session s;
        PowerData(s);
        s.Settings.ThreadCount = 2;
        s.Settings.FirstPhaseSeconds = 2;
        s.Settings.OptComputeVIF = false;
        s.Rng.seed(seed);
        GridHost host(s, 2);
        host.tick = std::chrono::seconds(1);
        host.FillModelListGrid();

        ApplyLocks(s, {1, 0});  // x1 locked, x2 free
        const int32_t first = 1;
        ExpectLockedX1Kept(s, first, "lock");

        host.maxPasses = 1;
        RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
        ExpectLockedX1Kept(s, first, "iterated");
        if (s.List.ModelCount == 1) continue;
        EXPECT_NE(s.Model.TermFuncs(3, 1), 0);  // x2 took another function

        host.maxIterations = 30;
        RandomSearch(s, host, SearchSender::FindBtn2);
        ExpectLockedX1Kept(s, first, "random");

        host.maxIterations = 0;  // the first phase runs for its seconds
        AdvancedSearch(s, host, SearchSender::FindBtn3);
        ExpectLockedX1Kept(s, first, "advanced");

        AutoExpand(s, host, SearchSender::AddBtn);
        ExpectLockedX1Kept(s, first, "auto expand");

        ASSERT_TRUE(BeginManualExpand(s));
        ASSERT_TRUE(AppendExpandedModel(s, host, SearchSender::AddBtn2, {{2, 0}, {3, 0}}));
        ExpectLockedX1Kept(s, first, "manual expand");

        AutoReduce(s, host, SearchSender::RemoveBtn);
        ExpectLockedX1Kept(s, first, "auto reduce");
        EXPECT_EQ(host.Count("error:"), 0);
        break;
    }
}

TEST(TermLocks, ManualReduceMayDropALockedTerm) {
    Session s;
    PowerData(s);
    GridHost host(s, 1);
    host.FillModelListGrid();
    ApplyLocks(s, {1, 0});
    AppendReducedModel(s, host, SearchSender::Remove2Btn, {1, 0, 1});
    EXPECT_EQ(s.List.ModelCount, 2);
    EXPECT_EQ(s.Model.CoefCount, 2);
    EXPECT_EQ(s.Model.TermVars(2, 2), 3);
    EXPECT_EQ(CurrentLocks(s), (Checks{0}));
    EXPECT_EQ(s.List.TermLocked(2, 2), 0);
    EXPECT_EQ(s.List.TermLocked(2, 1), 1);  // the entry it came from keeps its flag
}

}  // namespace
}  // namespace velmora
