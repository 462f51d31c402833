/*
 * Runs ImportDataFile end to end against a scripted host and checks both what the host was asked
 * and what the Session ends up holding. Each test writes a delimited file into its own temporary
 * folder, or uses a fixture. FakeHost then answers the worksheet choice, the numeric-header
 * question and the Input Data dialog, and records every call in order. When the dialog opens,
 * FakeHost reads the session's ImportState, so the list names it captures are exactly the columns
 * the scan kept. Choose builds dialog scripts that select columns by name, and Snapshot turns
 * every session value an import may touch into text, so the refusal tests can compare a fitted
 * session before and after. Plain tests cover ModelLogFileName, CleanColumnName,
 * CopyDataTableToDesign and FilterIndexForExtension.
 */
#include "data/import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/dataset_builder.h"
#include "data/errors.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "search/model_list.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Joins the build-time VELMORA_FIXTURES folder, its import subfolder and the given file name.
std::string Fixture(const std::string& name) {
    return std::string(VELMORA_FIXTURES) + "/import/" + name;
}

// Keeps only the last value set for each control name. An empty map therefore means the import
// never showed, hid, enabled or disabled any control, which the failure tests use to prove the
// window was left alone. Entries a test sets beforehand, such as SaveBtn, keep their value unless
// the import writes them again.
class RecordingWindow : public WindowControls {
  public:
    std::map<std::string, bool> visible, enabled;
    void SetControlVisible(std::string_view name, bool v) override {
        visible[std::string(name)] = v;
    }
    void SetControlEnabled(std::string_view name, bool e) override {
        enabled[std::string(name)] = e;
    }
    void ClearEquation() override {}
};

using DialogScript = std::function<std::optional<InputDataResult>(
    Session&, const std::string& caption, const Worksheet&, const ListChoices*)>;

// Plays the window: records every call and answers from the fields the test sets.
class FakeHost : public ImportHost {
  public:
    // Holds the session by reference so the dialog can read the ImportState the scan filled in;
    // the session must outlive the host.
    explicit FakeHost(Session& s) : s_(s) {}

    // Answers.
    int filterIndex = 6;
    // Answer to ChooseWorksheet; nullopt stands for the user cancelling the sheet choice.
    std::optional<int32_t> worksheet;
    bool addColumnNames = false;
    // Script for the Input Data dialog. When it is empty, RunInputDataDialog returns nullopt, and
    // the tests expect ImportOutcome::Cancelled.
    DialogScript dialog;
    // Receives the zero-based count of earlier ProcessEvents calls, so call 1 is the second time
    // the import yields to the event loop.
    std::function<void(int call)> onProcessEvents;
    // Makes SetMetricTitle throw, to test the fallback taken when the options cannot be applied.
    bool throwOnMetricTitle = false;
    // Makes ShowBusyCursor throw, but only after a dialog has been shown, so the error lands after
    // the user's choice.
    bool throwOnBusyCursorAfterDialog = false;

    // Records.
    std::vector<std::string> calls;
    std::vector<std::string> warnings, informations;
    // Every SetOpenFilterIndex argument in call order; tests compare it with the
    // switch-then-restore pairs they expect.
    std::vector<int> filterSets;
    std::vector<std::pair<double, double>> progress;
    int processEvents = 0;
    int questions = 0;
    int dialogs = 0;
    std::string caption;
    // Copy of the ListChoices handed to the last dialog. It is reset on each call, so a null
    // pointer reads as no value.
    std::optional<ListChoices> restore;
    // Filled from ImportColMap before the script runs, so it shows the list as the scan built it,
    // even if the script later changes the map.
    std::vector<std::string> listNames;  // the dialog's lists when it was shown
    std::vector<std::string> sheetNames;
    int32_t activeSheet = -1;
    std::string metricTitle;
    std::vector<std::string> graphTypes;
    RecordingWindow window;

    void SetIdleState(bool idle) override { calls.push_back(idle ? "idle" : "busy"); }
    void ShowProgress(double done, double total) override { progress.emplace_back(done, total); }
    // The hook sees the count before it is incremented, which makes the first call 0.
    void ProcessEvents() override {
        if (onProcessEvents) onProcessEvents(processEvents);
        ++processEvents;
    }
    void ShowBusyCursor() override {
        // Counting dialogs lets the throw skip the busy cursor shown during the scan and hit only
        // the one after the dialog.
        if (throwOnBusyCursorAfterDialog && dialogs > 0) throw std::runtime_error("cursor");
    }
    void RestoreCursor() override {}
    int OpenFilterIndex() override { return filterIndex; }
    void SetOpenFilterIndex(int index) override {
        filterSets.push_back(index);
        filterIndex = index;
    }
    std::optional<int32_t> ChooseWorksheet(const std::vector<std::string>& names,
                                           int32_t active) override {
        calls.push_back("worksheet");
        sheetNames = names;
        activeSheet = active;
        return worksheet;
    }
    bool AskAddColumnNames() override {
        ++questions;
        calls.push_back("question");
        return addColumnNames;
    }
    void Warning(const std::string& text) override {
        calls.push_back("warning");
        warnings.push_back(text);
    }
    void Information(const std::string& text) override {
        calls.push_back("information");
        informations.push_back(text);
    }
    // Records the caption and any restore choices, then builds listNames from the session rather
    // than from the sheet argument. ImportColMap maps list position j to a sheet column, for j
    // from 0 through ImportMapTop; a top of -1 gives an empty list.
    std::optional<InputDataResult> RunInputDataDialog(const std::string& c, const Worksheet& sheet,
                                                      const ListChoices* r) override {
        ++dialogs;
        calls.push_back("dialog");
        caption = c;
        restore.reset();
        if (r) restore = *r;
        listNames.clear();
        const ImportState& im = s_.Import;
        for (int32_t j = 0; j <= im.ImportMapTop; ++j)
            listNames.push_back(im.ImportColNames[static_cast<size_t>(im.ImportColMap[j])]);
        if (!dialog) return std::nullopt;
        return dialog(s_, c, sheet, r);
    }
    void SetMetricTitle(const std::string& title) override {
        if (throwOnMetricTitle) throw std::runtime_error("title");
        metricTitle = title;
    }
    void SetGraphTypes(const std::vector<std::string>& items) override { graphTypes = items; }
    WindowControls& Window() override { return window; }

  private:
    Session& s_;
};

// A result that checks the named list items, takes `y` as Y and leaves the options plain.
DialogScript Choose(std::vector<std::string> x, std::string y, std::string weights = {},
                    std::function<void(InputDataResult&)> adjust = {}) {
    // Captures by value so the script still holds x, y, weights and adjust after Choose has
    // returned.
    return [=](Session& s, const std::string&, const Worksheet&, const ListChoices*) {
        const ImportState& im = s.Import;
        InputDataResult r;
        // One flag per listed column. Every column whose name equals any wanted entry is checked,
        // so repeated names are all checked. If several columns carry the Y name the last one
        // wins, and if none does, yIndex keeps InputDataResult's own default.
        r.xChecked.assign(static_cast<size_t>(im.ImportMapTop + 1), 0);
        for (int32_t j = 0; j <= im.ImportMapTop; ++j) {
            const std::string& name = im.ImportColNames[static_cast<size_t>(im.ImportColMap[j])];
            for (const std::string& wanted : x)
                if (name == wanted) r.xChecked[static_cast<size_t>(j)] = 1;
            if (name == y) r.yIndex = j;
            // An empty weights name never matches, so no weight column is chosen.
            if (!weights.empty() && name == weights) r.weightIndex = j;
        }
        // Turns the test set off with a share of 0. adjust runs last, so a test can override these
        // or any other field.
        r.testChecked = false;
        r.testPercent = 0;
        if (adjust) adjust(r);
        return std::optional<InputDataResult>(r);
    };
}

