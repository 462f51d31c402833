#include "app/main_window.h"

#include "app/export_commands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/dialogs.h"
#include "app/result_grids.h"
#include "data/dataset_builder.h"
#include "data/errors.h"
#include "data/import.h"
#include "data/recent_files.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"
#include "export/number_text.h"
#include "search/advanced_search.h"
#include "search/auto_expand.h"
#include "search/auto_reduce.h"
#include "search/iterated_search.h"
#include "search/model_list.h"
#include "search/random_search.h"
#include "ui/widgets/radio_group.h"
#include "ui/widgets/toolbar_icons.h"

namespace velmora {

namespace {

const char* const kExitQuestion =
    "Do you really want to exit?\n\nClick \"Yes\" to quit.\nClick \"No\" to keep the "
    "application open.";
const char* const kCancelHint = "Press [Esc] to Cancel";
const char* const kOpenFilter =
    "Velmora file (*.vmr)|*.vmr|Comma-delimited files (*.csv)|*.csv|Excel XML spreadsheet "
    "(*.xlsx)|*.xlsx|Excel spreadsheets (*.xls)|*.xls|Tab delimited .txt file|*.txt|All "
    "files|*.vmr;*.csv;*.xlsx;*.xls;*.txt";
const char* const kCalculationError = "Calculation error.\nCheck the data.";

constexpr int kToolButtonHeight = 60;
constexpr int kGroupGap = 20;   // between the buttons of one group
constexpr int kGroupInset = 5;  // first button, separators and next group

// The progress box: a white framed strip with the bar along its left edge and the percentage
// centred over both. The bar's width is set from outside; the box only keeps heights in step.
class ProgressBox : public QFrame {
  public:
    explicit ProgressBox(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        setPalette(pal);

        bar = new QFrame(this);
        bar->setObjectName("Shape2");
        bar->setAutoFillBackground(true);
        QPalette barPal = bar->palette();
        barPal.setColor(QPalette::Window, QColor(0x00, 0xFF, 0x00));
        bar->setPalette(barPal);
        bar->setGeometry(0, 0, 0, height());

        text = new QLabel(this);
        text->setObjectName("Label1");
        text->setAlignment(Qt::AlignCenter);
        QPalette textPal = text->palette();
        textPal.setColor(QPalette::WindowText, Qt::black);
        text->setPalette(textPal);
        text->setGeometry(rect());
    }

    QFrame* bar;
    QLabel* text;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        bar->resize(bar->width(), height());
        text->setGeometry(rect());
        text->raise();
    }
};

QToolButton* MakeToolButton(QWidget* parent, const char* name, const QString& caption,
                            const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setProperty("hint", hint);
    button->setStatusTip(hint);
    button->setIcon(ToolbarIcon(name));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption,
                             const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setProperty("hint", hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumWidth(64);
    return button;
}

QTableWidget* MakeGrid(QWidget* parent, const char* name, int columns) {
    auto* grid = new QTableWidget(0, columns, parent);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSortingEnabled(false);
    grid->setWordWrap(false);
    grid->horizontalHeader()->setMinimumSectionSize(0);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setAlternatingRowColors(false);
    return grid;
}

QWidget* ButtonRow(QWidget* parent, std::initializer_list<QWidget*> buttons) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QWidget* b : buttons) {
        b->setParent(row);
        layout->addWidget(b);
    }
    layout->addStretch(1);
    return row;
}

int RoundHalfEven(long double x) {
    // The default rounding mode rounds halves to the even neighbour.
    return static_cast<int>(std::nearbyint(x));
}

QString MenuCaption(const QString& path) {
    QString caption = path;
    caption.replace('&', "&&");
    return caption;
}

}  // namespace

MainWindow::MainWindow(Session& session, SettingsStore store, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), session_(session), store_(std::move(store)), dialogs_(dialogs) {
    setObjectName("Form1");
    // The form as designed; the steps below then put the program into its start state.
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(900, 600);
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

    app.MaxListedModels = 10000;
    Control<RadioGroup>("RadioGroup2")->SetItemIndex(2);

    app.VersionBuild = ".6.3";

    // The formula evaluator's sin, cos, tan, cot, tanh, cosh and sinh are defined with each
    // parser the catalogue builds; nothing is registered globally.

    auto* grid2 = Control<QTableWidget>("StringGrid2");
    grid2->setHorizontalHeaderLabels(
        {"id", "RMSE", "Pearson", "Model", "Description of the model", QString()});

    app.VersionNumber = 86;

    panel7_->setVisible(false);
    panel5_->setVisible(false);
    memo2_->setVisible(false);

    app.VersionText = std::to_string(app.VersionNumber / 10) + "." +
                      std::to_string(app.VersionNumber - 10 * (app.VersionNumber / 10));

    QFont memoFont = memo2_->font();
    memoFont.setPointSize(11);
    memo2_->setFont(memoFont);

    LayoutToolbar();

    session_.Rng.seed(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count()));

    app.ReloadMode = false;
    app.RecentCount = 0;
    // The core's number texts take this character; a separator outside ASCII cannot be one.
    const QString sep = QLocale::system().decimalPoint();
    app.DecimalSep =
        (sep.size() == 1 && sep[0].unicode() < 128) ? static_cast<char>(sep[0].unicode()) : '.';

    // Shortcuts and captions are part of the menu and toolbar construction above.

    const LayoutSettings layout =
        store_.LoadLayoutSettings(session_, width(), kPanel13DesignHeight);
    store_.LoadSettings(session_, width(), height());
    store_.LoadUserFunctions(session_);
    ApplyLayout(layout);
    web_ = LoadWebAddresses(store_.Path());
    pool_ =
        std::make_unique<ThreadPool>(ThreadPool::ClampThreadCount(session_.Settings.ThreadCount));
    ModelListController::Hooks hooks;
    hooks.run = [this](const std::function<void()>& f) { RunCommand(f); };
    hooks.showStatistics = [this] { ShowStatistics(session_, StatsView()); };
    hooks.setRemoveEnabled = [this](bool on) { ApplyRemoveCommand(on); };
    hooks.busyCursor = [this] { ShowBusyCursor(); };
    hooks.restoreCursor = [this] {
        if (IsIdle()) RestoreCursor();
    };
    modelList_ = new ModelListController(session_, *pool_, Control<QTableWidget>("StringGrid2"),
                                         Control<RadioGroup>("RadioGroup1"),
                                         Control<RadioGroup>("RadioGroup2"), memo2_, hooks, this);

    auto* reopenBtn = Control<QToolButton>("ReopenBtn");
    reopenBtn->setEnabled(app.RecentCount != 0);
    FillRecentFilesMenus();
    Control<QAction>("ReopenI")->setEnabled(reopenBtn->isEnabled());

    setWindowTitle(kAppTitle);

    app.CurrentFileName.clear();
    session_.Data.CombiChecked = true;

    ResetSession(session_, *this);

    // Esc reaches the window whichever of its controls has the focus; the same filter sizes the
    // panes when they are first laid out.
    qApp->installEventFilter(this);

    QPalette memoPal = memo2_->palette();
    memoPal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    memo2_->setPalette(memoPal);
    memoFont.setBold(true);
    memoFont.setItalic(true);
    memo2_->setFont(memoFont);

    ApplyWindowBounds();
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

