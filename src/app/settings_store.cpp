#include "app/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cpu_info.h"
#include "catalogue/user_formulas.h"
#include "data/atomic_file.h"
#include "data/errors.h"
#include "data/number_text.h"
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
    StoreReader(const QString& path, const char* key) : st_(path, QSettings::IniFormat) {
        st_.beginGroup(QLatin1String(key));
        exists_ = !st_.childKeys().isEmpty() || !st_.childGroups().isEmpty();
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
        if (!st_.contains(name)) return std::string();
        QString text;
        if (!Text(name, text)) return std::nullopt;
        return text.toStdString();
    }

  private:
    // The text a value holds. The file holds only text, but values written earlier in this
    // process come back from QSettings' cache with the type they were written with, so plain
    // numbers count as their decimal text. Lists, byte arrays and geometry are another type.
    bool Text(const QString& name, QString& text) const {
        const QVariant v = st_.value(name);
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

    QSettings st_;
    bool exists_ = false;
};

// One key of the store opened for writing; Commit saves and reports a failed write.
//
// QSettings makes the file's text, so the store keeps its format, but its own write cannot be
// trusted: a write that fails at its last flush (a full disk, a file-size limit) still replaces
// the file, cut, and reports nothing. So the store is copied to a private file beside it, the
// values are set and synced there, that file is read back afresh and compared with what was
// meant, and only then do its bytes replace the store, through the checked writer. A failure at
// any step leaves the store as it was, and nothing is left beside it.
class StoreWriter {
  public:
    StoreWriter(const QString& path, const char* key) : path_(path), key_(QLatin1String(key)) {}

    void Int(const QString& name, int32_t v) { values_.emplace_back(name, static_cast<int>(v)); }
    void Bool(const QString& name, bool v) { values_.emplace_back(name, v ? 1 : 0); }
    void String(const QString& name, const std::string& v) {
        values_.emplace_back(name, QString::fromStdString(v));
    }

    void Commit() {
        const QFileInfo store(path_);
        if (!QDir().mkpath(store.absolutePath())) Fail("Its folder could not be created.");
        // Other programs of ours, and QSettings itself, write the store under this lock. It is
        // held for a moment only; one held longer is another program's trouble, not a reason to
        // keep this one waiting. A lock that cannot even be tried (no room for its file) goes
        // unused: the write below meets the same trouble and names it.
        QLockFile lock(path_ + QStringLiteral(".lock"));
        if (!lock.tryLock(kLockWaitMs) && lock.error() == QLockFile::LockFailedError)
            Fail("Another program is writing it.");

        std::string before;
        struct stat old {};
        const bool existed = ::stat(QFile::encodeName(path_).constData(), &old) == 0;
        if (existed) {
            QFile in(path_);
            if (!in.open(QIODevice::ReadOnly)) Fail(in.errorString().toStdString());
            const QByteArray bytes = in.readAll();
            if (in.error() != QFileDevice::NoError) Fail(in.errorString().toStdString());
            before = bytes.toStdString();
        }

        ScratchFiles scratch(store);
        std::string cause;
        std::string bytes;
        if (!Stage(scratch, before, bytes, cause)) Fail(cause);
        try {
            WriteFileAtomically(path_.toStdString(), bytes);
        } catch (const FileWriteError& e) {
            Fail(e.Cause());
        }
        if (existed) KeepTimesApart(old);
    }

  private:
    static constexpr int kLockWaitMs = 2000;

    // The private files of one commit, named so that no other commit or program uses them, and
    // removed (with QSettings' own lock beside them) whatever happens.
    class ScratchFiles {
      public:
        explicit ScratchFiles(const QFileInfo& store) {
            static std::atomic<unsigned> counter{0};
            const QString stem = QStringLiteral(".%1.%2-%3")
                                     .arg(store.fileName().left(100))
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(counter++);
            written = store.absoluteDir().filePath(stem + QStringLiteral(".new"));
            checked = store.absoluteDir().filePath(stem + QStringLiteral(".check"));
        }
        ~ScratchFiles() {
            for (const QString& f : {written, checked, written + QStringLiteral(".lock")})
                QFile::remove(f);
        }
        QString written;  // where QSettings writes
        QString checked;  // the same file under a name QSettings has not seen, to read it afresh
    };

