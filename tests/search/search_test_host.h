// A SearchHost for tests: records every call in order, loads row 1 (the newest entry) through the
// real model selection, presses Esc from inside the k-th pump, and runs a fake steady clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../engine/engine_fixture.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"
#include "search/model_list.h"
#include "search/model_selection.h"
#include "search/search_frame.h"

namespace search_test {

using namespace velmora;

inline const char* SenderName(SearchSender s) {
    switch (s) {
        case SearchSender::FindBtn:
            return "FindBtn";
        case SearchSender::FindI:
            return "FindI";
        case SearchSender::FindBtn2:
            return "FindBtn2";
        case SearchSender::Find2:
            return "Find2";
        case SearchSender::FindBtn3:
            return "FindBtn3";
        case SearchSender::Find3:
            return "Find3";
        case SearchSender::RemoveBtn:
            return "RemoveBtn";
        case SearchSender::RemoveI:
            return "RemoveI";
        case SearchSender::AddBtn:
            return "AddBtn";
        case SearchSender::AddI:
            return "AddI";
        case SearchSender::Form1:
            return "Form1";
        case SearchSender::Remove2Btn:
            return "Remove2Btn";
        case SearchSender::Reduce:
            return "Reduce";
        case SearchSender::AddBtn2:
            return "AddBtn2";
        case SearchSender::Add2I:
            return "Add2I";
    }
    return "?";
}

class RecordingHost : public SearchHost {
  public:
    RecordingHost(Session& s, ThreadPool& pool) : s_(s), pool_(pool) {}

    void SetIdleState(bool idle) override {
        Log(std::string("Idle:") + (idle ? "1" : "0"));
        s_.App.IdleFlag = idle;
    }
    void ShowProgress(double done, double total) override {
        std::ostringstream o;
        o << "Progress:" << done << "/" << total;
        if (logProgress) Log(o.str());
        progress.push_back({done, total});
    }
    void SetStatusText(const std::string& text) override {
        statusTexts.push_back(text);
        if (logStatus) Log("Status:" + text);
    }
    void SetCancelHint(const std::string& text) override {
        cancelHints.push_back(text);
        if (logStatus) Log("Hint:" + text);
    }
    void SetProgressLabel(const std::string& text) override { Log("Label:" + text); }
    void ProcessEvents() override {
        ++pumps;
        if (logPumps) Log("Events");
        if (abortAtPump > 0 && pumps == abortAtPump) {
            s_.Run.AbortRequested = true;
            s_.Run.AdvancedAbort = true;
        }
        if (onPump) onPump(pumps);
    }
    void ShowBusyCursor() override {
        if (logPumps) Log("Cursor");
    }
    void Information(const std::string& text) override {
        Log("Info:" + text + (s_.App.IdleFlag ? " (idle)" : " (busy)"));
    }
    void Error(const std::string& text) override { Log("Error:" + text); }
    void ShowStatistics() override { Log("ShowStatistics"); }
    void FillModelListGrid() override { Log("FillModelListGrid"); }
    void SelectFirstRowAndLoad(SearchSender sender) override {
        Log(std::string("Load:") + SenderName(sender));
        if (failLoad) throw std::runtime_error("load failed");
        // Row 1 of the grid in its default order is the newest entry.
        if (s_.List.ModelCount > 0) LoadListedModel(s_, s_.List.ModelCount, pool_, BusyPoll());
        loadedId = s_.List.ModelCount;
    }
    void ClickModelList(SearchSender sender) override {
        Log(std::string("Click:") + SenderName(sender));
    }
    int32_t SelectedModelId() override { return s_.List.ModelCount; }
    void SetModelListSort(int32_t item) override { Log("Sort:" + std::to_string(item)); }
    void SetControlEnabled(std::string_view name, bool enabled) override {
        Log("Enable:" + std::string(name) + "=" + (enabled ? "1" : "0"));
    }
    void SetControlVisible(std::string_view name, bool visible) override {
        Log("Visible:" + std::string(name) + "=" + (visible ? "1" : "0"));
    }
    void SetControlCaption(std::string_view name, const std::string& caption) override {
        Log("Caption:" + std::string(name) + "=" + caption);
    }
    Clock::time_point Now() override { return Clock::time_point(clock); }
    // As the window: a load polls its events between its steps while the window is busy.
    std::function<void()> BusyPoll() {
        if (s_.App.IdleFlag) return {};
        return [this] { PollEvents(); };
    }
    // Stands still unless a test moves it: PollEvents then never finds events due.
    Clock::time_point EventClock() override {
        eventClock += eventTick;
        return Clock::time_point(eventClock);
    }
    ThreadPool& Pool() override { return pool_; }
    void CountCandidateFits(int64_t count) override { fits += count; }
    bool StopAfter(SearchRound round, int32_t number) override {
        const int32_t limit = round == SearchRound::IteratedPass ? maxPasses : maxIterations;
        return limit > 0 && number >= limit;
    }

