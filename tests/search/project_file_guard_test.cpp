// What a project or function file may hold and be: values an import could have given, a formula
// collection with a formula the parser rejects, and paths that are not regular files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>

#include "data/text_lines.h"
#include "project_fixture.h"
#include "search/function_file.h"
#include "search/project_file.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using project_test::Join;
using project_test::Lines;
using project_test::Load;
using project_test::TypicalSession;

// TypicalSession: M = 3, N = 8, so the data values start at line 23 and the Y values at 40.
constexpr size_t kVifLine = 12, kFirstData = 23, kFirstY = 23 + 8 * 2 + 1;

TEST(ProjectFileValues, WhatNoImportGivesIsRefused) {
    Session a;
    TypicalSession(a);
    const std::vector<std::string> lines = Lines(ProjectFileText(a));
    ASSERT_EQ(lines[kFirstY - 1], "ln(y)");
    struct Case {
        size_t line;
        const char* value;
    };
    std::vector<Case> cases;
    for (const char* v : {"Nan", "+Inf", "-Inf", "1e400", "-2E+0309"}) {
        cases.push_back({kFirstData, v});
        cases.push_back({kFirstData + 5, v});
        cases.push_back({kFirstY, v});
        cases.push_back({kFirstY + 7, v});
    }
    for (const char* v : {"Nan", "+Inf", "-Inf", "1e40", "0", "-5"}) cases.push_back({kVifLine, v});
    for (const Case& c : cases) {
        std::vector<std::string> broken = lines;
        broken[c.line] = c.value;
        Session s;
        std::string why;
        EXPECT_FALSE(Load(s, Join(broken), &why)) << c.line << " " << c.value;
        EXPECT_NE(why.find("Line " + std::to_string(c.line + 1)), std::string::npos) << why;
        EXPECT_EQ(s.Data.ObsCount, 0) << c.line << " " << c.value;
    }
    // The largest doubles are still values an import gives.
    std::vector<std::string> edge = lines;
    edge[kFirstData] = "-1.7976931348623157E+308";
    edge[kFirstY] = "1.7976931348623157e308";
    Session s;
    std::string why;
    EXPECT_TRUE(Load(s, Join(edge), &why)) << why;
}

// Formula slot i (6..top) of a written TypicalSession text.
size_t FormulaLine(const std::vector<std::string>& lines, int32_t top, int32_t slot) {
    return lines.size() - 2 - static_cast<size_t>(top - slot);
}

// Seven formulas, the second of them (slot 7) broken in the file.
std::vector<std::string> WithBrokenFormula(Session& a, int32_t option) {
    a.UserFunctions.UserFuncTop = 12;
    a.UserFunctions.UserFuncs[11] = "q*2";
    a.UserFunctions.UserFuncs[12] = "exp(q)-1";
    a.Settings.SearchOption = option;
    std::vector<std::string> lines = Lines(ProjectFileText(a));
    EXPECT_EQ(lines[FormulaLine(lines, 12, 12)], "exp(q)-1");
    lines[FormulaLine(lines, 12, 7)] = "sin(";
    return lines;
}

TEST(ProjectFileFormulas, AnUnusedRejectedFormulaIsLeftOut) {
    for (int32_t option : {0, 6}) {
        Session a;
        TypicalSession(a);
        const std::string f8 = a.UserFunctions.UserFuncs[8];
        if (option == 6) {
            // Factors on the fixed slots, the formula before the broken one and those after it.
            a.List = ModelList{};
            project_test::AddEntry(a, {1, {{{2, 3}}, {{3, 6}}, {{2, 8}, {3, 12}}}, 0, 0, "", {}});
        }
        const std::vector<std::string> lines = WithBrokenFormula(a, option);
        Session s;
        InitUserFunctionSlots(s.UserFunctions);
        std::string why;
        ASSERT_TRUE(Load(s, Join(lines), &why)) << option << ": " << why;
        const UserFunctionCollection& uf = s.UserFunctions;
        EXPECT_EQ(uf.UserFuncTop, 11) << option;
        EXPECT_EQ(uf.UserFuncs[7], f8) << option;
        EXPECT_EQ(uf.UserFuncs[11], "exp(q)-1") << option;
        if (option == 6) {
            // The stored codes follow their formulas to their new slots.
            EXPECT_EQ(s.List.TermFunc(2, 1, 1), 3);
            EXPECT_EQ(s.List.TermFunc(3, 1, 1), 6);
            EXPECT_EQ(s.List.TermFunc(4, 1, 1), 7);
            EXPECT_EQ(s.List.TermFunc(4, 2, 1), 11);
            EXPECT_EQ(s.List.TermFunc(4, 0, 1), 2);  // the factor count is no code
        }
        // The session saves again, and the file reads back the same.
        const std::string again = ProjectFileText(s);
        Session t;
        ASSERT_TRUE(Load(t, again, &why)) << why;
        EXPECT_EQ(ProjectFileText(t), again);
    }
}

TEST(ProjectFileFormulas, AListedModelThatNeedsItRefusesTheFile) {
    Session a;
    TypicalSession(a);
    a.List = ModelList{};
    project_test::AddEntry(a, {1, {{{2, 3}}}, 0, 0, "", {}});
    project_test::AddEntry(a, {1, {{{2, 6}}, {{3, 7}}}, 0, 0, "", {}});
    const std::vector<std::string> lines = WithBrokenFormula(a, 6);
    Session s;
    TypicalSession(s, false);
    const std::string before = ProjectFileText(s);
    std::string why;
    EXPECT_FALSE(Load(s, Join(lines), &why));
    EXPECT_NE(why.find("Model 2"), std::string::npos) << why;
    EXPECT_NE(why.find("\"sin(\""), std::string::npos) << why;
    EXPECT_EQ(ProjectFileText(s), before);
}

