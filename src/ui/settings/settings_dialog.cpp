/*
 * Builds the Settings dialog over the session's SearchSettings. FormShow copies the settings into
 * the widgets on each show started by the program. BitBtn1Click writes every widget back and
 * accepts; Cancel only rejects, leaving the settings untouched. The VIF check box enables the
 * limit check box and its field, and the limit check box enables the field. The first-phase time
 * is stored as seconds and shown split into days, hours, minutes and seconds.
 */
#include "ui/settings/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "data/settings_rules.h"
#include "ui/widgets/radio_group.h"

namespace velmora {

namespace {

// These split FirstPhaseSeconds into the four time fields and join them back.
constexpr int kSecondsPerDay = 86400;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text,
                  const QString& hint = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // A tooltip is set only when a hint is given.
    if (!hint.isEmpty()) label->setToolTip(hint);
    return label;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text,
                     const QString& hint = {}) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    if (!hint.isEmpty()) box->setToolTip(hint);
    return box;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name, int lo, int hi) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(lo, hi);
    return spin;
}

// Enter belongs to the default button (OK) whichever button has the focus.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

SettingsDialog::SettingsDialog(Session& session, int processorCount, QWidget* parent)
    : QDialog(parent), s_(session) {
    setObjectName("FrmSettings");
    setWindowTitle("Settings");
    // The layout's SetFixedSize below fixes the size. Unlike MakeFixedDialog, there is no
    // system-menu hint here.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    // General preferences: check boxes in the first column, their fields lined up in the second.
    auto* groupBox1 = new QGroupBox("General Preferences:", this);
    groupBox1->setObjectName("GroupBox1");
    vif_ = MakeCheck(groupBox1, "VIF", "Multicollinearity detection",
                     "Selecting this option is not recommended for processing an extremely large "
                     "data set when using a low-performance computer.");
    checkBox1_ = MakeCheck(groupBox1, "CheckBox1",
                           "VIF cannot exceed: ", "Minimizing multicollinearity in models");
    floatSpinEdit1_ = new QDoubleSpinBox(groupBox1);
    floatSpinEdit1_->setObjectName("FloatSpinEdit1");
    // With zero decimals the VIF limit is a whole number in the dialog, though it is stored as a
    // float.
    floatSpinEdit1_->setDecimals(0);
    floatSpinEdit1_->setRange(kMinVIFLimit, kMaxVIFLimit);
    floatSpinEdit1_->setSingleStep(1);
    auto* label7 =
        MakeLabel(groupBox1, "Label7", "Significant level (alpha):", "Changing value of alpha");
    floatSpinEdit2_ = new QDoubleSpinBox(groupBox1);
    floatSpinEdit2_->setObjectName("FloatSpinEdit2");
    floatSpinEdit2_->setDecimals(2);
    // Alpha is kept between 0.01 and 0.99, in steps of 0.01.
    floatSpinEdit2_->setRange(0.01, 0.99);
    floatSpinEdit2_->setSingleStep(0.01);
    floatSpinEdit2_->setToolTip(label7->toolTip());
    const QString minCoefHint = "Setting the minimum value of the regression coefficient";
    auto* label3 = MakeLabel(groupBox1, "Label3", "Minimum value of a: ", minCoefHint);
    comboBox1_ = new QComboBox(groupBox1);
    comboBox1_->setObjectName("ComboBox1");
    // Item i reads 1.0E-(i+1). The index is what is stored; MinCoefValueForIndex turns it into the
    // value on OK.
    comboBox1_->addItems({"1.0E-1", "1.0E-2", "1.0E-3", "1.0E-4", "1.0E-5", "1.0E-6", "1.0E-7",
                          "1.0E-8", "1.0E-9", "1.0E-10"});
    // Index 4 (1.0E-5) shows only until FormShow loads the stored index.
    comboBox1_->setCurrentIndex(4);
    comboBox1_->setToolTip(minCoefHint);
    logs_ = MakeCheck(groupBox1, "Logs", "Save logs to a CSV file");
    checkBox2_ = MakeCheck(groupBox1, "CheckBox2",
                           "Random search using only power functions, such as x^2, x^3, ..., x^6");
    const QString threadsHint =
        "This option allows the user to select the number of threads used by the processor "
        "during program execution.";
    auto* label8 = MakeLabel(groupBox1, "Label8", "Select the number of CPU threads:", threadsHint);
    // The range is up to twice the processor count, and at least 1, so it stays valid when
    // processorCount is zero or negative. Example: 8 processors allow 1..16.
    spinEdit1_ = MakeSpin(groupBox1, "SpinEdit1", 1, std::max(1, 2 * processorCount));
    spinEdit1_->setToolTip(threadsHint);

    auto* general = new QGridLayout(groupBox1);
    general->setColumnStretch(2, 1);
    int row = 0;
    general->addWidget(vif_, row++, 0, 1, 3);
    general->addWidget(checkBox1_, row, 0);
    general->addWidget(floatSpinEdit1_, row++, 1);
    general->addWidget(label7, row, 0);
    general->addWidget(floatSpinEdit2_, row++, 1);
    general->addWidget(label3, row, 0);
    general->addWidget(comboBox1_, row++, 1);
    general->addWidget(logs_, row++, 0, 1, 3);
    general->addWidget(checkBox2_, row++, 0, 1, 3);
    general->addWidget(label8, row, 0);
    general->addWidget(spinEdit1_, row++, 1);

    // Advanced search preferences.
    auto* groupBox2 = new QGroupBox("Advanced Search Preferences:", this);
    groupBox2->setObjectName("GroupBox2");
    auto* label1 = MakeLabel(groupBox2, "Label1", "Time to complete the first search phase:");
    // Days run 0..365 and the other fields use clock ranges. A stored time past 365 days shows
    // clamped to 365 days, because QSpinBox clamps what it is given.
    dd_ = MakeSpin(groupBox2, "dd", 0, 365);
    hh_ = MakeSpin(groupBox2, "hh", 0, 23);
    mm_ = MakeSpin(groupBox2, "mm", 0, 59);
    ss_ = MakeSpin(groupBox2, "ss", 0, 59);
    auto* time = new QHBoxLayout;
    const std::pair<const char*, const char*> units[] = {{"Label2", "Day(s):"},
                                                         {"Label4", "Hour(s):"},
                                                         {"Label5", "Minute(s):"},
                                                         {"Label6", "Second(s):"}};
    QSpinBox* fields[] = {dd_, hh_, mm_, ss_};
    // Each unit label is followed by its field and a gap of 8 px.
    for (int i = 0; i < 4; ++i) {
        time->addWidget(MakeLabel(groupBox2, units[i].first, units[i].second));
        time->addWidget(fields[i]);
        time->addSpacing(8);
    }
    time->addStretch(1);
    radioGroup1_ = new RadioGroup("Searching algorithm used in the 2nd phase:",
                                  {"fast", "medium (recommended)", "detailed"}, 3, groupBox2);
    radioGroup1_->setObjectName("RadioGroup1");
    auto* advanced = new QVBoxLayout(groupBox2);
    advanced->addWidget(label1);
    advanced->addLayout(time);
    advanced->addWidget(radioGroup1_);

    auto* ok = MakeButton(this, "BitBtn1", "OK");
    ok->setDefault(true);
    auto* cancel = MakeButton(this, "BitBtn2", "Cancel");
    auto* help = MakeButton(this, "BitBtn3", "Help");
    // OK and Cancel centred, Help at the right edge.
    auto* buttons = new QGridLayout;
    auto* centre = new QHBoxLayout;
    centre->addWidget(ok);
    centre->addSpacing(10);
    centre->addWidget(cancel);
    // Help shares the same grid cell, aligned right, so OK and Cancel stay centred across the full
    // width.
    buttons->addLayout(centre, 0, 0, Qt::AlignHCenter);
    buttons->addWidget(help, 0, 0, Qt::AlignRight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(groupBox1);
    column->addWidget(groupBox2);
    column->addStretch(1);
    column->addLayout(buttons);
    // The longest check-box text sets the width; the user cannot resize the dialog.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // SetFixedSize makes this minimum the width whenever the content needs less.
    setMinimumWidth(507);

    connect(vif_, &QCheckBox::toggled, this, [this] { VIFChange(); });
    connect(checkBox1_, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested("settings.html"); });
}

void SettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows from the window system keep whatever the user has entered but not yet
    // confirmed.
    if (!event->spontaneous()) FormShow();
}

void SettingsDialog::FormShow() {
    const SearchSettings& set = s_.Settings;
    // Loading is not a change by the user: the enabled states are set from the settings below.
    const QSignalBlocker blockVif(vif_);
    const QSignalBlocker blockLimit(checkBox1_);

    floatSpinEdit2_->setValue(set.Alpha);
    vif_->setChecked(set.OptComputeVIF);
    checkBox1_->setChecked(set.OptVIFLimit);
    checkBox1_->setEnabled(set.OptComputeVIF);
    floatSpinEdit1_->setValue(static_cast<double>(set.VIFLimit));
    floatSpinEdit1_->setEnabled(set.OptComputeVIF);
    // The clamp makes a stored index outside 0..9 still select an item instead of leaving the
    // combo box empty.
    comboBox1_->setCurrentIndex(std::clamp(set.MinCoefIndex, 0, comboBox1_->count() - 1));
    logs_->setChecked(set.OptWriteLog);
    spinEdit1_->setValue(set.ThreadCount);
    const int seconds = set.FirstPhaseSeconds;
    // Example: 93784 seconds gives 1 day, 2 hours, 3 minutes and 4 seconds.
    dd_->setValue(seconds / kSecondsPerDay);
    hh_->setValue((seconds % kSecondsPerDay) / kSecondsPerHour);
    mm_->setValue((seconds % kSecondsPerDay % kSecondsPerHour) / kSecondsPerMinute);
    // seconds % 60 alone gives the seconds because 86400 and 3600 are both multiples of 60.
    ss_->setValue(seconds % kSecondsPerMinute);
    // An out-of-range stored algorithm falls to the nearest valid button instead of leaving none
    // chosen.
    radioGroup1_->SetItemIndex(std::clamp(set.SecondPhaseAlgorithm, 0, radioGroup1_->Count() - 1));
    // A PowerOnlyCodeLimit of -1 means the power-only search is off; any other value checks the
    // box.
    checkBox2_->setChecked(set.PowerOnlyCodeLimit != -1);
}

