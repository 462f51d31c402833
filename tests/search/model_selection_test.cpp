#include "search/model_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "../engine/engine_fixture.h"
#include "data/number_text.h"
#include "engine/fit_model.h"
#include "search/model_list.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetModel;

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kInf = std::numeric_limits<Real>::infinity();

const RealVec kX1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const RealVec kX2 = {2.1, 3.9, 6.2, 8.1, 9.8, 12.3, 13.9, 16.2, 18.1, 19.7};
const RealVec kX3 = {5, 3, 6, 2, 7, 4, 8, 1, 9, 3};
const RealVec kY = {4.2, 6.1, 9.3, 10.2, 13.8, 14.1, 17.9, 18.2, 21.7, 22.1};

// Three listed models: 1 = a0 + x1 + x2 + x3, 2 = a0 + x3, 3 = (no a0) x1·x3 + x2, with term 3
// of model 3 locked. The current model is left as model 3.
void threeListedModels(Session& s, ThreadPool& pool) {
    FillDataSet(s, {kX1, kX2, kX3}, kY);
    SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, true);
    FitModel(s, false, true);
    AddModelToList(s, pool);
    SetModel(s, {{{4, 0}}}, true);
    FitModel(s, false, true);
    AddModelToList(s, pool);
    SetModel(s, {{{2, 0}, {4, 0}}, {{3, 0}}}, false);
    s.Model.TermLocked[3] = 1;
    FitModel(s, false, true);
    AddModelToList(s, pool);
}

// With a poll (a busy window's events) the load calls it between its steps and loads the very
// same model, statistics and VIFs as without one.
TEST(LoadListedModel, PollsBetweenItsStepsAndLoadsTheSame) {
    auto bitsOf = [](const Session& s) {
        std::vector<Real> v;
        for (int32_t k = s.Model.FirstCoef; k <= s.Model.CoefCount; ++k)
            for (Real x : {s.Model.Coef[k], s.Stats.CoefSE[k], s.Stats.CoefP[k], s.Stats.VIF[k]})
                v.push_back(x);
        for (Real x : {s.Stats.SSE, s.Stats.RSquare, s.Stats.RMSE, s.Stats.PearsonR})
            v.push_back(x);
        std::vector<unsigned char> bytes(v.size() * 10);
        for (size_t i = 0; i < v.size(); ++i) std::memcpy(&bytes[i * 10], &v[i], 10);
        return bytes;
    };
    for (int32_t id : {1, 3}) {
        Session quiet, polled;
        ThreadPool pool(2);
        threeListedModels(quiet, pool);
        threeListedModels(polled, pool);
        const bool quietRemove = LoadListedModel(quiet, id, pool);
        int polls = 0;
        const bool polledRemove = LoadListedModel(polled, id, pool, [&polls] { ++polls; });
        EXPECT_GE(polls, 2) << id;  // after the columns and after the fit
        EXPECT_EQ(polledRemove, quietRemove) << id;
        EXPECT_EQ(bitsOf(polled), bitsOf(quiet)) << id;
    }
}

// Coefficients from R on the same rows:
//   coef(lm(y ~ x1 + x2 + x3)), coef(lm(y ~ x3)), coef(lm(y ~ 0 + I(x1 * x3) + x2))
TEST(LoadListedModel, MakesTheEntryTheCurrentModelAndRefitsIt) {
    Session s;
    ThreadPool pool(2);
    threeListedModels(s, pool);

    LoadListedModel(s, 1, pool);
    EXPECT_EQ(s.List.ModelId, 1);
    EXPECT_EQ(s.Model.CoefCount, 4);
    EXPECT_EQ(s.Model.FirstCoef, 1);
    EXPECT_EQ(s.Model.CoefDim, 5);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[1]), 1.37477072458179816, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[2]), 2.50683444660069954, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[3]), -0.24138892042195165, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[4]), 0.26253325236843367, 1e-9);
    // The statistics of this model, not of the one loaded before: ANOVA, p values and VIFs.
    EXPECT_NEAR(static_cast<double>(s.Stats.RSquare), 0.996678215349033, 1e-12);
    EXPECT_NEAR(static_cast<double>(s.Stats.CoefP[3]), 0.76749677768015845, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.Stats.VIF[2]), 1017.72977243947, 1e-6);
    EXPECT_EQ(s.Model.TermVars(4, 0), 1);
    EXPECT_EQ(s.Model.TermVars(4, 2), 4);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(s.Model.DesignX(i, 1), 1);
        EXPECT_EQ(s.Model.DesignX(i, 4), kX3[static_cast<size_t>(i - 1)]);
    }

    LoadListedModel(s, 2, pool);
    EXPECT_EQ(s.List.ModelId, 2);
    EXPECT_EQ(s.Model.CoefCount, 2);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[1]), 11.41886792452830157, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[2]), 0.48773584905660383, 1e-9);
    EXPECT_EQ(s.Stats.VIF[2], -1);           // a single term has no VIF
    EXPECT_EQ(s.Model.TermVars.rows(), 4u);  // terms 0..P+1
    EXPECT_EQ(s.Model.TermVars.cols(), static_cast<size_t>(s.Data.ColCount) + 2);

    LoadListedModel(s, 3, pool);
    EXPECT_EQ(s.List.ModelId, 3);
    EXPECT_EQ(s.Model.FirstCoef, 2);
    EXPECT_EQ(s.Model.CoefCount, 3);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[2]), 0.032779952050863426, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[3]), 1.120588955074287574, 1e-9);
    EXPECT_EQ(s.Model.TermLocked[3], 1);
    EXPECT_EQ(s.Model.TermVars(2, 0), 2);
    EXPECT_EQ(s.Model.DesignX(4, 2), kX1[3] * kX3[3]);
    EXPECT_EQ(s.Model.DesignX(4, 1), 1);  // the constant's column is kept, though unused

    // Back to model 1: the lock flag of its term 3 is its own (off) again.
    LoadListedModel(s, 1, pool);
    EXPECT_EQ(s.Model.TermLocked[3], 0);
    EXPECT_EQ(s.List.ModelCount, 3);  // loading never appends
}

