// The harness run as a program: what it refuses, and what it prints for names that are not UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/test_user.h"
#include "data/utf8.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class HarnessRun : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora_harness_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    struct Result {
        int exit = -1;
        std::string out, err;
    };

    // The harness's argument vector for `args`, pointing into `all`, which keeps the texts.
    static std::vector<char*> Argv(const std::vector<std::string>& args,
                                   std::vector<std::string>& all) {
        all = {VELMORA_BENCH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        return argv;
    }

    // velmora_bench with these arguments, its output and errors caught in files.
    Result Run(const std::vector<std::string>& args) const {
        std::vector<std::string> all;
        std::vector<char*> argv = Argv(args, all);
        const std::string out = (dir_ / "out").string(), err = (dir_ / "err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        Result r;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        r.out = Read(out);
        r.err = Read(err);
        return r;
    }

    // How a run as the test user ends when the harness never ran.
    static constexpr int kNotTestUser = 121, kMayWrite = 122, kNoExec = 123, kNoRun = 124;

    // velmora_bench run as the test user, who must not be able to write `readOnly`.
    Result RunAsTestUser(const std::vector<std::string>& args, const fs::path& readOnly) const {
        std::vector<std::string> all;
        std::vector<char*> argv = Argv(args, all);
        const std::string out = (dir_ / "out").string(), err = (dir_ / "err").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(kNoRun);
            if (!velmora::testing::BecomeTestUser()) ::_exit(kNotTestUser);
            if (velmora::testing::MayWrite(readOnly.string())) ::_exit(kMayWrite);
            ::execv(argv[0], argv.data());
            ::_exit(errno == EACCES ? kNoExec : kNoRun);
        }
        Result r;
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.exit = WEXITSTATUS(status);
        r.out = Read(out);
        r.err = Read(err);
        return r;
    }

    static std::string Read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

// A term, a code or a column the program would not take stops every verb that takes them with
// one error line, before anything is printed or written.
TEST_F(HarnessRun, RefusesCodesAndColumnsOutsideTheirRange) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // "" for a run that must succeed
    };
    const std::vector<Case> cases = {
        {{"--term", "x1:125"},
         "--term x1:125: the code 125 of x1 is outside -16..124, the codes of option 0"},
        // x3 holds negative values, where the searches stop at code 79; a file may still hold
        // any code of the option on it, and so may a term.
        {{"--term", "x1*x3:125"},
         "--term x1*x3:125: the code 125 of x3 is outside -16..124, the codes of option 0"},
        {{"--term", "x1:-17"},
         "--term x1:-17: the code -17 of x1 is outside -16..124, the codes of option 0"},
        {{"--term", "x2:4294967297"},
         "--term x2:4294967297: the code 4294967297 of x2 is outside -16..124, the codes of option "
         "0"},
        {{"--option", "5", "--term", "x1:-1"},
         "--term x1:-1: the code -1 of x1 is outside 0..235, the codes of option 5"},
        {{"--option", "6", "--formula", "sqrt(q)", "--term", "x1:6", "--term", "x2:11"},
         "--term x2:11: the code 11 of x2 is outside 0..6, the codes of option 6"},
        {{"--option", "6", "--term", "x1:-1"},
         "--term x1:-1: the code -1 of x1 is outside 0..10, the codes of option 6"},
        {{"--term", "nosuch"}, "--term nosuch: no predictor named nosuch"},
        {{"--term", "x1*y"}, "--term x1*y: no predictor named y"},
        {{"--term", "x1:"}, "--term x1:: the code '' of x1 is not a whole number"},
        {{"--term", "x1**x2"}, "--term x1**x2: a factor without a column name"},
        {{"--x", "x1,nosuch"}, "no column named nosuch"},
        {{"--x", "x1,y"}, "--x y: the Y column cannot be an X"},
        {{"--weights", "x3"}, "--weights x3: a weight cannot be less than zero"},
        // The ends of the ranges are taken.
        {{"--term", "x1:124*x3:124", "--term", "x3:-16"}, ""},
        {{"--option", "6", "--formula", "sqrt(q)", "--term", "x1:6", "--term", "x2:0"}, ""},
    };
    const std::string data = VELMORA_FIXTURES "/search/first_loop.csv";
    const fs::path project = dir_ / "p.vmr";
    const std::vector<std::vector<std::string>> verbs = {
        {"fit"},
        {"export", "--lang", "python"},
        {"project", "--save", project.string()},
        {"search", "--strategy", "reduce"},
    };
    for (const auto& verb : verbs) {
        for (const Case& c : cases) {
            std::vector<std::string> args = verb;
            args.insert(args.end(), {"--data", data, "--y", "y"});
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::string line;
            for (const std::string& a : args) line += " " + a;
            SCOPED_TRACE(line);
            fs::remove(project);
            const Result r = Run(args);
            if (c.error.empty()) {
                EXPECT_EQ(r.exit, 0) << r.err;
                EXPECT_EQ(r.err, "");
                continue;
            }
            EXPECT_EQ(r.exit, 2);
            EXPECT_EQ(r.err, "error: " + c.error + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(fs::exists(project));
        }
    }
}

