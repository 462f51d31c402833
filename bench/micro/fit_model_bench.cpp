// FitModel(false, true), the per-candidate fit of the searches, and the statistics of the end
// refresh (VIFs on one thread, sensitivities) on seeded random data: n training rows (no test
// set), P terms with a0, unit-ish weights.
#include <benchmark/benchmark.h>

#include <random>

#include "data/session.h"
#include "engine/fit_model.h"
#include "engine/sensitivity.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"

namespace {

using velmora::Real;
using velmora::Session;

// Fills the Session directly, without an import: n training rows, no test set, and P coefficients,
// with column 1 as the constant. Arrays are 1-based, so they are sized n + 1. The seed depends on
// n and P, so each size gets its own repeatable data. For n = 2000 and P = 9, the seed is 12345 +
// 62000 + 9 = 74354.
void BuildSession(Session& s, int32_t n, int32_t P) {
    std::mt19937_64 rng(12345u + static_cast<unsigned>(n) * 31u + static_cast<unsigned>(P));
    std::uniform_real_distribution<double> u(-10.0, 10.0), uw(0.5, 1.5);
    auto& d = s.Data;
    d.ObsCount = n;
    d.TrainCount = n;
    d.TestCount = 0;
    d.ColCount = d.DataColCount = P;
    d.YName = "y";
    d.YValues.assign(static_cast<size_t>(n + 1), 0.0L);
    d.Weights.assign(static_cast<size_t>(n + 1), 0.0L);
    s.Stats.YPredicted.assign(static_cast<size_t>(n + 1), 0.0L);
    auto& m = s.Model;
    m.CoefCount = P;
    m.FirstCoef = 1;
    m.DesignX.resize(static_cast<size_t>(n + 1), static_cast<size_t>(P + 1), 0.0L);
    m.TermVars.resize(static_cast<size_t>(P + 3), static_cast<size_t>(P + 2), 0);
    m.TermFuncs.resize(static_cast<size_t>(P + 3), static_cast<size_t>(P + 2), 0);
    m.TermLocked.assign(static_cast<size_t>(P + 3), 0);
    // Term 1 keeps zeroed descriptors; only its design column is set to 1 in the row loop.
    for (int32_t k = 2; k <= P; ++k) {
        d.ColumnNames[static_cast<size_t>(k)] = "x" + std::to_string(k - 1);
        m.TermVars(k, 0) = 1;
        m.TermVars(k, 1) = k;
        m.TermVars(k, 2) = k;
        m.TermFuncs(k, 0) = 1;
    }
    for (int32_t i = 1; i <= n; ++i) {
        m.DesignX(i, 1) = 1;
        Real y = 3;
        for (int32_t k = 2; k <= P; ++k) {
            const Real x = u(rng);
            m.DesignX(i, k) = x;
            // The factor (k % 3 - 1) * 0.5 cycles through the columns: k = 2 gives +0.5, k = 3
            // gives -0.5 and k = 4 gives 0. Every third predictor therefore has no effect on y.
            y += x * (k % 3 - 1) * 0.5L;
        }
        // The added noise lies in [-1, 1].
        d.YValues[i] = y + u(rng) * 0.1;
        // Weights are drawn uniformly from [0.5, 1.5], so they are never zero.
        d.Weights[i] = uw(rng);
    }
    s.Settings.SearchOption = 0;
    s.Settings.TestSetMode = false;
}

void BM_FitModelSolve(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const auto P = static_cast<int32_t>(state.range(1));
    Session s;
    BuildSession(s, n, P);
    // This call is not timed.
    velmora::FitModel(s, false, true);  // sizes reached: later calls allocate nothing
    for (auto _ : state) {
        velmora::FitModel(s, false, true);
        benchmark::DoNotOptimize(s.Stats.SSE);
    }
    state.counters["rows"] = n;
    state.counters["P"] = P;
    // One item is one fit, so the items rate is fits per second.
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FitModelSolve)
    ->Args({2000, 9})
    ->Args({200, 20})
    ->Args({50000, 5})
    ->Unit(benchmark::kMicrosecond);

void BM_ComputeVIFs(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const auto P = static_cast<int32_t>(state.range(1));
    Session s;
    BuildSession(s, n, P);
    // A ThreadCount of 1 together with a one-thread pool keeps the VIF work on a single thread.
    // The scratch is reused across iterations.
    s.Settings.ThreadCount = 1;
    // The VIFs and sensitivities are computed on a model fitted once before the timed loop.
    velmora::FitModel(s, true, true);
    velmora::ThreadPool pool(1);
    velmora::VifScratch scratch;
    for (auto _ : state) {
        velmora::ComputeVIFs(s, pool, scratch);
        benchmark::DoNotOptimize(s.Stats.VIFMax);
    }
    state.counters["rows"] = n;
    state.counters["P"] = P;
}

BENCHMARK(BM_ComputeVIFs)->Args({2000, 9})->Args({300000, 31})->Unit(benchmark::kMillisecond);

void BM_ComputeSensitivity(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const auto P = static_cast<int32_t>(state.range(1));
    Session s;
    BuildSession(s, n, P);
    velmora::FitModel(s, true, true);
    for (auto _ : state) {
        velmora::ComputeSensitivity(s);
        benchmark::DoNotOptimize(s.Stats.SARmse.data());
    }
    state.counters["rows"] = n;
    state.counters["P"] = P;
}

BENCHMARK(BM_ComputeSensitivity)
    ->Args({2000, 9})
    ->Args({300000, 31})
    ->Unit(benchmark::kMillisecond);

}  // namespace
