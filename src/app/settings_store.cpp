#include "app/settings_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/cpu_info.h"
#include "catalogue/user_formulas.h"
#include "data/atomic_file.h"
#include "data/errors.h"
#include "data/number_text.h"
#include "data/process_start.h"
#include "data/recent_files.h"
#include "data/workbook.h"
#include "engine/thread_pool.h"
#include "ui/common/app_info.h"

namespace velmora {
namespace {

constexpr const char* kFileKey = "Software/Velmora/8/file";
constexpr const char* kFunctionsKey = "Software/Velmora/8/functions";
constexpr int32_t kMaxMinCoefIndex = 9;
// The longest first search phase the settings dialog can express: 365 days, 23:59:59.
constexpr int32_t kMaxFirstPhaseSeconds = 365 * 86400 + 23 * 3600 + 59 * 60 + 59;
// The settings dialog's VIF limit field stops here.
constexpr float kMaxVIFLimit = 10000.0f;

template <typename F>
int RoundHalfEven(F x) {
    F r = std::round(x);
    if (std::fabs(x - std::trunc(x)) == F(0.5)) r = F(2) * std::round(x / F(2));
    return static_cast<int>(r);
}

QString Numbered(const char* name, int i) { return QLatin1String(name) + QString::number(i); }

// One key of the store opened for reading. Nothing is created: a missing file or key simply has
// no values, and every read then gives its default.
class StoreReader {
  public:
    // A store that is no file (a FIFO would hold the start for good, a device never ends) is
    // read as none: every value takes its default.
    StoreReader(const QString& path, const char* key) {
        if (!IsSettingsFile(path)) return;
        st_.emplace(path, QSettings::IniFormat);
        st_->beginGroup(QLatin1String(key));
        exists_ = !st_->childKeys().isEmpty() || !st_->childGroups().isEmpty();
    }

    bool KeyExists() const { return exists_; }

    int32_t Int(const QString& name, int32_t def) const {
        QString text;
        if (!Text(name, text)) return def;
        bool ok = false;
        const int v = text.toInt(&ok);
        return ok ? v : def;
    }

    // An integer that only means something within lo..hi; outside it counts as unreadable.
    int32_t IntIn(const QString& name, int32_t def, int32_t lo, int32_t hi) const {
        const int32_t v = Int(name, def);
        return v >= lo && v <= hi ? v : def;
    }

    bool Bool(const QString& name, bool def) const {
        QString text;
        if (!Text(name, text)) return def;
        bool ok = false;
        const int v = text.toInt(&ok);
        return ok ? v != 0 : def;
    }

    // A number text with the given decimal separator; infinities (a huge exponent) do not count.
    std::optional<double> Number(const QString& name, char decimalSep) const {
        QString text;
        double v = 0;
        if (!Text(name, text) || !ParseNumber(text.toStdString(), decimalSep, v) ||
            !std::isfinite(v))
            return std::nullopt;
        return v;
    }

    // Empty when missing; nothing when the value is of another type.
    std::optional<std::string> String(const QString& name) const {
        if (!st_ || !st_->contains(name)) return std::string();
        QString text;
        if (!Text(name, text)) return std::nullopt;
        return text.toStdString();
    }

  private:
    // The text a value holds. The file holds only text, but values written earlier in this
    // process come back from QSettings' cache with the type they were written with, so plain
    // numbers count as their decimal text. Lists, byte arrays and geometry are another type.
    bool Text(const QString& name, QString& text) const {
        if (!st_) return false;
        const QVariant v = st_->value(name);
        switch (v.typeId()) {
            case QMetaType::QString:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
                text = v.toString();
                return true;
            default:
                return false;
        }
    }

