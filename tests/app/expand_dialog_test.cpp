// clang-format off
#include "manual_session.h"
// clang-format on

#include "ui/search/expand_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "catalogue/base_funcs.h"

using namespace velmora;

namespace {

// Code 26 of family 0 is the absolute power 1/2; the lists start at code -16 for these columns.
constexpr int kFirstCode = -16;
// A function's row in the list is its code minus kFirstCode, so code 1 sits at row 17 and kSqrt at
// row 42.
constexpr int kSqrt = 26;

// Scrolls first because a positive column's list holds 141 rows, and the click lands at the item's
// rectangle in the viewport.
void ClickRow(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// A click on the variable, then Space on it: the check mark changes from the keyboard.
void ToggleVariable(QListWidget* list, int row) {
    // The click selects the row and Space flips its check mark, the same path a user takes.
    ClickRow(list, row);
    QTest::keyClick(list, Qt::Key_Space);
}

// Sets TextVarMin to the column's minimum before asking for the text, so the expected text follows
// that column's sign as the dialog's term does; col is a data column, x1 to x3 being 2 to 4.
std::string Text(Session& s, int code, int col) {
    s.Model.TextVarMin = s.Data.ColMin[col];
    return BaseFuncText(s, code, s.Data.ColumnNames[col]);
}

}  // namespace

class ExpandDialogTest : public QObject {
    Q_OBJECT

  private:
    // Remade in init for each test, so no check mark or chosen function carries from one test into
    // the next.
    std::unique_ptr<Session> s_;
    std::unique_ptr<ExpandDialog> dialog_;
    QListWidget* variables_ = nullptr;
    QListWidget* functions_ = nullptr;
    QLabel* term_ = nullptr;
    QPushButton* ok_ = nullptr;

    QString TermText() const { return term_->text(); }
    void PickFunction(int code) { ClickRow(functions_, code - kFirstCode); }

  private slots:
    void init() {
        s_ = std::make_unique<Session>();
        manual_test::LoadSmall(*s_);
        manual_test::ListModel(*s_, {{{2, 0}}, {{3, 0}}}, true);
        dialog_ = std::make_unique<ExpandDialog>(*s_);
        dialog_->show();
        // Waits until the dialog is on screen, so the mouse clicks of the tests land on drawn
        // rows.
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
        variables_ = dialog_->findChild<QListWidget*>("ListBox1");
        functions_ = dialog_->findChild<QListWidget*>("ListBox2");
        term_ = dialog_->findChild<QLabel*>("Label1");
        ok_ = dialog_->findChild<QPushButton*>("BitBtn1");
    }
    // The dialog is built over *s_, so it is destroyed before the session.
    void cleanup() {
        dialog_.reset();
        s_.reset();
    }

    void opensEmptyWithOkDisabled() {
        QCOMPARE(dialog_->objectName(), QString("FrmAdd"));
        QCOMPARE(dialog_->windowTitle(), QString("Expand"));
        QCOMPARE(dialog_->size(), QSize(388, 340));
        QCOMPARE(variables_->count(), 3);
        QCOMPARE(variables_->item(0)->text(), QString("x1"));
        QCOMPARE(variables_->item(2)->text(), QString("x3"));
        for (int i = 0; i < 3; ++i) QCOMPARE(variables_->item(i)->checkState(), Qt::Unchecked);
        QVERIFY(variables_->selectedItems().isEmpty());
        QCOMPARE(functions_->count(), 0);
        QVERIFY(TermText().isEmpty());
        QVERIFY(!ok_->isEnabled());
        QCOMPARE(dialog_->findChild<QLabel*>("Label4")->text(), QString("New predictor variable:"));
        QVERIFY(term_->font().bold());
        QVERIFY(dialog_->Factors().empty());
    }

    // Checking x1 fills the function list with 124 − (−16) + 1 = 141 codes; OK waits until a
    // function is picked.
    void checkedVariableWithAFunctionMakesTheTerm() {
        ToggleVariable(variables_, 0);
        QCOMPARE(variables_->item(0)->checkState(), Qt::Checked);
        QCOMPARE(functions_->count(), 141);  // codes -16..124 of a positive column
        QVERIFY(!ok_->isEnabled());
        PickFunction(1);
        QCOMPARE(TermText(), QString::fromStdString(Text(*s_, 1, 2)));
        QVERIFY(ok_->isEnabled());
        // ExpandFunc takes the data column: x1 is column 2, now holding code 1.
        QCOMPARE(dialog_->ExpandFunc(2), 1);

        // A second variable selected but not checked: its function is not stored.
        ClickRow(variables_, 2);
        // Clicking x3 shows its list with nothing chosen.
        QCOMPARE(functions_->selectedItems().size(), 0);
        PickFunction(3);
        // While x3 is unchecked its column 4 stores no function, and the term and OK stay as x1
        // left them.
        QCOMPARE(dialog_->ExpandFunc(4), kNoExpandFunc);
        QCOMPARE(TermText(), QString::fromStdString(Text(*s_, 1, 2)));
        QVERIFY(ok_->isEnabled());
        // Each factor pairs a data column with a function code.
        QCOMPARE(dialog_->Factors(), (std::vector<TermFactor>{{2, 1}}));

        // Back on the checked variable, its function is selected again.
        ClickRow(variables_, 0);
        // Code 1 is row 1 − (−16) = 17.
        QCOMPARE(functions_->currentRow(), 1 - kFirstCode);
    }

