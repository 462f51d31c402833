// Manual Expand, Manual Reduce and Lock run from the main window: each dialog opens modally on
// its command, the model it makes is listed, loaded and shown, and locks reach the report and
// the list entry the model came from.
// clang-format off
#include "../engine/engine_fixture.h"
// clang-format on

#include <QDesktopServices>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/main_window.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "export/report_text.h"
#include "ui/search/expand_dialog.h"
#include "ui/search/lock_dialog.h"
#include "ui/search/reduce_dialog.h"
#include "ui/widgets/radio_group.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The same model fitted from scratch on a session of its own.
std::unique_ptr<Session> IndependentFit(const std::vector<engine_test::Term>& terms, bool withA0) {
    // Each call builds a session of its own from the same twelve rows, so the window's session is
    // never touched by the comparison fit and the result stands as a reference reached without any
    // dialog.
    auto s = std::make_unique<Session>();
    engine_test::FillDataSet(*s, {kTwelveX1, kTwelveX2}, kTwelveY);
    engine_test::SetModel(*s, terms, withA0);
    FitModel(*s, true, true);
    return s;
}

// Passes only when both sessions hold the same coefficient layout, every coefficient agrees to
// 1e-13 of its reference value and the SSE agrees to 1e-12 of the reference SSE.
void ExpectSameFit(const Session& got, const Session& want) {
    QCOMPARE(got.Model.CoefCount, want.Model.CoefCount);
    QCOMPARE(got.Model.FirstCoef, want.Model.FirstCoef);
    // Runs from FirstCoef up to CoefCount inclusive, so a model without a0 skips index 1 and
    // compares only the coefficients it has.
    for (int k = want.Model.FirstCoef; k <= want.Model.CoefCount; ++k) {
        const double g = static_cast<double>(got.Model.Coef[k]);
        const double w = static_cast<double>(want.Model.Coef[k]);
        // Relative tolerance: a reference of 3.0 allows a gap up to 3e-13, while a reference of
        // exactly zero must be matched exactly; the index is the failure message so a mismatch
        // names its coefficient.
        QVERIFY2(std::fabs(g - w) <= 1e-13 * std::fabs(w), qPrintable(QString::number(k)));
    }
    const double sse = static_cast<double>(want.Stats.SSE);
    // The SSE check uses the same relative rule with a looser bound of 1e-12.
    QVERIFY(std::fabs(static_cast<double>(got.Stats.SSE) - sse) <= 1e-12 * sse);
}

}  // namespace

class ManualCommandsTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // Owned by the test but parented to the window, which is why cleanup releases it before the
    // window goes.
    std::unique_ptr<ReduceDialog> reduceFrm_;

    void StartWithForms() {
        StartWindow();
        reduceFrm_ = std::make_unique<ReduceDialog>(*session_, window_.get());
        // Only the second slot receives a form; the other three are passed as null.
        window_->AttachForms({nullptr, reduceFrm_.get(), nullptr, nullptr});
    }
    // Opens y on x1 and x2: the model a0 + a1·x1 + a2·x2 is listed as entry 1 and shown.
    MainWindow& Open() {
        // The forms are attached before the data opens, so the reduce form already exists when the
        // first model is listed.
        StartWithForms();
        OpenTwelveRows();
        return *window_;
    }
    // y = 2 + 3·x1 with small errors beside two unrelated columns: a0 + x1 + x2 + x3 is listed
    // and shown with x2 (p 0.23) and x3 (p 0.52) insignificant, x3 the term to go first.
    MainWindow& OpenTwoNoiseColumns() {
        StartWithForms();
        // Neither x2 nor x3 enters y, so any fitted weight on them comes from the errors alone.
        const RealVec x2 = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
        const RealVec x3 = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5};
        const RealVec e = {0.3, -0.5, 0.2, 0.4, -0.1, -0.6, 0.5, 0.1, -0.3, 0.2, -0.4, 0.2};
        RealVec y;
        // Worked row: with the first error 0.3, y is 2 + 3·x1 + 0.3 for that row.
        for (size_t i = 0; i < 12; ++i) y.push_back(2 + 3 * kTwelveX1[i] + e[i]);
        // The answer is registered before the open so it is ready when the open asks for it.
        AnswerInputData(Choice({1, 1, 1, 0}, 3));
        OpenThroughToolbar(WriteFile("noise.csv", CsvText("x1,x2,x3,y", {kTwelveX1, x2, x3, y})));
        return *window_;
    }
    Session& S() { return *session_; }
    QTableWidget* List() { return window_->Control<QTableWidget>("StringGrid2"); }

    // x1² · x2 through the Expand dialog: check, pick, check, pick, OK.
    void ExpandBySquareTimesX2(bool ok = true) {
        // The handler is registered first because the dialog is modal and the click below does not
        // return until it closes.
        WhenModal([ok](QDialog* d) {
            QCOMPARE(d->objectName(), QString("FrmAdd"));
            auto* vars = d->findChild<QListWidget*>("ListBox1");
            auto* funcs = d->findChild<QListWidget*>("ListBox2");
            vars->setCurrentRow(0);
            vars->item(0)->setCheckState(Qt::Checked);
            // Function code n sits at row n + 16 of ListBox2; a variable is selected and checked
            // before its function is picked, giving x1 squared then x2 unchanged.
            funcs->setCurrentRow(1 + 16);  // code 1, the square
            vars->setCurrentRow(1);
            vars->item(1)->setCheckState(Qt::Checked);
            funcs->setCurrentRow(0 + 16);  // code 0, the identity
            auto* okButton = d->findChild<QPushButton*>("BitBtn1");
            // The test stops here, before any click, if the picks did not leave OK enabled.
            QVERIFY(okButton->isEnabled());
            (ok ? okButton : d->findChild<QPushButton*>("BitBtn2"))->click();
        });
        // Cancel is BitBtn2, chosen inside the handler when ok is false.
        window_->Control<QToolButton>("AddBtn2")->click();
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() {
        reduceFrm_.reset();  // a child of the window, gone before it
        CleanupWindow();
    }

    void expandListsTheNewTermAndShowsIt() {
        MainWindow& w = Open();
        QCOMPARE(S().List.ModelCount, 1);
        QVERIFY(w.Control<QToolButton>("AddBtn2")->isEnabled());
        ExpandBySquareTimesX2();
        QCOMPARE(S().List.ModelCount, 2);
        QCOMPARE(S().List.ModelId, 2);
        // The new entry is at the top of the list, row 0, and is the current row.
        QCOMPARE(List()->item(0, 0)->text(), QString("2"));
        QCOMPARE(List()->currentRow(), 0);
        QCOMPARE(List()->item(0, 3)->text(),
                 QString("y = a0  + a1 · x1 + a2 · x2 + a3 · x1^2 · x2"));
        // Terms name data columns and function codes: x1 is column 2 and x2 column 3, so {{2, 1},
        // {3, 0}} is x1 squared times x2.
        ExpectSameFit(S(), *IndependentFit({{{2, 0}}, {{3, 0}}, {{2, 1}, {3, 0}}}, true));
        // The best SSE of the run follows the model the command left loaded.
        QCOMPARE(S().Run.BestSSE, S().Stats.SSE);
        QVERIFY(S().App.IdleFlag);
        QVERIFY(dialogs_.messages.empty());
        QVERIFY(!w.findChild<ExpandDialog*>());  // freed when the command ended
    }

    void expandCancelledChangesNothing() {
        Open();
        // A copy taken before the cancelled dialog, so the coefficient can be compared afterwards.
        const auto coef = S().Model.Coef;
        ExpandBySquareTimesX2(/*ok=*/false);
        QCOMPARE(S().List.ModelCount, 1);
        QCOMPARE(S().Model.CoefCount, 3);
        QCOMPARE(S().Model.Coef[2], coef[2]);
        QCOMPARE(List()->rowCount(), 1);
        QCOMPARE(S().Run.BestSSE, S().Stats.SSE);
    }

    void reduceListsTheKeptTerms() {
        MainWindow& w = Open();
        WhenModal([](QDialog* d) {
            QCOMPARE(d->objectName(), QString("ReduceFrm"));
            auto* list = d->findChild<QListWidget*>("CheckListBox1");
            QCOMPARE(list->count(), 3);
            // Three items for three terms with a0 first; unchecking a0 and x2 leaves only a1 · x1.
            list->item(0)->setCheckState(Qt::Unchecked);  // a0
            list->item(2)->setCheckState(Qt::Unchecked);  // x2
            d->findChild<QPushButton*>("BitBtn1")->click();
        });
        w.Control<QToolButton>("Remove2Btn")->click();
        QCOMPARE(S().List.ModelCount, 2);
        QCOMPARE(S().List.ModelId, 2);
        // A first coefficient of 2 means entry 2 has no a0.
        QCOMPARE(S().List.ListFirstCoef[2], 2);
        QCOMPARE(List()->item(0, 3)->text(), QString("y =  a1 · x1"));
        ExpectSameFit(S(), *IndependentFit({{{2, 0}}}, false));
        QVERIFY(dialogs_.messages.empty());
    }

    void reduceCancelledChangesNothing() {
        MainWindow& w = Open();
        WhenModal([](QDialog* d) {
            // The change is made and then dropped by BitBtn2, so any effect would come from the
            // cancel itself.
            d->findChild<QListWidget*>("CheckListBox1")->item(1)->setCheckState(Qt::Unchecked);
            d->findChild<QPushButton*>("BitBtn2")->click();
        });
        w.Control<QToolButton>("Remove2Btn")->click();
        QCOMPARE(S().List.ModelCount, 1);
        QCOMPARE(S().Model.CoefCount, 3);
    }

    void lockReachesTheReportAndTheLoadedEntry() {
        MainWindow& w = Open();
        ExpandBySquareTimesX2();
        QCOMPARE(S().List.ModelId, 2);
        // The loaded entry (2) is the one that takes the flags; entry 1 keeps its own.

        WhenModal([](QDialog* d) {
            QCOMPARE(d->objectName(), QString("FrmLock"));
            auto* list = d->findChild<QListWidget*>("CheckListBox1");
            // The model a0 + x1 + x2 + x1^2 · x2 offers three items, so a0 is not among them:
            // items 0, 1 and 2 map to coefficients 2, 3 and 4.
            QCOMPARE(list->count(), 3);
            list->item(0)->setCheckState(Qt::Checked);
            list->item(2)->setCheckState(Qt::Checked);
            d->findChild<QPushButton*>("BitBtn1")->click();
        });
        w.Control<QToolButton>("AddBtn3")->click();
        QCOMPARE(S().List.ModelCount, 2);  // nothing listed
        // Item 0 locked coefficient 2 and item 2 locked coefficient 4; coefficient 3 stays open.
        QCOMPARE(int(S().Model.TermLocked[2]), 1);
        QCOMPARE(int(S().Model.TermLocked[3]), 0);
        QCOMPARE(int(S().Model.TermLocked[4]), 1);
        // TermLocked(coefficient, entry): entry 2 holds the flags and entry 1 holds none.
        QCOMPARE(int(S().List.TermLocked(2, 2)), 1);
        QCOMPARE(int(S().List.TermLocked(4, 2)), 1);
        QCOMPARE(int(S().List.TermLocked(2, 1)), 0);
        // The report draws the locked labels grey, bold and italic at once.
        const int row = ReportRowOfTerm(S().Model, 2);
        const CellStyle locked = ReportCellStyle(S(), 0, row);
        QVERIFY(locked.bold && locked.italic);
        // A style without a foreground falls back to 0, which cannot equal the grey.
        QCOMPARE(locked.foreground.value_or(0), kFontGrey);
        QVERIFY(!ReportCellStyle(S(), 0, ReportRowOfTerm(S().Model, 3)).italic);

        // Another row and back: the entry brings its flags again.
        w.Control<RadioGroup>("RadioGroup1")->SetItemIndex(0);
        // Row 1 holds entry 1, since the newest entry is at the top.
        List()->setCurrentCell(1, 0);
        QCOMPARE(S().List.ModelId, 1);
        QCOMPARE(int(S().Model.TermLocked[2]), 0);
        List()->setCurrentCell(0, 0);
        QCOMPARE(S().List.ModelId, 2);
        QCOMPARE(int(S().Model.TermLocked[2]), 1);
        QCOMPARE(int(S().Model.TermLocked[4]), 1);
    }

    void lockedCandidateIsKeptByAutoReduce() {
        MainWindow& w = OpenTwoNoiseColumns();
        auto* report = w.Control<QTableWidget>("StringGrid1");
        auto* remove = w.Control<QToolButton>("RemoveBtn");
        // Coefficient 4 is x3, the weaker of the two noise columns.
        QCOMPARE(S().Stats.RemovalCandidate, 4);
        const int row = ReportRowOfTerm(S().Model, 4);
        // Column 9 of the report carries the removal suggestion on the term's row.
        QVERIFY(report->item(row, 9)->text().startsWith("suggested removal: "));

        WhenModal([](QDialog* d) {
            // Item 2 maps to coefficient 4, x3, so the lock moves the candidate to x2 at
            // coefficient 3.
            d->findChild<QListWidget*>("CheckListBox1")->item(2)->setCheckState(Qt::Checked);
            d->findChild<QPushButton*>("BitBtn1")->click();
        });
        w.Control<QToolButton>("AddBtn3")->click();
        // No refit and no new entry, yet x2 is now the term to go; x3 keeps its findings.
        QCOMPARE(S().List.ModelCount, 1);
        QCOMPARE(S().Stats.RemovalCandidate, 3);
        QVERIFY(remove->isEnabled());
        QVERIFY(report->item(row, 9)->text().startsWith("suggested removal: "));
        // The report's rows follow coefficient order, so row - 1 is x2's row; both rows keep the
        // suggestion text.
        QVERIFY(report->item(row - 1, 9)->text().startsWith("suggested removal: "));

        // Removing x2 leaves a0 + x1 + x3; x3 moves to coefficient 3 and keeps its lock, leaving
        // no candidate and Remove disabled.
        remove->click();
        QCOMPARE(S().List.ModelCount, 2);
        QCOMPARE(S().Model.CoefCount, 3);
        QCOMPARE(S().Model.TermVars(3, 2), 4);  // x3, data column 4, still locked
        QCOMPARE(int(S().Model.TermLocked[3]), 1);
        QCOMPARE(S().Stats.RemovalCandidate, -1);
        QVERIFY(!remove->isEnabled());

        // Unlocked again, it is the term to go at once.
        WhenModal([](QDialog* d) {
            // BitBtn3 is pressed before OK; afterwards x3 at coefficient 3 is the candidate again,
            // without a refit.
            d->findChild<QPushButton*>("BitBtn3")->click();
            d->findChild<QPushButton*>("BitBtn1")->click();
        });
        w.Control<QToolButton>("AddBtn3")->click();
        QCOMPARE(S().Stats.RemovalCandidate, 3);
        QVERIFY(remove->isEnabled());
    }

    void lockCancelledChangesNothing() {
        MainWindow& w = Open();
        WhenModal([](QDialog* d) {
            d->findChild<QListWidget*>("CheckListBox1")->item(0)->setCheckState(Qt::Checked);
            d->findChild<QPushButton*>("BitBtn2")->click();
        });
        w.Control<QToolButton>("AddBtn3")->click();
        QCOMPARE(int(S().Model.TermLocked[2]), 0);
        QCOMPARE(int(S().List.TermLocked(2, 1)), 0);
        // The dialog is freed even when the command is cancelled.
        QVERIFY(!w.findChild<LockDialog*>());
    }

    void helpButtonsOpenTheirPages() {
        MainWindow& w = Open();
        UrlCatcher catcher;
        // The catcher takes both schemes, so no page reaches a real browser whichever scheme the
        // help address uses.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        const std::pair<const char*, const char*> commands[] = {
            {"AddBtn2", "ME.html"}, {"Remove2Btn", "MR.html"}, {"AddBtn3", "lock.html"}};
        for (const auto& [button, page] : commands) {
            // Registered inside the loop because each click opens a new modal dialog, and BitBtn4
            // is pressed in each.
            WhenModal([](QDialog* d) { d->findChild<QPushButton*>("BitBtn4")->click(); });
            w.Control<QToolButton>(button)->click();
            // The page name is the failure message, so a wrong page names its command.
            QVERIFY2(!catcher.urls.isEmpty() && catcher.urls.back().path().endsWith(page), page);
        }
        // Both handlers are removed while the catcher still exists.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
        // Exactly one address per dialog: three clicks, three pages.
        QCOMPARE(catcher.urls.size(), 3);
        // Asking for help listed no model.
        QCOMPARE(S().List.ModelCount, 1);
    }
};

// Creates the application the window and dialogs need and runs each private slot as a test, with
// init and cleanup around each.
QTEST_MAIN(ManualCommandsTest)
#include "manual_commands_test.moc"
