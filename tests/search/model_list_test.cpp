#include "search/model_list.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "../engine/engine_fixture.h"
#include "catalogue/user_formulas.h"
#include "data/number_text.h"
#include "engine/fit_model.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetModel;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// y = 1 + 2x exactly on x = 1..4, plus a noisy fifth point.
void smallFit(Session& s, bool withA0, int terms = 1) {
    FillDataSet(s, {{1, 2, 3, 4, 5}, {2, 1, 4, 3, 6}}, {3, 5, 7, 9, 12});
    std::vector<engine_test::Term> t;
    for (int k = 0; k < terms; ++k) t.push_back({{2 + k, 0}});
    SetModel(s, t, withA0);
    FitModel(s, false, true);  // a search's trial fit: no ANOVA yet
}

TEST(AddModelToList, CopiesTheModelAndCompletesItsStatistics) {
    Session s;
    ThreadPool pool(2);
    smallFit(s, true, 2);
    AddModelToList(s, pool);
    const ModelList& l = s.List;
    ASSERT_EQ(l.ModelCount, 1);
    EXPECT_EQ(l.TermVar(0, 0, 1), 3);
    EXPECT_EQ(l.TermVar(3, 2, 1), 3);
    EXPECT_EQ(l.ListFirstCoef[1], 1);
    EXPECT_EQ(l.ListRMSE[1], s.Stats.RMSE);
    EXPECT_EQ(l.ListMetric[1], s.Stats.PearsonR);
    EXPECT_EQ(l.ListMaxCoefCount, 4);
    const std::string& d = l.ListDescription[1];
    EXPECT_EQ(d.rfind("a0 = ", 0), 0u) << d;
    EXPECT_NE(d.find(",  R Square = "), std::string::npos) << d;  // two blanks after the comma
    EXPECT_NE(d.find("F computed = "), std::string::npos);
    // The ANOVA of this model was completed before the text was made.
    EXPECT_NE(d.find("R Square = " + FormatStat(s.Stats.RSquare)), std::string::npos) << d;
    EXPECT_NE(d.find("VIF (max) = " + FormatStat(s.Stats.VIFMax)), std::string::npos) << d;
}

// An Esc already seen (or seen in the pump before the VIFs) does not stop a listed model's VIFs:
// the entry quotes the same largest VIF as without it, and the pump still runs.
TEST(AddModelToList, AnEscDoesNotStopTheListedModelsVIFs) {
    Session quiet, pressed;
    ThreadPool pool(2);
    smallFit(quiet, true, 2);
    smallFit(pressed, true, 2);
    AddModelToList(quiet, pool);
    std::atomic<bool> esc{true};
    int pumps = 0;
    VifInterrupt interrupt;
    interrupt.abort = &esc;
    interrupt.pump = [&pumps] { ++pumps; };
    AddModelToList(pressed, pool, interrupt);
    EXPECT_GE(pumps, 1);
    EXPECT_TRUE(esc.load());  // left for the search to see
    EXPECT_FALSE(std::isnan(pressed.Stats.VIFMax));
    EXPECT_EQ(pressed.Stats.VIFMax, quiet.Stats.VIFMax);
    EXPECT_EQ(pressed.List.ListDescription[1], quiet.List.ListDescription[1]);
    EXPECT_EQ(pressed.List.ListDescription[1].find("VIF (max) = Nan"), std::string::npos);
}

TEST(AddModelToList, WithoutConstantAndSingleTermTexts) {
    Session s;
    ThreadPool pool(1);
    smallFit(s, false, 1);
    AddModelToList(s, pool);
    const std::string& d = s.List.ListDescription[1];
    EXPECT_EQ(d.rfind("a1 = ", 0), 0u) << d;
    EXPECT_NE(d.find("VIF (max) = N/A"), std::string::npos) << d;  // one term: VIFMax = -1
    EXPECT_EQ(ListModelText(s, 1, " * "), "y =  a1 * x1");
    s.Settings.OptComputeVIF = false;
    smallFit(s, true, 2);
    AddModelToList(s, pool);
    EXPECT_NE(s.List.ListDescription[2].find("VIF (max) = N/A"), std::string::npos);
    EXPECT_EQ(ListModelText(s, 2, " * "), "y = a0  + a1 * x1 + a2 * x2");
    // Earlier entries read zero in the terms a larger model added.
    EXPECT_EQ(s.List.TermVar(3, 0, 1), 0);
}