TEST(BuildTermColumns, RangesOnThePoolFillEveryCellAsOneThreadDoes) {
    // 60,000 rows × 20 terms: enough cells to be filled in ranges on the pool.
    constexpr int kRows = 60000;
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.1, 9.0);
    RealVec x1(kRows), x2(kRows), y(kRows);
    for (int i = 0; i < kRows; ++i) {
        x1[i] = u(rng);
        x2[i] = u(rng);
        y[i] = x1[i] + x2[i];
    }
    std::vector<engine_test::Term> terms;
    for (int32_t code = 0; code < 10; ++code) {
        terms.push_back({{2, code}});
        terms.push_back({{2, code}, {3, (code + 3) % 10}});
    }
    Session one, many;
    for (Session* s : {&one, &many}) {
        FillDataSet(*s, {x1, x2}, y);
        SetModel(*s, terms, true, /*buildDesign=*/false);
        s->Model.DesignX.resize(kRows + 1, 22);
    }
    ThreadPool single(1), pool(4);
    BuildTermColumns(one, 2, 21, single);
    BuildTermColumns(many, 2, 21, pool);
    for (int32_t i = 1; i <= kRows; ++i)
        for (int32_t k = 2; k <= 21; ++k)
            ASSERT_EQ(std::memcmp(&many.Model.DesignX(i, k), &one.Model.DesignX(i, k), 10), 0)
                << "row " << i << ", term " << k;
}

TEST(LoadListedModel, ReturnsTheRemoveCommandState) {
    Session s;
    ThreadPool pool(1);
    threeListedModels(s, pool);
    // Model 1 has insignificant terms (x1, x2) and four coefficients: Remove is possible.
    EXPECT_TRUE(LoadListedModel(s, 1, pool));
    EXPECT_EQ(s.Stats.RemovalCandidate, 3);
    EXPECT_FALSE(LoadListedModel(s, 2, pool));  // two terms only
}

TEST(LoadListedModel, WithoutVifOptionLeavesTheVifsAlone) {
    Session s;
    ThreadPool pool(1);
    threeListedModels(s, pool);
    s.Settings.OptComputeVIF = false;
    s.Stats.VIF[2] = 42;
    LoadListedModel(s, 1, pool);
    EXPECT_EQ(s.Stats.VIF[2], 42);
}

TEST(LoadListedModel, UnknownIdLeavesTheModelAlone) {
    Session s;
    ThreadPool pool(1);
    threeListedModels(s, pool);
    LoadListedModel(s, 2, pool);
    const Real coef = s.Model.Coef[2];
    EXPECT_THROW(LoadListedModel(s, 0, pool), std::out_of_range);
    EXPECT_THROW(LoadListedModel(s, 4, pool), std::out_of_range);
    EXPECT_EQ(s.List.ModelId, 2);
    EXPECT_EQ(s.Model.CoefCount, 2);
    EXPECT_EQ(s.Model.Coef[2], coef);
}

// ---- row texts ----

