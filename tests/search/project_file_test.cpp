// The project file: number texts, the round trip of a whole session, the version gates, and the
// refusal of damaged files with the session left as it was.
#include "search/project_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "data/dataset_builder.h"
#include "data/text_lines.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "project_fixture.h"
#include "search/model_list.h"

namespace velmora {
namespace {

using project_test::Join;
using project_test::Lines;
using project_test::Load;
using project_test::SameDouble;
using project_test::SameFloat;
using project_test::SameReal;
using project_test::TypicalSession;

constexpr Real kInf = std::numeric_limits<Real>::infinity();

TEST(FileRealText, Examples) {
    struct Case {
        Real v;
        RealWidth w;
        const char* text;
    };
    const Case cases[] = {
        {0.25f, RealWidth::Single, " 2.500000000E-01"},
        {0.05, RealWidth::Double, " 5.0000000000000000E-002"},
        {-1.5L, RealWidth::Extended, "-1.50000000000000000000E+0000"},
        {0.0L, RealWidth::Extended, " 0.00000000000000000000E+0000"},
        {-0.0L, RealWidth::Double, "-0.0000000000000000E+000"},
        {1e4000L, RealWidth::Extended, " 1.00000000000000000000E+4000"},
        {5.0f, RealWidth::Single, " 5.000000000E+00"},
        {std::nanl(""), RealWidth::Single, "             Nan"},
        {kInf, RealWidth::Double, "                    +Inf"},
        {-kInf, RealWidth::Extended, "                         -Inf"},
        {-std::nanl(""), RealWidth::Extended, "                          Nan"},
        // The smallest positive values of each width still fit their exponent digits.
        {std::numeric_limits<float>::denorm_min(), RealWidth::Single, " 1.000000000E-45"},
        {std::numeric_limits<double>::denorm_min(), RealWidth::Double, " 5.0000000000000000E-324"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileRealText(c.v, c.w), c.text);
        EXPECT_EQ(FileRealText(c.v, c.w).size(), c.w == RealWidth::Single   ? 16u
                                                 : c.w == RealWidth::Double ? 24u
                                                                            : 29u);
    }
}

// Random bit patterns of every width read back to the same bits.
TEST(FileRealText, EveryValueReadsBackAtItsWidth) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = rng();
        const float f = std::bit_cast<float>(static_cast<uint32_t>(bits));
        const double d = std::bit_cast<double>(bits);
        // A normal extended value: explicit integer bit set, any exponent but the extremes.
        const uint64_t mantissa = rng() | (uint64_t{1} << 63);
        const uint16_t exponent =
            static_cast<uint16_t>(1 + rng() % 0x7FFE) | static_cast<uint16_t>((bits & 1) << 15);
        Real x = 0;
        std::memcpy(&x, &mantissa, 8);
        std::memcpy(reinterpret_cast<char*>(&x) + 8, &exponent, 2);
        const std::string ft = FileRealText(f, RealWidth::Single);
        const auto fr = ParseFileReal(std::string_view(ft).substr(ft.find_first_not_of(' ')),
                                      RealWidth::Single);
        ASSERT_TRUE(fr);
        EXPECT_TRUE(SameFloat(static_cast<float>(*fr), f)) << FileRealText(f, RealWidth::Single);
        const std::string dt = FileRealText(d, RealWidth::Double);
        const auto dr = ParseFileReal(std::string_view(dt).substr(dt.find_first_not_of(' ')),
                                      RealWidth::Double);
        ASSERT_TRUE(dr);
        EXPECT_TRUE(SameDouble(static_cast<double>(*dr), d)) << dt;
        const std::string xt = FileRealText(x, RealWidth::Extended);
        const auto xr = ParseFileReal(std::string_view(xt).substr(xt.find_first_not_of(' ')));
        ASSERT_TRUE(xr);
        EXPECT_TRUE(SameReal(*xr, x)) << xt;
    }
}

TEST(ParseFileNumbers, Grammar) {
    const std::pair<const char*, bool> reals[] = {
        {"1", true},    {"-1.5E3", true},    {"+.5", true},  {"2.", true},    {"1e-4950", true},
        {"inF", true},  {"-INF", true},      {"nan", true},  {"+NaN", true},  {"", false},
        {".", false},   {"1e", false},       {"e5", false},  {"1.5x", false}, {"0x10", false},
        {"1,5", false}, {"infinity", false}, {"--1", false}, {"1e+", false}};
    for (auto [text, ok] : reals) EXPECT_EQ(ParseFileReal(text).has_value(), ok) << text;
    EXPECT_EQ(*ParseFileReal("-1.5E3"), -1500.0L);
    EXPECT_TRUE(std::signbit(*ParseFileReal("-INF")));

    const std::pair<const char*, std::optional<int32_t>> ints[] = {
        {"0", 0},
        {"-17", -17},
        {"+5", 5},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"5.0", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt}};
    for (auto [text, v] : ints) EXPECT_EQ(ParseFileInt(text), v) << text;
}

