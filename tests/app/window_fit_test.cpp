// The main window opens within the screen it opens on, here a 1280x720 one: the remembered bounds
// of a larger screen or a damaged store are fitted to it, and a window that fits is restored
// exactly where it was.
#include "ui/common/window_fit.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <climits>
#include <memory>

#include "app/main_window.h"
#include "offscreen_screen.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

Q_DECLARE_METATYPE(velmora::WindowBounds)
Q_DECLARE_METATYPE(std::optional<QMargins>)

namespace {

// Size of the screen initMain creates; initTestCase and the fitted rows compare against it.
const QRect kScreen(0, 0, 1280, 720);
// Passed to FitWindowBounds as a floor; the last data row shows it outranking an 800x600 free
// area.
const QSize kMinimum(900, 600);

// Builds the text QSettings writes in INI form, nested keys joined by backslashes under
// [Software], so a test can start the window on chosen stored bounds and state.
QByteArray StoredBounds(int state, const WindowBounds& b) {
    auto line = [](const char* name, int v) {
        return QByteArray("Velmora\\8\\file\\") + name + "=" + QByteArray::number(v) + "\n";
    };
    return "[Software]\n" + line("state", state) + line("okno_left", b.left) +
           line("okno_top", b.top) + line("okno_width", b.width) + line("okno_height", b.height);
}

// Used in failure messages, and through toString when QCOMPARE prints two WindowBounds that
// differ.
QString Describe(const WindowBounds& b) {
    return QString("{%1, %2, %3, %4}").arg(b.left).arg(b.top).arg(b.width).arg(b.height);
}

}  // namespace

namespace velmora {
// QTest finds this overload beside WindowBounds to print failing comparisons; QTest::toString
// returns a new[]-allocated string that QTest frees.
char* toString(const WindowBounds& b) { return QTest::toString(Describe(b)); }
}  // namespace velmora

class WindowFitTest : public QObject, WindowFixture {
    Q_OBJECT

  public:
    // QTEST_MAIN calls initMain before the application exists, so the 1280x720 screen is in place
    // when the platform starts.
    static void initMain() { UseOffscreenScreen(kScreen.width(), kScreen.height()); }

  private:
    // The primary screen minus any panels; on the offscreen platform it equals kScreen.
    QRect Available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The window on the settings in `ini`, not yet shown.
    MainWindow& StartOn(const QByteArray& ini) {
        // Written before StartWindow so the new window reads these settings as it is built.
        QFile f(dir_->filePath("store.ini"));
        if (f.open(QIODevice::WriteOnly)) f.write(ini);
        f.close();
        return StartWindow();
    }

    // The window's normal bounds (those a maximized window returns to), as it reports them.
    static WindowBounds Normal(const QWidget& w) {
        // pos() is the frame's top-left, while the size comes from normalGeometry, so a maximized
        // window still reports the bounds it would return to; aWindowThatFitsIsRestoredExactly
        // shows this is the pair the store keeps.
        const QRect g = w.normalGeometry();
        return {w.pos().x(), w.pos().y(), g.width(), g.height()};
    }

    // True when the window, its frame included, lies on the screen's free area.
    bool OnScreen(const QWidget& w) const { return Available().contains(w.frameGeometry()); }

  private slots:
    void initTestCase() {
        // Only the offscreen platform is known to give exactly kScreen; elsewhere the window tests
        // go by whatever that screen offers.
        if (QGuiApplication::platformName() == "offscreen") QCOMPARE(Available(), kScreen);
    }
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

    void fitsBoundsToTheFreeArea_data() {
        QTest::addColumn<WindowBounds>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<std::optional<QMargins>>("frame");
        QTest::addColumn<WindowBounds>("fitted");
        // With no frame reported, the fitted rows expect an allowance of 8 on the left, right and
        // bottom and 40 on top.
        const std::optional<QMargins> unknown;
        // Shrunk with room for the frame: 1280 - 8 - 8 by 720 - 40 - 8.
        const WindowBounds full{0, 0, 1264, 672};
        auto row = [&](const char* name, WindowBounds wanted, QRect available,
                       std::optional<QMargins> frame, WindowBounds fitted) {
            QTest::newRow(name) << wanted << available << frame << fitted;
        };
        row("fits: unchanged", {37, 23, 1100, 650}, kScreen, unknown, {37, 23, 1100, 650});
        row("fills the screen: unchanged", {0, 0, 1280, 720}, kScreen, unknown, {0, 0, 1280, 720});
        row("1280x800", {0, 0, 1280, 800}, kScreen, unknown, full);
        row("from a 1600x1000 screen", {100, 50, 1600, 1000}, kScreen, unknown, full);
        row("30000", {0, 0, 30000, 30000}, kScreen, unknown, full);
        row("16777215", {0, 0, 16777215, 16777215}, kScreen, unknown, full);
        // Even extreme values yield the full fit.
        row("extremes", {INT_MIN, INT_MAX, INT_MAX, INT_MAX}, kScreen, unknown, full);
        // Only moved: 0,0 is the nearest place where 1000x600 fits.
        row("negative position", {-500, -300, 1000, 600}, kScreen, unknown, {0, 0, 1000, 600});
        // Pulled back until the allowed right and bottom edges meet the screen's: 1264 - 1000 =
        // 264 and 672 - 600 = 72.
        row("beyond the right and bottom", {2000, 1500, 1000, 600}, kScreen, unknown,
            {264, 72, 1000, 600});
        // The width of 1280 fits within 1366 - 16 and is kept; the height becomes 728 - 40 - 8 =
        // 680.
        row("1366x768, task bar below", {0, 0, 1280, 800}, QRect(0, 0, 1366, 728), unknown,
            {0, 0, 1280, 680});
        row("task bar on the left", {0, 0, 1000, 600}, QRect(48, 0, 1232, 720), unknown,
            {48, 0, 1000, 600});
        row("second screen, fits", {2000, 100, 1000, 600}, QRect(1920, 0, 1280, 720), unknown,
            {2000, 100, 1000, 600});
        // Too large for the second screen, so it is placed at that screen's own origin rather than
        // at 0,0.
        row("second screen, too large", {2000, 100, 1600, 1000}, QRect(1920, 0, 1280, 720), unknown,
            {1920, 0, 1264, 672});
        // A known frame replaces the allowance: 1280 - 1 - 1 = 1278 and 720 - 30 - 1 = 689.
        row("reported frame", {0, 0, 1280, 720}, kScreen, QMargins(1, 30, 1, 1), {0, 0, 1278, 689});
        // The minimum outranks the free area: 900x600 at the area's origin, wider than its 800.
        row("screen below the minimum size", {100, 100, 1200, 640}, QRect(0, 0, 800, 600), unknown,
            {0, 0, 900, 600});
    }
    void fitsBoundsToTheFreeArea() {
        QFETCH(WindowBounds, wanted);
        QFETCH(QRect, available);
        QFETCH(std::optional<QMargins>, frame);
        QFETCH(WindowBounds, fitted);
        // FitWindowBounds is checked on its own here, with no window involved.
        QCOMPARE(FitWindowBounds(wanted, available, frame, kMinimum), fitted);
    }

