// One model log shared by several programs: logs are named after the second of the import, so
// two programs that open the same data in the same second write the same file. Each writer here
// is a process of its own, as the programs are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/process_start.h"
#include "search/model_list.h"

namespace velmora {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// How long a line waits for a lock held elsewhere before it is dropped: about a second.
constexpr std::chrono::milliseconds kLineWait{1000};
// A child still running after this long, on any machine however busy, waits for good.
constexpr unsigned kForGoodSeconds = 120;

// A pipe a child waits on until the parent lets it go (by writing a byte or closing the pipe).
struct Gate {
    Gate() {
        if (::pipe(fds) != 0) fds[0] = fds[1] = -1;
    }
    ~Gate() {
        Open();
        if (fds[0] >= 0) ::close(fds[0]);
    }
    // A child holds a copy of the parent's end: it lets go of it first.
    void Wait() {
        Open();
        char c;
        while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
        }
    }
    void Open() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2];
};

// What the writers were told of each line, sent back by the children in the order they wrote:
// one record per line, each in a single write so that records of several children never mix.
struct LineResults {
    LineResults() {
        if (::pipe(fds) != 0) fds[0] = fds[1] = -1;
    }
    ~LineResults() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void Report(const std::string& line, bool written) {
        const std::string record = (written ? "+" : "-") + line + "\n";
        while (::write(fds[1], record.data(), record.size()) < 0 && errno == EINTR) {
        }
    }
    // Every record, once the children that write them have ended: each line with whether it was
    // reported written.
    std::vector<std::pair<std::string, bool>> Collect() {
        if (fds[1] >= 0) ::close(std::exchange(fds[1], -1));
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno != EINTR) break;
            if (n > 0) text.append(buffer, static_cast<size_t>(n));
        }
        std::vector<std::pair<std::string, bool>> out;
        for (const std::string& record : lines(text))
            if (!record.empty()) out.emplace_back(record.substr(1), record[0] == '+');
        return out;
    }
    int fds[2];
};