TEST(LineReader, EveryLineEndAndWords) {
    LineReader r("a\r\nb\rc\n\n  \t 42 rest\nlast");
    std::string_view l;
    ASSERT_TRUE(r.NextLine(l));
    EXPECT_EQ(l, "a");
    ASSERT_TRUE(r.NextLine(l));
    EXPECT_EQ(l, "b");
    ASSERT_TRUE(r.NextLine(l));
    EXPECT_EQ(l, "c");
    ASSERT_TRUE(r.NextWord(l));  // skips the empty line
    EXPECT_EQ(l, "42");
    EXPECT_EQ(r.LineNumber(), 5u);
    ASSERT_TRUE(r.NextLine(l));
    EXPECT_EQ(l, "last");
    EXPECT_FALSE(r.NextLine(l));
}

// Every field the file holds, compared at the width it is stored with.
void ExpectSameProject(const Session& a, const Session& b) {
    const SearchSettings &x = a.Settings, &y = b.Settings;
    EXPECT_TRUE(SameDouble(x.Alpha, y.Alpha));
    EXPECT_TRUE(SameFloat(x.TestFraction, y.TestFraction));
    EXPECT_EQ(x.SearchOption, y.SearchOption);
    EXPECT_EQ(x.LogLinear, y.LogLinear);
    EXPECT_EQ(x.TestSetMode, y.TestSetMode);
    EXPECT_EQ(x.OptComputeVIF, y.OptComputeVIF);
    EXPECT_EQ(x.OptWriteLog, y.OptWriteLog);
    EXPECT_EQ(x.AddCombinations, y.AddCombinations);
    EXPECT_EQ(x.FirstPhaseSeconds, y.FirstPhaseSeconds);
    EXPECT_EQ(x.SecondPhaseAlgorithm, y.SecondPhaseAlgorithm);
    EXPECT_EQ(x.OptVIFLimit, y.OptVIFLimit);
    EXPECT_TRUE(SameFloat(x.VIFLimit, y.VIFLimit));
    EXPECT_EQ(x.MinCoefIndex, y.MinCoefIndex);
    EXPECT_EQ(x.PowerOnlyCodeLimit, y.PowerOnlyCodeLimit);
    EXPECT_EQ(x.TestRandom, y.TestRandom);

    const DataSet &d = a.Data, &e = b.Data;
    const int32_t M = d.DataColCount, N = d.ObsCount;
    ASSERT_EQ(M, e.DataColCount);
    ASSERT_EQ(d.ColCount, e.ColCount);
    ASSERT_EQ(N, e.ObsCount);
    EXPECT_EQ(d.TestCount, e.TestCount);
    for (int32_t c = 2; c <= d.ColCount; ++c) EXPECT_EQ(d.ColumnNames[c], e.ColumnNames[c]) << c;
    for (int32_t i = 1; i <= N; ++i) {
        for (int32_t c = 1; c <= d.ColCount; ++c)
            EXPECT_TRUE(SameReal(d.DataTable(i, c), e.DataTable(i, c))) << i << "," << c;
        EXPECT_TRUE(SameReal(d.YValues[i], e.YValues[i])) << i;
        EXPECT_TRUE(SameReal(d.Weights[i], e.Weights[i])) << i;
    }
    EXPECT_EQ(d.YName, e.YName);
    EXPECT_EQ(d.WeightsUsed, e.WeightsUsed);

    EXPECT_TRUE(SameReal(a.Run.BestR, b.Run.BestR));
    EXPECT_TRUE(SameReal(a.Run.BestSSE, b.Run.BestSSE));

    const ModelList &l = a.List, &k = b.List;
    ASSERT_EQ(l.ModelCount, k.ModelCount);
    EXPECT_EQ(l.ListMaxCoefCount, k.ListMaxCoefCount);
    for (int32_t m = 1; m <= l.ModelCount; ++m) {
        const int32_t P = l.TermVar(0, 0, m);
        ASSERT_EQ(P, k.TermVar(0, 0, m)) << m;
        EXPECT_EQ(l.ListFirstCoef[m], k.ListFirstCoef[m]) << m;
        EXPECT_TRUE(SameReal(l.ListMetric[m], k.ListMetric[m])) << m;
        EXPECT_TRUE(SameReal(l.ListRMSE[m], k.ListRMSE[m])) << m;
        for (int32_t t = 1; t <= P; ++t)
            for (int32_t j = 0; j <= M + 1; ++j) {
                EXPECT_EQ(l.TermVar(t, j, m), k.TermVar(t, j, m)) << m << " " << t << " " << j;
                EXPECT_EQ(l.TermFunc(t, j, m), k.TermFunc(t, j, m)) << m << " " << t << " " << j;
            }
        if (P >= l.ListFirstCoef[m])
            EXPECT_EQ(l.ListDescription[m], k.ListDescription[m]) << m;
        else
            EXPECT_EQ(k.ListDescription[m], "") << m;
        for (int32_t t = 2; t <= P; ++t) EXPECT_EQ(l.TermLocked(t, m), k.TermLocked(t, m));
    }
    EXPECT_EQ(a.UserFunctions.UserFuncTop, b.UserFunctions.UserFuncTop);
    for (int32_t i = 6; i <= a.UserFunctions.UserFuncTop; ++i)
        EXPECT_EQ(a.UserFunctions.UserFuncs[i], b.UserFunctions.UserFuncs[i]) << i;
}

