// Building the window: menus, toolbar, the result area and the status strip, and the pane sizes
// and window bounds read from the settings.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "app/main_window.h"
#include "ui/common/window_fit.h"
#include "ui/graph/graph_chart.h"
#include "ui/widgets/model_list_grid.h"
#include "ui/widgets/progress_box.h"
#include "ui/widgets/radio_group.h"
#include "ui/widgets/toolbar_icons.h"
#include "ui/widgets/toolbar_panel.h"
#include "ui/widgets/wrap_layout.h"

namespace velmora {

namespace {

// Every toolbar button gets this height, whatever width it is given.
constexpr int kToolButtonHeight = 60;
// The list pane's least width; fitListPane raises it when the choices need more.
constexpr int kListPaneMinWidth = 360;
constexpr int kGroupGap = 20;   // between the buttons of one group
constexpr int kGroupInset = 5;  // first button, separators and next group

// Makes a toolbar button with its icon over its caption. The hint goes into the tooltip, the
// status tip and the "hint" property, and the property lets a cleared tooltip be restored later.
// NoFocus leaves the keyboard focus where it was when the button is clicked.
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

// A text-only button for the panes' own rows. It also keeps its hint in the "hint" property, but
// it sets no status tip. Short captions such as Copy and Save share a least width of 64 pixels.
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

// Read-only grids with no sorting and no word wrap. A least section size of 0 lets a column be set
// to width 0, and each row is the font's height plus 6 pixels.
QTableWidget* SetUpGrid(QTableWidget* grid, const char* name) {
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

// A grid with no rows and `columns` columns; rows are added by whichever code fills it.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int columns) {
    return SetUpGrid(new QTableWidget(0, columns, parent), name);
}

// Reparents each button into the new row, since the callers make them with a null parent; the
// trailing stretch keeps the buttons packed at the row's left.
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

// Runs `react` whenever `widget` is asked to lay itself out again (its children's size hints
// changed), before it does.
class LayoutRequestWatch : public QObject {
  public:
    // The watch becomes a child of `widget`, so it is deleted together with it and needs no other
    // owner.
    LayoutRequestWatch(QWidget* widget, std::function<void()> react)
        : QObject(widget), react_(std::move(react)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) react_();
        // Returning false lets the widget carry out its own layout after `react` has run.
        return false;
    }

  private:
    std::function<void()> react_;
};

// The watch is owned through its parent, so the returned pointer need not be kept.
void OnLayoutRequest(QWidget* widget, std::function<void()> react) {
    new LayoutRequestWatch(widget, std::move(react));
}

// For example, 1.2 * 80 gives 96, and 0.6 * 1264 = 758.4 rounds to 758.
int RoundHalfEven(long double x) {
    // The default rounding mode rounds halves to the even neighbour.
    return static_cast<int>(std::nearbyint(x));
}

}  // namespace

// Adds the action to the menu and also to the menu's group, so switching the group switches it
// too; an empty shortcut is left unset.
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
        // operator[] creates the map entry under the menu's object name, so SetControlEnabled and
        // SetControlVisible find the menu by that same name.
        MainMenu& m = mainMenus_[name];
        m.menu = menuBar()->addMenu(title);
        m.menu->setObjectName(name);
        // A disabled menu still fires its items' shortcuts: the items are switched as a group,
        // which keeps the ones disabled on their own disabled when the group comes back.
        m.commands = new QActionGroup(this);
        // With no exclusion policy the group only switches its actions together; it makes no
        // checkable item exclusive of the others.
        m.commands->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        return m;
    };

    MainMenu& file = makeMenu("FileI", "File");
    AddCommand(file, "OpenI", "Open", QKeySequence(Qt::CTRL | Qt::Key_O));
    reopenMenu_ = file.menu->addMenu("Reopen");
    reopenMenu_->setObjectName("ReopenMenu");
    reopenMenu_->menuAction()->setObjectName("ReopenI");
    // A recent file's entry may be cut; its tooltip holds the whole path.
    reopenMenu_->setToolTipsVisible(true);
    // The Reopen submenu's action joins the File group, so it follows File's switch like the
    // commands do.
    file.commands->addAction(reopenMenu_->menuAction());
    // Save and Save As start disabled; the group switch keeps them that way, since they are
    // disabled on their own.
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
    // Help is kept out of mainMenus_, so its name only reaches the plain control lookup and its
    // items are switched one at a time.
    help->setObjectName("MenuItem1");
    help->addAction("Help")->setObjectName("HelpI");
    QAction* updates = help->addAction("Updates...");
    updates->setObjectName("UpdatesI");
    updates->setVisible(false);
    help->addAction("Velmora Online")->setObjectName("MenuItem2");
    help->addSeparator();
    help->addAction("About Velmora")->setObjectName("AboutI");
    // Updates is hidden again every time Help opens, so an earlier setVisible(true) never lasts
    // until the menu is shown.
    connect(help, &QMenu::aboutToShow, updates, [updates] { updates->setVisible(false); });

    // The recent-files popup that opens when Reopen or Save is right-clicked.
    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName("PopupMenu1");
    popupMenu1_->setToolTipsVisible(true);
}

