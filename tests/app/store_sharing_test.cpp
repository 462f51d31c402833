// The settings store is shared by every window of the user's, each writing it as it closes:
// windows that close together all save, a lock another program keeps costs a close one wait,
// and no copy of the store made on the way is readable by anyone the store itself shuts out.
//
// Disks are slow here on purpose: this program's own fsync and fdatasync stand in for the C
// library's, and wait as a spinning disk does when asked to, or note what lies beside the store
// at that moment, while every copy of a commit is on the disk.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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
#include "data/errors.h"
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

// The child that holds the lock `argv[2]` as another program of ours would: it says "held" once it
// has it, then, by `argv[3]`: "stop" stops itself (Ctrl+Z) and lets go when continued; "let-go N"
// lets go after N ms; "keep" keeps it until killed; "end" ends without letting go, leaving the
// file behind.
int HoldLock(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLockFile lock(QString::fromLocal8Bit(argv[2]));
    if (!lock.tryLock(0)) return 2;
    std::printf("held\n");
    std::fflush(stdout);
    const std::string how = argv[3];
    if (how == "stop") ::raise(SIGSTOP);
    if (how == "let-go") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[4])));
    if (how == "keep")
        for (;;) ::pause();
    if (how == "end") ::_exit(0);
    return 0;
}

// Another program holding the store's lock: started, and running once it holds it. The test
// reaps it (a child left unreaped is a zombie, gone but not yet freed) or kills it as it ends.
class Holder {
  public:
    Holder(const QString& lockPath, const QStringList& how) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<QByteArray> words = {QFile::encodeName(QCoreApplication::applicationFilePath()),
                                         "--hold", QFile::encodeName(lockPath)};
        for (const QString& w : how) words.push_back(w.toLocal8Bit());
        std::vector<char*> args;
        for (QByteArray& w : words) args.push_back(w.data());
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char said[8] = {};
        size_t got = 0;
        while (pid_ > 0 && got < 5) {
            const ssize_t n = ::read(out[0], said + got, 5 - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ::close(out[0]);
        holds_ = got == 5 && std::strncmp(said, "held\n", 5) == 0;
    }
    ~Holder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        Reap();
    }
    bool Holds() const { return holds_; }
    pid_t Pid() const { return pid_; }
    // Waits until the child is in `state` ('T' stopped, 'Z' ended but not reaped); a minute
    // only marks a child that never gets there.
    bool Reaches(char state) const {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QFile f(QStringLiteral("/proc/%1/stat").arg(pid_));
            if (!f.open(QIODevice::ReadOnly)) return false;
            const QByteArray text = f.readAll();
            const qsizetype close = text.lastIndexOf(')');
            if (close < 0 || close + 2 >= text.size()) return false;
            if (text[close + 2] == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void Reap() {
        int status = 0;
        while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool holds_ = false;
};

// A store of window 1's, and what a save of window 2's over it ended with: the message, or empty.
struct SaveOutcome {
    QString error;
    qint64 ms = 0;
};
SaveOutcome SaveOver(const QString& store) {
    Session s;
    Fill(s, 2);
    SaveOutcome out;
    QElapsedTimer timer;
    timer.start();
    try {
        SettingsStore(store).SaveAll(s, nullptr, &s.UserFunctions);
    } catch (const UserError& e) {
        out.error = QString::fromUtf8(e.what());
    }
    out.ms = timer.elapsed();
    return out;
}

// A store as window 1 left it, in a folder of its own.
struct StoreOfWindowOne {
    StoreOfWindowOne() {
        Session s;
        Fill(s, 1);
        SettingsStore(store).SaveAll(s, nullptr, &s.UserFunctions);
        before = Slurp(store);
    }
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Velmora 8.conf"));
    QByteArray before;
};

int FirstPhaseOf(const QString& store) {
    Session s;
    SettingsStore(store).LoadSettings(s, 800, 600);
    return s.Settings.FirstPhaseSeconds;
}

}  // namespace

class StoreSharingTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        ::umask(022);
    }

    // Five windows closing together on a slow disk, three times each, some reaching the store
    // through a link in another folder: every close saves, none shows a box, and the store ends
    // whole, as one of them left it, with nothing beside it or the link.
    void windowsClosingTogetherAllSave() {
        QTemporaryDir dir;
        QTemporaryDir other;
        const QString store = dir.filePath(QStringLiteral("Velmora 8.conf"));
        const QString link = other.filePath(QStringLiteral("linked.conf"));
        QVERIFY(QFile::link(store, link));
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < kWindows; ++i) {
            auto child = std::make_unique<QProcess>();
            child->setProgram(QCoreApplication::applicationFilePath());
            child->setArguments({QStringLiteral("--windows"), i % 2 ? link : store,
                                 QString::number(i), QStringLiteral("30")});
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
        QCOMPARE(
            QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("linked.conf")});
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