class ImportTest : public ::testing::Test {
  protected:
    // Names the folder after the process id and the test name, so parallel runs and different
    // tests never share files.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velmora_import_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that stopped before TearDown.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes in binary so the bytes land exactly as given, with no newline translation, which the
    // UTF-16 test needs. The temporary stream closes at the end of its statement, so the file is
    // complete before the path is returned. An existing file is overwritten, which the reload
    // tests use.
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path dir_;
};

// Five observations of a, b and y, all numeric and none constant, so every column passes the scan.
const char* const kSmall = "a,b,y\n1,2,3\n2,1,5\n3,5,4\n4,3,8\n5,8,9\n";

// ---------------------------------------------------------------------------------------------

TEST_F(ImportTest, ImportsTheChosenColumns) {
    // Alpha starts at 0.1 so the test can see the dialog's 0.01 replace it.
    Session s;
    s.Settings.Alpha = 0.1;
    FakeHost host(s);
    host.dialog = Choose({"a", "b"}, "y", "", [](InputDataResult& r) {
        r.alpha = 0.01;
        r.searchOption = 3;
        r.computeVIF = false;
        r.combiEnabled = true;
        r.combiChecked = true;
    });
    const std::string path = Write("small.csv", kSmall);
    ASSERT_EQ(ImportDataFile(s, path, host), ImportOutcome::Imported);

    // The caption puts the full path in brackets after "Input Data".
    EXPECT_EQ(host.caption, "Input Data [" + path + "]");
    EXPECT_EQ(host.listNames, (std::vector<std::string>{"a", "b", "y"}));
    EXPECT_FALSE(host.restore.has_value());
    EXPECT_TRUE(host.warnings.empty());
    // The .csv extension selects filter 2 for the read, then the host's 6 is put back.
    EXPECT_EQ(host.filterSets, (std::vector<int>{2, 6}));  // by the extension, then put back

    // Observation rows run from 1 to ObsCount, so 5 observations need 6 rows, and the predictors
    // start at column 2. DataTable(3,2) is a in observation 3, which is 3, and DataTable(3,3) is b
    // there, which is 5. YValues[5] is the last y, 9, and unused weights are 1.
    const DataSet& d = s.Data;
    EXPECT_EQ(d.ObsCount, 5);
    EXPECT_EQ(d.ColCount, 3);
    EXPECT_EQ(d.ColumnNames[2], "a");
    EXPECT_EQ(d.ColumnNames[3], "b");
    EXPECT_EQ(d.YName, "y");
    EXPECT_EQ(s.Model.CoefDim, 4);
    ASSERT_EQ(d.DataTable.rows(), 6u);
    EXPECT_EQ(d.DataTable(1, 1), 1.0L);
    EXPECT_EQ(d.DataTable(3, 2), 3.0L);
    EXPECT_EQ(d.DataTable(3, 3), 5.0L);
    EXPECT_EQ(d.YValues[5], 9.0L);
    EXPECT_EQ(d.Weights[4], 1.0L);
    EXPECT_FALSE(d.WeightsUsed);
    EXPECT_EQ(s.Stats.YPredicted.size(), 6u);
    EXPECT_TRUE(d.CombiEnabled);
    EXPECT_TRUE(d.CombiChecked);

    EXPECT_EQ(s.Settings.Alpha, 0.01);
    EXPECT_EQ(s.Settings.SearchOption, 3);
    EXPECT_FALSE(s.Settings.OptComputeVIF);
    EXPECT_TRUE(s.Settings.AddCombinations);
    EXPECT_FALSE(s.Settings.TestSetMode);
    // Without a test set, the metric title is Pearson.
    EXPECT_EQ(host.metricTitle, "Pearson");
    EXPECT_EQ(host.graphTypes, (std::vector<std::string>{"Observed vs Predicted", "Residuals ",
                                                         "Standardized Residuals", "Histogram",
                                                         "Q-Q Plot & Normality"}));
    EXPECT_FALSE(s.App.ReloadMode);
    // The chosen names and Y are stored for a later reload to restore by name.
    EXPECT_EQ(s.Import.ImportXCheckedNames, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.Import.ImportYName, "y");
    EXPECT_EQ(s.Import.ImportYIndex, 2);
    EXPECT_EQ(s.Import.ImportXChecked, (std::vector<uint8_t>{1, 1, 0}));
    // ResetSession ran: the result area is hidden.
    EXPECT_EQ(host.window.visible["Panel8"], false);

    // Escapes the dots of the folder path so they match literally, then expects a timestamped log
    // name in the data file's own folder.
    const std::regex logName(
        std::regex_replace(dir_.string() + "/", std::regex(R"([.])"), R"(\.)") +
        R"(\d{4}\.\d\d\.\d\d \d\d\.\d\d\.\d\d\.log\.csv)");
    EXPECT_TRUE(std::regex_match(s.App.LogFileName, logName)) << s.App.LogFileName;
}

// tm_year counts from 1900 and tm_mon from 0, so a month value of 2 prints as 03; a bare file name
// gives a log name with no folder.
TEST(ModelLogFileName, FolderAndLocalTime) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(ModelLogFileName("/data/set/x.csv", t), "/data/set/2024.03.05 07.08.09.log.csv");
    EXPECT_EQ(ModelLogFileName("x.csv", t), "2024.03.05 07.08.09.log.csv");
}

TEST_F(ImportTest, WeightsAndOnePredictor) {
    Session s;
    FakeHost host(s);
    // Column b becomes the weights, with a as the only predictor.
    host.dialog = Choose({"a"}, "y", "b");
    ASSERT_EQ(ImportDataFile(s, Write("w.csv", kSmall), host), ImportOutcome::Imported);
    EXPECT_TRUE(s.Data.WeightsUsed);
    // Weights[3] is b in observation 3, which is 5.
    EXPECT_EQ(s.Data.Weights[3], 5.0L);
    EXPECT_EQ(s.Data.ColCount, 2);
    ASSERT_FALSE(host.graphTypes.empty());
    // With a single predictor the graph list gains "Fit line" at the front, giving six items
    // instead of five.
    EXPECT_EQ(host.graphTypes.front(), "Fit line");
    EXPECT_EQ(host.graphTypes.size(), 6u);
}

TEST_F(ImportTest, LogLinearYName) {
    Session s;
    FakeHost host(s);
    // logLinear turns Y into its natural log and renames it ln(y). Observation 2 has y = 5, so
    // YValues[2] is logl(5).
    host.dialog = Choose({"a", "b"}, "y", "", [](InputDataResult& r) { r.logLinear = true; });
    ASSERT_EQ(ImportDataFile(s, Write("l.csv", kSmall), host), ImportOutcome::Imported);
    EXPECT_EQ(s.Data.YName, "ln(y)");
    EXPECT_TRUE(s.Settings.LogLinear);
    EXPECT_EQ(s.Data.YValues[2], logl(5.0L));
}