void MainWindow::BuildToolbar() {
    panel1_ = new ToolbarPanel(this);
    panel1_->setObjectName("Panel1");

    // One toolbar button: its object name, its caption (line breaks and leading spaces place the
    // text under the icon) and its hint.
    struct ButtonSpec {
        const char* name;
        const char* caption;
        const char* hint;
    };
    // Each group is a panel holding its buttons and caption label, followed by a separator frame.
    // A shape name need not follow its panel's number: Panel17's separator is Shape18.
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
    // A window font 16 pixels high gives 16 - 6 = 10 points; at 13 pixels, 7 is raised to 8.
    captionFont.setPointSize(std::max(8, QFontInfo(font()).pixelSize() - 6));

    for (const GroupSpec& g : groups) {
        // Panels and separators are children of the toolbar's strip with no layout; LayoutToolbar
        // gives every one of them its geometry.
        auto* panel = new QWidget(panel1_->Strip());
        panel->setObjectName(g.panel);
        for (const ButtonSpec& b : g.buttons) MakeToolButton(panel, b.name, b.caption, b.hint);
        auto* label = new QLabel(g.caption, panel);
        label->setObjectName(g.label);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setFont(captionFont);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0x50, 0x50, 0x50));
        label->setPalette(pal);
        // The separator belongs to the strip and not to the group's panel, so it can stand between
        // two panels.
        auto* shape = new QFrame(panel1_->Strip());
        shape->setObjectName(g.shape);
        shape->setFrameShape(QFrame::VLine);
        shape->setFrameShadow(QFrame::Sunken);
    }

    // findChild searches through the panels, where MakeToolButton placed these buttons.
    auto* reopen = panel1_->findChild<QToolButton*>("ReopenBtn");
    auto* save = panel1_->findChild<QToolButton*>("SaveBtn");
    save->setEnabled(false);
    for (QToolButton* b : {reopen, save}) {
        // A right-click on Reopen or Save opens the recent-files popup at the click's position on
        // the screen.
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
    // AddBtn is sized first, and its width becomes the narrow width the other narrow buttons take;
    // wide is 1.2 times that, 96 for 80.
    addBtn->resize(80, kToolButtonHeight);
    const int narrow = addBtn->width();
    const int wide = RoundHalfEven(1.2L * narrow);
    // Sets every button's height while keeping its width; the two loops below then set the widths.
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
    // A group is the button height, the caption's height and 10 pixels tall; the caption sits 2
    // pixels below the buttons, which start 3 pixels from the top.
    const int labelHeight = label14->sizeHint().height();
    const int groupHeight = kToolButtonHeight + labelHeight + 10;
    const int buttonTop = 3;

    // Lays the buttons of one group out left to right and returns the group's width.
    auto placeButtons = [&](std::initializer_list<const char*> names) {
        // With 80-pixel buttons, Open, Reopen and Save run from 5 to 85, 105 to 185 and 205 to
        // 285, so the group is 285 wide. The width stops at the last button's right edge, with no
        // inset after it.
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
    // The label spans the whole width of the group under its buttons, so its centred caption sits
    // under the group.
    auto placeGroup = [&](const char* panelName, const char* labelName, int left, int width) {
        QWidget* panel = widget(panelName);
        panel->setGeometry(left, 0, width, groupHeight);
        widget(labelName)->setGeometry(0, buttonTop + kToolButtonHeight + 2, width, labelHeight);
        return panel;
    };
    // Each separator is 2 pixels wide and as tall as the groups.
    auto placeShape = [&](const char* shapeName, int left) {
        QWidget* shape = widget(shapeName);
        shape->setGeometry(left, 0, 2, groupHeight);
        return shape;
    };

    // Each group starts kGroupInset after the separator before it, and each separator starts
    // kGroupInset after its group. With 80 and 96 pixel buttons the groups are 285, 301, 217, 185
    // and 185 wide, Shape19 ends at 1228, and SetGroups is given 1233.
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

    // The toolbar is exactly one group high.
    panel1_->setFixedHeight(groupHeight);
    // Below this width the groups that do not fit move into the toolbar's "»" menu.
    panel1_->SetGroups({widget("Panel14"), widget("Panel15"), widget("Panel16"), widget("Panel17"),
                        widget("Panel19")},
                       right(shape) + kGroupInset);
}

void MainWindow::BuildResultArea() {
    // Panel8 holds the equation strip above a horizontal splitter, with the list-and-chart pane on
    // one side and the report pane on the other.
    panel8_ = new QWidget(this);
    panel8_->setObjectName("Panel8");
    auto* area = new QVBoxLayout(panel8_);
    area->setContentsMargins(6, 6, 6, 4);
    area->setSpacing(6);

    // The equation across the top, with the model-list copy and export commands at its left.
    panel22_ = new QFrame(panel8_);
    panel22_->setObjectName("Panel22");
    panel22_->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    // Filling with the white Window colour gives the strip a white background behind the equation.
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
    // A long equation wraps over more lines than the strip shows: the strip scrolls.
    memo2Area_ = new QScrollArea(panel22_);
    memo2Area_->setObjectName("Memo2Area");
    memo2Area_->setFrameShape(QFrame::NoFrame);
    // The label takes the viewport's width, and the horizontal bar is always off, so a long
    // equation wraps into more lines and scrolls only vertically.
    memo2Area_->setWidgetResizable(true);
    memo2Area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints no background of its own, so the strip's white shows through around the
    // label.
    memo2Area_->viewport()->setAutoFillBackground(false);
    memo2_ = new QLabel(memo2Area_);
    memo2_->setObjectName("Memo2");
    // Names are the user's text: a "<" in one starts no markup.
    memo2_->setTextFormat(Qt::PlainText);
    memo2_->setAlignment(Qt::AlignCenter);
    memo2_->setWordWrap(true);
    // The text cannot be selected, and the pointing-hand cursor marks the label as something to
    // click.
    memo2_->setTextInteractionFlags(Qt::NoTextInteraction);
    memo2_->setCursor(Qt::PointingHandCursor);
    memo2_->setToolTip("Click here to copy the equation to the Clipboard");
    memo2Area_->setWidget(memo2_);
    top->addWidget(memo2Area_, 1);
    area->addWidget(panel22_);

    splitter1_ = new QSplitter(Qt::Horizontal, panel8_);
    splitter1_->setObjectName("Splitter1");
    // Dragging the handle cannot collapse either pane to nothing.
    splitter1_->setChildrenCollapsible(false);
    area->addWidget(splitter1_, 1);

    // Left pane: the model list with its choices, and the chart below it.
    panel5_ = new QWidget(splitter1_);
    panel5_->setObjectName("Panel5");
    auto* left = new QVBoxLayout(panel5_);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);

    // The two choices and the function-file buttons in one row while the pane is wide enough;
    // in a narrower pane they go on in a second line rather than cut their captions.
    auto* panel21 = new QWidget(panel5_);
    panel21->setObjectName("Panel21");
    auto* choices = new WrapLayout(panel21);
    auto* sortBy =
        new RadioGroup("Sort by:", {"id", "RMSE", "Test/Data", "Simplicity"}, 4, panel21);
    sortBy->setObjectName("RadioGroup1");
    // Sorting starts by id; the constructor sets RadioGroup2's starting item.
    sortBy->SetItemIndex(0);
    auto* limit = new RadioGroup("Max no. of functions:", {"50", "500", "No limit"}, 3, panel21);
    limit->setObjectName("RadioGroup2");
    choices->addWidget(sortBy);
    choices->addWidget(limit);
    QWidget* functionFile =
        ButtonRow(panel21, {MakeSpeedButton(nullptr, "SpeedButton8", "Save",
                                            "Save selected function to the Function file"),
                            MakeSpeedButton(nullptr, "SpeedButton9", "Load",
                                            "Load a function from the Function file")});
    // A fixed size means the wrap layout never stretches or squeezes the Save/Load pair, and the
    // right alignment keeps it at the right edge of its line.
    functionFile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    functionFile->layout()->setSpacing(8);
    choices->addWidget(functionFile);
    choices->setAlignment(functionFile, Qt::AlignRight);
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

    // Six columns, matching the six header labels the constructor sets.
    auto* grid2 = SetUpGrid(new ModelListGrid(0, 6, splitter2_), "StringGrid2");
    grid2->verticalHeader()->hide();
    grid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid2->setSelectionMode(QAbstractItemView::SingleSelection);
    grid2->horizontalHeader()->setSectionsClickable(false);
    grid2->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid2->horizontalHeader()->setStretchLastSection(false);
    // Column 4 starts at width 0, which SetUpGrid's least section size of 0 allows; column 5 is
    // hidden outright.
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
    // A combo box that keeps the name RadioGroup11; the graph code reads the chosen graph from it
    // under that name.
    graphKind->setObjectName("RadioGroup11");
    graphKind->setMinimumContentsLength(22);
    // The box is sized for at least 22 characters and does not grow with longer entries.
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

    // The window owns the graph model; Chart1 draws from it, and AttachForms connects the graph
    // window to the same model.
    graphModel_ = new GraphModel(this);
    chart1_ = new GraphChart(*graphModel_, GraphChart::TitleBackground::White, panel10);
    chart1_->setObjectName("Chart1");
    chart1_->setMinimumHeight(160);
    chartColumn->addWidget(chart1_, 1);

    // The list takes no extra height when the splitter grows; all of it goes to the chart.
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
    // The statistics report starts with ten columns and no rows.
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
    // The correlation matrix starts with no rows or columns; it is sized when it is filled.
    auto* grid3 = MakeGrid(correlation, "StringGrid3", 0);
    grid3->horizontalHeader()->hide();
    grid3->verticalHeader()->hide();
    corrColumn->addWidget(grid3, 1);
    tabs->addTab(correlation, "Pearson Correlation Matrix");

    // Neither pane may be squeezed below what keeps it readable: the list's key columns with
    // the widest of its choices, and the report's labels with their numbers. The choices' width
    // changes with the title of the metric item.
    auto fitListPane = [this, panel21] {
        // For example, when the choices need 420 pixels the pane's least width becomes 420, and
        // when they need only 300 it stays at 360.
        panel5_->setMinimumWidth(std::max(kListPaneMinWidth, panel21->minimumSizeHint().width()));
    };
    fitListPane();
    // Runs again whenever panel21 asks for a new layout, so the least width follows the choices'
    // changing size hints.
    OnLayoutRequest(panel21, fitListPane);
    // The report pane's least width, so its labels and numbers stay readable.
    panel7_->setMinimumWidth(320);
    splitter1_->addWidget(panel5_);
    splitter1_->addWidget(panel7_);
    // The left pane keeps its width when the window is resized; the report takes the rest.
    splitter1_->setStretchFactor(0, 0);
    splitter1_->setStretchFactor(1, 1);
}

