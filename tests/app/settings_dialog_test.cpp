// The settings dialog on its own: every control's caption, range and format, what a showing
// loads, what OK stores for each control, and that Cancel stores nothing.
#include "ui/settings/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <memory>

#include "ui/widgets/radio_group.h"

using namespace velmora;

namespace {

// Passed to the dialog as its processor count; the thread rows below derive their expected upper
// bound as 2 * kProcessors, so changing this one value moves every such expectation together.
constexpr int kProcessors = 3;  // the thread field then goes up to 6

// Compares every listed SearchSettings field with plain ==, floats included, so a value rounded on
// its way through a control counts as a change; a field left out of this list is never compared by
// the OK and Cancel tests.
bool SameSettings(const SearchSettings& a, const SearchSettings& b) {
    return a.Alpha == b.Alpha && a.TestFraction == b.TestFraction &&
           a.SearchOption == b.SearchOption && a.LogLinear == b.LogLinear &&
           a.TestSetMode == b.TestSetMode && a.TestRandom == b.TestRandom &&
           a.OptComputeVIF == b.OptComputeVIF && a.OptVIFLimit == b.OptVIFLimit &&
           a.VIFLimit == b.VIFLimit && a.OptWriteLog == b.OptWriteLog &&
           a.AddCombinations == b.AddCombinations && a.MinCoefIndex == b.MinCoefIndex &&
           a.MinCoefValue == b.MinCoefValue && a.FirstPhaseSeconds == b.FirstPhaseSeconds &&
           a.SecondPhaseAlgorithm == b.SecondPhaseAlgorithm && a.ThreadCount == b.ThreadCount &&
           a.PowerOnlyCodeLimit == b.PowerOnlyCodeLimit;
}

}  // namespace

// Each test gets a fresh Session and a fresh dialog built over it, and drives the dialog directly,
// with no main window involved.
class SettingsDialogTest : public QObject {
    Q_OBJECT

  private:
    // Owns the session whose Settings the dialog loads on showing and writes on OK.
    std::unique_ptr<Session> s_;
    // Built from *s_ in init and destroyed first in cleanup, so the dialog never outlives the
    // session it was given.
    std::unique_ptr<SettingsDialog> d_;

    // Looks a control up by object name, defaulting to QWidget; the callers dereference the result
    // at once, so on a miss the warning names the control before that happens.
    template <class T = QWidget>
    T* Find(const char* name) {
        T* found = d_->findChild<T*>(name);
        if (!found) qWarning("control %s not found", name);
        return found;
    }
    // Waits until the window is exposed, so the loading that a showing does has run before any
    // control is read.
    void Show() {
        d_->show();
        QVERIFY(QTest::qWaitForWindowExposed(d_.get()));
    }
    // Clicks the button captioned OK, which the tests expect to accept the dialog and store every
    // control.
    void Ok() { Find<QPushButton>("BitBtn1")->click(); }

  private slots:
    // A new Session per test means every test starts from the defaults that firstRunDefaults
    // checks, whatever earlier tests stored.
    void init() {
        s_ = std::make_unique<Session>();
        d_ = std::make_unique<SettingsDialog>(*s_, kProcessors);
    }
    void cleanup() {
        d_.reset();
        s_.reset();
    }

