// Every copy and grid file is measured before it is made, at its real size: with the copy limit
// set to exactly the bytes a command makes, the command copies or saves them; one byte lower, it
// is refused, names that real size and leaves the clipboard or the folder as it was. The texts
// repeat a name of a million characters with quotes and commas, so an estimate off by a quote
// per name, a line feed per row or a name per factor shows in the megabytes the message gives.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <string>

#include "app/grid_export.h"
#include "app/main_window.h"
#include "app/result_grids.h"
#include "catalogue/design_columns.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "export/delimited_text.h"
#include "export/equation_export.h"
#include "search/model_list.h"
#include "search/text_budget.h"
#include "ui/widgets/radio_group.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The name as the data file spells it: quoted, its inner quote doubled.
const std::string kName = "Long \"q\", " + std::string(1'000'000, 'n');

QByteArray Bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

}  // namespace

class CopyLimitTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // y on the long column (below zero in some rows) and x2; model 2 is
    // a0 + a1·|L|^(1/2)·x2 + a2·L^2·L + a3·x2, listed, selected and shown in the strip.
    void Open() {
        StartWindow();
        QByteArray csv = "y,\"Long \"\"q\"\", " + QByteArray(1'000'000, 'n') + "\",x2\n";
        for (int i = 0; i < 12; ++i)
            csv += QByteArray::number(3 + 2 * i + i % 3) + "," + QByteArray::number(i - 4) + "," +
                   QByteArray::number(1 + (i * 7) % 5) + "\n";
        AnswerInputData(Choice({0, 1, 1}, 0));
        OpenThroughToolbar(WriteFile("long.csv", csv));
        QVERIFY(dialogs_.messages.empty());
        Session& s = *session_;
        QCOMPARE(s.Data.ColumnNames[2], kName);

        CurrentModel& m = s.Model;
        m.CoefCount = 4;
        m.FirstCoef = 1;
        const int32_t terms[3][2][2] = {{{2, 26}, {3, 0}}, {{2, 1}, {2, 0}}, {{3, 0}, {0, 0}}};
        for (int32_t k = 2; k <= 4; ++k) {
            const auto& t = terms[k - 2];
            const int32_t factors = t[1][0] ? 2 : 1;
            m.TermVars(k, 0) = m.TermFuncs(k, 0) = factors;
            m.TermVars(k, 1) = k;
            for (int32_t j = 1; j <= factors; ++j) {
                m.TermVars(k, j + 1) = t[j - 1][0];
                m.TermFuncs(k, j) = t[j - 1][1];
            }
        }
        BuildDesignMatrix(s);
        FitModel(s, true, true);
        ComputeCoefStats(s);
        AddModelToList(s, window_->Pool());
        s.List.ModelId = s.List.ModelCount;
        Find<RadioGroup>("RadioGroup2")->SetItemIndex(0);  // refills the list
        QCOMPARE(Find<QTableWidget>("StringGrid2")->item(0, 0)->text(), QString("2"));
        window_->ModelList()->StringGrid2Click();  // as a click on its row: the strip shows it
        QCOMPARE(s.Model.CoefCount, 4);
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

    void eachCommandCopiesUpToItsRealSizeAndRefusesPastIt() {
        Open();
        if (QTest::currentTestFailed()) return;
        Session& s = *session_;
        auto* list = Find<QTableWidget>("StringGrid2");
        auto* report = Find<QTableWidget>("StringGrid1");
        auto* matrix = Find<QTableWidget>("StringGrid3");
        auto* memo = Find<QLabel>("Memo2");
        auto action = [this](const char* name) {
            return [this, name] { Find<QAction>(name)->trigger(); };
        };
        auto button = [this](const char* name) {
            return [this, name] { Find<QToolButton>(name)->click(); };
        };
        auto equation = [&s](EquationNotation n) {
            return [&s, n] { return ExportEquation(s, 2, n).text; };
        };
        auto clipboard = [](const QTableWidget* grid, bool titles, WholeCells whole) {
            return [=] { return GridClipboardText(GridCellTexts(grid, titles, true, whole)); };
        };
        auto file = [](const QTableWidget* grid, bool titles, bool id, WholeCells whole,
                       char delimiter) {
            return [=] { return DelimitedText(GridCellTexts(grid, titles, id, whole), delimiter); };
        };
        const struct {
            const char* what;
            std::function<void()> run;
            std::function<std::string()> expected;  // made with the limit out of the way
            int filter = 0;                         // a save: the filter chosen (1 CSV, 2 text)
        } cases[] = {
            {"display", action("MenuItem12"), equation(EquationNotation::Display)},
            {"Python", action("MenuItem8"), equation(EquationNotation::Python)},
            {"C/C++", action("MenuItem9"), equation(EquationNotation::C)},
            {"Pascal", action("MenuItem10"), equation(EquationNotation::Pascal)},
            {"all functions", action("MenuItem7"), clipboard(list, true, ModelListWholeCells(s))},
            {"report", button("SpeedButton1"), clipboard(report, false, ReportWholeCells(s))},
            {"matrix", button("SpeedButton10"), clipboard(matrix, false, CorrelationWholeCells(s))},
            {"equation strip",
             [memo] {
                 QTest::mousePress(memo, Qt::LeftButton);
                 QTest::mouseRelease(memo, Qt::LeftButton);
             },
             [&s, memo] { return EquationWholeText(s, memo).toStdString(); }},
            {"report file", button("SpeedButton2"),
             file(report, false, true, ReportWholeCells(s), ','), 1},
            {"matrix file", button("SpeedButton11"),
             file(matrix, false, true, CorrelationWholeCells(s), '\t'), 2},
            {"list file", button("SpeedButton4"),
             file(list, true, false, ModelListWholeCells(s), ','), 1},
        };
        for (const auto& c : cases) {
            const std::string expected = c.expected();
            const size_t bytes = expected.size();
            // Megabytes, so that the message tells an estimate from the size; Pascal's
            // identifiers are cut to 127 characters, and its text is small.
            if (c.what == std::string("Pascal"))
                QVERIFY(bytes < 1000);
            else
                QVERIFY2(bytes > (size_t{2} << 20), c.what);
            const bool saving = c.filter != 0;
            const QString path = dir_->filePath(QString("%1.csv").arg(c.what));
            for (const size_t limit : {bytes, bytes - 1}) {
                const ScopedCopyLimit copyLimit(limit);
                QApplication::clipboard()->setText("before");
                if (saving) dialogs_.fileAnswers.push_back(Chosen(path, c.filter));
                const size_t messages = dialogs_.messages.size();
                c.run();
                if (limit == bytes) {
                    QVERIFY2(dialogs_.messages.size() == messages, c.what);
                    if (saving)
                        QVERIFY2(Bytes(path) == QByteArray::fromStdString(expected), c.what);
                    else
                        QVERIFY2(
                            QApplication::clipboard()->text() == QString::fromStdString(expected),
                            c.what);
                    QFile::remove(path);
                } else {
                    QVERIFY2(dialogs_.messages.size() == messages + 1, c.what);
                    QCOMPARE(dialogs_.messages.back().text,
                             QString::fromStdString(CopyLimitRefusal(bytes, saving)));
                    QVERIFY2(QApplication::clipboard()->text() == "before", c.what);
                    QVERIFY2(!QFile::exists(path), c.what);
                }
            }
        }
    }
};

QTEST_MAIN(CopyLimitTest)
#include "copy_limit_test.moc"