// The scheduler's state of thread `tid` of this process: 'S' while it sleeps, 'R' while it runs.
char ThreadState(pid_t tid) {
    const std::string stat = readFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const size_t end = stat.rfind(')');  // the name before it may hold anything
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

// Runs `body` in a child process; its result is the child's exit code. The child leaves through
// _exit, so nothing of the test's own state is torn down twice.
pid_t spawn(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

// The child's exit code, or -signal when a signal ended it.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child the test may leave stopped: killed and reaped if the test ends before it does.
struct ChildGuard {
    ~ChildGuard() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        reap(pid);
    }
    int Reap() { return reap(std::exchange(pid, -1)); }
    pid_t pid = -1;
};

class SharedModelLog : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("velmora_shared_log_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "shared.log.csv").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string path;
};

// The creator of a log is not always the first to lock it: a writer that opened the new, empty
// file meanwhile may get there first. Whoever finds it empty writes the header.
TEST_F(SharedModelLog, HeaderIsFirstWhoeverReachesTheNewLogFirst) {
    { std::ofstream created(path); }  // as a creator leaves it between its create and its lock
    EXPECT_EQ(reap(spawn([&] { return AppendToModelLog(path, "h", "early") ? 0 : 1; })), 0);
    EXPECT_TRUE(AppendToModelLog(path, "h", "creator"));
    EXPECT_EQ(readFile(path), "h\nearly\ncreator\n");

    // Six programs at once, many times over: one header, first, and every line a writer was told
    // it had written there whole, in the writer's order. On a busy machine a line may wait out
    // its while behind the others and be dropped; the first to get the lock always writes.
    constexpr int kWriters = 6, kLines = 3;
    for (int trial = 0; trial < 40; ++trial) {
        std::filesystem::remove(path);
        Gate go;
        LineResults results;
        std::vector<pid_t> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.push_back(spawn([&, w] {
                go.Wait();
                for (int i = 0; i < kLines; ++i) {
                    const std::string line = std::to_string(w) + "." + std::to_string(i);
                    results.Report(line, AppendToModelLog(path, "h", line));
                }
                return 0;
            }));
        go.Open();
        for (pid_t pid : writers) ASSERT_EQ(reap(pid), 0);
        // Each writer's lines, by the writer's number before the dot.
        std::map<std::string, std::vector<std::string>> reported, found;
        const auto writerOf = [](const std::string& line) {
            return line.substr(0, line.find('.'));
        };
        for (const auto& [line, written] : results.Collect())
            if (written) reported[writerOf(line)].push_back(line);
        ASSERT_FALSE(reported.empty()) << "trial " << trial;
        const std::vector<std::string> got = lines(readFile(path));
        ASSERT_FALSE(got.empty()) << "trial " << trial;
        EXPECT_EQ(got[0], "h") << "trial " << trial;
        for (size_t k = 1; k < got.size(); ++k) found[writerOf(got[k])].push_back(got[k]);
        ASSERT_EQ(found, reported) << "trial " << trial;
    }
}

// A program whose line fails past its file-size limit, after creating the log, takes back its
// line alone, under the lock it wrote it under: the header before it stays, and so does every
// line another program was told it had written, however slow either program is. The other
// program's line may be dropped while the failing one holds the log (a line waits about a second
// for it); once the failing program has ended nothing holds the log, and no line is dropped.
TEST_F(SharedModelLog, FailedLineNeverTakesAnotherProgramsLines) {
    constexpr size_t kMiB = size_t{1} << 20, kLimit = 4 * kMiB;
    constexpr int kOthers = 20;
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::filesystem::remove(path);
        Gate firstPiece, otherStarted, failingEnded;
        LineResults results;
        ChildGuard failing, other;
        failing.pid = spawn([&] {
            PrepareProcess();
            rlimit limit{kLimit, kLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
            const bool ok = AppendToModelLog(path, "h", [&](TextSink& out) {
                out.Write(std::string(kMiB, 'a'));
                out.Write(std::string(kMiB, 'a'));  // two megabytes of the line are on disk now
                firstPiece.Open();
                otherStarted.Wait();  // the other program is after the lock meanwhile
                out.Write(std::string(2 * kLimit, 'a'));
            });
            return ok ? 1 : 0;
        });
        firstPiece.Wait();  // until the child lets go of its end
        other.pid = spawn([&] {
            otherStarted.Open();
            for (int i = 0; i < kOthers; ++i) {
                const std::string line = "other " + std::to_string(i);
                const bool written = AppendToModelLog(path, "h", line);
                results.Report(line, written);
                // The failing program still held the log: the next lines come after its end.
                if (!written) failingEnded.Wait();
            }
            return 0;
        });
        otherStarted.Open();
        ASSERT_EQ(failing.Reap(), 0) << "the long line was not refused";
        failingEnded.Open();
        ASSERT_EQ(other.Reap(), 0);

        std::string expected = "h\n";
        int refused = 0;
        const auto reported = results.Collect();
        ASSERT_EQ(reported.size(), static_cast<size_t>(kOthers));
        for (const auto& [line, written] : reported) {
            if (written) expected += line + "\n";
            refused += written ? 0 : 1;
        }
        EXPECT_LE(refused, 1) << "a line was dropped after the failing program had ended";
        // Sizes first: a file that kept the long line would be megabytes of text in the message.
        ASSERT_EQ(std::filesystem::file_size(path), expected.size());
        EXPECT_EQ(readFile(path), expected);
    }
}

// A program stopped in the middle of a line (Ctrl+Z, a debugger) holds the log's lock until it
// goes on. Another program's lines do not wait for it for good: each is refused, the first after
// a short wait and the rest at once. Once the holder has finished its line, the other program's
// lines are written again.
TEST_F(SharedModelLog, StoppedLockHolderHoldsNoOtherProgramUp) {
    ChildGuard holder, writer;
    holder.pid = spawn([&] {
        const bool ok = AppendToModelLog(path, "h", [](TextSink& out) {
            out.Write("held ");
            ::raise(SIGSTOP);
            out.Write("line");
        });
        return ok ? 0 : 1;
    });
    int status = 0;
    ASSERT_EQ(::waitpid(holder.pid, &status, WUNTRACED), holder.pid);
    ASSERT_TRUE(WIFSTOPPED(status));

    constexpr int kLines = 40;
    Gate refused, goOn;
    writer.pid = spawn([&] {
        ::alarm(kForGoodSeconds);  // a writer that waits for the lock for good ends here
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i)
            if (AppendToModelLog(path, "h", "refused " + std::to_string(i))) return 1;
        const auto took = std::chrono::steady_clock::now() - start;
        refused.Open();
        goOn.Wait();
        // Lines that each waited for the holder would take a second apiece; the bound is half of
        // that for all of them, which the lines after the first stay far below however busy the
        // machine. It tells a wait per line from one wait, not a fast machine from a slow one.
        if (took >= kLines / 2 * kLineWait) return 2;
        return AppendToModelLog(path, "h", "after") ? 0 : 3;
    });
    refused.Wait();
    ASSERT_EQ(::kill(holder.pid, SIGCONT), 0);
    EXPECT_EQ(holder.Reap(), 0);
    goOn.Open();
    EXPECT_EQ(writer.Reap(), 0) << "1: a line was written, 2: the refused lines each waited, "
                                   "3: the line after the holder was refused";
    EXPECT_EQ(readFile(path), "h\nheld line\nafter\n");
}

