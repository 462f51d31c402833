// The SearchHost of the harness and the benchmarks: no window; the grid is the list newest first,
// so row 1 is the newest entry, and loading a row loads that entry through the model selection.
// Esc is pressed for the search once `deadline` has passed (when set), runs can be bounded by
// passes or iterations, and the candidate fits are counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/session.h"
#include "engine/thread_pool.h"
#include "search/search_frame.h"

namespace velmora::bench {

class HeadlessSearchHost : public SearchHost {
  public:
    HeadlessSearchHost(Session& s, ThreadPool& pool) : session_(s), pool_(pool) {}

    void SetIdleState(bool) override {}
    void ShowProgress(double, double) override {}
    void SetStatusText(const std::string& text) override;
    void SetCancelHint(const std::string&) override {}
    void SetProgressLabel(const std::string&) override {}
    void ProcessEvents() override;
    void ShowBusyCursor() override {}
    void Information(const std::string&) override {}
    void Error(const std::string& text) override { errorText = text; }
    void ShowStatistics() override {}
    void FillModelListGrid() override {}
    void SelectFirstRowAndLoad(SearchSender sender) override;
    void ClickModelList(SearchSender sender) override;
    int32_t SelectedModelId() override { return session_.List.ModelCount; }
    void SetModelListSort(int32_t) override {}
    void SetControlEnabled(std::string_view, bool) override {}
    void SetControlVisible(std::string_view, bool) override {}
    void SetControlCaption(std::string_view, const std::string&) override {}
    Clock::time_point Now() override { return Clock::now(); }
    ThreadPool& Pool() override { return pool_; }
    void CountCandidateFits(int64_t count) override { fits += count; }
    bool StopAfter(SearchRound round, int32_t number) override;

    std::optional<Clock::time_point> deadline;
    // Bounds of a run (0: none): passes of the iterated search (every run of it inside the
    // Advanced search too) and iterations of the Random search.
    int32_t maxPasses = 0;
    int32_t maxIterations = 0;

    std::optional<Clock::time_point> abortSeen;  // when the search reacted to Esc
    int64_t fits = 0;
    std::string statusText;
    std::string errorText;

  private:
    Session& session_;
    ThreadPool& pool_;
};

}  // namespace velmora::bench