    std::optional<QSettings> st_;
    bool exists_ = false;
};

// The identity of a lock file as another program holds it: which file, when made, by whom. It
// changes each time the lock changes hands.
struct LockHolder {
    bool present = false;
    ino_t inode = 0;
    int64_t madeNs = 0;
    off_t size = 0;
    qint64 pid = 0;
    QString host;
    bool operator==(const LockHolder&) const = default;
};

LockHolder HolderOf(const QLockFile& lock, const QByteArray& lockPath) {
    LockHolder h;
    struct stat st {};
    if (::lstat(lockPath.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return h;
    h.present = true;
    h.inode = st.st_ino;
    h.madeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    h.size = st.st_size;
    QString app;
    if (!lock.getLockInfo(&h.pid, &h.host, &app)) h.pid = 0;
    return h;
}

// What the program holding a lock is doing, as far as this host can tell.
enum class HolderState { Unknown, Running, Stopped, Gone };

HolderState StateOf(const LockHolder& h) {
    if (h.pid <= 0 || h.pid > std::numeric_limits<pid_t>::max() || h.pid == ::getpid())
        return HolderState::Unknown;
    if (!h.host.isEmpty() && h.host != QSysInfo::machineHostName()) return HolderState::Unknown;
    const std::string stat = "/proc/" + std::to_string(h.pid) + "/stat";
    const int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ::kill(static_cast<pid_t>(h.pid), 0) != 0 && errno == ESRCH ? HolderState::Gone
                                                                           : HolderState::Unknown;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return HolderState::Unknown;
    // "pid (name) S ...": the name may hold anything, so the state follows its last ")".
    const std::string_view line(text, static_cast<size_t>(n));
    const size_t close = line.rfind(')');
    if (close == std::string_view::npos || close + 2 >= line.size()) return HolderState::Unknown;
    switch (line[close + 2]) {
        case 'T':
        case 't':
            return HolderState::Stopped;
        case 'Z':
        case 'X':
        case 'x':
            return HolderState::Gone;
        default:
            return HolderState::Running;
    }
}

struct LockResult {
    enum Outcome { Taken, Held, Broken, Unusable } outcome = Unusable;
    std::string why;
};

std::string Quoted(const QByteArray& path) {
    return "\"" + QDir::toNativeSeparators(QFile::decodeName(path)).toStdString() + "\"";
}

// Takes the store's lock. Other programs of ours, and QSettings itself, write the store under it,
// each for a moment only, so it is looked at every few milliseconds to take the first gap any of
// them leaves. A holder that runs is waited for, up to `kLongestWaitMs`; one that stays stopped
// (Ctrl+Z, a debugger) for `kStoppedWaitMs` is given up, and so is one this host cannot look at
// that keeps the lock that long. A lock whose holder is gone is taken at once. A lock file that
// no program can hold (a folder, a link, a FIFO) or that names no program and stays so is never
// taken for another program's: the first is named as what it is, the second removed.
LockResult TakeLock(QLockFile& lock, const QString& lockPath) {
    constexpr int kStoppedWaitMs = 2000;
    constexpr int kNamelessWaitMs = 1000;
    constexpr int kLongestWaitMs = 10000;
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::milliseconds;
    const QByteArray name = QFile::encodeName(lockPath);
    const auto start = Clock::now();
    auto sameSince = start;
    auto stoppedSince = start;
    LockHolder holder;
    std::chrono::microseconds pause(500);
    for (;;) {
        // Looked at before each try: opening a FIFO to read who holds it would never return.
        const std::string kind = NotAFileKind(name.toStdString(), /*followLinks=*/false);
        if (!kind.empty())
            return {LockResult::Broken, "Its lock file " + Quoted(name) + " is " + kind +
                                            ", which no program holds as a lock. Remove it, "
                                            "and the settings can be saved."};
        if (lock.tryLock(0)) return {LockResult::Taken, {}};
        if (lock.error() != QLockFile::LockFailedError) return {LockResult::Unusable, {}};
        const auto now = Clock::now();
        const LockHolder seen = HolderOf(lock, name);
        if (!(seen == holder)) {
            holder = seen;
            sameSince = now;
        }
        const HolderState state = StateOf(seen);
        if (state != HolderState::Stopped) stoppedSince = now;
        const bool nameless = seen.present && seen.pid <= 0;
        if (seen.present &&
            (state == HolderState::Gone || (nameless && now - sameSince >= Ms(kNamelessWaitMs)))) {
            // Removed only when no program has it locked (QLockFile's own check).
            if (lock.removeStaleLockFile()) continue;
            if (now - sameSince >= Ms(kNamelessWaitMs))
                return {LockResult::Broken,
                        "Its lock file " + Quoted(name) +
                            (nameless ? std::string(" names no program")
                                      : " was left by a program that has ended") +
                            ", and it cannot be removed. Remove it, and the settings can be "
                            "saved."};
        }
        if (state == HolderState::Stopped && now - stoppedSince >= Ms(kStoppedWaitMs))
            return {LockResult::Held, "Another program (process " + std::to_string(seen.pid) +
                                          ") holds it and is stopped."};
        if ((state == HolderState::Unknown && !nameless && now - sameSince >= Ms(kStoppedWaitMs)) ||
            now - start >= Ms(kLongestWaitMs))
            return {LockResult::Held, "Another program is writing it."};
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(4000));
    }
}

// A folder of one commit's own beside the store's file, where QSettings writes and the result is
// read back. Only its owner may enter it, so nothing in it is readable by anyone who cannot read
// the store, whatever modes QSettings gives its files. Its name carries this process's number
// and it is held as in use while the commit runs; removed with all it holds when the commit ends,
// and one left by a killed commit is removed by a later one.
class WorkFolder {
  public:
    // False with the cause when no folder can be made.
    bool Make(const std::string& target, std::string& cause) {
        static std::atomic<unsigned> counter{0};
        static thread_local std::mt19937 rng{std::random_device{}()};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string path = (Folder(target) / Prefix(target)).string() +
                                     std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                                     "-" + std::to_string(rng() % 1000000);
            if (::mkdir(path.c_str(), 0700) == 0) {
                path_ = path;
                held_ = HoldAsInUse(path_);
                return true;
            }
            if (errno != EEXIST) break;
        }
        cause = std::strerror(errno);
        return false;
    }
    ~WorkFolder() {
        if (held_ >= 0) ::close(held_);
        if (!path_.empty()) RemoveFolderOfFiles(path_);
    }
    QString File(const char* name) const {
        return QFile::decodeName(QByteArray::fromStdString(path_)) + QLatin1Char('/') +
               QLatin1String(name);
    }

    // Removes what killed commits left beside `target`, told by whole names that carry the
    // number of a process that is gone: work folders, and the loose copies that earlier versions
    // of the program wrote there (".<name>.<pid>-<n>.new", ".check", ".new.lock", and the
    // checked writer's "..<name>.<pid>-<n>.new.tmp<pid>-<n>-<n>"). Those versions cut long names,
    // so theirs are looked for only where the name was kept whole. The checked writer's copies
    // of the store itself go with the store's final write, which clears them.
    static void RemoveLeftovers(const std::string& target) {
        const std::string work = Prefix(target);
        const std::string base = std::filesystem::path(target).filename().string();
        const std::string loose = "." + base + ".";
        const bool looseWhole = base.size() <= 100;
        RemoveOwnLeftovers(Folder(target).string(), [&](std::string_view name) -> Leftover {
            std::string_view rest;
            if (name.substr(0, work.size()) == work &&
                NumberedRuns(name.substr(work.size()), 3, &rest) && rest.empty())
                return {LeftoverKind::Folder, ProcessNumber(name.substr(work.size()))};
            if (!looseWhole) return {};
            if (name.substr(0, loose.size()) == loose &&
                NumberedRuns(name.substr(loose.size()), 2, &rest) &&
                (rest == ".new" || rest == ".check" || rest == ".new.lock"))
                return {LeftoverKind::File, ProcessNumber(name.substr(loose.size()))};
            const std::string_view copy = name.substr(std::min<size_t>(1, name.size()));
            if (name.substr(0, 1) == "." && copy.substr(0, loose.size()) == loose &&
                NumberedRuns(copy.substr(loose.size()), 2, &rest) &&
                rest.substr(0, 8) == ".new.tmp" && copy.size() - rest.size() + 4 <= 120) {
                std::string_view tail;
                if (NumberedRuns(rest.substr(8), 3, &tail) && tail.empty())
                    return {LeftoverKind::File, ProcessNumber(rest.substr(8))};
            }
            return {};
        });
    }

  private:
    static std::filesystem::path Folder(const std::string& target) {
        const std::filesystem::path folder = std::filesystem::path(target).parent_path();
        return folder.empty() ? std::filesystem::path(".") : folder;
    }
    // The start of a work folder's name: after it, "<pid>-<counter>-<random>".
    static std::string Prefix(const std::string& target) {
        return TempNameStart(std::filesystem::path(target).filename().string(), "saving-");
    }

    std::string path_;
    int held_ = -1;
};

// One write of the store; Commit saves the values set and reports a failed write.
//
// QSettings makes the file's text, so the store keeps its format and every key the program does
// not own stays as QSettings writes it, but its own write cannot be trusted: a write that fails at
// its last flush (a full disk, a file-size limit) still replaces the file, cut, and reports
// nothing. So the store is copied into a private work folder, the values are set and synced
// there, the file is read back afresh, checked whole and for the program's values, and only then
// do its bytes replace the store, through the checked writer. A failure at any step leaves the
// store as it was, and nothing is left beside it.
class StoreWriter {
  public:
    explicit StoreWriter(const QString& path) : path_(path) {}