    // x3 is checked first and x1 second, yet x1's factor on column 2 leads both the text and
    // Factors.
    void twoFactorsInColumnOrderWhateverTheClicks() {
        ToggleVariable(variables_, 2);
        PickFunction(2);
        ToggleVariable(variables_, 0);
        PickFunction(0);
        const QString want = QString::fromStdString(Text(*s_, 0, 2) + " * " + Text(*s_, 2, 4));
        QCOMPARE(TermText(), want);
        QCOMPARE(dialog_->Factors(), (std::vector<TermFactor>{{2, 0}, {4, 2}}));
        QVERIFY(ok_->isEnabled());
    }

    void uncheckingRemovesTheFactor() {
        ToggleVariable(variables_, 0);
        PickFunction(1);
        ToggleVariable(variables_, 2);
        PickFunction(0);
        QVERIFY(TermText().contains(" * "));
        // Space on x1 again: its factor leaves the term at once and for OK.
        ToggleVariable(variables_, 0);
        QCOMPARE(variables_->item(0)->checkState(), Qt::Unchecked);
        // Code 0 draws the bare name, so x3 alone reads "x3".
        QCOMPARE(TermText(), QString("x3"));
        QCOMPARE(dialog_->ExpandFunc(2), kNoExpandFunc);
        QCOMPARE(dialog_->Factors(), (std::vector<TermFactor>{{4, 0}}));
        // Clicking it again shows its functions with none selected.
        ClickRow(variables_, 0);
        // The unchecked variable keeps no stored function to select.
        QCOMPARE(functions_->selectedItems().size(), 0);
        QCOMPARE(TermText(), QString("x3"));
    }

    void aCheckMarkSetByProgramCountsAsAClick() {
        ToggleVariable(variables_, 1);
        PickFunction(0);
        QCOMPARE(TermText(), QString("x2"));
        // The check mark of another row changes without a click on it.
        variables_->item(1)->setCheckState(Qt::Unchecked);
        // The term empties and OK is disabled just as if x2 had been unchecked by a click.
        QCOMPARE(TermText(), QString());
        QVERIFY(!ok_->isEnabled());
        QVERIFY(dialog_->Factors().empty());
    }

    void negativeColumnsShowAbsoluteForms() {
        ToggleVariable(variables_, 1);      // x2 has negative values
        // That is 79 − (−16) + 1 = 96 codes, fewer than the 141 of a positive column.
        QCOMPARE(functions_->count(), 96);  // codes -16..79
        QVERIFY(functions_->item(kSqrt - kFirstCode)->text().contains("|x2|"));
        PickFunction(kSqrt);
        ToggleVariable(variables_, 0);  // x1, clicked last
        // The list now follows x1, which has no negative values, so no entry shows bars.
        for (int i = 0; i < functions_->count(); ++i)
            QVERIFY2(!functions_->item(i)->text().contains('|'),
                     qPrintable(functions_->item(i)->text()));
        PickFunction(kSqrt);
        const QString text = TermText();
        QVERIFY(text.contains("|x2|"));
        QVERIFY(!text.contains("|x1|"));
        // Each factor keeps its own column's form: x2's from its negative values, x1's without
        // bars.
        QCOMPARE(text, QString::fromStdString(Text(*s_, kSqrt, 2) + " * " + Text(*s_, kSqrt, 3)));
    }

    void resetClearsEveryChoice() {
        ToggleVariable(variables_, 0);
        PickFunction(1);
        QVERIFY(ok_->isEnabled());
        // BitBtn3 unchecks every variable and empties the list, the term and the stored functions.
        QTest::mouseClick(dialog_->findChild<QPushButton*>("BitBtn3"), Qt::LeftButton);
        QVERIFY(!ok_->isEnabled());
        QVERIFY(TermText().isEmpty());
        QCOMPARE(functions_->count(), 0);
        QCOMPARE(variables_->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(dialog_->ExpandFunc(2), kNoExpandFunc);
    }

    void aClickWithoutASelectedVariableDoesNothing() {
        // The slot is called directly so the case with no selected variable is reached without a
        // click.
        dialog_->VariableClicked();
        QCOMPARE(functions_->count(), 0);
        ToggleVariable(variables_, 0);
        PickFunction(1);
        variables_->clearSelection();
        dialog_->VariableClicked();
        // The list and x1's stored code 1 stay as they were.
        QCOMPARE(functions_->count(), 141);
        QCOMPARE(dialog_->ExpandFunc(2), 1);
        QCOMPARE(TermText(), QString::fromStdString(Text(*s_, 1, 2)));
        // With no variable selected, a function click stores nothing and OK waits.
        dialog_->FunctionClicked();
        QVERIFY(!ok_->isEnabled());
        // The code stored for x1 still reads 1.
        QCOMPARE(dialog_->ExpandFunc(2), 1);
    }

    void buttonsCloseAndAskForHelp() {
        QSignalSpy help(dialog_.get(), &ExpandDialog::HelpRequested);
        // BitBtn4 asks for help through the signal, naming the page.
        QTest::mouseClick(dialog_->findChild<QPushButton*>("BitBtn4"), Qt::LeftButton);
        QCOMPARE(help.count(), 1);
        QCOMPARE(help.at(0).at(0).toString(), QString("ME.html"));
        ToggleVariable(variables_, 0);
        PickFunction(0);
        // With a term made, OK accepts the dialog.
        QTest::mouseClick(ok_, Qt::LeftButton);
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    }

    void escCancels() {
        QTest::keyClick(dialog_.get(), Qt::Key_Escape);
        QCOMPARE(dialog_->result(), int(QDialog::Rejected));
        // Escape rejects and hides the dialog.
        QVERIFY(!dialog_->isVisible());
    }
};

QTEST_MAIN(ExpandDialogTest)
#include "expand_dialog_test.moc"