    void captionsAndHints() {
        QCOMPARE(d_->objectName(), QString("FrmSettings"));
        QCOMPARE(d_->windowTitle(), QString("Settings"));
        const std::pair<const char*, const char*> texts[] = {
            {"VIF", "Multicollinearity detection"},
            {"CheckBox1", "VIF cannot exceed: "},
            {"Logs", "Save logs to a CSV file"},
            {"CheckBox2", "Random search using only power functions, such as x^2, x^3, ..., x^6"},
        };
        // Each pair is an object name and its expected caption; QCOMPARE converts the C string to
        // QString.
        for (const auto& [name, text] : texts) QCOMPARE(Find<QCheckBox>(name)->text(), text);
        const std::pair<const char*, const char*> labels[] = {
            {"Label7", "Significant level (alpha):"},
            {"Label3", "Minimum value of a: "},
            {"Label8", "Select the number of CPU threads:"},
            {"Label1", "Time to complete the first search phase:"},
            {"Label2", "Day(s):"},
            {"Label4", "Hour(s):"},
            {"Label5", "Minute(s):"},
            {"Label6", "Second(s):"},
        };
        for (const auto& [name, text] : labels) QCOMPARE(Find<QLabel>(name)->text(), text);
        QCOMPARE(Find<QGroupBox>("GroupBox1")->title(), QString("General Preferences:"));
        QCOMPARE(Find<QGroupBox>("GroupBox2")->title(), QString("Advanced Search Preferences:"));
        QCOMPARE(Find<QCheckBox>("VIF")->toolTip(),
                 QString("Selecting this option is not recommended for processing an extremely "
                         "large data set when using a low-performance computer."));
        QCOMPARE(Find<QCheckBox>("CheckBox1")->toolTip(),
                 QString("Minimizing multicollinearity in models"));
        QCOMPARE(Find<QLabel>("Label7")->toolTip(), QString("Changing value of alpha"));
        QCOMPARE(Find<QLabel>("Label3")->toolTip(),
                 QString("Setting the minimum value of the regression coefficient"));
        QCOMPARE(Find<QLabel>("Label8")->toolTip(),
                 QString("This option allows the user to select the number of threads used by "
                         "the processor during program execution."));

        // Ten entries from 1.0E-1 to 1.0E-10: index i shows exponent i + 1, so index 0 shows
        // 1.0E-1 and index 9 shows 1.0E-10.
        auto* combo = Find<QComboBox>("ComboBox1");
        QCOMPARE(combo->count(), 10);
        for (int i = 0; i < 10; ++i) QCOMPARE(combo->itemText(i), QString("1.0E-%1").arg(i + 1));
        auto* radio = Find<RadioGroup>("RadioGroup1");
        QCOMPARE(radio->title(), QString("Searching algorithm used in the 2nd phase:"));
        QCOMPARE(radio->Count(), 3);
        QCOMPARE(radio->ItemText(0), QString("fast"));
        QCOMPARE(radio->ItemText(1), QString("medium (recommended)"));
        QCOMPARE(radio->ItemText(2), QString("detailed"));
        // Three columns: the items stand side by side.
        QCOMPARE(radio->Button(0)->y(), radio->Button(2)->y());

        // OK must be the default button; enterIsOk depends on this to accept the dialog with
        // Return.
        QCOMPARE(Find<QPushButton>("BitBtn1")->text(), QString("OK"));
        QVERIFY(Find<QPushButton>("BitBtn1")->isDefault());
        QCOMPARE(Find<QPushButton>("BitBtn2")->text(), QString("Cancel"));
        QCOMPARE(Find<QPushButton>("BitBtn3")->text(), QString("Help"));
    }

