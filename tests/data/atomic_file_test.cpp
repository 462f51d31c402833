// Files are replaced whole or not at all.
#include "data/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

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

// A write killed half way (here by the file-size signal, in a process that does not catch it)
// leaves a copy no more readable than the file it was to replace, and a later cleanup by a
// writer that keeps others out removes it and nothing else.
TEST_F(AtomicFileTest, AKilledWriteLeavesAPrivateCopyThatACleanupRemoves) {
    std::ofstream(Path("plan.vmr")) << "old";
    ::chmod(Path("plan.vmr").c_str(), 0600);
    std::ofstream(Path(".plan.vmr.tmp-mine")) << "the user's";
    const mode_t oldMask = ::umask(022);
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        try {
            WriteFileAtomically(Path("plan.vmr"), std::string(1 << 20, 'x'));
        } catch (...) {
        }
        ::_exit(1);
    }
    ::umask(oldMask);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    EXPECT_EQ(Entries(), 3u);
    for (const auto& e : fs::directory_iterator(dir_)) {
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        if (e.path().filename() != ".plan.vmr.tmp-mine") {
            EXPECT_EQ(st.st_mode & 0077, 0u) << e.path();
        }
    }
    RemoveLeftoverWriteFiles(Path("plan.vmr"));
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(ReadWholeFile(Path("plan.vmr")), "old");
    EXPECT_EQ(ReadWholeFile(Path(".plan.vmr.tmp-mine")), "the user's");
}

}  // namespace
}  // namespace velmora
