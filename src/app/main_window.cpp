/*
 * Puts the main window into its start state and gives the rest of the program access to its
 * controls by object name. The constructor first builds the widgets. It then stacks the toolbar,
 * the result area, an empty-area placeholder and the status strip in one column. After that it
 * sets the session's defaults, reads the stored settings and layout, creates the thread pool and
 * the model list controller, and resets the session against this window. Controls are found with
 * findChild on their object names, and the File, Run and View menus are looked up in mainMenus_
 * first. RunCommand wraps a command so that a failure brings the window back to idle and shows in
 * an error box.
 */
#include "app/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "app/export_commands.h"
#include "app/result_grids.h"
#include "data/errors.h"
#include "engine/coef_stats.h"
#include "engine/thread_pool.h"
#include "ui/common/dialogs.h"
#include "ui/common/drawn_text.h"
#include "ui/widgets/radio_group.h"
#include "ui/widgets/toolbar_panel.h"

namespace velmora {

MainWindow::MainWindow(Session& session, SettingsStore store, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), session_(session), store_(std::move(store)), dialogs_(dialogs) {
    setObjectName("Form1");
    // The form as designed; the steps below then put the program into its start state.
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(900, 600);
    // The Build steps must come first: every Control lookup below finds its widget by the object
    // name these steps gave it, and would get null before them.
    BuildMenus();
    BuildToolbar();
    BuildResultArea();
    BuildStatusStrip();
    WireCommands();

    auto* central = new QWidget(this);
    central->setObjectName("ClientArea");
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(panel1_);
    auto* rule = new QFrame(central);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    column->addWidget(rule);
    column->addWidget(panel8_, 1);
    // Takes the room of the result area while it is hidden, so the status strip stays at the
    // bottom.
    emptyHint_ = new QLabel(central);
    emptyHint_->setObjectName("EmptyArea");
    emptyHint_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(emptyHint_, 0);
    column->addWidget(panel2_);
    setCentralWidget(central);

    AppState& app = session_.App;

    app.SavedCursor = 0;  // the default pointer; no system here asks for another one
    app.IdleFlag = true;

    // MaxListedModels and RadioGroup2's item 2, its "No limit" choice, are set together, so the
    // list's limit and the shown choice match from the start.
    app.MaxListedModels = 10000;
    Control<RadioGroup>("RadioGroup2")->SetItemIndex(2);

    app.VersionBuild = ".6.3";

    // The formula evaluator's sin, cos, tan, cot, tanh, cosh and sinh are defined with each
    // parser the catalogue builds; nothing is registered globally.

    auto* grid2 = Control<QTableWidget>("StringGrid2");
    // Six labels for the model list grid's six columns; the last, empty one heads column 5, which
    // the build step hides.
    grid2->setHorizontalHeaderLabels(
        {"id", "RMSE", "Pearson", "Model", "Description of the model", QString()});

    app.VersionNumber = 86;

    panel7_->setVisible(false);
    panel5_->setVisible(false);
    memo2_->setVisible(false);

    // With VersionNumber 86 this gives 86 / 10 = 8 and 86 - 80 = 6, so VersionText is "8.6"; About
    // appends VersionBuild after it.
    app.VersionText = std::to_string(app.VersionNumber / 10) + "." +
                      std::to_string(app.VersionNumber - 10 * (app.VersionNumber / 10));

    QFont memoFont = memo2_->font();
    memoFont.setPointSize(11);
    memo2_->setFont(memoFont);

    LayoutToolbar();

    // Seeded with the whole seconds since the epoch, so a start in a later second draws another
    // sequence.
    session_.Rng.seed(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count()));

    app.ReloadMode = false;
    app.RecentCount = 0;
    // The core's number texts take this character; a separator outside ASCII cannot be one.
    const QString sep = QLocale::system().decimalPoint();
    // A ',' from the system locale is kept, while a separator of more than one character or
    // outside ASCII falls back to '.'.
    app.DecimalSep =
        (sep.size() == 1 && sep[0].unicode() < 128) ? static_cast<char>(sep[0].unicode()) : '.';

    // Shortcuts and captions are part of the menu and toolbar construction above.

    const LayoutSettings layout =
        store_.LoadLayoutSettings(session_, width(), kPanel13DesignHeight);
    store_.LoadSettings(session_, width(), height());
    store_.LoadUserFunctions(session_);
    ApplyLayout(layout);
    web_ = LoadWebAddresses(store_.Path());
    // Created after LoadSettings, because its thread count comes from the stored settings, and
    // before the model list controller, which is handed the pool.
    pool_ =
        std::make_unique<ThreadPool>(ThreadPool::ClampThreadCount(session_.Settings.ThreadCount));
    ModelListController::Hooks hooks;
    hooks.run = [this](const std::function<void()>& f) { RunCommand(f); };
    hooks.showStatistics = [this](const std::function<void()>& poll) {
        StatisticsView view = StatsView();
        view.poll = poll;
        ShowStatistics(session_, view);
    };
    hooks.setRemoveEnabled = [this](bool on) { ApplyRemoveCommand(on); };
    hooks.equationChanged = [this] { FitEquationStrip(); };
    hooks.busyCursor = [this] { ShowBusyCursor(); };
    hooks.restoreCursor = [this] {
        // The pointer comes back only in the idle state, so the hour glass of a running busy state
        // stays.
        if (IsIdle()) RestoreCursor();
    };
    modelList_ = new ModelListController(session_, *pool_, Control<QTableWidget>("StringGrid2"),
                                         Control<RadioGroup>("RadioGroup1"),
                                         Control<RadioGroup>("RadioGroup2"), memo2_, hooks, this);

