#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"

using namespace velmora;

class StartupTest : public QObject {
    Q_OBJECT
  private slots:
    void startsWithTitleAndQuitsCleanly() {
        Session session;
        MainWindow window(session);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("Velmora 8"));
        auto* memo = window.findChild<QLabel*>("Memo2");
        QVERIFY(memo);
        QVERIFY(memo->text().isEmpty());
        QCOMPARE(session.List.ModelCount, 0);
        QTimer::singleShot(0, &window, &QWidget::close);
        QTimer::singleShot(50, qApp, &QCoreApplication::quit);
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
