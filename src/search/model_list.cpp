#include "search/model_list.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "catalogue/base_funcs.h"
#include "catalogue/walked_text.h"
#include "data/drawn_name.h"
#include "data/number_text.h"
#include "engine/fit_model.h"
#include "engine/vif.h"

namespace velmora {

namespace {

char logSeparator(const Session& s) { return s.App.DecimalSep == '.' ? ',' : ';'; }

// "YYYY/MM/DD hh:nn:ss:zzz" in local time.
std::string logTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d:%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

// How long a line waits for another program's lock on the log. A program stopped while it
// writes a line (Ctrl+Z, a debugger) holds the lock until it goes on, and the window that waits
// for it is frozen meanwhile.
constexpr std::chrono::milliseconds kLogLockWait{1000};

// The log files on which a line gave up waiting for the lock. Later lines on such a file try the
// lock once without waiting, until one of them gets it: a run whose log stays held loses one
// wait, not one for every model. Shared by every window of the program.
struct LogFileId {
    dev_t dev;
    ino_t ino;
    auto operator<=>(const LogFileId&) const = default;
};
struct HeldLogs {
    std::mutex mutex;
    std::set<LogFileId> files;
};
// Never destroyed: a window may still log while the program ends.
HeldLogs& heldLogs() {
    static HeldLogs* const held = new HeldLogs;
    return *held;
}

bool lockLog(int fd, const struct stat& file) {
    using Clock = std::chrono::steady_clock;
    const LogFileId id{file.st_dev, file.st_ino};
    HeldLogs& held = heldLogs();
    bool wait;
    {
        std::lock_guard guard(held.mutex);
        wait = held.files.count(id) == 0;
    }
    const Clock::time_point deadline = Clock::now() + kLogLockWait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        const Clock::time_point now = Clock::now();
        if (!wait || now >= deadline) {
            std::lock_guard guard(held.mutex);
            held.files.insert(id);
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds{20});
    }
    // Whichever line gets the lock, the file is no longer held: the next lines wait as usual.
    std::lock_guard guard(held.mutex);
    held.files.erase(id);
    return true;
}

// Whether the log's last byte, at `size`, is a line end. A program killed in the middle of a
// line leaves the line without one.
bool endsWithLineEnd(int fd, off_t size, bool& ends) {
    char last = '\n';
    ssize_t n;
    while ((n = ::pread(fd, &last, 1, size - 1)) < 0 && errno == EINTR) {
    }
    ends = last == '\n';
    return n == 1;
}

// Hands a line to the log file in writes of up to a megabyte. A write that fails ends the line:
// later pieces are dropped and Finish reports the failure.
class LogFileSink final : public TextSink {
  public:
    explicit LogFileSink(int fd) : fd_(fd) {}
    void Write(std::string_view piece) override {
        if (failed_) return;
        if (buffer_.size() + piece.size() > kBufferBytes) {
            flush();
            if (piece.size() >= kBufferBytes) {
                writeAll(piece);
                return;
            }
        }
        buffer_ += piece;
    }
    bool Finish() {
        flush();
        return !failed_;
    }

  private:
    static constexpr size_t kBufferBytes = size_t{1} << 20;

    void flush() {
        writeAll(buffer_);
        buffer_.clear();
    }
    void writeAll(std::string_view text) {
        while (!text.empty() && !failed_) {
            const ssize_t n = ::write(fd_, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                return;
            }
            text.remove_prefix(static_cast<size_t>(n));
        }
    }

    int fd_;
    std::string buffer_;
    bool failed_ = false;
};

}  // namespace

std::string ModelDescription(const Session& s) {
    const CurrentModel& m = s.Model;
    const FitStatistics& st = s.Stats;
    const char sep = s.App.DecimalSep;
    std::string d;
    for (int32_t i = m.FirstCoef; i <= m.CoefCount; ++i)
        d += "a" + std::to_string(i - 1) + " = " +
             FormatGeneral(m.Coef[static_cast<size_t>(i)], 15, sep) + ", ";
    const Real multipleR = static_cast<Real>(std::sqrt(static_cast<double>(st.RSquare)));
    d += " R Square = " + FormatStat(st.RSquare, sep);
    d += ", Adj. R Square = " + FormatStat(st.AdjRSquare, sep);
    d += ", Pearson\u2019s R = " + FormatStat(st.PearsonR, sep);
    d += ", Multiple R = " + FormatStat(multipleR, sep);
    d += ", Standard Error SE = " + FormatStat(st.StdErrorSE, sep);
    d += ", RMSE = " + FormatStat(st.RMSE, sep);
    d += ", RRMSE = " + FormatStat(st.RRMSE, sep);
    d += ", F computed = " + FormatStat(st.FComputed, sep);
    const bool vifShown = s.Settings.OptComputeVIF && st.VIFMax != -1;
    d += ", VIF (max) = " + (vifShown ? FormatStat(st.VIFMax, sep) : std::string("N/A"));
    if (s.Settings.TestSetMode) d += ", Test/Dataset RMSE: " + FormatStat(st.TestDataRatio, sep);
    return d;
}

