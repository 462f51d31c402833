// The function file: its lines, the names of the file and its copies, and the loader's checks.
#include "search/function_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../engine/engine_fixture.h"
#include "data/dataset_builder.h"
#include "data/text_lines.h"
#include "project_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class FunctionFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("mf_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // predictors x1..xn over `rows` rows, the model a0 + given terms, listed once.
    static void Data(Session& s, int predictors, int rows, int testRows = 0) {
        std::vector<RealVec> xs(static_cast<size_t>(predictors));
        RealVec y;
        for (int i = 0; i < rows; ++i) {
            for (int c = 0; c < predictors; ++c)
                xs[static_cast<size_t>(c)].push_back(1 + i + (c + 1) * ((i * 7 + c) % 5));
            y.push_back(2 * i + 1);
        }
        engine_test::FillDataSet(s, xs, y, {}, testRows);
        InitUserFunctionSlots(s.UserFunctions);
        project_test::AddEntry(s, {1, {{{2, 0}}}, 0, 0, "", {}});
    }
    fs::path dir_;
};

std::string Slurp(const std::string& path) { return ReadWholeFile(path); }

TEST_F(FunctionFileTest, LinesOfTheFile) {
    Session s;
    Data(s, 2, 10);
    engine_test::SetModel(s, {{{3, 2}}, {{2, 1}, {3, 0}}}, false, false);
    const std::string text = FunctionFileText(s);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u + 2 * 3 * (3 + 2));
    EXPECT_EQ(lines[0], "8661");
    EXPECT_EQ(lines[1], "3");
    EXPECT_EQ(lines[2], "3");
    EXPECT_EQ(lines[3], "2");
    // term 3: two factors, columns 2 and 3 with codes 1 and 0
    const size_t t3 = 4 + 2 * 2 * 5;
    EXPECT_EQ(lines[t3], "2");      // TermVars[3][0]
    EXPECT_EQ(lines[t3 + 1], "2");  // TermFuncs[3][0]
    EXPECT_EQ(lines[t3 + 3], "1");  // TermFuncs[3][1]
    EXPECT_EQ(lines[t3 + 4], "2");  // TermVars[3][2]
    EXPECT_EQ(lines[t3 + 6], "3");  // TermVars[3][3]
}

TEST(FunctionFileNames, ExtensionAndCopies) {
    EXPECT_EQ(FunctionFileName("/f/eq", 3), "/f/eq.mf3");
    EXPECT_EQ(FunctionFileName("/f/eq.mf3", 3), "/f/eq.mf3");
    // The extension in capitals is the same extension.
    EXPECT_EQ(FunctionFileName("/f/eq.MF3", 3), "/f/eq.MF3");
    EXPECT_EQ(FunctionFileName("/f/eq.mf1", 2), "/f/eq.mf1.mf2");
    EXPECT_EQ(FunctionFileName("/f.d/eq", 0), "/f.d/eq.mf0");
    EXPECT_EQ(FunctionCopyNames("/f/eq.mf3", {0, 1, 2, 3, 4, 5}),
              (std::vector<std::string>{"/f/eq.mf0", "/f/eq.mf1", "/f/eq.mf2", "/f/eq.mf4",
                                        "/f/eq.mf5"}));
    // Only the very name is the file itself; "eq.mf3" beside "eq.MF3" is another file.
    EXPECT_EQ(FunctionCopyNames("/f/eq.MF3", {2, 3}),
              (std::vector<std::string>{"/f/eq.mf2", "/f/eq.mf3"}));
    // The copies keep the first extension: the name ends at the last ".".
    EXPECT_EQ(FunctionCopyNames("/f/eq.mf1.mf2", {0}), (std::vector<std::string>{"/f/eq.mf1.mf0"}));
}

