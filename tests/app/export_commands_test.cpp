// The copy and export commands of the result area through the window: the model list's Copy
// menu and Export button, the report's and the correlation matrix's Copy and Save buttons and
// the equation label, checked on the clipboard (text and HTML) and in the saved bytes.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/main_window.h"
#include "app/result_grids.h"
#include "catalogue/design_columns.h"
#include "data/message_text.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "export/delimited_text.h"
#include "export/equation_export.h"
#include "export/report_text.h"
#include "search/model_list.h"
#include "ui/widgets/radio_group.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// y follows x1 and x2 closely, so a0 + a1·x1 + a2·x2 fits far better than a0 + a1·x1^2.
const QByteArray kCsv =
    "y,x1,x2\n"
    "3.2,1,0.5\n5.1,2,-0.25\n7.4,3,1.25\n8.9,4,-0.75\n11.3,5,0.5\n12.8,6,-1.5\n"
    "15.2,7,0.75\n16.9,8,-0.5\n19.3,9,1.5\n20.8,10,-1\n";

QByteArray Bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

QString Clip() { return QApplication::clipboard()->text(); }

}  // namespace

class ExportCommandsTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // The window with the CSV above open: model 1 is a0 + a1·x1 + a2·x2.
    void Open() {
        StartWindow();
        AnswerInputData(Choice({0, 1, 1}, 0));
        const QString path = WriteFile("data.csv", kCsv);
        QVERIFY(!path.isEmpty());
        OpenThroughToolbar(path);
        QCOMPARE(session_->List.ModelCount, 1);
        QVERIFY(dialogs_.messages.empty());
    }

    // Lists a0 + a1·x1^2 as model 2 (it becomes the current model) and refills the list.
    // Makes x1^2 * x2 the model in memory (fitted, not listed).
    void MakeSquareModelCurrent() {
        Session& s = *session_;
        CurrentModel& m = s.Model;
        m.CoefCount = 2;
        m.FirstCoef = 1;
        m.TermVars(2, 0) = m.TermFuncs(2, 0) = 1;
        m.TermVars(2, 1) = 2;
        m.TermVars(2, 2) = 2;
        m.TermFuncs(2, 1) = 1;
        BuildDesignMatrix(s);
        FitModel(s, true, true);
        ComputeCoefStats(s);
    }

    void AddSquareModel() {
        Session& s = *session_;
        MakeSquareModelCurrent();
        AddModelToList(s, window_->Pool());
        s.List.ModelId = s.List.ModelCount;                // the listed model is the one in memory
        Find<RadioGroup>("RadioGroup2")->SetItemIndex(0);  // a new limit refills the list
        QCOMPARE(Find<QTableWidget>("StringGrid2")->rowCount(), 2);
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

    void copyMenuOffersSourceCodeExceptForUserFormulas() {
        Open();
        Find<QToolButton>("SpeedButton3")->click();
        auto* menu = Find<QMenu>("PopupMenu2");
        QVERIFY(menu && menu->isVisible());
        QStringList captions;
        for (QAction* a : menu->actions()) captions << a->objectName() + ":" + a->text();
        QCOMPARE(captions,
                 (QStringList{"MenuItem7:Copy all functions to clipboard",
                              "MenuItem12:Copy selected function to clipboard",
                              "MenuItem8:Copy selected function to clipboard as Python",
                              "MenuItem9:Copy selected function to clipboard as C/C++",
                              "MenuItem10:Copy selected function to clipboard as Pascal"}));
        QVERIFY(Find<QAction>("MenuItem9")->isEnabled());
        QVERIFY(Find<QAction>("MenuItem10")->isEnabled());
        menu->hide();
        session_->Settings.SearchOption = 6;
        Find<QToolButton>("SpeedButton3")->click();
        QVERIFY(!Find<QAction>("MenuItem9")->isEnabled());
        QVERIFY(!Find<QAction>("MenuItem10")->isEnabled());
        QVERIFY(Find<QAction>("MenuItem8")->isEnabled());
        menu->hide();
    }

    void equationCommandsCopyTheSelectedModel() {
        Open();
        Session& s = *session_;
        s.App.DecimalSep = ',';  // the display copy follows it, source code never
        const struct {
            const char* item;
            EquationNotation notation;
        } commands[] = {{"MenuItem12", EquationNotation::Display},
                        {"MenuItem8", EquationNotation::Python},
                        {"MenuItem9", EquationNotation::C},
                        {"MenuItem10", EquationNotation::Pascal}};
        for (const auto& c : commands) {
            Find<QAction>(c.item)->trigger();
            QCOMPARE(Clip(), QString::fromStdString(ExportEquation(s, 1, c.notation).text));
        }
        Find<QAction>("MenuItem9")->trigger();
        QVERIFY(Clip().startsWith("y="));
        QVERIFY(!Clip().contains(','));
        QVERIFY(Clip().contains('.'));
        QVERIFY(Clip().endsWith(" * x2;"));
        Find<QAction>("MenuItem12")->trigger();
        QVERIFY(Clip().contains(','));
        QVERIFY(dialogs_.messages.empty());
    }

    void anEquationNeverMixesTwoModels() {
        Open();
        AddSquareModel();
        Session& s = *session_;
        auto* grid = Find<QTableWidget>("StringGrid2");
        QCOMPARE(grid->currentRow(), 0);
        QCOMPARE(grid->item(0, 0)->text(), QString("2"));
        QCOMPARE(s.Model.CoefCount, 2);
        // Sorting by RMSE moves model 1 into the selected row 1 and loads it.
        Find<RadioGroup>("RadioGroup1")->SetItemIndex(1);
        QCOMPARE(grid->item(0, 0)->text(), QString("1"));
        QCOMPARE(s.Model.CoefCount, 3);
        // Another model in memory than the selected row's: the export loads the row's model.
        MakeSquareModelCurrent();
        s.List.ModelId = 2;
        QCOMPARE(s.Model.CoefCount, 2);

        Find<QAction>("MenuItem9")->trigger();
        QCOMPARE(s.Model.CoefCount, 3);  // model 1 was loaded first
        QCOMPARE(s.List.ModelId, 1);
        QCOMPARE(Clip(), QString::fromStdString(ExportEquation(s, 1, EquationNotation::C).text));
        QVERIFY(Clip().contains(" * x1 + "));
        QCOMPARE(Find<QLabel>("Memo2")->text(), grid->item(0, 3)->text());
        QVERIFY(dialogs_.messages.empty());
    }

    void copyAllFunctionsCopiesEveryCell() {
        Open();
        AddSquareModel();
        auto* grid = Find<QTableWidget>("StringGrid2");
        Find<QAction>("MenuItem7")->trigger();
        QString text = "id\tRMSE\tPearson\tModel\tDescription of the model\n";
        QString html =
            "<table>\n<tr><td>id</td><td>RMSE</td><td>Pearson</td><td>Model</td>"
            "<td>Description of the model</td></tr>\n";
        for (int r = 0; r < 2; ++r) {
            QStringList cells;
            for (int c = 0; c < 5; ++c) cells << grid->item(r, c)->text();
            text += cells.join('\t') + "\n";
            html += "<tr><td>" + cells.join("</td><td>").toHtmlEscaped() + "</td></tr>\n";
        }
        html.replace("&lt;/td&gt;&lt;td&gt;", "</td><td>");
        html += "</table>\n";
        QCOMPARE(Clip(), text);
        QCOMPARE(QApplication::clipboard()->mimeData()->html(), html);
        QCOMPARE(Clip(),
                 QString::fromStdString(GridClipboardText(AllFunctionsRows(*session_, {2, 1}))));
    }

    // The list draws a piece of a long description and isolates a right-to-left one; Copy all
    // functions and Export write the description the list holds.
    void descriptionsAreCopiedAndSavedWhole_data() {
        QTest::addColumn<QString>("description");
        // A model of 301 coefficients lists a description longer than the list draws.
        QString coefficients;
        for (int k = 0; k <= 300; ++k)
            coefficients += QString("a%1 = %2, ").arg(k).arg(-1.0 / (k + 3) / 1000, 0, 'E', 14);
        coefficients += " R Square = 0.99";
        QVERIFY(coefficients.size() > qsizetype(kDrawnTextChars) + 3000);
        QTest::newRow("long") << coefficients;
        QTest::newRow("long, quoted") << "\"" + coefficients + "\" \"end\"";
        QTest::newRow("right-to-left") << QString::fromUtf8("\u05D0\u05D1 = 1,5, x = 2");
    }
    void descriptionsAreCopiedAndSavedWhole() {
        QFETCH(QString, description);
        Open();
        Session& s = *session_;
        const std::string whole = description.toStdString();
        s.List.ListDescription[1] = whole;
        window_->ModelList()->FillModelListGrid();
        const QTableWidgetItem* cell = Find<QTableWidget>("StringGrid2")->item(0, 4);
        QVERIFY(cell->text() != description);  // drawn cut or isolated
        QVERIFY(cell->text().size() <= qsizetype(kDrawnTextChars) + 3);

        // The expected texts are made from the list entry, not from the grid.
        GridRows rows = AllFunctionsRows(s, {1});
        QCOMPARE(rows[1][4], whole);
        Find<QAction>("MenuItem7")->trigger();
        QCOMPARE(Clip(), QString::fromStdString(GridClipboardText(rows)));

        const QString listCsv = dir_->filePath("list.csv");
        dialogs_.fileAnswers.push_back(Chosen(listCsv, 1));
        Find<QToolButton>("SpeedButton4")->click();
        for (auto& row : rows) row.erase(row.begin());  // the file holds no id
        QCOMPARE(Bytes(listCsv), QByteArray::fromStdString(DelimitedText(rows, ',')));
        QVERIFY(dialogs_.messages.empty());
    }

    void reportAndMatrixCopies() {
        Open();
        Session& s = *session_;
        Find<QToolButton>("SpeedButton1")->click();
        const CellTexts report = ReportCells(s);
        QCOMPARE(Clip(), QString::fromStdString(GridClipboardText(report)));
        QCOMPARE(QApplication::clipboard()->mimeData()->html(),
                 QString::fromStdString(GridClipboardHtml(report)));
        QVERIFY(Clip().contains("R Square:\t"));

        Find<QToolButton>("SpeedButton10")->click();
        const CellTexts matrix = CorrelationCells(s);
        QCOMPARE(Clip(), QString::fromStdString(GridClipboardText(matrix)));
        QVERIFY(dialogs_.messages.empty());
    }

    void savedFilesByteForByte() {
        Open();
        Session& s = *session_;
        const QString reportCsv = dir_->filePath("report.csv");
        dialogs_.fileAnswers.push_back(Chosen(reportCsv, 1));
        Find<QToolButton>("SpeedButton2")->click();
        const std::string report = DelimitedText(ReportCells(s), ',');
        QCOMPARE(Bytes(reportCsv), QByteArray::fromStdString(report));
        QVERIFY(Bytes(reportCsv).contains("\"R Square:\","));

        const QString matrixTxt = dir_->filePath("matrix.csv");  // text filter: TABs all the same
        dialogs_.fileAnswers.push_back(Chosen(matrixTxt, 2));
        Find<QToolButton>("SpeedButton11")->click();
        QCOMPARE(Bytes(matrixTxt),
                 QByteArray::fromStdString(DelimitedText(CorrelationCells(s), '\t')));

        s.App.DecimalSep = ',';
        const QString listCsv = dir_->filePath("list.csv");
        dialogs_.fileAnswers.push_back(Chosen(listCsv, 1));
        Find<QToolButton>("SpeedButton4")->click();
        auto* grid = Find<QTableWidget>("StringGrid2");
        QByteArray expected = "RMSE;Pearson;Model;\"Description of the model\"\n";
        QStringList fields;
        for (int c = 1; c <= 4; ++c)
            fields << QString::fromStdString(
                DelimitedField(grid->item(0, c)->text().toStdString(), ';'));
        expected += fields.join(';').toUtf8() + "\n";
        QCOMPARE(Bytes(listCsv), expected);
        QVERIFY(Bytes(listCsv).contains(";\"y = a0  + a1 \xC2\xB7 x1 + a2 \xC2\xB7 x2\";"));

        QCOMPARE(dialogs_.fileRequests.size(), size_t(4));  // the open and three saves
        QVERIFY(dialogs_.messages.empty());
    }

    void equationLabelCopiesOnClick() {
        Open();
        auto* memo = Find<QLabel>("Memo2");
        QApplication::clipboard()->setText("before");
        QTest::mousePress(memo, Qt::LeftButton);
        QCOMPARE(memo->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
        QTest::mouseRelease(memo, Qt::LeftButton);
        QCOMPARE(memo->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(Clip(), memo->text());
        QVERIFY(Clip().startsWith("y = a0 "));
    }

    void equationPanelGrowsWithTheTextUpToTwiceTheToolbar() {
        Open();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        auto* memo = Find<QLabel>("Memo2");
        auto* panel = Find<QFrame>("Panel22");
        const int toolbar = Find<QWidget>("Panel1")->height();
        auto client = [&] { return panel->contentsRect().height(); };

        const int line = memo->fontMetrics().lineSpacing();
        memo->setText("y = a0");
        QVERIFY(SettleEvents());
        QVERIFY(client() >= line + 10 - 2 && client() <= line + 10 + 2);
        const int oneLine = client();
        // The one line is all in view, not scrolled away below the strip's top.
        auto* strip = Find<QScrollArea>("Memo2Area");
        QVERIFY(memo->height() <= strip->viewport()->height());
        QCOMPARE(strip->verticalScrollBar()->maximum(), 0);

        QString longer = "y = a0";
        for (int k = 1; k <= 40; ++k) longer += QString(" + a%1 \u00B7 x1^%1").arg(k);
        memo->setText(longer);
        QVERIFY(SettleEvents());
        QVERIFY(client() > oneLine + line / 2);
        QVERIFY(client() <= 2 * toolbar);

        for (int k = 0; k < 4; ++k) longer += longer;
        memo->setText(longer);
        // At the cap: the whole lines that twice the toolbar holds.
        QVERIFY(SettleEvents());
        QVERIFY(client() <= 2 * toolbar && client() > 2 * toolbar - line);
        QCOMPARE((strip->viewport()->height() - memo->contentsRect().top() - memo->margin()) % line,
                 0);
        QVERIFY(strip->verticalScrollBar()->maximum() > 0);  // the rest is a scroll away
        memo->setText("y = a0");
        QVERIFY(SettleEvents());
        QCOMPARE(client(), oneLine);
    }
};

QTEST_MAIN(ExportCommandsTest)
#include "export_commands_test.moc"
