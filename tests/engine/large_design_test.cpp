// A design large enough that its cross products are formed on the pool: every result must be the
// one-thread result bit for bit, whatever the number of threads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/design_products.h"
#include "engine/fit_model.h"
#include "engine/sensitivity.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"
#include "engine_fixture.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::Term;

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

// 7000 rows (500 of them test rows), 9 predictors, 18 terms (each predictor and its square).
void LoadLarge(Session& s, bool withA0, bool weighted) {
    constexpr int kRows = 7000, kCols = 9;
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(0.5, 4.0);
    std::normal_distribution<double> noise(0, 0.2);
    std::vector<RealVec> x(kCols, RealVec(kRows));
    RealVec y(kRows), w;
    for (int i = 0; i < kRows; ++i) {
        Real v = 1.5;
        for (int c = 0; c < kCols; ++c) {
            x[c][i] = u(rng);
            v += (c % 3 + 1) * x[c][i] - 0.1 * x[c][i] * x[c][i];
        }
        y[i] = v + noise(rng);
    }
    if (weighted)
        for (int i = 0; i < kRows; ++i) w.push_back(0.5 + (i % 7) * 0.25);
    FillDataSet(s, x, y, w, /*testCount=*/500);
    std::vector<Term> terms;
    for (int32_t c = 2; c <= kCols + 1; ++c) {
        terms.push_back({{c, 0}});
        terms.push_back({{c, 1}});
    }
    engine_test::SetModel(s, terms, withA0);
}

TEST(LargeDesign, ProductsOnThePoolGiveTheOneThreadFitAndSensitivities) {
    for (const bool withA0 : {true, false})
        for (const bool weighted : {false, true}) {
            Session one;
            LoadLarge(one, withA0, weighted);
            ASSERT_TRUE(WorthFormingOnPool(one.Data.TrainCount, one.Model.CoefCount));
            FitModel(one, true, true);
            ComputeSensitivity(one);
            const int32_t P = one.Model.CoefCount;
            for (const int threads : {2, 3, 8}) {
                ThreadPool pool(threads);
                Session s;
                LoadLarge(s, withA0, weighted);
                FitModel(s, true, true, &pool);
                ComputeSensitivity(s, &pool);
                const auto where = ::testing::Message()
                                   << "a0 " << withA0 << ", weighted " << weighted << ", "
                                   << threads << " threads";
                for (int32_t k = one.Model.FirstCoef; k <= P; ++k) {
                    EXPECT_TRUE(SameBits(s.Model.Coef[k], one.Model.Coef[k]))
                        << where << ", a" << k - 1;
                    EXPECT_TRUE(SameBits(s.Model.XtWY[k], one.Model.XtWY[k])) << where;
                }
                for (int32_t k = 2; k <= P; ++k)
                    EXPECT_TRUE(SameBits(s.Stats.SARmse[k], one.Stats.SARmse[k])) << where;
                EXPECT_TRUE(SameBits(s.Stats.SSE, one.Stats.SSE)) << where;
                EXPECT_TRUE(SameBits(s.Stats.TestRMSE, one.Stats.TestRMSE)) << where;
                EXPECT_TRUE(SameBits(s.Stats.FComputed, one.Stats.FComputed)) << where;
            }
        }
}

// The VIFs, sensitivities and refits take the products the fit kept only while the design, y and
// the weights are those they were formed from; a changed cell, weight or y value forms them anew.
TEST(LargeDesign, KeptProductsServeOnlyTheDesignTheyWereFormedFrom) {
    ThreadPool pool(4);
    auto fresh = [&](Session& s) {  // the statistics formed from the rows, nothing kept
        s.Products.valid = false;
        ComputeVIFs(s, pool);
        ComputeSensitivity(s, &pool);
    };
    auto expectSame = [](const Session& a, const Session& b, const char* what) {
        for (int32_t k = 2; k <= a.Model.CoefCount; ++k) {
            EXPECT_TRUE(SameBits(a.Stats.VIF[k], b.Stats.VIF[k])) << what << ", VIF " << k;
            EXPECT_TRUE(SameBits(a.Stats.SARmse[k], b.Stats.SARmse[k])) << what << ", SA " << k;
        }
    };
    enum Change { kNone, kCell, kWeight, kY };
    for (const Change change : {kNone, kCell, kWeight, kY}) {
        Session kept, reference;
        for (Session* s : {&kept, &reference}) {
            LoadLarge(*s, true, true);
            FitModel(*s, true, true, &pool);
            ASSERT_TRUE(s->Products.valid);
            switch (change) {
                case kCell:
                    s->Model.DesignX(4321, 7) *= 1.5L;
                    break;
                case kWeight:
                    s->Data.Weights[17] = 3;
                    break;
                case kY:
                    s->Data.YValues[6000] += 1;
                    break;
                case kNone:
                    break;
            }
        }
        ComputeVIFs(kept, pool);
        ComputeSensitivity(kept, &pool);
        fresh(reference);
        const char* what = change == kNone ? "unchanged" : "changed";
        expectSame(kept, reference, what);
        // A refit takes the kept products only for the design they came from.
        FitModel(kept, true, true, &pool);
        reference.Products.valid = false;
        FitModel(reference, true, true, &pool);
        for (int32_t k = 1; k <= kept.Model.CoefCount; ++k)
            EXPECT_TRUE(SameBits(kept.Model.Coef[k], reference.Model.Coef[k]))
                << what << ", a" << k - 1;
        EXPECT_TRUE(SameBits(kept.Stats.SSE, reference.Stats.SSE)) << what;
    }
}

// Every pair against the correlation formed on its own, on the large design (ranges on the pool)
// and on a small one with a constant column, zero weights and an aliased term.
TEST(LargeDesign, CorrelationMatrixGivesEveryPairsOwnCorrelation) {
    auto expectPairs = [](Session& s, ThreadPool* pool, const char* what) {
        const Matrix r = WeightedCorrelationMatrix(s, pool);
        const int32_t V = s.Model.CoefCount - 1;
        for (int32_t a = 0; a <= V; ++a)
            for (int32_t b = 0; b <= V; ++b)
                EXPECT_TRUE(SameBits(r(a, b), WeightedCorrelation(s, a, b)))
                    << what << " (" << a << ", " << b << ")";
    };
    ThreadPool pool(3);
    Session large;
    LoadLarge(large, true, true);
    expectPairs(large, &pool, "large");
    expectPairs(large, &pool, "large, kept");
    large.Model.DesignX(2500, 5) += 0.25L;  // the kept matrix no longer serves
    expectPairs(large, &pool, "large, changed");

    Session small;
    FillDataSet(small, {{1, 2, 3, 4, 5, 6}, {7, 7, 7, 7, 7, 7}, {2, 4, 6, 8, 10, 12}},
                {1.5, 2.5, 2.0, 4.5, 5.0, 7.5}, {1, 0, 2, 1, 0, 3});
    engine_test::SetModel(small, {{{2, 0}}, {{3, 0}}, {{4, 0}}, {{2, 1}}}, true);
    expectPairs(small, &pool, "small");
    expectPairs(small, nullptr, "small, one thread");
}

}  // namespace
}  // namespace velmora