    void Log(const std::string& e) { calls.push_back(e); }
    // Index of the first call equal to e, or -1.
    int IndexOf(const std::string& e) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == e) return static_cast<int>(i);
        return -1;
    }
    int Count(const std::string& e) const {
        int n = 0;
        for (const auto& c : calls) n += c == e;
        return n;
    }

    std::vector<std::string> calls;
    std::vector<std::string> statusTexts, cancelHints;
    std::vector<std::pair<double, double>> progress;
    bool logStatus = false, logPumps = false, logProgress = false;
    int pumps = 0;
    int abortAtPump = 0;  // Esc is pressed during this pump (1-based); 0 never
    std::function<void(int)> onPump;
    bool failLoad = false;
    int64_t fits = 0;
    // Bounds of a run (0: none): passes of the iterated search, iterations of the Random search.
    int32_t maxPasses = 0;
    int32_t maxIterations = 0;
    int32_t loadedId = 0;
    Clock::duration clock{};
    Clock::duration eventClock{}, eventTick{};  // eventTick: how far each reading moves it

  private:
    Session& s_;
    ThreadPool& pool_;
};

// The state a data import leaves: the model fitted with its statistics and listed as entry 1,
// the best values taken from it.
inline void ImportLike(Session& s, ThreadPool& pool) {
    FitModel(s, true, true);
    ComputeCoefStats(s);
    if (s.Settings.OptComputeVIF) ComputeVIFs(s, pool);
    AddModelToList(s, pool);
    s.List.ModelId = 1;
    s.Run.BestSSE = s.Stats.SSE;
    s.Run.BestR = s.Stats.PearsonR;
}

// A search run twice on sessions `setUp` makes, on `threads` workers: with the window's events
// never due, then due at every poll (every inner step of the search, the end refresh and its
// load). The trials, progress, list and the loaded model's statistics must be the same; the
// second run must have handled more events. `run` starts the search (and may bound it).
inline void ExpectPollsChangeNothing(const std::function<void(Session&, ThreadPool&)>& setUp,
                                     const std::function<void(Session&, RecordingHost&)>& run,
                                     int threads, int32_t minEntries) {
    std::vector<std::string> reference;
    int quietPumps = 0;
    for (const bool due : {false, true}) {
        Session s;
        ThreadPool pool(threads);
        setUp(s, pool);
        RecordingHost host(s, pool);
        if (due) host.eventTick = std::chrono::seconds(1);
        run(s, host);
        std::vector<std::string> found{"fits " + std::to_string(host.fits)};
        for (const auto& p : host.progress) found.push_back(std::to_string(p.first));
        for (int32_t id = 1; id <= s.List.ModelCount; ++id)
            found.push_back(s.List.ListDescription[static_cast<size_t>(id)]);
        for (const Real v : {s.Stats.SSE, s.Stats.RSquare, s.Stats.VIF[2], s.Model.Coef[2]}) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.21Lg", v);
            found.push_back(buf);
        }
        ASSERT_GE(s.List.ModelCount, minEntries) << threads << " threads";
        if (!due) {
            reference = found;
            quietPumps = host.pumps;
        } else {
            EXPECT_EQ(found, reference) << threads << " threads";
            EXPECT_GT(host.pumps, quietPumps) << threads << " threads";
        }
    }
}

// Esc at the first poll of a run whose window events are due at every poll (before any trial):
// the trials on the pool begin none, none is handed on, and the run ends at once with the
// message, back to idle. `check` looks at what the run left.
inline void ExpectEscAtTheFirstPollFitsNothing(
    const std::function<void(Session&, ThreadPool&)>& setUp,
    const std::function<void(Session&, RecordingHost&)>& run,
    const std::function<void(Session&)>& check) {
    for (int threads : {1, 3}) {
        Session s;
        ThreadPool pool(threads);
        setUp(s, pool);
        RecordingHost host(s, pool);
        host.eventTick = std::chrono::seconds(1);
        host.abortAtPump = 1;
        run(s, host);
        EXPECT_EQ(host.fits, 0) << threads << " threads";
        EXPECT_TRUE(s.Run.SearchAborted);
        EXPECT_FALSE(s.Run.AbortRequested);
        EXPECT_EQ(host.calls.back(), "Info:Search aborted by user. (idle)");
        check(s);
    }
}