    void Int(const char* key, const QString& name, int32_t v) {
        values_.emplace_back(Key(key, name), static_cast<int>(v));
    }
    void Bool(const char* key, const QString& name, bool v) {
        values_.emplace_back(Key(key, name), v ? 1 : 0);
    }
    void String(const char* key, const QString& name, const std::string& v) {
        values_.emplace_back(Key(key, name), QString::fromStdString(v));
    }

    void Commit() {
        const QFileInfo store(path_);
        if (!QDir().mkpath(store.absolutePath())) Fail("Its folder could not be created.");
        std::string target;
        try {
            target = WriteTarget(QFile::encodeName(store.absoluteFilePath()).toStdString());
        } catch (const FileWriteError& e) {
            Fail(e.Cause());
        }
        // A FIFO would hold the read below for good, and a device's would never end; a folder
        // cannot be replaced by a file. None of them is a store a save should replace.
        const std::string kind = NotAFileKind(target, /*followLinks=*/true);
        if (!kind.empty()) Fail("It is " + kind + ", not a settings file.");
        // One lock for the file itself, by whichever path or link each window reached it. A lock
        // that cannot even be tried (no room for its file) goes unused: the write below meets
        // the same trouble and names it.
        const QString lockPath = QFile::decodeName(QByteArray::fromStdString(target + ".lock"));
        QLockFile lock(lockPath);
        const LockResult locked = TakeLock(lock, lockPath);
        if (locked.outcome == LockResult::Held || locked.outcome == LockResult::Broken)
            Fail(locked.why);
        WorkFolder::RemoveLeftovers(target);

        std::string before;
        struct stat old {};
        const bool existed = ::stat(target.c_str(), &old) == 0;
        if (existed) {
            const std::string why = ReadStore(target, before);
            if (!why.empty()) Fail(why);
        }

        std::string cause;
        std::string bytes;
        {
            WorkFolder work;
            if (!work.Make(target, cause) || !Stage(work, target, before, bytes, cause))
                Fail(cause);
        }
        try {
            WriteFileAtomically(target, bytes);
        } catch (const FileWriteError& e) {
            Fail(e.Cause());
        }
        if (existed) KeepTimesApart(old);
    }

