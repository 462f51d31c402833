// The searches on seeded data, counting candidate fits per second of one thread.
//
// W1: the Randomly Iterated Search, one loop, family 0 or 2 (Arg), n = 2000 rows, 8 predictors
//     uniform in [1, 10], y = 3 + 2·√x1 + 0.5·ln x2 + 1.5/x3 + noise, start model a0 + 8 identity
//     terms.
// W3: the same data with 20 user formulas (option 6): Auto Expand, then Auto Reduce with VIFs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "catalogue/user_formulas.h"
#include "data/session.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/incremental_fit.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"
#include "headless_search_host.h"
#include "search/auto_expand.h"
#include "search/auto_reduce.h"
#include "search/code_columns.h"
#include "search/iterated_search.h"
#include "search/model_list.h"

namespace {

using namespace velmora;

constexpr int32_t kRows = 2000;
constexpr int32_t kPredictors = 8;

// The data set and its initial model as the import leaves them: fitted, listed as model 1.
std::unique_ptr<Session> MakeW1(int32_t option, ThreadPool& pool, int32_t threads = 1) {
    auto session = std::make_unique<Session>();
    Session& s = *session;
    std::mt19937_64 rng(20240611u);
    std::uniform_real_distribution<double> ux(1.0, 10.0);
    std::normal_distribution<double> noise(0.0, 0.05);
    DataSet& d = s.Data;
    const int32_t cols = 1 + kPredictors;
    d.ObsCount = d.TrainCount = kRows;
    d.ColCount = d.DataColCount = cols;
    d.YName = "y";
    d.DataTable.resize(kRows + 1, cols + 1, 0.0L);
    d.YValues.assign(kRows + 1, 0.0L);
    d.Weights.assign(kRows + 1, 0.0L);
    for (int32_t i = 1; i <= kRows; ++i) {
        d.DataTable(i, 1) = 1;
        for (int32_t c = 2; c <= cols; ++c) d.DataTable(i, c) = ux(rng);
        const double x1 = static_cast<double>(d.DataTable(i, 2));
        const double x2 = static_cast<double>(d.DataTable(i, 3));
        const double x3 = static_cast<double>(d.DataTable(i, 4));
        d.YValues[i] = 3 + 2 * std::sqrt(x1) + 0.5 * std::log(x2) + 1.5 / x3 + noise(rng);
        d.Weights[i] = 1;
    }
    for (int32_t c = 1; c <= cols; ++c) {
        Real lo = d.DataTable(1, c), hi = lo;
        for (int32_t i = 2; i <= kRows; ++i) {
            lo = std::min(lo, d.DataTable(i, c));
            hi = std::max(hi, d.DataTable(i, c));
        }
        d.ColMin[c] = lo;
        d.ColMax[c] = hi;
        if (c >= 2) d.ColumnNames[c] = "x" + std::to_string(c - 1);
    }
    s.Stats.YPredicted.assign(kRows + 1, 0.0L);
    s.Settings.SearchOption = option;
    s.Settings.ThreadCount = threads;
    s.Settings.TestSetMode = false;
    if (option == 6) {
        UserFunctionCollection& uf = s.UserFunctions;
        InitUserFunctionSlots(uf);
        const char* more[] = {"sqrt(q)", "ln(q)",     "1/q",       "1/q^2",  "exp(q/10)",
                              "q*ln(q)", "sqrt(q)*q", "1/sqrt(q)", "ln(q)^2"};
        for (int k = 0; k < 9; ++k) uf.UserFuncs[static_cast<size_t>(11 + k)] = more[k];
        uf.UserFuncTop = 19;
    }

    CurrentModel& m = s.Model;
    const int32_t P = cols;
    m.CoefCount = P;
    m.FirstCoef = 1;
    m.TermVars.resize(P + 1, cols + 2, 0);
    m.TermFuncs.resize(P + 1, cols + 2, 0);
    m.TermLocked.assign(P + 1, 0);
    m.DesignX.resize(kRows + 1, P + 1, 0.0L);
    for (int32_t k = 1; k <= P; ++k) {
        m.TermVars(k, 0) = m.TermFuncs(k, 0) = 1;
        m.TermVars(k, 1) = k;
        m.TermVars(k, 2) = k;
        for (int32_t i = 1; i <= kRows; ++i) m.DesignX(i, k) = d.DataTable(i, k);
    }
    FitModel(s, true, true);
    ComputeCoefStats(s);
    ComputeVIFs(s, pool);
    AddModelToList(s, pool);
    s.Run.BestSSE = s.Stats.SSE;
    s.Run.BestR = s.Stats.PearsonR;
    s.Rng.seed(7);
    return session;
}

void BM_W1_IteratedOneLoop(benchmark::State& state) {
    ThreadPool pool(static_cast<int>(state.range(1)));
    int64_t fits = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = MakeW1(static_cast<int32_t>(state.range(0)), pool,
                        static_cast<int32_t>(state.range(1)));
        bench::HeadlessSearchHost host(*s, pool);
        host.maxPasses = 1;
        state.ResumeTiming();
        const auto t0 = SearchHost::Clock::now();
        RandomlyIteratedSearch(*s, host, SearchSender::FindBtn);
        seconds += std::chrono::duration<double>(SearchHost::Clock::now() - t0).count();
        fits += host.fits;
    }
    state.counters["fits"] = static_cast<double>(fits) / static_cast<double>(state.iterations());
    state.counters["fits_per_second"] = static_cast<double>(fits) / seconds;
}
// Args: family, worker threads (the trial columns of a factor are made ahead on them).
BENCHMARK(BM_W1_IteratedOneLoop)
    ->Args({0, 1})
    ->Args({2, 1})
    ->Args({0, 8})
    ->Args({2, 8})
    ->Unit(benchmark::kMillisecond);

