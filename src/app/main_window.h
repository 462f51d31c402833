// The main window: toolbar and menus, the result area (equation, model list, chart, statistics
// and correlation tabs) and the status strip with the progress display. It starts the program
// (settings, recent files, empty session), switches between the idle and the busy state, turns
// Esc into the abort flags and persists the settings when it closes.
//
// The class is defined across files by responsibility: main_window.cpp (start state, controls by
// name), main_window_build.cpp (widgets), command_wiring.cpp (which handler each menu item and
// button runs), busy_state.cpp, main_window_close.cpp, and one file per command area
// (file_commands.cpp, search_commands.cpp, help_commands.cpp, ...).
#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "app/settings_store.h"
#include "app/web_pages.h"
#include "app/window_import_host.h"
#include "data/session.h"
#include "data/session_ops.h"
#include "search/search_frame.h"
#include "ui/common/app_info.h"
#include "ui/common/override_cursor.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QFrame;
class QScrollArea;
class QSplitter;
class QToolButton;

namespace velmora {

class BrowserLauncher;
class ToolbarPanel;
class Dialogs;
class ExportCommands;
class ModelListController;
struct StatisticsView;
class ThreadPool;
class GraphChart;
class GraphModel;
class GraphWindow;
class ReduceDialog;
class SettingsDialog;
class WorksheetDialog;

// The dialogs created by the program body after the main window and kept for the whole run.
struct AppForms {
    GraphWindow* graphFrm = nullptr;
    ReduceDialog* reduceFrm = nullptr;
    SettingsDialog* frmSettings = nullptr;
    WorksheetDialog* frmWorksheet = nullptr;
};

class MainWindow : public QMainWindow, public WindowControls {
    Q_OBJECT
  public:
    // The design size: the window's size while it is created, before the stored bounds apply,
    // and the base of the pane-size defaults. With a title bar and borders it fits a 1280x720
    // screen, or a 1366x768 one less a task bar, and it is as wide as the whole toolbar.
    static constexpr int kDesignWidth = 1264;
    static constexpr int kDesignHeight = 640;
    static constexpr int kPanel13DesignHeight = 360;

