// Every file the window writes through a library (graph images, point files, the formula box's
// file, the settings store) meets a failed write as the project save does: the old file stays
// byte for byte, nothing is left beside it, and the user is told which file and why.
//
// The writes fail past a file-size limit, or over a read-only file. Each runs in a child process
// of its own (this program started again with "--child"), so the test runner keeps its own limit
// and its user; the child does one command and prints the errors it was shown. Root may write
// any file, so the child of a read-only case first becomes the test user, who owns the folder:
// there a write that only renamed over the file would succeed.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "../support/test_user.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "catalogue/user_formulas.h"
#include "import_sheet_fixture.h"
#include "ui/data/input_data_dialog.h"
#include "window_fixture.h"
#include "written_files.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The user's formula collection of the settings case: slots 6..40.
constexpr int kFormulas = 35;

// How a read-only case's child ends when it has nothing to refuse.
constexpr int kNotTestUser = 6;
constexpr int kTestUserMayWrite = 7;

QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The limit a case writes under, from the size the same write has when nothing stops it.
rlim_t LimitFor(const QString& rule, qint64 fullSize) {
    if (rule == "half") return static_cast<rlim_t>(fullSize / 2);
    if (rule == "one byte short") return static_cast<rlim_t>(fullSize - 1);
    if (rule == "no limit") return RLIM_INFINITY;  // by hand, e.g. on a full disk
    if (rule == "read-only") return RLIM_INFINITY;  // the file's mode stops the write
    return 0;
}

void StoreWithFormulas(const QString& path) {
    Session s;
    InitUserFunctionSlots(s.UserFunctions);
    s.UserFunctions.UserFuncTop = 5 + kFormulas;
    for (int i = 6; i <= s.UserFunctions.UserFuncTop; ++i)
        s.UserFunctions.UserFuncs[static_cast<size_t>(i)] =
            "sin(q)*" + std::to_string(i) + "+ln(q+" + std::to_string(i) + ")";
    const SettingsStore store(path);
    store.SaveSettings(s);
    store.SaveUserFunctions(s);
}

// ---- The child: one command under the limit -----------------------------------------------

// Prints each message the window showed as a line of base64, for the test to read.
void Report(const RecordingDialogs& dialogs) {
    for (const auto& m : dialogs.messages)
        std::printf("%s %s\n", qPrintable(m.kind), m.text.toUtf8().toBase64().constData());
    std::fflush(stdout);
}

class Child : public WindowFixture {
  public:
    Child() { InitWindow(); }
    ~Child() { CleanupWindow(); }

    // The graph of the twelve rows saved with the save filter at `filterIndex` as `target`,
    // under a limit the `rule` sets from the size of the same save in a folder of the child's.
    int SaveGraph(int filterIndex, const QString& rule, const QString& target) {
        StartWindow();
        OpenTwelveRows();
        auto save = [&](const QString& path) {
            dialogs_.fileAnswers.push_back(Chosen(path, filterIndex));
            window_->Control<QToolButton>("SpeedButton7")->click();
        };
        return SaveUnderLimit(save, rule, target);
    }

    // The formula box of the Input Data dialog saved as `target`.
    int SaveFormulas(const QString& rule, const QString& target) {
        Session session;
        const Worksheet sheet = SheetFromCsv(RegressionCsv(10, 2));
        DescribeSheet(session, sheet);
        InitUserFunctionSlots(session.UserFunctions);
        InputDataDialog dialog(session, dialogs_, sheet, [](bool) {}, [](const QString&) {});
        dialog.show();
        QStringList lines;
        for (int i = 0; i < 200; ++i) lines << QString("q^%1+sin(q*%1)").arg(i);
        dialog.findChild<QPlainTextEdit*>("Memo1")->setPlainText(lines.join('\n'));
        auto save = [&](const QString& path) {
            dialogs_.fileAnswers.push_back(Chosen(path, 1));
            dialog.findChild<QPushButton*>("BitBtn6")->click();
        };
        return SaveUnderLimit(save, rule, target);
    }