TEST_F(FunctionFileTest, CopyDigitsFollowTheCodes) {
    struct Case {
        std::vector<int> codes;
        std::vector<int32_t> digits;
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, 1, 2, 3, 4, 5}},
        {{0, 5}, {0, 1, 2, 3, 4}},
        {{3}, {0, 1, 2, 3, 4}},
        {{6}, {}},
        {{-1}, {}},
        {{2, 7}, {}},
    };
    for (const Case& c : cases) {
        Session s;
        Data(s, 2, 10);
        std::vector<engine_test::Term> terms;
        for (int code : c.codes) terms.push_back({{2, code}});
        engine_test::SetModel(s, terms, true, false);
        s.Model.TermFuncs(1, 1) = 99;  // the constant term is not looked at
        EXPECT_EQ(FunctionCopyDigits(s), c.digits) << c.codes.front();
    }
}

TEST_F(FunctionFileTest, SaveWritesTheCopiesAndLoadsBack) {
    Session s;
    Data(s, 3, 12);
    s.Settings.SearchOption = 3;
    engine_test::SetModel(s, {{{2, 2}}, {{3, 1}, {4, 0}}}, true, false);
    const std::string file = FunctionFileName(Path("eq"), 3);
    SaveFunctionFile(s, file, FunctionCopyNames(file, FunctionCopyDigits(s)));
    const std::string text = Slurp(file);
    for (int d : {0, 1, 2, 4, 5}) EXPECT_EQ(Slurp(Path("eq.mf" + std::to_string(d))), text) << d;

    const LoadedEquation eq = LoadFunctionFile(s, file);
    EXPECT_EQ(eq.CoefCount, 3);
    EXPECT_EQ(eq.FirstCoef, 1);
    for (int k = 1; k <= 3; ++k)
        for (int j = 0; j <= 5; ++j) {
            EXPECT_EQ(eq.TermVars(k, j), s.Model.TermVars(k, j)) << k << j;
            EXPECT_EQ(eq.TermFuncs(k, j), s.Model.TermFuncs(k, j)) << k << j;
        }
}

// Saved as "eq.MF2" beside an older "eq.mf2": the copy rule writes "eq.mf2" too, so Load of
// either gives the new equation. Codes 0..2 share their meaning with every option but 6.
TEST_F(FunctionFileTest, CapitalExtensionAlsoRewritesTheLowerCaseCopy) {
    Session s;
    Data(s, 2, 10);
    s.Settings.SearchOption = 2;
    engine_test::SetModel(s, {{{2, 0}}}, true, false);
    const std::string stale = FunctionFileName(Path("eq"), 2);
    SaveFunctionFile(s, stale, {});
    const std::string staleText = Slurp(stale);

    engine_test::SetModel(s, {{{2, 2}}, {{3, 1}}}, true, false);
    const std::string file = FunctionFileName(Path("eq.MF2"), 2);
    ASSERT_EQ(file, Path("eq.MF2"));
    SaveFunctionFile(s, file, FunctionCopyNames(file, FunctionCopyDigits(s)));
    const std::string text = Slurp(file);
    ASSERT_NE(text, staleText);
    for (const char* name : {"eq.mf2", "eq.mf0", "eq.mf5"})
        EXPECT_EQ(Slurp(Path(name)), text) << name;
    for (const char* name : {"eq.MF2", "eq.mf2"}) {
        const LoadedEquation eq = LoadFunctionFile(s, Path(name));
        EXPECT_EQ(eq.CoefCount, 3) << name;
        EXPECT_EQ(eq.TermFuncs(3, 1), 1) << name;
    }
}

TEST_F(FunctionFileTest, CombinationFactorIsRefusedOnSave) {
    Session s;
    Data(s, 3, 12);
    s.Data.CombiEnabled = s.Data.CombiChecked = true;
    CompleteImportedDataSet(s);
    ASSERT_GT(s.Data.ColCount, s.Data.DataColCount);
    engine_test::SetModel(s, {{{2, 0}}, {{5, 0}}}, true, false);
    try {
        SaveFunctionFile(s, Path("c.mf0"), {});
        FAIL() << "saved";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), kCombinationFactorText);
    }
    EXPECT_FALSE(fs::exists(Path("c.mf0")));
    // The initial terms of combination columns multiply predictors and are fine.
    engine_test::SetModel(s, {{{2, 0}, {3, 0}}}, true, false);
    EXPECT_NO_THROW(SaveFunctionFile(s, Path("c.mf0"), {}));
}

