/*
 * Backward elimination driven by the coefficient statistics. AutoReduce removes the term that
 * ComputeCoefStats named as RemovalCandidate, refits, recomputes the statistics (and the VIFs when
 * enabled) and lists the model. It repeats until the candidate is -1, the model is down to two
 * terms, or an abort is seen. RemoveTerm does each removal by moving the later design columns and
 * factor tables down one slot. Each round has to refit before ComputeCoefStats, because that call
 * sets the candidate the loop condition reads next.
 */
#include "search/auto_reduce.h"

#include <string>

#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/vif.h"
#include "search/model_list.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// Two terms (the constant and one more, or without a0 a single term) is the smallest model.
constexpr int32_t kSmallestModel = 2;

}  // namespace

void RemoveTerm(Session& s, int32_t r) {
    CurrentModel& m = s.Model;
    // The count drops first, so P is the new last term. Copying i + 1 into i for i = r..P moves
    // the old terms r + 1..P + 1 down. With P = 5 and r = 3, the new P is 4, and old terms 4 and 5
    // land in slots 3 and 4.
    const int32_t P = --m.CoefCount;
    const int32_t N = s.Data.ObsCount;
    for (int32_t i = r; i <= P; ++i) {
        for (int32_t row = 1; row <= N; ++row)
            m.DesignX(U(row), U(i)) = m.DesignX(U(row), U(i + 1));
        // A lock flag moves only when the source index lies inside the vector.
        if (U(i + 1) < m.TermLocked.size()) m.TermLocked[U(i)] = m.TermLocked[U(i + 1)];
        const int32_t c = m.TermVars(U(i + 1), 0);
        // Only slots 0..c + 1 of the moving term are copied, where c is read from its TermVars
        // slot 0, and never past the table's width.
        for (int32_t slot = 0; slot <= c + 1 && U(slot) < m.TermVars.cols(); ++slot) {
            m.TermFuncs(U(i), U(slot)) = m.TermFuncs(U(i + 1), U(slot));
            m.TermVars(U(i), U(slot)) = m.TermVars(U(i + 1), U(slot));
        }
    }
}

void AutoReduce(Session& s, SearchHost& host, SearchSender sender) {
    CurrentModel& m = s.Model;
    FitStatistics& st = s.Stats;
    try {
        StartSearch(s, host, /*takeBest=*/false, /*sizeDesign=*/false);
        // One less than the starting term count, used as the progress total.
        const int32_t S = m.CoefCount - 1;
        // Checked before removing, so a removal never leaves fewer than kSmallestModel terms.
        if (st.RemovalCandidate > 0 && m.CoefCount > kSmallestModel) {
            do {
                RemoveTerm(s, st.RemovalCandidate);
                FitModel(s, true, true);
                host.CountCandidateFits(1);
                ComputeCoefStats(s);
                if (s.Settings.OptComputeVIF) ComputeVIFs(s, host.Pool());
                AddModelToList(s, host.Pool());
                host.SetStatusText("Removing ... [" + std::to_string(m.CoefCount) + "]; " +
                                   NewestMetricText(s) + ", " + NewestRMSEText(s));
                host.ShowProgress(S - m.CoefCount, S);
                // The abort check comes after listing, so the step just made stays in the list.
                if (PumpAndCheckAbort(s, host)) {
                    ReactToAbort(s, host, sender);
                    break;
                }
            } while (st.RemovalCandidate != -1 && m.CoefCount > kSmallestModel);
        }
        if (!s.Run.SearchAborted) {
            const bool canRemove = RemoveCommandEnabled(s);
            host.SetControlEnabled("RemoveBtn", canRemove);
            host.SetControlEnabled("RemoveI", canRemove);
        }
        host.ShowStatistics();
        host.FillModelListGrid();
        host.SelectFirstRowAndLoad(sender);
        host.SetIdleState(true);
        // The last fitted model's R and SSE become the run's best values.
        s.Run.BestR = st.PearsonR;
        s.Run.BestSSE = st.SSE;
        if (s.Run.SearchAborted) host.Information(kSearchAbortedText);
    } catch (...) {
        ReloadAfterFailure(host, sender);
        host.SetIdleState(true);
        host.Error(kCalculationErrorText);
    }
}

}  // namespace velmora
