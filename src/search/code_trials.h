// The trials of one position of the model — one factor of one term, tried under every code of a
// range — as the iterated search and Auto Expand make them: on every core.
//
// A trial's column and fit depend only on its code, the term's other factors and the other
// design columns, none of which the search changes while it walks one position's codes. So the
// codes are fitted speculatively, a batch at a time on the worker pool (each worker evaluating
// the code's column through the store, forming the term's column and fitting it against the kept
// products of the others), and the search then takes the results one by one in ascending code
// order, exactly as if it had fitted each code when it came to it: the same trials, the same
// numbers, the same acceptances, pumps and progress, whatever the number of threads. An accepted
// code changes none of those inputs either, so the rest of the batch stays valid after it.
//
// Most trials cannot beat the best SSE. A trial bounds its SSE from below before forming its
// predictions (IncrementalFit::FitTrial); one whose bound already fails the acceptance screen is
// handed to the search as such and never made the current trial, and the decision is taken in
// code order on the search's BestSSE as it stands, so it does not depend on the batches either.
//
// A batch gives each worker a few milliseconds of trials (one trial per worker on large data),
// so that the window is pumped about as often as when the codes were fitted one after the other.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "data/session.h"
#include "engine/incremental_fit.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"
#include "search/code_column_store.h"

namespace velmora {

class CodeTrials {
  public:
    CodeTrials(ThreadPool& pool, CodeColumnStore& store, IncrementalFit& fit);
    ~CodeTrials();
    CodeTrials(const CodeTrials&) = delete;
    CodeTrials& operator=(const CodeTrials&) = delete;

    // While trials run on the pool the window is polled with `interrupt.pump`, and once
    // `*interrupt.abort` is set no further trial begins (see Run). None by default.
    void SetInterrupt(VifInterrupt interrupt) { interrupt_ = std::move(interrupt); }

    // The position: design column t is the product, in order from 1.0, of the factor columns
    // `factors` (values by row, slot 0 unused; they must stay put during Run), factor k (1-based)
    // replaced by the code tried on data column `col`.
    void SetPosition(int32_t t, std::vector<const Real*> factors, int32_t k, int32_t col);

    // The most codes fitted in one batch: a few milliseconds of trials per worker, and at least
    // one trial per worker.
    static int32_t BatchSize(const Session& s, const ThreadPool& pool);

    // A run's values stay within one memory budget, `total` (CodeColumnStore::kBudget): the
    // fit's kept products of a design of P columns, the work space of the trials on every worker
    // (each with the column of its code and the term's column), the store's data column and its
    // tables, and the term being worked on. What remains of it is the store's, for the columns it
    // keeps; nothing when those take it all.
    static std::size_t StoreBudget(const Session& s, const ThreadPool& pool, int32_t P,
                                   std::size_t total = CodeColumnStore::kBudget);
    // The bytes of the trials' own work space (beside the store and the fit).
    std::size_t WorkBytes() const;

    // Tries codes lo..hi in ascending order, handing each one to `apply` in that order with
    // whether it can pass the acceptance screen. One that can (and the first of the run in any
    // case) first becomes the search's current trial: the design column and the screening fit in
    // the model and the statistics, as IncrementalFit::TakeTrial leaves them. One whose SSE is
    // proved not below BestSSE (BeatsBestSSE fails on its bound) cannot pass: the session keeps
    // the trial before it. Stops when apply returns false, at a failed trial (its column could
    // not be evaluated or its fit threw), which is not handed on, or at a trial left unfitted
    // because the interrupt's abort flag was set, which the caller then finds set. Returns false
    // when a failed trial ended it.
    bool Run(Session& s, int32_t lo, int32_t hi,
             const std::function<bool(int32_t code, bool canPass)>& apply);

    // For `apply`, of a trial that can pass: the code's column of the tried factor and the term's
    // column, rows 1..ObsCount.
    const Real* FactorValues() const;
    const Real* TermValues() const;

  private:
    struct Result;
    void FitBatch(const Session& s, int32_t first, int32_t count);
    void FitOne(const Session& s, int32_t index, int worker);
    void Take(Session& s);

    ThreadPool& pool_;
    CodeColumnStore& store_;
    IncrementalFit& fit_;
    VifInterrupt interrupt_;
    int32_t t_ = 0, k_ = 1, col_ = 0;
    std::vector<const Real*> factors_;
    std::vector<std::unique_ptr<Result>> results_;
    std::vector<std::unique_ptr<TrialWork>> work_;
    int32_t current_ = -1;
    Real sseLimit_ = 0;  // BestSSE as the batch began: the trials' screening limit
};

}  // namespace velmora