    // Also when it is later taken out of the maximized state.
    void firstStartFitsTheScreen() {
        MainWindow& w = StartWindow();
        // With nothing stored, the first start opens maximized.
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        const WindowBounds normal = Normal(w);
        // The normal bounds, widened by the same 16 by 48 allowance the fit uses, must still lie
        // in the free area.
        QVERIFY2(Available().contains(
                     QRect(normal.left, normal.top, normal.width + 16, normal.height + 48)),
                 qPrintable(Describe(normal)));
        // Leaving the maximized state returns to those normal bounds, which must then fit with the
        // real frame as well.
        w.setWindowState(Qt::WindowNoState);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(OnScreen(w));
    }

    void storedBoundsAreFittedBeforeTheWindowShows_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<WindowBounds>("stored");
        QTest::newRow("from a 1600x1000 screen") << 0 << WindowBounds{100, 50, 1600, 1000};
        QTest::newRow("30000") << 0 << WindowBounds{0, 0, 30000, 30000};
        QTest::newRow("16777215") << 0 << WindowBounds{0, 0, 16777215, 16777215};
        QTest::newRow("16777215 maximized") << 1 << WindowBounds{0, 0, 16777215, 16777215};
        QTest::newRow("off the top left") << 0 << WindowBounds{-4000, -3000, 1000, 650};
        QTest::newRow("off the bottom right") << 0 << WindowBounds{5000, 4000, 1000, 650};
    }
    void storedBoundsAreFittedBeforeTheWindowShows() {
        QFETCH(int, state);
        QFETCH(WindowBounds, stored);
        MainWindow& w = StartOn(StoredBounds(state, stored));
        // What was read stays as read; only the window is fitted.
        QCOMPARE(session_->App.MainWindowBounds[2], stored.width);
        const WindowBounds normal = Normal(w);
        // Checked before the first show: an oversized window is never drawn.
        QVERIFY2(Available().contains(QRect(normal.left, normal.top, normal.width, normal.height)),
                 qPrintable(Describe(normal)));
        // Only the normal state is shown; for the maximized row, the check above on the normal
        // bounds is the whole test.
        if (state == 0) {
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(OnScreen(w));
        }
    }

    // Stored at close, read at the next start: the same place and size.
    void aWindowThatFitsIsRestoredExactly_data() {
        QTest::addColumn<WindowBounds>("bounds");
        QTest::newRow("ordinary") << WindowBounds{37, 23, 1100, 650};
        // The offscreen frame is 2 pixels on each side.
        QTest::newRow("filling the screen") << WindowBounds{0, 0, 1276, 716};
    }
    void aWindowThatFitsIsRestoredExactly() {
        QFETCH(WindowBounds, bounds);
        {
            MainWindow& w = StartWindow();
            // A first start opens maximized, so the window is made normal before it is moved and
            // sized.
            w.setWindowState(Qt::WindowNoState);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.move(bounds.left, bounds.top);
            w.resize(bounds.width, bounds.height);
            // Lets the move and resize settle before Normal reads them back.
            QCoreApplication::processEvents();
            QCOMPARE(Normal(w), bounds);
            // The close writes the bounds into the session, where the next lines find them.
            QVERIFY(w.close());
        }
        const auto& stored = session_->App.MainWindowBounds;
        QCOMPARE((WindowBounds{stored[0], stored[1], stored[2], stored[3]}), bounds);
        // The first window is destroyed before a second one is built from the same fixture.
        window_.reset();
        MainWindow& again = StartWindow();
        // Checked both before and after the first show, since showing could still move or resize
        // the window.
        QCOMPARE(Normal(again), bounds);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(Normal(again), bounds);
    }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
