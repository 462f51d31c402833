#include "ui/data/input_data_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "catalogue/user_formulas.h"
#include "import_sheet_fixture.h"
#include "recording_dialogs.h"
#include "ui/widgets/radio_group.h"

using namespace velmora;
using velmora::testing::DescribeSheet;
using velmora::testing::RegressionCsv;
using velmora::testing::SheetFromCsv;

namespace {

// The tests below compare this with an "information: " prefix. With one predictor, two
// observations are refused because 1 > 2 - 2, and three are accepted because 1 <= 3 - 2.
const QString kTooFewRows =
    "Too many variables!\n\nThe number of variables cannot exceed the number of observations "
    "minus 2.";

// One dialog over one sheet, with everything it talks to recorded.
struct Fixture {
    // Its Settings and UserFunctions are changed by some tests before calling Create again, so the
    // dialog is built from the changed values.
    Session session;
    // Records each message box as a kind and a text, records the file dialog requests, and answers
    // them from fileAnswers in the order they were pushed.
    RecordingDialogs dialogs;
    // Built in the initializer list from the CSV, before the constructor body runs DescribeSheet
    // on it.
    Worksheet sheet;
    // Gets one entry per call of the menu callback; the tests expect false while the dialog is
    // shown and true once it is hidden.
    std::vector<bool> menuCalls;
    QStringList helpPages;
    // Declared last, so it is built after every object passed to its constructor and destroyed
    // before any of them.
    std::unique_ptr<InputDataDialog> dlg;

    // DescribeSheet must run before Create, because the dialog's three lists are filled from the
    // import state it writes. With show false, a test can change settings first and then call
    // Create, or drive the dialog through Run.
    explicit Fixture(const std::string& csv, bool show = true) : sheet(SheetFromCsv(csv)) {
        DescribeSheet(session, sheet);
        // The tests expect slots 0 to 5 to hold fixed entries such as "q" and "q^6", with user
        // formulas starting at slot 6.
        InitUserFunctionSlots(session.UserFunctions);
        // Clearing this makes every dialog start without a test set unless a test turns it on and
        // calls Create again.
        session.Settings.TestSetMode = false;
        Create(show);
    }

    // Assigning to the unique_ptr destroys any dialog built before. The callbacks capture this, so
    // they are valid only while the Fixture lives, which member order ensures.
    void Create(bool show = true) {
        dlg = std::make_unique<InputDataDialog>(
            session, dialogs, sheet, [this](bool on) { menuCalls.push_back(on); },
            [this](const QString& page) { helpPages << page; });
        if (show) dlg->show();
    }

    // qFatal stops the whole run on a wrong object name instead of handing a null pointer to the
    // test. The default type lets a plain W("GroupBox1") return a QWidget.
    template <class T = QWidget>
    T* W(const char* name) const {
        T* w = dlg->findChild<T*>(name);
        if (!w) qFatal("no control %s", name);
        return w;
    }
    // X predictors, Y and weights are shown in lists named 1, 2 and 3; BitBtn1 is OK.
    QListWidget* XList() const { return W<QListWidget>("CheckListBox1"); }
    QListWidget* YList() const { return W<QListWidget>("CheckListBox2"); }
    QListWidget* WList() const { return W<QListWidget>("CheckListBox3"); }
    QPushButton* Ok() const { return W<QPushButton>("BitBtn1"); }

    // Sets the current row in code, without the mouse events that ClickItem sends.
    void SelectY(int row) const { YList()->setCurrentRow(row); }
    // Changes the check state in code; the tests then read the OK button at once, so the dialog
    // has to react to these changes.
    void CheckX(int row, bool on = true) const {
        XList()->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    void CheckXRange(int first, int last) const {
        for (int i = first; i <= last; ++i) CheckX(i);
    }
    // Detecting is checked first because the spin box and its label are disabled while it is off.
    // The value is a percentage in 0 to 100, the spin box's range.
    void SetTestSet(double percent) const {
        W<QCheckBox>("Detecting")->setChecked(true);
        W<QDoubleSpinBox>("TestEdit")->setValue(percent);
    }
    // Needs both conditions, because a refused OK press leaves the dialog open, and a rejected one
    // also hides it.
    bool Accepted() const { return dlg->result() == QDialog::Accepted && !dlg->isVisible(); }
    bool StillOpen() const { return dlg->isVisible(); }
    // The "kind: text" form lets one comparison check the kind, the wording and the order of every
    // recorded box.
    QStringList Texts() const {
        QStringList out;
        for (const auto& m : dialogs.messages) out << m.kind + ": " + m.text;
        return out;
    }
};

// A real mouse click on a list item, as the user makes it.
void ClickItem(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    // An item outside the visible area has a rectangle outside the viewport, so without scrolling
    // the click would miss it.
    list->scrollToItem(item);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// An empty memo still splits into one empty string, so tests check an empty memo with isEmpty
// instead.
QStringList Lines(const QPlainTextEdit* memo) { return memo->toPlainText().split('\n'); }

}  // namespace

// QTEST_MAIN runs each private slot below as its own test case; every slot builds its own Fixture,
// so no test sees another's dialog.
class InputDataDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // The dialog's own size is larger than a 1280x720 or 1024x768 screen leaves below the title
    // bar; on a small screen it must still fit, with OK in view (the offscreen screen is 800x600).
    void fitsItsScreenWithOkInView() {
        Fixture fx(RegressionCsv(10, 2));
        const QRect avail = fx.dlg->screen()->availableGeometry();
        qInfo("screen %dx%d, dialog %dx%d", avail.width(), avail.height(), fx.dlg->width(),
              fx.dlg->height());
        QVERIFY(fx.dlg->width() <= avail.width());
        // height() leaves out the window frame, so 30 pixels are kept for the title bar.
        QVERIFY(fx.dlg->height() + 30 <= avail.height());
        // Maps OK's top-left corner into dialog coordinates, so the check covers the whole button
        // and not just its position.
        const QRect ok(fx.Ok()->mapTo(fx.dlg.get(), QPoint(0, 0)), fx.Ok()->size());
        QVERIFY(fx.dlg->rect().contains(ok));
        // What does not fit scrolls, and every option can be scrolled to.
        auto* area = fx.W<QScrollArea>("ContentArea");
        // GroupBox1 must sit inside the scroll area's widget. That widget must be no smaller than
        // its minimum size hint, so no option is clipped and scrolling reaches each one.
        QVERIFY(area->widget()->isAncestorOf(fx.W("GroupBox1")));
        QVERIFY(area->widget()->height() >= area->widget()->minimumSizeHint().height());
        QVERIFY(area->widget()->width() >= area->widget()->minimumSizeHint().width());
    }