// ---------------------------------------------------------------------------------------------
// Construction

QAction* MainWindow::AddCommand(MainMenu& menu, const char* name, const QString& caption,
                                const QKeySequence& shortcut) {
    QAction* action = menu.menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    menu.commands->addAction(action);
    return action;
}

void MainWindow::BuildMenus() {
    auto makeMenu = [this](const char* name, const QString& title) -> MainMenu& {
        MainMenu& m = mainMenus_[name];
        m.menu = menuBar()->addMenu(title);
        m.menu->setObjectName(name);
        // A disabled menu still fires its items' shortcuts: the items are switched as a group,
        // which keeps the ones disabled on their own disabled when the group comes back.
        m.commands = new QActionGroup(this);
        m.commands->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        return m;
    };

    MainMenu& file = makeMenu("FileI", "File");
    AddCommand(file, "OpenI", "Open", QKeySequence(Qt::CTRL | Qt::Key_O));
    reopenMenu_ = file.menu->addMenu("Reopen");
    reopenMenu_->setObjectName("ReopenMenu");
    reopenMenu_->menuAction()->setObjectName("ReopenI");
    file.commands->addAction(reopenMenu_->menuAction());
    AddCommand(file, "SaveI", "Save", QKeySequence(Qt::CTRL | Qt::Key_S))->setEnabled(false);
    AddCommand(file, "SaveAsI", "Save As...")->setEnabled(false);
    file.menu->addSeparator();
    AddCommand(file, "ExitI", "Close", QKeySequence(Qt::CTRL | Qt::Key_Q));

    MainMenu& run = makeMenu("ActionI", "Run");
    AddCommand(run, "Find3", "Advanced Search", QKeySequence(Qt::CTRL | Qt::Key_A));
    AddCommand(run, "FindI", "Randomly Iterated Search", QKeySequence(Qt::CTRL | Qt::Key_I));
    AddCommand(run, "Find2", "Random Search", QKeySequence(Qt::CTRL | Qt::Key_R));
    run.menu->addSeparator();
    AddCommand(run, "Reduce", "Manually Reduce", QKeySequence(Qt::CTRL | Qt::Key_W));
    AddCommand(run, "Add2I", "Manually Expand", QKeySequence(Qt::CTRL | Qt::Key_E));
    run.menu->addSeparator();
    AddCommand(run, "RemoveI", "Auto Reduce", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_W));
    AddCommand(run, "AddI", "Auto Expand", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_E));
    run.menu->addSeparator();
    AddCommand(run, "Add3I", "Lock", QKeySequence(Qt::CTRL | Qt::Key_L));
    AddCommand(run, "SettingsI", "Settings", QKeySequence(Qt::CTRL | Qt::Key_T));
    run.menu->addSeparator();

    MainMenu& view = makeMenu("ViewI", "View");
    AddCommand(view, "DataI", "Data", QKeySequence(Qt::CTRL | Qt::Key_D));
    AddCommand(view, "GraphI", "Graph", QKeySequence(Qt::CTRL | Qt::Key_G));

    // Help stays available in every state; only its About item follows the busy state.
    QMenu* help = menuBar()->addMenu("Help");
    help->setObjectName("MenuItem1");
    help->addAction("Help")->setObjectName("HelpI");
    QAction* updates = help->addAction("Updates...");
    updates->setObjectName("UpdatesI");
    updates->setVisible(false);
    help->addAction("Velmora Online")->setObjectName("MenuItem2");
    help->addSeparator();
    help->addAction("About Velmora")->setObjectName("AboutI");
    connect(help, &QMenu::aboutToShow, updates, [updates] { updates->setVisible(false); });

    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName("PopupMenu1");
}