  private:
    // The bytes of the store at `path` in `bytes`, or the system's reason why not. Opened without
    // waiting, and read only as a regular file, whatever took its place since it was looked at.
    static std::string ReadStore(const std::string& path, std::string& bytes) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        std::string why;
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            why = std::strerror(errno);
        else if (!S_ISREG(st.st_mode))
            why = "It is no longer a regular file.";
        char block[1 << 16];
        while (why.empty()) {
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) why = std::strerror(errno);
            if (n <= 0) break;
            bytes.append(block, static_cast<size_t>(n));
        }
        ::close(fd);
        return why;
    }

    static QString Key(const char* key, const QString& name) {
        return QLatin1String(key) + QLatin1Char('/') + name;
    }

    // Makes the new store's bytes in `bytes`: the old store's text `before` with this writer's
    // values set, as QSettings writes it, read back whole. False with the cause when not.
    bool Stage(const WorkFolder& work, const std::string& target, const std::string& before,
               std::string& bytes, std::string& cause) const {
        const QString written = work.File("new");
        const QString checked = work.File("check");
        try {
            WriteFileAtomically(written.toStdString(), before, WriteDurability::WorkingCopy);
        } catch (const FileWriteError& e) {
            cause = e.Cause();
            return false;
        }
        // QSettings' write replaces that copy when it ends and frees its room: a second name
        // keeps it, so the disk is as full while the write is checked as while it was made.
        const QByteArray kept = QFile::encodeName(work.File("kept"));
        ::link(QFile::encodeName(written).constData(), kept.constData());
        bool synced = false;
        const FileSizeSignals signalsBefore = FileSizeSignalsSoFar();
        {
            QSettings st(written, QSettings::IniFormat);
            for (const auto& [key, value] : values_) st.setValue(key, value);
            st.sync();
            // A FormatError stays from reading a damaged store, which this write replaces; only
            // an AccessError means the write itself failed.
            synced = st.status() != QSettings::AccessError;
        }
        const FileSizeSignals signalsAfter = FileSizeSignalsSoFar();
        const bool signalled = signalsAfter.counted && signalsAfter.count != signalsBefore.count;
        // QSettings keeps what it wrote in a cache of files by name: under a new name the file
        // is read from the disk.
        if (synced && !QFile::rename(written, checked)) synced = false;
        QFile file(synced ? checked : written);
        QByteArray text;
        bool read = file.open(QIODevice::ReadOnly);
        if (read) text = file.readAll();
        read = read && file.error() == QFileDevice::NoError;
        const size_t got = static_cast<size_t>(text.size());
        if (synced && read) {
            cause = CutShort(checked, got, signalled || !signalsAfter.counted);
            if (!cause.empty()) return false;
            if (!OwnValuesReadBack(checked)) {
                cause = "The settings read back otherwise than they were written.";
                return false;
            }
            bytes = text.toStdString();
            return true;
        }
        // QSettings said it failed, without a word of why.
        if (signalled) {
            cause = std::strerror(EFBIG);
            return false;
        }
        cause = WriteFailureCause(target, std::max(got, ApproximateSize(before)) + 1, false);
        if (!cause.empty()) return false;
        if (!read)
            cause = file.errorString().toStdString();
        else
            cause = "The settings could not be written.";
        return false;
    }