TEST_F(ImportTest, TestSetOptions) {
    {
        Session s;
        FakeHost host(s);
        host.dialog = Choose({"a"}, "y", "", [](InputDataResult& r) {
            r.testChecked = true;
            // A percent of 20 is stored as the fraction 0.2f, and the metric switches to the
            // test-set RMSE.
            r.testPercent = 20;
            r.testRandom = false;
        });
        ASSERT_EQ(ImportDataFile(s, Write("t.csv", kSmall), host), ImportOutcome::Imported);
        EXPECT_TRUE(s.Settings.TestSetMode);
        EXPECT_EQ(s.Settings.TestFraction, 0.2f);
        EXPECT_FALSE(s.Settings.TestRandom);
        EXPECT_EQ(host.metricTitle, "Test/Data RMSE");
    }
    {
        // A test size of 0 means no test set, whatever the box says; the share is kept.
        Session s;
        // These earlier values must survive when the dialog's percent of 0 cancels the test set.
        s.Settings.TestFraction = 0.3f;
        s.Settings.TestRandom = true;
        FakeHost host(s);
        host.dialog = Choose({"a"}, "y", "", [](InputDataResult& r) {
            r.testChecked = true;
            r.testPercent = 0;
            r.testRandom = false;
        });
        ASSERT_EQ(ImportDataFile(s, Write("t0.csv", kSmall), host), ImportOutcome::Imported);
        EXPECT_FALSE(s.Settings.TestSetMode);
        EXPECT_EQ(s.Settings.TestFraction, 0.3f);
        EXPECT_TRUE(s.Settings.TestRandom);
        EXPECT_EQ(host.metricTitle, "Pearson");
    }
}

// SetMetricTitle throws while the options are applied, yet the import still succeeds. The settings
// then end at a fixed set that is neither the dialog's (alpha 0.2, search 2, VIF off) nor the
// session's earlier one (search 4, log-linear on).
TEST_F(ImportTest, OptionsFallBackWhenTakingThemOverFails) {
    Session s;
    s.Settings.SearchOption = 4;
    s.Settings.LogLinear = true;
    FakeHost host(s);
    host.throwOnMetricTitle = true;
    host.dialog = Choose({"a"}, "y", "", [](InputDataResult& r) {
        r.computeVIF = false;
        r.alpha = 0.2;
        r.searchOption = 2;
    });
    ASSERT_EQ(ImportDataFile(s, Write("f.csv", kSmall), host), ImportOutcome::Imported);
    EXPECT_TRUE(s.Settings.OptComputeVIF);
    EXPECT_EQ(s.Settings.Alpha, 0.05);
    EXPECT_TRUE(s.Settings.AddCombinations);
    EXPECT_FALSE(s.Settings.TestSetMode);
    EXPECT_EQ(s.Settings.TestFraction, 0.25f);
    EXPECT_EQ(s.Settings.SearchOption, 0);
    EXPECT_FALSE(s.Settings.LogLinear);
    EXPECT_EQ(s.Data.ObsCount, 5);
}

// Picking a new search option resets PowerOnlyCodeLimit; here the earlier 5 becomes 2 for option
// 5.
TEST_F(ImportTest, ANewSearchOptionSetsThePowerOnlyLimitAgain) {
    Session s;
    s.Settings.SearchOption = 0;
    s.Settings.PowerOnlyCodeLimit = 5;
    FakeHost host(s);
    host.dialog = Choose({"a"}, "y", "", [](InputDataResult& r) { r.searchOption = 5; });
    ASSERT_EQ(ImportDataFile(s, Write("f.csv", kSmall), host), ImportOutcome::Imported);
    EXPECT_EQ(s.Settings.SearchOption, 5);
    EXPECT_EQ(s.Settings.PowerOnlyCodeLimit, 2);
}

// ---------------------------------------------------------------------------------------------
// The column scan

TEST_F(ImportTest, IncorrectAndConstantColumnsAreReportedAndLeftOut) {
    Session s;
    FakeHost host(s);
    // txt holds the text x and b holds an empty cell, so both are incorrect; k and k2 are
    // constant. Only a and y are kept, at list positions 0 and 1, which map to sheet columns 0 and
    // 4.
    const std::string path = Write("bad.csv",
                                   "a,txt,k,b,y,k2\n"
                                   "1,x,7,,3,1\n"
                                   "2,2,7,4,5,1\n"
                                   "3,3,7,5,4,1\n");
    // The import is Cancelled because no dialog script is set.
    ASSERT_EQ(ImportDataFile(s, path, host), ImportOutcome::Cancelled);
    // The constant columns share one box.
    ASSERT_EQ(host.warnings.size(), 2u);
    EXPECT_EQ(host.warnings[0],
              "Error reading data from file.\nIncorrect data for the variable \"txt\", the "
              "variable \"b\"!\n\nCheck the data.");
    EXPECT_EQ(host.warnings[1],
              "The variable \"k\" is constant!\n\nThe variable \"k2\" is constant!");
    EXPECT_EQ(host.listNames, (std::vector<std::string>{"a", "y"}));
    EXPECT_EQ(s.Import.ImportMapTop, 1);
    EXPECT_EQ(s.Import.ImportColMap[1], 4);
    // Column a's range comes from its values 1, 2 and 3.
    EXPECT_EQ(s.Import.ImportColMin[0], 1.0);
    EXPECT_EQ(s.Import.ImportColMax[0], 3.0);

    // On a reload the same columns are left out without a word.
    FakeHost again(s);
    s.App.ReloadMode = true;
    ASSERT_EQ(ImportDataFile(s, path, again), ImportOutcome::Cancelled);
    EXPECT_TRUE(again.warnings.empty());
    EXPECT_EQ(again.listNames, (std::vector<std::string>{"a", "y"}));
    EXPECT_FALSE(s.App.ReloadMode);
}

// A single incorrect name has the exclamation mark right after its closing quote, without the
// comma-joined list form.
TEST_F(ImportTest, OneIncorrectColumnHasTheExclamationMarkAfterItsName) {
    Session s;
    FakeHost host(s);
    ImportDataFile(s, Write("one.csv", "a,b\n1,q\n2,3\n"), host);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0],
              "Error reading data from file.\nIncorrect data for the variable \"b\"!\n\nCheck the "
              "data.");
}

// "Unicode text" as spreadsheet programs save it: UTF-16 LE with a byte order mark, tabs.
TEST_F(ImportTest, UnicodeTextFileGivesItsNamesAndNumbers) {
    // Starts with the byte order mark, then follows each character with a zero byte. This gives
    // UTF-16 LE for these characters, all of which are below 256, with tab separators and CRLF
    // line ends.
    std::string bytes = "\xFF\xFE";
    for (const char c : std::string("x\tTemp\xE9rature\r\n1\t3\r\n2\t5\r\n3\t4\r\n")) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    Session s;
    FakeHost host(s);
    // The dialog list and Choose both expect the accented name in UTF-8 form.
    host.dialog = Choose({"x"}, "Temp\xC3\xA9rature");
    ASSERT_EQ(ImportDataFile(s, Write("unicode.txt", bytes), host), ImportOutcome::Imported);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(host.listNames, (std::vector<std::string>{"x", "Temp\xC3\xA9rature"}));
    EXPECT_EQ(s.Data.ObsCount, 3);
    // YValues[3] is the y of the third data row, 4.
    EXPECT_EQ(s.Data.YValues[3], 4);
}