void MainWindow::BuildToolbar() {
    panel1_ = new QWidget(this);
    panel1_->setObjectName("Panel1");

    struct ButtonSpec {
        const char* name;
        const char* caption;
        const char* hint;
    };
    struct GroupSpec {
        const char* panel;
        const char* label;
        const char* caption;
        const char* shape;
        std::vector<ButtonSpec> buttons;
    };
    const std::vector<GroupSpec> groups = {
        {"Panel14",
         "Label14",
         "File",
         "Shape14",
         {{"OpenBtn", "Open", "Opening a Data Set"},
          {"ReopenBtn", "Reopen", "Opening previously loaded files"},
          {"SaveBtn", "Save", "Saving Results to a File"}}},
        {"Panel15",
         "Label15",
         "Automatically Search",
         "Shape15",
         {{"FindBtn3", "Advanced \n  Search",
           "A complex search method which utilizes a machine learning algorithm"},
          {"FindBtn", "    Randomly \nIterated Search",
           "This method uses an algorithm where predictors are randomized and base function are "
           "iterated."},
          {"FindBtn2", "Random\n Search",
           "This method offers a search algorithm in which variables and base function are fully "
           "randomized"}}},
        {"Panel16",
         "Label16",
         "Manually Reduce/Expand",
         "Shape16",
         {{"Remove2Btn", "Manually\n Reduce", "Manually selecting \"a0\" constant and predictors"},
          {"AddBtn2", "Manually\n Expand", "Manually adding a new predictor"}}},
        {"Panel17",
         "Label17",
         "Automatically Reduce/Expand",
         "Shape18",
         {{"RemoveBtn", "  Auto \nReduce",
           "Automatically remove all insignificant predictors by using backward elimination"},
          {"AddBtn", "  Auto \nExpand", "Automatically add a new predictor"}}},
        {"Panel19",
         "Label19",
         "Search Settings",
         "Shape19",
         {{"AddBtn3", "Lock", "Manually locking the predictor(s)"},
          {"SettingsBtn", "Settings", ""}}},
    };

    // Group captions are set smaller than the window's text: the pixel height less 6, read as
    // points, but never below 8 so they stay legible.
    QFont captionFont = font();
    captionFont.setPointSize(std::max(8, QFontInfo(font()).pixelSize() - 6));

    for (const GroupSpec& g : groups) {
        auto* panel = new QWidget(panel1_);
        panel->setObjectName(g.panel);
        for (const ButtonSpec& b : g.buttons) MakeToolButton(panel, b.name, b.caption, b.hint);
        auto* label = new QLabel(g.caption, panel);
        label->setObjectName(g.label);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setFont(captionFont);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0x50, 0x50, 0x50));
        label->setPalette(pal);
        auto* shape = new QFrame(panel1_);
        shape->setObjectName(g.shape);
        shape->setFrameShape(QFrame::VLine);
        shape->setFrameShadow(QFrame::Sunken);
    }

    auto* reopen = panel1_->findChild<QToolButton*>("ReopenBtn");
    auto* save = panel1_->findChild<QToolButton*>("SaveBtn");
    save->setEnabled(false);
    for (QToolButton* b : {reopen, save}) {
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, b](const QPoint& pos) { ShowRecentFilesPopup(b->mapToGlobal(pos)); });
    }
}

void MainWindow::LayoutToolbar() {
    auto button = [this](const char* name) { return panel1_->findChild<QToolButton*>(name); };
    auto widget = [this](const char* name) { return panel1_->findChild<QWidget*>(name); };
    auto right = [](const QWidget* w) { return w->x() + w->width(); };

    auto* addBtn = button("AddBtn");
    addBtn->resize(80, kToolButtonHeight);
    const int narrow = addBtn->width();
    const int wide = RoundHalfEven(1.2L * narrow);
    for (const char* name :
         {"SaveBtn", "AddBtn", "OpenBtn", "ReopenBtn", "FindBtn", "FindBtn2", "FindBtn3",
          "Remove2Btn", "AddBtn2", "RemoveBtn", "AddBtn3", "SettingsBtn"})
        button(name)->resize(button(name)->width(), kToolButtonHeight);
    for (const char* name : {"RemoveBtn", "FindBtn2", "FindBtn3", "SaveBtn", "OpenBtn", "ReopenBtn",
                             "AddBtn3", "SettingsBtn"})
        button(name)->resize(narrow, kToolButtonHeight);
    for (const char* name : {"FindBtn", "Remove2Btn", "AddBtn2"})
        button(name)->resize(wide, kToolButtonHeight);

    auto* label14 = widget("Label14");
    const int labelHeight = label14->sizeHint().height();
    const int groupHeight = kToolButtonHeight + labelHeight + 10;
    const int buttonTop = 3;

    // Lays the buttons of one group out left to right and returns the group's width.
    auto placeButtons = [&](std::initializer_list<const char*> names) {
        int x = kGroupInset;
        int width = 0;
        for (const char* name : names) {
            QToolButton* b = button(name);
            b->move(x, buttonTop);
            width = right(b);
            x = width + kGroupGap;
        }
        return width;
    };
    auto placeGroup = [&](const char* panelName, const char* labelName, int left, int width) {
        QWidget* panel = widget(panelName);
        panel->setGeometry(left, 0, width, groupHeight);
        widget(labelName)->setGeometry(0, buttonTop + kToolButtonHeight + 2, width, labelHeight);
        return panel;
    };
    auto placeShape = [&](const char* shapeName, int left) {
        QWidget* shape = widget(shapeName);
        shape->setGeometry(left, 0, 2, groupHeight);
        return shape;
    };

    QWidget* panel =
        placeGroup("Panel14", "Label14", 0, placeButtons({"OpenBtn", "ReopenBtn", "SaveBtn"}));
    QWidget* shape = placeShape("Shape14", panel->width() + kGroupInset);

    panel = placeGroup("Panel15", "Label15", right(shape) + kGroupInset,
                       placeButtons({"FindBtn3", "FindBtn", "FindBtn2"}));
    shape = placeShape("Shape15", right(panel) + kGroupInset);

    panel = placeGroup("Panel16", "Label16", right(shape) + kGroupInset,
                       placeButtons({"Remove2Btn", "AddBtn2"}));
    shape = placeShape("Shape16", right(panel) + kGroupInset);

    panel = placeGroup("Panel17", "Label17", right(shape) + kGroupInset,
                       placeButtons({"RemoveBtn", "AddBtn"}));
    shape = placeShape("Shape18", right(panel) + kGroupInset);

    panel = placeGroup("Panel19", "Label19", right(shape) + kGroupInset,
                       placeButtons({"AddBtn3", "SettingsBtn"}));
    shape = placeShape("Shape19", right(panel) + kGroupInset);

    panel1_->setFixedHeight(groupHeight);
    panel1_->setMinimumWidth(right(shape) + kGroupInset);
}

