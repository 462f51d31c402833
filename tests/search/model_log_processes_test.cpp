// One model log shared by several programs: logs are named after the second of the import, so
// two programs that open the same data in the same second write the same file. Each writer here
// is a process of its own, as the programs are.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

    // Six programs at once, many times over: one header, first, and every line whole.
    constexpr int kWriters = 6, kLines = 3;
    for (int trial = 0; trial < 40; ++trial) {
        std::filesystem::remove(path);
        Gate go;
        std::vector<pid_t> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.push_back(spawn([&, w] {
                go.Wait();
                bool ok = true;
                for (int i = 0; i < kLines; ++i)
                    ok = AppendToModelLog(path, "h", std::to_string(w) + "." + std::to_string(i)) &&
                         ok;
                return ok ? 0 : 1;
            }));
        go.Open();
        for (pid_t pid : writers) ASSERT_EQ(reap(pid), 0);
        const std::vector<std::string> got = lines(readFile(path));
        ASSERT_EQ(got.size(), 1u + kWriters * kLines) << "trial " << trial;
        ASSERT_EQ(got[0], "h") << "trial " << trial;
        const std::set<std::string> distinct(got.begin() + 1, got.end());
        ASSERT_EQ(distinct.size(), static_cast<size_t>(kWriters * kLines)) << "trial " << trial;
        EXPECT_FALSE(distinct.count("h"));
    }
}

// A program whose line fails past its file-size limit, after creating the log, takes back its
// line alone: lines another program appended meanwhile, and was told were written, stay.
TEST_F(SharedModelLog, FailedLineNeverTakesAnotherProgramsLines) {
    constexpr size_t kMiB = size_t{1} << 20, kLimit = 4 * kMiB;
    constexpr int kOthers = 20;
    for (int trial = 0; trial < 3; ++trial) {
        std::filesystem::remove(path);
        Gate firstPiece;
        const pid_t failing = spawn([&] {
            PrepareProcess();
            rlimit limit{kLimit, kLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
            const bool ok = AppendToModelLog(path, "h", [&](TextSink& out) {
                out.Write(std::string(kMiB, 'a'));
                out.Write(std::string(kMiB, 'a'));  // two megabytes of the line are on disk now
                firstPiece.Open();
                // The other program opens the log and waits for its lock meanwhile.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                out.Write(std::string(2 * kLimit, 'a'));
            });
            return ok ? 1 : 0;
        });
        firstPiece.Wait();  // until the child lets go of its end
        const pid_t other = spawn([&] {
            bool ok = true;
            for (int i = 0; i < kOthers; ++i)
                ok = AppendToModelLog(path, "h", "other " + std::to_string(i)) && ok;
            return ok ? 0 : 1;
        });
        ASSERT_EQ(reap(failing), 0) << "the long line was not refused";
        ASSERT_EQ(reap(other), 0);
        const std::vector<std::string> got = lines(readFile(path));
        ASSERT_EQ(got.size(), 1u + kOthers) << "trial " << trial;
        EXPECT_EQ(got[0], "h");
        for (int i = 0; i < kOthers; ++i)
            EXPECT_EQ(got[static_cast<size_t>(i) + 1], "other " + std::to_string(i));
    }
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
            ::alarm(20);  // a blocked open ends the child instead of the test run
            return AppendToModelLog(target, "h", "line") ? 1 : 0;
        });
        EXPECT_EQ(reap(child), 0);
    }
}

}  // namespace
}  // namespace velmora
