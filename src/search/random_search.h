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
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "catalogue/base_funcs.h"
#include "data/session.h"
#include "engine/linalg.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"
#include "search/code_column_store.h"
#include "search/search_frame.h"

namespace velmora {

// The fixed text of Label1 outside Advanced mode.
inline constexpr const char* kRandomFinishHint = "Press [Esc] to finish search";
// An SSE at or below this ends the search: nothing can improve on it in a useful way.
inline constexpr Real kNearPerfectSSE = 1e-7L;

// The command. It ends on Esc, a near-perfect fit and, in Advanced mode, the time (and when
// host.StopAfter says so, as if the time were up).
// The candidates run on host.Pool() at whatever size it has; their number is RandomSlotCount.
void RandomSearch(Session& s, SearchHost& host, SearchSender sender);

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

// Runs fit(slot, worker) for slots 1..slots on the pool, with `interrupt.pump` polled while the
// workers run. A slot whose fit throws is marked failed: CandMinAbsCoef 0, CandSSE and its
// coefficients NaN, so nothing of an earlier iteration survives in it. Once `*interrupt.abort`
// is set no further fit begins and the slots left are marked the same way; returns false then.
// Run.WorkerStartCount ends as `slots`, Run.WorkerDoneCount as the number of slots finished,
// failed and left ones included.
bool FitRandomSlotsWith(Session& s, ThreadPool& pool, int32_t slots, const RandomSlotFit& fit,
                        const VifInterrupt& interrupt = {});

// The budget of the factor columns a run keeps (the one store of every search).
inline constexpr std::size_t kRandomColumnCacheBytes = CodeColumnStore::kBudget;

// The candidate fits of one run: the factor columns, in the run's column store, and one
// workspace per worker.
//
// An iteration runs two batches on the pool. First every factor column the draws need and no
// earlier iteration has kept is evaluated, one task per column; then every slot is fitted from
// those columns, one task per slot. Column costs differ widely between base functions, so
// spreading them over all workers keeps the slot fits, which then cost the same, evenly loaded.
// A kept column holds exactly the values a fresh evaluation gives, so the results do not depend
// on what is kept.
class RandomCandidateFitter {
  public:
    explicit RandomCandidateFitter(const Session& s,
                                   std::size_t cacheBytes = kRandomColumnCacheBytes);
    ~RandomCandidateFitter();
    RandomCandidateFitter(const RandomCandidateFitter&) = delete;
    RandomCandidateFitter& operator=(const RandomCandidateFitter&) = delete;

    // Draws to fits: PrepareColumns, then FitSlot for every slot, the window polled and Esc
    // honoured as `interrupt` says. false: Esc stopped them before every slot was fitted.
    bool FitAll(Session& s, ThreadPool& pool, int32_t slots, const VifInterrupt& interrupt = {});

    // The factor columns of slots 1..slots' codes (CandTermFuncs): kept ones are looked up, the
    // others evaluated on the pool. A column whose evaluation failed reads as NaN. false: Esc
    // (`interrupt.abort`) stopped the evaluations before all were made.
    bool PrepareColumns(const Session& s, ThreadPool& pool, int32_t slots,
                        const VifInterrupt& interrupt = {});

    // The fit of slot `slot` from the prepared columns: its design matrix over all rows, the
    // weighted least-squares coefficients, the smallest coefficient magnitude and the SSE over
    // the training rows, computed exactly as FitModel computes them for the same design columns.
    void FitSlot(Session& s, int32_t slot, int worker);

    // DesignX columns 2..P for all rows from WinnerTermFuncs, on the calling thread, from the
    // prepared columns (the winner's are among them) with the same operations as the workers.
    void BuildWinnerColumns(Session& s);

    // Factor columns kept so far.
    std::size_t KeptColumns() const { return store_.KeptColumns(); }

  private:
    struct Workspace;

    int32_t N_ = 0;
    CodeColumnStore store_;

    // The prepared factor columns: slot c, term j, factor f at ((c − 1)·terms + j)·width + f.
    std::vector<const Real*> factors_;
    std::vector<int32_t> requests_;  // the same places: the store's request numbers
    std::size_t terms_ = 0, width_ = 0;

    std::vector<std::unique_ptr<Workspace>> workers_;
};

}  // namespace velmora
