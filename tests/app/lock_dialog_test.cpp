// clang-format off
#include "manual_session.h"
// clang-format on

#include "ui/search/lock_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace velmora;

namespace {

// Clicks the row's centre so it becomes the current item, then presses Space, which flips the
// check on that current item.
void Toggle(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QTest::keyClick(list, Qt::Key_Space);
}

}  // namespace

class LockDialogTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<Session> s_;
    std::unique_ptr<LockDialog> dialog_;
    // Found by object name in Open and owned by dialog_, so they dangle once cleanup resets
    // dialog_.
    QListWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;

    // Locks are written into the session before the dialog is built, so the dialog starts from
    // them; waiting for exposure lets later mouse clicks land on drawn rows.
    void Open(const std::vector<engine_test::Term>& terms, const std::vector<int>& locked = {}) {
        manual_test::ListModel(*s_, terms, true);
        for (int k : locked) s_->Model.TermLocked[k] = 1;
        dialog_ = std::make_unique<LockDialog>(*s_);
        list_ = dialog_->findChild<QListWidget*>("CheckListBox1");
        ok_ = dialog_->findChild<QPushButton*>("BitBtn1");
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }

  private slots:
    // A fresh session per test keeps locks from carrying over.
    void init() {
        s_ = std::make_unique<Session>();
        manual_test::LoadSmall(*s_);
    }
    void cleanup() {
        // The dialog goes first, as it was built on *s_.
        dialog_.reset();
        s_.reset();
    }

    void opensWithTheCurrentLocks() {
        // Locking 3 checks row 1, whose term begins with 3, so Checked() reads {0, 1, 0}.
        Open({{{2, 0}}, {{3, 0}}, {{4, 1}}}, {3});
        QCOMPARE(dialog_->objectName(), QString("FrmLock"));
        QCOMPARE(dialog_->windowTitle(), QString("Lock"));
        QCOMPARE(dialog_->size(), QSize(375, 341));
        QCOMPARE(list_->count(), 3);
        QCOMPARE(list_->item(0)->text(), QString("a1 · x1"));
        QCOMPARE(list_->item(2)->text(), QString("a3 · x3^2"));
        QCOMPARE(dialog_->Checked(), (std::vector<uint8_t>{0, 1, 0}));
        QVERIFY(ok_->isEnabled());
        QVERIFY(ok_->isDefault());
    }

    // With a single term, checking it would lock all terms: OK turns off and Return leaves the
    // dialog open.
    void theOnlyTermCannotBeLocked() {
        Open({{{2, 0}}});
        QCOMPARE(list_->count(), 1);
        QVERIFY(ok_->isEnabled());
        Toggle(list_, 0);
        QVERIFY(!ok_->isEnabled());
        QTest::keyClick(list_, Qt::Key_Return);
        QVERIFY(dialog_->isVisible());
    }

    // OK stays enabled only while one term is unchecked: after BitBtn3 clears both, checking row 1
    // alone gives {0, 1}.
    void everyTermLockedDisablesOkUntilOneIsFree() {
        Open({{{2, 0}}, {{3, 0}}}, {2, 3});
        QVERIFY(!ok_->isEnabled());
        QTest::mouseClick(dialog_->findChild<QPushButton*>("BitBtn3"), Qt::LeftButton);
        QCOMPARE(dialog_->Checked(), (std::vector<uint8_t>{0, 0}));
        QVERIFY(ok_->isEnabled());
        Toggle(list_, 0);
        QVERIFY(ok_->isEnabled());
        Toggle(list_, 1);
        QVERIFY(!ok_->isEnabled());
        Toggle(list_, 0);
        QVERIFY(ok_->isEnabled());
        QTest::keyClick(list_, Qt::Key_Return);
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));
        QCOMPARE(dialog_->Checked(), (std::vector<uint8_t>{0, 1}));
    }

    void helpAsksForItsPage() {
        Open({{{2, 0}}});
        // One HelpRequested carrying the page name is expected per click.
        QSignalSpy help(dialog_.get(), &LockDialog::HelpRequested);
        QTest::mouseClick(dialog_->findChild<QPushButton*>("BitBtn4"), Qt::LeftButton);
        QCOMPARE(help.count(), 1);
        QCOMPARE(help.at(0).at(0).toString(), QString("lock.html"));
    }
};

QTEST_MAIN(LockDialogTest)
#include "lock_dialog_test.moc"