// A save over a project the user may not write stops the run with the file's name and the cause,
// and the file stays as it was. The harness runs as the test user, in a folder that user may
// write, where a save that only renamed over the file would succeed.
TEST_F(HarnessRun, ASaveOverAReadOnlyProjectIsRefused) {
    using velmora::testing::GiveToTestUser;
    const fs::path folder = dir_ / "saves", project = folder / "p.vmr";
    fs::create_directory(folder);
    const std::string old = "the older project, kept whole\n";
    std::ofstream(project, std::ios::binary) << old;
    ASSERT_EQ(::chmod(project.c_str(), 0444), 0);
    for (const fs::path& p : {dir_, folder, project}) ASSERT_TRUE(GiveToTestUser(p.string()));

    const Result r = RunAsTestUser({"project", "--save", project.string(), "--data",
                                    VELMORA_FIXTURES "/search/first_loop.csv", "--y", "y"},
                                   project);
    if (r.exit == kNotTestUser) GTEST_SKIP() << "the child could not become the test user";
    if (r.exit == kMayWrite)
        GTEST_SKIP() << "the test user may write " << project << ": nothing to refuse";
    if (r.exit == kNoExec)
        GTEST_SKIP() << "the test user may not run " << VELMORA_BENCH
                     << " (a folder on its way is closed to others)";
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(project.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Read(project), old);
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    std::vector<fs::path> entries(fs::directory_iterator(folder), fs::directory_iterator{});
    EXPECT_EQ(entries, std::vector<fs::path>{project});
}

// A project whose names are not UTF-8 is listed in well-formed UTF-8: U+FFFD for each byte
// outside a sequence, also where a name ends inside one and the formula goes on after it.
TEST_F(HarnessRun, ProjectNamesThatAreNotUtf8ComeOutAsUtf8) {
    std::istringstream fixture(Read(VELMORA_FIXTURES "/search/option6_fixed_slot.vmr"));
    std::string text, line;
    int names = 0;
    while (std::getline(fixture, line)) {
        if (line == "x") line = "x\xFF\xFE\xE2\x82", ++names;
        if (line == "y") line = "y\xED\xA0\x80", ++names;
        text += line + "\n";
    }
    ASSERT_EQ(names, 2);
    const fs::path project = dir_ / "names.vmr";
    std::ofstream(project, std::ios::binary) << text;

    const Result r = Run({"project", "--load", project.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(velmora::ValidUtf8(r.out), r.out);
#define R "\xEF\xBF\xBD"  // U+FFFD
#define X "x" R R R
    EXPECT_NE(r.out.find("\"formula\":\"y" R R R " = a0  + a1 \xC2\xB7 " X "^2 + a2 \xC2\xB7 sin(" X
                         ")*cos(" X ")^2+sinh(" X ")\""),
              std::string::npos)
        << r.out;
#undef X
#undef R
}

}  // namespace