TEST(ModelListRowTexts, CellsOfOneEntry) {
    Session s;
    ThreadPool pool(1);
    threeListedModels(s, pool);
    const auto one = ModelListRowTexts(s, 1);
    EXPECT_EQ(one[0], "1");
    EXPECT_EQ(one[1], FormatStat(s.List.ListRMSE[1]));
    EXPECT_EQ(one[2], FormatStat(s.List.ListMetric[1]));
    EXPECT_EQ(one[3], "y = a0  + a1 \u00B7 x1 + a2 \u00B7 x2 + a3 \u00B7 x3");
    EXPECT_EQ(one[4], s.List.ListDescription[1]);
    const auto three = ModelListRowTexts(s, 3);
    EXPECT_EQ(three[3], "y =  a1 \u00B7 x1 \u00B7 x3 + a2 \u00B7 x2");
    // No a0, three factors, Pearson's R of that fit added.
    EXPECT_EQ(three[5], FormatFixed(3 + s.List.ListMetric[3], 7));
    s.App.DecimalSep = ',';
    EXPECT_EQ(ModelListRowTexts(s, 2)[1].find('.'), std::string::npos);
    EXPECT_NE(ModelListRowTexts(s, 2)[5].find(','), std::string::npos);
}

// ---- order and limit ----

// Appends a list entry with the given keys and term shapes, as AddModelToList lays it out.
void appendEntry(Session& s, Real rmse, Real metric, int32_t firstCoef = 1,
                 const std::vector<int32_t>& factorsPerTerm = {1}) {
    ModelList& l = s.List;
    const int32_t P = 1 + static_cast<int32_t>(factorsPerTerm.size());
    const int32_t m = ++l.ModelCount;
    const size_t entries = static_cast<size_t>(m) + 1;
    l.AppendTerms(static_cast<size_t>(m), static_cast<size_t>(P) + 2, 6);
    l.ListMetric.resize(entries, 0);
    l.ListRMSE.resize(entries, 0);
    l.ListFirstCoef.resize(entries, 0);
    l.ListDescription.resize(entries);
    const size_t mm = static_cast<size_t>(m);
    l.TermVar(0, 0, mm) = P;
    l.ListFirstCoef[mm] = firstCoef;
    l.ListRMSE[mm] = rmse;
    l.ListMetric[mm] = metric;
    for (int32_t k = 2; k <= P; ++k)
        l.TermVar(static_cast<size_t>(k), 0, mm) = factorsPerTerm[static_cast<size_t>(k - 2)];
}

TEST(ListRowOrder, NewestFirstWithinTheLimit) {
    Session s;
    for (int i = 1; i <= 120; ++i) appendEntry(s, i, 0.5);
    const auto fifty = ListRowOrder(s, kSortById, 50);
    ASSERT_EQ(fifty.size(), 50u);
    EXPECT_EQ(fifty.front(), 120);
    EXPECT_EQ(fifty.back(), 71);
    const auto all = ListRowOrder(s, kSortById, 10000);
    ASSERT_EQ(all.size(), 120u);
    for (size_t r = 0; r < all.size(); ++r) EXPECT_EQ(all[r], 120 - static_cast<int32_t>(r));
    EXPECT_TRUE(ListRowOrder(s, kSortById, 0).empty());
    EXPECT_TRUE(ListRowOrder(s, kSortById, -5).empty());
    EXPECT_EQ(ListRowOrder(s, -1, 3), (std::vector<int32_t>{120, 119, 118}));  // no choice
    // The limit picks the newest entries before any sort: RMSE 1..50 are never shown.
    const auto byRmse = ListRowOrder(s, kSortByRmse, 50);
    EXPECT_EQ(byRmse.front(), 71);
    EXPECT_EQ(byRmse.back(), 120);
    EXPECT_TRUE(ListRowOrder(Session{}, kSortByRmse, 50).empty());
}

TEST(ListRowOrder, RmseAscendingWithNonNumbersLast) {
    Session s;
    const Real rmse[] = {0.5, kNaN, kInf, -kInf, 0.2, kNaN, 0.5};
    for (Real r : rmse) appendEntry(s, r, 0.9);
    // ids 1..7; equal keys keep newest first, NaN rows go after +Inf.
    EXPECT_EQ(ListRowOrder(s, kSortByRmse, 10000), (std::vector<int32_t>{4, 5, 7, 1, 3, 6, 2}));
}

TEST(ListRowOrder, KeysCompareAsShown) {
    Session s;
    appendEntry(s, 1.0000002L, 0);  // both show as "1"
    appendEntry(s, 1.0000001L, 0);
    appendEntry(s, 1.0000004L, 0);
    EXPECT_EQ(ListRowOrder(s, kSortByRmse, 10000), (std::vector<int32_t>{3, 2, 1}));
    appendEntry(s, 0.99999, 0);
    EXPECT_EQ(ListRowOrder(s, kSortByRmse, 10000), (std::vector<int32_t>{4, 3, 2, 1}));
}