// Four hundred rejected formulas give four hundred notices, each quoting a short piece of its
// formula however long it is in the file.
TEST(ProjectFileFormulas, NoticesQuoteAShortPieceOfEachFormula) {
    Session a;
    TypicalSession(a);
    a.UserFunctions.UserFuncTop = 405;
    for (int32_t i = 6; i <= 405; ++i) a.UserFunctions.UserFuncs[i] = "q*" + std::to_string(i);
    std::vector<std::string> lines = Lines(ProjectFileText(a));
    for (int32_t slot = 6; slot <= 405; ++slot) lines[FormulaLine(lines, 405, slot)] = "sin(";
    const std::string mega(1 << 20, 'w');
    lines[FormulaLine(lines, 405, 6)] = mega;
    lines[FormulaLine(lines, 405, 7)] = "q+" + mega + "+";
    Session s;
    const ProjectContents p = ReadProjectText(Join(lines), s);
    ASSERT_EQ(p.Notices.size(), 400u);
    for (const std::string& notice : p.Notices)
        EXPECT_LT(notice.size(), 400u) << notice.substr(0, 400);
    EXPECT_EQ(p.Notices[0].find("The user formula \"" + std::string(100, 'w') + "\xE2\x80\xA6\""),
              0u)
        << p.Notices[0].substr(0, 400);
    EXPECT_EQ(p.Notices[1].find("The user formula \"q+" + std::string(98, 'w') + "\xE2\x80\xA6\""),
              0u)
        << p.Notices[1].substr(0, 400);
}

TEST(ProjectFileFormulas, ASessionHoldingARejectedFormulaSaves) {
    Session a;
    TypicalSession(a);
    a.UserFunctions.UserFuncs[7] = "";
    const std::string f8 = a.UserFunctions.UserFuncs[8];
    std::string text;
    ASSERT_NO_THROW(text = ProjectFileText(a));
    Session s;
    std::string why;
    ASSERT_TRUE(Load(s, text, &why)) << why;
    EXPECT_EQ(s.UserFunctions.UserFuncTop, 9);
    EXPECT_EQ(s.UserFunctions.UserFuncs[7], f8);

    // Under option 6 the codes after it are written one lower ...
    a.Settings.SearchOption = 6;
    a.List = ModelList{};
    project_test::AddEntry(a, {1, {{{2, 8}}}, 0, 0, "", {}});
    ASSERT_NO_THROW(text = ProjectFileText(a));
    Session t;
    ASSERT_TRUE(Load(t, text, &why)) << why;
    EXPECT_EQ(t.List.TermFunc(2, 1, 1), 7);
    EXPECT_EQ(t.UserFunctions.UserFuncs[7], f8);
    // ... and a model that uses it cannot be written.
    project_test::AddEntry(a, {1, {{{2, 7}}}, 0, 0, "", {}});
    EXPECT_THROW(ProjectFileText(a), UserError);
}

class SpecialFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vmr_special_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The paths that are no regular file, each under the name given.
    std::vector<std::string> SpecialPaths(const std::string& name) {
        const std::string fifo = Path("fifo_" + name), zero = Path("zero_" + name),
                          folder = Path("folder_" + name);
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", zero);
        fs::create_directories(folder);
        return {fifo, zero, folder};
    }

    // Runs `read`; when it is still waiting after two minutes, a writer opens and closes the
    // FIFO so that it ends, and the test fails. A read that refuses the path returns long before
    // on any machine however busy: the bound tells a reader held until some writer comes from
    // one that does not wait, not a fast machine from a slow one.
    template <typename F>
    void ReturnsWithoutWaiting(const std::string& path, F read) {
        auto done = std::async(std::launch::async, read);
        if (done.wait_for(std::chrono::minutes(2)) == std::future_status::timeout) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            ADD_FAILURE() << path << " blocked the reader";
        }
        done.get();
    }

    fs::path dir_;
};

TEST_F(SpecialFileTest, AProjectIsReadOnlyFromARegularFile) {
    for (const std::string& path : SpecialPaths("a.vmr")) {
        Session s;
        TypicalSession(s, false);
        const std::string before = ProjectFileText(s);
        ReturnsWithoutWaiting(path, [&] {
            std::string why;
            EXPECT_FALSE(LoadProjectFile(s, path, &why)) << path;
            EXPECT_NE(why.find("not a regular file"), std::string::npos) << path << ": " << why;
        });
        EXPECT_EQ(ProjectFileText(s), before) << path;
    }
}

TEST_F(SpecialFileTest, AFunctionIsReadOnlyFromARegularFile) {
    for (const std::string& path : SpecialPaths("eq.mf0")) {
        Session s;
        TypicalSession(s, false);
        ReturnsWithoutWaiting(path, [&] {
            try {
                LoadFunctionFile(s, path);
                ADD_FAILURE() << path << " was read";
            } catch (const FunctionFileError& e) {
                EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos)
                    << path << ": " << e.what();
            }
        });
    }
}

TEST_F(SpecialFileTest, ARegularFileThroughALinkIsRead) {
    Session a;
    TypicalSession(a);
    SaveProjectFile(a, Path("a.vmr"));
    fs::create_symlink(Path("a.vmr"), Path("link.vmr"));
    Session s;
    std::string why;
    EXPECT_TRUE(LoadProjectFile(s, Path("link.vmr"), &why)) << why;
    EXPECT_EQ(ReadWholeFile(Path("link.vmr")), ProjectFileText(a));
}

}  // namespace
}  // namespace velmora