void MainWindow::BuildStatusStrip() {
    // Panel3 sits at the left, the progress box in the middle, and Panel12 takes the remaining
    // width at the right.
    panel2_ = new QFrame(this);
    panel2_->setObjectName("Panel2");
    panel2_->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(panel2_);
    row->setContentsMargins(8, 3, 8, 4);
    row->setSpacing(12);

    panel3_ = new QLabel(panel2_);
    panel3_->setObjectName("Panel3");
    panel3_->setTextFormat(Qt::PlainText);
    panel3_->setMinimumWidth(170);
    row->addWidget(panel3_);

    auto* box = new ProgressBox(panel2_);
    box->setObjectName("Panel9");
    box->setFixedHeight(18);
    box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    panel9_ = box;
    // shape2_ and label1_ point into the box's own bar and text, so both can be reached without
    // going through the box.
    shape2_ = box->bar();
    label1_ = box->text();
    row->addWidget(box);

    panel12_ = new QLabel(panel2_);
    panel12_->setObjectName("Panel12");
    panel12_->setTextFormat(Qt::PlainText);
    panel12_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(panel12_, 1);

    // All three parts start hidden, while the strip itself stays in the column.
    panel3_->hide();
    panel9_->hide();
    panel12_->hide();
}

void MainWindow::ApplyLayout(const LayoutSettings& layout) {
    // A stored width of 0 or below counts as none. At the design width this gives 0.6 * 1264 =
    // 758.4, rounded to 758.
    panelWidth_ = layout.panelWidth > 0 ? layout.panelWidth : RoundHalfEven(0.6L * width());
    // Without a stored height the list takes half of Panel13's design height: 0.5 * 360 = 180.
    grid2Height_ = layout.stringGrid2Height > 0
                       ? layout.stringGrid2Height
                       : static_cast<int>(std::nearbyint(0.5f * kPanel13DesignHeight));
    // Marks a layout that was not read from the store, so the first layout splits Panel13 by
    // kChartPanelRoom instead of by grid2Height_.
    grid2Design_ = !layout.fromStore;
    // The splitters take these sizes the first time they are laid out (eventFilter); before
    // that they have no size to divide.
}

void MainWindow::ApplyWindowBounds() {
    const AppState& app = session_.App;
    const auto& b = app.MainWindowBounds;
    // The bounds may come from a larger screen or a damaged store: the window opens within the
    // screen it opens on, and a window that fits there opens exactly where it was.
    PlaceWindow(this, {b[0], b[1], b[2] > 0 ? b[2] : width(), b[3] > 0 ? b[3] : height()});
    // MainWindowState 0 or 3 opens a normal window; any other value opens it maximized.
    const bool normal = app.MainWindowState == 0 || app.MainWindowState == 3;
    setWindowState(normal ? Qt::WindowNoState : Qt::WindowMaximized);
}

}  // namespace velmora