    // Reads the settings from `store` and puts the session into its start state. The dialogs
    // object must outlive the window.
    MainWindow(Session& session, SettingsStore store, Dialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // WindowControls: controls and menu items by object name. The names of the File, Run and
    // View menus switch every command of that menu, shortcuts included.
    void SetControlVisible(std::string_view name, bool visible) override;
    void SetControlEnabled(std::string_view name, bool enabled) override;
    void ClearEquation() override;

    // Busy and idle. Long operations call SetIdleState(false) first and SetIdleState(true) at
    // their end, also after Esc; in between they call ShowProgress and let events run.
    void SetIdleState(bool idle);
    // The File, Run and View menus and About; dialogs that must block them call it as well.
    void EnableMainMenus(bool enabled);
    // round(100 * done / total) as "n %" and a bar of that share of the progress box. A total of
    // 0 or below, or a result that is not finite, shows no percentage and an empty bar.
    void ShowProgress(double done, double total);
    void SetStatusText(const QString& text);  // the right part of the status strip (Panel12)
    bool IsIdle() const { return session_.App.IdleFlag; }
    // The hour glass without the rest of the busy state, and the way back to the normal pointer.
    void ShowBusyCursor();
    void RestoreCursor();

    // Runs one command: an exception is shown in an error box and the window returns to idle,
    // so nothing thrown ever reaches the event loop. Every command slot goes through here.
    void RunCommand(const std::function<void()>& command);

    // Recent files: rebuilds File > Reopen and PopupMenu1 from the list (existing files only),
    // and reopens one listed file without the file dialog.
    void FillRecentFilesMenus();
    void ReopenRecentFile(const QString& path);
    // The open command (toolbar Open, File > Open, reopening a recent file).
    void OpenBtnClick();
    // The filter the open dialog shows (1 project, 2 CSV, 3 XLSX, 4 XLS, 5 text, 6 all files):
    // what the user left, or what the import put there.
    int OpenFilterIndex() const { return openFilterIndex_; }
    void SetOpenFilterIndex(int index) { openFilterIndex_ = index; }
    // Stand-ins for the import's dialogs (tests).
    void SetImportHooks(ImportDialogHooks hooks) { importHooks_ = std::move(hooks); }
    const ImportDialogHooks& ImportHooks() const { return importHooks_; }

    // Help pages and web links.
    void OpenHelpPage(const QString& page);
    void OpenURL(const QUrl& url);
    // Stands in for the desktop's URL handler (tests); returns whether a browser took the page.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { urlOpener_ = std::move(opener); }
    // Tells the user the address of a page no browser took, also when that turns out only after
    // the page was handed on (a BrowserLauncher's failed()).
    void WebPageFailed(const QUrl& url);
    // Web addresses go to `launcher` from now on, and the pages it could not open are reported.
    void UseBrowserLauncher(BrowserLauncher& launcher);
    const WebAddresses& Web() const { return web_; }

    // The pane sizes as they stand (or as read, while the result area has never been shown).
    LayoutSettings CurrentLayout() const;

    Session& session() { return session_; }
    Dialogs& dialogs() { return dialogs_; }
    const SettingsStore& store() const { return store_; }
    ThreadPool& Pool() { return *pool_; }
    // Keeps the dialogs and connects the graph window to this window's graph.
    void AttachForms(const AppForms& forms);
    const AppForms& Forms() const { return forms_; }

    // A control or menu item by its object name, e.g. Control<QTableWidget>("StringGrid2").
    template <class T = QObject>
    T* Control(std::string_view name) const {
        return qobject_cast<T*>(control(name));
    }
    QMenu* RecentFilesPopup() const { return popupMenu1_; }
    // The model list with its selection, which loads the selected row's model.
    ModelListController* ModelList() const { return modelList_; }

    // The graph (graph_commands.cpp): redraws Chart1 and the graph window for the graph chosen in
    // RadioGroup11. Never throws: whatever goes wrong shows in the chart's title, so the rest of
    // a refresh goes on.
    void FillGraph();
    GraphModel& Graph() { return *graphModel_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct MainMenu {
        QMenu* menu = nullptr;
        QActionGroup* commands = nullptr;
    };

    // Building (main_window_build.cpp).
    void BuildMenus();
    void BuildToolbar();
    void LayoutToolbar();
    void BuildResultArea();
    void BuildStatusStrip();
    void ApplyLayout(const LayoutSettings& layout);
    void ApplyWindowBounds();
    QAction* AddCommand(MainMenu& menu, const char* name, const QString& caption,
                        const QKeySequence& shortcut = {});

    // Every command's connection to its handler (command_wiring.cpp).
    void WireCommands();

    // Controls by name and the report refresh (main_window.cpp).
    QObject* control(std::string_view name) const;
    void SetMainMenuEnabled(const MainMenu& menu, bool enabled);
    StatisticsView StatsView();
    void ApplyRemoveCommand(bool enabled);
    // The equation strip's height for the equation now shown; nothing while it is hidden.
    void FitEquationStrip();

    // Busy state (busy_state.cpp).
    void RequestAbort();

    // Closing (main_window_close.cpp).
    bool CloseQuery();
    void SaveAtClose();

    // File commands (file_commands.cpp). Opening LastFile once it is chosen: true when the file
    // is open and shown. Errors pass on.
    bool OpenLastFile();
    void CompleteOpen();
    // After an open that failed or was cancelled: when no data set is left, the window returns
    // to its no-data state (no file, Run and View off, no equation).
    void ShowEmptyIfCleared();
    void ShowRecentFilesPopup(const QPoint& globalPos);

    // The automatic searches (search_commands.cpp); the sender tells a command from its menu
    // item and marks the Advanced search's own calls. The host is defined in
    // window_search_host.h.
    class SearchHostImpl;
    void RunSearch(SearchSender sender);

    // Manual Expand, Manual Reduce and Lock (manual_model_commands.cpp). The sender goes on to
    // the model list's reload at the end.
    void AddBtn2Click(SearchSender sender);
    void Remove2BtnClick(SearchSender sender);
    void AddBtn3Click();
    // The manual reduce dialog the program body attached, or one made here on first use.
    ReduceDialog& ReduceForm();

    // Settings (settings_commands.cpp): the dialog, then the current model's statistics again
    // with what OK stored.
    void SettingsBtnClick();
    SettingsDialog& SettingsForm();

    // Help and About (help_commands.cpp).
    void AboutIClick();

    // The project file (project_commands.cpp): Save, Save As, and opening a ".vmr" file.
    void SaveBtnClick();
    void SaveAsIClick();
    // Save As's dialog and write; false when the dialog was cancelled or a derived name's
    // replacement was declined. Errors pass on.
    bool SaveProjectAs();
    // Writes the project to `fileName` under the busy cursor and names it in the caption.
    void WriteProject(const std::string& fileName);
    bool OpenProjectFile();

    // The function file (function_file_commands.cpp): SpeedButton8 saves the current model,
    // SpeedButton9 loads one.
    void SpeedButton8Click();
    void SpeedButton9Click();

    // View > Data (data_window_command.cpp).
    void DataBtnClick();

    // The graph's commands (graph_commands.cpp): the list and legend box, Copy, Save and the
    // graph window.
    void WireGraphControls();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void GraphBtnClick();
    void SaveChartImage(const QString& fileName, const char* format);
    void SaveChartPoints(const QString& fileName);

    Session& session_;
    SettingsStore store_;
    Dialogs& dialogs_;
    WebAddresses web_;
    std::unique_ptr<ThreadPool> pool_;
    ModelListController* modelList_ = nullptr;
    ExportCommands* exportCommands_ = nullptr;
    AppForms forms_;
    const ReduceDialog* reduceCopyWatched_ = nullptr;  // whose copy refusals are shown
    OverrideCursor cursor_;

    std::map<std::string, MainMenu, std::less<>> mainMenus_;
    QMenu* reopenMenu_ = nullptr;
    QMenu* popupMenu1_ = nullptr;
    ToolbarPanel* panel1_ = nullptr;
    QWidget* panel8_ = nullptr;
    QWidget* panel5_ = nullptr;
    QWidget* panel7_ = nullptr;
    QWidget* panel13_ = nullptr;
    QFrame* panel22_ = nullptr;
    QLabel* memo2_ = nullptr;
    QScrollArea* memo2Area_ = nullptr;  // scrolls memo2_ when the equation needs more lines
    QSplitter* splitter1_ = nullptr;    // Panel5 | Panel7
    QSplitter* splitter2_ = nullptr;    // StringGrid2 over the chart
    QWidget* stringGrid2_ = nullptr;
    QFrame* panel2_ = nullptr;
    QLabel* panel3_ = nullptr;
    QFrame* panel9_ = nullptr;
    QFrame* shape2_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* panel12_ = nullptr;
    QLabel* emptyHint_ = nullptr;  // fills the result area's place until a file is open
    GraphModel* graphModel_ = nullptr;
    GraphChart* chart1_ = nullptr;
    QString savePictureDir_;  // the save dialog opens where it was last left

    int panelWidth_ = 0;   // Panel5, as read or last laid out
    int grid2Height_ = 0;  // StringGrid2, as read or last laid out
    // No stored layout: the first layout splits Panel13 so that the chart keeps room for
    // readable axes (kChartPanelRoom pixels, tool row included) and the list takes the rest, at
    // most half.
    bool grid2Design_ = false;
    static constexpr int kChartPanelRoom = 340;
    bool closing_ = false;
    int openFilterIndex_ = 6;
    ImportDialogHooks importHooks_;
    std::function<bool(const QUrl&)> urlOpener_ = OpenWebPage;
};

}  // namespace velmora