TEST(ProjectFile, RoundTripFieldByField) {
    for (bool weights : {true, false}) {
        Session a;
        TypicalSession(a, weights);
        a.UserFunctions.UserFuncTop = 12;
        a.UserFunctions.UserFuncs[11] = "q*2";
        a.UserFunctions.UserFuncs[12] = "exp(q)-1";
        const std::string text = ProjectFileText(a);
        Session b;
        std::string why;
        ASSERT_TRUE(Load(b, text, &why)) << why;
        ExpectSameProject(a, b);
        EXPECT_EQ(ProjectFileText(b), text);
        if (!weights) {
            for (int32_t i = 1; i <= b.Data.ObsCount; ++i) EXPECT_EQ(b.Data.Weights[i], 1.0L);
        }
    }
}

TEST(ProjectFile, LayoutOfTheLines) {
    Session a;
    TypicalSession(a, false);
    a.UserFunctions.UserFuncTop = 5;
    std::vector<std::string> lines;
    std::istringstream in(ProjectFileText(a));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(lines[0], "8661");
    EXPECT_EQ(lines[1], " 5.0000000000000000E-002");
    EXPECT_EQ(lines[2], " 2.500000000E-01");
    EXPECT_EQ(lines[14], "3");  // M
    EXPECT_EQ(lines[16], "8");  // N
    EXPECT_EQ(lines[20], "4");  // K: model 2 has P = 3
    EXPECT_EQ(lines[21], "x one");
    EXPECT_EQ(lines[22], "x,2");
    const size_t y = 23 + 8 * 2;
    EXPECT_EQ(lines[y], "ln(y)");
    EXPECT_EQ(lines[y + 9], "FALSE");  // no weights, no weight lines
    EXPECT_EQ(lines[y + 10], "4");     // L
    // The last model (P = 1, no a0): P, F, metric, RMSE, 2·(M + 2) term lines, nothing more.
    const size_t tail = lines.size() - 3;
    EXPECT_EQ(lines[tail], "5");      // PowerOnlyCodeLimit
    EXPECT_EQ(lines[tail + 1], "5");  // UserFuncTop, no formula lines
    EXPECT_EQ(lines[tail + 2], "FALSE");
    EXPECT_EQ(lines[tail - 10 - 1], " 2.00000000000000000000E-0001");
    EXPECT_EQ(lines[tail - 10 - 3], "2");
    EXPECT_EQ(lines[tail - 10 - 4], "1");
}

// The session's fields that a refused file must leave alone, as one text.
std::string Snapshot(const Session& s) {
    Session copy;
    std::string out = ProjectFileText(s);
    out += "|" + std::to_string(s.Data.ColCount) + "|" + std::to_string(s.Data.TrainCount);
    out += "|" + std::to_string(s.Model.CoefCount) + "|" + s.Data.ColumnNames[1];
    return out;
}

TEST(ProjectFile, EveryTruncationIsRefusedAndChangesNothing) {
    Session a;
    TypicalSession(a);
    const std::string text = ProjectFileText(a);
    Session s;
    TypicalSession(s, false);
    s.Settings.SearchOption = 2;
    s.Data.ColumnNames[1] = "constant";
    const std::string before = Snapshot(s);
    for (size_t cut = 0; cut + 1 < text.size(); ++cut) {
        std::string why;
        EXPECT_FALSE(Load(s, text.substr(0, cut), &why)) << cut;
        ASSERT_EQ(Snapshot(s), before) << cut;
    }
    // Only the final line end may go.
    ASSERT_TRUE(Load(s, text.substr(0, text.size() - 1)));
    ExpectSameProject(a, s);
}

TEST(ProjectFile, OlderVersionsStopEarlier) {
    Session a;
    TypicalSession(a);
    std::vector<std::string> lines = Lines(ProjectFileText(a));
    const size_t formulaLines = static_cast<size_t>(a.UserFunctions.UserFuncTop - 5);

    // 8300..8399: no TestRandom line; the value in force stays.
    std::vector<std::string> v8350 = lines;
    v8350[0] = "8350";
    v8350.pop_back();
    Session b;
    b.Settings.TestRandom = true;
    ASSERT_TRUE(Load(b, Join(v8350)));
    EXPECT_TRUE(b.Settings.TestRandom);
    EXPECT_EQ(b.UserFunctions.UserFuncs[6], a.UserFunctions.UserFuncs[6]);

    // 8299: ends after the power-only limit; the formula collection is untouched.
    std::vector<std::string> v8299(lines.begin(), lines.end() - 2 - formulaLines);
    v8299[0] = "8299";
    Session c;
    c.UserFunctions.UserFuncTop = 7;
    c.UserFunctions.UserFuncs[6] = "q+1";
    c.UserFunctions.UserFuncs[7] = "q+2";
    ASSERT_TRUE(Load(c, Join(v8299)));
    EXPECT_EQ(c.Settings.PowerOnlyCodeLimit, 5);
    EXPECT_EQ(c.UserFunctions.UserFuncTop, 7);
    EXPECT_EQ(c.UserFunctions.UserFuncs[7], "q+2");
    // ... and without its last line the limit is off.
    v8299.pop_back();
    ASSERT_TRUE(Load(c, Join(v8299)));
    EXPECT_EQ(c.Settings.PowerOnlyCodeLimit, -1);
    // A word that is no number there gives -1 as well, and the rest is still read.
    std::vector<std::string> word = lines;
    word[lines.size() - 3 - formulaLines] = "off";
    ASSERT_TRUE(Load(c, Join(word)));
    EXPECT_EQ(c.Settings.PowerOnlyCodeLimit, -1);
    EXPECT_EQ(c.UserFunctions.UserFuncTop, a.UserFunctions.UserFuncTop);
}

