// Closing the window: the exit question and the settings saved on the way out.
#include <QCloseEvent>
#include <QLabel>
#include <filesystem>
#include <system_error>

#include "app/main_window.h"
#include "data/errors.h"
#include "ui/common/dialogs.h"

namespace velmora {

namespace {

// Asks before closing and saves on the way out. closeEvent calls CloseQuery, and if it agrees sets
// closing_ and runs SaveAtClose once, so any later close event is accepted without the question or
// a second save. CloseQuery refuses while the session is not idle and asks only while memo2_ is
// shown.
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
    // Codes: minimized 3, full screen 2, maximized 1, normal 0; minimized is tested first, so a
    // minimized maximized window records 3.
    if (state & Qt::WindowMinimized)
        app.MainWindowState = 3;
    else if (state & Qt::WindowFullScreen)
        app.MainWindowState = 2;
    else if (state & Qt::WindowMaximized)
        app.MainWindowState = 1;
    else
        app.MainWindowState = 0;
    // Bounds are kept only for codes 0 and 1, so full screen and minimized leave the earlier
    // bounds in place.
    if (app.MainWindowState < 2) app.MainWindowBounds = {x(), y(), width(), height()};

    // One write of the store: the layout, the formula collection and the settings are kept
    // together or not at all, and a failure is told once.
    std::error_code ec;
    const LayoutSettings layout = CurrentLayout();
    // An error from exists counts as no file, so the layout is then not saved.
    const bool withLayout = !app.LastFile.empty() && std::filesystem::exists(app.LastFile, ec);
    const UserFunctionCollection* functions = nullptr;
    // The formula collection is passed only for search option 6; otherwise it is null.
    if (session_.Settings.SearchOption == 6)
        functions = session_.UserFunctionsFromProject ? &session_.OwnUserFunctions
                                                      : &session_.UserFunctions;
    try {
        store_.SaveAll(session_, withLayout ? &layout : nullptr, functions);
    } catch (const std::exception& e) {
        dialogs_.Error(this,
                       QString::fromStdString(ErrorText(e, "The settings could not be saved.")));
    } catch (...) {
        dialogs_.Error(this, "The settings could not be saved.");
    }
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