    // Why the `got` bytes of `written`, which QSettings wrote and called a success, may be a cut
    // of its text, or empty when they are not. Its last write is not checked: past the file-size
    // limit, or the room on the disk, the file ends there and nothing is said. A cut at the limit
    // ends exactly at it, after a write that crossed it (`crossed`: a file-size signal came, or
    // none could be counted). A cut for want of room (a full disk, a quota) ends where the last
    // block the disk gave ends, and since then only QSettings' lock file has given a block back:
    // a block and a byte more (two blocks from that end), added while the copies take the room
    // they took during the write, show whether the disk had room to spare. They are never
    // flushed, and go with the copy.
    static std::string CutShort(const QString& written, size_t got, bool crossed) {
        rlimit limit{};
        size_t room = std::numeric_limits<size_t>::max();
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            if (got >= limit.rlim_cur) return crossed ? std::strerror(EFBIG) : std::string();
            room = static_cast<size_t>(limit.rlim_cur) - got;
        }
        const int fd = ::open(QFile::encodeName(written).constData(),
                              O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        struct stat st {};
        const size_t block =
            ::fstat(fd, &st) == 0 && st.st_blksize > 0 ? static_cast<size_t>(st.st_blksize) : 4096;
        // Line ends only: the copy still reads as the same settings. Not past the size limit,
        // which would name the limit for what the disk did.
        const std::string more(std::min(std::min<size_t>(block, size_t{1} << 20) + 1, room), '\n');
        std::string cause;
        for (size_t done = 0; done < more.size() && cause.empty();) {
            const ssize_t n = ::write(fd, more.data() + done, more.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                cause = std::strerror(errno);
            else if (n == 0)
                cause = "The disk accepted no more data.";
            else
                done += static_cast<size_t>(n);
        }
        if (::close(fd) != 0 && cause.empty()) cause = std::strerror(errno);
        return cause;
    }

    // About what QSettings writes for `before` with this writer's values set.
    size_t ApproximateSize(const std::string& before) const {
        size_t bytes = before.size();
        for (const auto& [key, value] : values_)
            bytes +=
                static_cast<size_t>(key.toUtf8().size() + value.toString().toUtf8().size()) + 2;
        return bytes;
    }

    // Whether every value this writer set reads back from the file at `path` as the text it was
    // written as. Keys of others may read back otherwise: QSettings does not read every value as
    // it writes it.
    bool OwnValuesReadBack(const QString& path) const {
        const QSettings back(path, QSettings::IniFormat);
        for (const auto& [key, value] : values_) {
            const QVariant v = back.value(key);
            if (v.typeId() != QMetaType::QString || v.toString() != value.toString()) return false;
        }
        return true;
    }

    // QSettings trusts a file it has read while its size and modification time (to the
    // millisecond) stay the same. A store rewritten within the same millisecond at the same size
    // would read as the old one, so the new file is dated at least a millisecond after the old.
    void KeepTimesApart(const struct stat& old) const {
        const QByteArray name = QFile::encodeName(path_);
        struct stat now {};
        if (::stat(name.constData(), &now) != 0) return;
        auto ms = [](const timespec& t) { return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000; };
        if (ms(now.st_mtim) > ms(old.st_mtim)) return;
        const int64_t later = ms(old.st_mtim) + 1;
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(later / 1000);
        times[1].tv_nsec = static_cast<long>(later % 1000) * 1000000;
        ::utimensat(AT_FDCWD, name.constData(), times, 0);
    }

    [[noreturn]] void Fail(const std::string& cause) const {
        std::string text = "The settings could not be saved: the file \"" +
                           QDir::toNativeSeparators(path_).toStdString() + "\" cannot be written.";
        if (!cause.empty()) text += "\n" + cause;
        throw UserError(text);
    }

    QString path_;
    std::vector<std::pair<QString, QVariant>> values_;
};

void PutLayout(StoreWriter& w, const Session& s, const LayoutSettings& layout) {
    w.String(kFileKey, QStringLiteral("Last_File"), s.App.LastFile);
    w.Int(kFileKey, QStringLiteral("Panel"), layout.panelWidth);
    w.Int(kFileKey, QStringLiteral("StringGrid2.Height"), layout.stringGrid2Height);
}

void PutUserFunctions(StoreWriter& w, const UserFunctionCollection& uf) {
    const int32_t top = ClampedUserFuncTop(uf);
    w.Int(kFunctionsKey, QStringLiteral("liczba_user"), top);
    for (int i = 6; i <= top; ++i)
        w.String(kFunctionsKey, Numbered("funkcja_user", i), uf.UserFuncs[static_cast<size_t>(i)]);
}

void PutSettings(StoreWriter& w, const Session& s) {
    const SearchSettings& set = s.Settings;
    const AppState& app = s.App;
    const char sep = app.DecimalSep;
    const int recentCount = std::clamp(app.RecentCount, 0, kMaxRecentFiles);
    const char* k = kFileKey;
    w.String(k, QStringLiteral("alfa"), FormatFixed(set.Alpha, 2, sep));
    w.String(k, QStringLiteral("Test_procent"), FormatFixed(set.TestFraction, 4, sep));
    w.Bool(k, QStringLiteral("Test_Random"), set.TestRandom);
    w.Int(k, QStringLiteral("dokladnosc"), set.SearchOption);
    w.Bool(k, QStringLiteral("loglin"), set.LogLinear);
    w.Bool(k, QStringLiteral("Test_check"), set.TestSetMode);
    w.Bool(k, QStringLiteral("VIF_check"), set.OptComputeVIF);
    w.Bool(k, QStringLiteral("Logs_Check"), set.OptWriteLog);
    w.Bool(k, QStringLiteral("Add_open"), set.AddCombinations);
    w.Int(k, QStringLiteral("ilosc"), recentCount);
    w.Int(k, QStringLiteral("l_sek"), set.FirstPhaseSeconds);
    w.Int(k, QStringLiteral("Search_Type"), set.SecondPhaseAlgorithm);
    w.Bool(k, QStringLiteral("VIF_Search"), set.OptVIFLimit);
    w.String(k, QStringLiteral("VIF_Value"), FormatFixed(set.VIFLimit, 2, sep));
    w.Int(k, QStringLiteral("ZeroB_Index"), set.MinCoefIndex);
    w.Int(k, QStringLiteral("state"), app.MainWindowState);
    w.Int(k, QStringLiteral("okno_left"), app.MainWindowBounds[0]);
    w.Int(k, QStringLiteral("okno_top"), app.MainWindowBounds[1]);
    w.Int(k, QStringLiteral("okno_width"), app.MainWindowBounds[2]);
    w.Int(k, QStringLiteral("okno_height"), app.MainWindowBounds[3]);
    w.Int(k, QStringLiteral("zakres_search"), set.PowerOnlyCodeLimit);
    w.Int(k, QStringLiteral("threadcount"), set.ThreadCount);
    for (int i = 1; i <= recentCount; ++i)
        w.String(k, Numbered("Plik", i), app.RecentFiles[static_cast<size_t>(i - 1)]);
}

// The value when it lies within low..high (each end open unless said otherwise), else nothing.
std::optional<double> InRange(std::optional<double> v, double low, double high,
                              bool closedLow = false, bool closedHigh = false) {
    if (!v) return std::nullopt;
    const bool aboveLow = closedLow ? *v >= low : *v > low;
    const bool belowHigh = closedHigh ? *v <= high : *v < high;
    if (!aboveLow || !belowHigh) return std::nullopt;
    return v;
}

float FloatOr(std::optional<double> v, float def) {
    if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return def;
    return static_cast<float>(*v);
}

}  // namespace

