/*
 * Opens the main window on an empty store in a temporary folder and checks its starting title,
 * empty Memo2 label and model count. It then closes the window through the running event loop and
 * expects a zero exit code with no dialog messages.
 */
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "recording_dialogs.h"

using namespace velmora;

class StartupTest : public QObject {
    Q_OBJECT
  private slots:
    void startsWithTitleAndQuitsCleanly() {
        QTemporaryDir dir;
        RecordingDialogs dialogs;
        Session session;
        MainWindow window(session, SettingsStore(dir.filePath("store.ini")), dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("Velmora 8"));
        auto* memo = window.findChild<QLabel*>("Memo2");
        QVERIFY(memo);
        QVERIFY(memo->text().isEmpty());
        QCOMPARE(session.List.ModelCount, 0);
        // Both are queued before exec starts the loop: the close runs as soon as the loop starts,
        // and the quit 50 ms later ends it.
        QTimer::singleShot(0, &window, &QWidget::close);
        QTimer::singleShot(50, qApp, &QCoreApplication::quit);
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(!window.isVisible());
        QVERIFY(dialogs.messages.empty());
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
