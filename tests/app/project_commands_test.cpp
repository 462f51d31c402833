// Save, Save As, opening a project, and the function-file commands, driven through the window
// with recorded dialogs.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "app/main_window.h"
#include "catalogue/user_formulas.h"
#include "search/function_file.h"
#include "search/model_list.h"
#include "search/project_file.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Index 1 is the first filter pair: "Velmora file" in both the Open and the Save As filters.
FileDialogAnswer Chosen(const QString& path) { return velmora::testing::Chosen(path, 1); }

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// content.
QByteArray Slurp(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

// WindowFixture supplies window_, session_, dialogs_ and dir_, and the window setup and teardown
// helpers used below.
class ProjectCommandsTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // Every Input Data dialog in this test is answered with predictors 0 and 1 and y at column 2.
    MainWindow& Start() {
        MakeWindow();
        AnswerInputData(Choice({1, 1, 0}, 2));
        return *window_;
    }
    QString OpenSmall() { return Open(CopyFixture("import/open_small.csv", "small.csv")); }
    QString Open(const QString& path) {
        OpenThroughToolbar(path);
        return path;
    }
    // Fires the named menu action directly rather than clicking a widget.
    void Trigger(const char* name) { window_->Control<QAction>(name)->trigger(); }
    QString Write(const QString& name, const QByteArray& content) {
        return WriteFile(name, content);
    }
    // Text of the latest error box, as dialogs_.Last returns it.
    QString LastError() const { return dialogs_.Last("error"); }

  private slots:
    // Test mode makes QStandardPaths return test locations. The functions folder these tests write
    // to is then kept apart from the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        InitWindow();
        // Each test gets a fresh Session after the window state is reset.
        session_ = std::make_unique<Session>();
    }
    void cleanup() { CleanupWindow(); }

    void saveAsAppendsTheExtensionAndNamesTheFile() {
        MainWindow& w = Start();
        OpenSmall();
        // The name "A" has no extension; Save As writes "A.vmr".
        dialogs_.fileAnswers.push_back(Chosen(dir_->filePath("A")));
        Trigger("SaveAsI");
        const FileDialogRequest& request = dialogs_.fileRequests.back();
        QCOMPARE(request.title, QString("Save as"));
        QCOMPARE(request.filter, QString("Velmora file|*.vmr"));
        QCOMPARE(request.defaultSuffix, QString("vmr"));
        // The dialog is asked to confirm overwrites itself. The window asks on its own only for a
        // name the extension was added to, which the next steps show.
        QVERIFY(request.confirmOverwrite);
        const QString a = dir_->filePath("A.vmr");
        QVERIFY(QFileInfo::exists(a));
        QCOMPARE(w.windowTitle(), "Velmora 8 [" + a + "]");
        QCOMPARE(QString::fromStdString(session_->App.CurrentFileName), a);
        QCOMPARE(QString::fromStdString(session_->App.LastFile), a);
        QCOMPARE(dialogs_.Count("confirm"), 0);

        // A name without the extension gets it; when that derived name exists, it is asked
        // about once, and No writes nothing.
        Write("B.vmr", "keep");
        dialogs_.fileAnswers.push_back(Chosen(dir_->filePath("B")));
        // No to the overwrite question for "B.vmr": the file keeps "keep" and the session stays on
        // A.vmr.
        dialogs_.yesNoAnswers.push_back(false);
        Trigger("SaveAsI");
        QCOMPARE(dialogs_.Count("confirm"), 1);
        QCOMPARE(Slurp(dir_->filePath("B.vmr")), QByteArray("keep"));
        QCOMPARE(QString::fromStdString(session_->App.CurrentFileName), a);
        dialogs_.fileAnswers.push_back(Chosen(dir_->filePath("B")));
        dialogs_.yesNoAnswers.push_back(true);
        Trigger("SaveAsI");
        // Yes writes the project over it. The content starts with the same first line every
        // project and function file in these tests has.
        QVERIFY(Slurp(dir_->filePath("B.vmr")).startsWith("8661\n"));
    }

    // "P.VMR" is a project name like "p.vmr": Save writes it in place, the next open asks about
    // it by name, and Save As under that name appends nothing.
    void aProjectNamedInCapitalsIsSavedInPlace() {
        Start();
        OpenSmall();
        // The project text of the current session is written under a capitalised name.
        const QString p = Write("P.VMR", QByteArray::fromStdString(ProjectFileText(*session_)));
        // This answers the question about saving the unsaved session before the open.
        dialogs_.yesNoAnswers.push_back(false);  // do not save "Untitled" first
        Open(p);
        QCOMPARE(dialogs_.Count("error"), 0);
        QCOMPARE(QString::fromStdString(session_->App.CurrentFileName), p);

        session_->Settings.FirstPhaseSeconds = 77;
        const size_t requests = dialogs_.fileRequests.size();
        // Save writes P.VMR itself, without a file dialog, so the request count is unchanged.
        Trigger("SaveI");
        QCOMPARE(dialogs_.fileRequests.size(), requests);
        // FirstPhaseSeconds shows up as its own line, e.g. "\n77\n".
        QVERIFY(Slurp(p).contains("\n77\n"));

        dialogs_.yesNoAnswers.push_back(false);
        Open(p);
        // The question names the project without its extension, quoted: "P".
        QCOMPARE(dialogs_.messages.back().text,
                 QString("Do you want to save the changes you made to \"P\"?\n\n"
                         "Your changes will be lost if they are not saved."));

        session_->Settings.FirstPhaseSeconds = 78;
        dialogs_.fileAnswers.push_back(Chosen(p));
        Trigger("SaveAsI");
        QVERIFY(Slurp(p).contains("\n78\n"));
        // Save As under P.VMR adds no second ".vmr".
        QVERIFY(!QFileInfo::exists(p + ".vmr"));
        QCOMPARE(QString::fromStdString(session_->App.CurrentFileName), p);
        QCOMPARE(QString::fromStdString(session_->App.LastFile), p);
    }

    // Four hundred formulas left out of a project are told in one box, which lists ten of them
    // and quotes each in a few words.
    void theNoticesOfAProjectShareOneBox() {
        Start();
        OpenSmall();
        UserFunctionCollection& uf = session_->UserFunctions;
        // The top is raised to the maximum, and every slot above the minimum gets a distinct "q*i"
        // text so its line can be found in the project text.
        uf.UserFuncTop = kUserFuncTopMax;
        for (int32_t i = kUserFuncTopMin + 1; i <= kUserFuncTopMax; ++i)
            uf.UserFuncs[static_cast<size_t>(i)] = "q*" + std::to_string(i);
        QByteArray text = QByteArray::fromStdString(ProjectFileText(*session_));
        for (int32_t i = kUserFuncTopMin + 1; i <= kUserFuncTopMax; ++i)
            text.replace("\nq*" + QByteArray::number(i) + "\n",
                         "\n" + QByteArray(i == kUserFuncTopMax ? 1 << 20 : 4, '=') + "\n");
        const QString p = Write("rejected.vmr", text);
        dialogs_.yesNoAnswers.push_back(false);
        Open(p);
        QCOMPARE(dialogs_.Count("error"), 0);
        QCOMPARE(dialogs_.Count("warning"), 1);
        const QString notice = dialogs_.messages.back().text;
        // One warning for all 400: ten quoted, plus " and 390 more" (10 + 390 = 400).
        QCOMPARE(notice.count("The user formula \""), 10);
        QVERIFY(notice.endsWith(QChar(0x2026) + QString(" and 390 more.")));
        // Under 3000 characters, although one refused line is a megabyte long.
        QVERIFY(notice.size() < 3000);
        // Only the formulas up to the minimum remain.
        QCOMPARE(session_->UserFunctions.UserFuncTop, kUserFuncTopMin);
    }

    // Load starts in the folder Save writes to, so a saved function is found again.
    void functionFileLoadStartsWhereSaveWrites() {
        Start();
        OpenSmall();
        // SpeedButton8 saves a function file. No answer is queued for it, and only the directory
        // it offers is kept.
        window_->Control<QToolButton>("SpeedButton8")->click();  // cancelled
        const QString saved = dialogs_.fileRequests.back().directory;
        // SpeedButton9 loads a function file.
        window_->Control<QToolButton>("SpeedButton9")->click();  // cancelled
        QCOMPARE(dialogs_.fileRequests.back().title, QString("Open"));
        QCOMPARE(dialogs_.fileRequests.back().directory, saved);
        QVERIFY(QFileInfo(saved).isDir());
    }

    // The project dialog starts beside the session's own file, whichever folder a function-file
    // dialog visited before it.
    void saveAsStartsInTheFolderOfTheSessionsFile() {
        Start();
        // The data and the project live in separate subfolders, so each start folder can be told
        // apart.
        QDir(dir_->path()).mkpath("data");
        QDir(dir_->path()).mkpath("projects");
        const QString data = CopyFixture("import/open_small.csv", "data/small.csv");
        Open(data);
        dialogs_.fileAnswers.push_back(Chosen(dir_->filePath("eq")));
        window_->Control<QToolButton>("SpeedButton8")->click();
        // The function file's save dialog starts somewhere other than the data folder, so the Save
        // As check below tells the two apart.
        QVERIFY(dialogs_.fileRequests.back().directory != dir_->filePath("data"));

        const QString project = dir_->filePath("projects/p.vmr");
        dialogs_.fileAnswers.push_back(Chosen(project));
        Trigger("SaveAsI");
        // Save As starts beside the opened CSV, not where the function dialog was.
        QCOMPARE(dialogs_.fileRequests.back().directory, dir_->filePath("data"));
        QVERIFY(QFileInfo::exists(project));

        window_->Control<QToolButton>("SpeedButton8")->click();  // cancelled
        Trigger("SaveAsI");                                      // cancelled
        // After the save, the session's file is projects/p.vmr, and Save As starts there.
        QCOMPARE(dialogs_.fileRequests.back().directory, dir_->filePath("projects"));
    }

    void saveWritesTheSessionsFileNotTheOneThatFailedToOpen() {
        Start();
        OpenSmall();
        // Save after a CSV asks for a name.
        dialogs_.fileAnswers.push_back(Chosen(dir_->filePath("A.vmr")));
        // A CSV session has no project name yet, so Save opens a dialog and writes A.vmr.
        Trigger("SaveI");
        const QString a = dir_->filePath("A.vmr");
        QVERIFY(QFileInfo::exists(a));

        const QString b = Write("B.vmr", "8661\nnot a project\n");
        dialogs_.yesNoAnswers.push_back(false);  // do not save the changes first
        Open(b);
        QVERIFY(dialogs_.messages.back().kind == "error");
        QCOMPARE(LastError(), QString("Error reading data from file.\n\nLine 2: the significance "
                                      "level is not a number (\"not\")."));
        // The message just before the error is the confirm asked before the open.
        const auto question = dialogs_.messages[dialogs_.messages.size() - 2];
        QCOMPARE(question.kind, QString("confirm"));
        QCOMPARE(question.text, QString("Do you want to save the changes you made to \"A\"?\n\n"
                                        "Your changes will be lost if they are not saved."));
        // LastFile records the failed path b, but the session's own file stays A.vmr.
        QCOMPARE(QString::fromStdString(session_->App.LastFile), b);

        session_->Settings.FirstPhaseSeconds = 77;
        const size_t requests = dialogs_.fileRequests.size();
        // Save writes A.vmr without a dialog. B keeps its bytes, and A gets the new 77.
        Trigger("SaveI");
        QCOMPARE(dialogs_.fileRequests.size(), requests);  // no dialog: the session's own file
        QCOMPARE(Slurp(b), QByteArray("8661\nnot a project\n"));
        QVERIFY(Slurp(a).contains("\n77\n"));
    }

    void openingAProjectRestoresTheList() {
        MainWindow& w = Start();
        OpenSmall();
        // SearchOption is set to 3 in the file and reset to 0 in the session, so the open must
        // restore it.
        session_->Settings.SearchOption = 3;
        const std::string text = ProjectFileText(*session_);
        const QString p = Write("p.vmr", QByteArray::fromStdString(text));
        session_->Settings.SearchOption = 0;
        dialogs_.yesNoAnswers.push_back(false);
        Open(p);
        QCOMPARE(dialogs_.Count("error"), 0);
        QCOMPARE(session_->Settings.SearchOption, 3);
        QCOMPARE(session_->List.ModelCount, 1);
        QCOMPARE(session_->Model.CoefCount, 3);
        QCOMPARE(session_->List.ModelId, 1);
        QCOMPARE(window_->Control<QTableWidget>("StringGrid2")->rowCount(), 1);
        QCOMPARE(w.windowTitle(), "Velmora 8 [" + p + "]");
        QCOMPARE(QString::fromStdString(session_->App.CurrentFileName), p);
        // Writing the reopened session gives back the same text byte for byte.
        QCOMPARE(QString::fromStdString(ProjectFileText(*session_)), QString::fromStdString(text));
    }

    // The list is refilled while it stands at its end, by the open of the same project: the id,
    // RMSE and metric columns still fit every row, so the newest model at the top (an id of five
    // digits where the oldest shown have four, and longer statistics) is drawn whole once the
    // list goes back there.
    void aListReopenedAtItsEndFitsTheNumbersOfEveryRow() {
        Start();
        window_->resize(1280, 720);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        OpenSmall();
        // VIF is switched off before ten thousand models are added.
        session_->Settings.OptComputeVIF = false;
        while (session_->List.ModelCount < 10000) AddModelToList(*session_, window_->Pool());
        // The newest model gets the longest RMSE and metric texts.
        session_->List.ListRMSE[10000] = 1.23456789e15L;
        session_->List.ListMetric[10000] = -1.23456789e-4L;
        const QString p = Write("many.vmr", QByteArray::fromStdString(ProjectFileText(*session_)));
        dialogs_.yesNoAnswers.push_back(false);
        Open(p);
        auto* list = window_->Control<QTableWidget>("StringGrid2");
        QCOMPARE(list->rowCount(), 10000);
        list->setFocus();
        // Ctrl+End moves the current row to the last row, 9999, before the same project is opened
        // again.
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(list->currentRow(), 9999);
        dialogs_.yesNoAnswers.push_back(false);
        Open(p);
        QCOMPARE(dialogs_.Count("error"), 0);
        QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(list->currentRow(), 0);
        // The top row holds the newest model, id 10000: five digits, where the oldest ids have
        // four.
        QCOMPARE(list->item(0, 0)->text(), QString("10000"));
        // For the id, RMSE and metric columns, the shown width must hold the widest size hint over
        // all 10000 rows.
        for (int c = 0; c <= 2; ++c) {
            int widest = 0;
            for (int r = 0; r < list->rowCount(); ++r)
                widest =
                    std::max(widest, list->sizeHintForIndex(list->model()->index(r, c)).width());
            const int room = list->visualRect(list->model()->index(0, c)).width();
            QVERIFY2(
                room >= widest,
                qPrintable(QString("column %1: %2 of %3 pixels").arg(c).arg(room).arg(widest)));
            // And no wider: the width resize-to-contents gives when it measures every row.
            list->horizontalHeader()->setResizeContentsPrecision(-1);
            list->resizeColumnToContents(c);
            QCOMPARE(list->visualRect(list->model()->index(0, c)).width(), room);
        }
    }

    void savingTheChangesFirstStillOpensTheChosenProject() {
        Start();
        OpenSmall();
        session_->Settings.FirstPhaseSeconds = 41;
        const QString p = Write("p.vmr", QByteArray::fromStdString(ProjectFileText(*session_)));
        session_->Settings.FirstPhaseSeconds = 42;
        dialogs_.yesNoAnswers.push_back(true);  // save the changes to "Untitled" first
        // Answers are pushed in the order the dialogs ask. First the Open dialog picks p, then Yes
        // saves Untitled, then Save As names saved.vmr.
        dialogs_.fileAnswers.push_back(Chosen(p, 6));
        dialogs_.fileAnswers.push_back(Chosen(dir_->filePath("saved.vmr")));
        window_->Control<QToolButton>("OpenBtn")->click();
        QCOMPARE(dialogs_.messages.front().text,
                 QString("Do you want to save the changes you made to Untitled?\n\n"
                         "Your changes will be lost if they are not saved."));
        QCOMPARE(dialogs_.fileRequests.back().title, QString("Save as"));
        // The unsaved 42 went into saved.vmr, and opening p brought back 41.
        QVERIFY(Slurp(dir_->filePath("saved.vmr")).contains("\n42\n"));
        QCOMPARE(session_->Settings.FirstPhaseSeconds, 41);
        QCOMPARE(QString::fromStdString(session_->App.CurrentFileName), p);
        QCOMPARE(QString::fromStdString(session_->App.LastFile), p);
    }

    void projectFormulasServeThatSessionOnly() {
        Start();
        OpenSmall();
        // The user's own collection in force, then a project with another formula.
        const std::string own = "q*3";
        // Search option 6 draws on slot 6 of the user formulas. The project carries "q*7" there,
        // while the session's own collection holds "q*3".
        session_->Settings.SearchOption = 6;
        session_->UserFunctions.UserFuncs[6] = "q*7";
        const QString p = Write("f.vmr", QByteArray::fromStdString(ProjectFileText(*session_)));
        session_->UserFunctions.UserFuncs[6] = own;
        dialogs_.yesNoAnswers.push_back(false);
        Open(p);
        QCOMPARE(session_->UserFunctions.UserFuncs[6], std::string("q*7"));
        // Yes answers the question asked on close while an equation is shown.
        dialogs_.yesNoAnswers.push_back(true);  // close while an equation is shown
        QVERIFY(window_->close());
        Session reread;
        // A fresh Session read from store.ini still holds the user's "q*3", so the project's
        // formula stayed with that session.
        SettingsStore(dir_->filePath("store.ini")).LoadUserFunctions(reread);
        QCOMPARE(reread.UserFunctions.UserFuncs[6], own);
    }

    // "eq.MF0" is saved beside an older "eq.mf0": the lower-case copy is rewritten too (after the
    // question about existing files), so Load of either gives the same equation.
    void functionFileCapitalExtensionRewritesTheCopy() {
        Start();
        OpenSmall();
        // An older lower-case file stands beside the capitalised name that will be saved.
        const QString stale = Write("eq.mf0", "8661\n2\n1\n1\n0\n0\n1\n0\n0\n0\n0\n0\n");
        dialogs_.fileAnswers.push_back(Chosen(dir_->filePath("eq.MF0")));
        dialogs_.yesNoAnswers.push_back(true);
        window_->Control<QToolButton>("SpeedButton8")->click();
        QCOMPARE(dialogs_.Count("confirm"), 1);
        // The single question names the existing lower-case file.
        QVERIFY(dialogs_.messages.back().text.contains(stale));
        const QByteArray text = Slurp(dir_->filePath("eq.MF0"));
        QVERIFY(text.startsWith("8661\n3\n3\n1\n"));
        // The stale copy and eq.mf5 now hold the same bytes as eq.MF0.
        QCOMPARE(Slurp(stale), text);
        QCOMPARE(Slurp(dir_->filePath("eq.mf5")), text);
    }

    void functionFileSaveAndLoad() {
        Start();
        OpenSmall();
        const QString eq = dir_->filePath("eq");
        dialogs_.fileAnswers.push_back(Chosen(eq));
        window_->Control<QToolButton>("SpeedButton8")->click();
        const FileDialogRequest save = dialogs_.fileRequests.back();
        QCOMPARE(save.filter, QString("Function file|*.mf0"));
        QCOMPARE(save.defaultSuffix, QString("mf0"));
        // The save dialog starts in the "functions" folder under the application data location,
        // cleaned of doubled separators.
        QCOMPARE(save.directory,
                 QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 "/functions"));
        QVERIFY(QFileInfo(save.directory).isDir());
        const QByteArray text = Slurp(eq + ".mf0");
        QVERIFY(text.startsWith("8661\n3\n3\n1\n"));
        // Saving "eq" writes eq.mf0 and the same bytes to eq.mf1 through eq.mf5.
        for (int d = 1; d <= 5; ++d) QCOMPARE(Slurp(eq + ".mf" + QString::number(d)), text);
        QCOMPARE(dialogs_.Count("confirm"), 0);

        // Again: the copies exist now, and one question covers them all.
        dialogs_.fileAnswers.push_back(Chosen(eq + ".mf0"));
        dialogs_.yesNoAnswers.push_back(false);
        // With eq.mf0 removed, only the copies are left to be overwritten.
        QFile::remove(eq + ".mf0");
        window_->Control<QToolButton>("SpeedButton8")->click();
        // One question covers the copies and names eq.mf5. No writes nothing, so eq.mf0 stays
        // missing.
        QCOMPARE(dialogs_.Count("confirm"), 1);
        QVERIFY(dialogs_.messages.back().text.contains("eq.mf5"));
        QVERIFY(!QFileInfo::exists(eq + ".mf0"));
        dialogs_.fileAnswers.push_back(Chosen(eq + ".mf0"));
        dialogs_.yesNoAnswers.push_back(true);
        window_->Control<QToolButton>("SpeedButton8")->click();
        QCOMPARE(Slurp(eq + ".mf0"), text);

        // Loading a file of another option says why, then the dialog comes back.
        dialogs_.fileAnswers.push_back(Chosen(eq + ".mf1"));
        dialogs_.fileAnswers.push_back(Chosen(eq + ".mf0"));
        // Answer 0 is "Yes" among the Yes, No and Help buttons.
        dialogs_.questionAnswers.push_back(0);  // Yes
        window_->Control<QToolButton>("SpeedButton9")->click();
        QVERIFY(LastError().contains(".mf0"));
        const auto question = dialogs_.messages.back();
        QCOMPARE(question.kind, QString("question"));
        QCOMPARE(question.buttons, (QStringList{"Yes", "No", "Help"}));
        QVERIFY(
            question.text.startsWith("Do you want to add the \"eq\" function?\n\n"
                                     "The function takes the following form:\ny = a0 "));
        QCOMPARE(session_->List.ModelCount, 2);
        QCOMPARE(window_->Control<QTableWidget>("StringGrid2")->rowCount(), 2);
        // The added model is the same equation, so its RMSE equals model 1's.
        QCOMPARE(session_->List.ListRMSE[2], session_->List.ListRMSE[1]);

        // No leaves the list alone.
        dialogs_.fileAnswers.push_back(Chosen(eq + ".mf0"));
        // Answer 1 is "No".
        dialogs_.questionAnswers.push_back(1);
        window_->Control<QToolButton>("SpeedButton9")->click();
        QCOMPARE(session_->List.ModelCount, 2);
    }

    // A file far larger than either kind is refused at once with words that say so, never with
    // the library's ("std::bad_alloc"); the function file's dialog then comes back.
    void filesFarTooLargeAreRefusedUnread() {
        Start();
        OpenSmall();
        const QString function = Write("huge.mf0", "8661\n");
        // One byte over the function file limit. The file is resized rather than written.
        QVERIFY(QFile::resize(function, static_cast<qint64>(kMaxFunctionFileBytes) + 1));
        dialogs_.fileAnswers.push_back(Chosen(function));
        window_->Control<QToolButton>("SpeedButton9")->click();  // then cancelled
        // With the load dialog cancelled after the error, the list stays at one model.
        QCOMPARE(LastError(), QString("The function file cannot be read: it holds 33 MB, far more "
                                      "than any function file (at most 32 MB)."));
        QCOMPARE(session_->List.ModelCount, 1);

        const QString project = Write("huge.vmr", "8661\n");
        // One byte over the project limit.
        QVERIFY(QFile::resize(project, static_cast<qint64>(kMaxProjectFileBytes) + 1));
        dialogs_.yesNoAnswers.push_back(false);  // the changes are not saved first
        Open(project);
        QCOMPARE(LastError(),
                 QString("Error reading data from file.\n\nThe file holds 2049 MB, far "
                         "more than any project file (at most 2048 MB)."));
        QCOMPARE(session_->List.ModelCount, 1);
        // The oversized files are removed before the test ends.
        QFile::remove(function);
        QFile::remove(project);
    }
};

// QTEST_MAIN runs each private slot as a test. The moc include compiles this class's Q_OBJECT
// code.
QTEST_MAIN(ProjectCommandsTest)
#include "project_commands_test.moc"
