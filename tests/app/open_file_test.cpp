// The Open command through the window: a real CSV file chosen in the (recorded) open dialog, the
// Input Data choice scripted, and the window checked as the user would see it afterwards.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <new>

#include "app/main_window.h"
#include "engine/coef_stats.h"
#include "ui/widgets/radio_group.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The six description and pattern pairs of the Open dialog, joined by bars. The last pair, "All
// files", takes every extension the earlier pairs list.
const QString kFilter =
    "Velmora file (*.vmr)|*.vmr|Comma-delimited files (*.csv)|*.csv|Excel XML spreadsheet "
    "(*.xlsx)|*.xlsx|Excel spreadsheets (*.xls)|*.xls|Tab delimited .txt file|*.txt|All "
    "files|*.vmr;*.csv;*.xlsx;*.xls;*.txt";

// Every file answer in this test passes 6, the "All files" pair of kFilter, so a chosen CSV or VMR
// goes through whatever its extension.
FileDialogAnswer Chosen(const QString& path) { return velmora::testing::Chosen(path, 6); }

}  // namespace

class OpenFileTest : public QObject {
    Q_OBJECT

  private:
    // Each test gets a fresh temporary folder from init(). The folder holds the copied fixtures,
    // the written files and the window's store.ini, and cleanup() drops it after the window.
    std::unique_ptr<QTemporaryDir> dir_;
    // Records each file dialog request and message box. It also hands out queued answers; init()
    // replaces it with a new one.
    RecordingDialogs dialogs_;
    Session session_;
    std::unique_ptr<MainWindow> window_;

    // What the scripted Input Data dialog was shown, and its answer.
    std::vector<std::string> captions_;
    // One entry per Input Data call, in call order. It is nullopt when the window passed no
    // earlier choice to restore, and a copy of that choice otherwise.
    std::vector<std::optional<ListChoices>> restores_;
    // Null stands for a cancelled Input Data dialog, since the hook then returns nullopt. A test
    // can also make it throw to see how the import reacts.
    std::function<std::optional<InputDataResult>()> answer_;

    // The window's settings live in the test's own folder, so no test reads another's store. The
    // hooks are installed after construction, before any Open command can reach the Input Data
    // dialog.
    MainWindow& Start() {
        window_ = std::make_unique<MainWindow>(session_, SettingsStore(dir_->filePath("store.ini")),
                                               dialogs_);
        ImportDialogHooks hooks;
        // Copies *restore rather than keeping the pointer, so the choice can be checked after the
        // call returns.
        hooks.inputData = [this](const std::string& caption, const Worksheet&,
                                 const ListChoices* restore) {
            captions_.push_back(caption);
            restores_.push_back(restore ? std::optional<ListChoices>(*restore) : std::nullopt);
            return answer_ ? answer_() : std::nullopt;
        };
        window_->SetImportHooks(hooks);
        return *window_;
    }
    // Copies a file from the VELMORA_FIXTURES folder under a new name in the temporary folder and
    // returns the new path.
    QString Copy(const QString& fixture, const QString& name) {
        const QString path = dir_->filePath(name);
        QFile::copy(QString(VELMORA_FIXTURES) + "/" + fixture, path);
        return path;
    }
    // Writes raw bytes, NULs included, as given. The file is closed when f goes out of scope,
    // before the window opens it.
    QString Write(const QString& name, const QByteArray& content) {
        const QString path = dir_->filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // Defaults to QWidget for checks that need only visibility or the enabled state.
    template <class T = QWidget>
    T* Find(const char* name) {
        return FindControl<T>(*window_, name);
    }
    // Opens the small CSV through the toolbar's Open button and checks it arrived.
    QString OpenSmall() {
        // Queues the chosen file before the click, because the recorded dialog answers from that
        // queue when the button asks.
        const QString path = Copy("import/open_small.csv", "small.csv");
        dialogs_.fileAnswers.push_back(Chosen(path));
        // Columns 0 and 1 become predictors and column 2 is y. This gives three columns and three
        // coefficients (a0 plus one for each x), which opensACsvFileAndShowsModel1 checks.
        answer_ = [] { return Choice({1, 1, 0}, 2); };
        Find<QToolButton>("OpenBtn")->click();
        return path;
    }

  private slots:
    // Runs before each test. It resets every piece of shared state so no queued answer, caption or
    // session value leaks between tests.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        dialogs_ = RecordingDialogs();
        captions_.clear();
        restores_.clear();
        answer_ = nullptr;
        // The Session is destroyed and rebuilt in its own storage, so each test starts from a
        // default-constructed Session at the same address. cleanup() has already destroyed the
        // window that was given it.
        session_.~Session();
        new (&session_) Session();
    }
    // The window goes first, while the folder holding its store.ini still exists.
    void cleanup() {
        window_.reset();
        dir_.reset();
    }

