// The one place where menu items and toolbar buttons meet their handlers. A new command adds
// its handler in a file of its own and one line here.
#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QToolButton>
#include <functional>
#include <utility>

#include "app/export_commands.h"
#include "app/main_window.h"

namespace velmora {

void MainWindow::WireCommands() {
    // Connects each named control to a parameterless member handler through RunCommand. A name
    // whose object is neither a QAction nor a QAbstractButton gets no connection.
    auto bind = [this](std::initializer_list<const char*> names, void (MainWindow::*slot)()) {
        for (const char* name : names) {
            QObject* o = control(name);
            if (auto* action = qobject_cast<QAction*>(o))
                connect(action, &QAction::triggered, this,
                        [this, slot] { RunCommand([this, slot] { (this->*slot)(); }); });
            else if (auto* button = qobject_cast<QAbstractButton*>(o))
                connect(button, &QAbstractButton::clicked, this,
                        [this, slot] { RunCommand([this, slot] { (this->*slot)(); }); });
        }
    };
    bind({"OpenBtn", "OpenI"}, &MainWindow::OpenBtnClick);
    bind({"SaveBtn", "SaveI"}, &MainWindow::SaveBtnClick);
    bind({"SaveAsI"}, &MainWindow::SaveAsIClick);
    // Each search control passes its own SearchSender, so RunSearch can tell which control started
    // it. The menu item and the button of a pair run the same search but pass different senders.
    const std::pair<const char*, SearchSender> searches[] = {
        {"FindBtn3", SearchSender::FindBtn3},   {"Find3", SearchSender::Find3},
        {"FindBtn", SearchSender::FindBtn},     {"FindI", SearchSender::FindI},
        {"FindBtn2", SearchSender::FindBtn2},   {"Find2", SearchSender::Find2},
        {"RemoveBtn", SearchSender::RemoveBtn}, {"RemoveI", SearchSender::RemoveI},
        {"AddBtn", SearchSender::AddBtn},       {"AddI", SearchSender::AddI},
    };
    for (const auto& [name, sender] : searches) {
        // The init-capture copies the structured binding, which a lambda cannot capture by name
        // before C++20.
        auto run = [this, sender = sender] { RunCommand([this, sender] { RunSearch(sender); }); };
        QObject* o = control(name);
        if (auto* action = qobject_cast<QAction*>(o))
            connect(action, &QAction::triggered, this, run);
        else if (auto* button = qobject_cast<QAbstractButton*>(o))
            connect(button, &QAbstractButton::clicked, this, run);
    }
    // This is for handlers that take an argument. The std::function is copied into the connected
    // lambda, so the temporaries passed below outlive this call.
    auto wire = [this](const char* name, const std::function<void()>& handler) {
        auto run = [this, handler] { RunCommand(handler); };
        QObject* o = control(name);
        if (auto* action = qobject_cast<QAction*>(o))
            connect(action, &QAction::triggered, this, run);
        else if (auto* button = qobject_cast<QAbstractButton*>(o))
            connect(button, &QAbstractButton::clicked, this, run);
    };
    // Remove2Btn and Reduce run the same handler and differ only in the sender passed.
    wire("Remove2Btn", [this] { Remove2BtnClick(SearchSender::Remove2Btn); });
    wire("Reduce", [this] { Remove2BtnClick(SearchSender::Reduce); });
    wire("AddBtn2", [this] { AddBtn2Click(SearchSender::AddBtn2); });
    wire("Add2I", [this] { AddBtn2Click(SearchSender::Add2I); });
    bind({"AddBtn3", "Add3I"}, &MainWindow::AddBtn3Click);
    bind({"SettingsBtn", "SettingsI"}, &MainWindow::SettingsBtnClick);
    bind({"DataI"}, &MainWindow::DataBtnClick);
    bind({"SpeedButton8"}, &MainWindow::SpeedButton8Click);
    bind({"SpeedButton9"}, &MainWindow::SpeedButton9Click);
    bind({"GraphBtn", "GraphI"}, &MainWindow::GraphBtnClick);
    bind({"AboutI"}, &MainWindow::AboutIClick);
    bind({"SpeedButton6"}, &MainWindow::SpeedButton6Click);
    bind({"SpeedButton7"}, &MainWindow::SpeedButton7Click);
    // The graph pane's controls are connected in a method of their own.
    WireGraphControls();

    // Opens the recent-files popup at the mouse pointer, without going through RunCommand.
    connect(Control<QToolButton>("ReopenBtn"), &QToolButton::clicked, this,
            [this] { ShowRecentFilesPopup(QCursor::pos()); });
    // Exit calls close() directly rather than going through RunCommand.
    connect(Control<QAction>("ExitI"), &QAction::triggered, this, [this] { close(); });
    // Help and the home-page item run through RunCommand like the other commands.
    connect(Control<QAction>("HelpI"), &QAction::triggered, this,
            [this] { RunCommand([this] { OpenHelpPage("index.html"); }); });
    connect(Control<QAction>("MenuItem2"), &QAction::triggered, this,
            [this] { RunCommand([this] { OpenURL(QUrl(web_.homePage)); }); });

    // The model list's Copy menu and Export, the grids' Copy and Save, the equation label.
    exportCommands_ = new ExportCommands(*this);
}

}  // namespace velmora
