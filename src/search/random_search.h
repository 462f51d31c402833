// The Random Search (FindBtn2, Find2): keeps the terms of the current model and replaces all their
// codes at once by random ones. Every iteration draws one set of codes per candidate slot, fits
// the slots on the worker pool, takes the best slot and lists it when it passes the acceptance
// test. With an Advanced sender (FindBtn3, Find3) it is the first phase of the Advanced search
// and stops when Settings.FirstPhaseSeconds have passed.
//
// The draws and the choice of the winner run on the calling thread from Session::Rng in slot
// order; the workers only fit, each writing its own slot. So for a given seed and slot count
// (Settings.ThreadCount) the models found do not depend on how many threads the pool has or on
// which thread fits which slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/base_funcs.h"
#include "data/session.h"
#include "engine/linalg.h"
#include "engine/thread_pool.h"
#include "search/search_frame.h"

namespace velmora {

// The fixed text of Label1 outside Advanced mode.
inline constexpr const char* kRandomFinishHint = "Press [Esc] to finish search";
// An SSE at or below this ends the search: nothing can improve on it in a useful way.
inline constexpr Real kNearPerfectSSE = 1e-7L;

// The command. maxIterations > 0 ends the run after that many iterations as if its time were up
// (the harness's limit); 0 leaves Esc, a near-perfect fit and, in Advanced mode, the time.
// The candidates run on host.Pool() at whatever size it has; their number is RandomSlotCount.
void RandomSearch(Session& s, SearchHost& host, SearchSender sender, int32_t maxIterations = 0);

// "5 seconds", "1 minute and 0 seconds", "1 hour, 0 minutes and 0 seconds",
// "1 day, 1 hour, 1 minute and 1 second": the parts chosen by the size of `seconds`.
std::string DurationText(int32_t seconds);

// The number of candidate slots: Settings.ThreadCount within 1..ThreadPool::kMaxThreads.
int32_t RandomSlotCount(const Session& s);

// Sizes CandTermFuncs, CandSSE, CandMinAbsCoef, CandidateCoef and WinnerTermFuncs for `slots`
// slots (1..slots; slot 0 unused) and the current model, keeping what fits.
void SizeRandomSlots(Session& s, int32_t slots);

// CandTermFuncs[c][j][k] for every slot c, term j = 2..P and factor k: a locked term keeps its
// codes; otherwise a code drawn from the range of the term's first column, replaced by a second
// draw from 0..PowerOnlyCodeLimit while that limit is on. Drawn in slot, term, factor order.
void DrawRandomCandidates(Session& s, int32_t slots);

// The winning slot: of the slots whose smallest coefficient magnitude exceeds MinCoefValue and
// whose SSE is a number, the one with the lowest SSE (the lower slot on equal SSEs). 0 when no
// slot qualifies: a slot with a failed or not-a-number fit never wins.
int32_t ChooseRandomWinner(const Session& s, int32_t slots);

// The fit of one slot on one worker, writing only that slot's CandSSE, CandMinAbsCoef and
// CandidateCoef.
using RandomSlotFit = std::function<void(int32_t slot, int worker)>;

// Runs fit(slot, worker) for slots 1..slots on the pool. A slot whose fit throws is marked
// failed: CandMinAbsCoef 0, CandSSE and its coefficients NaN, so nothing of an earlier
// iteration survives in it. Run.WorkerStartCount ends as `slots`, Run.WorkerDoneCount as the
// number of slots finished, failed ones included.
void FitRandomSlotsWith(Session& s, ThreadPool& pool, int32_t slots, const RandomSlotFit& fit);

// The values of one base function on one data column, for all rows, are the bulk of a candidate
// fit. A run draws from a few hundred codes per column, so they repeat often: factor columns are
// kept for the run, up to this many bytes.
inline constexpr std::size_t kRandomColumnCacheBytes = std::size_t{256} << 20;

// The candidate fits of one run: the data columns the terms use, the factor columns kept so far,
// and one workspace per worker. The evaluators are made, and user formulas compiled, on the
// calling thread.
//
// An iteration runs two batches on the pool. First every factor column the draws need and no
// earlier iteration has kept is computed, one task per column into a place the calling thread
// has set aside for it; then every slot is fitted from those columns, one task per slot. Column
// costs differ widely between base functions, so spreading them over all workers keeps the slot
// fits, which then cost the same, evenly loaded. A kept column holds exactly the values a fresh
// evaluation gives, so the results do not depend on what is kept.
class RandomCandidateFitter {
  public:
    explicit RandomCandidateFitter(const Session& s,
                                   std::size_t cacheBytes = kRandomColumnCacheBytes);
    ~RandomCandidateFitter();
    RandomCandidateFitter(const RandomCandidateFitter&) = delete;
    RandomCandidateFitter& operator=(const RandomCandidateFitter&) = delete;

    // Draws to fits: PrepareColumns, then FitSlot for every slot.
    void FitAll(Session& s, ThreadPool& pool, int32_t slots);

    // The factor columns of slots 1..slots' codes (CandTermFuncs): kept ones are looked up, the
    // others computed on the pool. A column whose evaluation throws reads as NaN.
    void PrepareColumns(const Session& s, ThreadPool& pool, int32_t slots);

    // The fit of slot `slot` from the prepared columns: its design matrix over all rows, the
    // weighted least-squares coefficients, the smallest coefficient magnitude and the SSE over
    // the training rows, computed exactly as FitModel computes them for the same design columns.
    void FitSlot(Session& s, int32_t slot, int worker);

    // DesignX columns 2..P for all rows from WinnerTermFuncs, on the calling thread, with the
    // same operations as the workers use.
    void BuildWinnerColumns(Session& s);

    // Factor columns kept so far.
    std::size_t KeptColumns() const { return kept_.size(); }

  private:
    struct Workspace;
    struct Job {
        int32_t col = 0, code = 0;
        RealVec* values = nullptr;
        int64_t key = 0;
        bool kept = false;
    };

    void EnsureWorkers(const Session& s, int workers);
    void Evaluate(BaseFuncEvaluator& eval, int32_t col, int32_t code, RealVec& out) const;

    int32_t N_ = 0;
    std::size_t cacheColumns_ = 0;  // the budget in columns of N + 1 values
    std::vector<RealVec> columns_;  // [data column][row], only the columns the terms use
    std::unordered_map<int64_t, RealVec> kept_;  // (column << 32 | code) → values

    // This iteration's columns that are not kept, in places that stay put while they grow.
    std::deque<RealVec> transient_;
    std::size_t transientUsed_ = 0;
    std::unordered_map<int64_t, RealVec*> transientIndex_;
    std::vector<Job> jobs_;
    std::vector<uint8_t> jobFailed_;  // one flag per job, written by its own task
    RealVec failedColumn_;            // all NaN

    // The prepared factor columns: slot c, term j, factor f at ((c − 1)·terms + j)·width + f.
    std::vector<const Real*> factors_;
    std::size_t terms_ = 0, width_ = 0;

    std::vector<std::unique_ptr<Workspace>> workers_;
    std::unique_ptr<Workspace> caller_;  // the calling thread's, for the winner
};

}  // namespace velmora
