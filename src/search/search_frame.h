// What every automatic search shares: the window it reports to (SearchHost), the command that
// started it (SearchSender), the start step, the acceptance test, the pump with its Esc check,
// the reaction to Esc, the status texts and the refresh at the end.
//
// The searches run on the user-interface thread and never touch a widget: the main window
// implements SearchHost, tests and the harness implement it with recorders.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/session.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"

namespace velmora {

// The control whose click started a command. Toolbar button and menu item of one command share
// the handler; the Advanced search passes its own control to the searches it runs, which puts
// them into Advanced mode, and ends by loading row 1 with the main window itself as sender.
enum class SearchSender : uint8_t {
    FindBtn,  // Randomly Iterated Search
    FindI,
    FindBtn2,  // Random Search
    Find2,
    FindBtn3,  // Advanced Search
    Find3,
    RemoveBtn,  // Auto Reduce
    RemoveI,
    AddBtn,  // Auto Expand
    AddI,
    Form1,       // the main window
    Remove2Btn,  // Manual Reduce
    Reduce,
    AddBtn2,  // Manual Expand
    Add2I,
};

inline bool IsAdvancedSender(SearchSender sender) {
    return sender == SearchSender::FindBtn3 || sender == SearchSender::Find3;
}

// The repeated unit of a search whose count a host may bound (SearchHost::StopAfter).
enum class SearchRound : uint8_t {
    IteratedPass,     // a pass of the Randomly Iterated Search over all its positions
    RandomIteration,  // one set of candidates of the Random search, fitted and judged
};

// Fixed texts of the searches.
inline constexpr const char* kSearchAbortedText = "Search aborted by user.";
inline constexpr const char* kCalculationErrorText = "Calculation error.";
inline constexpr const char* kAdvancedCancelHint = "Press [Esc] to STOP the searching process";

// The longest a running search leaves the window without handling its events where it can help
// it: its long steps poll (SearchHost::PollEvents) and the window's events run once this much
// has passed since they last ran.
inline constexpr std::chrono::milliseconds kEventInterval{50};

// The main window as the searches see it. Every call is made on the user-interface thread.
class SearchHost {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~SearchHost() = default;

    // false: busy state (commands disabled, Esc hint and progress shown, busy cursor, closing
    // refused); true: back to idle.
    virtual void SetIdleState(bool idle) = 0;
    // Done of Total as a percentage (Label1 and the bar).
    virtual void ShowProgress(double done, double total) = 0;
    virtual void SetStatusText(const std::string& text) = 0;     // Panel12
    virtual void SetCancelHint(const std::string& text) = 0;     // Panel3
    virtual void SetProgressLabel(const std::string& text) = 0;  // Label1
    // Lets pending window events run. This is the only place where Esc reaches a running search:
    // the key handler sets Session::Run.AbortRequested (and AdvancedAbort) from in here.
    virtual void ProcessEvents() = 0;
    virtual void ShowBusyCursor() = 0;
    // Modal message boxes with a single OK button.
    virtual void Information(const std::string& text) = 0;
    virtual void Error(const std::string& text) = 0;

    // The statistics report, correlation matrix, graph and equation of the current model.
    // While the window is busy (SetIdleState(false)) this and the loads below may poll its
    // events between their steps (PollEvents): every command is blocked then, so nothing the
    // events do can start another load.
    virtual void ShowStatistics() = 0;
    // Refills the model-list grid (StringGrid2) from Session::List in its chosen order.
    virtual void FillModelListGrid() = 0;
    // StringGrid2 selects row 1, column 0 and its click handler runs with `sender`: the entry of
    // row 1 (with an Advanced sender and Run.AdvancedModelId > 0: that entry) becomes the current
    // model, refitted and shown.
    virtual void SelectFirstRowAndLoad(SearchSender sender) = 0;
    // The click handler alone, the selection left where it is.
    virtual void ClickModelList(SearchSender sender) = 0;
    // The model id in the selected row of StringGrid2 (0 when the grid is empty).
    virtual int32_t SelectedModelId() = 0;
    // The sort choice RadioGroup1 (0 number, 1 RMSE, 2 metric, 3 simplicity); setting a different
    // item re-sorts the grid.
    virtual void SetModelListSort(int32_t item) = 0;