TEST(AddModelToList, ConstantOnlyModel) {
    Session s;
    ThreadPool pool(1);
    smallFit(s, true, 0);
    AddModelToList(s, pool);
    EXPECT_EQ(s.List.ListDescription[1].rfind("a0 = ", 0), 0u);
    EXPECT_NE(s.List.ListDescription[1].find(",  R Square = "), std::string::npos);
    EXPECT_EQ(ListModelText(s, 1, " · "), "y = a0 ");
}

TEST(AddModelToList, TestSetDescriptionAndMetric) {
    Session s;
    ThreadPool pool(1);
    FillDataSet(s, {{1, 2, 3, 4, 5, 6}}, {3, 5, 7, 9, 12, 13}, {}, 2);
    SetModel(s, {{{2, 0}}}, true);
    FitModel(s, true, true);
    AddModelToList(s, pool);
    const std::string& d = s.List.ListDescription[1];
    const std::string tail = ", Test/Dataset RMSE: " + FormatStat(s.Stats.TestDataRatio);
    ASSERT_GE(d.size(), tail.size());
    EXPECT_EQ(d.substr(d.size() - tail.size()), tail);
    EXPECT_EQ(s.List.ListMetric[1], s.Stats.TestDataRatio);
}

class ModelLog : public ::testing::Test {
  protected:
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("velmora_log_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "run.log.csv").string();
    }
    void TearDown() override {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(ModelLog, HeaderOnceThenOneLinePerModel) {
    Session s;
    ThreadPool pool(1);
    s.Settings.OptWriteLog = true;
    s.App.LogFileName = path;
    smallFit(s, true, 1);
    AddModelToList(s, pool);
    AddModelToList(s, pool);
    std::istringstream in(readFile(path));
    std::string header, l1, l2, extra;
    std::getline(in, header);
    std::getline(in, l1);
    std::getline(in, l2);
    EXPECT_FALSE(std::getline(in, extra));
    EXPECT_EQ(header, "Date/Time,RMSE,Pearson\u2019s R,Model,Description");
    EXPECT_NE(l1.find(",y = a0  + a1 * x1,a0 = "), std::string::npos) << l1;
    EXPECT_EQ(l1[4], '/');
    EXPECT_EQ(l1[19], ':');

    std::filesystem::remove(path);  // a deleted log gets a new header
    s.App.DecimalSep = ',';
    s.Settings.TestSetMode = true;
    AddModelToList(s, pool);
    std::istringstream again(readFile(path));
    std::getline(again, header);
    EXPECT_EQ(header, "Date/Time;RMSE;Test/Dataset RMSE;Model;Description");
}

// The line goes out in pieces as it is made and reads as the line made whole: the stamp, the two
// figures, the model text with " * " and the description, for either separator, with and without
// a0, in a family and in the user's formulas (a name at each q).
TEST_F(ModelLog, LineWrittenInPiecesReadsWhole) {
    struct Case {
        bool withA0;
        int32_t option;
        char decimal;
        const char* model;
    };
    const Case cases[] = {
        {true, 0, '.', "y = a0  + a1 * Temp^2 * q\u00e9^3 + a2 * q\u00e9"},
        {false, 0, ',', "y =  a1 * Temp^2 * q\u00e9^3 + a2 * q\u00e9"},
        {true, 6, '.', "y = a0  + a1 * Temp+Temp*Temp * q\u00e9^3 + a2 * q\u00e9"},
        {false, 6, ',', "y =  a1 * Temp+Temp*Temp * q\u00e9^3 + a2 * q\u00e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        std::filesystem::remove(path);
        Session s;
        ThreadPool pool(1);
        s.Settings.OptWriteLog = true;
        s.App.LogFileName = path;
        s.App.DecimalSep = c.decimal;
        int32_t firstCode = 1;
        if (c.option == 6) {
            s.Settings.SearchOption = 6;
            InitUserFunctionSlots(s.UserFunctions);
            s.UserFunctions.UserFuncs[11] = "q+q*q";
            s.UserFunctions.UserFuncTop = 11;
            firstCode = 11;
        }
        FillDataSet(s, {{1, 2, 3, 4, 5}, {2, 1, 4, 3, 6}}, {3, 5, 7, 9, 12}, {}, 0,
                    {"Temp", "q\u00e9"});
        SetModel(s, {{{2, firstCode}, {3, 2}}, {{3, 0}}}, c.withA0);
        FitModel(s, false, true);
        AddModelToList(s, pool);

        const char sep = c.decimal == '.' ? ',' : ';';
        const std::string header = ModelLogHeader(s);
        const std::string tail = std::string(1, sep) + FormatStat(s.List.ListRMSE[1], c.decimal) +
                                 sep + FormatStat(s.List.ListMetric[1], c.decimal) + sep + c.model +
                                 sep + s.List.ListDescription[1] + "\n";
        const std::string log = readFile(path);
        const size_t stamp = std::string("2024/01/31 12:34:56:789").size();
        ASSERT_EQ(log.size(), header.size() + 1 + stamp + tail.size()) << log;
        EXPECT_EQ(log.substr(0, header.size() + 1), header + "\n");
        EXPECT_EQ(log.substr(header.size() + 1 + stamp), tail);
        EXPECT_EQ(ModelLogLine(s, 1).substr(stamp), tail.substr(0, tail.size() - 1));
    }
}

// A line that fails partway, by an exception while it is made or a write the file refuses, is
// taken back: an older log is left as it was, a new log keeps the header its call wrote (another
// program may already hold the file open to append to it).
TEST_F(ModelLog, LineThatFailsPartwayIsTakenBack) {
    const std::string longPiece(3 << 20, 'n');  // more than is held before a write
    const auto throwing = [&](TextSink& out) {
        out.Write("a line");
        out.Write(longPiece);
        throw std::bad_alloc();
    };
    const auto refused = [&](TextSink& out) { out.Write(longPiece); };
    // A file may not grow past 1 MiB: the long piece goes out in part, then the write fails.
    struct FileLimit {
        FileLimit() {
            ::getrlimit(RLIMIT_FSIZE, &saved);
            previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 1 << 20;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        ~FileLimit() {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
        }
        rlimit saved{};
        void (*previous)(int) = nullptr;
    };
    // Sizes first: a line left behind would be megabytes of text in the message.
    const auto expectLog = [&](bool present, const std::string& text) {
        ASSERT_EQ(std::filesystem::exists(path), present);
        if (!present) return;
        ASSERT_EQ(std::filesystem::file_size(path), text.size());
        EXPECT_EQ(readFile(path), text);
    };
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "an older log" : "a new log");
        std::filesystem::remove(path);
        if (existing) std::ofstream(path) << "h\nkept\n";
        const std::string before = existing ? "h\nkept\n" : "h\n";
        EXPECT_THROW(AppendToModelLog(path, "h", throwing), std::bad_alloc);
        expectLog(true, before);
        {
            FileLimit limit;
            EXPECT_FALSE(AppendToModelLog(path, "h", refused));
        }
        expectLog(true, before);
        // The next line is appended as if nothing had happened.
        EXPECT_TRUE(AppendToModelLog(path, "h", "next"));
        expectLog(true, existing ? "h\nkept\nnext\n" : "h\nnext\n");
    }
}

TEST_F(ModelLog, UnwritableFolderIsIgnored) {
    // /proc takes no new files, not even from root; elsewhere a read-only folder serves.
    std::string target = "/proc/velmora_model_log.csv";
    if (::geteuid() != 0) {
        std::filesystem::permissions(
            dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        target = path;
    }
    Session s;
    ThreadPool pool(1);
    s.Settings.OptWriteLog = true;
    s.App.LogFileName = target;
    smallFit(s, true, 1);
    AddModelToList(s, pool);
    EXPECT_EQ(s.List.ModelCount, 1);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ModelLog, NewLogTakesTheUmaskAndLeavesNoOtherFiles) {
    struct Case {
        mode_t umask;
        std::filesystem::perms expected;
    };
    using P = std::filesystem::perms;
    const Case cases[] = {
        {022, P::owner_read | P::owner_write | P::group_read | P::others_read},
        {077, P::owner_read | P::owner_write},
        {002, P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        const mode_t previous = ::umask(c.umask);
        const bool first = AppendToModelLog(path, "h", "one");
        const bool second = AppendToModelLog(path, "h", "two");
        ::umask(previous);
        EXPECT_TRUE(first);
        EXPECT_TRUE(second);
        EXPECT_EQ(std::filesystem::status(path).permissions(), c.expected) << std::oct << c.umask;
        EXPECT_EQ(readFile(path), "h\none\ntwo\n");
        // Nothing is made beside the log, not even for a moment that outlives the call.
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
        EXPECT_EQ(entries, 1);
    }
}

TEST_F(ModelLog, ExistingLogIsAppendedToWithoutAHeader) {
    // A last line without its end (a writer killed, a user's edit) is kept as it is.
    for (const std::string kept : {"kept\n", "kept"}) {
        { std::ofstream(path) << kept; }
        EXPECT_TRUE(AppendToModelLog(path, "h", "line"));
        EXPECT_EQ(readFile(path), "kept\nline\n");
    }
}

TEST_F(ModelLog, MissingFolderIsIgnored) {
    EXPECT_FALSE(AppendToModelLog((dir / "no/such/dir/x.csv").string(), "h", "l"));
}

}  // namespace
}  // namespace velmora