void MainWindow::BuildResultArea() {
    panel8_ = new QWidget(this);
    panel8_->setObjectName("Panel8");
    auto* area = new QVBoxLayout(panel8_);
    area->setContentsMargins(6, 6, 6, 4);
    area->setSpacing(6);

    // The equation across the top, with the model-list copy and export commands at its left.
    panel22_ = new QFrame(panel8_);
    panel22_->setObjectName("Panel22");
    panel22_->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    panel22_->setAutoFillBackground(true);
    QPalette white = panel22_->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel22_->setPalette(white);
    auto* top = new QHBoxLayout(panel22_);
    top->setContentsMargins(6, 4, 6, 4);
    top->setSpacing(4);
    top->addWidget(MakeSpeedButton(panel22_, "SpeedButton3", "Copy", "Copy to clipboard"));
    top->addWidget(MakeSpeedButton(panel22_, "SpeedButton4", "Export",
                                   "Export selected function to text file"));
    memo2_ = new QLabel(panel22_);
    memo2_->setObjectName("Memo2");
    memo2_->setAlignment(Qt::AlignCenter);
    memo2_->setWordWrap(true);
    memo2_->setTextInteractionFlags(Qt::NoTextInteraction);
    memo2_->setCursor(Qt::PointingHandCursor);
    memo2_->setToolTip("Click here to copy the equation to the Clipboard");
    memo2_->setMinimumHeight(40);
    top->addWidget(memo2_, 1);
    area->addWidget(panel22_);

    splitter1_ = new QSplitter(Qt::Horizontal, panel8_);
    splitter1_->setObjectName("Splitter1");
    splitter1_->setChildrenCollapsible(false);
    area->addWidget(splitter1_, 1);

    // Left pane: the model list with its choices, and the chart below it.
    panel5_ = new QWidget(splitter1_);
    panel5_->setObjectName("Panel5");
    auto* left = new QVBoxLayout(panel5_);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);

    auto* panel21 = new QWidget(panel5_);
    panel21->setObjectName("Panel21");
    auto* choices = new QHBoxLayout(panel21);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(8);
    auto* sortBy =
        new RadioGroup("Sort by:", {"id", "RMSE", "Test/Data", "Simplicity"}, 4, panel21);
    sortBy->setObjectName("RadioGroup1");
    sortBy->SetItemIndex(0);
    auto* limit = new RadioGroup("Max no. of functions:", {"50", "500", "No limit"}, 3, panel21);
    limit->setObjectName("RadioGroup2");
    choices->addWidget(sortBy);
    choices->addWidget(limit);
    choices->addStretch(1);
    left->addWidget(panel21);

    panel13_ = new QWidget(panel5_);
    panel13_->setObjectName("Panel13");
    auto* listAndChart = new QVBoxLayout(panel13_);
    listAndChart->setContentsMargins(0, 0, 0, 0);
    splitter2_ = new QSplitter(Qt::Vertical, panel13_);
    splitter2_->setObjectName("Splitter2");
    splitter2_->setChildrenCollapsible(false);
    listAndChart->addWidget(splitter2_);
    left->addWidget(panel13_, 1);

    auto* grid2 = MakeGrid(splitter2_, "StringGrid2", 6);
    grid2->verticalHeader()->hide();
    grid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid2->setSelectionMode(QAbstractItemView::SingleSelection);
    grid2->horizontalHeader()->setSectionsClickable(false);
    grid2->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid2->horizontalHeader()->setStretchLastSection(false);
    grid2->setColumnWidth(0, 48);
    grid2->setColumnWidth(1, 90);
    grid2->setColumnWidth(2, 110);
    grid2->setColumnWidth(3, 420);
    grid2->setColumnWidth(4, 0);
    grid2->setColumnHidden(5, true);
    grid2->setMinimumHeight(80);
    stringGrid2_ = grid2;

    auto* panel10 = new QWidget(splitter2_);
    panel10->setObjectName("Panel10");
    auto* chartColumn = new QVBoxLayout(panel10);
    chartColumn->setContentsMargins(0, 4, 0, 0);
    chartColumn->setSpacing(2);
    auto* panel11 = new QWidget(panel10);
    panel11->setObjectName("Panel11");
    auto* chartTools = new QHBoxLayout(panel11);
    chartTools->setContentsMargins(0, 0, 0, 0);
    chartTools->setSpacing(4);
    auto* graphKind = new QComboBox(panel11);
    graphKind->setObjectName("RadioGroup11");
    graphKind->setMinimumContentsLength(22);
    graphKind->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* legend = new QCheckBox("Show legend", panel11);
    legend->setObjectName("CheckBox2");
    legend->setChecked(true);
    chartTools->addWidget(graphKind);
    chartTools->addWidget(legend);
    chartTools->addStretch(1);
    chartTools->addWidget(MakeSpeedButton(panel11, "SpeedButton6", "Copy", "Copy"));
    chartTools->addWidget(MakeSpeedButton(panel11, "SpeedButton7", "Save", "Save to file"));
    chartTools->addWidget(
        MakeSpeedButton(panel11, "GraphBtn", "Enlarge", "Show the graph in a new window"));
    chartColumn->addWidget(panel11);

    auto* chart = new QChart();
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* chartView = new QChartView(chart, panel10);
    chartView->setObjectName("Chart1");
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    chartView->setMinimumHeight(160);
    chartColumn->addWidget(chartView, 1);

    splitter2_->addWidget(grid2);
    splitter2_->addWidget(panel10);
    splitter2_->setStretchFactor(0, 0);
    splitter2_->setStretchFactor(1, 1);

    // Right pane: the statistics report and the correlation matrix.
    panel7_ = new QWidget(splitter1_);
    panel7_->setObjectName("Panel7");
    auto* right = new QVBoxLayout(panel7_);
    right->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabWidget(panel7_);
    tabs->setObjectName("PageControl1");
    tabs->setDocumentMode(false);
    right->addWidget(tabs);

    auto* statistics = new QWidget(tabs);
    statistics->setObjectName("TabSheet1");
    auto* statsColumn = new QVBoxLayout(statistics);
    statsColumn->setContentsMargins(4, 4, 4, 4);
    statsColumn->setSpacing(4);
    statsColumn->addWidget(
        ButtonRow(statistics, {MakeSpeedButton(nullptr, "SpeedButton1", "Copy", "Copy"),
                               MakeSpeedButton(nullptr, "SpeedButton2", "Save", "Save to file")}));
    auto* grid1 = MakeGrid(statistics, "StringGrid1", 10);
    // Row 0 of the report holds data, so Qt's headers stay out of it.
    grid1->horizontalHeader()->hide();
    grid1->verticalHeader()->hide();
    statsColumn->addWidget(grid1, 1);
    tabs->addTab(statistics, "Statistics");

    auto* correlation = new QWidget(tabs);
    correlation->setObjectName("TabSheet2");
    auto* corrColumn = new QVBoxLayout(correlation);
    corrColumn->setContentsMargins(4, 4, 4, 4);
    corrColumn->setSpacing(4);
    corrColumn->addWidget(ButtonRow(
        correlation, {MakeSpeedButton(nullptr, "SpeedButton10", "Copy", "Copy"),
                      MakeSpeedButton(nullptr, "SpeedButton11", "Save", "Save to file")}));
    auto* grid3 = MakeGrid(correlation, "StringGrid3", 0);
    grid3->horizontalHeader()->hide();
    grid3->verticalHeader()->hide();
    corrColumn->addWidget(grid3, 1);
    tabs->addTab(correlation, "Pearson Correlation Matrix");

    splitter1_->addWidget(panel5_);
    splitter1_->addWidget(panel7_);
    // The left pane keeps its width when the window is resized; the report takes the rest.
    splitter1_->setStretchFactor(0, 0);
    splitter1_->setStretchFactor(1, 1);
}