TEST(ListRowOrder, MetricDirectionFollowsTheTestSetMode) {
    Session s;
    appendEntry(s, 1, 0.7);
    appendEntry(s, 1, kNaN);
    appendEntry(s, 1, 0.95);
    appendEntry(s, 1, 0.8);
    s.Settings.TestSetMode = false;  // Pearson's R: largest first
    EXPECT_EQ(ListRowOrder(s, kSortByMetric, 10000), (std::vector<int32_t>{3, 4, 1, 2}));
    s.Settings.TestSetMode = true;  // test/data ratio: smallest first
    EXPECT_EQ(ListRowOrder(s, kSortByMetric, 10000), (std::vector<int32_t>{1, 4, 3, 2}));
}

TEST(ListRowOrder, SimplicityCountsTheConstantAndFactorsPlusAPositiveMetric) {
    Session s;
    appendEntry(s, 1, 0.95, 1, {2});     // 1: a0, x·z → 3.95
    appendEntry(s, 1, 0, 1, {2});        // 2: 3
    appendEntry(s, 1, kNaN, 1, {2});     // 3: 3 (metric not a number)
    appendEntry(s, 1, 0.1, 2, {1, 1});   // 4: no a0, two factors → 2.1
    appendEntry(s, 1, 1.5, 1, {1});      // 5: a test ratio above 1 → 3.5, past entry 2's 3
    appendEntry(s, 1, -0.4, 1, {1, 1});  // 6: negative metric → 3
    EXPECT_EQ(SimplicityKey(s, 1), 3 + static_cast<Real>(0.95));
    EXPECT_EQ(SimplicityKey(s, 3), 3);
    EXPECT_EQ(ModelListRowTexts(s, 1)[5], "3.9500000");
    EXPECT_EQ(ModelListRowTexts(s, 2)[5], "3.0000000");
    EXPECT_EQ(ModelListRowTexts(s, 3)[5], "3.0000000");
    EXPECT_EQ(ListRowOrder(s, kSortBySimplicity, 10000), (std::vector<int32_t>{4, 6, 3, 2, 5, 1}));
}

// A comparator that is no strict weak ordering makes std::sort undefined; the order must come
// out as a proper sort whatever share of the keys is NaN.
TEST(ListRowOrder, ManyNaNKeysGiveAProperOrder) {
    Session s;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 3000; ++i) {
        const double v = u(rng);
        // Keys on a coarse grid, so that keys that show alike are alike.
        const Real metric = std::round(v * 1000) / 1000;
        appendEntry(s, v < 0.3 ? kNaN : static_cast<Real>(std::round(v * 20)),
                    v < 0.5 ? kNaN : metric);
    }
    for (int key : {kSortByRmse, kSortByMetric, kSortBySimplicity}) {
        for (bool testSet : {false, true}) {
            s.Settings.TestSetMode = testSet;
            const auto ids = ListRowOrder(s, key, 10000);
            ASSERT_EQ(ids.size(), 3000u);
            std::vector<int32_t> sorted = ids;
            std::sort(sorted.begin(), sorted.end());
            std::vector<int32_t> expected(3000);
            std::iota(expected.begin(), expected.end(), 1);
            ASSERT_EQ(sorted, expected);
            auto keyOf = [&](int32_t m) -> Real {
                if (key == kSortByRmse) return s.List.ListRMSE[static_cast<size_t>(m)];
                if (key == kSortByMetric) return s.List.ListMetric[static_cast<size_t>(m)];
                return SimplicityKey(s, m);
            };
            const bool descending = key == kSortByMetric && !testSet;
            bool seenNaN = false;
            for (size_t r = 0; r < ids.size(); ++r) {
                const Real k = keyOf(ids[r]);
                if (std::isnan(k)) {
                    seenNaN = true;
                    continue;
                }
                ASSERT_FALSE(seenNaN) << "a number after a NaN row at " << r;
                if (r == 0) continue;
                const Real prev = keyOf(ids[r - 1]);
                if (descending) {
                    ASSERT_GE(prev, k);
                } else {
                    ASSERT_LE(prev, k);
                }
                if (prev == k) {
                    ASSERT_GT(ids[r - 1], ids[r]);  // ties newest first
                }
            }
        }
    }
}

TEST(MetricTitle, FollowsTheTestSetMode) {
    Session s;
    EXPECT_EQ(MetricTitle(s), "Pearson");
    s.Settings.TestSetMode = true;
    EXPECT_EQ(MetricTitle(s), "Test/Data RMSE");
}

}  // namespace
}  // namespace velmora
