// A save over a file the user may not write is refused as opening the file would be: the file
// stays byte for byte with its mode, nothing is left beside it, and the message names the file
// and the cause. Root may write any file, so the save runs in a child process as the test user,
// in a folder that user may write: a save that only renamed over the file would succeed there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../engine/engine_fixture.h"
#include "../support/test_user.h"
#include "data/errors.h"
#include "data/text_lines.h"
#include "export/delimited_text.h"
#include "project_fixture.h"
#include "search/function_file.h"
#include "search/project_file.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using velmora::testing::BecomeTestUser;
using velmora::testing::GiveToTestUser;
using velmora::testing::MayWrite;

// How the child ends when it has no refusal to report.
enum ChildExit { kRefused = 0, kSaved = 10, kOtherError = 11, kNotTestUser = 12, kMayWrite = 13 };

struct ChildResult {
    int exit = -1;
    std::string message, cause;
};

// `save` in a child process that has become the test user; the refusal's message and cause come
// back through a pipe.
ChildResult SaveAsTestUser(const std::string& readOnly, const std::function<void()>& save) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!BecomeTestUser()) ::_exit(kNotTestUser);
        if (MayWrite(readOnly)) ::_exit(kMayWrite);
        int code = kSaved;
        std::string report;
        try {
            save();
        } catch (const FileWriteError& e) {
            report = std::string(e.what()) + '\0' + e.Cause();
            code = kRefused;
        } catch (...) {
            code = kOtherError;
        }
        for (size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildResult r;
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exit = WEXITSTATUS(status);
    const size_t nul = report.find('\0');
    r.message = report.substr(0, nul);
    if (nul != std::string::npos) r.cause = report.substr(nul + 1);
    return r;
}

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A model on both predictors with codes 0 and 1, which every option but 6 shares: the function
// file has copies for the digits 0..5.
void ModelWithCopies(Session& s) {
    project_test::TypicalSession(s);
    engine_test::SetModel(s, {{{2, 0}}, {{3, 1}}}, true, false);
}

class ReadOnlySaves : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora_read_only_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(GiveToTestUser(dir_.string()));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(ReadOnlySaves, AReadOnlyFileIsRefusedAndKeptAsItWas) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // made before the save; the first is the save's target
        std::string readOnly;            // the one of them made 0444
        std::function<void(const std::string& target)> save;
    };
    const Case cases[] = {
        {"project",
         {"p.vmr"},
         "p.vmr",
         [](const std::string& target) {
             Session s;
             project_test::TypicalSession(s);
             SaveProjectFile(s, target);
         }},
        {"function file",
         {"eq.mf0"},
         "eq.mf0",
         [](const std::string& target) {
             Session s;
             ModelWithCopies(s);
             SaveFunctionFile(s, target, {});
         }},
        // The file itself may be written, a copy of it may not: the copy is refused by name.
        {"function file copy",
         {"eq.mf3", "eq.mf0"},
         "eq.mf0",
         [](const std::string& target) {
             Session s;
             ModelWithCopies(s);
             SaveFunctionFile(s, target, FunctionCopyNames(target, FunctionCopyDigits(s)));
         }},
        {"grid",
         {"grid.csv"},
         "grid.csv",
         [](const std::string& target) {
             SaveDelimitedFile(target, GridOf({{"a", "b"}, {"1", "2"}}), ',');
         }},
    };
    const std::string old = "the older file, kept whole\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        for (const std::string& name : c.files) {
            const fs::path p = dir_ / name;
            std::ofstream(p, std::ios::binary) << old;
            ASSERT_TRUE(GiveToTestUser(p.string()));
        }
        const fs::path readOnly = dir_ / c.readOnly;
        ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
        const std::vector<std::string> entries = Entries(dir_);

        const std::string target = (dir_ / c.files[0]).string();
        const ChildResult r = SaveAsTestUser(readOnly.string(), [&] { c.save(target); });
        if (r.exit == kNotTestUser) GTEST_SKIP() << "the child could not become the test user";
        if (r.exit == kMayWrite)
            GTEST_SKIP() << "the test user may write " << readOnly << ": nothing to refuse";
        ASSERT_EQ(r.exit, kRefused) << (r.exit == kSaved ? "saved" : "another error");
        EXPECT_EQ(r.cause, "Permission denied");
        EXPECT_NE(r.message.find('"' + readOnly.string() + '"'), std::string::npos) << r.message;
        EXPECT_EQ(ReadWholeFile(readOnly.string()), old);
        EXPECT_EQ(ModeOf(readOnly), 0444);
        EXPECT_EQ(Entries(dir_), entries);
    }
}

}  // namespace
}  // namespace velmora