// The whole search, loops until the gain rule ends it: the later loops find their trial columns
// kept from the first.
void BM_W1_IteratedToTheEnd(benchmark::State& state) {
    ThreadPool pool(1);
    int64_t fits = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = MakeW1(0, pool);
        bench::HeadlessSearchHost host(*s, pool);
        state.ResumeTiming();
        const auto t0 = SearchHost::Clock::now();
        RandomlyIteratedSearch(*s, host, SearchSender::FindBtn);
        seconds += std::chrono::duration<double>(SearchHost::Clock::now() - t0).count();
        fits += host.fits;
    }
    state.counters["fits"] = static_cast<double>(fits) / static_cast<double>(state.iterations());
    state.counters["fits_per_second"] = static_cast<double>(fits) / seconds;
}
BENCHMARK(BM_W1_IteratedToTheEnd)->Unit(benchmark::kMillisecond);

void BM_W3_ExpandThenReduce(benchmark::State& state) {
    ThreadPool pool(1);
    int64_t fits = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = MakeW1(6, pool);
        s->Settings.OptComputeVIF = true;
        bench::HeadlessSearchHost host(*s, pool);
        state.ResumeTiming();
        const auto t0 = SearchHost::Clock::now();
        AutoExpand(*s, host, SearchSender::AddBtn);
        AutoReduce(*s, host, SearchSender::RemoveBtn);
        seconds += std::chrono::duration<double>(SearchHost::Clock::now() - t0).count();
        fits += host.fits;
    }
    state.counters["fits"] = static_cast<double>(fits) / static_cast<double>(state.iterations());
    state.counters["fits_per_second"] = static_cast<double>(fits) / seconds;
}
BENCHMARK(BM_W3_ExpandThenReduce)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The parts of one iterated-search trial on W1: the fit after one changed column, and the
// statistics alone.
// W1's start model with its products kept, and column 5 of its design (rows 1..n) to try.
struct W1Trial {
    ThreadPool pool{1};
    std::unique_ptr<Session> s = MakeW1(0, pool);
    IncrementalFit fit;
    RealVec column;
    W1Trial() : column(kRows + 1) {
        fit.Reset(*s);
        for (int32_t i = 1; i <= kRows; ++i) column[i] = s->Model.DesignX(i, 5);
    }
};

void BM_W1_ColumnFit(benchmark::State& state) {
    W1Trial w;
    for (auto _ : state) {
        FitModelWithColumn(*w.s, w.fit, 5, w.column.data());
        benchmark::DoNotOptimize(w.s->Stats.SSE);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_W1_ColumnFit)->Unit(benchmark::kMicrosecond);

void BM_W1_StatisticsOnly(benchmark::State& state) {
    ThreadPool pool(1);
    auto s = MakeW1(0, pool);
    for (auto _ : state) {
        FitModel(*s, false, false);
        benchmark::DoNotOptimize(s->Stats.SSE);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_W1_StatisticsOnly)->Unit(benchmark::kMicrosecond);

// The screening fit of one trial (one changed column, coefficients, SSE).
void BM_W1_ScreenedTrial(benchmark::State& state) {
    W1Trial w;
    for (auto _ : state) {
        w.fit.Screen(*w.s, 5, w.column.data());
        benchmark::DoNotOptimize(w.s->Stats.SSE);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_W1_ScreenedTrial)->Unit(benchmark::kMicrosecond);

// The same trial when its SSE bound shows it cannot beat the best: no predictions formed.
void BM_W1_TrialBelowTheBest(benchmark::State& state) {
    W1Trial w;
    TrialWork work;
    TrialFit trial;
    w.fit.BeginTrials(*w.s, 5);
    for (auto _ : state) {
        w.fit.FitTrial(*w.s, 5, w.column.data(), work, trial, 0);
        benchmark::DoNotOptimize(trial.sseBound);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_W1_TrialBelowTheBest)->Unit(benchmark::kMicrosecond);

// One column of 2000 rows under every code of the family (Arg): the trial columns of one term.
void BM_W1_CodeColumns(benchmark::State& state) {
    ThreadPool pool(1);
    auto s = MakeW1(static_cast<int32_t>(state.range(0)), pool);
    RealVec xs(kRows), out(kRows);
    for (int32_t r = 1; r <= kRows; ++r) xs[r - 1] = s->Data.DataTable(r, 2);
    const FamilyTable* f = FamilyRows(s->Settings.SearchOption);
    for (auto _ : state) {
        CodeColumnEvaluator eval(*s);
        eval.SetColumn(xs);
        for (int32_t c = f->first; c <= f->last; ++c) eval.Values(c, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (f->last - f->first + 1));
}
BENCHMARK(BM_W1_CodeColumns)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