// mtcars (tests/fixtures/import/mtcars.csv): Y mpg and the predictors cyl, disp, hp, wt and
// qsec, the linear model fitted and listed as an import leaves it, with VIFs on.
inline void MtcarsLike(Session& s, ThreadPool& pool) {
    std::ifstream in(std::string(VELMORA_FIXTURES) + "/import/mtcars.csv");
    std::string line;
    std::getline(in, line);  // mpg,cyl,disp,hp,drat,wt,qsec,...
    const std::vector<int> columns = {1, 2, 3, 5, 6};
    std::vector<RealVec> x(columns.size());
    RealVec y;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::vector<Real> v;
        for (std::string cell; std::getline(row, cell, ',');) v.push_back(std::stold(cell));
        if (v.size() < 7) continue;
        y.push_back(v[0]);
        for (size_t c = 0; c < columns.size(); ++c) x[c].push_back(v[columns[c]]);
    }
    ASSERT_EQ(y.size(), 32u);
    engine_test::FillDataSet(s, x, y, {}, 0, {"cyl", "disp", "hp", "wt", "qsec"});
    s.Data.YName = "mpg";
    engine_test::SetLinearModel(s, true);
    s.Settings.OptComputeVIF = true;
    ImportLike(s, pool);
}

// Esc at every poll in turn: a run from a fresh session of `setUp` for escAt = 1, 2, ... up to
// `polls` or until a run ends before its escAt-th pump. `run` presses Esc from inside its
// escAt-th ProcessEvents, with the window's events due at every poll, and returns how many it
// handled. Every model listed (VIFs on, logged to a file) must carry all its statistics: no entry's
// description nor log line may give "Nan" for the largest VIF. Returns how many entries the runs
// listed after the first, so a caller can tell that the Esc fell among listings.
inline int ExpectEscAtEveryPollListsWholeModels(
    const std::function<void(Session&, ThreadPool&)>& setUp,
    const std::function<int(Session&, int escAt)>& run, int polls) {
    const std::string log =
        ::testing::TempDir() + "esc_sweep_" + std::to_string(::getpid()) + ".log.csv";
    int listed = 0;
    for (int escAt = 1; escAt <= polls; ++escAt) {
        std::remove(log.c_str());
        Session s;
        {
            ThreadPool pool(1);
            setUp(s, pool);
        }
        const int32_t before = s.List.ModelCount;
        s.Settings.OptWriteLog = true;
        s.App.LogFileName = log;
        const int pumps = run(s, escAt);
        EXPECT_TRUE(s.Settings.OptComputeVIF);
        for (int32_t id = 1; id <= s.List.ModelCount; ++id)
            EXPECT_EQ(s.List.ListDescription[static_cast<size_t>(id)].find("VIF (max) = Nan"),
                      std::string::npos)
                << "Esc at poll " << escAt << ", entry " << id;
        std::ifstream in(log);
        int lines = 0;
        for (std::string line; std::getline(in, line); ++lines)
            EXPECT_EQ(line.find("VIF (max) = Nan"), std::string::npos)
                << "Esc at poll " << escAt << ", log line " << lines + 1;
        listed += s.List.ModelCount - before;
        if (pumps < escAt) break;  // this run ended before its Esc: so will every later one
    }
    std::remove(log.c_str());
    return listed;
}

// The current model's terms as (column, code) lists, for comparisons.
inline std::vector<std::vector<std::pair<int, int>>> Terms(const Session& s) {
    std::vector<std::vector<std::pair<int, int>>> out;
    const auto& m = s.Model;
    for (int32_t k = 2; k <= m.CoefCount; ++k) {
        std::vector<std::pair<int, int>> t;
        for (int32_t j = 1; j <= m.TermVars(k, 0); ++j)
            t.push_back({m.TermVars(k, j + 1), m.TermFuncs(k, j)});
        out.push_back(t);
    }
    return out;
}

// List entry id's terms in the same form.
inline std::vector<std::vector<std::pair<int, int>>> EntryTerms(const Session& s, int32_t id) {
    std::vector<std::vector<std::pair<int, int>>> out;
    const auto& l = s.List;
    const int32_t P = l.TermVar(0, 0, id);
    for (int32_t k = 2; k <= P; ++k) {
        std::vector<std::pair<int, int>> t;
        for (int32_t j = 1; j <= l.TermVar(k, 0, id); ++j)
            t.push_back({l.TermVar(k, j + 1, id), l.TermFunc(k, j, id)});
        out.push_back(t);
    }
    return out;
}

}  // namespace search_test
