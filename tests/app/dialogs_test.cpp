// The real message boxes behind the Dialogs interface, answered by key presses offscreen.
#include "ui/common/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <string>

#include "data/message_text.h"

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

    static std::string Repeat(const char* piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    }

    // Empty when the box's text label shows all of its text, the end of `piece` and the closing
    // quote after it inside the box and the screen; otherwise what is outside.
    static QString TextOutside(QMessageBox* box, const QString& piece) {
        QCoreApplication::processEvents();
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        if (!label) return "no text label";
        const QRect area = label->contentsRect();
        const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
        const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, area.width(), 1 << 20),
                                                             flags, label->text());
        const QRect inBox(label->mapTo(box, area.topLeft()), area.size());
        const QRect screen = box->screen()->availableGeometry();
        // The label may hold break opportunities that take no room.
        const QString shown = QString(label->text()).remove(QChar(0x200B));
        if (!shown.contains(piece + "\"")) return "the piece is not in the label";
        if (text.width() > area.width() || text.height() > area.height())
            return QString("text %1x%2 in a label of %3x%4")
                .arg(text.width())
                .arg(text.height())
                .arg(area.width())
                .arg(area.height());
        if (!box->rect().contains(inBox))
            return QString("label at %1,%2 %3x%4 in a box of %5x%6")
                .arg(inBox.x())
                .arg(inBox.y())
                .arg(inBox.width())
                .arg(inBox.height())
                .arg(box->width())
                .arg(box->height());
        if (box->width() > screen.width())
            return QString("box of %1 on a screen of %2").arg(box->width()).arg(screen.width());
        return {};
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

    // A quoted piece of 100 wide characters, cut short with "…": ideographs may break between
    // any two, a run of wide Latin letters nowhere. Either way the box shows where the piece
    // ends, the closing "…\"" included, within its own width and the screen's.
    void quotedWideTextShowsItsEnd() {
        const QString fullwidth = QString::fromStdString(QuotedText(Repeat("\xEF\xBC\xB7", 150)));
        const QString cjk = QString::fromStdString(QuotedText(Repeat("\xE6\xBC\xA2", 150)));
        const QString ascii = QString::fromStdString(QuotedText(std::string(150, 'W')));
        for (const QString& piece : {ascii, cjk, fullwidth}) {
            QVERIFY(piece.endsWith(QChar(0x2026)));
            const QString text = "The column \"" + piece + "\" holds text.";
            QtDialogs dialogs;
            QString why = "not shown", copied;
            WhenShown(
                [&](QMessageBox* box) {
                    why = TextOutside(box, piece);
                    // What is copied from the box is the message itself.
                    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
                    label->setSelection(0, static_cast<int>(label->text().size()));
                    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
                    copied = QGuiApplication::clipboard()->text();
                },
                Qt::Key_Return);
            dialogs.Error(nullptr, text);
            QVERIFY2(why.isEmpty(), qPrintable(piece.left(3) + ": " + why));
            QCOMPARE(copied, text);
        }
    }

    void questionEnterChoosesTheDefaultButton() {
        QtDialogs dialogs;
        WhenShown([](QMessageBox*) {}, Qt::Key_Return);
        QCOMPARE(dialogs.Question(nullptr, "Which?", {"First", "Second"}, 1), 1);
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