    void opensACsvFileAndShowsModel1() {
        MainWindow& w = Start();
        const QString path = OpenSmall();

        // Exactly one file dialog: the Open button's.
        QCOMPARE(dialogs_.fileRequests.size(), size_t(1));
        const FileDialogRequest& request = dialogs_.fileRequests[0];
        QCOMPARE(request.title, QString("Open file"));
        QCOMPARE(request.filter, kFilter);
        // The request carries index 6 on the Open dialog, matching the "All files" pair the
        // answers pass.
        QCOMPARE(request.filterIndex, 6);
        // The caption names the full path in brackets, e.g. "Input Data [/tmp/x/small.csv]".
        QCOMPARE(captions_, std::vector<std::string>{"Input Data [" + path.toStdString() + "]"});
        // A first open has no earlier choice to restore.
        QVERIFY(!restores_[0].has_value());
        // The message is built only when the list is non-empty, so indexing messages[0] never runs
        // on an empty list.
        QVERIFY2(dialogs_.messages.empty(),
                 dialogs_.messages.empty() ? "" : qPrintable(dialogs_.messages[0].text));

        // The data set and model 1.
        QCOMPARE(session_.Data.ObsCount, 12);
        // Two x columns plus y, as chosen in OpenSmall.
        QCOMPARE(session_.Data.ColCount, 3);
        QCOMPARE(session_.List.ModelCount, 1);
        QCOMPARE(session_.Model.CoefCount, 3);
        // Exact equality: the best run and the shown statistics must be the same values, not
        // merely close ones.
        QVERIFY(session_.Run.BestR == session_.Stats.PearsonR);
        QVERIFY(session_.Run.BestSSE == session_.Stats.SSE);
        QVERIFY(session_.Stats.PearsonR > 0.99L);

        // The model list holds one row. Its id column reads "1", and column 3 holds the formula.
        auto* list = Find<QTableWidget>("StringGrid2");
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->item(0, 0)->text(), QString("1"));
        QVERIFY(list->item(0, 3)->text().startsWith("y = a0"));
        QCOMPARE(list->horizontalHeaderItem(2)->text(), QString("Pearson"));
        // The metric column header and the radio group item read the same text.
        QCOMPARE(Find<RadioGroup>("RadioGroup1")->ItemText(2), QString("Pearson"));
        QCOMPARE(list->currentRow(), 0);

        const QString formula = QString::fromStdString(session_.Model.ModelFormula);
        QVERIFY(formula.startsWith("y = a0"));
        QVERIFY(formula.contains("x1") && formula.contains("x2"));
        // The equation label shows the session's formula exactly.
        QCOMPARE(Find<QLabel>("Memo2")->text(), formula);
        QCOMPARE(Find<QLabel>("Memo2")->height(), 52);

        auto* report = Find<QTableWidget>("StringGrid1");
        QVERIFY(report->rowCount() > 0);
        QCOMPARE(report->item(0, 0)->text(), QString("id: 1, observations: "));
        // The first report row pairs its caption with the training count, not the full observation
        // count.
        QCOMPARE(report->item(0, 1)->text(), QString::number(session_.Data.TrainCount));
        QCOMPARE(report->item(1, 0)->text(), QString("R Square:"));

        auto* graphs = Find<QComboBox>("RadioGroup11");
        // With two predictors, five graphs are offered and the first is selected.
        QCOMPARE(graphs->count(), 5);
        QCOMPARE(graphs->itemText(0), QString("Observed vs Predicted"));
        QCOMPARE(graphs->currentIndex(), 0);