bool IsSettingsFile(const QString& path) {
    return NotAFileKind(QFile::encodeName(path).toStdString(), /*followLinks=*/true).empty();
}

SettingsStore::SettingsStore(QString iniPath) : path_(std::move(iniPath)) {}

QString SettingsStore::DefaultPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QLatin1Char('/') + QLatin1String(kAppName) + QLatin1Char('/') +
           QLatin1String(kAppTitle) + QStringLiteral(".conf");
}

LayoutSettings SettingsStore::LoadLayoutSettings(Session& s, int windowWidth,
                                                 int panel13Height) const {
    LayoutSettings layout;
    layout.panelWidth = RoundHalfEven(0.6L * static_cast<long double>(windowWidth));
    layout.stringGrid2Height = RoundHalfEven(0.5f * static_cast<float>(panel13Height));

    const StoreReader r(path_, kFileKey);
    if (!r.KeyExists()) {
        s.App.LastFile.clear();
        return layout;
    }
    layout.fromStore = true;
    s.App.LastFile = r.String(QStringLiteral("Last_File")).value_or(std::string());
    // A pane of no size could not be dragged open again.
    layout.panelWidth = r.IntIn(QStringLiteral("Panel"), layout.panelWidth, 1, QWIDGETSIZE_MAX);
    layout.stringGrid2Height =
        r.IntIn(QStringLiteral("StringGrid2.Height"), layout.stringGrid2Height, 1, QWIDGETSIZE_MAX);
    return layout;
}

