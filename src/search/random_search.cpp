#include "search/random_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "catalogue/design_columns.h"
#include "engine/fit_kernel.h"
#include "engine/fit_model.h"
#include "search/model_list.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

std::string Counted(int32_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace

// ---- Texts ----

std::string DurationText(int32_t seconds) {
    const int32_t d = seconds / 86400;
    const int32_t h = (seconds % 86400) / 3600;
    const int32_t m = (seconds % 3600) / 60;
    const int32_t r = seconds % 60;
    const std::string sec = Counted(r, "second", "seconds");
    if (seconds >= 86400)
        return Counted(d, "day", "days") + ", " + Counted(h, "hour", "hours") + ", " +
               Counted(m, "minute", "minutes") + " and " + sec;
    if (seconds >= 3600)
        return Counted(h, "hour", "hours") + ", " + Counted(m, "minute", "minutes") + " and " + sec;
    if (seconds >= 60) return Counted(m, "minute", "minutes") + " and " + sec;
    return sec;
}

// ---- Slots ----

int32_t RandomSlotCount(const Session& s) {
    return ThreadPool::ClampThreadCount(s.Settings.ThreadCount);
}

void SizeRandomSlots(Session& s, int32_t slots) {
    SearchRunState& run = s.Run;
    const CurrentModel& m = s.Model;
    const std::size_t terms = U(m.CoefCount) + 3;
    const std::size_t factors = std::max(U(s.Data.ColCount) + 2, m.TermFuncs.cols());
    run.CandTermFuncs.resizeKeep(U(slots) + 1, terms, factors);
    run.CandSSE.resize(U(slots) + 1, 0);
    run.CandMinAbsCoef.resize(U(slots) + 1, 0);
    run.CandidateCoef.resizeKeep(U(slots) + 1, terms);
    run.WinnerTermFuncs.resizeKeep(terms, factors);
}

void DrawRandomCandidates(Session& s, int32_t slots) {
    const CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount;
    const int32_t limit = s.Settings.PowerOnlyCodeLimit;
    IntCube& cand = s.Run.CandTermFuncs;
    for (int32_t c = 1; c <= slots; ++c) {
        for (int32_t j = 2; j <= P; ++j) {
            const int32_t F = m.TermVars(U(j), 0);
            const bool locked = U(j) < m.TermLocked.size() && m.TermLocked[U(j)];
            for (int32_t k = 1; k <= F; ++k) {
                if (locked) {
                    cand(U(c), U(j), U(k)) = m.TermFuncs(U(j), U(k));
                    continue;
                }
                // Every factor of a term draws from the range of the term's first column.
                CodeRange range;
                BaseFuncRange(s, m.TermVars(U(j), 2), range);
                int32_t code = range.First;
                if (range.Last > range.First)
                    code +=
                        std::uniform_int_distribution<int32_t>(0, range.Last - range.First)(s.Rng);
                if (limit >= 0) code = std::uniform_int_distribution<int32_t>(0, limit)(s.Rng);
                cand(U(c), U(j), U(k)) = code;
            }
        }
    }
}

int32_t ChooseRandomWinner(const Session& s, int32_t slots) {
    const SearchRunState& run = s.Run;
    int32_t winner = 0;
    for (int32_t c = 1; c <= slots; ++c) {
        if (!CoefficientsLargeEnough(s, static_cast<double>(run.CandMinAbsCoef[U(c)]))) continue;
        const Real sse = run.CandSSE[U(c)];
        if (std::isnan(sse)) continue;
        if (winner == 0 || sse < run.CandSSE[U(winner)]) winner = c;
    }
    return winner;
}

bool FitRandomSlotsWith(Session& s, ThreadPool& pool, int32_t slots, const RandomSlotFit& fit,
                        const VifInterrupt& interrupt) {
    SearchRunState& run = s.Run;
    run.WorkerDoneCount.store(0);
    run.WorkerStartCount.store(slots);
    // Whatever the slot held from an earlier iteration belongs to other codes.
    const auto markFailed = [&](int index) {
        const std::size_t c = U(index + 1);
        run.CandMinAbsCoef[c] = 0;
        run.CandSSE[c] = kNaN;
        for (std::size_t i = 0; i < run.CandidateCoef.cols(); ++i) run.CandidateCoef(c, i) = kNaN;
        run.WorkerDoneCount.fetch_add(1, std::memory_order_release);
    };
    std::atomic<bool> left{false};
    pool.RunBatch(
        slots,
        [&](int index, int worker) {
            if (interrupt.abort && interrupt.abort->load()) {
                left.store(true);
                markFailed(index);
                return;
            }
            fit(index + 1, worker);
            run.WorkerDoneCount.fetch_add(1, std::memory_order_release);
        },
        markFailed, interrupt.pump, interrupt.period);
    return !left.load();
}

// ---- Candidate fits ----

struct RandomCandidateFitter::Workspace {
    Matrix X;      // rows 0..N, columns 0..P
    Matrix A;      // (P + 1)², the inverse of XᵀWX over FirstCoef..P
    RealVec b, a;  // 0..P: XᵀWy and the coefficients
    LinalgWorkspace linalg;
};

RandomCandidateFitter::RandomCandidateFitter(const Session& s, std::size_t cacheBytes)
    : N_(s.Data.ObsCount), store_(s, cacheBytes) {}

RandomCandidateFitter::~RandomCandidateFitter() = default;

bool RandomCandidateFitter::PrepareColumns(const Session& s, ThreadPool& pool, int32_t slots,
                                           const VifInterrupt& interrupt) {
    const CurrentModel& m = s.Model;
    const IntCube& cand = s.Run.CandTermFuncs;
    const int32_t P = m.CoefCount;
    while (workers_.size() < static_cast<std::size_t>(pool.WorkerSlots()))
        workers_.push_back(std::make_unique<Workspace>());

    terms_ = U(P) + 1;
    width_ = 1;
    for (int32_t j = 2; j <= P; ++j) width_ = std::max(width_, U(m.TermVars(U(j), 0)) + 1);
    requests_.assign(U(slots) * terms_ * width_, -1);
    store_.BeginBatch(pool.WorkerSlots());
    for (int32_t c = 1; c <= slots; ++c) {
        for (int32_t j = 2; j <= P; ++j)
            for (int32_t f = 1; f <= m.TermVars(U(j), 0); ++f)
                requests_[(U(c - 1) * terms_ + U(j)) * width_ + U(f)] =
                    store_.Request(m.TermVars(U(j), U(f + 1)), cand(U(c), U(j), U(f)));
        // A first request of a data column copies it out of the table.
        if (interrupt.pump) interrupt.pump();
    }
    const bool complete = store_.EvaluateAll(pool, interrupt);
    store_.EndBatch();
    factors_.assign(requests_.size(), nullptr);
    for (std::size_t i = 0; i < requests_.size(); ++i)
        if (requests_[i] >= 0) factors_[i] = store_.Values(requests_[i]);
    return complete;
}

void RandomCandidateFitter::FitSlot(Session& s, int32_t slot, int worker) {
    Workspace& ws = *workers_[static_cast<std::size_t>(worker)];
    const CurrentModel& m = s.Model;
    const DataSet& d = s.Data;
    SearchRunState& run = s.Run;
    const int32_t P = m.CoefCount, fc = m.FirstCoef, n = d.TrainCount;
    const std::size_t dim = U(P) + 1;

    if (ws.X.rows() != U(N_) + 1 || ws.X.cols() != dim) ws.X.resize(U(N_) + 1, dim);
    for (int32_t i = 1; i <= N_; ++i) ws.X(U(i), 1) = 1.0L;
    for (int32_t j = 2; j <= P; ++j)
        MultiplyFactorsInto(&factors_[(U(slot - 1) * terms_ + U(j)) * width_ + 1],
                            m.TermVars(U(j), 0), N_, ws.X, j);

    if (ws.A.rows() < dim || ws.A.cols() < dim) ws.A.resize(dim, dim);
    ws.b.resize(dim);
    ws.a.resize(dim);
    SolveWeightedLeastSquares(ws.X, d.YValues, ws.A, ws.b, ws.a, P, n, fc, P, P + 1, d.Weights,
                              ws.linalg);

    // From here on FitModel's own arithmetic, so that the winner's refit on the calling thread
    // reproduces these numbers bit for bit.
    const double minAbs = SmallestCoefMagnitude(ws.a.data(), fc, P);
    const Real sse = RowsSSE(ws.X, ws.a.data(), fc, P, n, d.YValues.data(), d.Weights.data());

    run.CandMinAbsCoef[U(slot)] = minAbs;
    run.CandSSE[U(slot)] = sse;
    for (int32_t k = fc; k <= P; ++k) run.CandidateCoef(U(slot), U(k)) = ws.a[U(k)];
}

void RandomCandidateFitter::BuildWinnerColumns(Session& s) {
    CurrentModel& m = s.Model;
    const IntMatrix& codes = s.Run.WinnerTermFuncs;
    auto forEachFactor = [&](auto&& use) {
        for (int32_t j = 2; j <= m.CoefCount; ++j)
            for (int32_t f = 1; f <= m.TermVars(U(j), 0); ++f)
                use(j, f, m.TermVars(U(j), U(f + 1)), codes(U(j), U(f)));
    };
    // The winner's columns are among this iteration's; any that is not is evaluated here, in a
    // batch of its own with all of them, before any is read.
    bool found = true;
    forEachFactor([&](int32_t, int32_t, int32_t col, int32_t code) {
        found = found && store_.Find(col, code) != nullptr;
    });
    if (!found) {
        store_.BeginBatch(1);
        forEachFactor([&](int32_t, int32_t, int32_t col, int32_t code) {
            store_.Evaluate(store_.Request(col, code), 0);
        });
        store_.EndBatch();
    }
    // The workers fitted with the constant 1.0; the refit must see the same column.
    for (int32_t i = 1; i <= N_; ++i) m.DesignX(U(i), 1) = 1.0L;
    std::vector<const Real*> factors;
    for (int32_t j = 2; j <= m.CoefCount; ++j) {
        factors.clear();
        for (int32_t f = 1; f <= m.TermVars(U(j), 0); ++f)
            factors.push_back(store_.Find(m.TermVars(U(j), U(f + 1)), codes(U(j), U(f))));
        MultiplyFactorsInto(factors.data(), m.TermVars(U(j), 0), N_, m.DesignX, j);
    }
}

bool RandomCandidateFitter::FitAll(Session& s, ThreadPool& pool, int32_t slots,
                                   const VifInterrupt& interrupt) {
    if (!PrepareColumns(s, pool, slots, interrupt)) return false;
    return FitRandomSlotsWith(
        s, pool, slots, [&](int32_t slot, int worker) { FitSlot(s, slot, worker); }, interrupt);
}

// ---- The command ----

void RandomSearch(Session& s, SearchHost& host, SearchSender sender) {
    const bool advanced = IsAdvancedSender(sender);
    CurrentModel& m = s.Model;
    SearchRunState& run = s.Run;
    try {
        host.SetStatusText("");
        StartSearch(s, host, /*takeBest=*/true, /*sizeDesign=*/true);
        const int32_t slots = RandomSlotCount(s);
        SizeRandomSlots(s, slots);
        RandomCandidateFitter fitter(s);

        const int32_t P = m.CoefCount;
        const int32_t phaseSeconds = s.Settings.FirstPhaseSeconds;
        int32_t iteration = 0, pump = 0, accepted = 0;
        bool timeUp = false;
        const SearchHost::Clock::time_point start = host.Now();
        SearchHost::Clock::time_point now = start;

        do {
            ++pump;
            ++iteration;
            host.SetCancelHint(LoopCancelHint(iteration, sender));
            if (advanced)
                host.SetProgressLabel(DurationText(phaseSeconds - ElapsedSeconds(start, now)) +
                                      " remaining to the end of the First Search Phase");
            else
                host.SetProgressLabel(kRandomFinishHint);

            DrawRandomCandidates(s, slots);
            // On large data the fits take long: the window is polled while the workers run,
            // and an Esc seen before every slot was fitted ends the run at once, with no winner
            // judged (nor one seen after the fits: the run ends before the winner's long
            // evaluation). Without Esc nothing here changes what the iteration finds.
            if (!fitter.FitAll(s, host.Pool(), slots, AbortInterrupt(s, host))) break;
            host.CountCandidateFits(slots);
            host.PollEvents();
            if (run.AbortRequested) break;

            const int32_t winner = ChooseRandomWinner(s, slots);
            // A winner that fails the screen would fail the acceptance test after its refit,
            // which gives the same numbers: it is not evaluated, which leaves the current model
            // as the best listed one instead of a rejected candidate.
            if (winner > 0 && PassesScreen(s, run.CandSSE[U(winner)],
                                           static_cast<double>(run.CandMinAbsCoef[U(winner)]))) {
                for (int32_t j = 2; j <= P; ++j)
                    for (int32_t k = 1; k <= m.TermVars(U(j), 0); ++k)
                        run.WinnerTermFuncs(U(j), U(k)) = run.CandTermFuncs(U(winner), U(j), U(k));
                bool evaluated = true;
                try {
                    fitter.BuildWinnerColumns(s);
                    for (int32_t i = m.FirstCoef; i <= P; ++i)
                        m.Coef[U(i)] = run.CandidateCoef(U(winner), U(i));
                    FitModel(s, /*WithAnova=*/false, /*Solve=*/false);
                } catch (...) {
                    evaluated = false;
                }
                if (!evaluated) break;  // ends the run like any other end, without a message
                host.PollEvents();
                if (AcceptCandidate(s, host.Pool(), AbortInterrupt(s, host))) {
                    ++accepted;
                    for (int32_t j = 2; j <= P; ++j)
                        for (int32_t k = 1; k <= m.TermVars(U(j), 0); ++k)
                            m.TermFuncs(U(j), U(k)) = run.WinnerTermFuncs(U(j), U(k));
                    AddModelToList(s, host.Pool(), PollingInterrupt(s, host));
                    host.SetStatusText(std::to_string(accepted) + " functions found, " +
                                       NewestMetricText(s) + ", " + NewestRMSEText(s));
                }
            }

            // Events every tenth iteration, and whenever kEventInterval has passed since they
            // last ran: on small data an iteration is short and the pump's own cost counts; on
            // large data one takes long and the window must not wait for ten of them.
            if (pump >= 10) {
                host.PumpEvents();
                pump = 0;
            } else {
                host.PollEvents();
            }

            now = host.Now();
            if (advanced) {
                const int32_t elapsed = ElapsedSeconds(start, now);
                host.ShowProgress(elapsed, phaseSeconds);
                timeUp = elapsed >= phaseSeconds;
            }
            if (host.StopAfter(SearchRound::RandomIteration, iteration)) timeUp = true;
        } while (!run.AbortRequested && !(run.BestSSE <= kNearPerfectSSE) && !timeUp);

        if (run.AbortRequested) ReactToAbort(s, host, sender);
        EndRefresh(s, host, sender, RandomEndSteps(sender));
    } catch (...) {
        // An exception outside the candidates' fits: the current model may be a half-evaluated
        // winner, so the list is reloaded before the window is released.
        host.SetControlEnabled("AddBtn", true);
        host.SetControlEnabled("AddI", true);
        for (const char* name : {"RemoveBtn", "RemoveI", "Remove2Btn", "Reduce"})
            host.SetControlVisible(name, true);
        ReloadAfterFailure(host, sender);
        if (!advanced) host.SetIdleState(true);
    }
}

}  // namespace velmora