    // A lock kept by a holder that cannot be looked at (here this very program) costs a close
    // one wait, then one message; the store stays as it was and the window closes all the same.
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
        // One wait of about two seconds, not the longest wait for a holder that runs.
        QVERIFY2(waited >= 1500 && waited < 9500, qPrintable(QString::number(waited)));
        QCOMPARE(dialogs.messages.size(), size_t{1});
        QCOMPARE(dialogs.messages[0].kind, QStringLiteral("error"));
        QVERIFY2(
            dialogs.messages[0].text.contains(QStringLiteral("Another program is writing it.")),
            qPrintable(dialogs.messages[0].text));
        QCOMPARE(Slurp(store), before);
    }

    // Who holds the lock decides the wait: a program that runs is waited for until it lets go,
    // up to the longest wait; a stopped one is given up after a short wait, and said to be
    // stopped; one that has ended (reaped or not) holds nothing. The lock is the file's own,
    // whichever path or link reaches it. The times are lower bounds only: a wait is never cut
    // short, however fast or slow the machine.
    void whoHoldsTheLockDecidesTheWait_data() {
        QTest::addColumn<QStringList>("how");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<QString>("said");  // empty: the save goes through
        QTest::addColumn<int>("atLeastMs");
        const QString stopped = QStringLiteral("holds it and is stopped");
        QTest::newRow("stopped") << QStringList{"stop"} << false << stopped << 2000;
        QTest::newRow("stopped, reached through a link")
            << QStringList{"stop"} << true << stopped << 2000;
        // Saved at all: it waited past the short wait, for as long as the holder kept it.
        QTest::newRow("running, letting go after three seconds")
            << QStringList{"let-go", "3000"} << false << QString() << 0;
        QTest::newRow("running for good")
            << QStringList{"keep"} << false << QStringLiteral("Another program is writing it.")
            << 10000;
        QTest::newRow("ended and reaped") << QStringList{"end", "reap"} << false << QString() << 0;
        QTest::newRow("ended, not reaped") << QStringList{"end"} << false << QString() << 0;
    }
    void whoHoldsTheLockDecidesTheWait() {
        QFETCH(QStringList, how);
        QFETCH(bool, throughLink);
        QFETCH(QString, said);
        QFETCH(int, atLeastMs);
        const StoreOfWindowOne one;
        const QString& store = one.store;
        const QString link = one.dir.filePath(QStringLiteral("link.conf"));
        QVERIFY(QFile::link(store, link));

        Holder holder(store + QStringLiteral(".lock"), how);
        QVERIFY(holder.Holds());
        if (how[0] == QStringLiteral("stop")) QVERIFY(holder.Reaches('T'));
        if (how[0] == QStringLiteral("end")) {
            QVERIFY(holder.Reaches('Z'));
            if (how.contains(QStringLiteral("reap"))) holder.Reap();
        }
        const SaveOutcome out = SaveOver(throughLink ? link : store);
        QVERIFY2(out.ms >= atLeastMs, qPrintable(QString::number(out.ms)));
        if (said.isEmpty()) {
            QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
            QCOMPARE(FirstPhaseOf(store), 102);
        } else {
            QVERIFY2(out.error.contains(said), qPrintable(out.error));
            QCOMPARE(Slurp(store), one.before);
        }
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // A lock file that no program can hold, or that names none, is never taken for another
    // program's: the close neither waits for good nor blames one. What cannot be a lock is
    // named, and left for the user; an empty one is cleared and the save goes through.
    void aLockFileThatIsNoLock_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("said");  // empty: the save goes through
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("is a folder");
        QTest::newRow("link to nowhere")
            << QStringLiteral("link") << QStringLiteral("is a symbolic link");
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("is a named pipe");
        QTest::newRow("empty file") << QStringLiteral("empty") << QString();
    }
    void aLockFileThatIsNoLock() {
        QFETCH(QString, what);
        QFETCH(QString, said);
        const StoreOfWindowOne one;
        const QString& store = one.store;
        const QString lock = store + QStringLiteral(".lock");
        const QByteArray name = QFile::encodeName(lock);
        if (what == QStringLiteral("folder")) QVERIFY(QDir().mkdir(lock));
        if (what == QStringLiteral("link")) QCOMPARE(::symlink("nowhere", name.constData()), 0);
        if (what == QStringLiteral("fifo")) QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        if (what == QStringLiteral("empty")) QVERIFY(QFile(lock).open(QIODevice::WriteOnly));
        // Five minutes old, as one left behind would be.
        const timespec old[2] = {{::time(nullptr) - 300, 0}, {::time(nullptr) - 300, 0}};
        ::utimensat(AT_FDCWD, name.constData(), old, AT_SYMLINK_NOFOLLOW);

        ::alarm(60);  // a save that blocks on the lock file ends the test here
        const SaveOutcome out = SaveOver(store);
        ::alarm(0);
        if (said.isEmpty()) {
            QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
            QCOMPARE(FirstPhaseOf(store), 102);
            QVERIFY(!QFileInfo::exists(lock));
        } else {
            QVERIFY2(out.error.contains(QStringLiteral("Velmora 8.conf.lock\" ") + said),
                     qPrintable(out.error));
            QVERIFY2(!out.error.contains(QStringLiteral("Another program")), qPrintable(out.error));
            QCOMPARE(Slurp(store), one.before);
            QVERIFY(QFileInfo(lock).isSymLink() || QFileInfo::exists(lock));
        }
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
    if (argc >= 4 && std::strcmp(argv[1], "--hold") == 0) return HoldLock(argc, argv);
    Application app(argc, argv);
    StoreSharingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "store_sharing_test.moc"