void SettingsStore::LoadSettings(Session& s, int windowWidth, int windowHeight) const {
    SearchSettings& set = s.Settings;
    AppState& app = s.App;
    const char sep = app.DecimalSep;
    const StoreReader r(path_, kFileKey);
    if (!r.KeyExists()) app.LastFile.clear();

    // Every value is taken only within the range the program can work with (the ranges of the
    // dialogs that set it); anything else, e.g. a hand-edited or damaged store, reads as missing.
    // A search option outside 0..6 would otherwise leave the equations without variable names.
    set.Alpha = InRange(r.Number(QStringLiteral("alfa"), sep), 0.0, 1.0).value_or(0.05);
    set.TestFraction = FloatOr(InRange(r.Number(QStringLiteral("Test_procent"), sep), 0.0, 1.0,
                                       /*closedLow=*/true),
                               0.25f);
    set.SearchOption = r.IntIn(QStringLiteral("dokladnosc"), 0, 0, 6);
    set.LogLinear = r.Bool(QStringLiteral("loglin"), false);
    set.TestSetMode = r.Bool(QStringLiteral("Test_check"), false);
    set.TestRandom = r.Bool(QStringLiteral("Test_Random"), true);
    set.OptComputeVIF = r.Bool(QStringLiteral("VIF_check"), true);
    set.OptWriteLog = r.Bool(QStringLiteral("Logs_Check"), false);
    set.AddCombinations = r.Bool(QStringLiteral("Add_open"), false);
    set.FirstPhaseSeconds = r.IntIn(QStringLiteral("l_sek"), 15, 0, kMaxFirstPhaseSeconds);
    set.SecondPhaseAlgorithm = r.IntIn(QStringLiteral("Search_Type"), 1, 0, 2);
    app.RecentCount = std::clamp(r.Int(QStringLiteral("ilosc"), 0), 0, kMaxRecentFiles);

    // A recent file of another type would otherwise have no default at all; it reads as empty
    // and, like a missing one, gets no menu item.
    for (int i = 1; i <= app.RecentCount; ++i)
        app.RecentFiles[static_cast<size_t>(i - 1)] =
            r.String(Numbered("Plik", i)).value_or(std::string());

    set.OptVIFLimit = r.Bool(QStringLiteral("VIF_Search"), false);
    // A limit of 0 or below would refuse every model.
    set.VIFLimit = FloatOr(InRange(r.Number(QStringLiteral("VIF_Value"), sep), 0.0, kMaxVIFLimit,
                                   /*closedLow=*/false, /*closedHigh=*/true),
                           5.0f);
    // The pool clamps again where the threads start; bounding it here as well keeps per-worker
    // arrays and the settings dialog's spin box away from a negative or absurd count.
    set.ThreadCount =
        ThreadPool::ClampThreadCount(r.Int(QStringLiteral("threadcount"), GetProcessorCount()));
    set.MinCoefIndex = std::clamp(r.Int(QStringLiteral("ZeroB_Index"), 4), 0, kMaxMinCoefIndex);
    app.MainWindowState = r.IntIn(QStringLiteral("state"), 1, 0, 3);
    app.MainWindowBounds[0] = r.Int(QStringLiteral("okno_left"), 0);
    app.MainWindowBounds[1] = r.Int(QStringLiteral("okno_top"), 0);
    // A window of no size cannot be seen, let alone resized back.
    app.MainWindowBounds[2] =
        r.IntIn(QStringLiteral("okno_width"), windowWidth, 1, QWIDGETSIZE_MAX);
    app.MainWindowBounds[3] =
        r.IntIn(QStringLiteral("okno_height"), windowHeight, 1, QWIDGETSIZE_MAX);
    // -1 (off), or the power-only code limit of the settings dialog: 2 for option 5, else 5.
    const int32_t powerOnly = r.Int(QStringLiteral("zakres_search"), -1);
    set.PowerOnlyCodeLimit = powerOnly == -1 || powerOnly == 2 || powerOnly == 5 ? powerOnly : -1;

    // A stored zero (an alpha below 0.005 is written "0.00") would make every test meaningless.
    if (set.Alpha == 0) set.Alpha = 0.05;
    if (set.TestFraction == 0) set.TestFraction = 0.25f;
    // Only the index is stored; the settings dialog derives the value the same way.
    set.MinCoefValue = MinCoefValueForIndex(set.MinCoefIndex);
}

