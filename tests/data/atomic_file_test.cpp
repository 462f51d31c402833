// Files are replaced whole or not at all.
#include "data/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../support/gone_process.h"
#include "data/errors.h"
#include "data/process_start.h"
#include "data/text_lines.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("atomic_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    size_t Entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    fs::path dir_;
};

TEST_F(AtomicFileTest, WritesAndReplaces) {
    WriteFileAtomically(Path("a.txt"), "first\n");
    EXPECT_EQ(ReadWholeFile(Path("a.txt")), "first\n");
    ::chmod(Path("a.txt").c_str(), 0640);
    WriteFileAtomically(Path("a.txt"), std::string(100000, 'x'));
    EXPECT_EQ(ReadWholeFile(Path("a.txt")), std::string(100000, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat(Path("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file keeps its mode
    EXPECT_EQ(Entries(), 1u);             // no temporary file stays behind
}

TEST_F(AtomicFileTest, FailuresLeaveTheOldFileAndSayWhy) {
    // A missing folder.
    try {
        WriteFileAtomically(Path("no/such/folder/b.txt"), "x");
        FAIL();
    } catch (const FileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("b.txt"), std::string::npos);
    }
    // A folder in the way.
    fs::create_directory(dir_ / "taken");
    std::ofstream(Path("taken/inside")) << "kept";
    EXPECT_THROW(WriteFileAtomically(Path("taken"), "x"), FileWriteError);
    EXPECT_EQ(ReadWholeFile(Path("taken/inside")), "kept");
    EXPECT_THROW(WriteFileAtomically("", "x"), FileWriteError);
    EXPECT_EQ(Entries(), 1u);
}

// Past the process's file-size limit a save fails as on a full disk, and the program goes on.
// The write runs in a child, started as the programs start, so that the limit stays there.
TEST_F(AtomicFileTest, WritePastTheFileSizeLimitFailsAndKeepsTheOldFile) {
    std::ofstream(Path("big.vmr")) << "old";
    const pid_t child = ::fork();
    if (child == 0) {
        PrepareProcess();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100 * 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        try {
            WriteFileAtomically(Path("big.vmr"), std::string(1 << 20, 'x'));
        } catch (const FileWriteError& e) {
            const std::string said = e.what();
            const bool named = said.find("could not be saved") != std::string::npos &&
                               e.Cause() == "File too large";
            // What stops a write of a given size is found without leaving a file: the limit
            // for one byte past it, nothing within it.
            const bool probed =
                WriteFailureCause(Path("big.vmr"), 100 * 1024 + 1) == "File too large" &&
                WriteFailureCause(Path("big.vmr"), 100 * 1024).empty();
            // And the program writes on: a file within the limit is saved.
            WriteFileAtomically(Path("small.vmr"), "fits");
            ::_exit(named && probed ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadWholeFile(Path("big.vmr")), "old");
    EXPECT_EQ(ReadWholeFile(Path("small.vmr")), "fits");
    EXPECT_EQ(Entries(), 2u);  // no temporary file stays behind
}

TEST_F(AtomicFileTest, LongNamesGetAShortTemporaryName) {
    std::ofstream(Path("c.txt")) << "previous";
    const std::string longName(250, 'n');
    WriteFileAtomically(Path(longName), "long name");
    EXPECT_EQ(ReadWholeFile(Path(longName)), "long name");
    EXPECT_EQ(ReadWholeFile(Path("c.txt")), "previous");
}

TEST_F(AtomicFileTest, FollowsASymbolicLink) {
    std::ofstream(Path("target.txt")) << "old";
    fs::create_symlink(Path("target.txt"), Path("link.txt"));
    WriteFileAtomically(Path("link.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
    EXPECT_EQ(ReadWholeFile(Path("target.txt")), "new");
}

// A link leads to the file the write lands in, made when it is not there yet: the link stays.
TEST_F(AtomicFileTest, LinksAreFollowedToAFileNotMadeYet) {
    fs::create_directory(dir_ / "mine");
    struct Case {
        std::string link;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it leads to
        std::string target;
    };
    const std::vector<Case> cases = {
        {"abs.txt", {{"abs.txt", Path("mine/a.txt")}}, "mine/a.txt"},
        {"rel.txt", {{"rel.txt", "mine/b.txt"}}, "mine/b.txt"},
        {"mine/up.txt", {{"mine/up.txt", "../c.txt"}}, "c.txt"},
        {"two.txt", {{"two.txt", "mine/one.txt"}, {"mine/one.txt", "d.txt"}}, "mine/d.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        for (const auto& [name, to] : c.links) fs::create_symlink(to, Path(name));
        for (const std::string text : {"made", "replaced"}) {
            WriteFileAtomically(Path(c.link), text);
            for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(Path(link.first)));
            EXPECT_FALSE(fs::is_symlink(Path(c.target)));
            EXPECT_EQ(ReadWholeFile(Path(c.target)), text);
        }
    }
}

TEST_F(AtomicFileTest, ALoopOfLinksIsRefused) {
    fs::create_symlink("b", Path("a"));
    fs::create_symlink("a", Path("b"));
    try {
        WriteFileAtomically(Path("a"), "x");
        FAIL();
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.Cause(), std::strerror(ELOOP));
    }
    EXPECT_TRUE(fs::is_symlink(Path("a")) && fs::is_symlink(Path("b")));
    EXPECT_EQ(Entries(), 2u);
}

// Writes `bytes` of `path` in a child that dies of the file-size signal half way (it does not
// catch it), as a killed save would; the child's copy stays behind. False when it did not die so.
bool KillAWriteOf(const std::string& path, size_t bytes) {
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        try {
            WriteFileAtomically(path, std::string(bytes, 'x'));
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGXFSZ;
}

// A write killed half way leaves a copy no more readable than the file it was to replace; the
// next save of that file removes it, and nothing else.
TEST_F(AtomicFileTest, AKilledWriteLeavesAPrivateCopyThatTheNextSaveRemoves) {
    std::ofstream(Path("plan.vmr")) << "old";
    ::chmod(Path("plan.vmr").c_str(), 0600);
    std::ofstream(Path(".plan.vmr.tmp-mine")) << "the user's";
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(KillAWriteOf(Path("plan.vmr"), 1 << 20));
    ::umask(oldMask);
    EXPECT_EQ(Entries(), 3u);
    for (const auto& e : fs::directory_iterator(dir_)) {
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        if (e.path().filename() != ".plan.vmr.tmp-mine") {
            EXPECT_EQ(st.st_mode & 0077, 0u) << e.path();
        }
    }
    WriteFileAtomically(Path("other.vmr"), "another file's save leaves it");
    EXPECT_EQ(Entries(), 4u);
    WriteFileAtomically(Path("plan.vmr"), "new");
    EXPECT_EQ(Entries(), 3u);
    EXPECT_EQ(ReadWholeFile(Path("plan.vmr")), "new");
    EXPECT_EQ(ReadWholeFile(Path(".plan.vmr.tmp-mine")), "the user's");
}

// A cleanup goes by the whole name of the file saved and by the process that made each copy: the
// copies of a file whose name shares its first 200 bytes, of a process that still runs, and of
// one held open under its lock (a writer that another process namespace numbers otherwise) all
// stay.
TEST_F(AtomicFileTest, ACleanupRemovesOnlyItsOwnFileCopiesOfEndedWriters) {
    const std::string stem(200, 'n');
    const std::string mine = Path(stem + "-mine.vmr"), theirs = Path(stem + "-theirs.vmr");
    ASSERT_TRUE(KillAWriteOf(mine, 1 << 20));
    ASSERT_TRUE(KillAWriteOf(theirs, 1 << 20));
    ASSERT_EQ(Entries(), 2u);
    // Named as this process's own copies would be, and as those of an ended one.
    const std::string start = TempNameStart(fs::path(mine).filename().string(), "tmp");
    const std::string live = Path(start + std::to_string(::getpid()) + "-7-7");
    const std::string held = Path(start + std::to_string(testing::GonePid()) + "-8-8");
    std::ofstream(live) << "running";
    std::ofstream(held) << "held";
    const int holding = HoldAsInUse(held);
    ASSERT_GE(holding, 0);

    WriteFileAtomically(mine, "saved");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().string());
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(ReadWholeFile(mine), "saved");
    EXPECT_EQ(ReadWholeFile(live), "running");
    EXPECT_EQ(ReadWholeFile(held), "held");
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [&](const std::string& p) {
                                return fs::path(p).filename().string().find("theirs") !=
                                       std::string::npos;
                            }),
              1);

    ::close(holding);
    WriteFileAtomically(mine, "again");
    EXPECT_EQ(Entries(), 3u);
    EXPECT_FALSE(fs::exists(held));
    EXPECT_TRUE(fs::exists(live));
}

// Programs saving files of long names that share their start, in one folder, all at once: each
// save's copy is its own to the end, whoever else cleans up meanwhile.
TEST_F(AtomicFileTest, SavesOfLongNamesSideBySideNeverLoseTheirCopies) {
    const std::string stem(230, 'g');
    constexpr int kWriters = 6, kSaves = 150;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Two writers to each of three names.
            const std::string path = Path(stem + std::to_string(w % 3) + ".png");
            int failed = 0;
            for (int i = 0; i < kSaves; ++i) {
                try {
                    WriteFileAtomically(path, std::string(2000 + i, 'p'),
                                        WriteDurability::WorkingCopy);
                } catch (const FileWriteError&) {
                    ++failed;
                }
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
        writers.push_back(child);
    }
    for (const pid_t child : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Entries(), 3u);
}

}  // namespace
}  // namespace velmora