void MainWindow::BuildStatusStrip() {
    panel2_ = new QFrame(this);
    panel2_->setObjectName("Panel2");
    panel2_->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(panel2_);
    row->setContentsMargins(8, 3, 8, 4);
    row->setSpacing(12);

    panel3_ = new QLabel(panel2_);
    panel3_->setObjectName("Panel3");
    panel3_->setMinimumWidth(170);
    row->addWidget(panel3_);

    auto* box = new ProgressBox(panel2_);
    box->setObjectName("Panel9");
    box->setFixedSize(300, 18);
    panel9_ = box;
    shape2_ = box->bar;
    label1_ = box->text;
    row->addWidget(box);

    panel12_ = new QLabel(panel2_);
    panel12_->setObjectName("Panel12");
    panel12_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(panel12_, 1);

    panel3_->hide();
    panel9_->hide();
    panel12_->hide();
}

void MainWindow::ApplyLayout(const LayoutSettings& layout) {
    panelWidth_ = layout.panelWidth > 0 ? layout.panelWidth : RoundHalfEven(0.6L * width());
    grid2Height_ = layout.stringGrid2Height > 0
                       ? layout.stringGrid2Height
                       : static_cast<int>(std::nearbyint(0.5f * kPanel13DesignHeight));
    // The splitters take these sizes the first time they are laid out (eventFilter); before
    // that they have no size to divide.
}

void MainWindow::ApplyWindowBounds() {
    const AppState& app = session_.App;
    const auto& b = app.MainWindowBounds;
    move(b[0], b[1]);
    if (b[2] > 0 && b[3] > 0) resize(b[2], b[3]);
    const bool normal = app.MainWindowState == 0 || app.MainWindowState == 3;
    setWindowState(normal ? Qt::WindowNoState : Qt::WindowMaximized);
}