void SettingsStore::LoadUserFunctions(Session& s) const {
    UserFunctionCollection& uf = s.UserFunctions;
    const StoreReader r(path_, kFunctionsKey);
    // Below 5 only the six fixed formulas remain; above 405 the collection has no room.
    uf.UserFuncTop =
        std::clamp(r.Int(QStringLiteral("liczba_user"), 10), kUserFuncTopMin, kUserFuncTopMax);
    for (int i = 6; i <= uf.UserFuncTop; ++i) {
        // A value of another type leaves the slot as it was.
        if (auto formula = r.String(Numbered("funkcja_user", i)))
            uf.UserFuncs[static_cast<size_t>(i)] = std::move(*formula);
    }
    InitUserFunctionSlots(uf);
}

void SettingsStore::SaveLayoutSettings(const Session& s, const LayoutSettings& layout) const {
    StoreWriter w(path_);
    PutLayout(w, s, layout);
    w.Commit();
}

void SettingsStore::SaveUserFunctions(const Session& s) const {
    SaveUserFunctions(s.UserFunctions);
}

void SettingsStore::SaveUserFunctions(const UserFunctionCollection& uf) const {
    StoreWriter w(path_);
    PutUserFunctions(w, uf);
    w.Commit();
}

void SettingsStore::SaveSettings(const Session& s) const {
    StoreWriter w(path_);
    PutSettings(w, s);
    w.Commit();
}

void SettingsStore::SaveAll(const Session& s, const LayoutSettings* layout,
                            const UserFunctionCollection* functions) const {
    StoreWriter w(path_);
    if (layout) PutLayout(w, s, *layout);
    if (functions) PutUserFunctions(w, *functions);
    PutSettings(w, s);
    w.Commit();
}

}  // namespace velmora
