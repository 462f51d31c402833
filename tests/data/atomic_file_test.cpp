// Files are replaced whole or not at all.
#include "data/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
            const bool probed = WriteFailureCause(Path("big.vmr"), 100 * 1024 + 1) ==
                                    "File too large" &&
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

}  // namespace
}  // namespace velmora