        // The title appends the opened path in brackets, and the same path becomes the single
        // recent file and Reopen entry.
        QCOMPARE(w.windowTitle(), "Velmora 8 [" + path + "]");
        QCOMPARE(QString::fromStdString(session_.App.CurrentFileName), path);
        QCOMPARE(session_.App.RecentCount, 1);
        QCOMPARE(QString::fromStdString(session_.App.RecentFiles[0]), path);
        auto* reopen = Find<QMenu>("ReopenMenu");
        QCOMPARE(reopen->actions().size(), 1);
        QCOMPARE(reopen->actions()[0]->data().toString(), path);
        QVERIFY(!session_.App.ReloadMode);
        QVERIFY(session_.App.IdleFlag);

        // Each loop passes the control's name to QVERIFY2, so a failure says which control was
        // wrong.
        for (const char* name : {"SaveBtn", "ReopenBtn", "OpenBtn"})
            QVERIFY2(Find(name)->isEnabled(), name);
        for (const char* name : {"SaveI", "SaveAsI", "ReopenI", "OpenI"})
            QVERIFY2(Find<QAction>(name)->isEnabled(), name);
        for (const char* menu : {"ActionI", "ViewI", "FileI"})
            QVERIFY2(Find<QMenu>(menu)->menuAction()->isEnabled(), menu);
        QVERIFY(Find<QAction>("Find3")->isEnabled());
        QVERIFY(Find<QAction>("DataI")->isEnabled());
        for (const char* name :
             {"Panel8",       "Panel2",      "Panel5",       "Panel7",       "Memo2",
              "StringGrid1",  "StringGrid2", "SpeedButton1", "SpeedButton2", "SpeedButton3",
              "SpeedButton4", "RadioGroup1", "FindBtn",      "FindBtn2",     "FindBtn3",
              "AddBtn",       "AddBtn2",     "AddBtn3",      "SettingsBtn",  "Remove2Btn",
              "RemoveBtn",    "Label14",     "Label15",      "Label16",      "Label17",
              "Label19",      "Shape14",     "Shape15",      "Shape16",      "Shape18",
              "Shape19"})
            QVERIFY2(!Find(name)->isHidden(), name);
        QVERIFY(Find<QAction>("Reduce")->isVisible());
        // The Remove button follows RemoveCommandEnabled rather than a fixed value.
        QCOMPARE(Find("RemoveBtn")->isEnabled(), RemoveCommandEnabled(session_));
    }

    void reopeningRestoresTheChoiceWithoutTheFileDialog() {
        MainWindow& w = Start();
        const QString path = OpenSmall();
        QCOMPARE(session_.List.ModelCount, 1);

        // The reopen answers with a single predictor, which leaves two columns (x1 and y).
        answer_ = [] { return Choice({1, 0, 0}, 2); };
        w.ReopenRecentFile(path);
        // Reopening uses the given path directly, so the file request count stays at the one from
        // OpenSmall.
        QCOMPARE(dialogs_.fileRequests.size(), size_t(1));  // no second file dialog
        QCOMPARE(restores_.size(), size_t(2));
        QVERIFY(restores_[1].has_value());
        // The restored choice is the earlier one, {1,1,0} with y at 2, not the answer given for
        // this reopen.
        QCOMPARE(restores_[1]->xChecked, (std::vector<uint8_t>{1, 1, 0}));
        QCOMPARE(restores_[1]->yIndex, 2);
        QCOMPARE(session_.Data.ColCount, 2);
        QVERIFY(!session_.App.ReloadMode);
        // With one predictor, the first graph offered becomes the fit line.
        QCOMPARE(Find<QComboBox>("RadioGroup11")->itemText(0), QString("Fit line"));
    }

    void failedReopenKeepsThePreviousDataAndAsksNextTime() {
        MainWindow& w = Start();
        const QString good = OpenSmall();
        const int32_t rows = session_.Data.ObsCount;
        const std::string formula = session_.Model.ModelFormula;

        const QString bad = Copy("import/not_a_workbook.xlsx", "bad.xlsx");
        // The workbook fixture cannot be read, so the reopen fails with one error box.
        w.ReopenRecentFile(bad);
        QCOMPARE(dialogs_.Count("error"), 1);
        QVERIFY(dialogs_.messages.back().text.startsWith("Error reading data from file."));
        QVERIFY(!session_.App.ReloadMode);
        // The row count, model count, formula, title and current file all stay as they were after
        // OpenSmall.
        QCOMPARE(session_.Data.ObsCount, rows);
        QCOMPARE(session_.List.ModelCount, 1);
        QCOMPARE(session_.Model.ModelFormula, formula);
        QCOMPARE(w.windowTitle(), "Velmora 8 [" + good + "]");
        QCOMPARE(QString::fromStdString(session_.App.CurrentFileName), good);
        QVERIFY(Find<QAction>("SaveI")->isEnabled());
        QVERIFY(!Find("Panel8")->isHidden());
        QVERIFY(session_.App.IdleFlag);

        // The next Open asks for a file instead of reading the bad one again.
        Find<QToolButton>("OpenBtn")->click();
        // The second request shows the Open button asked for a file instead of rereading bad.xlsx.
        // No file answer is queued, no second error appears, and the list stays at one model.
        QCOMPARE(dialogs_.fileRequests.size(), size_t(2));
        QCOMPARE(dialogs_.Count("error"), 1);
        QCOMPARE(session_.List.ModelCount, 1);
    }

    void refusedFilesKeepThePreviousData() {
        MainWindow& w = Start();
        const QString good = OpenSmall();

        // A header with no rows after it is refused with a warning, not an error.
        const QString header = Write("header.csv", "a,b,y\n");
        dialogs_.fileAnswers.push_back(Chosen(header));
        Find<QToolButton>("OpenBtn")->click();
        QCOMPARE(dialogs_.Count("warning"), 1);
        QCOMPARE(dialogs_.messages.back().text, QString("The file contains no data rows."));

        // A quote left open would take the rest of the file into one field.
        const QString open = Write("open.csv", "\"a,b,y\n1,2,3\n2,1,5\n");
        dialogs_.fileAnswers.push_back(Chosen(open));
        Find<QToolButton>("OpenBtn")->click();
        QCOMPARE(dialogs_.messages.back().kind, QString("error"));
        QCOMPARE(dialogs_.messages.back().text,
                 QString("Error reading data from file.\n\nThe quoted field that begins on line 1 "
                         "is not closed."));

        // Filter index 1 is the project pair. The first line, "not yet", fails to parse as a
        // format version.
        const QString project = Write("work.vmr", "not yet");
        dialogs_.fileAnswers.push_back(Chosen(project, 1));
        Find<QToolButton>("OpenBtn")->click();
        QCOMPARE(dialogs_.messages.back().kind, QString("error"));
        QCOMPARE(dialogs_.messages.back().text,
                 QString("Error reading data from file.\n\nLine 1: the format version is not a "
                         "whole number inside 32 bits (\"not\")."));

        // The Input Data dialog cancelled.
        answer_ = nullptr;
        dialogs_.fileAnswers.push_back(Chosen(good));
        Find<QToolButton>("OpenBtn")->click();

        QCOMPARE(session_.List.ModelCount, 1);
        // Still the 12 observations from OpenSmall.
        QCOMPARE(session_.Data.ObsCount, 12);
        QCOMPARE(w.windowTitle(), "Velmora 8 [" + good + "]");
        QVERIFY(!Find("Panel8")->isHidden());
        QVERIFY(Find("SaveBtn")->isEnabled());
    }

    // A project line holding a NUL byte: the box quotes it whole, the NUL as a mark, and the
    // message goes on past it to its closing quote.
    void aLineHoldingANulIsQuotedWhole() {
        Start();
        // The explicit length of 4 keeps the NUL byte, which a plain C string would end at.
        const QString project = Write("nul.vmr", QByteArray("1\0x\n", 4));
        dialogs_.fileAnswers.push_back(Chosen(project, 1));
        Find<QToolButton>("OpenBtn")->click();
        QCOMPARE(dialogs_.messages.back().kind, QString("error"));
        QCOMPARE(dialogs_.messages.back().text,
                 "Error reading data from file.\n\nLine 1: the format version is not a whole "
                 "number inside 32 bits (\"1" +
                     QString(QChar(0x2400)) + "x\").");
    }

    // Memory running out while a file is imported is said as such, not as a bare read error,
    // and what was loaded before stays.
    void runningOutOfMemoryIsNamed() {
        Start();
        const QString good = OpenSmall();
        // The throw starts inside the Input Data hook, part-way through an import that has already
        // read the file.
        answer_ = []() -> std::optional<InputDataResult> { throw std::bad_alloc(); };
        dialogs_.fileAnswers.push_back(Chosen(good));
        Find<QToolButton>("OpenBtn")->click();
        QCOMPARE(dialogs_.messages.back().kind, QString("error"));
        QCOMPARE(dialogs_.messages.back().text,
                 QString("Error reading data from file.\n\nThere is not enough memory to read "
                         "the file."));
        // The earlier model and data stay after the failure.
        QCOMPARE(session_.List.ModelCount, 1);
        QCOMPARE(session_.Data.ObsCount, 12);
    }

    void numericHeaderQuestion() {
        Start();
        // Six rows of numbers, with no header line.
        const QString path = Write("numbers.csv", "1,2,3\n2,1,5\n3,5,4\n4,3,8\n5,8,9\n6,2,7\n");
        dialogs_.fileAnswers.push_back(Chosen(path));
        // Answer 0 picks the first button, "Add column names".
        dialogs_.questionAnswers.push_back(0);  // "Add column names"
        answer_ = [] { return Choice({1, 1, 0}, 2); };
        Find<QToolButton>("OpenBtn")->click();
        QCOMPARE(dialogs_.Count("question"), 1);
        const RecordingDialogs::Message& q = dialogs_.messages[0];
        QCOMPARE(q.text, QString("The first row of the data file contains numbers rather than "
                                 "column names.\n\nClick \"Add column names\" to give titles to "
                                 "columns, as \"var1\", \"var2\", \"var3\",... .\n\nClick "
                                 "\"Leave\" to load a data set without any changes."));
        QCOMPARE(q.buttons, (QStringList{"Add column names", "Leave"}));
        // All six lines count as data once names are generated. Column 2 is y, so it is named
        // "var3".
        QCOMPARE(session_.Data.ObsCount, 6);
        QCOMPARE(QString::fromStdString(session_.Data.YName), QString("var3"));
        QCOMPARE(session_.List.ModelCount, 1);
    }

    void upperCaseExtensionsOpen() {
        MainWindow& w = Start();
        // The name is all capitals and has an upper-case .CSV extension.
        const QString path = Copy("import/open_small.csv", "LONGLEY.CSV");
        dialogs_.fileAnswers.push_back(Chosen(path));  // "All files"
        answer_ = [] { return Choice({1, 1, 0}, 2); };
        Find<QToolButton>("OpenBtn")->click();
        QVERIFY2(dialogs_.messages.empty(),
                 dialogs_.messages.empty() ? "" : qPrintable(dialogs_.messages[0].text));
        QCOMPARE(session_.List.ModelCount, 1);
        QCOMPARE(w.windowTitle(), "Velmora 8 [" + path + "]");
    }

    // A header cell of a megabyte is named in a few words: the box lays out all it is given.
    void aLongHeaderCellIsQuotedShort() {
        Start();
        // A header cell of 1 << 20 = 1,048,576 'n' characters.
        const QByteArray name(1 << 20, 'n');
        // The first data row puts "q" under that long column, so its data is refused with a
        // warning.
        const QString path = Write("long.csv", "a," + name + ",y\n1,q,2\n2,3,5\n3,1,4\n");
        dialogs_.fileAnswers.push_back(Chosen(path));
        answer_ = nullptr;
        Find<QToolButton>("OpenBtn")->click();
        QCOMPARE(dialogs_.Count("warning"), 1);
        // The quoted name is cut to its first 100 characters, followed by an ellipsis mark.
        QCOMPARE(dialogs_.messages.back().text,
                 "Error reading data from file.\nIncorrect data for the variable \"" +
                     QString(100, 'n') + QChar(0x2026) + "\"!\n\nCheck the data.");
    }

    void cancellingTheFirstImportLeavesTheNoDataState() {
        MainWindow& w = Start();
        // The window is shown so that close() below goes through the real close path.
        w.show();
        const QString path = Copy("import/open_small.csv", "small.csv");
        dialogs_.fileAnswers.push_back(Chosen(path));
        answer_ = nullptr;  // the Input Data dialog cancelled, after the scan's busy state
        Find<QToolButton>("OpenBtn")->click();

        QCOMPARE(captions_.size(), size_t(1));
        // No model is made, and the window stays in its no-data state: most menus and items are
        // disabled, while File and Open stay enabled.
        QCOMPARE(session_.List.ModelCount, 0);
        QVERIFY(session_.App.IdleFlag);
        for (const char* menu : {"ActionI", "ViewI"})
            QVERIFY2(!Find<QMenu>(menu)->menuAction()->isEnabled(), menu);
        for (const char* item : {"Find3", "FindI", "Find2", "SettingsI", "DataI", "GraphI"})
            QVERIFY2(!Find<QAction>(item)->isEnabled(), item);
        QVERIFY(Find<QMenu>("FileI")->menuAction()->isEnabled());
        QVERIFY(Find<QAction>("OpenI")->isEnabled());
        QVERIFY(Find("Panel8")->isHidden());
        QVERIFY(Find("Memo2")->isHidden());
        // The title carries no path when no file is open.
        QCOMPARE(w.windowTitle(), QString("Velmora 8"));

        // Nothing is shown, so closing does not ask.
        QVERIFY(w.close());
        QCOMPARE(dialogs_.Count("confirm"), 0);
    }

    void aFailedImportLeavesTheOpenFileAsItWas() {
        MainWindow& w = Start();
        const QString small = OpenSmall();
        auto* graphs = Find<QComboBox>("RadioGroup11");
        // Graph index 2 is set so the test can check that the failed import does not reset the
        // selection.
        graphs->setCurrentIndex(2);
        const QString title = w.windowTitle();
        const QString equation = Find<QLabel>("Memo2")->text();
        const int rows = Find<QTableWidget>("StringGrid2")->rowCount();
        const int graphCount = graphs->count();
        // The SSE is copied for an exact comparison after the failed import.
        const Real sse = session_.Stats.SSE;

        // A choice the scan had refused: its cells cannot be read. One predictor would also
        // have offered the fit line among the graphs.
        const QString path = Write("partly.csv", "a,t,y\n1,abc,3\n2,3,5\n3,4,4\n4,1,9\n");
        dialogs_.fileAnswers.push_back(Chosen(path));
        // The hook points import column 0 at column 1, "t", whose "abc" cell cannot be read.
        // Choice({1,0},1) then asks for one predictor with y at index 1.
        answer_ = [this] {
            session_.Import.ImportColMap[0] = 1;
            return Choice({1, 0}, 1);
        };
        Find<QToolButton>("OpenBtn")->click();
        // At least two warnings appear; the exact count is not pinned.
        QVERIFY(dialogs_.Count("warning") >= 2);
        QCOMPARE(session_.Data.ObsCount, 12);
        QCOMPARE(session_.Data.ColCount, 3);
        QCOMPARE(session_.List.ModelCount, 1);
        QCOMPARE(session_.Model.CoefCount, 3);
        QVERIFY(session_.Stats.SSE == sse);
        QCOMPARE(session_.App.CurrentFileName, small.toStdString());
        QCOMPARE(w.windowTitle(), title);
        QVERIFY(Find("SaveBtn")->isEnabled());
        QVERIFY(Find<QAction>("SaveAsI")->isEnabled());
        QVERIFY(Find<QMenu>("ActionI")->menuAction()->isEnabled());
        QVERIFY(!Find("Panel8")->isHidden());
        QVERIFY(!Find("FindBtn")->isHidden());
        QCOMPARE(Find<QTableWidget>("StringGrid2")->rowCount(), rows);
        QCOMPARE(Find<QLabel>("Memo2")->text(), equation);
        QCOMPARE(graphs->count(), graphCount);
        // The graph selection set before the import is still index 2.
        QCOMPARE(graphs->currentIndex(), 2);
        QVERIFY(session_.App.IdleFlag);
        QVERIFY(Find("ReopenBtn")->isEnabled());
    }
};

// QTEST_MAIN builds the application object and runs every private slot as a test. The moc include
// compiles the Q_OBJECT code for this class.
QTEST_MAIN(OpenFileTest)
#include "open_file_test.moc"