// A message box lays out all it is given: a header cell of a megabyte names its column in a few
// words, and a sheet of many bad columns fills one bounded box of each kind.
TEST_F(ImportTest, WarningsQuoteShortNamesAndListABoundedNumber) {
    const std::string ellipsis = "\xE2\x80\xA6";
    {
        Session s;
        FakeHost host(s);
        // A one-mebibyte header name is quoted as its first 100 characters plus the ellipsis.
        const std::string longName(1 << 20, 'n');
        ImportDataFile(s, Write("long.csv", "a," + longName + "\n1,q\n2,3\n"), host);
        ASSERT_EQ(host.warnings.size(), 1u);
        EXPECT_EQ(host.warnings[0],
                  "Error reading data from file.\nIncorrect data for the variable \"" +
                      std::string(100, 'n') + ellipsis + "\"!\n\nCheck the data.");
    }
    {
        Session s;
        FakeHost host(s);
        // Adds 15 pairs of columns. Each badN column holds the texts t and u, and each sameN
        // column is constant at 7, while x and y stay usable.
        std::string header = "x,y", row1 = "1,2", row2 = "2,5";
        for (int c = 1; c <= 15; ++c) {
            header += ",bad" + std::to_string(c) + ",same" + std::to_string(c);
            row1 += ",t,7";
            row2 += ",u,7";
        }
        ImportDataFile(s, Write("wide.csv", header + "\n" + row1 + "\n" + row2 + "\n"), host);
        ASSERT_EQ(host.warnings.size(), 2u);
        const std::string& incorrect = host.warnings[0];
        // The incorrect box names ten variables, ending at bad10, then counts the other five.
        EXPECT_NE(
            incorrect.find("the variable \"bad10\", and 5 more variables!\n\nCheck the data."),
            std::string::npos)
            << incorrect;
        EXPECT_EQ(incorrect.find("bad11"), std::string::npos);
        const std::string& constant = host.warnings[1];
        // The constant box starts with same1 and, after same10, ends with the ellipsis and the
        // count of the five left out.
        EXPECT_EQ(constant.find("The variable \"same1\" is constant!\n\n"), 0u) << constant;
        EXPECT_NE(
            constant.find("The variable \"same10\" is constant!\n\n" + ellipsis + " and 5 more."),
            std::string::npos)
            << constant;
        EXPECT_EQ(constant.find("same11"), std::string::npos);
    }
}

TEST_F(ImportTest, NumbersBeyondDoubleRangeMakeTheirColumnUnusable) {
    // "big" holds 1e400 and -1E+999; the last name carries two bytes that are not UTF-8, so the
    // file is read in the Western code page.
    Session s;
    FakeHost host(s);
    host.dialog = Choose({"x"}, "y", "");
    ASSERT_EQ(ImportDataFile(s, Fixture("overflow.csv"), host), ImportOutcome::Imported);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0],
              "Error reading data from file.\nIncorrect data for the variable \"big\"!\n\nCheck "
              "the data.");
    EXPECT_EQ(host.listNames, (std::vector<std::string>{"x", "y", "\xC3\xBF\xC3\xBEname"}));
    // The range of each checked sheet column must be finite, so no infinity from an out-of-range
    // value ends up in it.
    for (int32_t c : {0, 2, 3}) {
        EXPECT_TRUE(std::isfinite(s.Import.ImportColMin[static_cast<size_t>(c)])) << c;
        EXPECT_TRUE(std::isfinite(s.Import.ImportColMax[static_cast<size_t>(c)])) << c;
    }
    EXPECT_EQ(s.Data.ObsCount, 4);
}

TEST_F(ImportTest, ProgressRunsOverEveryCellAndEventsOncePerColumn) {
    Session s;
    FakeHost host(s);
    ImportDataFile(s, Write("p.csv", "a,b\n1,2\n2,3\n3,5\n"), host);
    // Two columns of three rows make 6 cells, and each cell reports (k, 6).
    const std::vector<std::pair<double, double>> expected = {{1, 6}, {2, 6}, {3, 6},
                                                             {4, 6}, {5, 6}, {6, 6}};
    EXPECT_EQ(host.progress, expected);
    EXPECT_EQ(host.processEvents, 3);  // one per column and one after the scan
    // The host is set busy for the scan and idle again before anything else is called.
    EXPECT_EQ(host.calls.front(), "busy");
    EXPECT_EQ(host.calls[1], "idle");
}

TEST_F(ImportTest, EscDuringTheScanStopsIt) {
    Session s;
    FakeHost host(s);
    host.onProcessEvents = [&](int call) {
        // Call 1 is the second yield, which the scan makes while reading column 0.
        if (call == 1) s.Run.AbortRequested = true;  // Esc while column 0 is read
    };
    const auto outcome = ImportDataFile(s, Write("esc.csv", "a,b,c\n1,2,3\n2,3,4\n3,5,6\n"), host);
    EXPECT_EQ(outcome, ImportOutcome::Cancelled);
    EXPECT_EQ(host.informations,
              (std::vector<std::string>{"Read data from file aborted by user."}));
    // Exactly these three calls show that the abort leads to no dialog and no warning.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy", "idle", "information"}));
    EXPECT_FALSE(s.Run.AbortRequested);
    EXPECT_EQ(host.dialogs, 0);
    // The three cells of column 0 plus the first cell of column 1 give 4 progress reports.
    EXPECT_EQ(host.progress.size(), 4u);  // column 0 whole, then the first cell of column 1
}

// ---------------------------------------------------------------------------------------------
// The header row

TEST_F(ImportTest, NumericHeaderAnsweredAddColumnNames) {
    Session s;
    FakeHost host(s);
    host.addColumnNames = true;
    host.dialog = Choose({"var1", "var2"}, "var3");
    // Every header cell is a number, so the question is asked once.
    const std::string path = Write("num.csv", "1,2,3\n4,5,7\n7,9,10\n");
    ASSERT_EQ(ImportDataFile(s, path, host), ImportOutcome::Imported);
    EXPECT_EQ(host.questions, 1);
    EXPECT_EQ(host.listNames, (std::vector<std::string>{"var1", "var2", "var3"}));
    // A generated header row plus the three file rows make 4, and all 3 file rows become
    // observations.
    EXPECT_EQ(s.Import.ImportRowCount, 4);
    EXPECT_EQ(s.Data.ObsCount, 3);
    // The former header 1,2,3 is observation 1, so its second column is 1 and its y is 3.
    EXPECT_EQ(s.Data.DataTable(1, 2), 1.0L);  // the former header is observation 1
    EXPECT_EQ(s.Data.YValues[1], 3.0L);
}

TEST_F(ImportTest, NumericHeaderAnsweredLeave) {
    Session s;
    FakeHost host(s);
    host.addColumnNames = false;
    // Leave keeps the numbers as names, so the list reads 1, 2, 3.
    host.dialog = Choose({"1", "2"}, "3");
    ASSERT_EQ(ImportDataFile(s, Write("num.csv", "1,2,3\n4,5,7\n7,9,10\n"), host),
              ImportOutcome::Imported);
    EXPECT_EQ(host.questions, 1);
    EXPECT_EQ(host.listNames, (std::vector<std::string>{"1", "2", "3"}));
    // The first row stays the header, leaving two observations; observation 1 is 4,5,7.
    EXPECT_EQ(s.Data.ObsCount, 2);
    EXPECT_EQ(s.Data.DataTable(1, 2), 4.0L);
}

TEST(NumericHeaderQuestion, Text) {
    // Checks the question's exact wording, including the generated var names it offers.
    EXPECT_STREQ(kNumericHeaderQuestion,
                 "The first row of the data file contains numbers rather than column names.\n\n"
                 "Click \"Add column names\" to give titles to columns, as \"var1\", \"var2\", "
                 "\"var3\",... .\n\nClick \"Leave\" to load a data set without any changes.");
}