    auto* reopenBtn = Control<QToolButton>("ReopenBtn");
    // RecentCount was set to 0 above, so Reopen stays off unless LoadSettings raised the count;
    // the menu item then follows the button.
    reopenBtn->setEnabled(app.RecentCount != 0);
    FillRecentFilesMenus();
    Control<QAction>("ReopenI")->setEnabled(reopenBtn->isEnabled());

    setWindowTitle(kAppTitle);

    app.CurrentFileName.clear();
    session_.Data.CombiChecked = true;

    // Runs only after every control exists, since the window is passed in as the WindowControls
    // the reset works on.
    ResetSession(session_, *this);

    // Esc reaches the window whichever of its controls has the focus; the same filter sizes the
    // panes when they are first laid out.
    qApp->installEventFilter(this);

    QPalette memoPal = memo2_->palette();
    memoPal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    memo2_->setPalette(memoPal);
    // memoFont still holds the 11-point font set above; bold and italic are added to it here.
    memoFont.setBold(true);
    memoFont.setItalic(true);
    memo2_->setFont(memoFont);

    ApplyWindowBounds();
}

// Removes the application-wide filter installed in the constructor, so no event is routed to a
// destroyed window.
MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

// ---------------------------------------------------------------------------------------------
// Controls by name

QObject* MainWindow::control(std::string_view name) const {
    // A string_view need not end in a null, so its length is passed along with the data.
    const QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // findChild searches all descendants; an unknown name gives null, which Control<T> passes on.
    return findChild<QObject*>(key);
}

void MainWindow::SetMainMenuEnabled(const MainMenu& menu, bool enabled) {
    menu.commands->setEnabled(enabled);
    menu.menu->menuAction()->setEnabled(enabled);
}

void MainWindow::SetControlVisible(std::string_view name, bool visible) {
    // Menu names are checked first, because a menu's visibility in the menu bar belongs to its
    // menuAction and not to the QMenu itself.
    if (auto it = mainMenus_.find(name); it != mainMenus_.end()) {
        it->second.menu->menuAction()->setVisible(visible);
        return;
    }
    QObject* o = control(name);
    // Any other kind of object, or a name that matches nothing, is left unchanged.
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setVisible(visible);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setVisible(visible);
}

void MainWindow::SetControlEnabled(std::string_view name, bool enabled) {
    // A main menu switches both its command group, which also stops its shortcuts, and its entry
    // in the menu bar.
    if (auto it = mainMenus_.find(name); it != mainMenus_.end()) {
        SetMainMenuEnabled(it->second, enabled);
        return;
    }
    QObject* o = control(name);
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setEnabled(enabled);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setEnabled(enabled);
}

void MainWindow::ClearEquation() { SetDrawnLabelText(memo2_, QString()); }

void MainWindow::FitEquationStrip() {
    // A hidden strip is sized when the busy state ends and shows it again.
    if (exportCommands_ && panel22_->isVisible()) exportCommands_->FitEquationPanel();
}

// ---------------------------------------------------------------------------------------------
// Busy state

// ---------------------------------------------------------------------------------------------
// Commands

void MainWindow::RunCommand(const std::function<void()>& command) {
    QString failure;
    try {
        command();
        return;
    } catch (const std::exception& e) {
        // ErrorText is given kUnexpectedErrorText to use as its fallback text.
        failure = QString::fromStdString(ErrorText(e, kUnexpectedErrorText));
    } catch (...) {
        failure = kUnexpectedErrorText;
    }
    // The idle state and the pointer come back before the error box opens, so the box appears over
    // a window that is idle again.
    if (!session_.App.IdleFlag) SetIdleState(true);
    RestoreCursor();
    dialogs_.Error(this, failure);
}

StatisticsView MainWindow::StatsView() {
    StatisticsView v;
    v.report = Control<QTableWidget>("StringGrid1");
    v.correlation = Control<QTableWidget>("StringGrid3");
    v.controls = this;
    v.showHint = [this](std::string_view name, bool shown) {
        // The "hint" property keeps each button's hint text, so a tooltip cleared here can be
        // given back later; a name with no button does nothing.
        if (auto* button = Control<QToolButton>(name))
            button->setToolTip(shown ? button->property("hint").toString() : QString());
    };
    v.busyCursor = [this] { ShowBusyCursor(); };
    v.restoreCursor = [this] {
        if (IsIdle()) RestoreCursor();
    };
    v.fillGraph = [this] { FillGraph(); };
    v.pool = &Pool();
    return v;
}

void MainWindow::ApplyRemoveCommand(bool enabled) {
    // The toolbar button and the Run menu's Auto Reduce item are switched together.
    SetControlEnabled("RemoveBtn", enabled);
    SetControlEnabled("RemoveI", enabled);
    if (auto* remove = Control<QToolButton>("RemoveBtn"))
        remove->setToolTip(enabled ? QString(kRemoveCommandHint) : QString());
}

}  // namespace velmora