void MainWindow::WireCommands() {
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
    const std::pair<const char*, SearchSender> searches[] = {
        {"FindBtn3", SearchSender::FindBtn3},   {"Find3", SearchSender::Find3},
        {"FindBtn", SearchSender::FindBtn},     {"FindI", SearchSender::FindI},
        {"FindBtn2", SearchSender::FindBtn2},   {"Find2", SearchSender::Find2},
        {"RemoveBtn", SearchSender::RemoveBtn}, {"RemoveI", SearchSender::RemoveI},
        {"AddBtn", SearchSender::AddBtn},       {"AddI", SearchSender::AddI},
    };
    for (const auto& [name, sender] : searches) {
        auto run = [this, sender = sender] { RunCommand([this, sender] { RunSearch(sender); }); };
        QObject* o = control(name);
        if (auto* action = qobject_cast<QAction*>(o))
            connect(action, &QAction::triggered, this, run);
        else if (auto* button = qobject_cast<QAbstractButton*>(o))
            connect(button, &QAbstractButton::clicked, this, run);
    }
    bind({"Remove2Btn", "Reduce"}, &MainWindow::Remove2BtnClick);
    bind({"AddBtn2", "Add2I"}, &MainWindow::AddBtn2Click);
    bind({"AddBtn3", "Add3I"}, &MainWindow::AddBtn3Click);
    bind({"SettingsBtn", "SettingsI"}, &MainWindow::SettingsBtnClick);
    bind({"DataI"}, &MainWindow::DataBtnClick);
    bind({"GraphBtn", "GraphI"}, &MainWindow::GraphBtnClick);
    bind({"AboutI"}, &MainWindow::AboutIClick);

    connect(Control<QToolButton>("ReopenBtn"), &QToolButton::clicked, this,
            [this] { ShowRecentFilesPopup(QCursor::pos()); });
    connect(Control<QAction>("ExitI"), &QAction::triggered, this, [this] { close(); });
    connect(Control<QAction>("HelpI"), &QAction::triggered, this,
            [this] { RunCommand([this] { OpenHelpPage("index.html"); }); });
    connect(Control<QAction>("MenuItem2"), &QAction::triggered, this,
            [this] { RunCommand([this] { OpenURL(QUrl(web_.homePage)); }); });
    new ExportCommands(*this);
}

// ---------------------------------------------------------------------------------------------
// Controls by name

QObject* MainWindow::control(std::string_view name) const {
    const QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return findChild<QObject*>(key);
}

void MainWindow::SetMainMenuEnabled(const MainMenu& menu, bool enabled) {
    menu.commands->setEnabled(enabled);
    menu.menu->menuAction()->setEnabled(enabled);
}

void MainWindow::SetControlVisible(std::string_view name, bool visible) {
    if (auto it = mainMenus_.find(name); it != mainMenus_.end()) {
        it->second.menu->menuAction()->setVisible(visible);
        return;
    }
    QObject* o = control(name);
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setVisible(visible);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setVisible(visible);
}

