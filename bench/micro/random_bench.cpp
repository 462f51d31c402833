// W2: the Random search, 500 iterations with one candidate slot per pool thread, on seeded data:
// P = 9 (n = 2000) and P = 21 (n = 5000), family 0, predictors uniform in [1, 10],
// y = 3 + 2·√x1 + 0.5·ln x2 + 1.5/x3 + 0.2·x4² + noise, start model a0 + one identity term per
// predictor (fitted and listed, as an import leaves it). The size of a usual curve fit, P = 4
// (n = 200, without the x4 term), runs 20000 iterations: its fits take some microseconds, so
// there the cost of handing the candidates to the pool shows.
//
// Each iteration fits T candidates at once, so a perfect pool would keep the time per run
// constant as T grows: "efficiency" is the candidate rate at T threads over T times the rate at
// one thread (needs the 1-thread run of the same size first, as registered).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>

#include "data/session.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "headless_search_host.h"
#include "search/model_list.h"
#include "search/random_search.h"
#include "search/search_frame.h"

namespace {

using namespace velmora;

int32_t Iterations(int32_t rows) { return rows <= 500 ? 20000 : 500; }

std::unique_ptr<Session> MakeW2(int32_t rows, int32_t P, int threads, ThreadPool& pool) {
    auto session = std::make_unique<Session>();
    Session& s = *session;
    std::mt19937_64 rng(20240612u + static_cast<unsigned>(P));
    std::uniform_real_distribution<double> ux(1.0, 10.0);
    std::normal_distribution<double> noise(0.0, 0.05);
    DataSet& d = s.Data;
    const int32_t cols = P;  // the constant column and P - 1 predictors
    d.ObsCount = d.TrainCount = rows;
    d.ColCount = d.DataColCount = cols;
    d.YName = "y";
    d.DataTable.resize(rows + 1, cols + 1, 0.0L);
    d.YValues.assign(rows + 1, 0.0L);
    d.Weights.assign(rows + 1, 1.0L);
    for (int32_t i = 1; i <= rows; ++i) {
        d.DataTable(i, 1) = 1;
        for (int32_t c = 2; c <= cols; ++c) d.DataTable(i, c) = ux(rng);
        auto x = [&](int c) { return static_cast<double>(d.DataTable(i, c + 1)); };
        d.YValues[i] = 3 + 2 * std::sqrt(x(1)) + 0.5 * std::log(x(2)) + 1.5 / x(3) +
                       (cols > 4 ? 0.2 * x(4) * x(4) : 0.0) + noise(rng);
    }
    for (int32_t c = 1; c <= cols; ++c) {
        Real lo = d.DataTable(1, c), hi = lo;
        for (int32_t i = 2; i <= rows; ++i) {
            lo = std::min(lo, d.DataTable(i, c));
            hi = std::max(hi, d.DataTable(i, c));
        }
        d.ColMin[c] = lo;
        d.ColMax[c] = hi;
        d.ColumnNames[c] = c == 1 ? "1" : "x" + std::to_string(c - 1);
    }
    s.Stats.YPredicted.assign(rows + 1, 0.0L);

    CurrentModel& m = s.Model;
    m.CoefCount = P;
    m.FirstCoef = 1;
    m.CoefDim = P + 1;
    m.TermVars.resize(P + 2, cols + 2, 0);
    m.TermFuncs.resize(P + 2, cols + 2, 0);
    m.TermLocked.assign(P + 2, 0);
    m.DesignX.resize(rows + 1, P + 1, 0.0L);
    for (int32_t k = 1; k <= P; ++k) {
        m.TermVars(k, 0) = 1;
        m.TermVars(k, 1) = k;
        m.TermVars(k, 2) = k;
        m.TermFuncs(k, 0) = 1;
        for (int32_t i = 1; i <= rows; ++i) m.DesignX(i, k) = d.DataTable(i, k);
    }
    s.Settings.SearchOption = 0;
    s.Settings.ThreadCount = threads;
    s.Rng.seed(777);
    FitModel(s, true, true);
    AddModelToList(s, pool);
    s.List.ModelId = 1;
    return session;
}

std::map<std::pair<int, int>, double>& OneThreadRates() {
    static std::map<std::pair<int, int>, double> rates;
    return rates;
}

void BM_RandomSearch(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    const auto P = static_cast<int32_t>(state.range(1));
    const auto threads = static_cast<int>(state.range(2));
    ThreadPool pool(threads);
    int64_t fits = 0;
    double seconds = 0;
    int32_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = MakeW2(rows, P, threads, pool);
        bench::HeadlessSearchHost host(*s, pool);
        host.maxIterations = Iterations(rows);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        RandomSearch(*s, host, SearchSender::FindBtn2);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        fits += host.fits;
        found += s->List.ModelCount - 1;
    }
    const double rate = static_cast<double>(fits) / seconds;
    auto& base = OneThreadRates()[{rows, P}];
    if (threads == 1) base = rate;
    state.counters["threads"] = threads;
    state.counters["fits_per_s"] = rate;
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    if (base > 0) state.counters["efficiency"] = rate / (threads * base);
}

// The candidate batches alone (draw, fit on the pool, choose), as many as the search runs, after
// the factor columns have been kept (warm = 1) or with nothing kept (warm = 0): the scaling of the
// pool part without the warm-up of the kept columns, which favours the runs that fit more
// candidates.
void BM_RandomCandidates(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    const auto P = static_cast<int32_t>(state.range(1));
    const auto threads = static_cast<int>(state.range(2));
    const bool warm = state.range(3) != 0;
    ThreadPool pool(threads);
    auto s = MakeW2(rows, P, threads, pool);
    SizeRandomSlots(*s, threads);
    RandomCandidateFitter fitter(*s, warm ? kRandomColumnCacheBytes : 0);
    if (warm)
        for (int k = 0; k < 400; ++k) {
            DrawRandomCandidates(*s, threads);
            fitter.FitAll(*s, pool, threads);
        }
    const int32_t iterations = Iterations(rows);
    int64_t fits = 0;
    for (auto _ : state) {
        for (int k = 0; k < iterations; ++k) {
            DrawRandomCandidates(*s, threads);
            fitter.FitAll(*s, pool, threads);
            benchmark::DoNotOptimize(ChooseRandomWinner(*s, threads));
        }
        fits += static_cast<int64_t>(iterations) * threads;
    }
    state.counters["fits_per_s"] =
        benchmark::Counter(static_cast<double>(fits), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

BENCHMARK(BM_RandomSearch)
    ->ArgNames({"n", "P", "T"})
    ->ArgsProduct({{200}, {4}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSearch)
    ->ArgNames({"n", "P", "T"})
    ->ArgsProduct({{2000}, {9}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSearch)
    ->ArgNames({"n", "P", "T"})
    ->ArgsProduct({{5000}, {21}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomCandidates)
    ->ArgNames({"n", "P", "T", "warm"})
    ->ArgsProduct({{200}, {4}, {1, 2, 4, 8}, {1}})
    ->ArgsProduct({{2000}, {9}, {1, 2, 4, 8}, {0, 1}})
    ->ArgsProduct({{5000}, {21}, {1, 2, 4, 8}, {1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