    // Controls and menu items by object name ("AddBtn", "Add2I", "RemoveBtn", "Reduce", ...).
    virtual void SetControlEnabled(std::string_view name, bool enabled) = 0;
    virtual void SetControlVisible(std::string_view name, bool visible) = 0;
    // The caption of a toolbar button or menu item ("  Auto \nExpand" on AddBtn). Hosts without
    // captions to restore may keep the default.
    virtual void SetControlCaption(std::string_view /*name*/, const std::string& /*caption*/) {}

    // Elapsed times come from this clock only, never from the wall clock.
    virtual Clock::time_point Now() = 0;
    // The workers of the VIF computation and of the Random search.
    virtual ThreadPool& Pool() = 0;

    // Told how many candidate fits a search has just made (for the harness's counts).
    virtual void CountCandidateFits(int64_t /*count*/) {}

    // Lets a host that runs searches without a user (tests, benchmarks) bound them: asked after
    // every pass of the iterated search and every iteration of the Random search, with the
    // pass's or iteration's number from 1; true ends the run there as its own end rule would
    // (no abort). The window never ends a run this way.
    virtual bool StopAfter(SearchRound /*round*/, int32_t /*number*/) { return false; }

    // The clock of PollEvents alone (the steady clock). A test host may count work on it
    // instead of time.
    virtual Clock::time_point EventClock() { return Clock::now(); }

    // ProcessEvents and the busy cursor, once kEventInterval has passed on EventClock since
    // events last ran through here or PumpEvents; otherwise nothing. Cheap enough for the inner
    // steps of a search. What a search computes never depends on it, only when Esc is seen.
    void PollEvents();
    // ProcessEvents and the busy cursor now.
    void PumpEvents();