    // Makes the new store's bytes in `bytes`: the old store's text `before` with this writer's
    // values set, as QSettings writes it, read back and found whole. False with the cause when not.
    bool Stage(const ScratchFiles& scratch, const std::string& before, std::string& bytes,
               std::string& cause) const {
        try {
            WriteFileAtomically(scratch.written.toStdString(), before);
        } catch (const FileWriteError& e) {
            cause = e.Cause();
            return false;
        }
        QMap<QString, QVariant> meant;
        bool synced = false;
        {
            QSettings st(scratch.written, QSettings::IniFormat);
            st.beginGroup(key_);
            for (const auto& [name, value] : values_) st.setValue(name, value);
            st.endGroup();
            st.sync();
            // A FormatError stays from reading a damaged store, which this write replaces; only
            // an AccessError means the write itself failed.
            synced = st.status() != QSettings::AccessError;
            for (const QString& k : st.allKeys()) meant.insert(k, st.value(k));
        }
        // QSettings keeps what it wrote in a cache of files by name: under a new name the file
        // is read from the disk.
        if (synced && !QFile::rename(scratch.written, scratch.checked)) synced = false;
        QFile file(synced ? scratch.checked : scratch.written);
        QByteArray written;
        if (file.open(QIODevice::ReadOnly)) written = file.readAll();
        if (synced && file.error() == QFileDevice::NoError && SameValues(meant, scratch.checked)) {
            bytes = written.toStdString();
            return true;
        }
        // Cut short without a word: writing one byte more than it holds shows what stopped it.
        cause = WriteFailureCause(path_.toStdString(), static_cast<size_t>(written.size()) + 1);
        if (cause.empty()) cause = "The settings could not be written in full.";
        return false;
    }

    // Whether the file at `path` holds exactly the keys and values in `meant`. Values set in
    // this process are numbers where the file has their text.
    static bool SameValues(const QMap<QString, QVariant>& meant, const QString& path) {
        const QSettings back(path, QSettings::IniFormat);
        const QStringList keys = back.allKeys();
        if (keys.size() != meant.size()) return false;
        for (const QString& k : keys) {
            const auto it = meant.constFind(k);
            if (it == meant.constEnd()) return false;
            const QVariant v = back.value(k);
            if (v != *it && !(v.typeId() == QMetaType::QString && it->canConvert<QString>() &&
                              v.toString() == it->toString()))
                return false;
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
    QString key_;
    std::vector<std::pair<QString, QVariant>> values_;
};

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
    StoreWriter w(path_, kFileKey);
    w.String(QStringLiteral("Last_File"), s.App.LastFile);
    w.Int(QStringLiteral("Panel"), layout.panelWidth);
    w.Int(QStringLiteral("StringGrid2.Height"), layout.stringGrid2Height);
    w.Commit();
}

void SettingsStore::SaveUserFunctions(const Session& s) const {
    SaveUserFunctions(s.UserFunctions);
}

void SettingsStore::SaveUserFunctions(const UserFunctionCollection& uf) const {
    const int32_t top = ClampedUserFuncTop(uf);
    StoreWriter w(path_, kFunctionsKey);
    w.Int(QStringLiteral("liczba_user"), top);
    for (int i = 6; i <= top; ++i)
        w.String(Numbered("funkcja_user", i), uf.UserFuncs[static_cast<size_t>(i)]);
    w.Commit();
}

void SettingsStore::SaveSettings(const Session& s) const {
    const SearchSettings& set = s.Settings;
    const AppState& app = s.App;
    const char sep = app.DecimalSep;
    const int recentCount = std::clamp(app.RecentCount, 0, kMaxRecentFiles);

    StoreWriter w(path_, kFileKey);
    w.String(QStringLiteral("alfa"), FormatFixed(set.Alpha, 2, sep));
    w.String(QStringLiteral("Test_procent"), FormatFixed(set.TestFraction, 4, sep));
    w.Bool(QStringLiteral("Test_Random"), set.TestRandom);
    w.Int(QStringLiteral("dokladnosc"), set.SearchOption);
    w.Bool(QStringLiteral("loglin"), set.LogLinear);
    w.Bool(QStringLiteral("Test_check"), set.TestSetMode);
    w.Bool(QStringLiteral("VIF_check"), set.OptComputeVIF);
    w.Bool(QStringLiteral("Logs_Check"), set.OptWriteLog);
    w.Bool(QStringLiteral("Add_open"), set.AddCombinations);
    w.Int(QStringLiteral("ilosc"), recentCount);
    w.Int(QStringLiteral("l_sek"), set.FirstPhaseSeconds);
    w.Int(QStringLiteral("Search_Type"), set.SecondPhaseAlgorithm);
    w.Bool(QStringLiteral("VIF_Search"), set.OptVIFLimit);
    w.String(QStringLiteral("VIF_Value"), FormatFixed(set.VIFLimit, 2, sep));
    w.Int(QStringLiteral("ZeroB_Index"), set.MinCoefIndex);
    w.Int(QStringLiteral("state"), app.MainWindowState);
    w.Int(QStringLiteral("okno_left"), app.MainWindowBounds[0]);
    w.Int(QStringLiteral("okno_top"), app.MainWindowBounds[1]);
    w.Int(QStringLiteral("okno_width"), app.MainWindowBounds[2]);
    w.Int(QStringLiteral("okno_height"), app.MainWindowBounds[3]);
    w.Int(QStringLiteral("zakres_search"), set.PowerOnlyCodeLimit);
    w.Int(QStringLiteral("threadcount"), set.ThreadCount);
    for (int i = 1; i <= recentCount; ++i)
        w.String(Numbered("Plik", i), app.RecentFiles[static_cast<size_t>(i - 1)]);
    w.Commit();
}

}  // namespace velmora