TEST_F(FunctionFileTest, NarrowerFileAppliesByPosition) {
    Session three;
    Data(three, 3, 12);
    engine_test::SetModel(three, {{{4, 1}}, {{2, 0}}}, true, false);
    SaveFunctionFile(three, Path("three.mf0"), {});
    Session five;
    Data(five, 5, 12);
    const LoadedEquation eq = LoadFunctionFile(five, Path("three.mf0"));
    EXPECT_EQ(eq.TermVars.cols(), 6u + 2);  // M = 6 with five predictors
    EXPECT_EQ(eq.TermVars(2, 2), 4);
    EXPECT_EQ(eq.TermFuncs(2, 1), 1);

    Session f5;
    Data(f5, 5, 12);
    engine_test::SetModel(f5, {{{2, 1}}}, true, false);
    SaveFunctionFile(f5, Path("five.mf0"), {});
    try {
        LoadFunctionFile(three, Path("five.mf0"));
        FAIL();
    } catch (const FunctionFileError& e) {
        EXPECT_STREQ(e.what(), kTooManyFunctionVariablesText);
    }
}

TEST_F(FunctionFileTest, TrainingRowsLimitTheSize) {
    // 10 rows, 2 of them test rows: 8 training rows take P = 6, not P = 7.
    for (int P : {6, 7}) {
        Session s;
        Data(s, 2, 10, 2);
        std::vector<engine_test::Term> terms;
        for (int k = 2; k <= P; ++k) terms.push_back({{2 + k % 2, k - 2}});
        engine_test::SetModel(s, terms, true, false);
        SaveFunctionFile(s, Path("p.mf0"), {});
        if (P == 6) {
            EXPECT_EQ(LoadFunctionFile(s, Path("p.mf0")).CoefCount, 6);
        } else {
            try {
                LoadFunctionFile(s, Path("p.mf0"));
                FAIL();
            } catch (const FunctionFileError& e) {
                EXPECT_STREQ(e.what(), kCannotAddEquationText);
            }
        }
    }
}

