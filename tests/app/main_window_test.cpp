/*
 * Exercises the main window end to end: its start-up state, menus, toolbar layout, recent-file
 * lists, busy and idle switching, progress display, closing, saving and error handling. Each test
 * gets a fresh temporary folder, settings file and Session from init, then calls Start to build
 * the window over them. Stored values are written with SettingsStore before Start, and after a
 * close the tests read the file back with SettingsStore. Dialogs go to the RecordingDialogs
 * member, whose recorded messages and queued yes/no answers the tests inspect and set. All windows
 * live on an offscreen screen of 1600 by 1000.
 */
#include "app/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <memory>

#include "app/cpu_info.h"
#include "data/errors.h"
#include "engine/thread_pool.h"
#include "offscreen_screen.h"
#include "ui/widgets/radio_group.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The exact confirmation text expected when the window is closed while an equation is shown.
// closeAsksWhileAnEquationIsShown compares the recorded message against it character for
// character.
const QString kExitText =
    "Do you really want to exit?\n\nClick \"Yes\" to quit.\nClick \"No\" to keep the application "
    "open.";

// Lists a menu's entries in order by object name, with "-" for each separator, so one QStringList
// comparison checks both the order and where the separators fall.
QStringList ActionNames(const QMenu* menu) {
    QStringList names;
    for (const QAction* a : menu->actions()) names << (a->isSeparator() ? "-" : a->objectName());
    return names;
}

// Lists the path each menu entry carries in its data. The recent-file menus keep the full path
// there while the visible text may be shortened, so tests compare paths through this and not
// through the captions.
QStringList ItemPaths(const QMenu* menu) {
    QStringList paths;
    for (const QAction* a : menu->actions()) paths << a->data().toString();
    return paths;
}

}  // namespace

// Test suite run by QTEST_MAIN. init and cleanup bracket every test, so no window, file or session
// state carries over from one test to the next.
class MainWindowTest : public QObject {
    Q_OBJECT

  public:
    // Room for the stored bounds below, which the window keeps only where they fit.
    static void initMain() { UseOffscreenScreen(1600, 1000); }

  private:
    // Owns the temporary folder that holds the settings file and any data files a test makes; it
    // is replaced in init and deleted in cleanup.
    std::unique_ptr<QTemporaryDir> dir_;
    // Path of the settings file inside dir_. failedSavesAreReportedTogetherAndTheWindowCloses
    // points it elsewhere before Start.
    QString storePath_;
    RecordingDialogs dialogs_;
    // Passed to the window by reference, so tests read the window's effects on it directly and
    // change it before a close.
    Session session_;
    // Built by Start. cleanup destroys it before the folder, so the window never outlives the
    // files it was given.
    std::unique_ptr<MainWindow> window_;

    // Opens a new SettingsStore on storePath_ at each call, so anything a test saved to that path
    // beforehand is what the window loads. Calling it again replaces, and so destroys, the
    // previous window.
    MainWindow& Start() {
        window_ = std::make_unique<MainWindow>(session_, SettingsStore(storePath_), dialogs_);
        return *window_;
    }
    // Creates a file holding the single line "x" and returns its full path. Tests use these files
    // where only a file's existence matters, and choosingARecentFileReopensIt expects reading one
    // to end in one warning. The open and write results are not checked.
    QString MakeFile(const QString& name) {
        const QString path = dir_->filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x\n");
        return path;
    }
    // Looks up a named object under the current window. The default type is QWidget, but tests
    // also look up QAction, QMenu, QLabel and RadioGroup objects through it. It must only be
    // called after Start.
    template <class T = QWidget>
    T* Find(const char* name) {
        return FindControl<T>(*window_, name);
    }

