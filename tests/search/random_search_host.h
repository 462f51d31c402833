// A SearchHost for the Random and Advanced search tests: it keeps a model-list "grid" (the row
// order, the sort choice and the selected row) over the real list, loads entries through the real
// LoadListedModel, runs a steerable clock and records every call in order.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../engine/engine_fixture.h"
#include "data/session.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "search/model_list.h"
#include "search/model_selection.h"
#include "search/search_frame.h"

namespace velmora::random_test {

class GridHost : public SearchHost {
  public:
    GridHost(Session& s, int threads) : s_(s), pool_(threads) {}

    // ---- steering ----
    // Called at every ProcessEvents with its 1-based count; sets the abort flags as Esc would.
    std::function<void(int)> onEvents;
    // How far the clock moves at every Now().
    Clock::duration tick = std::chrono::milliseconds(0);
    // How far the clock of PollEvents moves at every reading: standing still, no poll is due;
    // at kEventInterval or more, every poll is.
    Clock::duration eventTick = std::chrono::milliseconds(0);
    // Failures injected into a search's steps outside its candidate fits.
    bool failFitCount = false;
    bool failAdvancedLoad = false;
    // Bounds of a run (0: none): passes of the iterated search, iterations of the Random search.
    int32_t maxPasses = 0;
    int32_t maxIterations = 0;
    void PressEsc() {
        s_.Run.AbortRequested = true;
        s_.Run.AdvancedAbort = true;
    }

    // ---- records ----
    std::vector<std::string> log;  // "idle:1", "load:<id>:<sender>", "fill", "info:<text>", ...
    std::vector<std::string> status, hints, labels;
    std::vector<std::pair<double, double>> progress;
    int events = 0;
    int64_t fits = 0;
    int nowCalls = 0;
    int sortItem = 0;
    int selectedRow = 1;  // 1-based
    std::vector<int32_t> rows;

    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : log) n += e.rfind(prefix, 0) == 0;
        return n;
    }
    int32_t RowId(int row) const { return rows.at(static_cast<size_t>(row - 1)); }

    // ---- SearchHost ----
    void SetIdleState(bool idle) override {
        log.push_back(idle ? "idle:1" : "idle:0");
        idle_ = idle;
    }
    void ShowProgress(double done, double total) override { progress.emplace_back(done, total); }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    void SetCancelHint(const std::string& text) override { hints.push_back(text); }
    void SetProgressLabel(const std::string& text) override { labels.push_back(text); }
    void ProcessEvents() override {
        ++events;
        if (onEvents) onEvents(events);
    }
    void ShowBusyCursor() override {}
    void Information(const std::string& text) override { log.push_back("info:" + text); }
    void Error(const std::string& text) override { log.push_back("error:" + text); }
    void ShowStatistics() override { log.push_back("stats"); }
    void FillModelListGrid() override {
        log.push_back("fill");
        sortItem = 0;
        Reorder();
    }
    void SelectFirstRowAndLoad(SearchSender sender) override {
        selectedRow = 1;
        Load(sender);
    }
    void ClickModelList(SearchSender sender) override { Load(sender); }
    int32_t SelectedModelId() override { return rows.empty() ? 0 : RowId(selectedRow); }
    void SetModelListSort(int32_t item) override {
        log.push_back("sort:" + std::to_string(item));
        if (item == sortItem) return;
        sortItem = item;
        Reorder();
        if (selectedRow != 1) {
            selectedRow = 1;
            Load(SearchSender::Form1);
        }
    }
    void SetControlEnabled(std::string_view, bool) override {}
    void SetControlVisible(std::string_view, bool) override {}
    Clock::time_point Now() override {
        ++nowCalls;
        now_ += tick;
        return now_;
    }
    Clock::time_point EventClock() override {
        eventNow_ += eventTick;
        return eventNow_;
    }
    ThreadPool& Pool() override { return pool_; }
    void CountCandidateFits(int64_t count) override {
        if (failFitCount) throw std::runtime_error("injected failure");
        fits += count;
    }
    bool StopAfter(SearchRound round, int32_t number) override {
        const int32_t limit = round == SearchRound::IteratedPass ? maxPasses : maxIterations;
        return limit > 0 && number >= limit;
    }

    void Reorder() { rows = ListRowOrder(s_, sortItem, s_.App.MaxListedModels); }

  private:
    void Load(SearchSender sender) {
        int32_t id = rows.empty() ? 0 : RowId(selectedRow);
        if (IsAdvancedSender(sender) && s_.Run.AdvancedModelId > 0) id = s_.Run.AdvancedModelId;
        log.push_back("load:" + std::to_string(id) + (IsAdvancedSender(sender) ? ":adv" : ""));
        if (failAdvancedLoad && IsAdvancedSender(sender))
            throw std::runtime_error("injected failure");
        // As the window: the load polls its events between its steps while it is busy.
        std::function<void()> poll;
        if (!idle_) poll = [this] { PollEvents(); };
        LoadListedModel(s_, id, pool_, poll);
    }

    Session& s_;
    ThreadPool pool_;
    Clock::time_point now_{};
    Clock::time_point eventNow_{};
    bool idle_ = true;
};

// y = 1 + 2·x1² + 0.5·x2³ with a small deterministic ripple, on `n` rows of positive x1 and x2;
// the current model is a0 + a1·x1 + a2·x2, fitted and listed as model 1 (the state after an
// import). The last testRows rows are the test set.
inline void PowerData(Session& s, int32_t n = 40, int32_t testRows = 0) {
    RealVec x1, x2, y;
    for (int32_t i = 0; i < n; ++i) {
        const Real a = 0.5L + 0.1L * i;
        const Real b = 2.0L + std::sin(static_cast<Real>(i) * 1.3L);
        x1.push_back(a);
        x2.push_back(b);
        y.push_back(1 + 2 * a * a + 0.5L * b * b * b +
                    0.01L * std::cos(static_cast<Real>(i) * 2.1L));
    }
    engine_test::FillDataSet(s, {x1, x2}, y, {}, testRows);
    s.Settings.SearchOption = 0;
    engine_test::SetLinearModel(s, /*withA0=*/true);
    s.Model.CoefDim = s.Model.CoefCount + 1;
    FitModel(s, true, true);
    ThreadPool pool(1);
    AddModelToList(s, pool);
    s.List.ModelId = 1;
    s.Run.BestSSE = s.Stats.SSE;
    s.Run.BestR = s.Stats.PearsonR;
}

// Every listed entry as comparable text: id, codes of every factor, lock flags and the exact bits
// of RMSE and metric.
inline std::vector<std::string> ListFingerprint(const Session& s) {
    std::vector<std::string> out;
    const ModelList& l = s.List;
    for (int32_t m = 1; m <= l.ModelCount; ++m) {
        const size_t mm = static_cast<size_t>(m);
        std::string e = std::to_string(m) + ":";
        const int32_t P = l.TermVar(0, 0, mm);
        for (int32_t k = 2; k <= P; ++k) {
            const size_t kk = static_cast<size_t>(k);
            for (int32_t f = 1; f <= l.TermVar(kk, 0, mm); ++f)
                e += std::to_string(l.TermVar(kk, static_cast<size_t>(f + 1), mm)) + "/" +
                     std::to_string(l.TermFunc(kk, static_cast<size_t>(f), mm)) + " ";
            e += l.TermLocked(kk, mm) ? "L " : "- ";
        }
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.21Lg %.21Lg", l.ListRMSE[mm], l.ListMetric[mm]);
        out.push_back(e + buf);
    }
    return out;
}

}  // namespace velmora::random_test