// After a line gave up waiting for a log held elsewhere, the next line on it tries the lock once;
// once a line got it, lines wait for the lock as usual again. The lock is held through a
// descriptor of the writer's own, which counts as another program's.
TEST_F(SharedModelLog, LinesWaitForTheLockAgainOnceItWasFree) {
    const pid_t writer = spawn([&] {
        ::alarm(kForGoodSeconds);  // a line that waits for good ends here
        if (!AppendToModelLog(path, "h", "a")) return 1;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 2;
        if (AppendToModelLog(path, "h", "refused")) return 3;
        if (AppendToModelLog(path, "h", "refused at once")) return 3;
        ::flock(fd, LOCK_UN);
        if (!AppendToModelLog(path, "h", "b")) return 4;
        ::flock(fd, LOCK_EX);
        // The lock goes free once the line is seen waiting for it: this thread asleep between
        // two tries. A line refused at once never sleeps, and meets the lock still held.
        const pid_t self = ::getpid();  // the child's one thread until the release starts
        std::atomic<bool> trying{false};
        std::thread release([&] {
            while (!trying) std::this_thread::yield();
            while (ThreadState(self) != 'S') std::this_thread::yield();
            ::flock(fd, LOCK_UN);
        });
        trying = true;
        const auto start = std::chrono::steady_clock::now();
        const bool written = AppendToModelLog(path, "h", "c");
        const auto took = std::chrono::steady_clock::now() - start;
        release.join();
        if (written) return 0;
        // A release that came after the line's wait, on a busy machine: it waited all the same.
        return took >= kLineWait / 2 ? 6 : 5;
    });
    const int code = reap(writer);
    EXPECT_TRUE(code == 0 || code == 6)
        << code
        << " (1, 4: a line was refused on a free log, 2: no lock, 3: a line was written "
           "under another's lock, 5: a line was refused without waiting)";
    EXPECT_EQ(readFile(path), code == 6 ? "h\na\nb\n" : "h\na\nb\nc\n");
}

// A program killed in the middle of a line (SIGKILL, the OOM killer, a power cut) leaves the line
// without its end. The next program's line starts on a new line and the cut text stays as it
// was; a line that fails after finding it leaves the file as it found it.
TEST_F(SharedModelLog, LineCutByAKilledProgramNeverSwallowsTheNext) {
    constexpr size_t kCut = size_t{2} << 20;  // past what the writer holds back before a write
    EXPECT_EQ(reap(spawn([&] {
                  AppendToModelLog(path, "h", [&](TextSink& out) {
                      out.Write("CUT:");
                      out.Write(std::string(kCut, 'c'));
                      ::raise(SIGKILL);
                  });
                  return 0;
              })),
              -SIGKILL);
    const std::string cut = "h\nCUT:" + std::string(kCut, 'c');
    // Sizes first: a wrong file would be megabytes of text in the message.
    const auto expectLog = [&](const std::string& text) {
        ASSERT_EQ(std::filesystem::file_size(path), text.size());
        EXPECT_TRUE(readFile(path) == text);
    };
    ASSERT_NO_FATAL_FAILURE(expectLog(cut));

    EXPECT_EQ(reap(spawn([&] {
                  try {
                      AppendToModelLog(path, "h", [&](TextSink& out) {
                          out.Write(std::string(kCut, 'f'));  // on disk, then taken back
                          throw std::runtime_error("failed line");
                      });
                  } catch (const std::runtime_error&) {
                      return 0;
                  }
                  return 1;
              })),
              0);
    ASSERT_NO_FATAL_FAILURE(expectLog(cut));

    const std::string z0 = "Z:0:" + std::string(100, 'z'), z1 = "Z:1:" + std::string(100, 'z');
    for (const std::string& line : {z0, z1})
        EXPECT_EQ(reap(spawn([&] { return AppendToModelLog(path, "h", line) ? 0 : 1; })), 0);
    expectLog(cut + "\n" + z0 + "\n" + z1 + "\n");
}

// A FIFO at the log's name would hold the open until some reader came; a device or a folder is
// no log either. Each is refused at once.
TEST_F(SharedModelLog, PathThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = (dir / "fifo.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (dir / "device.csv").string();
    std::filesystem::create_symlink("/dev/null", link);
    for (const std::string& target : {fifo, link, dir.string()}) {
        SCOPED_TRACE(target);
        const pid_t child = spawn([&] {
            ::alarm(kForGoodSeconds);  // a blocked open ends the child, not the test run
            return AppendToModelLog(target, "h", "line") ? 1 : 0;
        });
        EXPECT_EQ(reap(child), 0);
    }
}

}  // namespace
}  // namespace velmora