TEST_F(ImportTest, EmptyHeaderCellsGetGeneratedNames) {
    {
        Session s;
        FakeHost host(s);
        // Empty header cells get "var" plus their 1-based position, so the first and third become
        // var1 and var3. The header still contains text, so no question is asked.
        ImportDataFile(s, Write("e.csv", ",b,\n1,2,3\n2,3,5\n"), host);
        EXPECT_EQ(host.listNames, (std::vector<std::string>{"var1", "b", "var3"}));
        EXPECT_EQ(host.questions, 0);
    }
    {
        // Numbers elsewhere in the header: the generated name is text, so nothing is asked.
        Session s;
        FakeHost host(s);
        ImportDataFile(s, Write("e2.csv", "1,,3\n1,2,3\n2,3,5\n"), host);
        EXPECT_EQ(host.listNames, (std::vector<std::string>{"1", "var2", "3"}));
        EXPECT_EQ(host.questions, 0);
    }
}

TEST_F(ImportTest, ControlCharactersInNamesBecomeBlanks) {
    Session s;
    FakeHost host(s);
    host.dialog = Choose({"a b", "c d"}, "y\xC2\xA0z");
    // The quoted first name holds a newline and the second a tab; each becomes one space. The
    // third name is expected back byte for byte.
    ASSERT_EQ(
        ImportDataFile(
            s, Write("cc.csv", "\"a\nb\",\"c\td\",\"y\xC2\xA0z\"\n1,2,3\n2,1,5\n3,5,4\n4,3,8\n"),
            host),
        ImportOutcome::Imported);
    EXPECT_EQ(host.listNames, (std::vector<std::string>{"a b", "c d", "y\xC2\xA0z"}));
    EXPECT_EQ(s.Data.ColumnNames[2], "a b");
    EXPECT_EQ(s.Data.ColumnNames[3], "c d");
}

// Each control character becomes exactly one space, so CR LF gives two. The length-3 constructors
// keep the embedded zero bytes, which also become spaces. The multi-byte separators named in the
// comments each become a single space, while other multi-byte text passes unchanged.
TEST(CleanColumnName, ControlCharacters) {
    EXPECT_EQ(CleanColumnName("plain name"), "plain name");
    EXPECT_EQ(CleanColumnName("a\r\nb"), "a  b");
    EXPECT_EQ(CleanColumnName(std::string("\x01x\x7f", 3)), " x ");
    EXPECT_EQ(CleanColumnName(std::string("n\0m", 3)), "n m");
    EXPECT_EQ(CleanColumnName("a\xC2\x85z"), "a z");                   // NEL
    EXPECT_EQ(CleanColumnName("a\xE2\x80\xA8z\xE2\x80\xA9"), "a z ");  // line, paragraph sep.
    EXPECT_EQ(CleanColumnName("caf\xC3\xA9 \xC2\xB5"), "caf\xC3\xA9 \xC2\xB5");
    EXPECT_EQ(CleanColumnName("\xE2\x80\x93"), "\xE2\x80\x93");  // en dash stays
}

// ---------------------------------------------------------------------------------------------
// Size limits

std::string WideCsv(int columns, int rows) {
    std::string text;
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c) text += ',';
            text +=
                r == 0 ? "c" + std::to_string(c) : std::to_string(r * (c + 1) + (c % 7) * r * r);
        }
        text += '\n';
    }
    return text;
}

TEST_F(ImportTest, TooManySheetColumns) {
    {
        Session s;
        FakeHost host(s);
        // 1002 columns are refused before the scan starts, so no progress is reported.
        EXPECT_EQ(ImportDataFile(s, Write("w1002.csv", WideCsv(1002, 3)), host),
                  ImportOutcome::Refused);
        EXPECT_EQ(host.warnings, (std::vector<std::string>{"Too many variables!"}));
        EXPECT_EQ(host.dialogs, 0);
        EXPECT_TRUE(host.progress.empty());
    }
    {
        Session s;
        FakeHost host(s);
        // 1001 columns reach the dialog with every name listed, which puts the limit between the
        // two. The result is Cancelled because no dialog script is set.
        EXPECT_EQ(ImportDataFile(s, Write("w1001.csv", WideCsv(1001, 3)), host),
                  ImportOutcome::Cancelled);
        EXPECT_EQ(host.dialogs, 1);
        EXPECT_EQ(host.listNames.size(), 1001u);
    }
}

// A delimited file too wide for a sheet is refused while it is read, as a wide sheet is, and
// through any filter that reads it as delimited text: a header of a million names, or a data row
// whose values run far beyond the header, never becomes a row of a million cells.
TEST_F(ImportTest, TooManyColumnsAreRefusedWhileReading) {
    std::string names;
    // A header of a million names, each followed by a comma.
    for (int c = 0; c < 1'000'000; ++c) names += "n" + std::to_string(c) + ",";
    std::string longRow = "a,b\n1,2\n";
    // A valid two-column start, then a data row of a million values.
    for (int c = 0; c < 1'000'000; ++c) longRow += "7,";
    const std::string tabbed = WideCsv(1002, 2);
    struct Case {
        std::string name, content;
        int filter;
    };
    // The cases cover the all-files, CSV, xls and tab-delimited filters; the tabbed case is the
    // 1002-column table with commas turned into tabs.
    const Case cases[] = {{"names.csv", names + "\n1\n", 6},
                          {"row.csv", longRow + "\n", 2},
                          {"row.csv", longRow + "\n", 4},
                          {"wide.txt", std::regex_replace(tabbed, std::regex(","), "\t"), 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.filter));
        Session s;
        FakeHost host(s);
        host.filterIndex = c.filter;
        EXPECT_EQ(ImportDataFile(s, Write(c.name, c.content), host), ImportOutcome::Refused);
        EXPECT_EQ(host.warnings, (std::vector<std::string>{kTooManyVariablesText}));
        EXPECT_EQ(host.dialogs, 0);
        // Whatever the refusal, the host's filter is put back to the one it had.
        EXPECT_EQ(host.filterIndex, c.filter);
    }
}

// Once a cell makes its column unusable, nothing further down can change that: the scan passes
// over the rest of the column, so a header above a great many empty lines is not walked cell by
// cell, and the progress still reaches the end.
TEST_F(ImportTest, TheScanPassesOverTheRestOfAnUnusableColumn) {
    std::string text;
    // A 50-name header, then 20000 empty lines, then one row of two values, so every column is
    // unusable.
    for (int c = 0; c < 50; ++c) text += (c ? ",c" : "c") + std::to_string(c);
    text += std::string(20'000, '\n') + "1,2\n";
    Session s;
    FakeHost host(s);
    EXPECT_EQ(ImportDataFile(s, Write("sparse.csv", text), host), ImportOutcome::Cancelled);
    // At most 100 progress calls, yet the last one reports the full 50 × 20000 = 1,000,000 cells.
    // That shows the skipped cells are counted without being visited.
    EXPECT_LE(host.progress.size(), 100u);
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.back(), std::make_pair(50.0 * 20'000, 50.0 * 20'000));
    // The dialog still opens, with an empty list.
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_EQ(host.listNames.size(), 0u);
    for (int32_t c = 0; c < 50; ++c)
        EXPECT_FALSE(s.Import.ImportColNumeric[static_cast<size_t>(c)]);
}