    void controlsCarryTheirCaptionsAndLimits() {
        Fixture fx(RegressionCsv(10, 2));
        QCOMPARE(fx.W<QLabel>("LabelY")->text(), QString("Select Y variable:"));
        QCOMPARE(fx.W<QLabel>("LabelX")->text(), QString("Select X variables:"));
        QCOMPARE(fx.W<QLabel>("LabelW")->text(), QString("Select weights:"));
        // The same three colours mark the Y, X and weight columns in the data preview, as
        // viewDataShowsTheCurrentChoices checks.
        QCOMPARE(fx.W<QLabel>("LabelY")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(fx.W<QLabel>("LabelX")->palette().color(QPalette::WindowText),
                 QColor(255, 0, 255));
        QCOMPARE(fx.W<QLabel>("LabelW")->palette().color(QPalette::WindowText),
                 QColor(128, 0, 128));
        QCOMPARE(fx.W<QPushButton>("SpeedButton1")->text(), QString("Select All"));
        QCOMPARE(fx.W<QPushButton>("SpeedButton2")->text(), QString("Clear All"));
        QCOMPARE(fx.W<QPushButton>("SpeedButton4")->text(), QString("Clear Selection"));
        QCOMPARE(fx.W<QGroupBox>("GroupBox3")->title(), QString("General"));
        QCOMPARE(fx.W<QCheckBox>("CheckBox1")->text(), QString("Add combinations of X variables:"));
        QCOMPARE(fx.W<QLabel>("Label6")->text(),
                 QString("y = x1 + x2 + x3 + x4 + ... + x1*x2 + x1*x3 + x1*x4 + x2*x3 + x3*x4 + "
                         "x1*x2*x3 + ..."));
        QCOMPARE(fx.W<QLabel>("Label7")->text(), QString("Significant level (alpha):"));
        auto* alpha = fx.W<QDoubleSpinBox>("FloatSpinEdit1");
        QCOMPARE(alpha->minimum(), 0.01);
        QCOMPARE(alpha->maximum(), 0.99);
        QCOMPARE(alpha->singleStep(), 0.01);
        QCOMPARE(alpha->toolTip(), QString("Changing value of alpha"));
        QCOMPARE(fx.W<QCheckBox>("VIF")->text(), QString("Multicollinearity detection"));
        auto* group = fx.W<RadioGroup>("RadioGroup1");
        QCOMPARE(group->title(), QString("Search options:"));
        QCOMPARE(group->Count(), 7);
        QCOMPARE(group->ItemText(0),
                 QString("fast search using power, exponential and logarithmic functions"));
        QCOMPARE(group->ItemText(5), QString("detailed search using only power functions in the "
                                             "range from x^-3.5 to x^3.5"));
        QCOMPARE(group->ItemText(6), QString("custom search using a user function collection"));
        QCOMPARE(fx.W<QGroupBox>("GroupBox2")->title(), QString("Collection of user functions:"));
        QCOMPARE(fx.W<QPlainTextEdit>("Memo1")->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(fx.W<QPushButton>("BitBtn5")->text(), QString("Open"));
        QCOMPARE(fx.W<QPushButton>("BitBtn6")->text(), QString("Save"));
        QCOMPARE(fx.W<QGroupBox>("GroupBox1")->title(), QString("Overfitting detection:"));
        QCOMPARE(fx.W<QCheckBox>("Detecting")->text(),
                 QString("Use a test set to detect overfitting"));
        QCOMPARE(fx.W<QLabel>("Label3")->text(), QString("Test set size %:"));
        QCOMPARE(fx.W<QDoubleSpinBox>("TestEdit")->minimum(), 0.0);
        QCOMPARE(fx.W<QDoubleSpinBox>("TestEdit")->maximum(), 100.0);
        QCOMPARE(fx.W<QCheckBox>("CheckBox2")->text(),
                 QString("Random selection of a data sample"));
        QCOMPARE(fx.W<QPushButton>("BitBtn2")->text(), QString("Cancel"));
        QCOMPARE(fx.W<QPushButton>("BitBtn3")->text(), QString("View Data"));
        // Before any choice OK is disabled and the status line says that nothing is selected.
        QVERIFY(!fx.Ok()->isEnabled());
        QCOMPARE(fx.W<QLabel>("Label1")->text(), QString("  Nothing selected"));
    }

    void listsHoldTheUsableColumnsInSheetOrder() {
        // Column t holds "x" in its first data row, so it is not numeric; k is 5 in every row, so
        // its range is 5 - 5 = 0 and it is dropped. That leaves a, b and c at map positions 0, 1
        // and 2.
        Fixture fx("a,t,b,k,c\n1,x,4,5,7\n2,2,3,5,8\n3,1,1,5,9\n");
        for (QListWidget* list : {fx.XList(), fx.YList(), fx.WList()}) {
            QCOMPARE(list->count(), 3);
            QCOMPARE(list->item(0)->text(), QString("a"));
            QCOMPARE(list->item(1)->text(), QString("b"));
            QCOMPARE(list->item(2)->text(), QString("c"));
        }
        QCOMPARE(fx.XList()->item(0)->checkState(), Qt::Unchecked);
        QVERIFY(fx.YList()->selectedItems().isEmpty());
    }

    void optionsArePresetFromTheSearchSettings() {
        // The settings are changed after construction and Create builds a new dialog from them.
        // The fraction 0.3 shows as 30 in the percentage box.
        Fixture fx(RegressionCsv(10, 2), false);
        SearchSettings& s = fx.session.Settings;
        s.Alpha = 0.1;
        s.LogLinear = true;
        s.SearchOption = 4;
        s.TestSetMode = true;
        s.TestFraction = 0.3f;
        s.TestRandom = false;
        s.AddCombinations = true;
        s.OptComputeVIF = false;
        fx.Create();
        QCOMPARE(fx.W<QDoubleSpinBox>("FloatSpinEdit1")->value(), 0.1);
        QVERIFY(fx.W<QCheckBox>("CheckBox4")->isChecked());
        QCOMPARE(fx.W<QCheckBox>("CheckBox4")->text(),
                 QString("Use log-linear model: ln(y) = ..."));
        QCOMPARE(fx.W<RadioGroup>("RadioGroup1")->ItemIndex(), 4);
        QVERIFY(fx.W<QCheckBox>("Detecting")->isChecked());
        QCOMPARE(fx.W<QDoubleSpinBox>("TestEdit")->value(), 30.0);
        QVERIFY(fx.W<QDoubleSpinBox>("TestEdit")->isEnabled());
        QVERIFY(!fx.W<QCheckBox>("CheckBox2")->isChecked());
        QVERIFY(fx.W<QCheckBox>("CheckBox1")->isChecked());
        QVERIFY(!fx.W<QCheckBox>("VIF")->isChecked());

        // The log-linear box's caption follows its state, switching between "ln(y)" and "y".
        fx.W<QCheckBox>("CheckBox4")->setChecked(false);
        QCOMPARE(fx.W<QCheckBox>("CheckBox4")->text(), QString("Use log-linear model: y = ..."));
        // With Detecting off, the test size box, the random sample box and their label are all
        // disabled; checking it again enables them.
        fx.W<QCheckBox>("Detecting")->setChecked(false);
        QVERIFY(!fx.W<QDoubleSpinBox>("TestEdit")->isEnabled());
        QVERIFY(!fx.W<QCheckBox>("CheckBox2")->isEnabled());
        QVERIFY(!fx.W<QLabel>("Label3")->isEnabled());
        fx.W<QCheckBox>("Detecting")->setChecked(true);
        QVERIFY(fx.W<QDoubleSpinBox>("TestEdit")->isEnabled());
        QVERIFY(fx.W<QLabel>("Label3")->isEnabled());
    }

    void testControlsStartDisabledWithoutATestSet() {
        // The constructor cleared TestSetMode, so the test set box starts unchecked and its
        // controls start disabled.
        Fixture fx(RegressionCsv(10, 2));
        QVERIFY(!fx.W<QCheckBox>("Detecting")->isChecked());
        QVERIFY(!fx.W<QDoubleSpinBox>("TestEdit")->isEnabled());
        QVERIFY(!fx.W<QCheckBox>("CheckBox2")->isEnabled());
        QVERIFY(!fx.W<QLabel>("Label3")->isEnabled());
    }

    void menusOffWhileShownAndHelpOpensItsPage() {
        // The menu callback is called on every show and every hide, not only on the first one, as
        // the four entries after a second show and close prove.
        Fixture fx(RegressionCsv(10, 2));
        QCOMPARE(fx.menuCalls, std::vector<bool>{false});
        fx.W<QPushButton>("BitBtn4")->click();
        QCOMPARE(fx.helpPages, QStringList{"opening.html"});
        fx.W<QPushButton>("BitBtn2")->click();
        QVERIFY(!fx.dlg->isVisible());
        QCOMPARE(fx.dlg->result(), int(QDialog::Rejected));
        QCOMPARE(fx.menuCalls, (std::vector<bool>{false, true}));
        fx.dlg->show();
        fx.dlg->close();
        QCOMPARE(fx.menuCalls, (std::vector<bool>{false, true, false, true}));
    }

    void okNeedsAPredictorAndY() {
        Fixture fx(RegressionCsv(10, 2));
        fx.CheckX(0);  // no list has a selection yet
        QVERIFY(!fx.Ok()->isEnabled());
        // RegressionCsv(10, 2) gives the columns x1, x2, y and w, so row 2 is y.
        fx.SelectY(2);
        QVERIFY(fx.Ok()->isEnabled());
        fx.CheckX(0, false);
        QVERIFY(!fx.Ok()->isEnabled());
        fx.CheckX(1);
        QVERIFY(fx.Ok()->isEnabled());
    }

    void statusLineNamesTheLastClickedVariable() {
        // Real clicks are used here. The status line names the last clicked item in any of the
        // three lists, and SpeedButton4 clears the weight selection.
        Fixture fx(RegressionCsv(10, 2));
        ClickItem(fx.XList(), 1);
        QCOMPARE(fx.W<QLabel>("Label1")->text(), QString("  Selected: x2"));
        ClickItem(fx.YList(), 2);
        QCOMPARE(fx.W<QLabel>("Label1")->text(), QString("  Selected: y"));
        ClickItem(fx.WList(), 3);
        QCOMPARE(fx.W<QLabel>("Label1")->text(), QString("  Selected: w"));
        fx.W<QPushButton>("SpeedButton4")->click();
        QVERIFY(fx.WList()->selectedItems().isEmpty());
    }

    void selectAllSkipsYAndClearAllUnchecksEverything() {
        // With three predictors the columns are x1, x2, x3, y and w, so Y is row 3 and Select All
        // must leave that row unchecked.
        Fixture fx(RegressionCsv(10, 3));
        fx.SelectY(3);
        fx.W<QPushButton>("SpeedButton1")->click();
        for (int i = 0; i < fx.XList()->count(); ++i)
            QCOMPARE(fx.XList()->item(i)->checkState(), i == 3 ? Qt::Unchecked : Qt::Checked);
        QVERIFY(fx.Ok()->isEnabled());
        fx.W<QPushButton>("SpeedButton2")->click();
        for (int i = 0; i < fx.XList()->count(); ++i)
            QCOMPARE(fx.XList()->item(i)->checkState(), Qt::Unchecked);
        QVERIFY(!fx.Ok()->isEnabled());
    }

    // 9 × 0.1 < 1: the test set is dropped without a word and the import goes on.
    void tooSmallTestSetIsSwitchedOffSilently() {
        // RegressionCsv(9, 1) gives x1, y and w, so row 1 is y. The dialog also unchecks Detecting
        // and disables its box, and the result reports no test set.
        Fixture fx(RegressionCsv(9, 1));
        fx.SetTestSet(10);
        fx.SelectY(1);
        fx.CheckX(0);
        fx.Ok()->click();
        QVERIFY(fx.Accepted());
        QVERIFY(fx.dialogs.messages.empty());
        QVERIFY(!fx.W<QCheckBox>("Detecting")->isChecked());
        QVERIFY(!fx.W<QDoubleSpinBox>("TestEdit")->isEnabled());
        QVERIFY(!fx.dlg->Result().testChecked);
    }

    void twoRowsAreTooFewForOnePredictor() {
        // One predictor on two rows: 1 > 2 - 2, so the press is refused with an information box
        // and the dialog stays open.
        Fixture fx(RegressionCsv(2, 1));
        fx.SelectY(1);
        fx.CheckX(0);
        fx.Ok()->click();
        QVERIFY(fx.StillOpen());
        QCOMPARE(fx.Texts(), QStringList{"information: " + kTooFewRows});
    }

    void threeRowsAreEnoughForOnePredictor() {
        // One predictor on three rows: 1 <= 3 - 2, so the dialog closes without a box.
        Fixture fx(RegressionCsv(3, 1));
        fx.SelectY(1);
        fx.CheckX(0);
        fx.Ok()->click();
        QVERIFY(fx.Accepted());
        QVERIFY(fx.dialogs.messages.empty());
    }

    // 10 rows, 25 %: 2 test rows, 8 training rows, room for 6 predictors.
    void sixPredictorsPassOnEightTrainingRows() {
        Fixture fx(RegressionCsv(10, 7));
        fx.SetTestSet(25);
        fx.SelectY(7);
        // Columns x1 to x7, then y at row 7 and w; the range 0 to 5 checks x1 to x6.
        fx.CheckXRange(0, 5);
        fx.Ok()->click();
        QVERIFY(fx.Accepted());
        QVERIFY(fx.dialogs.messages.empty());
        QVERIFY(fx.dlg->Result().testChecked);
        QCOMPARE(fx.dlg->Result().testPercent, 25.0);
    }

    void sevenPredictorsAreRefusedOnEightTrainingRows() {
        Fixture fx(RegressionCsv(10, 7));
        fx.SetTestSet(25);
        fx.SelectY(7);
        // Seven predictors on 8 training rows: 7 > 8 - 2, so the press is refused.
        fx.CheckXRange(0, 6);
        fx.Ok()->click();
        QVERIFY(fx.StillOpen());
        QCOMPARE(fx.Texts(), QStringList{"information: " + kTooFewRows});
    }

    // 5 rows, 50 %: the import takes round(2.5) = 2 test rows, so 3 rows train and one
    // predictor leaves a degree of freedom; a second one does not.
    void trainingRowsFollowTheImportsTestRowRule() {
        Fixture one(RegressionCsv(5, 2));
        one.SetTestSet(50);
        one.SelectY(2);
        one.CheckX(0);
        one.Ok()->click();
        QVERIFY(one.Accepted());

        Fixture two(RegressionCsv(5, 2));
        two.SetTestSet(50);
        two.SelectY(2);
        // Two predictors on 3 training rows: 2 > 3 - 2. A separate Fixture keeps the first press
        // from affecting this one.
        two.CheckXRange(0, 1);
        two.Ok()->click();
        QCOMPARE(two.Texts(), QStringList{"information: " + kTooFewRows});
    }

    void choosingYUnchecksItsPredictorAndRecheckingIsRefused() {
        Fixture fx(RegressionCsv(10, 3));
        fx.CheckXRange(0, 2);
        // A real click is used on the Y list. Choosing y's row unchecks the same row in the X list
        // and leaves the others checked.
        ClickItem(fx.YList(), 1);
        QCOMPARE(fx.XList()->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(fx.XList()->item(0)->checkState(), Qt::Checked);
        QCOMPARE(fx.XList()->item(2)->checkState(), Qt::Checked);
        // The X list still lets the row be checked again; the refusal comes only when OK is
        // pressed, as an error box, and the dialog stays open.
        fx.CheckX(1);
        fx.Ok()->click();
        QVERIFY(fx.StillOpen());
        QCOMPARE(fx.Texts(), QStringList{"error: Variable Y is also variables X"});
    }

    // OK is disabled without a predictor; forced on, the checks still run in their order.
    void noPredictorAndNegativeWeightsGiveTwoBoxesInOrder() {
        // Data row 2 has weight -1 and w is row 3. OK has to be enabled by hand because no
        // predictor is checked; the press then shows both error boxes, the missing predictor
        // first.
        Fixture fx(RegressionCsv(10, 2, true));
        fx.SelectY(2);
        fx.WList()->setCurrentRow(3);
        QVERIFY(!fx.Ok()->isEnabled());
        fx.Ok()->setEnabled(true);
        fx.Ok()->click();
        QVERIFY(fx.StillOpen());
        QCOMPARE(fx.Texts(),
                 (QStringList{"error:  Not selected variable x",
                              "error: Weight cannot be less than zero!\nCheck the data."}));
    }

    void negativeWeightsAloneAreRefused() {
        Fixture fx(RegressionCsv(10, 2, true));
        fx.SelectY(2);
        fx.CheckX(0);
        fx.WList()->setCurrentRow(3);
        fx.Ok()->click();
        QVERIFY(fx.StillOpen());
        QCOMPARE(fx.Texts(),
                 QStringList{"error: Weight cannot be less than zero!\nCheck the data."});
        // Clearing the weight selection removes the only fault, and the result then reports -1 for
        // no weight column.
        fx.W<QPushButton>("SpeedButton4")->click();
        fx.Ok()->click();
        QVERIFY(fx.Accepted());
        QCOMPARE(fx.dlg->Result().weightIndex, -1);
    }

    void combinationsNeedTwoToThirtyTwoPredictors() {
        // Columns x1 to x34, y at row 34, then w; 1000 rows keep the row count from limiting the
        // first 32 predictors.
        Fixture fx(RegressionCsv(1000, 34));
        auto* combi = fx.W<QCheckBox>("CheckBox1");
        fx.SelectY(34);
        fx.CheckX(0);
        QVERIFY(!combi->isEnabled());
        QVERIFY(!fx.W<QLabel>("Label6")->isEnabled());
        // The combinations box and its formula label are enabled and disabled together.
        fx.CheckX(1);
        QVERIFY(combi->isEnabled());
        QVERIFY(fx.W<QLabel>("Label6")->isEnabled());
        fx.CheckXRange(2, 31);  // 32 predictors: 993 columns on 1000 rows
        QVERIFY(combi->isEnabled());
        fx.CheckX(32);  // 33 + 1024 columns
        QVERIFY(!combi->isEnabled());
        QVERIFY(!fx.W<QLabel>("Label6")->isEnabled());
        fx.CheckX(32, false);
        QVERIFY(combi->isEnabled());
    }

    void thirtyTwoPredictorsWithCombinationsNeed995TrainingRows() {
        // The total column count follows the observations-minus-2 rule: 993 + 2 = 995 rows are
        // enough and 994 are not.
        Fixture enough(RegressionCsv(995, 32));
        enough.SelectY(32);
        enough.CheckXRange(0, 31);
        QVERIFY(enough.W<QCheckBox>("CheckBox1")->isEnabled());

        Fixture shortOfOne(RegressionCsv(994, 32));
        shortOfOne.SelectY(32);
        shortOfOne.CheckXRange(0, 31);
        QVERIFY(!shortOfOne.W<QCheckBox>("CheckBox1")->isEnabled());
    }

    void combinationsFollowTheTestShareWhenItsBoxChanges() {
        Fixture fx(RegressionCsv(10, 3));
        fx.SelectY(3);
        // 10 rows with no test set is enough for the 9 training rows needed.
        fx.CheckXRange(0, 2);  // 3 + 4 = 7 columns need 9 training rows
        QVERIFY(fx.W<QCheckBox>("CheckBox1")->isEnabled());
        // The percentage is set while Detecting is still off; only checking the box puts the 2
        // test rows into the count.
        fx.W<QDoubleSpinBox>("TestEdit")->setValue(20);
        fx.W<QCheckBox>("Detecting")->setChecked(true);  // 8 training rows
        QVERIFY(!fx.W<QCheckBox>("CheckBox1")->isEnabled());
    }

    void logLinearNeedsAPositiveY() {
        // All four columns are numeric and vary, so y can be any of them. zero has a 0, tiny has
        // 1e-7 and small has 2e-7 at worst; only small keeps the log-linear box enabled, which
        // pins the limit between those two values.
        Fixture fx("x,zero,tiny,small\n1,0,1e-7,2e-7\n2,3,4,5\n3,4,5,6\n");
        auto* box = fx.W<QCheckBox>("CheckBox4");
        box->setChecked(true);
        fx.CheckX(0);
        fx.SelectY(3);
        QVERIFY(box->isEnabled());
        QVERIFY(fx.dlg->Result().logLinear);
        fx.SelectY(1);
        QVERIFY(!box->isEnabled());
        // A disabled box keeps its check, but Result reports log-linear only when the box is both
        // checked and enabled.
        QVERIFY(box->isChecked());
        QVERIFY(!fx.dlg->Result().logLinear);
        fx.SelectY(2);
        QVERIFY(!box->isEnabled());
        fx.SelectY(3);
        QVERIFY(box->isEnabled());
    }

    void checkedButDisabledLogLinearIsNotTheModel() {
        // The y column holds 0, so log-linear is disabled although the preset turns it on.
        // Create(false) replaces the first dialog so that it is built from the changed setting.
        Fixture fx("x,y\n1,0\n2,3\n3,4\n4,7\n", false);
        fx.session.Settings.LogLinear = true;
        fx.Create(false);
        std::optional<InputDataResult> result;
        // Run does not return until the dialog closes, so the clicks are queued to run inside its
        // event loop.
        QTimer::singleShot(0, fx.dlg.get(), [&] {
            fx.SelectY(1);
            fx.CheckX(0);
            fx.Ok()->click();
        });
        result = fx.dlg->Run("Input Data [/data/a.csv]");
        QVERIFY(result.has_value());
        QVERIFY(!result->logLinear);
    }

    void memoShowsTheUserFormulas() {
        // The memo shows slots 6 to UserFuncTop, one per line. A top of 5 leaves that range empty,
        // so the memo is empty.
        Fixture fx(RegressionCsv(10, 2), false);
        fx.session.UserFunctions.UserFuncTop = 7;
        fx.session.UserFunctions.UserFuncs[6] = "q+1";
        fx.session.UserFunctions.UserFuncs[7] = "sqrt(q)";
        fx.Create();
        QCOMPARE(Lines(fx.W<QPlainTextEdit>("Memo1")), (QStringList{"q+1", "sqrt(q)"}));

        Fixture none(RegressionCsv(10, 2), false);
        none.session.UserFunctions.UserFuncTop = 5;
        none.Create();
        QVERIFY(none.W<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
    }

    void emptyMemoLinesAreSkipped() {
        // The blank middle line is not stored, so the two formulas take slots 6 and 7. Slots 0 to
        // 5 keep their fixed entries after OK.
        Fixture fx(RegressionCsv(10, 2));
        fx.W<QPlainTextEdit>("Memo1")->setPlainText("q+1\n\nq*2");
        fx.SelectY(2);
        fx.CheckX(0);
        fx.Ok()->click();
        QVERIFY(fx.Accepted());
        const UserFunctionCollection& uf = fx.session.UserFunctions;
        QCOMPARE(uf.UserFuncTop, 7);
        QCOMPARE(uf.UserFuncs[6], std::string("q+1"));
        QCOMPARE(uf.UserFuncs[7], std::string("q*2"));
        QCOMPARE(uf.UserFuncs[0], std::string("q"));
        QCOMPARE(uf.UserFuncs[5], std::string("q^6"));
    }

    // A refused press stores nothing, not even the formulas before the bad one: a Cancel after
    // it must leave the collection the session's models were made with. Once the bad line is
    // mended, OK stores every line.
    void aBadFormulaRefusesThePressAndStoresNothing() {
        Fixture fx(RegressionCsv(10, 2));
        const UserFunctionCollection before = fx.session.UserFunctions;
        auto* memo = fx.W<QPlainTextEdit>("Memo1");
        // "sin(q" lacks its closing bracket; the two lines before it are valid but are not stored
        // either.
        memo->setPlainText("q+1\nq*2\nsin(q\nq^2");
        fx.SelectY(2);
        fx.CheckX(0);
        fx.Ok()->click();
        QVERIFY(fx.StillOpen());
        QCOMPARE(fx.Texts(),
                 QStringList{"error: The function: \"sin(q\" is incorrect. Please correct or "
                             "remove the function"});
        QCOMPARE(fx.session.UserFunctions.UserFuncTop, before.UserFuncTop);
        QVERIFY(fx.session.UserFunctions.UserFuncs == before.UserFuncs);

        memo->setPlainText("q+1\nq*2\nsin(q)\nq^2");
        fx.Ok()->click();
        QVERIFY(fx.Accepted());
        const UserFunctionCollection& uf = fx.session.UserFunctions;
        // With the bad line mended, four formulas fill slots 6 to 9.
        QCOMPARE(uf.UserFuncTop, 9);
        QCOMPARE(uf.UserFuncs[6], std::string("q+1"));
        QCOMPARE(uf.UserFuncs[7], std::string("q*2"));
        QCOMPARE(uf.UserFuncs[8], std::string("sin(q)"));
        QCOMPARE(uf.UserFuncs[9], std::string("q^2"));
    }

    // A formula opened from a file may be of any length; the box quotes a short piece of it.
    void aLongBadFormulaIsQuotedShort() {
        Fixture fx(RegressionCsv(10, 2));
        // The quote keeps "q+" and 98 equals signs, 100 characters in all, and then an ellipsis.
        fx.W<QPlainTextEdit>("Memo1")->setPlainText("q+" + QString(100000, '='));
        fx.SelectY(2);
        fx.CheckX(0);
        fx.Ok()->click();
        QVERIFY(fx.StillOpen());
        QCOMPARE(fx.Texts(),
                 QStringList{"error: The function: \"q+" + QString(98, '=') + QChar(0x2026) +
                             "\" is incorrect. Please correct or remove the function"});
    }

    void formulasAreNotStoredWhenAnotherCheckFails() {
        // "q+3" is a valid formula, but the too-few-rows refusal ends the press before anything is
        // stored.
        Fixture fx(RegressionCsv(2, 1));
        const UserFunctionCollection before = fx.session.UserFunctions;
        fx.W<QPlainTextEdit>("Memo1")->setPlainText("q+3");
        fx.SelectY(1);
        fx.CheckX(0);
        fx.Ok()->click();
        QVERIFY(fx.StillOpen());
        QCOMPARE(fx.Texts(), QStringList{"information: " + kTooFewRows});
        QCOMPARE(fx.session.UserFunctions.UserFuncTop, before.UserFuncTop);
        QVERIFY(fx.session.UserFunctions.UserFuncs == before.UserFuncs);
    }

    void moreThan400FormulasLeaveTheCollectionAlone() {
        Fixture fx(RegressionCsv(10, 2));
        const UserFunctionCollection before = fx.session.UserFunctions;
        QStringList lines;
        // 401 formulas are one more than the 400 allowed, hence "Please remove 1".
        for (int i = 1; i <= 401; ++i) lines << QString("q+%1").arg(i);
        fx.W<QPlainTextEdit>("Memo1")->setPlainText(lines.join('\n'));
        fx.SelectY(2);
        fx.CheckX(0);
        fx.Ok()->click();
        QVERIFY(fx.StillOpen());
        QCOMPARE(fx.Texts(), QStringList{"error: The collection of user functions cannot have more "
                                         "than 400 functions!\nPlease remove 1"});
        QCOMPARE(fx.session.UserFunctions.UserFuncTop, before.UserFuncTop);
        QVERIFY(fx.session.UserFunctions.UserFuncs == before.UserFuncs);

        lines.removeLast();
        fx.dialogs.messages.clear();
        fx.W<QPlainTextEdit>("Memo1")->setPlainText(lines.join('\n'));
        fx.Ok()->click();
        QVERIFY(fx.Accepted());
        // 400 formulas from slot 6 end at 6 + 400 - 1 = 405.
        QCOMPARE(fx.session.UserFunctions.UserFuncTop, 405);
        QCOMPARE(fx.session.UserFunctions.UserFuncs[405], std::string("q+400"));
    }

    void memoSavedAndOpenedAgainShowsTheSameLines() {
        // The temporary directory and the file in it are deleted when dir goes out of scope.
        QTemporaryDir dir;
        const QString path = dir.filePath("formulas.txt");
        Fixture fx(RegressionCsv(10, 2));
        auto* memo = fx.W<QPlainTextEdit>("Memo1");
        memo->setPlainText("sin(q)\n\nq^2");
        fx.dialogs.fileAnswers.push_back({true, path, 1});
        fx.W<QPushButton>("BitBtn6")->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Saving writes each memo line, the empty one too, with a newline after every line, the
        // last one included; opening the file gives back the memo text without that final newline.
        QCOMPARE(file.readAll(), QByteArray("sin(q)\n\nq^2\n"));
        file.close();
        QCOMPARE(fx.dialogs.fileRequests.size(), size_t(1));
        QCOMPARE(fx.dialogs.fileRequests[0].filter, QString("Text file (*.txt)|*.txt"));
        QVERIFY(fx.dialogs.fileRequests[0].confirmOverwrite);

        memo->setPlainText("something else");
        fx.dialogs.fileAnswers.push_back({true, path, 1});
        fx.W<QPushButton>("BitBtn5")->click();
        QCOMPARE(memo->toPlainText(), QString("sin(q)\n\nq^2"));
        QVERIFY(fx.dialogs.messages.empty());
        QVERIFY(dir.isValid());
        // Only the saved file is left in the directory after saving and opening it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"formulas.txt"});
    }

    void memoFilesAcceptEveryLineEnd() {
        QTemporaryDir dir;
        const QString path = dir.filePath("mixed.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // CRLF, lone CR and LF endings each end a line, giving three lines.
        file.write("q+1\r\nq+2\rq+3\n");
        file.close();
        Fixture fx(RegressionCsv(10, 2));
        fx.dialogs.fileAnswers.push_back({true, path, 1});
        fx.W<QPushButton>("BitBtn5")->click();
        QCOMPARE(Lines(fx.W<QPlainTextEdit>("Memo1")), (QStringList{"q+1", "q+2", "q+3"}));
    }

    void unreadableMemoFileLeavesTheMemo() {
        Fixture fx(RegressionCsv(10, 2));
        auto* memo = fx.W<QPlainTextEdit>("Memo1");
        memo->setPlainText("q+1");
        // A path in a directory that does not exist: Open shows one error and leaves the memo as
        // it was, and Save shows a second error.
        fx.dialogs.fileAnswers.push_back({true, "/nonexistent/dir/f.txt", 1});
        fx.W<QPushButton>("BitBtn5")->click();
        QCOMPARE(memo->toPlainText(), QString("q+1"));
        QCOMPARE(fx.dialogs.Count("error"), 1);
        fx.dialogs.fileAnswers.push_back({true, "/nonexistent/dir/f.txt", 1});
        fx.W<QPushButton>("BitBtn6")->click();
        QCOMPARE(fx.dialogs.Count("error"), 2);
        // A cancelled dialog does nothing.
        fx.W<QPushButton>("BitBtn5")->click();
        QCOMPARE(memo->toPlainText(), QString("q+1"));
    }

    void runReturnsTheChoices() {
        // Columns x1, x2, x3, y and w: y is row 3 and w is row 4. AddCombinations is preset, so
        // the combinations box starts checked.
        Fixture fx(RegressionCsv(20, 3), false);
        fx.session.Settings.AddCombinations = true;
        fx.Create(false);
        std::optional<InputDataResult> result;
        QTimer::singleShot(0, fx.dlg.get(), [&] {
            QCOMPARE(fx.menuCalls, std::vector<bool>{false});
            fx.SelectY(3);
            fx.CheckX(0);
            fx.CheckX(2);
            fx.WList()->setCurrentRow(4);
            fx.W<RadioGroup>("RadioGroup1")->SetItemIndex(6);
            fx.W<QDoubleSpinBox>("FloatSpinEdit1")->setValue(0.1);
            fx.W<QCheckBox>("VIF")->setChecked(false);
            fx.SetTestSet(10);
            fx.W<QCheckBox>("CheckBox2")->setChecked(false);
            fx.Ok()->click();
        });
        result = fx.dlg->Run("Input Data [/data/file.csv]");
        QCOMPARE(fx.dlg->windowTitle(), QString("Input Data [/data/file.csv]"));
        QVERIFY(result.has_value());
        // xChecked has one entry per listed column, 1 for x1 and x3.
        QCOMPARE(result->xChecked, (std::vector<uint8_t>{1, 0, 1, 0, 0}));
        QCOMPARE(result->yIndex, 3);
        QCOMPARE(result->weightIndex, 4);
        QVERIFY(result->combiEnabled);
        QVERIFY(result->combiChecked);
        QVERIFY(!result->logLinear);
        QCOMPARE(result->alpha, 0.1);
        QVERIFY(!result->computeVIF);
        QCOMPARE(result->searchOption, 6);
        QVERIFY(result->testChecked);
        QCOMPARE(result->testPercent, 10.0);
        QVERIFY(!result->testRandom);
        QCOMPARE(fx.menuCalls, (std::vector<bool>{false, true}));
    }

    void cancelReturnsNothingAndKeepsTheFormulas() {
        // The Escape key rejects the dialog, so Run returns no value and the memo's "q+7" is never
        // stored.
        Fixture fx(RegressionCsv(10, 2), false);
        const UserFunctionCollection before = fx.session.UserFunctions;
        QTimer::singleShot(0, fx.dlg.get(), [&] {
            fx.W<QPlainTextEdit>("Memo1")->setPlainText("q+7");
            fx.SelectY(2);
            fx.CheckX(0);
            QTest::keyClick(fx.dlg.get(), Qt::Key_Escape);
        });
        QVERIFY(!fx.dlg->Run("Input Data [x]").has_value());
        QVERIFY(fx.session.UserFunctions.UserFuncs == before.UserFuncs);
        QCOMPARE(fx.menuCalls, (std::vector<bool>{false, true}));
    }

    void aReloadRestoresChecksAndY() {
        Fixture fx(RegressionCsv(10, 3), false);
        // The vector has seven entries for five list rows and Y is row 1; row 1 loses its check
        // because it is Y, and entries past the last row have no item.
        fx.dlg->SetChoices(std::vector<uint8_t>{1, 1, 1, 0, 0, 1, 1}, 1);
        fx.dlg->show();
        QCOMPARE(fx.YList()->currentRow(), 1);
        // Y's own position gives up its check mark when the dialog shows.
        QCOMPARE(fx.XList()->item(0)->checkState(), Qt::Checked);
        QCOMPARE(fx.XList()->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(fx.XList()->item(2)->checkState(), Qt::Checked);
        QCOMPARE(fx.XList()->item(3)->checkState(), Qt::Unchecked);
        QVERIFY(fx.Ok()->isEnabled());
        QCOMPARE(fx.W<QLabel>("Label1")->text(), QString("  Selected: x2"));

        Fixture outside(RegressionCsv(10, 3), false);
        // A Y index of 9 lies outside the five rows, so no Y is selected and OK stays disabled
        // even though x2 is checked.
        ListChoices choices;
        choices.xChecked = {0, 1};
        choices.yIndex = 9;
        outside.dlg->SetChoices(choices);
        outside.dlg->show();
        QVERIFY(outside.YList()->selectedItems().isEmpty());
        QCOMPARE(outside.XList()->item(1)->checkState(), Qt::Checked);
        QVERIFY(!outside.Ok()->isEnabled());
        QCOMPARE(outside.W<QLabel>("Label1")->text(), QString("  Nothing selected"));
    }

    void viewDataShowsTheCurrentChoices() {
        Fixture fx(RegressionCsv(10, 2));
        fx.SelectY(2);
        fx.CheckX(0);
        fx.WList()->setCurrentRow(3);
        bool seen = false;
        QTimer::singleShot(0, fx.dlg.get(), [&] {
            // The preview runs modally from the View Data click, so this queued call finds it as
            // the active modal widget.
            auto* preview = qobject_cast<SheetPreview*>(QApplication::activeModalWidget());
            QVERIFY(preview);
            QCOMPARE(preview->objectName(), QString("OpenFrmData"));
            const SheetPreviewModel* model = preview->Model();
            // The first argument runs 1 to 4 over x1, x2, y and w: a checked X gets magenta, an
            // unchecked one an invalid colour, Y blue and the weights purple.
            QCOMPARE(model->styleFor(1, 1).foreground, QColor(255, 0, 255));
            QCOMPARE(model->styleFor(2, 1).foreground, QColor());
            QCOMPARE(model->styleFor(3, 1).foreground, QColor(0, 0, 255));
            QCOMPARE(model->styleFor(4, 1).foreground, QColor(128, 0, 128));
            seen = true;
            // SpeedButton3 closes the preview; the Input Data dialog stays open afterwards.
            preview->findChild<QAbstractButton*>("SpeedButton3")->click();
        });
        fx.W<QPushButton>("BitBtn3")->click();
        QVERIFY(seen);
        QVERIFY(fx.StillOpen());
    }

    void noUsableColumnLeavesTheListsEmpty() {
        // Column a is 1 in both rows, a range of 0; column b holds "x", so it is not numeric. No
        // column is mapped and ImportMapTop keeps its starting value of -1.
        Fixture fx("a,b\n1,x\n1,2\n");
        QCOMPARE(fx.XList()->count(), 0);
        QCOMPARE(fx.session.Import.ImportMapTop, -1);
        QVERIFY(!fx.Ok()->isEnabled());
    }
};

// QTEST_MAIN creates the QApplication and runs the test slots. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(InputDataDialogTest)
#include "input_data_dialog_test.moc"
