#include "search/random_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "catalogue/design_columns.h"
#include "catalogue/user_formulas.h"
#include "engine/fit_kernel.h"
#include "engine/fit_model.h"
#include "search/model_list.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// Compiles, on the calling thread, every user formula a candidate of this run can use, so that
// no worker compiles one.
void PrepareEvaluator(BaseFuncEvaluator& eval, const Session& s) {
    if (s.Settings.SearchOption != 6) return;
    int32_t top = ClampedUserFuncTop(s.UserFunctions);
    top = std::max(top, s.Settings.PowerOnlyCodeLimit);
    for (int32_t k = 0; k <= top; ++k) eval.Prepare(k);
    const CurrentModel& m = s.Model;
    for (int32_t j = 2; j <= m.CoefCount; ++j)
        for (int32_t f = 1; f <= m.TermVars(U(j), 0); ++f) eval.Prepare(m.TermFuncs(U(j), U(f)));
}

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

void FitRandomSlotsWith(Session& s, ThreadPool& pool, int32_t slots, const RandomSlotFit& fit) {
    SearchRunState& run = s.Run;
    run.WorkerDoneCount.store(0);
    run.WorkerStartCount.store(slots);
    pool.RunBatch(
        slots,
        [&](int index, int worker) {
            fit(index + 1, worker);
            run.WorkerDoneCount.fetch_add(1, std::memory_order_release);
        },
        [&](int index) {
            // Whatever the slot held from an earlier iteration belongs to other codes.
            const std::size_t c = U(index + 1);
            run.CandMinAbsCoef[c] = 0;
            run.CandSSE[c] = kNaN;
            for (std::size_t i = 0; i < run.CandidateCoef.cols(); ++i)
                run.CandidateCoef(c, i) = kNaN;
            run.WorkerDoneCount.fetch_add(1, std::memory_order_release);
        });
}

// ---- Candidate fits ----

struct RandomCandidateFitter::Workspace {
    explicit Workspace(const Session& s) : eval(s) { PrepareEvaluator(eval, s); }
    BaseFuncEvaluator eval;
    Matrix X;        // rows 0..N, columns 0..P
    Matrix A;        // (P + 1)², the inverse of XᵀWX over FirstCoef..P
    RealVec b, a;    // 0..P: XᵀWy and the coefficients
    RealVec pred;    // 1..TrainCount: the predictions
    RealVec values;  // 0..N: a factor column the caller had to compute itself
    LinalgWorkspace linalg;
};

namespace {

int64_t FactorKey(int32_t col, int32_t code) {
    return (static_cast<int64_t>(col) << 32) | static_cast<uint32_t>(code);
}

}  // namespace

RandomCandidateFitter::RandomCandidateFitter(const Session& s, std::size_t cacheBytes)
    : N_(s.Data.ObsCount) {
    const CurrentModel& m = s.Model;
    const DataSet& d = s.Data;
    cacheColumns_ = cacheBytes / ((U(N_) + 1) * sizeof(Real));
    columns_.resize(U(std::max(d.ColCount, 0)) + 1);
    for (int32_t j = 2; j <= m.CoefCount; ++j) {
        for (int32_t f = 1; f <= m.TermVars(U(j), 0); ++f) {
            const int32_t c = m.TermVars(U(j), U(f + 1));
            if (c < 0 || U(c) >= columns_.size() || !columns_[U(c)].empty()) continue;
            RealVec& col = columns_[U(c)];
            col.resize(U(N_) + 1);
            for (int32_t i = 1; i <= N_; ++i) col[U(i)] = d.DataTable(U(i), U(c));
        }
    }
    failedColumn_.assign(U(N_) + 1, kNaN);
    caller_ = std::make_unique<Workspace>(s);
}

RandomCandidateFitter::~RandomCandidateFitter() = default;

void RandomCandidateFitter::EnsureWorkers(const Session& s, int workers) {
    while (workers_.size() < static_cast<std::size_t>(workers))
        workers_.push_back(std::make_unique<Workspace>(s));
}

void RandomCandidateFitter::Evaluate(BaseFuncEvaluator& eval, int32_t col, int32_t code,
                                     RealVec& out) const {
    const std::size_t n = U(N_);
    out.resize(n + 1);
    const std::span<Real> dst(out.data() + 1, n);
    if (col >= 0 && U(col) < columns_.size() && columns_[U(col)].size() == n + 1)
        eval.Column(code, std::span<const Real>(columns_[U(col)]).subspan(1, n), dst);
    else
        std::fill(dst.begin(), dst.end(), kNaN);
}