void MainWindow::SetControlEnabled(std::string_view name, bool enabled) {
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

void MainWindow::ClearEquation() { memo2_->clear(); }

// ---------------------------------------------------------------------------------------------
// Busy state

void MainWindow::EnableMainMenus(bool enabled) {
    for (const char* name : {"FileI", "ActionI", "ViewI"})
        SetMainMenuEnabled(mainMenus_.find(name)->second, enabled);
    Control<QAction>("AboutI")->setEnabled(enabled);
}

void MainWindow::SetIdleState(bool idle) {
    EnableMainMenus(idle);
    session_.App.IdleFlag = idle;
    panel1_->setEnabled(idle);
    panel7_->setVisible(idle);
    panel5_->setVisible(idle);
    memo2_->setVisible(idle);
    panel22_->setVisible(idle);
    shape2_->resize(0, shape2_->height());
    label1_->clear();
    if (idle) {
        RestoreCursor();
        panel12_->hide();
        panel3_->hide();
        panel9_->hide();
        panel3_->clear();
    } else {
        cursor_.Set(Qt::WaitCursor);
        panel3_->show();
        panel12_->show();
        panel9_->show();
        panel3_->setText(kCancelHint);
    }
    QCoreApplication::processEvents();
}

void MainWindow::ShowProgress(double done, double total) {
    const double share = 100.0 * done / total;
    // A total of 0 or below has no meaning here; rather than turning NaN or infinity into an
    // integer, such a call shows nothing.
    if (!(total > 0) || !std::isfinite(share) || std::fabs(share) > 1e9) {
        label1_->clear();
        shape2_->resize(0, shape2_->height());
        return;
    }
    const long long percent = static_cast<long long>(std::nearbyint(share));
    label1_->setText(QString::number(percent) + " %");
    const long long scaled = static_cast<long long>(panel9_->width()) * percent;
    const double width = std::nearbyint(static_cast<double>(scaled) / 100.0);
    shape2_->resize(static_cast<int>(std::clamp(width, 0.0, double(QWIDGETSIZE_MAX))),
                    shape2_->height());
}

void MainWindow::SetStatusText(const QString& text) { panel12_->setText(text); }

void MainWindow::ShowBusyCursor() { cursor_.Set(Qt::WaitCursor); }

void MainWindow::RestoreCursor() { cursor_.Restore(); }

void MainWindow::RequestAbort() {
    session_.Run.AbortRequested = true;
    session_.Run.AdvancedAbort = true;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) RequestAbort();
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (auto* w = qobject_cast<QWidget*>(watched);
                w && w->window() == this && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                RequestAbort();
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (watched == panel8_) emptyHint_->setVisible(panel8_->isHidden());
            break;
        case QEvent::Resize:
            if (watched == splitter1_ && splitter1_->isVisible() &&
                !splitter1_->property("sized").toBool()) {
                splitter1_->setProperty("sized", true);
                const int total = splitter1_->width() - splitter1_->handleWidth();
                splitter1_->setSizes({panelWidth_, std::max(0, total - panelWidth_)});
            } else if (watched == splitter2_ && splitter2_->isVisible() &&
                       !splitter2_->property("sized").toBool()) {
                splitter2_->setProperty("sized", true);
                const int total = splitter2_->height() - splitter2_->handleWidth();
                splitter2_->setSizes({grid2Height_, std::max(0, total - grid2Height_)});
            } else if (watched == panel5_ && panel5_->isVisible() &&
                       splitter1_->property("sized").toBool()) {
                panelWidth_ = panel5_->width();
            } else if (watched == stringGrid2_ && stringGrid2_->isVisible() &&
                       splitter2_->property("sized").toBool()) {
                grid2Height_ = stringGrid2_->height();
            }
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Commands

void MainWindow::RunCommand(const std::function<void()>& command) {
    QString failure;
    try {
        command();
        return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = "An unexpected error occurred.";
    }
    if (!session_.App.IdleFlag) SetIdleState(true);
    RestoreCursor();
    dialogs_.Error(this, failure);
}

void MainWindow::OpenBtnClick() {
    AppState& app = session_.App;
    std::error_code ec;
    const bool reopen = app.ReloadMode && !app.LastFile.empty() &&
                        std::filesystem::exists(std::filesystem::path(app.LastFile), ec);
    if (!reopen) {
        FileDialogRequest request;
        request.title = "Open file";
        request.filter = kOpenFilter;
        request.filterIndex = openFilterIndex_;
        const FileDialogAnswer answer = dialogs_.OpenFileName(this, request);
        if (!answer.accepted) {
            app.ReloadMode = false;
            return;
        }
        openFilterIndex_ = answer.filterIndex;
        app.LastFile = answer.fileName.toStdString();
    }

    bool opened = false;
    QString failure;
    try {
        opened = OpenLastFile();
    } catch (const UserError& e) {
        // The reader's own words say what is wrong with the file.
        const QString reason = QString::fromUtf8(e.what());
        failure = kReadErrorText;
        if (!reason.isEmpty() && reason != failure) failure += "\n\n" + reason;
    } catch (...) {
        failure = kReadErrorText;
    }
    if (!opened) {
        // Whatever stopped this open, the next one asks for a file again.
        app.ReloadMode = false;
        if (!app.IdleFlag) SetIdleState(true);
        ShowEmptyIfCleared();
    }
    RestoreCursor();
    if (!failure.isEmpty()) dialogs_.Error(this, failure);
}

bool MainWindow::OpenLastFile() {
    AppState& app = session_.App;
    const auto dot = app.LastFile.find_last_of('.');
    const auto slash = app.LastFile.find_last_of('/');
    const bool project = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                         app.LastFile.compare(dot, std::string::npos, ".vmr") == 0;
    if (project) {
        // Project files are not read yet: the file is reported as unreadable and nothing changes.
        dialogs_.Error(this, kReadErrorText);
        return false;
    }

    WindowImportHost host(*this);
    if (ImportDataFile(session_, app.LastFile, host) != ImportOutcome::Imported) return false;

    SetControlEnabled("ReopenI", true);
    SetControlEnabled("ReopenBtn", true);
    ShowBusyCursor();
    try {
        CompleteImportedDataSet(session_);
        CopyDataTableToDesign(session_, static_cast<size_t>(session_.Model.CoefCount) + 1);
    } catch (...) {
        DiscardSessionData(session_, *this);
        throw;
    }

    try {
        FitModel(session_, true, true);
        ShowBusyCursor();
        ApplyRemoveCommand(ComputeCoefStats(session_));
        ShowBusyCursor();
        if (session_.Settings.OptComputeVIF) {
            ComputeVIFs(session_, Pool());
            ShowBusyCursor();
        }
    } catch (...) {
        DiscardSessionData(session_, *this);
        RestoreCursor();
        dialogs_.Error(this, kCalculationError);
        return false;
    }

    try {
        AddModelToList(session_, Pool());
    } catch (...) {
        DiscardSessionData(session_, *this);
        throw;
    }
    CompleteOpen(true);
    return true;
}

void MainWindow::CompleteOpen(bool imported) {
    AppState& app = session_.App;
    AddToRecentFiles(app);
    FillRecentFilesMenus();

    for (const char* name : {"SaveAsI", "SaveI", "SaveBtn"}) SetControlEnabled(name, true);
    SetIdleState(true);

    for (const char* name : {"StringGrid1", "StringGrid2", "SpeedButton1", "SpeedButton2",
                             "SpeedButton3", "SpeedButton4", "RadioGroup1"})
        SetControlVisible(name, true);
    memo2_->setFixedHeight(52);

    if (imported) {
        session_.Run.BestR = session_.Stats.PearsonR;
        session_.Run.BestSSE = session_.Stats.SSE;
    }
    ShowStatistics(session_, StatsView());
    modelList_->FillModelListGrid();
    memo2_->setText(QString::fromStdString(session_.Model.ModelFormula));

    for (const char* name :
         {"FileI",   "Shape14", "Shape15", "Shape16",     "Shape19",    "Shape18",  "Label14",
          "Label15", "Label16", "Label17", "Label19",     "FindBtn",    "FindBtn2", "FindBtn3",
          "AddBtn",  "AddBtn2", "AddBtn3", "SettingsBtn", "Remove2Btn", "Reduce",   "RemoveBtn"})
        SetControlVisible(name, true);

    SearchSettings& set = session_.Settings;
    set.MinCoefValue = MinCoefValueForIndex(set.MinCoefIndex);

    for (const char* name : {"Panel10", "Panel11", "Panel21", "GraphBtn"})
        if (auto* w = Control<QWidget>(name)) w->update();

    SetControlEnabled("ActionI", true);
    SetControlVisible("Panel8", true);
    SetControlVisible("Panel2", true);
    SetControlEnabled("ViewI", true);

    if (set.PowerOnlyCodeLimit != -1) set.PowerOnlyCodeLimit = set.SearchOption == 5 ? 2 : 5;

    RestoreCursor();
    setWindowTitle(QString(kAppTitle) + " [" + QString::fromStdString(app.LastFile) + "]");
    app.CurrentFileName = app.LastFile;

    modelList_->SelectLastRow();
}

StatisticsView MainWindow::StatsView() {
    StatisticsView v;
    v.report = Control<QTableWidget>("StringGrid1");
    v.correlation = Control<QTableWidget>("StringGrid3");
    v.controls = this;
    v.showHint = [this](std::string_view name, bool shown) {
        if (auto* button = Control<QToolButton>(name))
            button->setToolTip(shown ? button->property("hint").toString() : QString());
    };
    v.busyCursor = [this] { ShowBusyCursor(); };
    v.restoreCursor = [this] {
        if (IsIdle()) RestoreCursor();
    };
    return v;
}

void MainWindow::ApplyRemoveCommand(bool enabled) {
    SetControlEnabled("RemoveBtn", enabled);
    SetControlEnabled("RemoveI", enabled);
    if (auto* remove = Control<QToolButton>("RemoveBtn"))
        remove->setToolTip(enabled ? QString(kRemoveCommandHint) : QString());
}

void MainWindow::ShowEmptyIfCleared() {
    if (session_.List.ModelCount != 0 || !session_.App.CurrentFileName.empty()) return;
    for (const char* name : {"StringGrid1", "StringGrid2"})
        if (auto* grid = Control<QTableWidget>(name)) grid->setRowCount(0);
    memo2_->clear();
    setWindowTitle(kAppTitle);
}

void MainWindow::FillRecentFilesMenus() {
    reopenMenu_->clear();
    popupMenu1_->clear();
    for (const std::string& entry : ExistingRecentFiles(session_.App)) {
        const QString path = QString::fromStdString(entry);
        for (QMenu* menu : {reopenMenu_, popupMenu1_}) {
            QAction* item = menu->addAction(MenuCaption(path));
            // The caption may gain mnemonic escapes; the path itself travels in the data.
            item->setData(path);
            // Queued: the open rebuilds these menus, which must not delete the item whose
            // signal is still running.
            connect(
                item, &QAction::triggered, this, [this, path] { ReopenRecentFile(path); },
                Qt::QueuedConnection);
        }
    }
}

void MainWindow::ReopenRecentFile(const QString& path) {
    RunCommand([this, path] {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(path.toStdString()), ec)) return;
        session_.App.ReloadMode = true;
        session_.App.LastFile = path.toStdString();
        OpenBtnClick();
    });
}