    // A window on the store `store` closed with the formula collection in use.
    int CloseWith(const QString& rule, const QString& store) {
        session_ = std::make_unique<Session>();
        window_ = std::make_unique<MainWindow>(*session_, SettingsStore(store), dialogs_);
        window_->show();
        session_->Settings.SearchOption = 6;
        if (session_->UserFunctions.UserFuncTop != 5 + kFormulas) return 3;
        {
            const FileSizeLimit limit(LimitFor(rule, QFileInfo(store).size()));
            if (!limit.Set()) return 4;
            if (!window_->close()) return 5;
        }
        Report(dialogs_);
        return 0;
    }

  private:
    // `save` once into the child's own folder, to learn the size of the file, and then as
    // `target` under the limit `rule` sets from that size.
    int SaveUnderLimit(const std::function<void(const QString&)>& save, const QString& rule,
                       const QString& target) {
        const QString trial = dir_->filePath("trial." + QFileInfo(target).suffix());
        save(trial);
        const qint64 size = QFileInfo(trial).size();
        if (!dialogs_.messages.empty() || size <= 1) return 3;
        {
            const FileSizeLimit limit(LimitFor(rule, size));
            if (!limit.Set()) return 4;
            save(target);
        }
        Report(dialogs_);
        return 0;
    }
};

int RunChild(int argc, char** argv) {
    const QString what = argv[2], rule = argv[3], target = argv[4];
    // Before Qt starts anything that would go on with root's rights.
    if (rule == "read-only") {
        if (!BecomeTestUser()) return kNotTestUser;
        if (MayWrite(argv[4])) return kTestUserMayWrite;
    }
    Application app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Child child;
    if (what == "jpeg") return child.SaveGraph(2, rule, target);
    if (what == "bmp") return child.SaveGraph(1, rule, target);
    if (what == "points") return child.SaveGraph(3, rule, target);
    if (what == "formulas") return child.SaveFormulas(rule, target);
    if (what == "settings") return child.CloseWith(rule, target);
    return 2;
}

struct ChildRun {
    int exitCode = -1;
    QStringList errors;
    QStringList others;  // messages of any other kind
};

ChildRun RunInChild(const QString& what, const QString& rule, const QString& target) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--child", what, rule, target});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    ChildRun run;
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.exitCode = child.exitCode();
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2) continue;
        const QString text = QString::fromUtf8(QByteArray::fromBase64(parts[1]));
        (parts[0] == "error" ? run.errors : run.others) << text;
    }
    return run;
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// For the read-only rule: `target` made 0444, and it and its folder given to the test user.
bool Prepare(const QString& rule, const QString& folder, const QString& target) {
    if (rule != "read-only") return true;
    const QByteArray file = QFile::encodeName(target);
    return ::chmod(file.constData(), 0444) == 0 && GiveToTestUser(file.toStdString()) &&
           GiveToTestUser(QFile::encodeName(folder).toStdString());
}

// Why a read-only case has nothing to show; empty when its child ran the command.
QString NothingRefused(const ChildRun& run, const QString& target) {
    if (run.exitCode == kNotTestUser) return "the child could not become the test user";
    if (run.exitCode == kTestUserMayWrite)
        return "the test user may write " + target + ": nothing to refuse";
    return {};
}

}  // namespace

class FailedWritesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void aFailedSaveKeepsTheOldFileAndSaysWhy_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        const QString tooLarge = "File too large", denied = "Permission denied";
        QTest::newRow("graph as JPEG, half its size")
            << "jpeg" << "half" << "graph.jpg" << tooLarge;
        QTest::newRow("graph as JPEG, no room") << "jpeg" << "none" << "graph.jpg" << tooLarge;
        QTest::newRow("graph as BMP, one byte short")
            << "bmp" << "one byte short" << "graph.bmp" << tooLarge;
        QTest::newRow("graph points, half") << "points" << "half" << "points.txt" << tooLarge;
        QTest::newRow("formula box, half") << "formulas" << "half" << "formulas.txt" << tooLarge;
        QTest::newRow("formula box, no room")
            << "formulas" << "none" << "formulas.txt" << tooLarge;
        QTest::newRow("graph as JPEG, read-only")
            << "jpeg" << "read-only" << "graph.jpg" << denied;
        QTest::newRow("graph as BMP, read-only") << "bmp" << "read-only" << "graph.bmp" << denied;
        QTest::newRow("graph points, read-only")
            << "points" << "read-only" << "points.txt" << denied;
        QTest::newRow("formula box, read-only")
            << "formulas" << "read-only" << "formulas.txt" << denied;
    }
    void aFailedSaveKeepsTheOldFileAndSaysWhy() {
        QFETCH(QString, what);
        QFETCH(QString, rule);
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString target = dir.filePath(name);
        const QByteArray old = "the older file, kept whole\n";
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(old), old.size());
        }
        QVERIFY(Prepare(rule, dir.path(), target));
        const QStringList entries = Entries(dir.path());
        const mode_t mode = ModeOf(target);

        const ChildRun run = RunInChild(what, rule, target);
        const QString skip = NothingRefused(run, target);
        if (!skip.isEmpty()) QSKIP(qPrintable(skip));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(Slurp(target), old);
        QCOMPARE(ModeOf(target), mode);
        QCOMPARE(Entries(dir.path()), entries);
        QCOMPARE(run.errors.size(), 1);
        QVERIFY2(run.errors[0].contains(QDir::toNativeSeparators(target)) &&
                     run.errors[0].contains(cause),
                 qPrintable(run.errors[0]));
        QVERIFY2(run.others.isEmpty(), qPrintable(run.others.join('\n')));
    }

    // The store holds the user's formula collection: a close whose writes fail keeps every
    // formula, says so, and closes all the same.
    void aStoreThatCannotBeWrittenAtCloseKeepsEveryFormula_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("cause");
        QTest::newRow("half its size") << "half" << "File too large";
        QTest::newRow("no room") << "none" << "File too large";
        QTest::newRow("read-only") << "read-only" << "Permission denied";
    }
    void aStoreThatCannotBeWrittenAtCloseKeepsEveryFormula() {
        QFETCH(QString, rule);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString store = dir.filePath("Velmora 8.conf");
        StoreWithFormulas(store);
        QVERIFY(Prepare(rule, dir.path(), store));
        const QByteArray before = Slurp(store);
        const QStringList entries = Entries(dir.path());
        const mode_t mode = ModeOf(store);

        const ChildRun run = RunInChild("settings", rule, store);
        const QString skip = NothingRefused(run, store);
        if (!skip.isEmpty()) QSKIP(qPrintable(skip));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(Slurp(store), before);
        QCOMPARE(ModeOf(store), mode);
        QCOMPARE(Entries(dir.path()), entries);
        QCOMPARE(run.errors.size(), 1);
        QVERIFY2(run.errors[0].contains("settings could not be saved") &&
                     run.errors[0].contains(QDir::toNativeSeparators(store)) &&
                     run.errors[0].contains(cause),
                 qPrintable(run.errors[0]));

        Session read;
        SettingsStore(store).LoadUserFunctions(read);
        QCOMPARE(read.UserFunctions.UserFuncTop, 5 + kFormulas);
        for (int i = 6; i <= 5 + kFormulas; ++i)
            QCOMPARE(read.UserFunctions.UserFuncs[static_cast<size_t>(i)],
                     "sin(q)*" + std::to_string(i) + "+ln(q+" + std::to_string(i) + ")");
    }
};

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
    Application app(argc, argv);
    FailedWritesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "failed_writes_test.moc"
