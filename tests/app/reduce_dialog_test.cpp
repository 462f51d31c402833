// clang-format off
#include "manual_session.h"
// clang-format on

#include "ui/search/reduce_dialog.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace velmora;

namespace {

// Clicks the centre of the row's drawn rectangle on the viewport, which is where the list takes
// mouse input. Scrolling first keeps that rectangle inside the visible area, so the click lands on
// the item.
void ClickRow(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Selects the row with a click, then flips its check state with Space, so the toggle goes through
// the list's keyboard handling as a user's would.
void Toggle(QListWidget* list, int row) {
    ClickRow(list, row);
    QTest::keyClick(list, Qt::Key_Space);
}

}  // namespace

class ReduceDialogTest : public QObject {
    Q_OBJECT

  private:
    // The dialog is built from this session in init, and cleanup resets the dialog before the
    // session.
    std::unique_ptr<Session> s_;
    std::unique_ptr<ReduceDialog> dialog_;
    QListWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;

    // The command's first part, then the modal showing.
    void Open(const std::vector<engine_test::Term>& terms, bool withA0) {
        // Fills the session's model from the terms, with or without a0, before Fill reads that
        // model into the list.
        manual_test::ListModel(*s_, terms, withA0);
        dialog_->Fill();
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    QString Memo() const { return dialog_->findChild<QPlainTextEdit*>("Memo1")->toPlainText(); }

  private slots:
    void init() {
        s_ = std::make_unique<Session>();
        manual_test::LoadSmall(*s_);
        dialog_ = std::make_unique<ReduceDialog>(*s_);
        // The widgets are found by object name; findChild returns null when no child has that
        // name.
        list_ = dialog_->findChild<QListWidget*>("CheckListBox1");
        ok_ = dialog_->findChild<QPushButton*>("BitBtn1");
    }
    void cleanup() {
        dialog_.reset();
        s_.reset();
    }

    void opensWithEveryTermCheckedAndOkDisabled() {
        // Two one-factor terms plus a0 give three rows: a0 first, then one row per term in the
        // given order.
        Open({{{2, 0}}, {{3, 0}}}, true);
        QCOMPARE(dialog_->objectName(), QString("ReduceFrm"));
        QCOMPARE(dialog_->windowTitle(), QString("Manually\n Reduce"));
        QCOMPARE(dialog_->size(), QSize(636, 446));
        QCOMPARE(list_->count(), 3);
        QCOMPARE(list_->item(0)->text(), QString("a0"));
        QCOMPARE(list_->item(1)->text(), QString("a1 · x1"));
        QCOMPARE(list_->item(2)->text(), QString("a2 · x2"));
        // Checked holds one flag per row, 1 for a checked term.
        QCOMPARE(dialog_->Checked(), (std::vector<uint8_t>{1, 1, 1}));
        QVERIFY(!ok_->isEnabled());
        QVERIFY(ok_->isDefault());
        QCOMPARE(Memo(), QString("y = a0 +a1 · x1 + a2 · x2"));
        QCOMPARE(dialog_->ListColumns(), 1);
        // Enter without a change does nothing.
        QTest::keyClick(list_, Qt::Key_Return);
        // Return with OK disabled leaves the dialog open and its result at 0.
        QVERIFY(dialog_->isVisible());
        QCOMPARE(dialog_->result(), 0);
    }

    void droppingA0AloneEnablesOk() {
        Open({{{2, 0}}, {{3, 0}}}, true);
        Toggle(list_, 0);
        QVERIFY(ok_->isEnabled());
        QCOMPARE(Memo(), QString("y = a1 · x1 + a2 · x2"));
        QCOMPARE(dialog_->Checked(), (std::vector<uint8_t>{0, 1, 1}));
        QTest::keyClick(list_, Qt::Key_Return);
        // Once OK is enabled, Return triggers it as the default button and accepts the dialog.
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    }

    void aModelWithoutA0OpensWithA0UncheckedAndMayRegainIt() {
        Open({{{2, 0}}, {{3, 0}}}, false);
        QCOMPARE(dialog_->Checked(), (std::vector<uint8_t>{0, 1, 1}));
        QVERIFY(!ok_->isEnabled());
        QCOMPARE(Memo(), QString("y = a1 · x1 + a2 · x2"));
        Toggle(list_, 0);
        QVERIFY(ok_->isEnabled());
    }

    void clearAllThenA0Alone() {
        Open({{{2, 0}}, {{3, 0}}}, true);
        QTest::mouseClick(dialog_->findChild<QPushButton*>("SpeedButton2"), Qt::LeftButton);
        QCOMPARE(dialog_->Checked(), (std::vector<uint8_t>{0, 0, 0}));
        QVERIFY(!ok_->isEnabled());
        QCOMPARE(Memo(), QString("y = "));
        Toggle(list_, 0);
        // a0 alone still leaves OK disabled, while a0 with x2 enables it, so at least one term
        // besides a0 must be checked.
        QVERIFY(!ok_->isEnabled());
        QCOMPARE(Memo(), QString("y = a0 +"));
        Toggle(list_, 2);
        QVERIFY(ok_->isEnabled());
        QCOMPARE(Memo(), QString("y = a0 +a2 · x2"));
        QTest::mouseClick(dialog_->findChild<QPushButton*>("SpeedButton1"), Qt::LeftButton);
        // Checking every row restores the set the dialog opened with, which disables OK again.
        QCOMPARE(dialog_->Checked(), (std::vector<uint8_t>{1, 1, 1}));
        QVERIFY(!ok_->isEnabled());
    }

    void theListIsRefilledForEveryUse() {
        Open({{{2, 0}}, {{3, 0}}}, true);
        Toggle(list_, 1);
        dialog_->reject();
        // After reject, a new Open refills the list from the new model, dropping the earlier
        // toggle. One term without a0 gives two rows, with a0 unchecked.
        Open({{{4, 0}}}, false);
        QCOMPARE(list_->count(), 2);
        // The term {4, 0} shows as x3, just as {2, 0} showed as x1 above.
        QCOMPARE(list_->item(1)->text(), QString("a1 · x3"));
        QCOMPARE(dialog_->Checked(), (std::vector<uint8_t>{0, 1}));
        QVERIFY(!ok_->isEnabled());
    }

    void manyTermsTakeTwoColumns() {
        // One predictor under 30 codes: more items than the list's height shows.
        std::vector<engine_test::Term> terms;
        // Thirty codes of predictor 2 plus a0 give the 31 rows checked below.
        for (int code = 1; code <= 30; ++code) terms.push_back({{2, code}});
        // SetModel is called directly, without building the design, instead of going through Open.
        engine_test::SetModel(*s_, terms, true, /*buildDesign=*/false);
        dialog_->Fill();
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
        QCOMPARE(list_->count(), 31);
        QCOMPARE(dialog_->ListColumns(), 2);
        QVERIFY(list_->isWrapping());
        // The second column starts right of the first.
        QVERIFY(list_->visualItemRect(list_->item(30)).left() >
                list_->visualItemRect(list_->item(0)).left());
    }

    void helpAsksForItsPage() {
        Open({{{2, 0}}}, true);
        // The spy is created before the click so that the emission is recorded.
        QSignalSpy help(dialog_.get(), &ReduceDialog::HelpRequested);
        QTest::mouseClick(dialog_->findChild<QPushButton*>("BitBtn4"), Qt::LeftButton);
        QCOMPARE(help.count(), 1);
        QCOMPARE(help.at(0).at(0).toString(), QString("MR.html"));
        QVERIFY(dialog_->isVisible());
    }
};

// Supplies main, which creates the application and runs each private slot as a test, with init
// before and cleanup after each one.
QTEST_MAIN(ReduceDialogTest)
#include "reduce_dialog_test.moc"
