/*
 * Builds the modal dialog in which the user picks a Y column, checks X columns and may pick a
 * weight column from the imported data, sets the search and test-set options and edits the user
 * formulas. All three lists hold the same columns in the same order, so one row number names one
 * column in every list. XListClick and YListClick recompute OK and the combinations option after
 * each user change. Program changes run under signal blockers and call these handlers directly. OK
 * validates everything and only then stores the formulas and accepts; Run then returns the
 * choices.
 */
#include "ui/data/input_data_dialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "catalogue/user_formulas.h"
#include "data/atomic_file.h"
#include "data/dataset_builder.h"
#include "data/errors.h"
#include "data/message_text.h"
#include "data/session_ops.h"
#include "engine/fit_model.h"
#include "ui/common/dialogs.h"
#include "ui/common/drawn_text.h"
#include "ui/common/elided_text.h"
#include "ui/widgets/radio_group.h"

namespace velmora {

namespace {

// The formulas fill slots from kFirstUserSlot onward, so k formulas end at slot kUserFuncTopMin +
// k. That slot stays within kUserFuncTopMax while k is at most this count.
constexpr int kMaxUserFormulas = kUserFuncTopMax - kUserFuncTopMin;  // 400
constexpr int kFirstUserSlot = kUserFuncTopMin + 1;                  // 6

// The two leading spaces match those in SetStatus's text.
const QString kNothingSelected = QStringLiteral("  Nothing selected");
const QString kMemoFilter = QStringLiteral("Text file (*.txt)|*.txt");

void Colour(QLabel* label, const QColor& colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// With autoDefault off, a focused button does not take over Enter. OK is the only default button,
// so Enter presses OK.
QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The controls must exist before FillLists and PresetOptions fill them. OK starts disabled because
// no Y or X is chosen yet. The flags give only a title, a system menu and a close button.
InputDataDialog::InputDataDialog(Session& session, Dialogs& dialogs, const Worksheet& sheet,
                                 std::function<void(bool)> enableMainMenus,
                                 std::function<void(QString)> openHelpPage, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      session_(session),
      dialogs_(dialogs),
      sheet_(sheet),
      enableMainMenus_(std::move(enableMainMenus)),
      openHelpPage_(std::move(openHelpPage)) {
    setObjectName("OpenFrm");
    setWindowTitle("Input Data");
    BuildControls();
    FillLists();
    PresetOptions();
    ok_->setEnabled(false);
}

InputDataDialog::~InputDataDialog() {
    // A dialog destroyed while shown must not leave the main menus switched off.
    if (menusDisabled_ && enableMainMenus_) enableMainMenus_(true);
}

// ---------------------------------------------------------------------------------------------
// Building

void InputDataDialog::BuildControls() {
    auto* root = new QVBoxLayout(this);
    // The lists and options scroll when the screen is too small for them (FitToScreen); the
    // buttons and the status line stay in view below.
    contentArea_ = new QScrollArea(this);
    contentArea_->setObjectName("ContentArea");
    contentArea_->setFrameShape(QFrame::NoFrame);
    contentArea_->setWidgetResizable(true);
    content_ = new QWidget(contentArea_);
    auto* columns = new QHBoxLayout(content_);
    columns->setContentsMargins(0, 0, 0, 0);
    contentArea_->setWidget(content_);
    root->addWidget(contentArea_, 1);

    // The three variable lists.
    auto* lists = new QVBoxLayout;
    columns->addLayout(lists);

    labelY_ = new QLabel("Select Y variable:", this);
    labelY_->setObjectName("LabelY");
    yList_ = new QListWidget(this);
    yList_->setObjectName("CheckListBox2");
    // In the X list the choice is the check marks, and selecting a row only names it in the status
    // line. In the Y and weight lists the single selected row is the choice.
    yList_->setSelectionMode(QAbstractItemView::SingleSelection);
    lists->addWidget(labelY_);
    lists->addWidget(yList_, 1);

    labelX_ = new QLabel("Select X variables:", this);
    labelX_->setObjectName("LabelX");
    xList_ = new QListWidget(this);
    xList_->setObjectName("CheckListBox1");
    xList_->setSelectionMode(QAbstractItemView::SingleSelection);
    selectAll_ = Button("Select All", "SpeedButton1", this);
    clearAll_ = Button("Clear All", "SpeedButton2", this);
    auto* xButtons = new QHBoxLayout;
    xButtons->addWidget(selectAll_);
    xButtons->addWidget(clearAll_);
    lists->addWidget(labelX_);
    lists->addWidget(xList_, 2);
    lists->addLayout(xButtons);

    labelW_ = new QLabel("Select weights:", this);
    labelW_->setObjectName("LabelW");
    wList_ = new QListWidget(this);
    wList_->setObjectName("CheckListBox3");
    wList_->setSelectionMode(QAbstractItemView::SingleSelection);
    clearSelection_ = Button("Clear Selection", "SpeedButton4", this);
    lists->addWidget(labelW_);
    lists->addWidget(wList_, 1);
    lists->addWidget(clearSelection_);

    // A long name is cut at the list's edge, whole in its tooltip, rather than scrolled to.
    for (QListWidget* list : {yList_, xList_, wList_}) {
        list->setItemDelegate(new CutEntryDelegate(list));
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setResizeMode(QListView::Adjust);
    }
    Colour(labelY_, QColor(0, 0, 255));
    Colour(labelX_, QColor(255, 0, 255));
    Colour(labelW_, QColor(128, 0, 128));

    // The options.
    auto* options = new QVBoxLayout;
    columns->addLayout(options, 1);

    general_ = new QGroupBox("General", this);
    general_->setObjectName("GroupBox3");
    auto* generalLayout = new QGridLayout(general_);
    combinations_ = new QCheckBox("Add combinations of X variables:", general_);
    combinations_->setObjectName("CheckBox1");
    label6_ = new QLabel(
        "y = x1 + x2 + x3 + x4 + ... + x1*x2 + x1*x3 + x1*x4 + x2*x3 + x3*x4 + x1*x2*x3 + ...",
        general_);
    label6_->setObjectName("Label6");
    logLinear_ = new QCheckBox("Use log-linear model: y = ...", general_);
    logLinear_->setObjectName("CheckBox4");
    label7_ = new QLabel("Significant level (alpha):", general_);
    label7_->setObjectName("Label7");
    alpha_ = new QDoubleSpinBox(general_);
    alpha_->setObjectName("FloatSpinEdit1");
    alpha_->setDecimals(2);
    alpha_->setRange(0.01, 0.99);
    alpha_->setSingleStep(0.01);
    alpha_->setToolTip("Changing value of alpha");
    vif_ = new QCheckBox("Multicollinearity detection", general_);
    vif_->setObjectName("VIF");
    vif_->setToolTip(
        "Selecting this option is not recommended for processing an extremely large data set "
        "when using a low-performance computer.");
    generalLayout->addWidget(combinations_, 0, 0, 1, 2);
    generalLayout->addWidget(label6_, 1, 0, 1, 2);
    generalLayout->addWidget(logLinear_, 2, 0, 1, 2);
    generalLayout->addWidget(label7_, 3, 0);
    generalLayout->addWidget(alpha_, 3, 1, Qt::AlignLeft);
    generalLayout->addWidget(vif_, 4, 0, 1, 2);
    options->addWidget(general_);

    searchOptions_ = new RadioGroup(
        "Search options:",
        {"fast search using power, exponential and logarithmic functions",
         "fast search using only power functions with rational exponents",
         "detailed search using power, exponential and logarithmic functions",
         "detailed search using power, exponential, logarithmic and trigonometric functions",
         "detailed search using only power functions",
         "detailed search using only power functions in the range from x^-3.5 to x^3.5",
         "custom search using a user function collection"},
        1, this);
    searchOptions_->setObjectName("RadioGroup1");
    options->addWidget(searchOptions_);

    userFunctions_ = new QGroupBox("Collection of user functions:", this);
    userFunctions_->setObjectName("GroupBox2");
    auto* memoLayout = new QHBoxLayout(userFunctions_);
    memo_ = new QPlainTextEdit(userFunctions_);
    memo_->setObjectName("Memo1");
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setMinimumHeight(90);
    memoOpen_ = Button("Open", "BitBtn5", userFunctions_);
    memoSave_ = Button("Save", "BitBtn6", userFunctions_);
    auto* memoButtons = new QVBoxLayout;
    memoButtons->addWidget(memoOpen_);
    memoButtons->addWidget(memoSave_);
    memoButtons->addStretch(1);
    memoLayout->addWidget(memo_, 1);
    memoLayout->addLayout(memoButtons);
    options->addWidget(userFunctions_, 1);

    overfitting_ = new QGroupBox("Overfitting detection:", this);
    overfitting_->setObjectName("GroupBox1");
    auto* overfittingLayout = new QGridLayout(overfitting_);
    detecting_ = new QCheckBox("Use a test set to detect overfitting", overfitting_);
    detecting_->setObjectName("Detecting");
    label3_ = new QLabel("Test set size %:", overfitting_);
    label3_->setObjectName("Label3");
    testEdit_ = new QDoubleSpinBox(overfitting_);
    testEdit_->setObjectName("TestEdit");
    testEdit_->setDecimals(2);
    // The test-set size is a percentage from 0 to 100 with two decimals. TestShare turns it into a
    // fraction.
    testEdit_->setRange(0, 100);
    testEdit_->setSingleStep(1);
    random_ = new QCheckBox("Random selection of a data sample", overfitting_);
    random_->setObjectName("CheckBox2");
    overfittingLayout->addWidget(detecting_, 0, 0, 1, 2);
    overfittingLayout->addWidget(label3_, 1, 0);
    overfittingLayout->addWidget(testEdit_, 1, 1, Qt::AlignLeft);
    overfittingLayout->addWidget(random_, 2, 0, 1, 2);
    options->addWidget(overfitting_);

    // Buttons and the status line.
    auto* buttons = new QHBoxLayout;
    ok_ = Button("OK", "BitBtn1", this);
    ok_->setDefault(true);
    cancel_ = Button("Cancel", "BitBtn2", this);
    viewData_ = Button("View Data", "BitBtn3", this);
    help_ = Button("Help", "BitBtn4", this);
    buttons->addWidget(help_);
    buttons->addWidget(viewData_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    root->addLayout(buttons);

    status_ = new QLabel(kNothingSelected, this);
    status_->setObjectName("Label1");
    status_->setTextFormat(Qt::PlainText);  // "Selected: " and a column name
    status_->setFrameShape(QFrame::StyledPanel);
    root->addWidget(status_);

    // A fixed border: the window keeps the size its contents ask for.
    root->setSizeConstraint(QLayout::SetFixedSize);
    // These minimum sizes feed content_'s size hint, so they must be set before FitToScreen
    // measures it.
    yList_->setMinimumSize(260, 110);
    xList_->setMinimumSize(260, 170);
    wList_->setMinimumSize(260, 110);
    // The dialog is not shown yet, so the parent's screen is used, or the primary screen when
    // there is no parent.
    FitToScreen(parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen());

    // Wiring. Program changes of the lists happen under signal blockers and call the handlers
    // themselves, so the signals below stand for what the user did.
    connect(xList_, &QListWidget::itemClicked, this, [this] { XListClick(); });
    // A selection change, whether from keys or clicks, re-evaluates in the same way.
    connect(xList_, &QListWidget::itemSelectionChanged, this, [this] { XListClick(); });
    // itemChanged fires when the user toggles a check mark. It re-evaluates only while a row is
    // selected in either list, since with neither selected XListClick would only switch OK off.
    connect(xList_, &QListWidget::itemChanged, this, [this] {
        if (SelectedRow(xList_) >= 0 || SelectedRow(yList_) >= 0) XListClick();
    });
    connect(yList_, &QListWidget::itemClicked, this, [this] { YListClick(); });
    connect(yList_, &QListWidget::itemSelectionChanged, this, [this] { YListClick(); });
    // The weight column only changes the status line. It plays no part in enabling OK.
    auto weightsClicked = [this] {
        const int w = SelectedRow(wList_);
        if (w >= 0) SetStatus(wList_->item(w)->text());
    };
    connect(wList_, &QListWidget::itemClicked, this, weightsClicked);
    connect(wList_, &QListWidget::itemSelectionChanged, this, weightsClicked);
    // Focus entering the X or Y list also re-evaluates, through eventFilter.
    xList_->installEventFilter(this);
    yList_->installEventFilter(this);

    connect(selectAll_, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(clearAll_, &QPushButton::clicked, this, [this] { ClearAll(); });
    // Clearing the weight selection means no weight column, and Result then reports index -1.
    connect(clearSelection_, &QPushButton::clicked, this, [this] { wList_->clearSelection(); });
    connect(combinations_, &QCheckBox::clicked, this, [this] { XListClick(); });
    connect(logLinear_, &QCheckBox::toggled, this, [this] { UpdateLogLinearCaption(); });
    connect(detecting_, &QCheckBox::toggled, this, [this] { DetectingChanged(); });
    connect(memoOpen_, &QPushButton::clicked, this, [this] { OpenMemo(); });
    connect(memoSave_, &QPushButton::clicked, this, [this] { SaveMemo(); });
    connect(viewData_, &QPushButton::clicked, this, [this] { ViewData(); });
    connect(help_, &QPushButton::clicked, this, [this] {
        if (openHelpPage_) openHelpPage_(QStringLiteral("opening.html"));
    });
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Lists the imported positions 0 to ImportMapTop, stopping at the end of ImportColMap. Each
// position maps to a column whose name is used, or an empty name when the column index is out of
// range. The same name goes into all three lists at the same row, which YListClick and the result
// indices depend on. Only X items have a check box. Each item also stores the whole name under
// kNameRole.
void InputDataDialog::FillLists() {
    const QSignalBlocker bx(xList_), by(yList_), bw(wList_);
    xList_->clear();
    yList_->clear();
    wList_->clear();
    const ImportState& im = session_.Import;
    for (int32_t p = 0; p <= im.ImportMapTop && static_cast<size_t>(p) < im.ImportColMap.size();
         ++p) {
        const int32_t c = im.ImportColMap[static_cast<size_t>(p)];
        const std::string_view whole = c >= 0 && static_cast<size_t>(c) < im.ImportColNames.size()
                                           ? im.ImportColNames[static_cast<size_t>(c)]
                                           : std::string_view();
        const QString name = DrawnName(whole);
        const QByteArray kept = NameRoleValue(whole);
        auto* x = new QListWidgetItem(name, xList_);
        x->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        x->setCheckState(Qt::Unchecked);
        x->setData(kNameRole, kept);
        for (QListWidget* list : {yList_, wList_}) {
            auto* item = new QListWidgetItem(name, list);
            item->setData(kNameRole, kept);
        }
    }
}

// Copies the session's stored settings into the controls. The stored test fraction becomes a
// percentage, so 0.2 shows as 20.00. The test-set controls are enabled directly because setChecked
// does not emit toggled when the state is unchanged.
void InputDataDialog::PresetOptions() {
    const SearchSettings& s = session_.Settings;
    alpha_->setValue(s.Alpha);
    logLinear_->setChecked(s.LogLinear);
    searchOptions_->SetItemIndex(s.SearchOption);
    detecting_->setChecked(s.TestSetMode);
    testEdit_->setValue(static_cast<double>(s.TestFraction) * 100.0);
    random_->setChecked(s.TestRandom);
    testEdit_->setEnabled(s.TestSetMode);
    label3_->setEnabled(s.TestSetMode);
    random_->setEnabled(s.TestSetMode);
    combinations_->setChecked(s.AddCombinations);
    vif_->setChecked(s.OptComputeVIF);
    UpdateLogLinearCaption();
    // Nothing is chosen yet: combinations are not on offer until two predictors are.
    combinations_->setEnabled(false);
    label6_->setEnabled(false);
}

// Restores earlier choices. X check states are set for as many items as both the vector and the
// list have. The Y row is selected only when it lies within the list; otherwise the selection
// stays as it was. Signals are blocked, so OK and combinations update only when showEvent calls
// YListClick.
void InputDataDialog::SetChoices(const std::vector<uint8_t>& xChecked, int yIndex) {
    const QSignalBlocker bx(xList_), by(yList_);
    const int n = xList_->count();
    for (int j = 0; j < n && static_cast<size_t>(j) < xChecked.size(); ++j)
        xList_->item(j)->setCheckState(xChecked[static_cast<size_t>(j)] ? Qt::Checked
                                                                        : Qt::Unchecked);
    if (yIndex >= 0 && yIndex < yList_->count()) yList_->setCurrentRow(yIndex);
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void InputDataDialog::FitToScreen(const QScreen* screen) {
    // Fixes the scroll area's size: the content's full size when the dialog fits, otherwise shrunk
    // to fit the free area less 20 by 40 pixels. activate() makes the dialog's hint include the
    // size just set. Example: content 900×800, free area 1366×728 (room 1346×688) and dialog hint
    // 920×880 give overW -426 and overH 192. Then most is 1326×608, and with a 16-pixel bar the
    // area becomes 916×608. The area is never smaller than 200×150.
    const QSize full = content_->sizeHint();
    contentArea_->setFixedSize(full);
    if (!screen) return;
    layout()->activate();
    // The window system adds a title bar and borders around the dialog.
    constexpr int kDecoration = 40;
    const QSize room = screen->availableGeometry().size() - QSize(kDecoration / 2, kDecoration);
    const QSize dialog = layout()->totalSizeHint();
    const int overW = dialog.width() - room.width();
    const int overH = dialog.height() - room.height();
    if (overW <= 0 && overH <= 0) return;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, contentArea_);
    // The most the area may take in each direction; a scroll bar in one direction takes room in
    // the other, as far as there is room.
    const QSize most(full.width() - overW, full.height() - overH);
    QSize area = full;
    if (overH > 0) area = QSize(std::min(full.width() + bar, most.width()), most.height());
    // When only the width overflows, the area narrows to most.width and gains the horizontal bar's
    // height, capped at most.height. Example: full 900×500, overW 100 and overH -40 give 800×516.
    if (overW > 0)
        area = QSize(most.width(), std::min(area.height() + (overH > 0 ? 0 : bar), most.height()));
    contentArea_->setFixedSize(area.expandedTo(QSize(200, 150)));
}

// exec blocks until done. The widgets still exist afterwards, so Result can read them. A cancelled
// or closed dialog gives nullopt.
std::optional<InputDataResult> InputDataDialog::Run(const std::string& caption) {
    setWindowTitle(DrawnText(caption));
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Result();
}

// A spontaneous show comes from the window system, such as restoring a minimized window. Only a
// show made by Qt itself resets the dialog. A preselected Y is re-evaluated so OK, combinations
// and log-linear match it. menusDisabled_ stops the menus being switched off twice. The memo is
// reloaded from the session's slots kFirstUserSlot up to the clamped top, so edits not confirmed
// by OK are dropped.
void InputDataDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    status_->setText(kNothingSelected);
    if (SelectedRow(yList_) >= 0) YListClick();
    if (!menusDisabled_ && enableMainMenus_) enableMainMenus_(false);
    menusDisabled_ = true;
    UpdateLogLinearCaption();

    const UserFunctionCollection& uf = session_.UserFunctions;
    QStringList lines;
    for (int i = kFirstUserSlot; i <= ClampedUserFuncTop(uf); ++i)
        lines << QString::fromStdString(uf.UserFuncs[static_cast<size_t>(i)]);
    SetMemoLines(lines);
}

// Accept, reject and the close button all pass through done, so the menus come back before exec
// returns.
void InputDataDialog::done(int r) {
    if (menusDisabled_ && enableMainMenus_) enableMainMenus_(true);
    menusDisabled_ = false;
    QDialog::done(r);
}

// The base result is returned, so the focus event still reaches the list.
bool InputDataDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == xList_ || watched == yList_)) XListClick();
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Reading the controls

int32_t InputDataDialog::RowCount() const {
    // The imported row count less one, never below zero: 101 gives 100, and 0 gives 0.
    return std::max(session_.Import.ImportRowCount - 1, 0);
}

// Returns 0 when detection is off. A box value of 25 gives 0.25.
float InputDataDialog::TestShare() const {
    return detecting_->isChecked() ? static_cast<float>(testEdit_->value() / 100.0) : 0.0f;
}

// The import cuts the test rows by this same rule, so the dialog never lets through a choice
// that leaves the fit without a degree of freedom.
int32_t InputDataDialog::TrainingRows(float f) const {
    const int32_t n = RowCount();
    return n - TestRowCount(n, f, f > 0);
}

int InputDataDialog::CheckedCount() const {
    int j = 0;
    for (int i = 0; i < xList_->count(); ++i)
        if (xList_->item(i)->checkState() == Qt::Checked) ++j;
    return j;
}

// Returns the row of the first selected item, or -1 when none is selected. Single selection allows
// at most one.
int InputDataDialog::SelectedRow(const QListWidget* list) const {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

void InputDataDialog::SetStatus(const QString& name) { status_->setText("  Selected: " + name); }

// isEnabledTo(this) checks the control's enabled state within the dialog, regardless of whether
// the dialog itself is shown. Log-linear counts only while enabled, so a Y with a minimum at or
// below 1e-7 turns it off even if it stays checked. The test percentage is reported as typed, even
// with detection off.
InputDataResult InputDataDialog::Result() const {
    InputDataResult r;
    r.xChecked.resize(static_cast<size_t>(xList_->count()));
    for (int i = 0; i < xList_->count(); ++i)
        r.xChecked[static_cast<size_t>(i)] = xList_->item(i)->checkState() == Qt::Checked;
    r.yIndex = SelectedRow(yList_);
    r.weightIndex = SelectedRow(wList_);
    r.combiEnabled = combinations_->isEnabledTo(this);
    r.combiChecked = combinations_->isChecked();
    r.logLinear = logLinear_->isEnabledTo(this) && logLinear_->isChecked();
    r.alpha = alpha_->value();
    r.computeVIF = vif_->isChecked();
    r.searchOption = searchOptions_->ItemIndex();
    r.testChecked = detecting_->isChecked();
    r.testPercent = testEdit_->value();
    r.testRandom = random_->isChecked();
    return r;
}

// Only the column choices, for the data preview.
PreviewChoices InputDataDialog::CurrentChoices() const {
    PreviewChoices c;
    c.xChecked.resize(static_cast<size_t>(xList_->count()));
    for (int i = 0; i < xList_->count(); ++i)
        c.xChecked[static_cast<size_t>(i)] = xList_->item(i)->checkState() == Qt::Checked;
    c.yIndex = SelectedRow(yList_);
    c.weightIndex = SelectedRow(wList_);
    return c;
}

// ---------------------------------------------------------------------------------------------
// Handlers

void InputDataDialog::XListClick() {
    // OK needs at least one checked X and a selected Y. Combinations need more than one checked X,
    // fewer than 1000 columns once they are added, and enough training rows for CanFitModel; a
    // single checked X always disables them. With nothing selected in either list, OK goes off and
    // combinations keep their state.
    const int x = SelectedRow(xList_);
    const int y = SelectedRow(yList_);
    if (x >= 0) SetStatus(xList_->item(x)->text());
    const float f = TestShare();
    if (x < 0 && y < 0) {
        ok_->setEnabled(false);
    } else {
        const int32_t j = CheckedCount();
        ok_->setEnabled(j > 0 && y >= 0);
        const int32_t columns = j + CombinationCount(j);
        combinations_->setEnabled(CanFitModel(columns, TrainingRows(f)) && j > 1 && columns < 1000);
    }
    label6_->setEnabled(combinations_->isEnabledTo(this));
}

// The Y column cannot also be an X, so its X item is unchecked under a blocker and XListClick then
// runs once.
void InputDataDialog::YListClick() {
    const int y = SelectedRow(yList_);
    // With no Y item chosen there is no X item to give up; the rest still follows the lists.
    if (y >= 0 || SelectedRow(xList_) >= 0) {
        if (y >= 0 && y < xList_->count()) {
            const QSignalBlocker block(xList_);
            xList_->item(y)->setCheckState(Qt::Unchecked);
        }
        XListClick();
    }
    if (y < 0) return;
    const ImportState& im = session_.Import;
    const int32_t c = static_cast<size_t>(y) < im.ImportColMap.size()
                          ? im.ImportColMap[static_cast<size_t>(y)]
                          : -1;
    // Log-linear is disabled when the column's smallest value is at most 1e-7. A column index
    // outside 0 to kMaxColumns leaves the state as it was.
    if (c >= 0 && c <= kMaxColumns) {
        // ln(y) must exist for every row.
        logLinear_->setEnabled(!(im.ImportColMin[static_cast<size_t>(c)] <= 1e-7));
    }
    SetStatus(yList_->item(y)->text());
}

// The test share changes the number of training rows, which combinations depend on.
void InputDataDialog::DetectingChanged() {
    const bool on = detecting_->isChecked();
    testEdit_->setEnabled(on);
    random_->setEnabled(on);
    label3_->setEnabled(on);
    XListClick();
}

void InputDataDialog::UpdateLogLinearCaption() {
    logLinear_->setText(logLinear_->isChecked() ? "Use log-linear model: ln(y) = ..."
                                                : "Use log-linear model: y = ...");
}

// Checks every enabled X except the one at Y's row. The blocker makes XListClick run once at the
// end instead of once per item.
void InputDataDialog::SelectAll() {
    const int y = SelectedRow(yList_);
    {
        const QSignalBlocker block(xList_);
        for (int i = 0; i < xList_->count(); ++i) {
            QListWidgetItem* item = xList_->item(i);
            if ((item->flags() & Qt::ItemIsEnabled) && i != y) item->setCheckState(Qt::Checked);
        }
    }
    XListClick();
}

// Unchecks every enabled X, then re-evaluates once.
void InputDataDialog::ClearAll() {
    {
        const QSignalBlocker block(xList_);
        for (int i = 0; i < xList_->count(); ++i) {
            QListWidgetItem* item = xList_->item(i);
            if (item->flags() & Qt::ItemIsEnabled) item->setCheckState(Qt::Unchecked);
        }
    }
    XListClick();
}

// Previews the data with the choices as they stand, before OK is pressed.
void InputDataDialog::ViewData() {
    SheetPreview preview(session_, sheet_, CurrentChoices(), this);
    preview.exec();
}

// An empty memo gives no lines, whereas splitting an empty text would give one empty line.
QStringList InputDataDialog::MemoLines() const {
    const QString text = memo_->toPlainText();
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char('\n'));
}

void InputDataDialog::SetMemoLines(const QStringList& lines) {
    memo_->setPlainText(lines.join(QLatin1Char('\n')));
}

// Replaces the memo with a UTF-8 file's lines; an open or read error leaves the memo unchanged. A
// leading byte-order mark is dropped. CRLF is replaced before lone CR so each CRLF line end
// becomes one break, not two. For example, "a\r\nb\r\n" gives the lines a and b.
void InputDataDialog::OpenMemo() {
    FileDialogRequest request;
    request.title = "Open";
    request.filter = kMemoFilter;
    request.defaultSuffix = "txt";
    const FileDialogAnswer answer = dialogs_.OpenFileName(this, request);
    if (!answer.accepted || answer.fileName.isEmpty()) return;

    QFile file(answer.fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs_.Error(
            this,
            QString("Unable to open file \"%1\".\n%2").arg(answer.fileName, file.errorString()));
        return;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        dialogs_.Error(
            this,
            QString("Unable to read file \"%1\".\n%2").arg(answer.fileName, file.errorString()));
        return;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A line end closes its line; it does not open an empty one after the last.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    SetMemoLines(lines);
}

// Each line is written with a trailing newline, so OpenMemo reads the same lines back. An empty
// memo writes an empty file.
void InputDataDialog::SaveMemo() {
    FileDialogRequest request;
    request.title = "Save";
    request.filter = kMemoFilter;
    request.defaultSuffix = "txt";
    request.confirmOverwrite = true;
    const FileDialogAnswer answer = dialogs_.SaveFileName(this, request);
    if (!answer.accepted || answer.fileName.isEmpty()) return;

    QByteArray bytes;
    for (const QString& line : MemoLines()) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    // Written beside the target, every write checked, and renamed into place: a failed write
    // leaves any earlier file whole.
    try {
        WriteFileAtomically(answer.fileName.toStdString(),
                            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const FileWriteError& e) {
        dialogs_.Error(this, QString("Unable to write file \"%1\".\n%2")
                                 .arg(answer.fileName, QString::fromStdString(e.Cause())));
    }
}

void InputDataDialog::OkClicked() {
    // Every check runs and shows its own message, so one press reports all problems. Only a bad
    // formula stops its loop early.
    bool failed = false;
    const int32_t n = RowCount();

    float f = TestShare();
    // A test set smaller than one row is dropped. With 3 observations at 25 %, 3 × 0.25 = 0.75, so
    // detection is unchecked and the share becomes 0. Unchecking also runs DetectingChanged
    // through the toggled signal.
    if (static_cast<float>(n) * f < 1.0f) {
        f = 0;
        detecting_->setChecked(false);
    }

    const int32_t j = CheckedCount();
    if (j == 0) {
        dialogs_.Error(this, " Not selected variable x");
        failed = true;
    }

    const int y = SelectedRow(yList_);
    if (y >= 0 && y < xList_->count() && xList_->item(y)->checkState() == Qt::Checked) {
        dialogs_.Error(this, "Variable Y is also variables X");
        failed = true;
    }

    // The training rows must exceed the checked X count plus one. For example, 10 training rows
    // allow at most 8 X variables.
    if (TrainingRows(f) - (j + 1) <= 0) {
        dialogs_.Information(this,
                             "Too many variables!\n\nThe number of variables cannot exceed the "
                             "number of observations minus 2.");
        failed = true;
    }

    const int w = SelectedRow(wList_);
    if (w >= 0) {
        const ImportState& im = session_.Import;
        const int32_t c = static_cast<size_t>(w) < im.ImportColMap.size()
                              ? im.ImportColMap[static_cast<size_t>(w)]
                              : -1;
        // A weight column whose smallest value is below zero is refused; zero itself passes.
        if (c >= 0 && c <= kMaxColumns && im.ImportColMin[static_cast<size_t>(c)] < 0) {
            dialogs_.Error(this, "Weight cannot be less than zero!\nCheck the data.");
            failed = true;
        }
    }

    std::vector<std::string> accepted;
    // Empty lines are skipped and not counted. A true result from CheckUserFormula marks the
    // formula as wrong.
    for (const QString& line : MemoLines()) {
        if (line.isEmpty()) continue;
        const std::string formula = line.toStdString();
        if (CheckUserFormula(formula)) {
            dialogs_.Error(this, "The function: \"" + QString::fromStdString(QuotedText(formula)) +
                                     "\" is incorrect. Please correct or remove the function");
            failed = true;
            break;
        }
        accepted.push_back(formula);
    }
    const int k = static_cast<int>(accepted.size());
    // The count covers non-empty lines only. For example, 403 such lines ask the user to remove 3.
    if (k > kMaxUserFormulas) {
        dialogs_.Error(this,
                       "The collection of user functions cannot have more than 400 functions!\n"
                       "Please remove " +
                           QString::number(k - kMaxUserFormulas));
        failed = true;
    }

    // A refused press changes nothing: the session's formulas are the ones its models were made
    // with until the whole choice is confirmed, so a Cancel after it leaves them as they were.
    if (failed || y < 0) return;
    // The formulas fill slots from kFirstUserSlot in memo order, and UserFuncTop marks the last
    // one. Slots above it are left as they were.
    UserFunctionCollection& uf = session_.UserFunctions;
    for (int i = 0; i < k; ++i)
        uf.UserFuncs[static_cast<size_t>(kFirstUserSlot + i)] = accepted[static_cast<size_t>(i)];
    uf.UserFuncTop = kUserFuncTopMin + k;
    accept();
}

}  // namespace velmora