// ---------------------------------------------------------------------------------------------
// Readers and worksheets

TEST_F(ImportTest, ReaderByFilterIndex) {
    const std::string text = "x,y\n1,2\n2,4\n3,7\n";
    {
        // The CSV filter reads a .txt file with commas as CSV.
        Session s;
        FakeHost host(s);
        host.filterIndex = 2;
        // The CSV filter stays at 2, and 2 is restored afterwards, giving {2, 2}.
        ImportDataFile(s, Write("commas.txt", text), host);
        EXPECT_EQ(host.listNames, (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(host.filterSets, (std::vector<int>{2, 2}));
    }
    {
        // Capitals name the same extension: all files reads "upper.CSV" as CSV ...
        Session s;
        FakeHost host(s);
        host.filterIndex = 6;
        ImportDataFile(s, Write("upper.CSV", text), host);
        EXPECT_EQ(host.listNames, (std::vector<std::string>{"x", "y"}));
    }
    {
        // ... and so does the CSV filter.
        Session s;
        FakeHost host(s);
        host.filterIndex = 2;
        ImportDataFile(s, Write("upper2.CSV", text), host);
        EXPECT_EQ(host.listNames, (std::vector<std::string>{"x", "y"}));
    }
    {
        // A reload goes by the extension whatever filter was left.
        Session s;
        s.App.ReloadMode = true;
        FakeHost host(s);
        host.filterIndex = 3;
        // The extension selects 2 during the read, and the host's 3 is restored after it.
        ImportDataFile(s, Write("reload.csv", text), host);
        EXPECT_EQ(host.listNames, (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(host.filterSets, (std::vector<int>{2, 3}));
    }
    {
        // The tab-delimited filter.
        Session s;
        FakeHost host(s);
        host.filterIndex = 5;
        ImportDataFile(s, Write("tabs.dat", "x\ty\n1\t2\n2\t4\n3\t7\n"), host);
        EXPECT_EQ(host.listNames, (std::vector<std::string>{"x", "y"}));
    }
}

TEST_F(ImportTest, DecimalCommaReadsSemicolonFields) {
    Session s;
    // A decimal comma makes the semicolon the field separator, so "1,5" reads as 1.5 and "7,25" as
    // 7.25.
    s.App.DecimalSep = ',';
    FakeHost host(s);
    host.dialog = Choose({"x"}, "y");
    ASSERT_EQ(ImportDataFile(s, Write("dc.csv", "x;y\n1,5;2\n2,5;4\n3;7,25\n"), host),
              ImportOutcome::Imported);
    EXPECT_EQ(s.Data.DataTable(1, 2), 1.5L);
    EXPECT_EQ(s.Data.YValues[3], 7.25L);
}

TEST_F(ImportTest, WorksheetChoice) {
    {
        Session s;
        FakeHost host(s);
        // Declining the sheet choice cancels the import without a dialog or a warning; the host
        // receives the names and active index 1.
        host.worksheet = std::nullopt;
        EXPECT_EQ(ImportDataFile(s, Fixture("sheets.xlsx"), host), ImportOutcome::Cancelled);
        EXPECT_EQ(host.sheetNames, (std::vector<std::string>{"Alpha", "Data", "Numbers"}));
        EXPECT_EQ(host.activeSheet, 1);
        EXPECT_EQ(host.dialogs, 0);
        EXPECT_TRUE(host.warnings.empty());
    }
    {
        Session s;
        FakeHost host(s);
        // Choosing sheet 0 reads its header into ImportColNames.
        host.worksheet = 0;
        ImportDataFile(s, Fixture("sheets.xlsx"), host);
        EXPECT_EQ(host.dialogs, 1);
        EXPECT_EQ(s.Import.ImportColNames, (std::vector<std::string>{"x", "y", "label"}));
    }
}

// ---------------------------------------------------------------------------------------------
// Reloads

TEST_F(ImportTest, ReloadRestoresTheChoiceByName) {
    Session s;
    FakeHost first(s);
    // The first import checks a and c with Y y, which the reloads below must restore by name.
    first.dialog = Choose({"a", "c"}, "y");
    const std::string path =
        Write("r.csv", "a,b,c,y\n1,2,3,4\n2,1,5,6\n3,5,4,7\n4,3,8,9\n5,8,9,1\n");
    ASSERT_EQ(ImportDataFile(s, path, first), ImportOutcome::Imported);

    // The same file: the same columns.
    s.App.ReloadMode = true;
    FakeHost same(s);
    ImportDataFile(s, path, same);
    ASSERT_TRUE(same.restore.has_value());
    EXPECT_EQ(same.restore->xChecked, (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(same.restore->yIndex, 3);

    // Columns moved and one added: the names are found where they are now.
    Write("r.csv", "new,y,c,b,a\n9,4,3,2,1\n8,6,5,1,2\n7,7,4,5,3\n6,9,8,3,4\n1,1,9,8,5\n");
    // ReloadMode is set again because each import clears it.
    s.App.ReloadMode = true;
    FakeHost moved(s);
    ImportDataFile(s, path, moved);
    ASSERT_TRUE(moved.restore.has_value());
    EXPECT_EQ(moved.listNames, (std::vector<std::string>{"new", "y", "c", "b", "a"}));
    EXPECT_EQ(moved.restore->xChecked, (std::vector<uint8_t>{0, 0, 1, 0, 1}));
    EXPECT_EQ(moved.restore->yIndex, 1);

    // Names that are gone choose nothing.
    Write("r.csv", "p,q,a\n9,4,3\n8,6,5\n7,7,4\n");
    s.App.ReloadMode = true;
    FakeHost gone(s);
    ImportDataFile(s, path, gone);
    ASSERT_TRUE(gone.restore.has_value());
    EXPECT_EQ(gone.restore->xChecked, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(gone.restore->yIndex, -1);

    // Without ReloadMode nothing is restored.
    FakeHost fresh(s);
    ImportDataFile(s, path, fresh);
    EXPECT_FALSE(fresh.restore.has_value());
}

TEST_F(ImportTest, ReloadWithRepeatedNames) {
    Session s;
    FakeHost first(s);
    // Two columns named "x": the first is checked.
    first.dialog = [](Session&, const std::string&, const Worksheet&, const ListChoices*) {
        InputDataResult r;
        r.xChecked = {1, 0, 0};
        r.yIndex = 2;
        r.testPercent = 0;
        return std::optional<InputDataResult>(r);
    };
    const std::string path = Write("dup.csv", "x,x,y\n1,2,3\n2,1,5\n3,5,4\n4,3,8\n");
    ASSERT_EQ(ImportDataFile(s, path, first), ImportOutcome::Imported);
    s.App.ReloadMode = true;
    FakeHost again(s);
    ImportDataFile(s, path, again);
    ASSERT_TRUE(again.restore.has_value());
    // The restore checks the first of the equal names again, not both.
    EXPECT_EQ(again.restore->xChecked, (std::vector<uint8_t>{1, 0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Refused files leave the loaded session as it was

// Every value of the session that an import may touch, as text; extended reals by their bits.
std::string Snapshot(const Session& s) {
    // Each Real is written as its first 10 bytes in hex, so the comparison is bit-exact and no
    // rounding in printing can hide a change. Sizes are written before contents, so a resize with
    // equal values still differs.
    std::ostringstream o;
    auto real = [&](Real v) {
        unsigned char bytes[10];
        std::memcpy(bytes, &v, 10);
        for (unsigned char b : bytes) o << std::hex << int(b) << ' ';
        o << std::dec;
    };
    auto reals = [&](const auto& v) {
        o << "[" << v.size() << "]";
        for (const Real& x : v) real(x);
        o << '\n';
    };
    auto matrix = [&](const Matrix& m) {
        o << "[" << m.rows() << "x" << m.cols() << "]";
        for (size_t i = 0; i < m.rows(); ++i)
            for (size_t j = 0; j < m.cols(); ++j) real(m(i, j));
        o << '\n';
    };
    auto ints = [&](const IntMatrix& m) {
        o << "[" << m.rows() << "x" << m.cols() << "]";
        for (size_t i = 0; i < m.rows(); ++i)
            for (size_t j = 0; j < m.cols(); ++j) o << m(i, j) << ' ';
        o << '\n';
    };
    const DataSet& d = s.Data;
    matrix(d.DataTable);
    for (const auto& n : d.ColumnNames) o << n << '|';
    o << d.YName << '\n';
    reals(d.YValues);
    reals(d.Weights);
    o << d.WeightsUsed << d.ObsCount << ' ' << d.ColCount << ' ' << d.DataColCount << ' '
      << d.TestCount << ' ' << d.TrainCount << ' ' << d.TestRows.size() << d.CombiEnabled
      << d.CombiChecked << '\n';
    reals(d.ColMin);
    reals(d.ColMax);
    const CurrentModel& m = s.Model;
    o << m.CoefCount << ' ' << m.FirstCoef << ' ' << m.CoefDim << ' ' << m.ModelFormula << '\n';
    ints(m.TermVars);
    ints(m.TermFuncs);
    matrix(m.DesignX);
    matrix(m.NormalMatrix);
    reals(m.Coef);
    reals(s.Stats.YPredicted);
    real(s.Stats.SSE);
    real(s.Stats.RMSE);
    real(s.Stats.PearsonR);
    const ModelList& l = s.List;
    o << l.ModelCount << ' ' << l.ModelId << ' ' << l.ListMaxCoefCount << '\n';
    reals(l.ListMetric);
    reals(l.ListRMSE);
    for (const auto& t : l.ListDescription) o << t << '|';
    const SearchSettings& set = s.Settings;
    o << set.Alpha << ' ' << set.TestFraction << ' ' << set.SearchOption << set.LogLinear
      << set.TestSetMode << set.TestRandom << set.OptComputeVIF << set.AddCombinations << '\n';
    o << s.App.LogFileName << '|' << s.App.CurrentFileName << '|' << s.App.LastFile << '\n';
    return o.str();
}

// Imports kSmall-style data, completes the data set, fits, and lists one model with a one-thread
// pool, then sets the file names so Snapshot covers them. An ASSERT failure here only returns from
// this helper, so callers check the result again.
void LoadAndFit(Session& s, const std::string& path) {
    FakeHost host(s);
    host.dialog = Choose({"a", "b"}, "y");
    ASSERT_EQ(ImportDataFile(s, path, host), ImportOutcome::Imported);
    CompleteImportedDataSet(s);
    FitModel(s, true, true);
    ThreadPool pool(1);
    AddModelToList(s, pool);
    s.App.CurrentFileName = path;
    s.App.LastFile = path;
}

TEST_F(ImportTest, RefusedFilesLeaveTheLoadedSessionUnchanged) {
    Session s;
    LoadAndFit(s, Write("good.csv", kSmall));
    // The refusal tests compare against this fitted session with one listed model.
    ASSERT_EQ(s.List.ModelCount, 1);
    const std::string before = Snapshot(s);

    std::string xlsx = ReadFileBytes(Fixture("sheets.xlsx"), 1 << 24);
    struct Case {
        std::string name;
        std::string content;
        bool throws;
        std::string message;  // the warning when it does not throw
    };
    // A fixed byte pattern that is the same on every run, used as content that is no workbook.
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    // Text cases must be refused with the given warning, while broken workbook content must throw
    // UserError. Either way no dialog may open.
    const std::vector<Case> cases = {
        {"empty.csv", "", false, kNoDataText},
        {"blank.csv", "\n\n,,\n", false, kNoDataText},
        {"header.csv", "a,b,y\n", false, kNoDataRowsText},
        {"header.txt", "a\tb\n", false, kNoDataRowsText},
        {"wide.csv", WideCsv(1002, 2), false, kTooManyVariablesText},
        {"truncated.xlsx", xlsx.substr(0, xlsx.size() / 2), true, ""},
        {"garbage.xlsx", garbage, true, ""},
        {"garbage.xls", garbage, true, ""},
        {"empty.xlsx", "", true, ""},
        {"text.xls", "a,b\n1,2\n", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host(s);
        host.dialog = Choose({"a"}, "y");
        const std::string path = Write(c.name, c.content);
        if (c.throws) {
            EXPECT_THROW(ImportDataFile(s, path, host), UserError);
        } else {
            EXPECT_EQ(ImportDataFile(s, path, host), ImportOutcome::Refused);
            EXPECT_EQ(host.warnings, (std::vector<std::string>{c.message}));
        }
        EXPECT_EQ(host.dialogs, 0);
        EXPECT_EQ(Snapshot(s), before);
    }
    // Workbook fixtures that are expected to throw UserError without touching the session.
    for (const std::string fixture : {"not_a_workbook.xlsx", "no_sheets.xlsx"}) {
        SCOPED_TRACE(fixture);
        FakeHost host(s);
        EXPECT_THROW(ImportDataFile(s, Fixture(fixture), host), UserError);
        EXPECT_EQ(Snapshot(s), before);
    }
    {
        // Cancelling the dialog, and Esc during the scan.
        FakeHost cancel(s);
        EXPECT_EQ(ImportDataFile(s, Write("other.csv", kSmall), cancel), ImportOutcome::Cancelled);
        EXPECT_EQ(Snapshot(s), before);
        FakeHost esc(s);
        // Every yield requests an abort, so the scan stops at its first one.
        esc.onProcessEvents = [&](int) { s.Run.AbortRequested = true; };
        EXPECT_EQ(ImportDataFile(s, Write("other.csv", kSmall), esc), ImportOutcome::Cancelled);
        EXPECT_EQ(Snapshot(s), before);

        // A dialog that wrote formulas and settings and was then cancelled: they go back as
        // after a failure, or the models listed would name formulas the session no longer has.
        const UserFunctionCollection formulas = s.UserFunctions;
        FakeHost wrote(s);
        wrote.dialog = [](Session& s, const std::string&, const Worksheet&, const ListChoices*) {
            s.UserFunctions.UserFuncs[6] = "ln(q)";
            s.UserFunctions.UserFuncTop = 6;
            s.Settings.SearchOption = 6;
            return std::optional<InputDataResult>();
        };
        EXPECT_EQ(ImportDataFile(s, Write("other.csv", kSmall), wrote), ImportOutcome::Cancelled);
        EXPECT_EQ(Snapshot(s), before);
        EXPECT_EQ(s.UserFunctions.UserFuncTop, formulas.UserFuncTop);
        EXPECT_EQ(s.UserFunctions.UserFuncs, formulas.UserFuncs);
    }
}

TEST_F(ImportTest, AFailedImportLeavesTheSessionAsItWas) {
    Session s;
    LoadAndFit(s, Write("good.csv", kSmall));
    ASSERT_GT(s.Data.ObsCount, 0);
    const std::string before = Snapshot(s);

    // A dialog that hands back a column the scan had refused: its cells cannot be read.
    FakeHost host(s);
    // These controls start enabled to show that a failed read leaves them so.
    host.window.enabled["SaveBtn"] = host.window.enabled["SaveI"] = host.window.enabled["SaveAsI"] =
        true;
    host.dialog = [](Session& s, const std::string&, const Worksheet&, const ListChoices*) {
        // Points list position 0 at sheet column 1, "t", which the scan had refused, so reading
        // its cells fails.
        s.Import.ImportColMap[0] = 1;  // "t", not a number
        InputDataResult r;
        r.xChecked = {1, 0};
        r.yIndex = 1;
        r.testPercent = 0;
        return std::optional<InputDataResult>(r);
    };
    // PartlyRead comes with two warnings: the scan's, and then the read error naming row 1 and the
    // cell text.
    EXPECT_EQ(ImportDataFile(s, Write("partly.csv", "a,t,y\n1,abc,3\n2,3,5\n3,4,4\n"), host),
              ImportOutcome::PartlyRead);
    EXPECT_EQ(host.warnings,
              (std::vector<std::string>{"Error reading data from file.\nIncorrect data for the "
                                        "variable \"t\"!\n\nCheck the data.",
                                        "Error reading data from file.\n Row: 1, t = \"abc\""}));

    EXPECT_EQ(Snapshot(s), before);
    EXPECT_EQ(s.Data.ColumnNames[2], "a");
    EXPECT_EQ(s.List.ModelCount, 1);
    EXPECT_TRUE(host.window.enabled["SaveBtn"]);
    EXPECT_TRUE(host.window.enabled["SaveI"]);
    EXPECT_TRUE(host.window.enabled["SaveAsI"]);
    // No control was shown or hidden, so the window keeps the old data's state.
    EXPECT_TRUE(host.window.visible.empty());
}

TEST_F(ImportTest, AnErrorAfterTheDialogLeavesTheSessionAsItWasAndIsPassedOn) {
    Session s;
    LoadAndFit(s, Write("good.csv", kSmall));
    const std::string before = Snapshot(s);
    FakeHost host(s);
    // The cursor throws after the dialog; the test expects the runtime_error to leave
    // ImportDataFile unchanged and the session as before.
    host.throwOnBusyCursorAfterDialog = true;
    host.dialog = Choose({"a"}, "y");
    EXPECT_THROW(ImportDataFile(s, Write("err.csv", kSmall), host), std::runtime_error);
    EXPECT_EQ(Snapshot(s), before);
    EXPECT_EQ(s.List.ModelCount, 1);
    EXPECT_TRUE(host.window.visible.empty());
}

TEST_F(ImportTest, TooManyPredictorsAfterTheDialogLeaveTheSessionAsItWas) {
    Session s;
    LoadAndFit(s, Write("good.csv", kSmall));
    const std::string before = Snapshot(s);
    FakeHost host(s);
    host.window.enabled["SaveBtn"] = true;
    host.dialog = [](Session& s, const std::string&, const Worksheet&, const ListChoices*) {
        InputDataResult r;
        // Checks all 1001 columns, then unchecks column 0, which becomes Y, leaving 1000
        // predictors.
        r.xChecked.assign(static_cast<size_t>(s.Import.ImportMapTop + 1), 1);
        r.xChecked[0] = 0;
        r.yIndex = 0;
        r.testPercent = 0;
        return std::optional<InputDataResult>(r);
    };
    // The refusal comes after the reset point, yet the snapshot and the Save button must be
    // unchanged.
    EXPECT_EQ(ImportDataFile(s, Write("w.csv", WideCsv(1001, 3)), host),
              ImportOutcome::RefusedAfterReset);
    EXPECT_EQ(host.warnings, (std::vector<std::string>{"Too many variables!"}));
    EXPECT_EQ(Snapshot(s), before);
    EXPECT_TRUE(host.window.enabled["SaveBtn"]);
    EXPECT_TRUE(host.window.visible.empty());
}

TEST_F(ImportTest, DialogChoicesOutsideTheListsAreRefusedBeforeAnythingChanges) {
    Session s;
    LoadAndFit(s, Write("good.csv", kSmall));
    const std::string before = Snapshot(s);
    FakeHost host(s);
    host.dialog = [](Session&, const std::string&, const Worksheet&, const ListChoices*) {
        InputDataResult r;
        // One flag for a three-name list and a Y index of 7, past the list's end; both lie outside
        // the lists, and UserError is expected before anything changes.
        r.xChecked = {1};
        r.yIndex = 7;
        return std::optional<InputDataResult>(r);
    };
    EXPECT_THROW(ImportDataFile(s, Write("bad.csv", kSmall), host), UserError);
    EXPECT_EQ(Snapshot(s), before);
}

// ---------------------------------------------------------------------------------------------

TEST(CopyDataTableToDesign, RespectsBothWidths) {
    Session s;
    // ObsCount 2 means rows 0 to 2, so DesignX gets 3 rows. Cell (i, j) holds 10i + j, which makes
    // each copied value name its source.
    s.Data.ObsCount = 2;
    s.Data.DataTable.resize(3, 6);
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 6; ++j) s.Data.DataTable(i, j) = static_cast<Real>(10 * i + j);

    // At width 3, cell (2, 2) is 22.
    CopyDataTableToDesign(s, 3);  // narrower than the table
    ASSERT_EQ(s.Model.DesignX.rows(), 3u);
    ASSERT_EQ(s.Model.DesignX.cols(), 3u);
    EXPECT_EQ(s.Model.DesignX(2, 2), 22.0L);

    // At width 8, cell (1, 5) is 15 and columns 6 and 7 are zero.
    CopyDataTableToDesign(s, 8);  // wider: the rest is 0
    ASSERT_EQ(s.Model.DesignX.cols(), 8u);
    EXPECT_EQ(s.Model.DesignX(1, 5), 15.0L);
    EXPECT_EQ(s.Model.DesignX(1, 6), 0.0L);
    EXPECT_EQ(s.Model.DesignX(2, 7), 0.0L);
}

TEST(FilterIndexForExtension, ExtensionsWithoutRegardToCase) {
    // The second argument comes back only when the extension is not one of the known five: CSVX,
    // or a name whose only dot is in the folder.
    EXPECT_EQ(FilterIndexForExtension("/a/b.vmr", 6), 1);
    EXPECT_EQ(FilterIndexForExtension("/a/b.csv", 6), 2);
    EXPECT_EQ(FilterIndexForExtension("/a/b.xlsx", 6), 3);
    EXPECT_EQ(FilterIndexForExtension("/a/b.xls", 6), 4);
    EXPECT_EQ(FilterIndexForExtension("/a/b.txt", 6), 5);
    EXPECT_EQ(FilterIndexForExtension("/a/LONGLEY.CSV", 6), 2);
    EXPECT_EQ(FilterIndexForExtension("/a/b.Xlsx", 6), 3);
    EXPECT_EQ(FilterIndexForExtension("/a/b.XLS", 6), 4);
    EXPECT_EQ(FilterIndexForExtension("/a/b.TXT", 6), 5);
    EXPECT_EQ(FilterIndexForExtension("/a/b.VMR", 6), 1);
    EXPECT_EQ(FilterIndexForExtension("/a/b.CSVX", 6), 6);
    EXPECT_EQ(FilterIndexForExtension("/a.d/b", 3), 3);
}

}  // namespace
}  // namespace velmora