void SettingsDialog::VIFChange() {
    checkBox1_->setEnabled(vif_->isChecked());
    floatSpinEdit1_->setEnabled(vif_->isChecked());
}

void SettingsDialog::CheckBox1Click() { floatSpinEdit1_->setEnabled(checkBox1_->isChecked()); }

void SettingsDialog::BitBtn1Click() {
    SearchSettings& set = s_.Settings;
    set.Alpha = floatSpinEdit2_->value();
    set.OptComputeVIF = vif_->isChecked();
    set.OptWriteLog = logs_->isChecked();
    set.OptVIFLimit = checkBox1_->isChecked();
    set.ThreadCount = spinEdit1_->value();
    // The spin box holds a double; narrowing to float matches the stored field.
    set.VIFLimit = static_cast<float>(floatSpinEdit1_->value());
    set.MinCoefIndex = comboBox1_->currentIndex();
    // The value the searches use moves with the index and only here, so a choice that was
    // cancelled never reaches them.
    set.MinCoefValue = MinCoefValueForIndex(set.MinCoefIndex);
    // This is the inverse of the split in FormShow: 1 day, 2 hours, 3 minutes and 4 seconds give
    // 93784.
    set.FirstPhaseSeconds = dd_->value() * kSecondsPerDay + hh_->value() * kSecondsPerHour +
                            mm_->value() * kSecondsPerMinute + ss_->value();
    set.SecondPhaseAlgorithm = radioGroup1_->ItemIndex();
    // When the box is checked, the limit comes from PowerOnlyLimitFor on the current SearchOption,
    // not from a value the dialog holds.
    set.PowerOnlyCodeLimit = checkBox2_->isChecked() ? PowerOnlyLimitFor(set.SearchOption) : -1;
    // accept() comes only after every field is written, so whoever reads the settings after the
    // dialog closes sees all of them updated.
    accept();
}

}  // namespace velmora