int32_t AppendListEntry(ModelList& l, int32_t coefCount, size_t slots) {
    const int32_t m = ++l.ModelCount;
    const size_t entries = static_cast<size_t>(m) + 1;
    const size_t terms = static_cast<size_t>(coefCount) + 2;
    l.AppendTerms(static_cast<size_t>(m), terms, slots);
    l.ListMaxCoefCount = std::max(l.ListMaxCoefCount, coefCount + 1);
    l.ListMetric.resize(entries, 0);
    l.ListRMSE.resize(entries, 0);
    l.ListFirstCoef.resize(entries, 0);
    l.ListDescription.resize(entries);
    l.TermVar(0, 0, static_cast<size_t>(m)) = coefCount;
    return m;
}

ListMark MarkList(const ModelList& l) {
    return {.ModelCount = l.ModelCount,
            .ListMaxCoefCount = l.ListMaxCoefCount,
            .ModelId = l.ModelId,
            .termBlocks = l.ListTermVars.blocks(),
            .funcBlocks = l.ListTermFuncs.blocks(),
            .lockBlocks = l.ListTermLocked.blocks(),
            .metrics = l.ListMetric.size(),
            .rmses = l.ListRMSE.size(),
            .firstCoefs = l.ListFirstCoef.size(),
            .descriptions = l.ListDescription.size()};
}

void CutListBack(ModelList& l, const ListMark& mark) noexcept {
    l.ModelCount = mark.ModelCount;
    l.ListMaxCoefCount = mark.ListMaxCoefCount;
    l.ModelId = mark.ModelId;
    l.ListTermVars.truncate(mark.termBlocks);
    l.ListTermFuncs.truncate(mark.funcBlocks);
    l.ListTermLocked.truncate(mark.lockBlocks);
    auto cut = [](auto& v, size_t n) {
        if (v.size() > n) v.erase(v.begin() + static_cast<std::ptrdiff_t>(n), v.end());
    };
    cut(l.ListMetric, mark.metrics);
    cut(l.ListRMSE, mark.rmses);
    cut(l.ListFirstCoef, mark.firstCoefs);
    cut(l.ListDescription, mark.descriptions);
}

void AddModelToList(Session& s, ThreadPool& pool, const VifInterrupt& polling) {
    FitModel(s, true, false);
    if (polling.pump) polling.pump();
    if (s.Settings.OptComputeVIF) {
        // Esc may come in the pump: it ends the search after this entry, never its VIFs.
        VifInterrupt pumpOnly = polling;
        pumpOnly.abort = nullptr;
        ComputeVIFs(s, pool, pumpOnly);
    }

    ModelList& l = s.List;
    const CurrentModel& cm = s.Model;
    const int32_t P = cm.CoefCount;
    const size_t slots = static_cast<size_t>(s.Data.ColCount) + 2;
    const int32_t m = AppendListEntry(l, P, slots);
    const size_t mm = static_cast<size_t>(m);
    l.ListMetric[mm] = s.Settings.TestSetMode ? s.Stats.TestDataRatio : s.Stats.PearsonR;
    l.ListFirstCoef[mm] = cm.FirstCoef;
    l.ListRMSE[mm] = s.Stats.RMSE;
    const size_t copySlots = std::min({slots, cm.TermVars.cols(), cm.TermFuncs.cols()});
    for (int32_t k = 1; k <= P; ++k)
        for (size_t j = 0; j < copySlots; ++j) {
            l.TermVar(static_cast<size_t>(k), j, mm) = cm.TermVars(static_cast<size_t>(k), j);
            l.TermFunc(static_cast<size_t>(k), j, mm) = cm.TermFuncs(static_cast<size_t>(k), j);
        }
    for (int32_t k = 2; k <= P; ++k)
        l.TermLocked(static_cast<size_t>(k), mm) = static_cast<size_t>(k) < cm.TermLocked.size()
                                                       ? cm.TermLocked[static_cast<size_t>(k)]
                                                       : 0;
    l.ListDescription[mm] = ModelDescription(s);

    if (s.Settings.OptWriteLog && !s.App.LogFileName.empty())
        AppendToModelLog(s.App.LogFileName, ModelLogHeader(s),
                         [&](TextSink& out) { WriteModelLogLine(s, m, out); });
}

namespace {

// Walks entry m's model text: `piece` takes each fixed piece (the Y name first, then the
// coefficient symbols and the factor separators), `factor` each factor as its code and column
// name, with TextVarMin set for it. Either returns true to stop the walk.
template <class Piece, class Factor>
void walkListModelText(Session& s, int32_t m, std::string_view factorSep, Piece piece,
                       Factor factor) {
    const ModelList& l = s.List;
    const size_t mm = static_cast<size_t>(m);
    const int32_t P = l.TermVar(0, 0, mm);
    const int32_t first = l.ListFirstCoef[mm];
    if (piece(std::string_view(s.Data.YName), true)) return;
    if (piece(first == 1 ? " = a0 " : " = ", false)) return;
    for (int32_t k = 2; k <= P; ++k) {
        if (piece((k == 2 && first == 2) ? " a1" : " + a" + std::to_string(k - 1), false)) return;
        const int32_t factors = l.TermVar(static_cast<size_t>(k), 0, mm);
        for (int32_t j = 1; j <= factors; ++j) {
            const int32_t c = l.TermVar(static_cast<size_t>(k), static_cast<size_t>(j) + 1, mm);
            s.Model.TextVarMin = s.Data.ColMin[static_cast<size_t>(c)];
            const int32_t code = l.TermFunc(static_cast<size_t>(k), static_cast<size_t>(j), mm);
            if (piece(factorSep, false)) return;
            if (factor(code, s.Data.ColumnNames[static_cast<size_t>(c)])) return;
        }
    }
}

}  // namespace

