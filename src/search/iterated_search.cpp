#include "search/iterated_search.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/base_funcs.h"
#include "catalogue/design_columns.h"
#include "engine/fit_model.h"
#include "engine/incremental_fit.h"
#include "search/code_column_store.h"
#include "search/code_trials.h"
#include "search/model_list.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// The factor values of the term being worked on, for all rows, so that a trial evaluates only the
// factor whose code it changes. The design column is the product of the factors in order,
// starting from 1.0, exactly as a full rebuild forms it.
class TermColumns {
  public:
    explicit TermColumns(CodeColumnStore& store) : store_(store) {}

    // Term t as stored: each factor's values under its stored code. A stored code whose column
    // cannot be evaluated ends the search (it is not a trial's failure).
    void Load(const Session& s, int32_t t) {
        const CurrentModel& m = s.Model;
        n_ = s.Data.ObsCount;
        factors_ = m.TermVars(U(t), 0);
        cols_.resize(U(factors_) + 1);
        values_.resize(U(factors_) + 1);
        for (int32_t f = 1; f <= factors_; ++f) {
            cols_[U(f)] = m.TermVars(U(t), U(f + 1));
            bool failed = false;
            const Real* v = store_.Get(cols_[U(f)], m.TermFuncs(U(t), U(f)), failed);
            if (failed) throw std::runtime_error("a stored code's column could not be evaluated");
            values_[U(f)].assign(v, v + n_ + 1);
        }
    }

    int32_t Factors() const { return factors_; }
    int32_t Column(int32_t f) const { return cols_[U(f)]; }
    // The factors' values in order (for the trials of one of them).
    std::vector<const Real*> Values() const {
        std::vector<const Real*> out;
        for (int32_t f = 1; f <= factors_; ++f) out.push_back(values_[U(f)].data());
        return out;
    }
    // An accepted code: its values become factor f's.
    void Keep(int32_t f, const Real* values) { values_[U(f)].assign(values, values + n_ + 1); }

    // The term's column under the stored codes. Valid until the next call.
    const Real* Stored() {
        if (factors_ == 1) return values_[1].data();  // 1.0·v is v itself
        const std::vector<const Real*> factors = Values();
        column_.resize(U(n_) + 1);
        MultiplyFactors(factors.data(), factors_, n_, column_.data());
        return column_.data();
    }

  private:
    CodeColumnStore& store_;
    int32_t n_ = 0;
    int32_t factors_ = 0;
    std::vector<int32_t> cols_;    // [factor] data column
    std::vector<RealVec> values_;  // [factor][row] under the stored codes
    RealVec column_;
};

// Lists the model the codes now describe. The statistics are those of the last trial, so the
// model is fitted again first; its columns are already back in DesignX.
void ListCurrentModel(Session& s, ThreadPool& pool, const VifInterrupt& interrupt) {
    FitModel(s, false, true, &pool);
    if (interrupt.pump) interrupt.pump();
    AddModelToList(s, pool, interrupt);
}

}  // namespace

