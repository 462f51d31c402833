// The settings store is shared by every window of the user's, each writing it as it closes:
// windows that close together all save, a lock another program keeps costs a close one wait,
// and no copy of the store made on the way is readable by anyone the store itself shuts out.
//
// Disks are slow here on purpose: this program's own fsync and fdatasync stand in for the C
// library's, and wait as a spinning disk does when asked to, or note what lies beside the store
// at that moment, while every copy of a commit is on the disk.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "catalogue/user_formulas.h"
#include "recording_dialogs.h"
#include "written_files.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// How long each sync takes, in milliseconds (0: as the disk has it).
std::atomic<int> slowSyncMs{0};

// The folder whose entries each sync looks at, and what it found.
std::string watchedFolder;
std::string watchedStore;
int syncsSeen = 0;
QStringList exposed;

// Whether a file in `folder` can be read by someone other than its owner: its own mode lets them,
// and so does every folder on the way from `watchedFolder`.
void LookAt(const std::string& folder, bool reachable) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            LookAt(path, reachable && (st.st_mode & 0011) != 0);
            continue;
        }
        // The store is as private as the user made it; its lock holds a process number only.
        if (path == watchedStore || path == watchedStore + ".lock") continue;
        if (reachable && (st.st_mode & 0044) != 0)
            exposed << QString::fromStdString(name) + QStringLiteral(" ") +
                           QString::number(st.st_mode & 0777, 8);
    }
    ::closedir(dir);
}

void OnSync() {
    if (const int ms = slowSyncMs.load()) {
        static thread_local std::minstd_rand rng(static_cast<unsigned>(::getpid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms + static_cast<int>(rng() % 21)));
    }
    if (!watchedFolder.empty()) {
        ++syncsSeen;
        LookAt(watchedFolder, true);
    }
}

}  // namespace

extern "C" int fsync(int fd) {
    OnSync();
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    OnSync();
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

constexpr int kWindows = 5;
constexpr int kCloses = 3;

// What window `index` holds when it closes: its own first-phase time and formulas.
void Fill(Session& s, int index) {
    s.Settings.SearchOption = 6;
    s.Settings.FirstPhaseSeconds = 100 + index;
    s.UserFunctions.UserFuncTop = 12;
    for (int i = 6; i <= 12; ++i)
        s.UserFunctions.UserFuncs[size_t(i)] =
            "q*" + std::to_string(100 + index) + "+" + std::to_string(i);
}

// The child: `closes` windows on the store, one after another, each closed at once. Prints each
// message shown and exits with their number.
int RunWindows(int argc, char** argv) {
    Application app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    slowSyncMs = std::atoi(argv[4]);
    const QString store = QString::fromLocal8Bit(argv[2]);
    const int index = std::atoi(argv[3]);
    int shown = 0;
    for (int c = 0; c < kCloses; ++c) {
        RecordingDialogs dialogs;
        Session session;
        MainWindow window(session, SettingsStore(store), dialogs);
        window.show();
        Fill(session, index);
        window.close();
        for (const auto& m : dialogs.messages) {
            std::printf("%s: %s\n", qPrintable(m.kind), qPrintable(m.text));
            ++shown;
        }
    }
    std::fflush(stdout);
    return shown;
}

}  // namespace

class StoreSharingTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        ::umask(022);
    }

    // Five windows closing together on a slow disk, three times each: every close saves, none
    // shows a box, and the store ends whole, as one of them left it.
    void windowsClosingTogetherAllSave() {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("Velmora 8.conf"));
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < kWindows; ++i) {
            auto child = std::make_unique<QProcess>();
            child->setProgram(QCoreApplication::applicationFilePath());
            child->setArguments(
                {QStringLiteral("--windows"), store, QString::number(i), QStringLiteral("30")});
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            children.push_back(std::move(child));
        }
        for (auto& c : children) c->start();
        for (int i = 0; i < kWindows; ++i) {
            QProcess& c = *children[size_t(i)];
            QVERIFY(c.waitForFinished(120000));
            QCOMPARE(c.exitStatus(), QProcess::NormalExit);
            const QByteArray said = c.readAllStandardOutput();
            QVERIFY2(
                c.exitCode() == 0 && said.isEmpty(),
                qPrintable(QStringLiteral("window %1: %2").arg(i).arg(QString::fromUtf8(said))));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Velmora 8.conf")});
        Session last;
        SettingsStore(store).LoadSettings(last, 800, 600);
        SettingsStore(store).LoadUserFunctions(last);
        const int index = last.Settings.FirstPhaseSeconds - 100;
        QVERIFY(index >= 0 && index < kWindows);
        Session expected;
        Fill(expected, index);
        for (int i = 6; i <= 12; ++i)
            QCOMPARE(last.UserFunctions.UserFuncs[size_t(i)],
                     expected.UserFunctions.UserFuncs[size_t(i)]);
    }

    // A lock another program keeps (stopped with it held, say) costs a close one wait, then one
    // message; the store stays as it was and the window closes all the same.
    void aHeldLockCostsACloseOneWait() {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("Velmora 8.conf"));
        {
            Session s;
            Fill(s, 1);
            SettingsStore(store).SaveAll(s, nullptr, &s.UserFunctions);
        }
        const QByteArray before = Slurp(store);
        QLockFile held(store + QStringLiteral(".lock"));
        QVERIFY(held.tryLock(0));

        RecordingDialogs dialogs;
        Session session;
        MainWindow window(session, SettingsStore(store), dialogs);
        window.show();
        Fill(session, 2);
        // A last file that exists: the close keeps the layout too.
        session.App.LastFile = QFile::encodeName(store).toStdString();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(window.close());
        const qint64 waited = timer.elapsed();
        // One wait of about two seconds; a wait for each of three writes would take six.
        QVERIFY2(waited >= 1500 && waited < 3800, qPrintable(QString::number(waited)));
        QCOMPARE(dialogs.messages.size(), size_t{1});
        QCOMPARE(dialogs.messages[0].kind, QStringLiteral("error"));
        QVERIFY2(
            dialogs.messages[0].text.contains(QStringLiteral("Another program is writing it.")),
            qPrintable(dialogs.messages[0].text));
        QCOMPARE(Slurp(store), before);
    }

    // While a save of a private store is under way, at each moment its data reaches the disk,
    // no copy of it beside the store can be read by others.
    void copiesOfAPrivateStoreArePrivate() {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("Velmora 8.conf"));
        QFile f(store);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Software]\nVelmora\\8\\file\\Plik1=/home/u/private/plan.csv\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        Session s;
        Fill(s, 3);
        watchedFolder = QFile::encodeName(dir.path()).toStdString();
        watchedStore = QFile::encodeName(store).toStdString();
        syncsSeen = 0;
        exposed.clear();
        SettingsStore(store).SaveAll(s, nullptr, &s.UserFunctions);
        watchedFolder.clear();
        // The copy QSettings writes and the one that replaces the store both reach the disk.
        QVERIFY2(syncsSeen >= 2, qPrintable(QString::number(syncsSeen)));
        QVERIFY2(exposed.isEmpty(), qPrintable(exposed.join(QStringLiteral(", "))));
        QCOMPARE(QFileInfo(store).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
};

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--windows") == 0) return RunWindows(argc, argv);
    Application app(argc, argv);
    StoreSharingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "store_sharing_test.moc"