    // One row per numeric field; decimals -1 sends ranges to the QSpinBox branch, any other value
    // to the QDoubleSpinBox branch and also checks the decimals count.
    void ranges_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<int>("decimals");  // -1: an integer field
        QTest::newRow("VIF limit") << "FloatSpinEdit1" << 2.0 << 10000.0 << 0;
        QTest::newRow("alpha") << "FloatSpinEdit2" << 0.01 << 0.99 << 2;
        QTest::newRow("threads") << "SpinEdit1" << 1.0 << double(2 * kProcessors) << -1;
        QTest::newRow("days") << "dd" << 0.0 << 365.0 << -1;
        QTest::newRow("hours") << "hh" << 0.0 << 23.0 << -1;
        QTest::newRow("minutes") << "mm" << 0.0 << 59.0 << -1;
        QTest::newRow("seconds") << "ss" << 0.0 << 59.0 << -1;
    }
    // Checks each bound, then sets a value one unit past it and expects the bound back; for alpha,
    // setValue(-0.99) reads back 0.01 and setValue(1.99) reads back 0.99.
    void ranges() {
        QFETCH(QString, name);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(int, decimals);
        if (decimals >= 0) {
            auto* spin = Find<QDoubleSpinBox>(qPrintable(name));
            QCOMPARE(spin->minimum(), lo);
            QCOMPARE(spin->maximum(), hi);
            QCOMPARE(spin->decimals(), decimals);
            // Entries beyond either end are held at it.
            spin->setValue(lo - 1);
            QCOMPARE(spin->value(), lo);
            spin->setValue(hi + 1);
            QCOMPARE(spin->value(), hi);
        } else {
            // Integer fields take the same clamp test; for threads, 0 reads back 1 and 7 reads
            // back 6.
            auto* spin = Find<QSpinBox>(qPrintable(name));
            QCOMPARE(spin->minimum(), int(lo));
            QCOMPARE(spin->maximum(), int(hi));
            spin->setValue(int(lo) - 1);
            QCOMPARE(spin->value(), int(lo));
            spin->setValue(int(hi) + 1);
            QCOMPARE(spin->value(), int(hi));
        }
    }

    // One step up from 0.05 must land on 0.06; two decimals keep the stored value at hundredths,
    // and QCOMPARE on doubles tolerates the last-bit error of the addition.
    void alphaStepsByHundredths() {
        auto* alpha = Find<QDoubleSpinBox>("FloatSpinEdit2");
        QCOMPARE(alpha->singleStep(), 0.01);
        alpha->setValue(0.05);
        alpha->stepUp();
        QCOMPARE(alpha->value(), 0.06);
    }

    // Sets every field away from its default, so each control must read its value from the session
    // rather than keep its own.
    void showingLoadsTheSettings() {
        SearchSettings& set = s_->Settings;
        set.Alpha = 0.1;
        set.OptComputeVIF = true;
        set.OptVIFLimit = true;
        set.VIFLimit = 12;
        set.MinCoefIndex = 7;
        set.MinCoefValue = 1e-8;
        set.OptWriteLog = true;
        set.ThreadCount = 4;
        // 86400 + 3600 + 60 + 1 = 90061 seconds splits into 1 day, 1 hour, 1 minute and 1 second,
        // so all four time fields show 1.
        set.FirstPhaseSeconds = 86400 + 3600 + 60 + 1;
        set.SecondPhaseAlgorithm = 2;
        // A limit of 5 shows as CheckBox2 checked.
        set.PowerOnlyCodeLimit = 5;
        Show();
        QCOMPARE(Find<QDoubleSpinBox>("FloatSpinEdit2")->value(), 0.1);
        QVERIFY(Find<QCheckBox>("VIF")->isChecked());
        QVERIFY(Find<QCheckBox>("CheckBox1")->isChecked());
        QCOMPARE(Find<QDoubleSpinBox>("FloatSpinEdit1")->value(), 12.0);
        QCOMPARE(Find<QComboBox>("ComboBox1")->currentIndex(), 7);
        QVERIFY(Find<QCheckBox>("Logs")->isChecked());
        QCOMPARE(Find<QSpinBox>("SpinEdit1")->value(), 4);
        for (const char* name : {"dd", "hh", "mm", "ss"})
            QCOMPARE(Find<QSpinBox>(name)->value(), 1);
        QCOMPARE(Find<RadioGroup>("RadioGroup1")->ItemIndex(), 2);
        QVERIFY(Find<QCheckBox>("CheckBox2")->isChecked());

        // OK with nothing touched stores every value as it was.
        const SearchSettings before = set;
        // Controls loaded from the settings and left untouched must write back identical values,
        // so no field may be rounded or reset on the way through the dialog.
        Ok();
        QCOMPARE(d_->result(), int(QDialog::Accepted));
        QVERIFY(SameSettings(set, before));
    }

    // Without Show no loading has happened, so Show comes first here too.
    void firstRunDefaults() {
        Show();  // a fresh session holds the defaults a first run reads
        QCOMPARE(Find<QDoubleSpinBox>("FloatSpinEdit2")->value(), 0.05);
        QVERIFY(Find<QCheckBox>("VIF")->isChecked());
        QVERIFY(!Find<QCheckBox>("CheckBox1")->isChecked());
        QCOMPARE(Find<QDoubleSpinBox>("FloatSpinEdit1")->value(), 5.0);
        QCOMPARE(Find<QComboBox>("ComboBox1")->currentIndex(), 4);
        QVERIFY(!Find<QCheckBox>("Logs")->isChecked());
        QCOMPARE(Find<QSpinBox>("dd")->value(), 0);
        QCOMPARE(Find<QSpinBox>("hh")->value(), 0);
        QCOMPARE(Find<QSpinBox>("mm")->value(), 0);
        QCOMPARE(Find<QSpinBox>("ss")->value(), 15);
        QCOMPARE(Find<RadioGroup>("RadioGroup1")->ItemIndex(), 1);
        QVERIFY(!Find<QCheckBox>("CheckBox2")->isChecked());
    }

    // Every field is given a value outside its control's range; each is shown at the nearest bound
    // and OK then stores that bound, not the original.
    void valuesOutsideTheFieldsAreShownAndStoredWithinThem() {
        SearchSettings& set = s_->Settings;
        set.ThreadCount = 50;
        set.VIFLimit = 0.5f;  // at most 1 would turn away every model of two terms or more
        // 400 days is 34,560,000 seconds; the day field stops at 365, hours, minutes and seconds
        // are 0, so OK stores 365 * 86400 = 31,536,000.
        set.FirstPhaseSeconds = 400 * 86400;
        // Seven is past the last of the three algorithms, so the radio group shows, and OK stores,
        // index 2.
        set.SecondPhaseAlgorithm = 7;
        Show();
        QCOMPARE(Find<QSpinBox>("SpinEdit1")->value(), 2 * kProcessors);
        QCOMPARE(Find<QDoubleSpinBox>("FloatSpinEdit1")->value(), 2.0);
        QCOMPARE(Find<QSpinBox>("dd")->value(), 365);
        QCOMPARE(Find<RadioGroup>("RadioGroup1")->ItemIndex(), 2);
        Ok();
        QCOMPARE(set.ThreadCount, 2 * kProcessors);
        QCOMPARE(set.VIFLimit, 2.0f);
        QCOMPARE(set.FirstPhaseSeconds, 365 * 86400);
        QCOMPARE(set.SecondPhaseAlgorithm, 2);
    }

    // Each row pairs an action on the shown dialog with a predicate on the stored settings, so one
    // test body checks every control's path from widget to field.
    void okStoresEachControl_data() {
        QTest::addColumn<std::function<void(SettingsDialog&)>>("change");
        QTest::addColumn<std::function<bool(const SearchSettings&)>>("stored");
        auto row = [](const char* name, std::function<void(SettingsDialog&)> change,
                      std::function<bool(const SearchSettings&)> stored) {
            QTest::newRow(name) << change << stored;
        };
        // Sets an integer field by object name; shared by the threads and first-phase rows.
        auto spin = [](SettingsDialog& d, const char* name, int v) {
            d.findChild<QSpinBox*>(name)->setValue(v);
        };
        row(
            "alpha",
            [](SettingsDialog& d) {
                d.findChild<QDoubleSpinBox*>("FloatSpinEdit2")->setValue(0.1);
            },
            [](const SearchSettings& s) { return s.Alpha == 0.1; });
        row(
            "detection off",
            [](SettingsDialog& d) { d.findChild<QCheckBox*>("VIF")->setChecked(false); },
            [](const SearchSettings& s) { return !s.OptComputeVIF; });
        row(
            "log on", [](SettingsDialog& d) { d.findChild<QCheckBox*>("Logs")->setChecked(true); },
            [](const SearchSettings& s) { return s.OptWriteLog; });
        row(
            "VIF limit on",
            [](SettingsDialog& d) { d.findChild<QCheckBox*>("CheckBox1")->setChecked(true); },
            [](const SearchSettings& s) { return s.OptVIFLimit; });
        row(
            "threads", [spin](SettingsDialog& d) { spin(d, "SpinEdit1", 5); },
            [](const SearchSettings& s) { return s.ThreadCount == 5; });
        row(
            "VIF limit",
            [](SettingsDialog& d) { d.findChild<QDoubleSpinBox*>("FloatSpinEdit1")->setValue(10); },
            [](const SearchSettings& s) { return s.VIFLimit == 10.0f; });
        // Two days, three hours, four minutes and five seconds: 172800 + 10800 + 240 + 5 = 183845
        // seconds.
        row(
            "first phase",
            [spin](SettingsDialog& d) {
                spin(d, "dd", 2);
                spin(d, "hh", 3);
                spin(d, "mm", 4);
                spin(d, "ss", 5);
            },
            [](const SearchSettings& s) {
                return s.FirstPhaseSeconds == 2 * 86400 + 3 * 3600 + 4 * 60 + 5;
            });
        // Every time field at its maximum: 31,536,000 + 82,800 + 3,540 + 59 = 31,622,399 seconds,
        // the largest value the four fields can store.
        row(
            "longest first phase",
            [spin](SettingsDialog& d) {
                spin(d, "dd", 365);
                spin(d, "hh", 23);
                spin(d, "mm", 59);
                spin(d, "ss", 59);
            },
            [](const SearchSettings& s) { return s.FirstPhaseSeconds == 31622399; });
        row(
            "second phase",
            [](SettingsDialog& d) { d.findChild<RadioGroup*>("RadioGroup1")->SetItemIndex(0); },
            [](const SearchSettings& s) { return s.SecondPhaseAlgorithm == 0; });
        // With a fresh session's search option, which the row name gives as 0, checking the box
        // stores 5; powerOnlyLimitDependsOnTheSearchOption covers the other options.
        row(
            "power only, option 0",
            [](SettingsDialog& d) { d.findChild<QCheckBox*>("CheckBox2")->setChecked(true); },
            [](const SearchSettings& s) { return s.PowerOnlyCodeLimit == 5; });
    }
    // OK must hide the dialog, set the Accepted result and store the change that the row made.
    void okStoresEachControl() {
        QFETCH(std::function<void(SettingsDialog&)>, change);
        QFETCH(std::function<bool(const SearchSettings&)>, stored);
        Show();
        change(*d_);
        Ok();
        QVERIFY(d_->isHidden());
        QCOMPARE(d_->result(), int(QDialog::Accepted));
        QVERIFY(stored(s_->Settings));
    }

    // Index i stands for 10^-(i + 1): index 0 gives 1e-1, index 7 gives 1e-8.
    void minimumCoefficientFollowsTheChoice_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value");
        const double values[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
        for (int i = 0; i < 10; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i << values[i];
    }
    void minimumCoefficientFollowsTheChoice() {
        QFETCH(int, index);
        QFETCH(double, value);
        // The starting index and value always differ from the row's target, index 4 starting from
        // 0 and 1e-1, every other index from 4 and 1e-5, so the assertions after OK can only pass
        // if OK wrote both fields.
        s_->Settings.MinCoefIndex = index == 4 ? 0 : 4;
        s_->Settings.MinCoefValue = index == 4 ? 1e-1 : 1e-5;
        Show();
        const double before = s_->Settings.MinCoefValue;
        Find<QComboBox>("ComboBox1")->setCurrentIndex(index);
        // Nothing moves before OK: a choice that is then cancelled never reaches the searches.
        QCOMPARE(s_->Settings.MinCoefValue, before);
        Ok();
        QCOMPARE(s_->Settings.MinCoefIndex, index);
        QCOMPARE(s_->Settings.MinCoefValue, value);
    }

    // Search options 0 to 6, each with the box on and off: 14 rows; on stores 5 except under
    // option 5, which stores 2, and off always stores -1.
    void powerOnlyLimitDependsOnTheSearchOption_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("limit");
        for (int option = 0; option <= 6; ++option) {
            QTest::newRow(qPrintable(QString("option %1 on").arg(option)))
                << option << true << (option == 5 ? 2 : 5);
            QTest::newRow(qPrintable(QString("option %1 off").arg(option)))
                << option << false << -1;
        }
    }
    void powerOnlyLimitDependsOnTheSearchOption() {
        QFETCH(int, option);
        QFETCH(bool, checked);
        QFETCH(int, limit);
        s_->Settings.SearchOption = option;
        // Starts from the opposite state, -1 for rows that check the box and 5 for rows that clear
        // it, so the stored limit has to come from the box.
        s_->Settings.PowerOnlyCodeLimit = checked ? -1 : 5;
        Show();
        Find<QCheckBox>("CheckBox2")->setChecked(checked);
        Ok();
        QCOMPARE(s_->Settings.PowerOnlyCodeLimit, limit);
    }

    // Runs once with the Cancel button and once with Escape; the settings are reset to defaults
    // each time, so before is the same snapshot in both passes.
    void cancelAndEscapeStoreNothing() {
        for (bool escape : {false, true}) {
            s_->Settings = SearchSettings();
            const SearchSettings before = s_->Settings;
            Show();
            Find<QDoubleSpinBox>("FloatSpinEdit2")->setValue(0.2);
            Find<QCheckBox>("VIF")->setChecked(false);
            Find<QCheckBox>("CheckBox1")->setChecked(true);
            Find<QDoubleSpinBox>("FloatSpinEdit1")->setValue(30);
            Find<QComboBox>("ComboBox1")->setCurrentIndex(9);
            Find<QCheckBox>("Logs")->setChecked(true);
            Find<QCheckBox>("CheckBox2")->setChecked(true);
            Find<QSpinBox>("SpinEdit1")->setValue(2);
            Find<QSpinBox>("dd")->setValue(3);
            Find<RadioGroup>("RadioGroup1")->SetItemIndex(2);
            // Escape on a QDialog calls reject, so this pass must give the same Rejected result
            // and unchanged settings as the Cancel button.
            if (escape)
                QTest::keyClick(d_.get(), Qt::Key_Escape);
            else
                Find<QPushButton>("BitBtn2")->click();
            QVERIFY(d_->isHidden());
            QCOMPARE(d_->result(), int(QDialog::Rejected));
            QVERIFY(SameSettings(s_->Settings, before));
        }
    }

    void enterIsOk() {
        Show();
        Find<QDoubleSpinBox>("FloatSpinEdit2")->setValue(0.3);
        // Return on the focused check box triggers the default OK button rather than toggling the
        // box, so the changed alpha is stored.
        QTest::keyClick(Find<QCheckBox>("Logs"), Qt::Key_Return);
        QCOMPARE(d_->result(), int(QDialog::Accepted));
        QCOMPARE(s_->Settings.Alpha, 0.3);
    }

    void limitControlsFollowDetection() {
        auto* vif = Find<QCheckBox>("VIF");
        auto* limitOn = Find<QCheckBox>("CheckBox1");
        auto* limit = Find<QDoubleSpinBox>("FloatSpinEdit1");

        s_->Settings.OptComputeVIF = false;
        s_->Settings.OptVIFLimit = true;
        Show();
        QVERIFY(!limitOn->isEnabled());
        QVERIFY(!limit->isEnabled());
        QVERIFY(limitOn->isChecked());

        // Detection on enables both, whatever the limit box shows.
        limitOn->setEnabled(true);
        limitOn->setChecked(false);
        vif->setChecked(true);
        QVERIFY(limitOn->isEnabled());
        QVERIFY(limit->isEnabled());
        vif->setChecked(false);
        QVERIFY(!limitOn->isEnabled());
        QVERIFY(!limit->isEnabled());

        // The limit field follows whichever box toggled last: detection turning on enables it even
        // with the limit box clear, while toggling the limit box sets it to that box's own state.
        vif->setChecked(true);
        limitOn->setChecked(true);
        QVERIFY(limit->isEnabled());
        limitOn->setChecked(false);
        QVERIFY(!limit->isEnabled());
        // A real mouse click must go through the same toggle path as setChecked.
        QTest::mouseClick(limitOn, Qt::LeftButton);
        QVERIFY(limitOn->isChecked());
        QVERIFY(limit->isEnabled());
        // Rejects to hide the dialog, so the next Show is a fresh showing that reloads the
        // session.
        d_->reject();

        // A new showing sets the enabled states from the settings again.
        s_->Settings.OptComputeVIF = true;
        s_->Settings.OptVIFLimit = false;
        Show();
        QVERIFY(limitOn->isEnabled());
        QVERIFY(limit->isEnabled());
        QVERIFY(!limitOn->isChecked());
    }

    // Help only emits HelpRequested with the page name and leaves opening it to whoever listens,
    // so the dialog stays open.
    void helpAsksForItsPage() {
        QSignalSpy help(d_.get(), &SettingsDialog::HelpRequested);
        Show();
        Find<QPushButton>("BitBtn3")->click();
        QCOMPARE(help.count(), 1);
        QCOMPARE(help[0][0].toString(), QString("settings.html"));
        QVERIFY(d_->isVisible());  // Help leaves the dialog open
    }

    // The first group box must be wide enough for the longest caption, the second must match its
    // width, and the buttons must sit with OK left of centre and Cancel, then Help, to its right.
    void theLongestCheckBoxSetsTheWidth() {
        Show();
        auto* group = Find<QGroupBox>("GroupBox1");
        auto* longest = Find<QCheckBox>("CheckBox2");
        QVERIFY(group->width() >= longest->sizeHint().width());
        QCOMPARE(Find<QGroupBox>("GroupBox2")->width(), group->width());
        QVERIFY(d_->width() >= 507);
        // A fixed size: the dialog cannot be resized.
        QCOMPARE(d_->minimumSize(), d_->maximumSize());
        auto* ok = Find<QPushButton>("BitBtn1");
        auto* cancel = Find<QPushButton>("BitBtn2");
        const int middle = d_->width() / 2;
        QVERIFY(ok->geometry().right() < middle);
        QVERIFY(cancel->geometry().left() > middle);
        QVERIFY(Find<QPushButton>("BitBtn3")->geometry().left() > cancel->geometry().right());
    }
};

// Creates the application the widgets need, then runs every private slot as a test, with init and
// cleanup around each; the moc include is needed because the Q_OBJECT class is declared in this
// .cpp.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
