// The window as the searches and the manual model commands see it (SearchHost): status texts,
// progress, the pump where Esc arrives, and the refresh of the report and the model list.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>

#include "app/main_window.h"
#include "app/result_grids.h"
#include "engine/thread_pool.h"
#include "search/search_frame.h"
#include "ui/common/dialogs.h"

namespace velmora {

// What a search sees of the window: status texts, progress, the pump where Esc arrives, and the
// refresh of the report and the model list at its end.
class MainWindow::SearchHostImpl : public SearchHost {
  public:
    explicit SearchHostImpl(MainWindow& w) : w_(w) {}

    void SetIdleState(bool idle) override { w_.SetIdleState(idle); }
    void ShowProgress(double done, double total) override { w_.ShowProgress(done, total); }
    void SetStatusText(const std::string& text) override {
        w_.SetStatusText(QString::fromStdString(text));
    }
    void SetCancelHint(const std::string& text) override {
        if (auto* panel3 = w_.Control<QLabel>("Panel3"))
            panel3->setText(QString::fromStdString(text));
    }
    void SetProgressLabel(const std::string& text) override {
        if (auto* label1 = w_.Control<QLabel>("Label1"))
            label1->setText(QString::fromStdString(text));
    }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void ShowBusyCursor() override { w_.ShowBusyCursor(); }
    void Information(const std::string& text) override {
        w_.dialogs().Information(&w_, QString::fromStdString(text));
    }
    void Error(const std::string& text) override {
        w_.dialogs().Error(&w_, QString::fromStdString(text));
    }
    void ShowStatistics() override {
        StatisticsView view = w_.StatsView();
        view.poll = BusyPoll();
        velmora::ShowStatistics(w_.session_, view);
    }
    void FillModelListGrid() override { w_.modelList_->FillModelListGrid(); }
    void SelectFirstRowAndLoad(SearchSender sender) override {
        w_.modelList_->SelectFirstRowAndLoad(IsAdvancedSender(sender), BusyPoll());
    }
    void ClickModelList(SearchSender sender) override {
        w_.modelList_->StringGrid2Click(IsAdvancedSender(sender), BusyPoll());
    }
    int32_t SelectedModelId() override { return w_.modelList_->SelectedId(); }
    void SetModelListSort(int32_t item) override { w_.modelList_->SetSortChoice(item); }
    void SetControlEnabled(std::string_view name, bool enabled) override {
        // The Remove command shows its hint only while it can be used.
        if (name == "RemoveBtn")
            w_.ApplyRemoveCommand(enabled);
        else
            w_.SetControlEnabled(name, enabled);
    }
    void SetControlVisible(std::string_view name, bool visible) override {
        w_.SetControlVisible(name, visible);
    }
    void SetControlCaption(std::string_view name, const std::string& caption) override {
        QObject* o = w_.control(name);
        if (auto* action = qobject_cast<QAction*>(o))
            action->setText(QString::fromStdString(caption));
        else if (auto* button = qobject_cast<QAbstractButton*>(o))
            button->setText(QString::fromStdString(caption));
    }
    Clock::time_point Now() override { return Clock::now(); }
    ThreadPool& Pool() override { return *w_.pool_; }

  private:
    // The window's events between the steps of a refresh or a load, only while it is busy: every
    // command is blocked then, so no click can start another load inside this one. An idle
    // window (the manual commands) gets none.
    std::function<void()> BusyPoll() {
        if (w_.IsIdle()) return {};
        return [this] { PollEvents(); };
    }

    MainWindow& w_;
};

}  // namespace velmora
