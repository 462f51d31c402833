// An open that ends without new data, at whichever point the user stops it, leaves the session
// and the window as they were, and what the window then holds saves to a project that opens
// again. The session is an option-6 project whose model uses both user formulas, opened through
// the window; the dialogs of the later opens are the real ones, driven as the user drives them.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "search/project_file.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const char* const kSquareSine = "q^2+sin(q)*q";  // user formula 1, code 6
const char* const kRootHalf = "sqrt(q)+q/2";     // user formula 2, code 7

QString Text(const std::string& s) { return QString::fromStdString(s); }
QString Number(long double v) { return QString::number(static_cast<double>(v), 'g', 17); }

QString Formulas(const UserFunctionCollection& uf) {
    QStringList out{QString::number(uf.UserFuncTop)};
    for (int i = kUserFuncTopMin + 1; i <= uf.UserFuncTop && i < kUserFuncSlots; ++i)
        out << Text(uf.UserFuncs[static_cast<size_t>(i)]);
    return out.join(" | ");
}

// Acts on the modal dialog named `name` once it is shown, whenever during the command that is;
// a dialog the action leaves open is cancelled, so a failed step cannot leave the test waiting.
class WhenShown {
  public:
    WhenShown(const QString& name, std::function<void(QDialog*)> act) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, name, act] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != name) return;
            timer_.stop();
            shown_ = true;
            act(d);
            if (d->isVisible()) d->reject();
        });
        timer_.start();
    }
    bool Shown() const { return shown_; }

  private:
    QTimer timer_;
    bool shown_ = false;
};

}  // namespace

class CancelledOpenTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    QString project_;  // the option-6 project

    // Writes twelve rows as small.csv, opens them under option 6 with both user formulas, makes
    // model 1 use them (x1 through code 6, x2 through code 7), saves that as a project and opens
    // it, as the user would open earlier work. Later opens use the real dialogs.
    void OpenOption6Project() {
        StartWindow();
        UserFunctionCollection& uf = session_->UserFunctions;
        uf.UserFuncs[6] = kSquareSine;
        uf.UserFuncs[7] = kRootHalf;
        uf.UserFuncTop = 7;
        InputDataResult r = Choice({1, 1, 0}, 2);
        r.searchOption = 6;
        AnswerInputData(r);
        OpenThroughToolbar(
            WriteFile("small.csv", CsvText("x1,x2,y", {kTwelveX1, kTwelveX2, kTwelveY})));
        QCOMPARE(session_->List.ModelCount, 1);
        session_->List.TermFunc(2, 1, 1) = 6;
        session_->List.TermFunc(3, 1, 1) = 7;
        project_ = WriteFile("work.vmr", QByteArray::fromStdString(ProjectFileText(*session_)));

        window_->SetImportHooks({});
        dialogs_.yesNoAnswers.push_back(false);  // leave "Untitled" unsaved
        OpenThroughToolbar(project_);
        QCOMPARE(dialogs_.Count("error"), 0);
        QCOMPARE(Text(session_->App.CurrentFileName), project_);
        QCOMPARE(session_->Settings.SearchOption, 6);
        QCOMPARE(Formulas(session_->UserFunctions), QString("7 | q^2+sin(q)*q | sqrt(q)+q/2"));
        QCOMPARE(session_->Model.TermFuncs(2, 1), 6);
        QCOMPARE(session_->Model.TermFuncs(3, 1), 7);
        dialogs_.messages.clear();
    }

    // Another data file, to be opened over the project.
    QString OtherCsv() {
        return WriteFile("other.csv", CsvText("a,b,y", {kTwelveX2, kTwelveY, kTwelveX1}));
    }

    // What the session holds and the window shows of it, line by line.
    QStringList View() {
        const Session& s = *session_;
        QStringList v;
        v << "formulas: " + Formulas(s.UserFunctions);
        v << "own formulas: " + Formulas(s.OwnUserFunctions) +
                 (s.UserFunctionsFromProject ? " (project's in force)" : "");
        const SearchSettings& set = s.Settings;
        v << QString(
                 "settings: option %1, alpha %2, test %3 %4 %5, log-linear %6, VIF %7 %8 %9, "
                 "combinations %10, min coef %11 %12, power limit %13, log %14")
                 .arg(set.SearchOption)
                 .arg(set.Alpha)
                 .arg(int(set.TestSetMode))
                 .arg(set.TestFraction)
                 .arg(int(set.TestRandom))
                 .arg(int(set.LogLinear))
                 .arg(int(set.OptComputeVIF))
                 .arg(int(set.OptVIFLimit))
                 .arg(set.VIFLimit)
                 .arg(int(set.AddCombinations))
                 .arg(set.MinCoefIndex)
                 .arg(set.MinCoefValue)
                 .arg(set.PowerOnlyCodeLimit)
                 .arg(int(set.OptWriteLog));
        v << QString("more settings: %1 s, algorithm %2, %3 workers")
                 .arg(set.FirstPhaseSeconds)
                 .arg(set.SecondPhaseAlgorithm)
                 .arg(set.ThreadCount);
        QStringList names;
        for (const std::string& n : s.Import.ImportXCheckedNames) names << Text(n);
        v << "last choice: " + names.join(",") + " -> " + Text(s.Import.ImportYName);
        v << "files: " + Text(s.App.CurrentFileName) + " | " + Text(s.App.LogFileName);
        v << QString("data: %1 rows, %2 columns, Y %3")
                 .arg(s.Data.ObsCount)
                 .arg(s.Data.ColCount)
                 .arg(Text(s.Data.YName));
        QStringList codes;
        for (int32_t k = 1; k <= s.Model.CoefCount; ++k)
            for (int32_t j = 1; j <= s.Model.TermFuncs(static_cast<size_t>(k), 0); ++j)
                codes << QString::number(
                    s.Model.TermFuncs(static_cast<size_t>(k), static_cast<size_t>(j)));
        v << "model: " + Text(s.Model.ModelFormula) + " codes " + codes.join(",");
        v << "fit: SSE " + Number(s.Stats.SSE) + ", R " + Number(s.Stats.PearsonR) + ", best " +
                 Number(s.Run.BestSSE) + " " + Number(s.Run.BestR);
        v << QString("list: %1 models, model %2").arg(s.List.ModelCount).arg(s.List.ModelId);

        v << "title: " + window_->windowTitle();
        v << "strip: " + Find<QLabel>("Memo2")->text();
        auto* list = Find<QTableWidget>("StringGrid2");
        v << "list header: " + list->horizontalHeaderItem(2)->text();
        for (int row = 0; row < list->rowCount(); ++row)
            for (int col = 0; col < list->columnCount(); ++col)
                v << QString("list %1,%2: ").arg(row).arg(col) +
                         (list->item(row, col) ? list->item(row, col)->text() : QString());
        v << QString("report rows: %1").arg(Find<QTableWidget>("StringGrid1")->rowCount());
        auto* graphs = Find<QComboBox>("RadioGroup11");
        QStringList items;
        for (int i = 0; i < graphs->count(); ++i) items << graphs->itemText(i);
        v << "graphs: " + items.join(",") + QString(" at %1").arg(graphs->currentIndex());
        for (const char* name : {"SaveI", "SaveAsI"})
            v << QString(name) + (Find<QAction>(name)->isEnabled() ? " on" : " off");
        v << QString("Run menu ") +
                 (Find<QMenu>("ActionI")->menuAction()->isEnabled() ? "on" : "off");
        v << QString("idle %1").arg(int(s.App.IdleFlag));
        return v;
    }

    // The session as a project file holds it; compared apart, since it is long.
    std::string ProjectText() { return ProjectFileText(*session_); }

    // Save As writes the session under `name`; that file opens again into a new session with
    // the same formulas and model.
    void SavesToAProjectThatOpens(const QString& name) {
        const size_t errors = dialogs_.Count("error");
        const QString path = dir_->filePath(name);
        dialogs_.fileAnswers.push_back(Chosen(path, 1));
        window_->Control<QAction>("SaveAsI")->trigger();
        QCOMPARE(size_t(dialogs_.Count("error")), errors);
        QCOMPARE(Text(session_->App.CurrentFileName), path);

        Session reread;
        std::string reason;
        QVERIFY2(LoadProjectFile(reread, path.toStdString(), &reason), reason.c_str());
        QCOMPARE(Formulas(reread.UserFunctions), Formulas(session_->UserFunctions));
        QCOMPARE(reread.Settings.SearchOption, session_->Settings.SearchOption);
        QCOMPARE(reread.List.ModelCount, session_->List.ModelCount);
    }

    QStringList Errors() const {
        QStringList out;
        for (const auto& m : dialogs_.messages)
            if (m.kind == "error") out << m.text;
        return out;
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

    // The steps of the report: over the option-6 project, a CSV is opened; in the Input Data
    // dialog the formulas "ln(q)" and "sin(" are typed, OK is refused for "sin(", then Cancel.
    // Neither the refused OK nor the Cancel changes anything, and Save As writes a project that
    // the window opens again.
    void aRefusedOkThenCancelLeavesTheProjectAsItWas() {
        OpenOption6Project();
        if (QTest::currentTestFailed()) return;
        const QStringList before = View();
        const std::string project = ProjectText();

        QString formulasAfterRefusal;
        bool openAfterRefusal = false;
        WhenShown inputData("OpenFrm", [&](QDialog* d) {
            d->findChild<QPlainTextEdit*>("Memo1")->setPlainText("ln(q)\nsin(");
            d->findChild<QListWidget*>("CheckListBox2")->setCurrentRow(2);
            auto* x = d->findChild<QListWidget*>("CheckListBox1");
            x->item(0)->setCheckState(Qt::Checked);
            x->item(1)->setCheckState(Qt::Checked);
            d->findChild<QPushButton*>("BitBtn1")->click();
            openAfterRefusal = d->isVisible();
            formulasAfterRefusal = Formulas(session_->UserFunctions);
            d->findChild<QPushButton*>("BitBtn2")->click();
        });
        OpenThroughToolbar(OtherCsv());

        QVERIFY(inputData.Shown());
        QCOMPARE(Errors(), QStringList{"The function: \"sin(\" is incorrect. Please correct or "
                                       "remove the function"});
        QVERIFY(openAfterRefusal);
        QCOMPARE(formulasAfterRefusal, QString("7 | q^2+sin(q)*q | sqrt(q)+q/2"));
        QCOMPARE(View(), before);
        QVERIFY2(ProjectText() == project, "the session's project text changed");

        // Saved and opened again through the window: the same project.
        SavesToAProjectThatOpens("again.vmr");
        const QString again = dir_->filePath("again.vmr");
        dialogs_.messages.clear();
        OpenThroughToolbar(again);  // "Do you want to save ...?": No
        QCOMPARE(Errors(), QStringList{});
        QCOMPARE(Text(session_->App.CurrentFileName), again);
        QCOMPARE(Formulas(session_->UserFunctions), QString("7 | q^2+sin(q)*q | sqrt(q)+q/2"));
        QVERIFY2(ProjectText() == project, "the project opened again differs");
    }

    // Every point at which an open over the project can be stopped: the session and the window
    // stay as they were, and Save As then writes a project that opens.
    void aCancelAtAnyPointLeavesTheSessionAsItWas() {
        OpenOption6Project();
        if (QTest::currentTestFailed()) return;
        const QString sheets = CopyFixture("import/sheets.xlsx", "sheets.xlsx");

        struct Case {
            const char* name;
            std::function<void()> open;  // runs the Open command and stops it
        };
        auto typeFormulas = [](QDialog* d) {
            d->findChild<QPlainTextEdit*>("Memo1")->setPlainText("ln(q)\nq+1");
            d->findChild<QListWidget*>("CheckListBox2")->setCurrentRow(2);
            d->findChild<QListWidget*>("CheckListBox1")->item(0)->setCheckState(Qt::Checked);
        };
        const std::vector<Case> cases = {
            {"open dialog cancelled", [&] { window_->Control<QToolButton>("OpenBtn")->click(); }},
            {"worksheet choice cancelled",
             [&] {
                 WhenShown choice("FrmWorksheet", [](QDialog* d) {
                     d->findChild<QPushButton*>("BitBtn2")->click();
                 });
                 OpenThroughToolbar(sheets);
                 QVERIFY(choice.Shown());
             }},
            {"Esc while the columns are scanned",
             [&] {
                 // Esc on every pass of the events while the window is busy: the scan takes
                 // the first one after it has cleared the flag.
                 WhenShown none("OpenFrm", [](QDialog*) {});
                 QTimer esc;
                 esc.setInterval(0);
                 connect(&esc, &QTimer::timeout, window_.get(), [this] {
                     if (!session_->App.IdleFlag) QTest::keyClick(window_.get(), Qt::Key_Escape);
                 });
                 esc.start();
                 OpenThroughToolbar(OtherCsv());
                 esc.stop();
                 QVERIFY(!none.Shown());
                 QCOMPARE(dialogs_.messages.back().text,
                          QString("Read data from file aborted by user."));
             }},
            {"Input Data cancelled with new formulas",
             [&] {
                 WhenShown inputData("OpenFrm", [&](QDialog* d) {
                     typeFormulas(d);
                     d->findChild<QPushButton*>("BitBtn2")->click();
                 });
                 OpenThroughToolbar(OtherCsv());
                 QVERIFY(inputData.Shown());
             }},
            {"Input Data closed with Esc after OK was refused (Y among the predictors)",
             [&] {
                 WhenShown inputData("OpenFrm", [&](QDialog* d) {
                     typeFormulas(d);
                     d->findChild<QListWidget*>("CheckListBox1")
                         ->item(2)
                         ->setCheckState(Qt::Checked);
                     d->findChild<QPushButton*>("BitBtn1")->click();
                     QVERIFY(d->isVisible());
                     QTest::keyClick(d, Qt::Key_Escape);
                 });
                 OpenThroughToolbar(OtherCsv());
                 QVERIFY(inputData.Shown());
                 QCOMPARE(Errors(), QStringList{"Variable Y is also variables X"});
             }},
        };
        int saved = 0;
        for (const Case& c : cases) {
            qInfo("%s", c.name);
            dialogs_.messages.clear();
            const QStringList before = View();
            const std::string project = ProjectText();
            c.open();
            QCOMPARE(View(), before);
            QVERIFY2(ProjectText() == project, c.name);
            SavesToAProjectThatOpens(QString("case%1.vmr").arg(++saved));
        }
    }
};

QTEST_MAIN(CancelledOpenTest)
#include "cancelled_open_test.moc"
