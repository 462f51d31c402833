/*
 * Adapts MainWindow to the ImportHost interface, mostly by forwarding to the window, its dialog
 * service and its named controls. The one state of its own is the last percent shown, which
 * ShowProgress compares against and SetIdleState clears. Hooks from ImportHooks() replace the
 * worksheet and Input Data dialogs when set; otherwise the real dialogs run.
 */
#include "app/window_import_host.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QTableWidget>
#include <cmath>

#include "app/main_window.h"
#include "ui/app/worksheet_dialog.h"
#include "ui/common/dialogs.h"
#include "ui/data/input_data_dialog.h"
#include "ui/widgets/radio_group.h"

namespace velmora {

WindowImportHost::WindowImportHost(MainWindow& window) : window_(window) {}

void WindowImportHost::SetIdleState(bool idle) {
    // Cleared so that the first report after a state change reaches the window even if it equals
    // the last percent of the run before.
    shownPercent_ = -1;
    window_.SetIdleState(idle);
}

void WindowImportHost::ShowProgress(double done, double total) {
    // With total 0 the share is infinite or NaN, so the check below fails and every call is
    // forwarded unthrottled.
    const double share = 100.0 * done / total;
    if (total > 0 && std::isfinite(share)) {
        const auto percent = static_cast<long long>(std::nearbyint(share));
        // Example: 1230 of 5000 is 24.6 and shows 25; 1250 of 5000 is exactly 25 and is skipped.
        if (percent == shownPercent_) return;
        shownPercent_ = percent;
    }
    window_.ShowProgress(done, total);
}

void WindowImportHost::ProcessEvents() { QCoreApplication::processEvents(); }

void WindowImportHost::ShowBusyCursor() {
    // Asked for before every cell: only a change of shape reaches the window system.
    const QCursor* current = QGuiApplication::overrideCursor();
    if (current && current->shape() == Qt::WaitCursor) return;
    window_.ShowBusyCursor();
}

void WindowImportHost::RestoreCursor() { window_.RestoreCursor(); }

int WindowImportHost::OpenFilterIndex() { return window_.OpenFilterIndex(); }

void WindowImportHost::SetOpenFilterIndex(int index) { window_.SetOpenFilterIndex(index); }

std::optional<int32_t> WindowImportHost::ChooseWorksheet(const std::vector<std::string>& names,
                                                         int32_t active) {
    if (window_.ImportHooks().worksheet) return window_.ImportHooks().worksheet(names, active);
    auto restore = [this] { window_.RestoreCursor(); };
    // An existing frmWorksheet form is reused; otherwise a dialog lives only for this choice.
    if (WorksheetDialog* form = window_.Forms().frmWorksheet) {
        form->SetCursorRestorer(restore);
        return form->Choose(names, active);
    }
    WorksheetDialog dialog(window_.session(), &window_);
    dialog.SetCursorRestorer(restore);
    return dialog.Choose(names, active);
}

bool WindowImportHost::AskAddColumnNames() {
    // True only when the first button, index 0, is chosen; any other result leaves the names out.
    return window_.dialogs().Question(&window_, QString::fromUtf8(kNumericHeaderQuestion),
                                      {kAddColumnNamesButton, kLeaveButton}) == 0;
}

void WindowImportHost::Warning(const std::string& text) {
    window_.dialogs().Warning(&window_, QString::fromStdString(text));
}

void WindowImportHost::Information(const std::string& text) {
    window_.dialogs().Information(&window_, QString::fromStdString(text));
}

std::optional<InputDataResult> WindowImportHost::RunInputDataDialog(const std::string& caption,
                                                                    const Worksheet& sheet,
                                                                    const ListChoices* restore) {
    MainWindow& w = window_;
    std::optional<InputDataResult> result;
    if (w.ImportHooks().inputData) {
        result = w.ImportHooks().inputData(caption, sheet, restore);
    } else {
        // The callbacks let the dialog switch the main menus and open help pages while it runs.
        InputDataDialog dialog(
            w.session(), w.dialogs(), sheet, [&w](bool enabled) { w.EnableMainMenus(enabled); },
            [&w](const QString& page) { w.OpenHelpPage(page); }, &w);
        // The earlier choices are put in before Run so the dialog opens with them.
        if (restore) dialog.SetChoices(*restore);
        result = dialog.Run(caption);
    }
    // The dialog has stored the collection the user confirmed: it is theirs from now on.
    if (result) w.session().UserFunctionsFromProject = false;
    return result;
}

void WindowImportHost::SetMetricTitle(const std::string& title) {
    const QString text = QString::fromStdString(title);
    // A missing control is skipped; a missing header item in column 2 is created.
    if (auto* grid = window_.Control<QTableWidget>("StringGrid2")) {
        if (QTableWidgetItem* header = grid->horizontalHeaderItem(2))
            header->setText(text);
        else
            grid->setHorizontalHeaderItem(2, new QTableWidgetItem(text));
    }
    // Sort item 2 gets the same title, so it names the same measure as column 2 of the grid.
    if (auto* sortBy = window_.Control<RadioGroup>("RadioGroup1")) sortBy->SetItemText(2, text);
}

void WindowImportHost::SetGraphTypes(const std::vector<std::string>& items) {
    auto* graphs = window_.Control<QComboBox>("RadioGroup11");
    if (!graphs) return;
    // Filling the list is not a choice of the user: nothing is drawn until the model is shown.
    const QSignalBlocker quiet(graphs);
    graphs->clear();
    for (const std::string& item : items) graphs->addItem(QString::fromStdString(item));
    // Still under the blocker, so selecting the first item sends no change signal.
    graphs->setCurrentIndex(0);
}

WindowControls& WindowImportHost::Window() { return window_; }

}  // namespace velmora