void RandomlyIteratedSearch(Session& s, SearchHost& host, SearchSender sender) {
    const bool advanced = IsAdvancedSender(sender);
    CurrentModel& m = s.Model;
    try {
        StartSearch(s, host, /*takeBest=*/true, /*sizeDesign=*/true);
        // The stopping rule compares each pass with the one before; nothing older is needed.
        double lastR = static_cast<double>(s.Run.BestR);
        ShuffleOrder(s, m.CoefCount - 1);

        host.PollEvents();
        CodeColumnStore store(s, CodeTrials::StoreBudget(s, host.Pool(), m.CoefCount));
        TermColumns columns(store);
        IncrementalFit fit;
        // Forming the products is a pass over the rows per column: the window is polled
        // between them.
        fit.SetPoll([&host] { host.PollEvents(); });
        fit.Reset(s);
        CodeTrials trials(host.Pool(), store, fit);
        trials.SetInterrupt(AbortInterrupt(s, host));
        host.PollEvents();

        // A column whose range cannot be read (NaN limits) keeps the range of the term before.
        CodeRange range;
        // An acceptance of the first pass that no entry carries yet.
        bool unlisted = false;
        for (int32_t loop = 1;; ++loop) {
            host.SetStatusText("**** Loop " + std::to_string(loop) + " **** ");
            host.SetCancelHint(LoopCancelHint(loop, sender));
            const int32_t P = m.CoefCount;
            for (int32_t j = 2; j <= P && !s.Run.SearchAborted; ++j) {
                const int32_t t = s.Run.RandomOrder[U(j - 1)] + 1;
                if (U(t) < m.TermLocked.size() && m.TermLocked[U(t)]) continue;
                columns.Load(s, t);
                host.PollEvents();
                const int32_t factors = columns.Factors();
                bool aborted = false;
                for (int32_t k = 1; k <= factors && !aborted; ++k) {
                    BaseFuncRange(s, m.TermVars(U(t), 2), range);
                    const int32_t lo = range.First, hi = range.Last;
                    trials.SetPosition(t, columns.Values(), k, columns.Column(k));
                    // Each code comes here in order, as the current trial when it can pass the
                    // screen; a failed trial (its column or its fit) has ended this factor's
                    // codes before it.
                    trials.Run(s, lo, hi, [&](int32_t c, bool canPass) {
                        host.CountCandidateFits(1);
                        if (canPass &&
                            AcceptScreenedCandidate(s, host.Pool(), AbortInterrupt(s, host))) {
                            m.TermFuncs(U(t), U(k)) = c;
                            columns.Keep(k, trials.FactorValues());
                            // In the first pass only the last position lists its models; the
                            // codes accepted before it are carried into every later entry.
                            if (loop > 1 || j == P) {
                                AddModelToList(s, host.Pool(), PollingInterrupt(s, host));
                                unlisted = false;
                            } else {
                                unlisted = true;
                            }
                        }
                        if (k == 1) {
                            if (advanced && s.Settings.SecondPhaseAlgorithm > 0)
                                host.ShowProgress(s.Run.AdvancedRunsDone, s.Run.AdvancedRunsTotal);
                            else
                                host.ShowProgress(
                                    static_cast<double>(j - 2) +
                                        static_cast<double>(c - lo) / static_cast<double>(hi - lo),
                                    static_cast<double>(P - 1));
                        }
                        if (PumpAndCheckAbort(s, host)) {
                            ReactToAbort(s, host, sender);
                            aborted = true;
                            return false;
                        }
                        return true;
                    });
                    // An Esc that stopped the trials before their turn came (a batch on the pool
                    // begins no trial once it is set).
                    if (!aborted && s.Run.AbortRequested) {
                        ReactToAbort(s, host, sender);
                        aborted = true;
                    }
                }
                // Column t again holds the stored codes, whatever the last trial left in it.
                fit.WriteColumn(s, t, columns.Stored());
                host.PollEvents();
                if (!aborted) host.SetStatusText(SearchingStatusText(s, j - 1, P - 1));
            }
            // A first pass that improved only earlier positions would otherwise leave its model
            // to a later pass that may accept nothing: list it now, Esc or not.
            if (loop == 1 && unlisted) {
                ListCurrentModel(s, host.Pool(), PollingInterrupt(s, host));
                unlisted = false;
            }
            if (s.Run.SearchAborted) break;
            const double r = static_cast<double>(s.Run.BestR);
            const double gain = r - lastR;
            lastR = r;
            if (!(gain > kIteratedMinGain)) break;
            if (host.StopAfter(SearchRound::IteratedPass, loop)) break;
        }

        EndRefreshSteps steps = IteratedEndSteps(sender);
        // In Advanced mode the Advanced search owns the busy state, except after Esc.
        if (advanced && s.Run.SearchAborted) steps.idle = true;
        EndRefresh(s, host, sender, steps);
    } catch (...) {
        for (const char* name : {"AddBtn", "AddBtn2", "AddI", "Add2I"})
            host.SetControlEnabled(name, true);
        for (const char* name : {"RemoveBtn", "RemoveI", "Remove2Btn", "Reduce"})
            host.SetControlVisible(name, true);
        if (!advanced) {
            ReloadAfterFailure(host, sender);
            host.SetIdleState(true);
        }
    }
}

}  // namespace velmora