TEST_F(FunctionFileTest, DamagedFilesSayWhy) {
    Session s;
    Data(s, 2, 10);
    engine_test::SetModel(s, {{{2, 1}}, {{3, 0}}}, true, false);
    SaveFunctionFile(s, Path("ok.mf0"), {});
    std::vector<std::string> lines;
    {
        std::istringstream in(Slurp(Path("ok.mf0")));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    const size_t t2 = 4 + 2 * 5;  // term 2 starts here (M + 2 = 5 slots per term)
    struct Case {
        size_t line;
        const char* value;
    };
    const Case cases[] = {{2, "0"},        {3, "3"},        {3, "2 "},         {2, "x"},
                          {t2, "3"},       {t2, "-1"},      {t2 + 4, "4"},     {t2 + 4, "0"},
                          {t2 + 3, "125"}, {t2 + 3, "-17"}, {1, "99999999999"}};
    for (const Case& c : cases) {
        std::vector<std::string> broken = lines;
        broken[c.line] = c.value;
        std::string text;
        for (const auto& l : broken) text += l + "\n";
        std::ofstream(Path("bad.mf0")) << text;
        if (std::string(c.value) == "2 ") {
            EXPECT_NO_THROW(LoadFunctionFile(s, Path("bad.mf0")));  // F = 2 is fine
            continue;
        }
        try {
            LoadFunctionFile(s, Path("bad.mf0"));
            ADD_FAILURE() << c.line << " " << c.value;
        } catch (const FunctionFileError& e) {
            EXPECT_GT(std::string(e.what()).size(), 10u);
        }
    }
    // Every truncation before the last line.
    const std::string whole = Slurp(Path("ok.mf0"));
    for (size_t cut = 0; cut + 2 < whole.size(); ++cut) {
        std::ofstream(Path("cut.mf0"), std::ios::trunc) << whole.substr(0, cut);
        EXPECT_THROW(LoadFunctionFile(s, Path("cut.mf0")), FunctionFileError) << cut;
    }
}

// The equation's factors repeat the names of the data set in its texts, which the window holds
// only as far as it draws them: the same file gets the same answer whatever the names' length,
// and blank lines padding it change nothing.
TEST_F(FunctionFileTest, TheAnswerDependsNeitherOnTheNamesNorOnPadding) {
    Session s;
    Data(s, 2, 100);
    std::vector<engine_test::Term> terms(90, engine_test::Term{{2, 0}, {3, 1}});
    engine_test::SetModel(s, terms, true, false);
    SaveFunctionFile(s, Path("many.mf0"), {});
    {
        std::ofstream padded(Path("padded.mf0"), std::ios::binary);
        padded << Slurp(Path("many.mf0")) << std::string(1 << 20, '\n');
    }
    for (const size_t nameBytes : {size_t{1}, size_t{400'000}, size_t{1'000'000}})
        for (const char* file : {"many.mf0", "padded.mf0"}) {
            SCOPED_TRACE(std::to_string(nameBytes) + " " + file);
            s.Data.ColumnNames[3] = std::string(nameBytes, 'n');
            EXPECT_EQ(LoadFunctionFile(s, Path(file)).CoefCount, 91);
        }
}

// What the program saved from a session with a long name loads back into that session: the cost
// of its factors is that of the session's names, not of the file's hundred bytes.
TEST_F(FunctionFileTest, AnEquationOverALongNameLoadsBackWhereItWasSaved) {
    Session s;
    Data(s, 1, 100);
    s.Data.ColumnNames[2] = std::string(1'000'000, 'n');
    std::vector<engine_test::Term> terms;
    for (int code = 0; code < 48; ++code) terms.push_back(engine_test::Term{{2, code}});
    engine_test::SetModel(s, terms, true, false);
    SaveFunctionFile(s, Path("long.mf0"), {});
    EXPECT_EQ(LoadFunctionFile(s, Path("long.mf0")).CoefCount, 49);
}

// A file far larger than any function file is refused before it is read, and says so.
TEST_F(FunctionFileTest, AFileFarLargerThanAnyFunctionFileIsRefusedUnread) {
    Session s;
    Data(s, 2, 10);
    { std::ofstream(Path("huge.mf0")) << "8661\n"; }
    fs::resize_file(Path("huge.mf0"), kMaxFunctionFileBytes + 1);  // sparse
    try {
        LoadFunctionFile(s, Path("huge.mf0"));
        FAIL();
    } catch (const FunctionFileError& e) {
        EXPECT_NE(std::string(e.what()).find("far more than any function file (at most 32 MB)"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(FunctionFileTest, DigitMustBeTheOptionInForce) {
    Session s;
    Data(s, 2, 10);
    engine_test::SetModel(s, {{{2, 1}}}, true, false);
    SaveFunctionFile(s, Path("e.mf0"),
                     {Path("e.mf2"), Path("e.txt"), Path("E.MF2"), Path("E.MF0")});
    s.Settings.SearchOption = 2;
    EXPECT_NO_THROW(LoadFunctionFile(s, Path("e.mf2")));
    EXPECT_NO_THROW(LoadFunctionFile(s, Path("E.MF2")));
    for (const char* name : {"e.mf0", "e.txt", "E.MF0"}) {
        try {
            LoadFunctionFile(s, Path(name));
            ADD_FAILURE() << name;
        } catch (const FunctionFileError& e) {
            EXPECT_NE(std::string(e.what()).find(".mf2"), std::string::npos) << e.what();
            if (name[2] != 't') {
                EXPECT_NE(std::string(e.what()).find("search option 0;"), std::string::npos)
                    << e.what();
            }
        }
    }
}

TEST(FunctionFileWriter, NeedsData) {
    Session empty;
    EXPECT_THROW(FunctionFileText(empty), UserError);
}

}  // namespace
}  // namespace velmora