  private:
    Clock::time_point lastEvents_{};
};

// ---- Start ----

// Step 1 of every strategy: SearchAborted := false, busy state, AbortRequested := false (an Esc
// pressed while idle stops nothing). With takeBest, BestSSE and BestR come from the current fit.
// With sizeDesign, CoefDim := P + 1 and DesignX becomes rows 0..ObsCount, columns 0..P, keeping
// its contents.
void StartSearch(Session& s, SearchHost& host, bool takeBest, bool sizeDesign);

// ---- Acceptance ----

// The tests a strategy's candidates face: the iterated and Random searches all of them, Auto
// Expand only the SSE.
enum class AcceptanceTests : uint8_t { All, SSEOnly };

// The coefficient test: the smallest coefficient magnitude above MinCoefValue, both as doubles,
// strictly (NaN fails). The Random search also chooses its winner among the slots that pass it.
bool CoefficientsLargeEnough(const Session& s, double minAbsCoef);

// The first acceptance test: SSE < BestSSE (extended, strictly; NaN fails). A candidate whose SSE
// is only known to be at least some bound fails the screen whatever its SSE when the bound fails
// this.
bool BeatsBestSSE(const Session& s, Real sse);

// The acceptance tests that need only a candidate's SSE and smallest coefficient magnitude, in
// their order: BeatsBestSSE, then with All the coefficient test. A search may screen its candidates
// with this before forming their other statistics; whatever fails here fails AcceptCandidate.
bool PassesScreen(const Session& s, Real sse, double minAbsCoef,
                  AcceptanceTests tests = AcceptanceTests::All);

// The acceptance test for the candidate just fitted into the current statistics: PassesScreen
// on Stats.SSE and Stats.MinAbsCoef, then with All, OptVIFLimit and OptComputeVIF on,
// ComputeVIFs and VIFMax < VIFLimit (double, strictly). NaN fails every test. On acceptance
// BestSSE := SSE and BestR := PearsonR. VIFs stopped by `interrupt` reject the candidate.
bool AcceptCandidate(Session& s, ThreadPool& pool, const VifInterrupt& interrupt = {},
                     AcceptanceTests tests = AcceptanceTests::All);

// A candidate whose screening fit (its SSE and smallest coefficient magnitude, with the
// coefficients and the design they belong to) is in the current statistics: PassesScreen, and for
// the few that pass, the rest of their statistics (FitModel without ANOVA, from the same
// coefficients) and AcceptCandidate.
bool AcceptScreenedCandidate(Session& s, ThreadPool& pool, const VifInterrupt& interrupt,
                             AcceptanceTests tests = AcceptanceTests::All);

// ---- Pump and Esc ----

// Lets the window run its events, sets the busy cursor, then reports whether Esc was pressed.
bool PumpAndCheckAbort(Session& s, SearchHost& host);

// For the long steps a search runs on the pool (the VIFs inside a trial, the candidate fits and
// column evaluations of the Random search, the batches of the iterated search's trials), which
// take a while on large data: the window is polled (PollEvents) while the workers run and an Esc
// stops them from beginning more, so the search sees it at once instead of a step later. Esc
// (Run.AbortRequested) always stops them; the window is polled only for designs of at least
// kPumpedVifWork row-term-term products, below which a step ends long before a poll is due.
inline constexpr int64_t kPumpedVifWork = 4'000'000;
VifInterrupt AbortInterrupt(Session& s, SearchHost& host);
// The same polling without the abort, for steps that must finish (listing an accepted model,
// the end refresh).
VifInterrupt PollingInterrupt(const Session& s, SearchHost& host);

// The reaction to Esc: in Advanced mode AdvancedAbort := true; Panel12 := "Search aborted by
// user."; AbortRequested := false; SearchAborted := true. The window stays busy: the end
// refresh returns it to idle once the list has been reloaded.
void ReactToAbort(Session& s, SearchHost& host, SearchSender sender);

// ---- End ----

// Which steps of the end refresh a strategy performs, in this order:
//   refit       FitModel(true, true) and ComputeCoefStats
//   vifs        ComputeVIFs when OptComputeVIF is on
//   statistics  ShowStatistics
//   fillGrid    FillModelListGrid
//   controls    unless SearchAborted: AddBtn, AddBtn2, AddI, Add2I enabled; always: RemoveBtn,
//               Remove2Btn, RemoveI, Reduce made visible
//   load        row 1 selected and loaded with the strategy's sender
//   idle        SetIdleState(true)
//   message     after Esc: the information box "Search aborted by user."
struct EndRefreshSteps {
    bool refit = false;
    bool vifs = false;
    bool statistics = false;
    bool fillGrid = false;
    bool controls = false;
    bool load = false;
    bool idle = false;
    bool message = false;
};

EndRefreshSteps IteratedEndSteps(SearchSender sender);
EndRefreshSteps RandomEndSteps(SearchSender sender);

void EndRefresh(Session& s, SearchHost& host, SearchSender sender, const EndRefreshSteps& steps);

// The controls of step `controls` above.
void SetExpandReduceControls(Session& s, SearchHost& host);

// After an exception outside a trial: the current model is made the selected row's model again
// (grid refilled, row 1 loaded), so no model is left with another model's coefficients. Anything
// this throws in turn is swallowed; the caller then returns to idle and reports in its own way.
void ReloadAfterFailure(SearchHost& host, SearchSender sender);

// ---- Status texts ----

// "R: 0.99876" (five decimals) or, with a test set, "Test/Data: 1.2" (one decimal), from the
// newest list entry, with the session's decimal separator.
std::string NewestMetricText(const Session& s);
// "RMSE: 0.1234" (four decimals) of the newest list entry.
std::string NewestRMSEText(const Session& s);
// "Searching ... [done/total]; R: ..., RMSE: ..." as the iterated search and Auto Expand show it.
std::string SearchingStatusText(const Session& s, int32_t done, int32_t total);

// "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "102nd", "111th", "-1st".
std::string OrdinalText(int32_t n);
// "Press [Esc] to Cancel the <ordinal> loop", or the Advanced text in Advanced mode.
std::string LoopCancelHint(int32_t loop, SearchSender sender);

// ---- Order and time ----

// RandomOrder[1..count] := a random permutation of 1..count from the session's generator: first
// the identity, then every position j swapped with a position drawn from the whole 1..count.
// count < 1 leaves the array alone; count above 5000 is cut to 5000.
void ShuffleOrder(Session& s, int32_t count);

// Whole seconds between two readings of the steady clock (half a millisecond added before
// truncating, so 14.9996 s counts as 15).
int32_t ElapsedSeconds(SearchHost::Clock::time_point start, SearchHost::Clock::time_point now);

}  // namespace velmora