  private slots:
    // Runs before every test and replaces the folder, store path, recorded dialogs and session.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        storePath_ = dir_->filePath("store.ini");
        dialogs_ = RecordingDialogs();
        // Ends the old Session and constructs a default one at the same address, so every test
        // starts from default Session values. cleanup has already destroyed the window that
        // referred to it.
        session_.~Session();
        new (&session_) Session();
    }
    // Runs after every test. The window goes first, then the temporary folder and everything in
    // it.
    void cleanup() {
        window_.reset();
        dir_.reset();
    }

    // Checks the window as it is before any data is loaded and with an empty store: only the three
    // file buttons show, and only Open is enabled. The Run and View menus and all their items are
    // off, Help stays on, and the named panels, grids, buttons and chart all exist.
    void startsInItsEmptyState() {
        MainWindow& w = Start();
        QCOMPARE(w.windowTitle(), QString("Velmora 8"));
        QCOMPARE(w.objectName(), QString("Form1"));

        for (const char* name : {"OpenBtn", "ReopenBtn", "SaveBtn"})
            QVERIFY2(!Find(name)->isHidden(), name);
        // The search, reduce, expand, lock and settings buttons, their group captions and the
        // separator shapes all stay hidden until later.
        for (const char* name :
             {"FindBtn3", "FindBtn", "FindBtn2", "Remove2Btn", "AddBtn2", "RemoveBtn", "AddBtn",
              "AddBtn3", "SettingsBtn", "Label14", "Label15", "Label16", "Label17", "Label19",
              "Shape14", "Shape15", "Shape16", "Shape18", "Shape19"})
            QVERIFY2(Find(name)->isHidden(), name);
        QVERIFY(Find("OpenBtn")->isEnabled());
        QVERIFY(!Find("ReopenBtn")->isEnabled());
        QVERIFY(!Find("SaveBtn")->isEnabled());

        for (const char* name : {"Panel8", "Panel2", "Panel5", "Panel7", "Memo2"})
            QVERIFY2(Find(name)->isHidden(), name);
        QVERIFY(Find<QLabel>("Memo2")->text().isEmpty());

        QVERIFY(Find<QAction>("OpenI")->isEnabled());
        QVERIFY(Find<QAction>("ExitI")->isEnabled());
        QVERIFY(!Find<QAction>("ReopenI")->isEnabled());
        QVERIFY(!Find<QAction>("SaveI")->isEnabled());
        QVERIFY(!Find<QAction>("SaveAsI")->isEnabled());
        // Both the menu's own action and each non-separator item inside it must be disabled.
        for (const char* menu : {"ActionI", "ViewI"}) {
            QVERIFY(!Find<QMenu>(menu)->menuAction()->isEnabled());
            for (QAction* a : Find<QMenu>(menu)->actions())
                if (!a->isSeparator()) QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        }
        for (const char* name : {"HelpI", "MenuItem2", "AboutI"})
            QVERIFY2(Find<QAction>(name)->isEnabled(), name);
        QVERIFY(Find<QMenu>("MenuItem1")->menuAction()->isEnabled());
        // The Updates item exists but is never visible.
        QVERIFY(!Find<QAction>("UpdatesI")->isVisible());

        // The grid has six columns, but only the first five headers are compared. Column 4 has
        // zero width and column 5 is hidden.
        auto* grid = Find<QTableWidget>("StringGrid2");
        QCOMPARE(grid->columnCount(), 6);
        const QStringList titles = {"id", "RMSE", "Pearson", "Model", "Description of the model"};
        for (int c = 0; c < titles.size(); ++c)
            QCOMPARE(grid->horizontalHeaderItem(c)->text(), titles[c]);
        QCOMPARE(grid->columnWidth(4), 0);
        QVERIFY(grid->isColumnHidden(5));

        // The function limit starts on its last item, "No limit", and the sort order starts on
        // item 0.
        auto* limit = Find<RadioGroup>("RadioGroup2");
        QCOMPARE(limit->title(), QString("Max no. of functions:"));
        QCOMPARE(limit->Count(), 3);
        QCOMPARE(limit->ItemText(0), QString("50"));
        QCOMPARE(limit->ItemText(1), QString("500"));
        QCOMPARE(limit->ItemText(2), QString("No limit"));
        QCOMPARE(limit->ItemIndex(), 2);
        auto* sortBy = Find<RadioGroup>("RadioGroup1");
        QCOMPARE(sortBy->title(), QString("Sort by:"));
        QCOMPARE(sortBy->ItemIndex(), 0);

        // The equation label uses 11 point bold italic text in pure blue.
        auto* memo = Find<QLabel>("Memo2");
        QCOMPARE(memo->font().pointSize(), 11);
        QVERIFY(memo->font().bold());
        QVERIFY(memo->font().italic());
        QCOMPARE(memo->palette().color(QPalette::WindowText), QColor(0, 0, 255));

        // These are only checked for existence, so changes to them show up in other tests and not
        // here.
        for (const char* name :
             {"Panel1",       "Panel14",      "Panel15",      "Panel16",      "Panel17",
              "Panel19",      "Panel22",      "Panel13",      "Panel10",      "Panel11",
              "Panel21",      "Panel3",       "Panel9",       "Panel12",      "Shape2",
              "Label1",       "StringGrid1",  "StringGrid3",  "SpeedButton1", "SpeedButton2",
              "SpeedButton3", "SpeedButton4", "RadioGroup11", "GraphBtn",     "Chart1"})
            QVERIFY2(Find(name), name);
        QVERIFY(Find<QMenu>("PopupMenu1"));
    }

    // With no settings file, the session takes built-in defaults. The thread count becomes the
    // processor count as clamped by ThreadPool, and the window's pool is created at that size. The
    // window opens maximized, with its stored bounds set to the design size.
    void startValuesFromAnEmptyStore() {
        MainWindow& w = Start();
        const AppState& app = session_.App;
        QVERIFY(app.IdleFlag);
        QCOMPARE(app.SavedCursor, int16_t(0));
        QCOMPARE(app.MaxListedModels, 10000);
        QCOMPARE(app.VersionNumber, 86);
        QCOMPARE(app.VersionText, std::string("8.6"));
        QCOMPARE(app.VersionBuild, std::string(".6.3"));
        QCOMPARE(app.ReloadMode, false);
        QCOMPARE(app.RecentCount, 0);
        QVERIFY(app.LastFile.empty());
        QVERIFY(app.CurrentFileName.empty());
        QVERIFY(session_.Data.CombiChecked);
        QCOMPARE(session_.List.ModelCount, 0);
        QCOMPARE(session_.List.ModelId, 1);
        QCOMPARE(session_.Settings.Alpha, 0.05);
        QCOMPARE(session_.Settings.SearchOption, 0);
        QCOMPARE(session_.Settings.ThreadCount, ThreadPool::ClampThreadCount(GetProcessorCount()));
        QCOMPARE(w.Pool().Size(), session_.Settings.ThreadCount);
        QCOMPARE(session_.UserFunctions.UserFuncTop, 10);
        QCOMPARE(session_.UserFunctions.UserFuncs[6], std::string("sin(q)*cos(q)^2+sinh(q)"));
        QCOMPARE(app.MainWindowState, 1);
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        QCOMPARE(app.MainWindowBounds[2], MainWindow::kDesignWidth);
        QCOMPARE(app.MainWindowBounds[3], MainWindow::kDesignHeight);
        // The expected decimal separator follows the system locale, being ',' only where the
        // locale uses a comma and '.' otherwise, so the test passes under any locale.
        const char expectedSep = QLocale::system().decimalPoint() == "," ? ',' : '.';
        QCOMPARE(app.DecimalSep, expectedSep);
        // The default panel width is 60 % of 1264, which rounds to 758. The grid height is half of
        // Panel13's design height.
        QCOMPARE(w.CurrentLayout().panelWidth, 758);  // round(0.6 * 1264)
        QCOMPARE(w.CurrentLayout().stringGrid2Height, MainWindow::kPanel13DesignHeight / 2);
    }

    // Saves a full session and a layout to the store, then checks that Start restores each of
    // them. The stored recent list holds three paths, and the middle one was never created.
    void startValuesFromAFilledStore() {
        const QString a = MakeFile("a.csv");
        const QString b = MakeFile("b & c.csv");
        const QString gone = dir_->filePath("deleted.csv");
        {
            Session stored;
            stored.App.RecentCount = 3;
            stored.App.RecentFiles[0] = a.toStdString();
            stored.App.RecentFiles[1] = gone.toStdString();
            stored.App.RecentFiles[2] = b.toStdString();
            // State 0 opens a normal window, so the stored position and size are applied exactly.
            stored.App.MainWindowState = 0;
            stored.App.MainWindowBounds = {10, 20, 1000, 700};
            stored.App.LastFile = a.toStdString();
            stored.Settings.Alpha = 0.01;
            stored.Settings.SearchOption = 3;
            stored.Settings.ThreadCount = 2;
            SettingsStore store(storePath_);
            store.SaveSettings(stored);
            store.SaveLayoutSettings(stored, LayoutSettings{700, 210, true});
        }
        MainWindow& w = Start();
        const AppState& app = session_.App;
        // RecentCount stays at 3, though the menus list only the two files that exist.
        QCOMPARE(app.RecentCount, 3);
        QCOMPARE(app.LastFile, a.toStdString());
        QCOMPARE(session_.Settings.Alpha, 0.01);
        QCOMPARE(session_.Settings.SearchOption, 3);
        // The stored thread count of 2 decides the pool size, whatever the processor count.
        QCOMPARE(w.Pool().Size(), 2);
        QCOMPARE(w.windowState() & Qt::WindowMaximized, Qt::WindowStates());
        QCOMPARE(w.pos(), QPoint(10, 20));
        QCOMPARE(w.size(), QSize(1000, 700));
        QCOMPARE(w.CurrentLayout().panelWidth, 700);
        QCOMPARE(w.CurrentLayout().stringGrid2Height, 210);

        QVERIFY(Find("ReopenBtn")->isEnabled());
        QVERIFY(Find<QAction>("ReopenI")->isEnabled());
        QMenu* reopen = Find<QAction>("ReopenI")->menu();
        QVERIFY(reopen);
        // Both the Reopen submenu and the popup list the existing files a and b in stored order,
        // leaving out the deleted one.
        QCOMPARE(ItemPaths(reopen), QStringList({a, b}));
        QCOMPARE(ItemPaths(w.RecentFilesPopup()), QStringList({a, b}));
        // The ampersand in the name is a literal one, not a mnemonic.
        QCOMPARE(reopen->actions()[1]->text(), QString(b).replace("&", "&&"));
    }

    // Each stored window state maps to one of two opening states. 0 opens normal, 1 and 2 open
    // maximized, and 3 opens normal, so the window never opens minimized or full screen.
    void storedWindowStates_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << 0 << false;
        QTest::newRow("maximized") << 1 << true;
        QTest::newRow("full screen opens maximized") << 2 << true;
        QTest::newRow("minimized opens normal") << 3 << false;
    }
    // Whatever the state, the stored 1100 by 720 size is kept as the normal geometry, so leaving
    // the maximized state gives the stored size back.
    void storedWindowStates() {
        QFETCH(int, stored);
        QFETCH(bool, maximized);
        Session s;
        s.App.MainWindowState = stored;
        s.App.MainWindowBounds = {30, 40, 1100, 720};
        SettingsStore(storePath_).SaveSettings(s);
        MainWindow& w = Start();
        QCOMPARE(bool(w.windowState() & Qt::WindowMaximized), maximized);
        QVERIFY(!(w.windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen)));
        QCOMPARE(w.normalGeometry().size(), QSize(1100, 720));
    }

    // Two recent entries that both point at missing files. Reopen is still enabled, because it
    // follows the stored count, but both lists are empty.
    void deletedRecentFilesStillEnableReopen() {
        Session s;
        s.App.RecentCount = 2;
        s.App.RecentFiles[0] = dir_->filePath("gone1.csv").toStdString();
        s.App.RecentFiles[1] = dir_->filePath("gone2.csv").toStdString();
        SettingsStore(storePath_).SaveSettings(s);
        MainWindow& w = Start();
        QVERIFY(Find("ReopenBtn")->isEnabled());
        QVERIFY(Find<QAction>("ReopenI")->menu()->actions().isEmpty());
        QVERIFY(w.RecentFilesPopup()->actions().isEmpty());
    }

    // Picking a recent entry loads that file straight away with no file dialog, and a missing file
    // picked from an entry made at start-up is ignored.
    void choosingARecentFileReopensIt() {
        const QString a = MakeFile("first.csv");
        const QString b = MakeFile("second.csv");
        Session s;
        s.App.RecentCount = 2;
        s.App.RecentFiles[0] = a.toStdString();
        s.App.RecentFiles[1] = b.toStdString();
        SettingsStore(storePath_).SaveSettings(s);
        MainWindow& w = Start();
        // Item 1 is second.csv. Its one-line content gives the single warning, and LastFile moving
        // to it shows the load went ahead.
        w.RecentFilesPopup()->actions()[1]->trigger();
        // QTRY_COMPARE keeps polling the event loop, so this also passes if the load is queued and
        // not run inside trigger.
        QTRY_COMPARE(dialogs_.Count("warning"), 1);  // b was read again without the file dialog
        QVERIFY(dialogs_.fileRequests.empty());
        QVERIFY(!session_.App.ReloadMode);
        QCOMPARE(session_.App.LastFile, b.toStdString());

        // Entry 0 was built while first.csv existed, so it still appears in the Reopen menu after
        // the file is removed.
        QFile::remove(a);
        Find<QAction>("ReopenI")->menu()->actions()[0]->trigger();
        // Lets any queued work run. The warning count and LastFile then prove that the missing
        // file was neither loaded nor reported.
        QTest::qWait(20);
        QCOMPARE(dialogs_.Count("warning"), 1);
        QVERIFY(!session_.App.ReloadMode);
        QCOMPARE(session_.App.LastFile, b.toStdString());
    }

    // A file named with 200 "W"s: its entries keep to a bounded width, cut in the middle so
    // that the end of the name shows, and hold the whole path as their tooltip.
    void longRecentFileNamesAreCutInTheMiddle() {
        // The name is 200 characters plus the extension, far wider than the 60 average characters
        // of text allowed per entry.
        const QString path = MakeFile(QString(200, 'W') + ".csv");
        const QString shortOne = MakeFile("short.csv");
        Session s;
        s.App.RecentCount = 2;
        s.App.RecentFiles[0] = path.toStdString();
        s.App.RecentFiles[1] = shortOne.toStdString();
        SettingsStore(storePath_).SaveSettings(s);
        MainWindow& w = Start();
        for (QMenu* menu : {Find<QAction>("ReopenI")->menu(), w.RecentFilesPopup()}) {
            QVERIFY(menu->toolTipsVisible());
            QCOMPARE(ItemPaths(menu), QStringList({path, shortOne}));
            const QAction* entry = menu->actions()[0];
            const QString text = entry->text();
            // The shortened text keeps both ends of the path with U+2026, the horizontal ellipsis,
            // between them, so the start of the folder and the file's extension both stay
            // readable.
            QVERIFY2(text.contains(QChar(0x2026)) && text.endsWith("WWW.csv"), qPrintable(text));
            QVERIFY(text.startsWith(path.left(5)));
            const QFontMetrics metrics = menu->fontMetrics();
            // The entry's text is at most 60 average characters wide, and the whole menu is under
            // 80, so one long path cannot stretch the menu.
            QVERIFY(metrics.horizontalAdvance(text) <= 60 * metrics.averageCharWidth());
            QVERIFY(menu->sizeHint().width() < 80 * metrics.averageCharWidth());
            // The tooltip may hold line breaks, so they are removed before comparing it with the
            // full path. A short path's tooltip is the path itself.
            QCOMPARE(entry->toolTip().remove('\n'), path);
            QCOMPARE(menu->actions()[1]->toolTip(), shortOne);
        }
    }

    // A recent file's tooltip shows its whole path in lines that fit the screen, broken after a
    // folder where it can be and anywhere in a name longer than a line.
    void recentFileTooltipsFitTheScreen() {
        // Builds a path 40 folders deep, which is wider than the 1600 px screen.
        QDir(dir_->path()).mkpath(QString("folder/").repeated(40));
        // One path is wide because of a single 250-character name, the other because of its many
        // folders, so both ways of breaking a line are covered.
        const QString paths[] = {MakeFile(QString(250, 'W') + ".csv"),
                                 MakeFile(QString("folder/").repeated(40) + "deep.csv")};
        Session s;
        s.App.RecentCount = 2;
        for (int i = 0; i < 2; ++i) s.App.RecentFiles[size_t(i)] = paths[i].toStdString();
        SettingsStore(storePath_).SaveSettings(s);
        MainWindow& w = Start();
        const int screen = w.screen()->availableGeometry().width();
        const QFontMetrics metrics(QToolTip::font());
        for (QMenu* menu : {Find<QAction>("ReopenI")->menu(), w.RecentFilesPopup()}) {
            QCOMPARE(menu->actions().size(), 2);
            for (int i = 0; i < 2; ++i) {
                const QString tip = menu->actions()[i]->toolTip();
                // Without this check, a tooltip could pass just by fitting on one line, and the
                // breaking would go untested.
                QVERIFY2(metrics.horizontalAdvance(paths[i]) > screen, "the path must be wider");
                // The tooltip must stay plain text, so that its breaks are real newlines and the
                // path is shown exactly as it is.
                QVERIFY(!Qt::mightBeRichText(tip));
                QCOMPARE(QString(tip).remove('\n'), paths[i]);
                for (const QString& line : tip.split('\n'))
                    QVERIFY2(metrics.horizontalAdvance(line) <= screen, qPrintable(line));
                // Lines end at a folder's separator where there is one.
                if (i == 1)
                    for (const QString& line : tip.split('\n').mid(0, tip.count('\n')))
                        QVERIFY2(line.endsWith('/'), qPrintable(line));
            }
        }
    }

    // Checks the order of items and separators in the File, Run and View menus, and the four menu
    // titles. Only the first three Help items are compared.
    void menuTree() {
        Start();
        QCOMPARE(ActionNames(Find<QMenu>("FileI")),
                 QStringList({"OpenI", "ReopenI", "SaveI", "SaveAsI", "-", "ExitI"}));
        QCOMPARE(ActionNames(Find<QMenu>("ActionI")),
                 QStringList({"Find3", "FindI", "Find2", "-", "Reduce", "Add2I", "-", "RemoveI",
                              "AddI", "-", "Add3I", "SettingsI", "-"}));
        QCOMPARE(ActionNames(Find<QMenu>("ViewI")), QStringList({"DataI", "GraphI"}));
        QStringList help = ActionNames(Find<QMenu>("MenuItem1"));
        QCOMPARE(help.mid(0, 3), QStringList({"HelpI", "UpdatesI", "MenuItem2"}));
        QCOMPARE(Find<QMenu>("FileI")->title(), QString("File"));
        QCOMPARE(Find<QMenu>("ActionI")->title(), QString("Run"));
        QCOMPARE(Find<QMenu>("ViewI")->title(), QString("View"));
        QCOMPARE(Find<QMenu>("MenuItem1")->title(), QString("Help"));
    }

    // One row per menu item with its expected caption and shortcut. Rows with no shortcut get an
    // empty QKeySequence through the lambda's default argument.
    void menuCaptionsAndShortcuts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        const auto row = [](const char* n, const char* c, QKeySequence k = {}) {
            QTest::newRow(n) << QString(n) << QString(c) << k;
        };
        row("OpenI", "Open", QKeySequence(Qt::CTRL | Qt::Key_O));
        row("ReopenI", "Reopen");
        row("SaveI", "Save", QKeySequence(Qt::CTRL | Qt::Key_S));
        row("SaveAsI", "Save As...");
        row("ExitI", "Close", QKeySequence(Qt::CTRL | Qt::Key_Q));
        row("Find3", "Advanced Search", QKeySequence(Qt::CTRL | Qt::Key_A));
        row("FindI", "Randomly Iterated Search", QKeySequence(Qt::CTRL | Qt::Key_I));
        row("Find2", "Random Search", QKeySequence(Qt::CTRL | Qt::Key_R));
        row("Reduce", "Manually Reduce", QKeySequence(Qt::CTRL | Qt::Key_W));
        row("Add2I", "Manually Expand", QKeySequence(Qt::CTRL | Qt::Key_E));
        // Shift plus the Reduce and Expand keys runs the automatic versions of those commands.
        row("RemoveI", "Auto Reduce", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_W));
        row("AddI", "Auto Expand", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_E));
        row("Add3I", "Lock", QKeySequence(Qt::CTRL | Qt::Key_L));
        row("SettingsI", "Settings", QKeySequence(Qt::CTRL | Qt::Key_T));
        row("DataI", "Data", QKeySequence(Qt::CTRL | Qt::Key_D));
        row("GraphI", "Graph", QKeySequence(Qt::CTRL | Qt::Key_G));
        row("HelpI", "Help");
        row("UpdatesI", "Updates...");
        row("MenuItem2", "Velmora Online");
    }
    void menuCaptionsAndShortcuts() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        Start();
        auto* action = Find<QAction>(qPrintable(name));
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut(), shortcut);
    }

    // One row per toolbar button. Captions include their exact line breaks and leading spaces, and
    // the Settings button has an empty hint.
    void toolbarCaptionsAndHints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        const auto row = [](const char* n, const char* c, const char* h) {
            QTest::newRow(n) << QString(n) << QString(c) << QString(h);
        };
        row("OpenBtn", "Open", "Opening a Data Set");
        row("ReopenBtn", "Reopen", "Opening previously loaded files");
        row("SaveBtn", "Save", "Saving Results to a File");
        row("FindBtn3", "Advanced \n  Search",
            "A complex search method which utilizes a machine learning algorithm");
        row("FindBtn", "    Randomly \nIterated Search",
            "This method uses an algorithm where predictors are randomized and base function are "
            "iterated.");
        row("FindBtn2", "Random\n Search",
            "This method offers a search algorithm in which variables and base function are fully "
            "randomized");
        row("Remove2Btn", "Manually\n Reduce", "Manually selecting \"a0\" constant and predictors");
        row("AddBtn2", "Manually\n Expand", "Manually adding a new predictor");
        row("RemoveBtn", "  Auto \nReduce",
            "Automatically remove all insignificant predictors by using backward elimination");
        row("AddBtn", "  Auto \nExpand", "Automatically add a new predictor");
        row("AddBtn3", "Lock", "Manually locking the predictor(s)");
        row("SettingsBtn", "Settings", "");
    }
    void toolbarCaptionsAndHints() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        Start();
        auto* button = Find<QAbstractButton>(qPrintable(name));
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), hint);
    }

    // Checks the toolbar's fixed layout. Each group panel starts 5 px after the previous separator
    // shape, its first button sits 5 px in, buttons are 20 px apart, and the panel ends exactly at
    // its last button's right edge. Each shape then sits 5 px after its panel.
    void toolbarGeometry() {
        Start();
        auto geometry = [this](const char* name) { return Find(name)->geometry(); };
        auto right = [&](const char* name) { return geometry(name).x() + geometry(name).width(); };
        // Buttons are 80 by 60, except three that are 96 wide to hold their longer two-line
        // captions.
        for (const char* name : {"SaveBtn", "AddBtn", "OpenBtn", "ReopenBtn", "FindBtn2",
                                 "FindBtn3", "RemoveBtn", "AddBtn3", "SettingsBtn"})
            QCOMPARE(geometry(name).size(), QSize(80, 60));
        for (const char* name : {"FindBtn", "Remove2Btn", "AddBtn2"})
            QCOMPARE(geometry(name).size(), QSize(96, 60));

        QCOMPARE(geometry("Panel14").x(), 0);
        QCOMPARE(geometry("OpenBtn").x(), 5);
        QCOMPARE(geometry("ReopenBtn").x(), right("OpenBtn") + 20);
        QCOMPARE(geometry("SaveBtn").x(), right("ReopenBtn") + 20);
        // Panel14 starts at 0, so its width equals the right edge of its last button and the panel
        // has no right margin.
        QCOMPARE(geometry("Panel14").width(), right("SaveBtn"));
        QCOMPARE(geometry("Shape14").x(), geometry("Panel14").width() + 5);

        QCOMPARE(geometry("Panel15").x(), right("Shape14") + 5);
        QCOMPARE(geometry("FindBtn3").x(), 5);
        QCOMPARE(geometry("FindBtn").x(), right("FindBtn3") + 20);
        QCOMPARE(geometry("FindBtn2").x(), right("FindBtn") + 20);
        QCOMPARE(geometry("Panel15").width(), right("FindBtn2"));
        QCOMPARE(geometry("Shape15").x(), right("Panel15") + 5);

        QCOMPARE(geometry("Panel16").x(), right("Shape15") + 5);
        QCOMPARE(geometry("AddBtn2").x(), right("Remove2Btn") + 20);
        QCOMPARE(geometry("Panel16").width(), right("AddBtn2"));
        QCOMPARE(geometry("Shape16").x(), right("Panel16") + 5);

        QCOMPARE(geometry("Panel17").x(), right("Shape16") + 5);
        QCOMPARE(geometry("AddBtn").x(), right("RemoveBtn") + 20);
        QCOMPARE(geometry("Panel17").width(), right("AddBtn"));
        QCOMPARE(geometry("Shape18").x(), right("Panel17") + 5);

        QCOMPARE(geometry("Panel19").x(), right("Shape18") + 5);
        QCOMPARE(geometry("SettingsBtn").x(), right("AddBtn3") + 20);
        QCOMPARE(geometry("Panel19").width(), right("SettingsBtn"));
        QCOMPARE(geometry("Shape19").x(), right("Panel19") + 5);

        // Each group is as tall as a 60 px button, plus its caption label, plus 10 px. The toolbar
        // strip Panel1 is fixed at that height by equal minimum and maximum heights.
        const int height = 60 + Find("Label14")->height() + 10;
        for (const char* name : {"Panel14", "Panel15", "Panel16", "Panel17", "Panel19", "Shape14",
                                 "Shape15", "Shape16", "Shape18", "Shape19"})
            QCOMPARE(geometry(name).height(), height);
        QCOMPARE(Find("Panel1")->minimumHeight(), height);
        QCOMPARE(Find("Panel1")->maximumHeight(), height);

        const QStringList captions = {"File", "Automatically Search", "Manually Reduce/Expand",
                                      "Automatically Reduce/Expand", "Search Settings"};
        const char* labels[] = {"Label14", "Label15", "Label16", "Label17", "Label19"};
        for (int i = 0; i < 5; ++i) QCOMPARE(Find<QLabel>(labels[i])->text(), captions[i]);
    }

    // Turning busy disables the File, Run and View menus, About, the toolbar and the Open button,
    // and hides the result panels and the equation. It shows the progress panels with the Esc hint
    // and sets one wait-cursor override. Turning idle reverses all of this and clears the
    // progress.
    void busyAndIdle() {
        MainWindow& w = Start();
        QVERIFY(!QGuiApplication::overrideCursor());
        w.SetIdleState(false);
        QVERIFY(!session_.App.IdleFlag);
        for (const char* menu : {"FileI", "ActionI", "ViewI"}) {
            QVERIFY(!Find<QMenu>(menu)->menuAction()->isEnabled());
            for (QAction* a : Find<QMenu>(menu)->actions())
                if (!a->isSeparator()) QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        }
        // About is switched off while busy, even though it sits in Help with items that stay
        // enabled.
        QVERIFY(!Find<QAction>("AboutI")->isEnabled());
        QVERIFY(Find<QAction>("HelpI")->isEnabled());
        QVERIFY(Find<QAction>("MenuItem2")->isEnabled());
        QVERIFY(Find<QMenu>("MenuItem1")->menuAction()->isEnabled());
        QVERIFY(!Find("Panel1")->isEnabled());
        QVERIFY(!Find("OpenBtn")->isEnabled());
        for (const char* name : {"Panel5", "Panel7", "Panel22", "Memo2"})
            QVERIFY2(Find(name)->isHidden(), name);
        for (const char* name : {"Panel3", "Panel9", "Panel12"})
            QVERIFY2(!Find(name)->isHidden(), name);
        QCOMPARE(Find<QLabel>("Panel3")->text(), QString("Press [Esc] to Cancel"));
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

        // A nested switch changes the one override instead of stacking a second.
        w.SetIdleState(false);
        w.ShowProgress(1, 2);
        // A single SetIdleState(true) removes the cursor override, which holds only because the
        // second busy call did not add another one.
        w.SetIdleState(true);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(session_.App.IdleFlag);
        QVERIFY(Find("Panel1")->isEnabled());
        QVERIFY(Find("OpenBtn")->isEnabled());
        for (const char* name : {"Panel5", "Panel7", "Panel22", "Memo2"})
            QVERIFY2(!Find(name)->isHidden(), name);
        for (const char* name : {"Panel3", "Panel9", "Panel12"})
            QVERIFY2(Find(name)->isHidden(), name);
        QVERIFY(Find<QLabel>("Panel3")->text().isEmpty());
        QVERIFY(Find<QLabel>("Label1")->text().isEmpty());
        // The progress text and bar from ShowProgress(1, 2) are cleared once the window is idle.
        QCOMPARE(Find("Shape2")->width(), 0);
        QVERIFY(Find<QAction>("Find3")->isEnabled());
        QVERIFY(Find<QAction>("AboutI")->isEnabled());
        // Items disabled on their own stay disabled when their menu comes back.
        QVERIFY(!Find<QAction>("SaveI")->isEnabled());
        QVERIFY(!Find<QAction>("SaveAsI")->isEnabled());
        QVERIFY(!Find<QAction>("ReopenI")->isEnabled());
        QVERIFY(Find<QAction>("OpenI")->isEnabled());
    }

    // Ctrl+T and Ctrl+O reach their actions only while the window is idle. The window must be
    // shown and active for the shortcuts to be delivered at all.
    void shortcutsStopWhileBusy() {
        MainWindow& w = Start();
        w.setWindowState(Qt::WindowNoState);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Turns the menus on so that the Settings shortcut can fire from the start.
        w.EnableMainMenus(true);
        QSignalSpy settings(Find<QAction>("SettingsI"), &QAction::triggered);
        QSignalSpy open(Find<QAction>("OpenI"), &QAction::triggered);
        // Ctrl+T opens the settings dialog modally; each showing is cancelled right away.
        QTimer closer;
        // A zero interval fires on each pass of any event loop, including the settings dialog's
        // own modal loop. This lets the blocking Ctrl+T return.
        closer.setInterval(0);
        connect(&closer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        closer.start();
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        // The offscreen platform leaves the closed dialog as the active window.
        QApplication::setActiveWindow(&w);
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(settings.count(), 1);
        QCOMPARE(open.count(), 1);
        // Busy disables the actions, so both shortcuts are dropped and the counts stay the same.
        w.SetIdleState(false);
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(settings.count(), 1);
        QCOMPARE(open.count(), 1);
        w.SetIdleState(true);
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(settings.count(), 2);
    }

    // EnableMainMenus turns the File, Run and View items and About on or off together while Help
    // stays on, and it leaves the toolbar as it is.
    void enableMainMenusSwitchesFileRunView() {
        MainWindow& w = Start();
        w.EnableMainMenus(true);
        QVERIFY(Find<QAction>("Find3")->isEnabled());
        QVERIFY(Find<QAction>("DataI")->isEnabled());
        w.EnableMainMenus(false);
        QVERIFY(!Find<QAction>("OpenI")->isEnabled());
        QVERIFY(!Find<QAction>("Find3")->isEnabled());
        QVERIFY(!Find<QAction>("DataI")->isEnabled());
        QVERIFY(!Find<QAction>("AboutI")->isEnabled());
        QVERIFY(Find<QAction>("HelpI")->isEnabled());
        // The toolbar is the busy state's business, not the menus'.
        QVERIFY(Find("Panel1")->isEnabled());
    }

    // Esc sets both abort flags, whether it goes to a child button or to the window itself. The
    // window has to be exposed for the key events to be delivered.
    void escapeSetsBothAbortFlags() {
        MainWindow& w = Start();
        w.setWindowState(Qt::WindowNoState);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QTest::keyClick(Find("OpenBtn"), Qt::Key_Escape);
        QVERIFY(session_.Run.AbortRequested);
        QVERIFY(session_.Run.AdvancedAbort);

        // The flags are cleared by hand, because nothing else resets them between the two key
        // presses.
        session_.Run.AbortRequested = false;
        session_.Run.AdvancedAbort = false;
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(session_.Run.AbortRequested);
        QVERIFY(session_.Run.AdvancedAbort);

        // Other keys, and Esc in another window, leave the flags alone.
        session_.Run.AbortRequested = false;
        session_.Run.AdvancedAbort = false;
        QTest::keyClick(Find("OpenBtn"), Qt::Key_A);
        // A separate top-level window receiving Esc must not touch the session's flags.
        QLineEdit elsewhere;
        elsewhere.show();
        QTest::keyClick(&elsewhere, Qt::Key_Escape);
        QVERIFY(!session_.Run.AbortRequested);
        QVERIFY(!session_.Run.AdvancedAbort);
    }

    // The bar width comes from the rounded percentage, not from the raw ratio. For 1/3, 33 % of
    // 618 is 203.94, which gives 204. For 1/8, 12.5 rounds half to even to 12, and 12 % of 618
    // gives 74. A total of zero or less gives empty text and no bar, and values past the total
    // give a bar wider than the box.
    void showProgress_data() {
        QTest::addColumn<double>("done");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bar");  // with the box 618 px wide
        QTest::newRow("1/3") << 1.0 << 3.0 << "33 %" << 204;
        QTest::newRow("1/8 rounds half to even") << 1.0 << 8.0 << "12 %" << 74;
        QTest::newRow("3/8 rounds half to even") << 3.0 << 8.0 << "38 %" << 235;
        QTest::newRow("half") << 50.0 << 100.0 << "50 %" << 309;
        QTest::newRow("none") << 0.0 << 10.0 << "0 %" << 0;
        QTest::newRow("beyond the total") << 15.0 << 10.0 << "150 %" << 927;
        QTest::newRow("total 0") << 1.0 << 0.0 << "" << 0;
        QTest::newRow("0 of 0") << 0.0 << 0.0 << "" << 0;
        QTest::newRow("negative total") << 1.0 << -4.0 << "" << 0;
    }
    void showProgress() {
        QFETCH(double, done);
        QFETCH(double, total);
        QFETCH(QString, text);
        QFETCH(int, bar);
        MainWindow& w = Start();
        // Fixes the progress box at 618 px so that the expected bar widths do not depend on the
        // window size.
        Find("Panel9")->setFixedWidth(618);
        w.ShowProgress(done, total);
        QCOMPARE(Find<QLabel>("Label1")->text(), text);
        QCOMPARE(Find("Shape2")->width(), bar);
    }

    // While busy, close is refused without any dialog and without writing the settings file. After
    // going idle with the equation hidden, the same close succeeds.
    void closingIsRefusedWhileBusy() {
        MainWindow& w = Start();
        w.show();
        w.SetIdleState(false);
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QVERIFY(dialogs_.messages.empty());
        QVERIFY(!QFile::exists(storePath_));
        Find<QAction>("ExitI")->setEnabled(true);
        w.SetIdleState(true);
        Find("Memo2")->hide();
        QVERIFY(w.close());
    }

    void closeAsksWhileAnEquationIsShown() {
        MainWindow& w = Start();
        w.show();
        Find("Memo2")->show();
        // The queued answer "No" keeps the window open, and nothing is saved.
        dialogs_.yesNoAnswers = {false};
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(dialogs_.messages.size(), size_t(1));
        QCOMPARE(dialogs_.messages[0].kind, QString("confirm"));
        QCOMPARE(dialogs_.messages[0].text, kExitText);
        QVERIFY(!QFile::exists(storePath_));

        // The second close asks again, and the answer "Yes" lets it go ahead and write the
        // settings file.
        dialogs_.yesNoAnswers = {true};
        QVERIFY(w.close());
        QCOMPARE(dialogs_.Count("confirm"), 2);
        QVERIFY(QFile::exists(storePath_));
    }

    // With no equation showing, closing needs no confirmation.
    void closeWithoutEquationDoesNotAsk() {
        MainWindow& w = Start();
        w.show();
        QVERIFY(w.close());
        QVERIFY(dialogs_.messages.empty());
    }

    void exitCommandCloses() {
        MainWindow& w = Start();
        w.show();
        Find<QAction>("ExitI")->trigger();
        QVERIFY(!w.isVisible());
    }

    // Closing writes the thread count, the recent list and the normal window's position and size.
    // The recent path is saved even though no file exists there.
    void closeSavesSettingsWindowAndRecentFiles() {
        MainWindow& w = Start();
        w.setWindowState(Qt::WindowNoState);
        w.show();
        // The window is taken out of the maximized state first, so that the move and resize set
        // the bounds that get saved.
        w.move(50, 60);
        w.resize(1024, 700);
        session_.Settings.ThreadCount = 3;
        session_.App.RecentCount = 1;
        session_.App.RecentFiles[0] = "/nowhere/data.csv";
        QVERIFY(w.close());

        Session read;
        SettingsStore store(storePath_);
        store.LoadSettings(read, 1, 1);
        QCOMPARE(read.Settings.ThreadCount, 3);
        QCOMPARE(read.App.RecentCount, 1);
        QCOMPARE(read.App.RecentFiles[0], std::string("/nowhere/data.csv"));
        // State 0 is saved because the window was normal when it closed.
        QCOMPARE(read.App.MainWindowState, 0);
        QCOMPARE(read.App.MainWindowBounds[0], w.x());
        QCOMPARE(read.App.MainWindowBounds[1], w.y());
        QCOMPARE(read.App.MainWindowBounds[2], 1024);
        QCOMPARE(read.App.MainWindowBounds[3], 700);
    }

    // On close, LastFile is written to the store only when that file exists, and then the current
    // layout is written with it. Each block calls Start again, which replaces the window over the
    // same session and store.
    void closeWritesLayoutOnlyWhenTheLastFileExists() {
        {
            MainWindow& w = Start();
            w.show();
            session_.App.LastFile = dir_->filePath("missing.csv").toStdString();
            QVERIFY(w.close());
            Session read;
            // The two numbers passed in are not compared in either block. Only LastFile and the
            // two layout fields are checked.
            SettingsStore(storePath_).LoadLayoutSettings(read, 1000, 400);
            QVERIFY(read.App.LastFile.empty());
        }
        {
            const QString data = MakeFile("data.csv");
            MainWindow& w = Start();
            w.show();
            session_.App.LastFile = data.toStdString();
            QVERIFY(w.close());
            Session read;
            const LayoutSettings layout =
                SettingsStore(storePath_).LoadLayoutSettings(read, 1000, 400);
            QCOMPARE(read.App.LastFile, data.toStdString());
            QCOMPARE(layout.panelWidth, w.CurrentLayout().panelWidth);
            QCOMPARE(layout.stringGrid2Height, w.CurrentLayout().stringGrid2Height);
        }
    }

    // The user formulas are saved only when the search option is 6. With option 5 the count read
    // back is the default of 10, not the 12 set in the session.
    void closeWritesFormulasOnlyForSearchOption6() {
        {
            MainWindow& w = Start();
            w.show();
            session_.UserFunctions.UserFuncTop = 12;
            session_.UserFunctions.UserFuncs[11] = "q+1";
            session_.UserFunctions.UserFuncs[12] = "q+2";
            session_.Settings.SearchOption = 5;
            QVERIFY(w.close());
            Session read;
            SettingsStore(storePath_).LoadUserFunctions(read);
            QCOMPARE(read.UserFunctions.UserFuncTop, 10);
        }
        {
            MainWindow& w = Start();
            w.show();
            session_.UserFunctions.UserFuncTop = 12;
            session_.UserFunctions.UserFuncs[12] = "q+2";
            session_.Settings.SearchOption = 6;
            QVERIFY(w.close());
            Session read;
            SettingsStore(storePath_).LoadUserFunctions(read);
            QCOMPARE(read.UserFunctions.UserFuncTop, 12);
            QCOMPARE(read.UserFunctions.UserFuncs[12], std::string("q+2"));
        }
    }

    // The store path lies under a regular file, so no folder can be created there and every save
    // on close fails. The failures make up one error message, and the window still closes.
    void failedSavesAreReportedTogetherAndTheWindowCloses() {
        const QString blocker = MakeFile("not-a-folder");
        storePath_ = blocker + "/store.ini";
        MainWindow& w = Start();
        w.show();
        session_.App.LastFile = MakeFile("data.csv").toStdString();
        session_.Settings.SearchOption = 6;
        QVERIFY(w.close());
        QCOMPARE(dialogs_.Count("error"), 1);
        QVERIFY(dialogs_.messages[0].text.contains("settings could not be saved"));
    }

    // RunCommand catches a UserError and shows its text, and any other thrown value gets an error
    // message too. Either way the window returns to idle and the cursor override is removed. A
    // command that does not throw shows nothing.
    void exceptionInACommandIsShownAndTheWindowIsIdleAgain() {
        MainWindow& w = Start();
        w.RunCommand([&] {
            w.SetIdleState(false);
            throw UserError("Error reading data from file.");
        });
        QCOMPARE(dialogs_.Count("error"), 1);
        QCOMPARE(dialogs_.messages[0].text, QString("Error reading data from file."));
        QVERIFY(session_.App.IdleFlag);
        QVERIFY(Find("Panel1")->isEnabled());
        QVERIFY(Find<QAction>("OpenI")->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());

        w.RunCommand([&] {
            w.ShowBusyCursor();
            // A throw that is not an exception still gets reported and still clears the cursor
            // that the command set.
            throw 42;
        });
        QCOMPARE(dialogs_.Count("error"), 2);
        QVERIFY(!QGuiApplication::overrideCursor());

        bool ran = false;
        w.RunCommand([&] { ran = true; });
        QVERIFY(ran);
        QCOMPARE(dialogs_.Count("error"), 2);
    }

    void helpAndHomePage() {
        // Writes the help base and home page into the settings file read by Start. The help
        // address gets a folder name built from the version, and the home page is opened exactly
        // as stored.
        QSettings ini(storePath_, QSettings::IniFormat);
        ini.setValue("Web/HelpBase", "https://help.example.test/docs/");
        ini.setValue("Web/HomePage", "https://www.example.test/");
        ini.sync();
        UrlCatcher catcher;
        // Opening an https address then calls the catcher's open slot, and no real browser is
        // started.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        Start();
        Find<QAction>("HelpI")->trigger();
        Find<QAction>("MenuItem2")->trigger();
        // The handler is removed before the checks, so a failing check cannot leave it pointing at
        // the destroyed catcher.
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.urls.size(), 2);
        QCOMPARE(catcher.urls[0], QUrl("https://help.example.test/docs/help-866/index.html"));
        QCOMPARE(catcher.urls[1], QUrl("https://www.example.test/"));
        QVERIFY(dialogs_.messages.empty());
    }

    // The version number is zero-padded to two digits and followed by 6 to make the folder name:
    // 86 gives help-866 and 7 gives help-076.
    void helpPageAddress() {
        QCOMPARE(HelpPageUrl("https://h.test", 86, "MR.html"),
                 QUrl("https://h.test/help-866/MR.html"));
        QCOMPARE(HelpPageUrl("https://h.test", 7, "index.html"),
                 QUrl("https://h.test/help-076/index.html"));
    }

    // Even if the Updates item is made visible, it is hidden again each time the Help menu is
    // about to show.
    void updatesIsNeverOffered() {
        Start();
        auto* updates = Find<QAction>("UpdatesI");
        updates->setVisible(true);
        emit Find<QMenu>("MenuItem1")->aboutToShow();
        QVERIFY(!updates->isVisible());
    }

    // Switches controls by object name. Enabling a menu by name leaves items that were disabled on
    // their own still off, while disabling the menu turns all its items off. ClearEquation empties
    // the equation label.
    void namedControlsCanBeSwitched() {
        MainWindow& w = Start();
        w.SetControlVisible("FindBtn", true);
        QVERIFY(!Find("FindBtn")->isHidden());
        w.SetControlEnabled("ActionI", true);
        QVERIFY(Find<QAction>("Find3")->isEnabled());
        QVERIFY(!Find<QAction>("AddI")->isEnabled());  // disabled on its own at the reset
        w.SetControlEnabled("AddI", true);
        QVERIFY(Find<QAction>("AddI")->isEnabled());
        w.SetControlEnabled("ActionI", false);
        QVERIFY(!Find<QAction>("AddI")->isEnabled());
        Find<QLabel>("Memo2")->setText("y = a0");
        w.ClearEquation();
        QVERIFY(Find<QLabel>("Memo2")->text().isEmpty());
    }
};

// QTEST_MAIN builds the application and calls initMain first, so the offscreen screen size is set
// before any window exists.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