void MainWindow::ShowRecentFilesPopup(const QPoint& globalPos) {
    if (popupMenu1_->isEmpty()) return;
    popupMenu1_->popup(globalPos);
}

void MainWindow::OpenHelpPage(const QString& page) {
    OpenURL(HelpPageUrl(web_.helpBase, session_.App.VersionNumber, page));
}

void MainWindow::OpenURL(const QUrl& url) { OpenWebPage(url); }

void MainWindow::AboutIClick() {
    const AppState& app = session_.App;
    dialogs_.Information(this, QString("%1 %2%3\n\nAutomated curve fitting and multiple "
                                       "nonlinear regression.")
                                   .arg(kAppName, QString::fromStdString(app.VersionText),
                                        QString::fromStdString(app.VersionBuild)));
}

// ---------------------------------------------------------------------------------------------
// Closing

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
            failures << QString::fromUtf8(e.what());
        } catch (...) {
            failures << "The settings could not be saved.";
        }
    };
    std::error_code ec;
    if (!app.LastFile.empty() && std::filesystem::exists(app.LastFile, ec))
        attempt([this] { store_.SaveLayoutSettings(session_, CurrentLayout()); });
    if (session_.Settings.SearchOption == 6)
        attempt([this] { store_.SaveUserFunctions(session_); });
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

// ---------------------------------------------------------------------------------------------
// The automatic searches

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
    void ShowStatistics() override { velmora::ShowStatistics(w_.session_, w_.StatsView()); }
    void FillModelListGrid() override { w_.modelList_->FillModelListGrid(); }
    void SelectFirstRowAndLoad(SearchSender sender) override {
        w_.modelList_->SelectFirstRowAndLoad(IsAdvancedSender(sender));
    }
    void ClickModelList(SearchSender sender) override {
        w_.modelList_->StringGrid2Click(IsAdvancedSender(sender));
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
    MainWindow& w_;
};

void MainWindow::RunSearch(SearchSender sender) {
    if (session_.List.ModelCount == 0) return;
    // The thread count may have changed in the settings since the last search.
    pool_->Resize(ThreadPool::ClampThreadCount(session_.Settings.ThreadCount));
    SearchHostImpl host(*this);
    switch (sender) {
        case SearchSender::FindBtn:
        case SearchSender::FindI:
            RandomlyIteratedSearch(session_, host, sender);
            break;
        case SearchSender::FindBtn2:
        case SearchSender::Find2:
            RandomSearch(session_, host, sender);
            break;
        case SearchSender::FindBtn3:
        case SearchSender::Find3:
            AdvancedSearch(session_, host, sender);
            break;
        case SearchSender::RemoveBtn:
        case SearchSender::RemoveI:
            AutoReduce(session_, host, sender);
            break;
        case SearchSender::AddBtn:
        case SearchSender::AddI:
            AutoExpand(session_, host, sender);
            break;
        default:
            break;
    }
}

}  // namespace velmora