std::string ListModelText(Session& s, int32_t m, const std::string& factorSep, size_t nameChars) {
    return DrawnWalkedText(s, nameChars, [&](auto piece, auto factor) {
        walkListModelText(s, m, factorSep, piece, factor);
    });
}

void WriteListModelText(Session& s, int32_t m, std::string_view factorSep, TextSink& out) {
    WriteWalkedText(s, out, [&](auto piece, auto factor) {
        walkListModelText(s, m, factorSep, piece, factor);
    });
}

size_t ListModelTextBytes(Session& s, int32_t m, std::string_view factorSep) {
    return WalkedTextBytes(s, [&](auto piece, auto factor) {
        walkListModelText(s, m, factorSep, piece, factor);
    });
}

std::string ModelLogHeader(const Session& s) {
    const char sep = logSeparator(s);
    std::string h = "Date/Time";
    h += sep;
    h += "RMSE";
    h += sep;
    h += s.Settings.TestSetMode ? "Test/Dataset RMSE" : "Pearson\u2019s R";
    h += sep;
    h += "Model";
    h += sep;
    h += "Description";
    return h;
}

void WriteModelLogLine(Session& s, int32_t m, TextSink& out) {
    const std::string sep(1, logSeparator(s));
    const size_t mm = static_cast<size_t>(m);
    out.Write(logTimestamp());
    out.Write(sep);
    out.Write(FormatStat(s.List.ListRMSE[mm], s.App.DecimalSep));
    out.Write(sep);
    out.Write(FormatStat(s.List.ListMetric[mm], s.App.DecimalSep));
    out.Write(sep);
    WriteListModelText(s, m, " * ", out);
    out.Write(sep);
    out.Write(s.List.ListDescription[mm]);
}

std::string ModelLogLine(Session& s, int32_t m) {
    std::string line;
    StringSink sink(line);
    WriteModelLogLine(s, m, sink);
    return line;
}

bool AppendToModelLog(const std::string& path, const std::string& header,
                      const std::function<void(TextSink&)>& writeLine) {
    // Created exclusively when new, so a symbolic link at the name is never followed into a new
    // file; the mode is the usual one for new files, narrowed by the user's umask. Without a
    // reader a FIFO would hold the open forever: O_NONBLOCK refuses it at once, and it changes
    // nothing for a regular file. Opened for reading too, to see how the last line ends; a log
    // the user may only write to is written without that look.
    constexpr int kAppend = O_APPEND | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | kAppend | O_CREAT | O_EXCL, 0666);
    bool readable = true;
    if (fd < 0) {
        if (errno != EEXIST) return false;
        fd = ::open(path.c_str(), O_RDWR | kAppend);
        if (fd < 0 && errno == EACCES) {
            fd = ::open(path.c_str(), O_WRONLY | kAppend);
            readable = false;
        }
        if (fd < 0) return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return false;
    }
    // A line goes out in many writes: the lock keeps every other writer's lines out of it, and
    // the length under the lock is what a line that fails partway is cut back to. Every writer
    // locks before it looks, so the one that finds the file empty writes the header, whoever
    // created the file.
    struct stat before {};
    bool ok = lockLog(fd, opened) && ::fstat(fd, &before) == 0;
    bool endsLine = true;
    if (ok && readable && before.st_size > 0) ok = endsWithLineEnd(fd, before.st_size, endsLine);
    off_t keep = before.st_size;
    auto undo = [&] {
        while (::ftruncate(fd, keep) != 0 && errno == EINTR) {
        }
    };
    if (ok) {
        LogFileSink sink(fd);
        try {
            if (before.st_size == 0) {
                sink.Write(header);
                sink.Write("\n");
                if (sink.Finish()) keep = static_cast<off_t>(header.size() + 1);
            }
            // The cut line stays as it is (it may be all that is left of a model); this line
            // starts on a line of its own, and a failure takes back the line end put before it.
            if (!endsLine) sink.Write("\n");
            writeLine(sink);
            sink.Write("\n");
            ok = sink.Finish();
        } catch (...) {
            undo();
            ::close(fd);
            throw;
        }
        if (!ok) undo();
    }
    // Closing drops the lock; a close that reports an error has no line to take back any more.
    const bool closed = ::close(fd) == 0;
    return ok && closed;
}

bool AppendToModelLog(const std::string& path, const std::string& header, const std::string& line) {
    return AppendToModelLog(path, header, [&](TextSink& out) { out.Write(line); });
}

}  // namespace velmora
