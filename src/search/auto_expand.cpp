#include "search/auto_expand.h"

#include <algorithm>
#include <span>

#include "catalogue/base_funcs.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/incremental_fit.h"
#include "engine/vif.h"
#include "search/code_column_store.h"
#include "search/code_trials.h"
#include "search/model_list.h"
#include "search/term_tables.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// GrowForTerm, and the slots of the winner's codes with the term tables.
void GrowForExpansion(Session& s) {
    GrowForTerm(s);
    const CurrentModel& m = s.Model;
    IntMatrix& w = s.Run.WinnerTermFuncs;
    if (w.rows() < m.TermFuncs.rows() || w.cols() < m.TermFuncs.cols())
        w.resizeKeep(std::max(w.rows(), m.TermFuncs.rows()),
                     std::max(w.cols(), m.TermFuncs.cols()));
}

}  // namespace

void AutoExpand(Session& s, SearchHost& host, SearchSender sender) {
    CurrentModel& m = s.Model;
    const DataSet& d = s.Data;
    try {
        StartSearch(s, host, /*takeBest=*/true, /*sizeDesign=*/false);
        const int32_t visits = d.ColCount - 1;
        ShuffleOrder(s, visits);

        // The model grows by a term at each visit at most.
        CodeColumnStore store(
            s, CodeTrials::StoreBudget(s, host.Pool(), m.CoefCount + std::max(visits, 0)));
        IncrementalFit fit;
        fit.SetPoll([&host] { host.PollEvents(); });
        CodeTrials trials(host.Pool(), store, fit);
        trials.SetInterrupt(AbortInterrupt(s, host));
        RealVec best(U(d.ObsCount) + 1);
        CodeRange range;  // a column with NaN limits keeps the range of the column before

        for (int32_t i = 2; i <= d.ColCount; ++i) {
            if (!CanFitModel(m.CoefCount, d.TrainCount)) {
                host.SetStatusText(kCannotAddTermText);
                continue;
            }
            const int32_t v = s.Run.RandomOrder[U(i - 1)] + 1;
            host.SetStatusText(SearchingStatusText(s, i - 1, visits));
            ++m.CoefCount;
            const int32_t P = m.CoefCount;
            GrowForExpansion(s);
            bool accepted = false;

            BaseFuncRange(s, v, range);
            const int32_t lo = range.First, hi = range.Last;
            int32_t tried = -1;
            // The new term P is one factor on column v. Each code comes here in order, as the
            // current trial when it can pass the screen; a failed trial (its column or its fit)
            // has ended this column's codes before it. Only the SSE is tested.
            trials.SetPosition(P, {nullptr}, 1, v);
            trials.Run(s, lo, hi, [&](int32_t c, bool canPass) {
                host.CountCandidateFits(1);
                if (canPass && AcceptScreenedCandidate(s, host.Pool(), AbortInterrupt(s, host),
                                                       AcceptanceTests::SSEOnly)) {
                    m.TermVars(U(P), 0) = 1;
                    m.TermVars(U(P), 2) = v;
                    m.TermFuncs(U(P), 0) = 1;
                    m.TermFuncs(U(P), 1) = c;
                    m.TermLocked[U(P)] = 0;
                    AddModelToList(s, host.Pool(), PollingInterrupt(s, host));
                    accepted = true;
                    const Real* column = trials.TermValues();
                    std::copy(column, column + best.size(), best.begin());
                }
                host.ProcessEvents();
                ++tried;
                host.ShowProgress(static_cast<double>(tried) / static_cast<double>(hi - lo) +
                                      static_cast<double>(i - 1) - 1,
                                  static_cast<double>(visits));
                host.ShowBusyCursor();
                if (s.Run.AbortRequested) {
                    ReactToAbort(s, host, sender);
                    return false;
                }
                return true;
            });
            // An Esc that stopped the trials before their turn came (a batch on the pool begins
            // no trial once it is set).
            if (!s.Run.SearchAborted && s.Run.AbortRequested) ReactToAbort(s, host, sender);
            if (accepted) {
                // The later columns are tried together with the kept term.
                fit.WriteColumn(s, P, best.data());
            } else {
                --m.CoefCount;
            }
            if (s.Run.SearchAborted) break;
        }

        host.SetControlCaption("AddBtn", kAutoExpandButtonCaption);
        host.SetControlCaption("AddI", kAutoExpandMenuCaption);
        // The end refresh without its controls step.
        EndRefresh(s, host, sender,
                   {.refit = true,
                    .vifs = true,
                    .statistics = true,
                    .fillGrid = true,
                    .load = true,
                    .idle = true,
                    .message = true});
    } catch (...) {
        ReloadAfterFailure(host, sender);
        host.SetIdleState(true);
    }
}

}  // namespace velmora