TEST(ProjectFile, LenientWhereTheFormatIs) {
    Session a;
    TypicalSession(a);
    std::vector<std::string> lines = Lines(ProjectFileText(a));
    lines[3] += "   the option";          // text after a number
    lines[4] = "true";                    // Boolean in any letter case
    lines[5] = "1";                       // or as a number
    lines.insert(lines.begin() + 2, "");  // empty lines before a number
    std::string crlf;
    for (const auto& l : lines) crlf += l + "\r\n";
    Session b;
    std::string why;
    ASSERT_TRUE(Load(b, crlf, &why)) << why;
    EXPECT_TRUE(b.Settings.LogLinear);
    std::string cr;
    for (const auto& l : lines) cr += l + "\r";
    Session c;
    ASSERT_TRUE(Load(c, cr, &why)) << why;
    ExpectSameProject(b, c);
}

// Hand-broken values: each line replaced by one bad value must be refused.
TEST(ProjectFile, BrokenValuesAreRefused) {
    Session a;
    TypicalSession(a);
    const std::vector<std::string> lines = Lines(ProjectFileText(a));
    const size_t M = 3, N = 8;
    const size_t names = 21, data = names + (M - 1), yName = data + N * (M - 1);
    const size_t wFlag = yName + 1 + N, weights = wFlag + 1, models = weights + N;
    const size_t slots = 2 * (M + 2);
    const size_t m1Terms = models + 5;  // model 1: P = 3
    struct Case {
        size_t line;
        std::string value;
        const char* why;
    };
    const std::vector<Case> cases = {
        {1, "0", "alpha 0"},
        {1, " 1.0000000000000000E+000", "alpha 1"},
        {1, "Nan", "alpha NaN"},
        {1, "abc", "alpha not a number"},
        {2, "-0.5", "negative test fraction"},
        {3, "7", "option 7"},
        {3, "-1", "option -1"},
        {3, "2147483648", "outside 32 bits"},
        {4, "YES", "not a Boolean"},
        {13, "10", "MinCoefIndex 10"},
        {14, "0", "M = 0"},
        {14, "1001", "M = 1001"},
        {14, "2", "M one less: everything shifts"},
        {16, "1", "one row"},
        {16, "4294967304", "rows wrapped to 8 in 32 bits"},
        {16, "-8", "negative rows"},
        {20, "1001", "term capacity beyond the list"},
        {20, "2", "capacity below a model's P"},
        {data + 1, "x", "a data value"},
        {wFlag + 1, "-1", "negative weight"},
        {wFlag + 2, "Nan", "NaN weight"},
        {wFlag + 3, "+Inf", "infinite weight"},
        {models, "0", "no models"},
        {models + 1, "1000", "P of 1000"},
        {models + 1, "0", "P of 0"},
        {models + 2, "3", "F = 3"},
        {m1Terms + slots, "4", "factor count above M"},
        {m1Terms + slots, "-1", "negative factor count"},
        {m1Terms + slots + 4, "5", "factor column outside the table"},
        {m1Terms + slots + 4, "0", "factor column 0"},
        {m1Terms + slots + 3, "125", "code above family 0"},
        {m1Terms + slots + 3, "-17", "code below family 0"},
        {lines.size() - 7, "4", "UserFuncTop 4"},
        {lines.size() - 7, "406", "UserFuncTop 406"},
        {lines.size() - 1, "maybe", "TestRandom not a Boolean"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> broken = lines;
        broken[c.line] = c.value;
        Session s;
        TypicalSession(s, false);
        const std::string before = Snapshot(s);
        std::string why;
        EXPECT_FALSE(Load(s, Join(broken), &why)) << c.why;
        EXPECT_FALSE(why.empty()) << c.why;
        EXPECT_EQ(Snapshot(s), before) << c.why;
    }
}

TEST(ProjectFile, RefusedWholes) {
    // A constant predictor would shift every stored column after it.
    {
        Session a;
        TypicalSession(a);
        for (int32_t i = 1; i <= a.Data.ObsCount; ++i) a.Data.DataTable(i, 3) = 2;
        Session s;
        std::string why;
        EXPECT_FALSE(Load(s, ProjectFileText(a), &why));
        EXPECT_NE(why.find("one value"), std::string::npos) << why;
    }
    // Model 1 must fit the training rows: 6 of them allow P = 5 (an import of five predictors
    // into 6 training rows starts with that model), not P = 6.
    for (int P : {5, 6}) {
        Session a;
        TypicalSession(a);
        project_test::Entry e{1, {}, 0, 0, "", {}};
        for (int k = 2; k <= P; ++k) e.terms.push_back({{2, k - 2}});
        a.List = ModelList{};
        project_test::AddEntry(a, e);
        Session s;
        EXPECT_EQ(Load(s, ProjectFileText(a)), P == 5) << P;
    }
    // Model 1 without a coefficient cannot be fitted either.
    {
        Session a;
        TypicalSession(a);
        a.List = ModelList{};
        project_test::AddEntry(a, {2, {}, 0, 0, "", {}});
        Session s;
        EXPECT_FALSE(Load(s, ProjectFileText(a)));
    }
    // A user-formula code beyond the stored collection.
    {
        Session a;
        TypicalSession(a);
        a.Settings.SearchOption = 6;
        a.List = ModelList{};
        project_test::AddEntry(a, {1, {{{2, 10}}}, 0, 0, "", {}});
        Session s;
        EXPECT_TRUE(Load(s, ProjectFileText(a)));
        a.UserFunctions.UserFuncTop = 9;
        EXPECT_FALSE(Load(s, ProjectFileText(a)));
    }
}

TEST(ProjectFile, CombinationColumnsAreRebuilt) {
    Session a;
    const RealVec x1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const RealVec x2 = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
    const RealVec x3 = {0.5L, 0.25L, 2, 8, 1, 3, 7, 0.125L, 6, 4};
    const RealVec y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    engine_test::FillDataSet(a, {x1, x2, x3}, y);
    a.Data.CombiEnabled = a.Data.CombiChecked = true;
    InitUserFunctionSlots(a.UserFunctions);
    CompleteImportedDataSet(a);
    ASSERT_EQ(a.Data.ColCount, 8);
    project_test::AddEntry(a, {1, {{{2, 0}}, {{7, 1}}, {{8, 0}}}, 0.5L, 0.25L, "combos", {}});
    const std::string text = ProjectFileText(a);
    EXPECT_EQ(Lines(text)[15], "8");

    Session b;
    std::string why;
    ASSERT_TRUE(Load(b, text, &why)) << why;
    ASSERT_EQ(b.Data.ColCount, 8);
    EXPECT_EQ(b.Data.DataColCount, 4);
    for (int32_t c = 5; c <= 8; ++c) {
        EXPECT_EQ(b.Data.ColumnNames[c], a.Data.ColumnNames[c]);
        for (int32_t i = 1; i <= 10; ++i)
            EXPECT_TRUE(SameReal(b.Data.DataTable(i, c), a.Data.DataTable(i, c))) << i << c;
    }
    EXPECT_EQ(b.Data.ColumnNames[8], "(x1*x2*x3)");
    EXPECT_EQ(ProjectFileText(b), text);

    // A stored count the data cannot give is refused.
    for (const char* count : {"7", "9"}) {
        std::vector<std::string> lines = Lines(text);
        lines[15] = count;
        Session c;
        EXPECT_FALSE(Load(c, Join(lines))) << count;
    }
}

TEST(ProjectFile, ConstantCombinationColumnsGoAsAtImport) {
    // x2 is 0 wherever x1 is not: the pair column is all zeros and the import dropped it.
    Session a;
    const RealVec x1 = {1, 0, 2, 0, 3, 0, 4, 0};
    const RealVec x2 = {0, 1, 0, 2, 0, 3, 0, 5};
    engine_test::FillDataSet(a, {x1, x2}, {1, 2, 3, 4, 5, 6, 7, 9});
    a.Data.CombiEnabled = a.Data.CombiChecked = true;
    InitUserFunctionSlots(a.UserFunctions);
    CompleteImportedDataSet(a);
    ASSERT_EQ(a.Data.ColCount, 3);
    project_test::AddEntry(a, {1, {{{2, 0}}, {{3, 0}}}, 0.5L, 0.25L, "", {}});
    Session b;
    ASSERT_TRUE(Load(b, ProjectFileText(a)));
    EXPECT_EQ(b.Data.ColCount, 3);
}

// One predictor and three rows, the fewest the Input Data dialog lets through: the model the
// import starts with leaves a single row over, and its project opens again.
TEST(ProjectFile, TheSmallestImportOpensAgain) {
    Session a;
    engine_test::FillDataSet(a, {{1, 2, 4}}, {1.5L, 2, 5.25L});
    a.Settings.TestSetMode = false;
    InitUserFunctionSlots(a.UserFunctions);
    CompleteImportedDataSet(a);
    ASSERT_EQ(a.Model.CoefCount, 2);
    ASSERT_EQ(a.Data.TrainCount, 3);
    FitModel(a, true, true);
    ThreadPool pool(1);
    AddModelToList(a, pool);
    Session b;
    std::string why;
    EXPECT_TRUE(Load(b, ProjectFileText(a), &why)) << why;
    EXPECT_EQ(b.List.ModelCount, 1);
}

TEST(ProjectFile, WriterRefusesWhatCannotBeReadBack) {
    Session empty;
    EXPECT_THROW(ProjectFileText(empty), UserError);
    Session a;
    TypicalSession(a);
    a.Data.ColumnNames[2] = "two\nlines";
    EXPECT_THROW(ProjectFileText(a), UserError);
}

TEST(ProjectFile, SaveAndLoadThroughFiles) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vmr_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.vmr").string();
    Session a;
    TypicalSession(a);
    SaveProjectFile(a, path);
    EXPECT_EQ(a.App.CurrentFileName, path);
    Session b;
    std::string why;
    ASSERT_TRUE(LoadProjectFile(b, path, &why)) << why;
    ExpectSameProject(a, b);
    EXPECT_FALSE(LoadProjectFile(b, (dir / "missing.vmr").string(), &why));
    EXPECT_FALSE(why.empty());
    // A failed save names no file as current and leaves the old file whole.
    Session none;
    none.App.CurrentFileName = "before";
    EXPECT_THROW(SaveProjectFile(none, path), UserError);
    EXPECT_EQ(none.App.CurrentFileName, "before");
    ASSERT_TRUE(LoadProjectFile(b, path, &why)) << why;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(ProjectFile, StoredFormulasServeThatSessionOnly) {
    Session a;
    project_test::TypicalSession(a);
    a.UserFunctions.UserFuncs[6] = "q*7";
    const std::string text = ProjectFileText(a);

    Session s;
    InitUserFunctionSlots(s.UserFunctions);
    s.UserFunctions.UserFuncs[6] = "q*3";
    InstallProject(s, ReadProjectText(text, s));
    EXPECT_EQ(s.UserFunctions.UserFuncs[6], "q*7");
    EXPECT_TRUE(s.UserFunctionsFromProject);
    EXPECT_EQ(s.OwnUserFunctions.UserFuncs[6], "q*3");
    // A second project keeps the user's collection aside, not the first project's.
    InstallProject(s, ReadProjectText(text, s));
    EXPECT_EQ(s.OwnUserFunctions.UserFuncs[6], "q*3");
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(ProjectFile, CountsNeverSizeStorageBeyondTheLinesRead) {
    // No predictor, two thousand million rows claimed, and the file ends at the Y values: refused
    // without reserving anything for the rows.
    const std::string text =
        "8661\n0.05\n0.25\n0\nFALSE\nFALSE\nTRUE\nFALSE\nFALSE\n15\n1\nFALSE\n5\n4\n"
        "1\n1\n2000000000\n0\n0\n0\n2\ny\n1\n2\n";
    Session s;
    EXPECT_THROW(ReadProjectText(text, s), ProjectReadError);
    // The same shape with the rows present is a valid project with a0 alone.
    std::string rows =
        "8661\n0.05\n0.25\n0\nFALSE\nFALSE\nTRUE\nFALSE\nFALSE\n15\n1\nFALSE\n5\n4\n"
        "1\n1\n4\n0\n0\n0\n2\ny\n1\n2\n3\n5\nFALSE\n1\n1\n1\n0.5\n0.25\n"
        "1\n1\n1\n0\n1\n0\nonly a0\n-1\n5\nTRUE\n";
    const ProjectContents p = ReadProjectText(rows, s);
    EXPECT_EQ(p.Data.ObsCount, 4);
    EXPECT_EQ(p.Data.DataTable(4, 1), 1.0L);
    EXPECT_EQ(p.Data.YValues[4], 5.0L);
    EXPECT_EQ(p.List.ListDescription[1], "only a0");
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// 100 rows of one predictor named by `nameBytes` n's.
void OneLongNameSession(Session& a, size_t nameBytes) {
    RealVec x, y;
    for (int i = 0; i < 100; ++i) {
        x.push_back(1 + i % 7);
        y.push_back(i);
    }
    engine_test::FillDataSet(a, {x}, y, {}, 0, {std::string(nameBytes, 'n')});
    InitUserFunctionSlots(a.UserFunctions);
}

// A name is read once but shown in every factor that uses it. The window holds only what it draws
// of a model's text, so a long name used by many factors costs the reader nothing: such a file
// opens, whatever its models' whole texts would take.
TEST(ProjectFile, NamesRepeatedByTheModelsOpenWhateverTheirTextsTake) {
    struct Case {
        size_t nameBytes;
        int terms;
        int models;
    };
    // 90 terms of two factors on a 400 kB name: a whole text of 72 MB; on a 1 MB name in three
    // models: 540 MB of whole text.
    for (const Case c : {Case{1, 90, 1}, Case{400'000, 90, 1}, Case{1'000'000, 90, 3}}) {
        SCOPED_TRACE(c.nameBytes);
        Session a;
        OneLongNameSession(a, c.nameBytes);
        for (int m = 0; m < c.models; ++m) {
            project_test::Entry e{1, {}, 0, 0, "", {}};
            for (int k = 0; k < c.terms; ++k) e.terms.push_back({{2, 0}, {2, 1}});
            project_test::AddEntry(a, e);
        }
        Session s;
        std::string why;
        EXPECT_TRUE(Load(s, ProjectFileText(a), &why)) << why;
        EXPECT_EQ(s.List.ModelCount, c.models);
        // The fit keeps the drawn formula only: bounded, whatever the whole would take.
        EXPECT_LE(s.Model.ModelFormula.size(), kDrawnTextBytes + 2 * kDrawnNameChars * 4 + 64);
        for (int32_t m = 1; m <= c.models; ++m)
            EXPECT_GE(ListModelTextBytes(s, m, " * "), c.nameBytes * size_t(c.terms) * 2);
    }
}

// A project the program writes with one long name used by many factors of one model opens again,
// up to the longest name the window handles; the file's size alone would refuse it.
TEST(ProjectFile, ALongNameRepeatedByAWrittenModelOpensAgain) {
    for (const size_t nameBytes : {size_t{100'000}, size_t{700'000}, size_t{1'000'000}}) {
        SCOPED_TRACE(nameBytes);
        Session a;
        OneLongNameSession(a, nameBytes);
        project_test::Entry e{1, {}, 0, 0, "", {}};
        for (int code = 0; code < 48; ++code) e.terms.push_back({{2, code}});
        project_test::AddEntry(a, e);
        Session s;
        std::string why;
        EXPECT_TRUE(Load(s, ProjectFileText(a), &why)) << why;
        EXPECT_EQ(s.List.TermVar(0, 0, 1), 49);
    }
}

// A file far larger than any project is refused before it is read, and says so.
TEST(ProjectFile, AFileFarLargerThanAnyProjectIsRefusedUnread) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("oversize_" + std::to_string(::getpid()) + ".vmr"))
                                 .string();
    { std::ofstream(path) << "8661\n"; }
    std::filesystem::resize_file(path, kMaxProjectFileBytes + 1);  // sparse: nothing is written
    Session s;
    std::string why;
    EXPECT_FALSE(LoadProjectFile(s, path, &why));
    std::filesystem::remove(path);
    EXPECT_NE(why.find("far more than any project file (at most 2048 MB)"), std::string::npos)
        << why;
    EXPECT_EQ(s.Data.ObsCount, 0);
}

// The combination columns' names repeat the predictors' names some hundreds of times.
TEST(ProjectFile, NamesRepeatedByCombinationColumnsAreBoundedByTheFileSize) {
    Session a;
    std::vector<RealVec> xs(31);
    for (int c = 0; c < 31; ++c) xs[static_cast<size_t>(c)] = {1.0L + c, 2.0L + 2 * c, 0.5L};
    engine_test::FillDataSet(a, xs, {1, 2, 4});
    a.Data.CombiEnabled = a.Data.CombiChecked = true;
    InitUserFunctionSlots(a.UserFunctions);
    CompleteImportedDataSet(a);
    ASSERT_EQ(a.Data.ColCount, 32 + 900);
    project_test::AddEntry(a, {1, {}, 0, 0, "", {}});
    const std::string text = ProjectFileText(a);
    Session s;
    std::string why;
    ASSERT_TRUE(Load(s, text, &why)) << why;

    // 100 kB names: a 3 MB file whose combination names alone would take some 700 MB.
    std::vector<std::string> lines = Lines(text);
    for (size_t c = 0; c < 31; ++c)
        lines[21 + c] = std::string(100'000, static_cast<char>('a' + c % 26));
    Session t;
    EXPECT_FALSE(Load(t, Join(lines), &why));
    EXPECT_NE(why.find("repeated in its combination columns' names"), std::string::npos) << why;
}

// A row count at the top of the 32-bit range, with no predictor to give the rows lines of their
// own, is refused at once rather than counted through.
TEST(ProjectFile, RowCountsAtTheTopOfTheRangeEndQuickly) {
    for (const char* rows : {"2147483647", "2147483646"}) {
        const std::string text =
            std::string(
                "8661\n0.05\n0.25\n0\nFALSE\nFALSE\nTRUE\nFALSE\nFALSE\n15\n1\nFALSE\n5\n4\n"
                "1\n1\n") +
            rows + "\n0\n0\n0\n2\ny\n1\n2\n";
        Session s;
        EXPECT_THROW(ReadProjectText(text, s), ProjectReadError) << rows;
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The combination columns are rebuilt, not read: 31 predictors of one-character values and their
// 900 combination columns would make a table some 230 times the file. A file that holds its values
// at a width near the program's own loads.
TEST(ProjectFile, CombinationColumnsAreBoundedByTheFileSize) {
    const int32_t M = 32, N = 6000;
    auto text = [&](int width) {
        std::string t = "8661\n0.05\n0\n0\nFALSE\nFALSE\nTRUE\nFALSE\nFALSE\n15\n1\nFALSE\n5\n4\n" +
                        std::to_string(M) + "\n932\n" + std::to_string(N) + "\n0\n0\n0\n2\n";
        for (int32_t c = 2; c <= M; ++c) t += "x" + std::to_string(c) + "\n";
        auto value = [&](int v) {
            std::string s = std::to_string(v);
            if (width > 1) s += "." + std::string(static_cast<size_t>(width - 2), '0');
            t += s + "\n";
        };
        for (int32_t i = 0; i < N; ++i)
            for (int32_t c = 2; c <= M; ++c) value(1 + (i * c + i / 7) % 3);
        t += "y\n";
        for (int32_t i = 0; i < N; ++i) value(i % 5);
        t += "FALSE\n1\n1\n1\n0\n0\n";
        for (int32_t j = 0; j < M + 2; ++j) t += j == 0 ? "1\n1\n" : j <= 2 ? "1\n0\n" : "0\n0\n";
        t += "only a0\n-1\n5\nTRUE\n";
        return t;
    };
    Session s;
    std::string why;
    EXPECT_FALSE(Load(s, text(1), &why));
    EXPECT_NE(why.find("combination columns it calls for"), std::string::npos) << why;
    EXPECT_EQ(s.Data.ObsCount, 0);
    EXPECT_TRUE(Load(s, text(8), &why)) << why;
    EXPECT_EQ(s.Data.ColCount, 932);
}

}  // namespace
}  // namespace velmora

#include "catalogue/term_label.h"
#include "export/equation_export.h"
#include "export/report_text.h"
#include "search/manual_reduce.h"

namespace velmora {
namespace {

// Copies measure the whole texts before they make them: the counts are those of the texts made,
// under a built-in family (a column below zero takes the bars of the absolute powers) and under
// the user's formulas, exports included.
TEST(WholeTexts, MeasuredAsTheyAreMade) {
    struct Case {
        int32_t option;
        std::vector<int> codes;
    };
    for (const Case& c : {Case{0, {0, 1, 2, 3, 4, 5, 9, 17, 30}}, Case{1, {0, 3, 7, 12}},
                          Case{6, {0, 2, 6, 7, 10}}}) {
        SCOPED_TRACE(c.option);
        Session s;
        RealVec x1, x2, y;
        for (int i = 0; i < 40; ++i) {
            x1.push_back(1 + i % 7);
            x2.push_back(-3 + i % 5 + i / 10);
            y.push_back(i);
        }
        engine_test::FillDataSet(s, {x1, x2}, y, {}, 0, {"n\xC3\xA4me" + std::string(300, 'a'), "x"});
        s.Data.YName = "wh\xC3\xB3le y";
        s.Settings.SearchOption = c.option;
        InitUserFunctionSlots(s.UserFunctions);
        project_test::Entry e{1, {}, 0, 0, "", {}};
        std::vector<engine_test::Term> terms;
        for (size_t i = 0; i < c.codes.size(); ++i) {
            const int col = 2 + static_cast<int>(i % 2);
            e.terms.push_back({{col, c.codes[i]}, {2, c.codes[0]}});
            terms.push_back(engine_test::Term{{col, c.codes[i]}, {2, c.codes[0]}});
        }
        project_test::AddEntry(s, e);
        engine_test::SetModel(s, terms, true, false);
        EXPECT_EQ(ListModelTextBytes(s, 1, " \u00B7 "), ListModelText(s, 1, " \u00B7 ").size());
        EXPECT_EQ(ListModelTextBytes(s, 1, " * "), ListModelText(s, 1, " * ").size());
        EXPECT_EQ(ModelFormulaTextBytes(s), ModelFormulaText(s).size());
        // Written in pieces (to a log, to the harness's output), they are the same texts.
        std::string listPieces, formulaPieces;
        StringSink listSink(listPieces), formulaSink(formulaPieces);
        WriteListModelText(s, 1, " * ", listSink);
        WriteModelFormulaText(s, formulaSink);
        EXPECT_EQ(listPieces, ListModelText(s, 1, " * "));
        EXPECT_EQ(formulaPieces, ModelFormulaText(s));
        for (int32_t k = 1; k <= s.Model.CoefCount; ++k)
            EXPECT_EQ(TermLabelBytes(s, k), TermLabel(s, k).size()) << k;
        for (size_t i = 0; i <= size_t(s.Model.CoefCount); ++i)
            EXPECT_EQ(CorrelationHeaderBytes(s, i), CorrelationHeader(s, i).size()) << i;
        for (const EquationNotation n : {EquationNotation::Display, EquationNotation::Python,
                                         EquationNotation::C, EquationNotation::Pascal}) {
            if (c.option == 6 && (n == EquationNotation::C || n == EquationNotation::Pascal))
                continue;
            EXPECT_EQ(ExportedEquationBytes(s, 1, n), ExportEquation(s, 1, n).text.size());
        }
        // The Reduce dialog's copy: a0 and every term, a0 alone, every other term, nothing.
        const std::vector<std::string> labels = ReduceItemLabels(s);
        std::vector<std::vector<uint8_t>> choices(4, std::vector<uint8_t>(labels.size(), 0));
        for (size_t j = 0; j < labels.size(); ++j) {
            choices[0][j] = 1;
            choices[2][j] = j % 2;
        }
        choices[1][0] = 1;
        for (const auto& checked : choices)
            EXPECT_EQ(ReducedEquationBytes(s, checked),
                      ReducedEquationText(s.Data.YName, labels, checked).size());
        // What is drawn stops growing once it is certain, and is a piece of the same text.
        s.Data.ColumnNames[2] = std::string(100'000, 'n');
        const std::string drawn = ListModelText(s, 1, " * ", kDrawnNameChars);
        EXPECT_LT(drawn.size(), kDrawnTextBytes + 1000);
    }
}

}  // namespace
}  // namespace velmora
