/*
 * Holds the steps every automatic search shares: starting, judging candidates, letting the window
 * run its events, reacting to Esc, the end refresh, the status texts, shuffling and timing. A
 * candidate goes through PassesScreen, then AcceptScreenedCandidate completes its statistics with
 * FitModel, then AcceptCandidate adds the VIF test. Only an accepted candidate updates Run.BestSSE
 * and Run.BestR, and each later candidate must beat those values. Esc reaches a search only
 * through PumpEvents, whose event handling sets Run.AbortRequested. PumpAndCheckAbort and
 * AbortInterrupt read that flag, and ReactToAbort clears it.
 */
#include "search/search_frame.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>

#include "data/number_text.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/vif.h"

namespace velmora {

namespace {

// Converts int32 sizes and indexes to size_t for vector and matrix access.
inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// VIF workspaces of the acceptance tests: candidates that reach the VIF test come in long runs of
// one model shape, so the products and the regressions reuse their matrices.
VifScratch& AcceptanceVifScratch() {
    // Each thread has its own scratch, so its matrices keep their size from one candidate of the
    // same shape to the next.
    thread_local VifScratch scratch;
    return scratch;
}

}  // namespace

void StartSearch(Session& s, SearchHost& host, bool takeBest, bool sizeDesign) {
    s.Run.SearchAborted = false;
    host.SetIdleState(false);
    s.Run.AbortRequested = false;
    if (takeBest) {
        s.Run.BestSSE = s.Stats.SSE;
        s.Run.BestR = s.Stats.PearsonR;
    }
    if (sizeDesign) {
        CurrentModel& m = s.Model;
        // CoefDim is one more than CoefCount so that columns 0..P exist. For example, ObsCount 100
        // and CoefCount 4 give a 101×5 DesignX, and the matrix is resized only when that shape
        // differs.
        m.CoefDim = m.CoefCount + 1;
        const std::size_t rows = U(s.Data.ObsCount + 1), cols = U(m.CoefDim);
        if (m.DesignX.rows() != rows || m.DesignX.cols() != cols) m.DesignX.resizeKeep(rows, cols);
    }
}

bool CoefficientsLargeEnough(const Session& s, double minAbsCoef) {
    return minAbsCoef > s.Settings.MinCoefValue;
}

bool BeatsBestSSE(const Session& s, Real sse) { return sse < s.Run.BestSSE; }

bool PassesScreen(const Session& s, Real sse, double minAbsCoef, AcceptanceTests tests) {
    // The SSE test comes first. For example, with BestSSE 2.0, an SSE of 1.5 and a smallest
    // coefficient of 0 against a MinCoefValue of 0, All rejects the candidate (0 > 0 fails) but
    // SSEOnly accepts it.
    if (!BeatsBestSSE(s, sse)) return false;
    return tests == AcceptanceTests::SSEOnly || CoefficientsLargeEnough(s, minAbsCoef);
}

bool AcceptCandidate(Session& s, ThreadPool& pool, const VifInterrupt& interrupt,
                     AcceptanceTests tests) {
    const FitStatistics& st = s.Stats;
    if (!PassesScreen(s, st.SSE, st.MinAbsCoef, tests)) return false;
    if (tests == AcceptanceTests::All && s.Settings.OptVIFLimit && s.Settings.OptComputeVIF) {
        // A VIF computation stopped by the interrupt returns false and rejects the candidate.
        if (!ComputeVIFs(s, pool, AcceptanceVifScratch(), interrupt)) return false;
        // The negated comparison makes a NaN VIFMax fail, as the other tests do.
        if (!(st.VIFMax < static_cast<double>(s.Settings.VIFLimit))) return false;
    }
    s.Run.BestSSE = st.SSE;
    s.Run.BestR = st.PearsonR;
    return true;
}

bool AcceptScreenedCandidate(Session& s, ThreadPool& pool, const VifInterrupt& interrupt,
                             AcceptanceTests tests) {
    if (!PassesScreen(s, s.Stats.SSE, s.Stats.MinAbsCoef, tests)) return false;
    // The full statistics are formed only for candidates that passed the cheap screen. The pump
    // follows because this fit can take a while on large data.
    FitModel(s, false, false);
    if (interrupt.pump) interrupt.pump();
    return AcceptCandidate(s, pool, interrupt, tests);
}

void SearchHost::PumpEvents() {
    ProcessEvents();
    ShowBusyCursor();
    // Timing restarts after the events have run, so the interval is measured from the end of the
    // last event run.
    lastEvents_ = EventClock();
}

void SearchHost::PollEvents() {
    // With kEventInterval 50 ms and the last pump at 0 ms, a call at 30 ms does nothing, while a
    // call at 55 ms pumps and restarts the timing.
    if (EventClock() - lastEvents_ >= kEventInterval) PumpEvents();
}

bool PumpAndCheckAbort(Session& s, SearchHost& host) {
    host.PumpEvents();
    return s.Run.AbortRequested;
}

VifInterrupt PollingInterrupt(const Session& s, SearchHost& host) {
    VifInterrupt interrupt;
    // Small steps end long before a poll would be due; only large ones keep the window waiting
    // long enough to need one.
    const auto work =
        static_cast<int64_t>(s.Data.TrainCount) * s.Model.CoefCount * s.Model.CoefCount;
    if (work >= kPumpedVifWork) {
        // The lambda holds host by reference, so the interrupt must not be used after the host is
        // gone.
        interrupt.pump = [&host] { host.PollEvents(); };
        interrupt.period = kEventInterval / 2;
    }
    return interrupt;
}

VifInterrupt AbortInterrupt(Session& s, SearchHost& host) {
    VifInterrupt interrupt = PollingInterrupt(s, host);
    // The abort flag points into the session, so it stays valid only while s does.
    interrupt.abort = &s.Run.AbortRequested;
    return interrupt;
}

void ReactToAbort(Session& s, SearchHost& host, SearchSender sender) {
    if (IsAdvancedSender(sender)) s.Run.AdvancedAbort = true;
    host.SetStatusText(kSearchAbortedText);
    // The request is cleared so that the end refresh and later pumps do not see it again.
    // SearchAborted keeps the record instead.
    s.Run.AbortRequested = false;
    s.Run.SearchAborted = true;
}

EndRefreshSteps IteratedEndSteps(SearchSender sender) {
    if (IsAdvancedSender(sender))
        return {.vifs = true, .fillGrid = true, .controls = true, .message = true};
    return {.refit = true,
            .vifs = true,
            .statistics = true,
            .fillGrid = true,
            .controls = true,
            .load = true,
            .idle = true,
            .message = true};
}

EndRefreshSteps RandomEndSteps(SearchSender sender) {
    if (IsAdvancedSender(sender)) return {.fillGrid = true, .controls = true};
    return {.fillGrid = true, .controls = true, .load = true, .idle = true};
}

void SetExpandReduceControls(Session& s, SearchHost& host) {
    // After an abort, the Expand controls keep their previous enabled state.
    if (!s.Run.SearchAborted)
        for (const char* name : {"AddBtn", "AddBtn2", "AddI", "Add2I"})
            host.SetControlEnabled(name, true);
    for (const char* name : {"RemoveBtn", "Remove2Btn", "RemoveI", "Reduce"})
        host.SetControlVisible(name, true);
}

void EndRefresh(Session& s, SearchHost& host, SearchSender sender, const EndRefreshSteps& steps) {
    // Each step may take a while on large data; the window is polled between them.
    if (steps.refit) {
        FitModel(s, true, true, &host.Pool());
        ComputeCoefStats(s);
        host.PollEvents();
    }
    if (steps.vifs && s.Settings.OptComputeVIF) {
        ComputeVIFs(s, host.Pool(), PollingInterrupt(s, host));
        host.PollEvents();
    }
    if (steps.statistics) {
        host.ShowStatistics();
        host.PollEvents();
    }
    if (steps.fillGrid) host.FillModelListGrid();
    if (steps.controls) SetExpandReduceControls(s, host);
    if (steps.load) {
        host.SelectFirstRowAndLoad(sender);
        host.PollEvents();
    }
    if (steps.idle) host.SetIdleState(true);
    if (steps.message && s.Run.SearchAborted) host.Information(kSearchAbortedText);
}

void ReloadAfterFailure(SearchHost& host, SearchSender sender) {
    try {
        host.FillModelListGrid();
        // An Advanced sender is replaced by the main window, so row 1's own entry is loaded rather
        // than Run.AdvancedModelId.
        host.SelectFirstRowAndLoad(IsAdvancedSender(sender) ? SearchSender::Form1 : sender);
    } catch (...) {
        // A failed reload adds nothing to what the failed search reports itself.
    }
}

std::string NewestMetricText(const Session& s) {
    const ModelList& l = s.List;
    const int32_t m = l.ModelCount;
    // If there are no entries, or ModelCount lies past the stored metrics, the value is NaN rather
    // than an out-of-range read.
    const Real metric = (m >= 1 && U(m) < l.ListMetric.size())
                            ? l.ListMetric[U(m)]
                            : std::numeric_limits<Real>::quiet_NaN();
    const char sep = s.App.DecimalSep;
    if (s.Settings.TestSetMode) return "Test/Data: " + FormatFixed(metric, 1, sep);
    return "R: " + FormatFixed(metric, 5, sep);
}

std::string NewestRMSEText(const Session& s) {
    const ModelList& l = s.List;
    const int32_t m = l.ModelCount;
    const Real rmse = (m >= 1 && U(m) < l.ListRMSE.size()) ? l.ListRMSE[U(m)]
                                                           : std::numeric_limits<Real>::quiet_NaN();
    return "RMSE: " + FormatFixed(rmse, 4, s.App.DecimalSep);
}

std::string SearchingStatusText(const Session& s, int32_t done, int32_t total) {
    return "Searching ... [" + std::to_string(done) + "/" + std::to_string(total) + "]; " +
           NewestMetricText(s) + ", " + NewestRMSEText(s);
}

std::string OrdinalText(int32_t n) {
    // The magnitude is taken in 64 bits, so INT32_MIN does not overflow. For example, 112 has tens
    // digit 1 and gets "th", while 102 ends in 2 and gets "nd".
    const int64_t a = std::llabs(static_cast<int64_t>(n));
    const char* suffix = "th";
    if ((a / 10) % 10 != 1) {
        switch (a % 10) {
            case 1:
                suffix = "st";
                break;
            case 2:
                suffix = "nd";
                break;
            case 3:
                suffix = "rd";
                break;
            default:
                break;
        }
    }
    return std::to_string(n) + suffix;
}

std::string LoopCancelHint(int32_t loop, SearchSender sender) {
    if (IsAdvancedSender(sender)) return kAdvancedCancelHint;
    return "Press [Esc] to Cancel the " + OrdinalText(loop) + " loop";
}

void ShuffleOrder(Session& s, int32_t count) {
    if (count < 1) return;
    // The count is cut to kRandomOrderSlots, because RandomOrder has positions only up to that
    // index.
    count = std::min(count, kRandomOrderSlots);
    auto& order = s.Run.RandomOrder;
    for (int32_t i = 1; i <= count; ++i) order[U(i)] = i;
    std::uniform_int_distribution<int32_t> pick(1, count);
    // Exactly count draws are taken from s.Rng, so a given seed always yields the same order and
    // leaves the generator in the same state.
    for (int32_t j = 1; j <= count; ++j) std::swap(order[U(pick(s.Rng))], order[U(j)]);
}

int32_t ElapsedSeconds(SearchHost::Clock::time_point start, SearchHost::Clock::time_point now) {
    using namespace std::chrono;
    // The absolute difference is used, so swapped arguments give the same count.
    const auto diff = now >= start ? now - start : start - now;
    // For example, 2.4994 s is 2,499,400,000 ns; adding 500,000 gives 2,499,900,000, which
    // truncates to 2.
    const auto ns = duration_cast<nanoseconds>(diff).count() + 500'000;  // + half a millisecond
    const int64_t s = ns / 1'000'000'000;
    // Spans longer than INT32_MAX seconds are clamped to that value.
    return static_cast<int32_t>(std::min<int64_t>(s, INT32_MAX));
}

}  // namespace velmora
