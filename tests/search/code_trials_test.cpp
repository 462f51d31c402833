#include "search/code_trials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "../engine/engine_fixture.h"
#include "catalogue/base_funcs.h"
#include "engine/fit_model.h"

namespace velmora {
namespace {

// Every code on every position of a model on data of some thousands of rows, as the iterated
// search tries them, with a budget for the run's values of a few dozen columns: the fit's kept
// products, the trials' work space and the store together stay within it, on one thread or
// several.
TEST(CodeTrials, ARunsValuesStayWithinOneBudget) {
    const int32_t N = 20'000;
    RealVec x1, x2, x3, y;
    for (int32_t i = 0; i < N; ++i) {
        x1.push_back(1 + 0.00045L * i);
        x2.push_back(0.5L + std::fmod(i * 0.618L, 9.0L));
        x3.push_back(2 + std::fmod(i * 0.414L, 3.0L));
        y.push_back(2 + 3 * x1.back() * x1.back() + std::log(x2.back()) + 1 / x3.back());
    }
    const std::size_t column = (N + 1) * sizeof(Real);
    const std::size_t total = 100 * column;
    for (const int threads : {1, 4}) {
        Session s;
        engine_test::FillDataSet(s, {x1, x2, x3}, y);
        engine_test::SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, true);
        FitModel(s, false, true);
        s.Run.BestSSE = s.Stats.SSE;
        ThreadPool pool(threads);
        IncrementalFit fit;
        fit.Reset(s);
        CodeColumnStore store(s, CodeTrials::StoreBudget(s, pool, s.Model.CoefCount, total));
        CodeTrials trials(pool, store, fit);
        CodeRange range;
        for (int32_t t = 2; t <= s.Model.CoefCount; ++t) {
            BaseFuncRange(s, t, range);
            trials.SetPosition(t, {nullptr}, 1, t);
            int32_t tried = 0;
            EXPECT_TRUE(trials.Run(s, range.First, range.Last, [&](int32_t, bool) {
                ++tried;
                return true;
            }));
            EXPECT_EQ(tried, range.Last - range.First + 1);
            const std::size_t held = fit.Bytes() + store.Bytes() + trials.WorkBytes();
            EXPECT_LE(held, total)
                << threads << " threads, term " << t << ": " << held / column << " columns";
        }
        EXPECT_GT(store.KeptColumns(), 0u) << threads;
    }
}

}  // namespace
}  // namespace velmora
