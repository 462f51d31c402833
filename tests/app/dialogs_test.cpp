// The real message boxes behind the Dialogs interface, answered by key presses offscreen.
#include "ui/common/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmora;

class DialogsTest : public QObject {
    Q_OBJECT

  private:
    // Runs `check` on the question box once it is shown, then presses `key` in it.
    static void WhenShown(const std::function<void(QMessageBox*)>& check, Qt::Key key) {
        QTimer::singleShot(0, [check, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            check(box);
            QTest::keyClick(box, key);
        });
    }

  private slots:
    void questionHasNoIconNoCaptionAndEscCloses() {
        QtDialogs dialogs;
        int visibleButtons = 0;
        QString title = "unset";
        QMessageBox::Icon icon = QMessageBox::Question;
        WhenShown(
            [&](QMessageBox* box) {
                title = box->windowTitle();
                icon = box->icon();
                for (QAbstractButton* b : box->buttons()) visibleButtons += b->isVisible() ? 1 : 0;
            },
            Qt::Key_Escape);
        const int answer = dialogs.Question(nullptr, "Add names?", {"Add column names", "Leave"});
        QCOMPARE(answer, -1);
        QVERIFY(title.isEmpty());
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(visibleButtons, 2);
    }

    void questionEnterChoosesTheDefaultButton() {
        QtDialogs dialogs;
        WhenShown([](QMessageBox*) {}, Qt::Key_Return);
        QCOMPARE(dialogs.Question(nullptr, "Which?", {"First", "Second"}, 1), 1);
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
