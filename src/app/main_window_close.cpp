// Closing the window: the exit question and the settings saved on the way out.
#include <QCloseEvent>
#include <QLabel>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "app/main_window.h"
#include "data/errors.h"
#include "ui/common/dialogs.h"

namespace velmora {

namespace {

const char* const kExitQuestion =
    "Do you really want to exit?\n\nClick \"Yes\" to quit.\nClick \"No\" to keep the "
    "application open.";

}  // namespace

LayoutSettings MainWindow::CurrentLayout() const {
    LayoutSettings layout;
    layout.panelWidth = panelWidth_;
    layout.stringGrid2Height = grid2Height_;
    return layout;
}

bool MainWindow::CloseQuery() {
    if (!session_.App.IdleFlag) return false;
    if (memo2_->isHidden()) return true;
    return dialogs_.ConfirmYesNo(this, kExitQuestion);
}

void MainWindow::SaveAtClose() {
    AppState& app = session_.App;
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized)
        app.MainWindowState = 3;
    else if (state & Qt::WindowFullScreen)
        app.MainWindowState = 2;
    else if (state & Qt::WindowMaximized)
        app.MainWindowState = 1;
    else
        app.MainWindowState = 0;
    if (app.MainWindowState < 2) app.MainWindowBounds = {x(), y(), width(), height()};

    // Each save is tried even when an earlier one failed; the user hears of all failures at once.
    QStringList failures;
    auto attempt = [&failures](const std::function<void()>& save) {
        try {
            save();
        } catch (const std::exception& e) {
            failures << QString::fromStdString(ErrorText(e, "The settings could not be saved."));
        } catch (...) {
            failures << "The settings could not be saved.";
        }
    };
    std::error_code ec;
    if (!app.LastFile.empty() && std::filesystem::exists(app.LastFile, ec))
        attempt([this] { store_.SaveLayoutSettings(session_, CurrentLayout()); });
    if (session_.Settings.SearchOption == 6)
        attempt([this] {
            store_.SaveUserFunctions(session_.UserFunctionsFromProject ? session_.OwnUserFunctions
                                                                       : session_.UserFunctions);
        });
    attempt([this] { store_.SaveSettings(session_); });
    failures.removeDuplicates();
    if (!failures.isEmpty()) dialogs_.Error(this, failures.join("\n\n"));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        if (!CloseQuery()) {
            event->ignore();
            return;
        }
        closing_ = true;
        SaveAtClose();
    }
    event->accept();
}

}  // namespace velmora
