// The menus and toolbar as commands: every shortcut reaches its item and none while the window
// is busy, every item and button runs its own command, and the Help menu works in every state
// with the addresses it asks the desktop to open.
#include <sys/wait.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <csignal>
#include <memory>

#include "app/browser_launcher.h"
#include "app/main_window.h"
#include "data/process_start.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// How long the tests wait for an opener the window started, in milliseconds: a process on a
// machine with every core and disk busy may take seconds to start, and only one that never
// comes makes a test wait this long.
constexpr int kOpenerWait = 120000;

// A stand-in for the desktop's opener: notes its process id in `pid` and its arguments in `args`
// beside it, then ends as `ending` says (a shell command).
QString FakeOpener(const QString& dir, const QString& ending) {
    const QString path = dir + "/opener";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write(QString("#!/bin/sh\necho $$ > '%1/pid'\n"
                    "printf '%s\\n' \"$#\" \"$1\" > '%1/args.tmp'\n"
                    "mv '%1/args.tmp' '%1/args'\n%2\n")
                .arg(dir, ending)
                .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
}

// Whether child `pid` of this process has ended and been collected: the launcher collects its
// opener where it reports how the opener ended.
bool Collected(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
           errno == ECHILD;
}

// The signals a process ignores, from the SigIgn line of its /proc/PID/status; every signal when
// there is no such line.
quint64 IgnoredSignals(const QByteArray& status) {
    for (const QByteArray& line : status.split('\n')) {
        bool ok = false;
        const quint64 mask = line.mid(sizeof("SigIgn:") - 1).trimmed().toULongLong(&ok, 16);
        if (line.startsWith("SigIgn:") && ok) return mask;
    }
    return ~quint64(0);
}

}  // namespace

class MenusTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    MainWindow& Start() { return StartWindow(); }
    MainWindow& ShowActive() {
        MainWindow& w = *window_;
        w.setWindowState(Qt::WindowNoState);
        w.show();
        w.activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(&w)); }();
        return w;
    }
    // y on x1 and x2, twelve rows: the model a0 + a1·x1 + a2·x2 is listed and shown, and every
    // command of the Run menu is available (y hardly depends on x2, so Auto Reduce has a term to
    // remove).
    MainWindow& Open() {
        Start();
        InputDataResult r = Choice({1, 1, 0}, 2);
        r.computeVIF = true;
        AnswerInputData(r);
        const std::vector<double> x2 = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
        const double e[] = {0.3, -0.2, 0.1, -0.4, 0.2, 0.1, -0.1, 0.3, -0.3, 0.2, -0.1, 0.0};
        std::vector<double> x1, y;
        for (int i = 0; i < 12; ++i) {
            x1.push_back(i + 1);
            y.push_back(2 + 3 * (i + 1) + e[i]);
        }
        OpenThroughToolbar(WriteFile("small.csv", CsvText("x1,x2,y", {x1, x2, y})));
        dialogs_.fileRequests.clear();
        // Keeps the Advanced search's first phase short should the abort below come late.
        session_->Settings.FirstPhaseSeconds = 1;
        return *window_;
    }
    void Activate(const char* name) {
        if (auto* action = window_->Control<QAction>(name))
            action->trigger();
        else if (auto* button = window_->Control<QAbstractButton>(name))
            button->click();
        else
            QFAIL(name);
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

    void shortcuts_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        const auto row = [](const char* item, int key, bool shift = false) {
            QTest::newRow(item) << QString(item) << key << shift;
        };
        row("SaveI", Qt::Key_S);
        row("OpenI", Qt::Key_O);
        row("SettingsI", Qt::Key_T);
        row("Find3", Qt::Key_A);
        row("FindI", Qt::Key_I);
        row("Find2", Qt::Key_R);
        row("Reduce", Qt::Key_W);
        row("Add2I", Qt::Key_E);
        row("RemoveI", Qt::Key_W, true);
        row("AddI", Qt::Key_E, true);
        row("Add3I", Qt::Key_L);
        row("DataI", Qt::Key_D);
        row("GraphI", Qt::Key_G);
        row("ExitI", Qt::Key_Q);
    }
    // Each shortcut reaches its own item, and nothing while the window is busy.
    void shortcuts() {
        QFETCH(QString, item);
        QFETCH(int, key);
        QFETCH(bool, shift);
        Start();
        MainWindow& w = ShowActive();
        const Qt::KeyboardModifiers mods =
            Qt::ControlModifier | (shift ? Qt::ShiftModifier : Qt::NoModifier);
        QList<QAction*> items;
        for (const char* menu : {"FileI", "ActionI", "ViewI"})
            for (QAction* a : Find<QMenu>(menu)->actions())
                if (!a->isSeparator()) items << a;
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (QAction* a : items) spies << std::make_shared<QSignalSpy>(a, &QAction::triggered);
        auto triggered = [&] {
            QStringList names;
            for (int i = 0; i < items.size(); ++i)
                if (spies[i]->count() > 0) names << items[i]->objectName();
            return names;
        };

        w.SetIdleState(false);
        QTest::keyClick(&w, Qt::Key(key), mods);
        QCOMPARE(triggered(), QStringList());
        QVERIFY(w.isVisible());

        w.SetIdleState(true);
        w.EnableMainMenus(true);
        Find<QAction>(qPrintable(item))->setEnabled(true);
        // The command itself may open a dialog (Settings); it is cancelled at once.
        ModalOpenedBy([&] { QTest::keyClick(&w, Qt::Key(key), mods); });
        QCOMPARE(triggered(), QStringList({item}));
    }

    // A menu item or toolbar button and the dialog its command opens.
    void dialogCommands_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dialog");
        for (const char* name : {"SettingsI", "SettingsBtn"})
            QTest::newRow(name) << QString(name) << QString("FrmSettings");
        for (const char* name : {"Reduce", "Remove2Btn"})
            QTest::newRow(name) << QString(name) << QString("ReduceFrm");
        for (const char* name : {"Add2I", "AddBtn2"})
            QTest::newRow(name) << QString(name) << QString("FrmAdd");
        for (const char* name : {"Add3I", "AddBtn3"})
            QTest::newRow(name) << QString(name) << QString("FrmLock");
    }
    void dialogCommands() {
        QFETCH(QString, name);
        QFETCH(QString, dialog);
        Open();
        QVERIFY(Find<QAction>("SettingsI")->isEnabled());
        QCOMPARE(ModalOpenedBy([&] { Activate(qPrintable(name)); }), dialog);
        QVERIFY(session_->App.IdleFlag);
        QCOMPARE(session_->List.ModelCount, 1);  // cancelled: nothing listed
    }

    // A menu item or toolbar button that starts a search: the window turns busy, and Esc (set
    // here as soon as the busy window lets events run) brings it back to idle.
    void searchCommands_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Find3", "FindBtn3", "FindI", "FindBtn", "Find2", "FindBtn2",
                                 "RemoveI", "RemoveBtn", "AddI", "AddBtn"})
            QTest::newRow(name) << QString(name);
    }
    void searchCommands() {
        QFETCH(QString, name);
        Open();
        QVERIFY(Find<QAction>("RemoveI")->isEnabled());
        Session& s = *session_;
        bool sawBusy = false;
        QTimer esc;
        esc.setInterval(0);
        connect(&esc, &QTimer::timeout, [&] {
            if (s.App.IdleFlag) return;
            sawBusy = true;
            s.Run.AbortRequested = true;
            s.Run.AdvancedAbort = true;
        });
        esc.start();
        Activate(qPrintable(name));
        esc.stop();
        QVERIFY(sawBusy);
        QVERIFY(s.App.IdleFlag);
        for (const auto& m : dialogs_.messages)
            QCOMPARE(m.text, QString("Search aborted by user."));
    }

    void openAndCloseCommands() {
        MainWindow& w = Start();
        w.show();
        Find<QAction>("OpenI")->trigger();
        QCOMPARE(dialogs_.fileRequests.size(), size_t(1));
        QCOMPARE(dialogs_.fileRequests[0].title, QString("Open file"));
        Find<QToolButton>("OpenBtn")->click();
        QCOMPARE(dialogs_.fileRequests.size(), size_t(2));
        Find<QAction>("ExitI")->trigger();
        QVERIFY(!w.isVisible());
    }

    void closeShortcutIsRefusedDuringASearch() {
        Open();
        MainWindow& w = ShowActive();
        w.SetIdleState(false);
        // Even with the item reachable, the close request itself is refused while busy.
        Find<QAction>("ExitI")->setEnabled(true);
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(w.isVisible());
        QVERIFY(dialogs_.messages.empty());
        w.SetIdleState(true);
    }

    void helpAddressesInEveryState() {
        Start();
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        Find<QAction>("HelpI")->trigger();
        Find<QAction>("MenuItem2")->trigger();
        window_->SetIdleState(false);
        QVERIFY(Find<QAction>("HelpI")->isEnabled());
        QVERIFY(Find<QAction>("MenuItem2")->isEnabled());
        Find<QAction>("HelpI")->trigger();
        QDesktopServices::unsetUrlHandler("https");
        QVERIFY(!session_->App.IdleFlag);  // opening a page leaves the running work alone
        const QUrl index(QString(kDefaultHelpBase) + "/help-866/index.html");
        QCOMPARE(catcher.urls, QList<QUrl>({index, QUrl(kDefaultHomePage), index}));
        QVERIFY(dialogs_.messages.empty());
        window_->SetIdleState(true);
    }

    void theOpenerIsWatched_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("fails");
        QTest::newRow("a browser took the page") << "exit 0" << false;
        QTest::newRow("no browser for the page") << "exit 3" << true;
        QTest::newRow("the opener crashed") << "kill -9 $$" << true;
        QTest::newRow("no opener") << QString() << true;
    }
    void theOpenerIsWatched() {
        QFETCH(QString, ending);
        QFETCH(bool, fails);
        const QString dir = dir_->path();
        const QString program =
            ending.isEmpty() ? dir + "/no-such-opener" : FakeOpener(dir, ending);
        BrowserLauncher launcher(program);
        QCOMPARE(launcher.Available(), !ending.isEmpty());
        QSignalSpy failed(&launcher, &BrowserLauncher::failed);
        // Handed on as one argument, as it is: no shell sees it.
        const QUrl url("https://help.example.test/a b/it's;$(touch x)&y.html");
        launcher.open(url);
        if (!ending.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir + "/args"), kOpenerWait);
            QFile args(dir + "/args");
            QVERIFY(args.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(args.readAll()),
                     "1\n" + url.toString(QUrl::FullyEncoded) + "\n");
            QVERIFY(!QFile::exists(dir + "/x"));
        }
        if (fails) {
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kOpenerWait);
            QCOMPARE(failed[0][0].toUrl(), url);
        } else {
            QFile pid(dir + "/pid");
            QVERIFY(pid.open(QIODevice::ReadOnly));
            const pid_t opener = pid.readAll().trimmed().toInt();
            QVERIFY(opener > 0);
            QTRY_VERIFY_WITH_TIMEOUT(Collected(opener), kOpenerWait);
            QCOMPARE(failed.size(), 0);
        }
    }

    void aPageTheOpenerCouldNotOpenShowsItsAddress() {
        // The desktop's route hands the page on and is done; the opener fails only afterwards.
        MainWindow& w = Start();
        BrowserLauncher launcher(FakeOpener(dir_->path(), "exit 3"));
        w.UseBrowserLauncher(launcher);
        Find<QAction>("HelpI")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs_.messages.size(), size_t(1), kOpenerWait);
        const QString address = QString(kDefaultHelpBase) + "/help-866/index.html";
        QCOMPARE(dialogs_.messages[0].kind, QString("warning"));
        QVERIFY(dialogs_.messages[0].text.contains("\n" + address + "\n"));
        QFile::remove(dir_->path() + "/args");
        Find<QAction>("MenuItem2")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs_.messages.size(), size_t(2), kOpenerWait);
        QVERIFY(dialogs_.messages[1].text.contains(QString(kDefaultHomePage)));
    }

    // The opener the window starts, and the browser it starts in turn, ignore no signal the
    // program set up for itself: they see what the program found when it started.
    void startedProgramsGetTheDefaultSignalHandling() {
        QFile self("/proc/self/status");
        QVERIFY(self.open(QIODevice::ReadOnly));
        const quint64 found = IgnoredSignals(self.readAll());
        PrepareProcess();  // as the program does first; Qt Test's own main does not
        MainWindow& w = Start();
        const QString dir = dir_->path();
        BrowserLauncher launcher(FakeOpener(
            dir, QString("{ grep SigIgn /proc/$$/status; sh -c 'grep SigIgn /proc/$$/status'; }"
                         " > '%1/ignored.tmp'\nmv '%1/ignored.tmp' '%1/ignored'")
                     .arg(dir)));
        w.UseBrowserLauncher(launcher);
        Find<QAction>("HelpI")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir + "/ignored"), kOpenerWait);
        QFile ignored(dir + "/ignored");
        QVERIFY(ignored.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = ignored.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        // A handler the program set is reset at exec; SIGXFSZ reaches them at its default.
        const quint64 expected = found & ~(quint64(1) << (SIGXFSZ - 1));
        for (const QByteArray& line : lines)
            QCOMPARE(QString::number(IgnoredSignals(line), 16), QString::number(expected, 16));
    }

    void aPageNoBrowserTookIsReportedWithItsAddress() {
        MainWindow& w = Start();
        QList<QUrl> asked;
        w.SetUrlOpener([&asked](const QUrl& url) {
            asked << url;
            return false;
        });
        w.SetIdleState(false);  // Help is used while a search runs
        Find<QAction>("HelpI")->trigger();
        const QString address = QString(kDefaultHelpBase) + "/help-866/index.html";
        QCOMPARE(asked, QList<QUrl>({QUrl(address)}));
        QCOMPARE(dialogs_.messages.size(), size_t(1));
        QCOMPARE(dialogs_.messages[0].kind, QString("warning"));
        QVERIFY(dialogs_.messages[0].text.contains("\n" + address + "\n"));
        QVERIFY(!session_->App.IdleFlag);  // still busy: the report did not end the busy state
        w.SetIdleState(true);

        Find<QAction>("MenuItem2")->trigger();
        QCOMPARE(dialogs_.messages.size(), size_t(2));
        QVERIFY(dialogs_.messages[1].text.contains(QString(kDefaultHomePage)));
    }

    void addressesFromTheSettingsFileMustBeWebPages_data() {
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("helpUsed");
        QTest::addColumn<QString>("homeUsed");
        const QString builtInHelp = kDefaultHelpBase, builtInHome = kDefaultHomePage;
        QTest::newRow("web pages") << "https://h.test/docs/"
                                   << "http://www.h.test/"
                                   << "https://h.test/docs"
                                   << "http://www.h.test/";
        QTest::newRow("a local file") << "file:///tmp"
                                      << "file:///bin/sh" << builtInHelp << builtInHome;
        QTest::newRow("no host") << "https://"
                                 << "mailto:a@b.test" << builtInHelp << builtInHome;
        QTest::newRow("empty") << ""
                               << "  " << builtInHelp << builtInHome;
    }
    void addressesFromTheSettingsFileMustBeWebPages() {
        QFETCH(QString, help);
        QFETCH(QString, home);
        QFETCH(QString, helpUsed);
        QFETCH(QString, homeUsed);
        const QString path = dir_->filePath("web.ini");
        {
            QSettings ini(path, QSettings::IniFormat);
            ini.setValue("Web/HelpBase", help);
            ini.setValue("Web/HomePage", home);
        }
        const WebAddresses web = LoadWebAddresses(path);
        QCOMPARE(web.helpBase, helpUsed);
        QCOMPARE(web.homePage, homeUsed);
    }

    void fileAndViewItemsReachTheirCommands() {
        Open();
        const int models = session_->List.ModelCount;
        QCOMPARE(ModalOpenedBy([&] { Activate("DataI"); }), QString("DataFrm"));
        // GraphI and GraphBtn need the graph window attached; graph_test opens it through them.
        // Save As asks for a name (cancelled here); nothing is written or listed.
        const size_t asked = dialogs_.fileRequests.size();
        Activate("SaveAsI");
        QCOMPARE(dialogs_.fileRequests.size(), asked + 1);
        QVERIFY(dialogs_.messages.empty());
        QCOMPARE(session_->List.ModelCount, models);
    }
};

QTEST_MAIN(MenusTest)
#include "menus_test.moc"