void RandomCandidateFitter::PrepareColumns(const Session& s, ThreadPool& pool, int32_t slots) {
    const CurrentModel& m = s.Model;
    const IntCube& cand = s.Run.CandTermFuncs;
    const int32_t P = m.CoefCount;
    EnsureWorkers(s, pool.WorkerSlots());

    terms_ = U(P) + 1;
    width_ = 1;
    for (int32_t j = 2; j <= P; ++j) width_ = std::max(width_, U(m.TermVars(U(j), 0)) + 1);
    factors_.assign(U(slots) * terms_ * width_, nullptr);
    transientUsed_ = 0;
    transientIndex_.clear();
    jobs_.clear();

    for (int32_t c = 1; c <= slots; ++c) {
        for (int32_t j = 2; j <= P; ++j) {
            for (int32_t f = 1; f <= m.TermVars(U(j), 0); ++f) {
                const int32_t col = m.TermVars(U(j), U(f + 1));
                const int32_t code = cand(U(c), U(j), U(f));
                const int64_t key = FactorKey(col, code);
                RealVec* values = nullptr;
                if (const auto it = kept_.find(key); it != kept_.end()) {
                    values = &it->second;
                } else if (const auto tt = transientIndex_.find(key); tt != transientIndex_.end()) {
                    values = tt->second;
                } else {
                    const bool keep = kept_.size() < cacheColumns_;
                    if (keep) {
                        values = &kept_[key];
                    } else {
                        if (transientUsed_ == transient_.size()) transient_.emplace_back();
                        values = &transient_[transientUsed_++];
                        transientIndex_.emplace(key, values);
                    }
                    // Sized here, so the data pointer handed out below stays valid.
                    values->resize(U(N_) + 1);
                    jobs_.push_back({col, code, values, key, keep});
                }
                factors_[(U(c - 1) * terms_ + U(j)) * width_ + U(f)] = values->data();
            }
        }
    }

    jobFailed_.assign(jobs_.size(), 0);
    try {
        pool.RunBatch(
            static_cast<int>(jobs_.size()),
            [&](int index, int worker) {
                const Job& job = jobs_[U(index)];
                Evaluate(workers_[U(worker)]->eval, job.col, job.code, *job.values);
            },
            [&](int index) { jobFailed_[U(index)] = 1; });
    } catch (...) {
        // Nothing half computed may stay kept.
        for (const Job& job : jobs_)
            if (job.kept) kept_.erase(job.key);
        throw;
    }

    // A failed evaluation reads as NaN and is not kept: it is tried again when drawn again,
    // since the failure may have been a passing one (memory).
    for (std::size_t k = 0; k < jobs_.size(); ++k) {
        if (!jobFailed_[k]) continue;
        const Real* bad = jobs_[k].values->data();
        for (const Real*& p : factors_)
            if (p == bad) p = failedColumn_.data();
        if (jobs_[k].kept)
            kept_.erase(jobs_[k].key);
        else
            transientIndex_.erase(jobs_[k].key);
    }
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
    ws.pred.resize(U(n) + 1);
    PredictRows(ws.X, ws.a.data(), fc, P, 1, n, ws.pred.data());
    const Real sse = WeightedSSE(d.YValues.data(), d.Weights.data(), ws.pred.data(), n);

    run.CandMinAbsCoef[U(slot)] = minAbs;
    run.CandSSE[U(slot)] = sse;
    for (int32_t k = fc; k <= P; ++k) run.CandidateCoef(U(slot), U(k)) = ws.a[U(k)];
}

void RandomCandidateFitter::BuildWinnerColumns(Session& s) {
    CurrentModel& m = s.Model;
    // The workers fitted with the constant 1.0; the refit must see the same column.
    for (int32_t i = 1; i <= N_; ++i) m.DesignX(U(i), 1) = 1.0L;
    std::vector<RealVec> own;
    std::vector<const Real*> factors;
    for (int32_t j = 2; j <= m.CoefCount; ++j) {
        const int32_t F = m.TermVars(U(j), 0);
        own.resize(std::max(own.size(), U(F) + 1));
        factors.assign(U(F) + 1, nullptr);
        for (int32_t f = 1; f <= F; ++f) {
            const int32_t col = m.TermVars(U(j), U(f + 1));
            const int32_t code = s.Run.WinnerTermFuncs(U(j), U(f));
            const int64_t key = FactorKey(col, code);
            if (const auto it = kept_.find(key); it != kept_.end()) {
                factors[U(f)] = it->second.data();
            } else if (const auto tt = transientIndex_.find(key); tt != transientIndex_.end()) {
                factors[U(f)] = tt->second->data();
            } else {
                Evaluate(caller_->eval, col, code, own[U(f)]);
                factors[U(f)] = own[U(f)].data();
            }
        }
        MultiplyFactorsInto(factors.data() + 1, F, N_, m.DesignX, j);
    }
}

void RandomCandidateFitter::FitAll(Session& s, ThreadPool& pool, int32_t slots) {
    PrepareColumns(s, pool, slots);
    FitRandomSlotsWith(s, pool, slots, [&](int32_t slot, int worker) { FitSlot(s, slot, worker); });
}

// ---- The command ----

void RandomSearch(Session& s, SearchHost& host, SearchSender sender, int32_t maxIterations) {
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
            fitter.FitAll(s, host.Pool(), slots);
            host.CountCandidateFits(slots);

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
                if (AcceptCandidate(s, host.Pool(), AbortInterrupt(s, host))) {
                    ++accepted;
                    for (int32_t j = 2; j <= P; ++j)
                        for (int32_t k = 1; k <= m.TermVars(U(j), 0); ++k)
                            m.TermFuncs(U(j), U(k)) = run.WinnerTermFuncs(U(j), U(k));
                    AddModelToList(s, host.Pool(), AbortInterrupt(s, host));
                    host.SetStatusText(std::to_string(accepted) + " functions found, " +
                                       NewestMetricText(s) + ", " + NewestRMSEText(s));
                }
            }

            // Events only every tenth iteration keep the waiting thread's share small; Esc is
            // therefore seen within ten iterations.
            if (pump >= 10) {
                host.ProcessEvents();
                host.ShowBusyCursor();
                pump = 0;
            }

            now = host.Now();
            if (advanced) {
                const int32_t elapsed = ElapsedSeconds(start, now);
                host.ShowProgress(elapsed, phaseSeconds);
                timeUp = elapsed >= phaseSeconds;
            }
            if (maxIterations > 0 && iteration >= maxIterations) timeUp = true;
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
