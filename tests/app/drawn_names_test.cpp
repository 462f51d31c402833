// Names as the window draws them: the equation strip cuts a long name after any open, not only
// the first of a session, and a right-to-left name is a run of its own, so every text drawn
// from names keeps the equation's left-to-right order; copies and exports gain no marks.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>

#include "app/grid_export.h"
#include "app/main_window.h"
#include "app/result_grids.h"
#include "engine/fit_model.h"
#include "export/equation_export.h"
#include "export/report_text.h"
#include "search/project_file.h"
#include "ui/common/drawn_text.h"
#include "ui/graph/graph_chart.h"
#include "ui/search/lock_dialog.h"
#include "ui/search/reduce_dialog.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const QChar kEllipsis(0x2026);
const QString kHebrew = QString::fromUtf8("\u05D8\u05DE\u05E4\u05E8\u05D8\u05D5\u05E8\u05D4");
const QString kIsolatedHebrew = QChar(0x2068) + kHebrew + QChar(0x2069);

// Marks that set a direction: what a copied or exported text must not gain.
bool HasMarks(const QString& text) {
    for (const QChar c : text)
        if ((c.unicode() >= 0x2066 && c.unicode() <= 0x2069) || c.unicode() == 0x200E ||
            c.unicode() == 0x200F)
            return true;
    return false;
}

// `text` holds the pieces in this order, and is laid out left to right.
bool InOrder(const QString& text, const QStringList& pieces) {
    qsizetype at = 0;
    for (const QString& piece : pieces) {
        at = text.indexOf(piece, at);
        if (at < 0) return false;
        at += piece.size();
    }
    return !text.isRightToLeft();
}

}  // namespace

class DrawnNamesTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    QLabel* Strip() { return Find<QLabel>("Memo2"); }

    // The strip draws a piece of the long Y name and the rest of the equation after it.
    void CheckStripCut(const QString& name, int pieceChars) {
        const QString shown = Strip()->text();
        QVERIFY2(shown.size() < pieceChars + 100, qPrintable(shown.left(80)));
        QVERIFY(shown.contains(name.left(pieceChars) + kEllipsis));
        QVERIFY(!shown.contains(name.left(pieceChars + 1)));
        QVERIFY(InOrder(shown, {" = a0", "a1 \u00B7 x1", "a2 \u00B7 x2"}));
        QVERIFY(EquationWholeText(*session_, Strip()).startsWith(name + " = a0"));
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

    // A CSV, then a project, then the CSV again: each open redraws the strip with the name cut.
    void theStripCutsALongNameAfterEveryOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pieceChars");
        QString latin = "Long";
        while (latin.size() < 100000) latin += QChar(char16_t('a' + latin.size() % 26));
        QString cjk;
        for (int i = 0; i < 300; ++i) cjk += QChar(0x6E29 + i % 7);
        QTest::newRow("latin") << latin << int(kDrawnNameChars);
        QTest::newRow("cjk") << cjk << int(kDrawnNameChars);
    }
    void theStripCutsALongNameAfterEveryOpen() {
        QFETCH(QString, name);
        QFETCH(int, pieceChars);
        StartWindow();
        window_->resize(1200, 800);
        window_->show();
        AnswerInputData(Choice({1, 1, 0}, 2));
        const QString csv = WriteFile(
            "long.csv", CsvText("x1,x2," + name.toUtf8(), {kTwelveX1, kTwelveX2, kTwelveY}));
        OpenThroughToolbar(csv);
        QCOMPARE(session_->List.ModelCount, 1);
        CheckStripCut(name, pieceChars);
        if (QTest::currentTestFailed()) return;

        const QString project = dir_->filePath(QString("long_%1.vmr").arg(qApp->applicationPid()));
        SaveProjectFile(*session_, project.toStdString());
        for (const QString& file : {project, csv, project}) {
            OpenThroughToolbar(file);  // the question about saving first is answered No
            QCOMPARE(dialogs_.Count("error") + dialogs_.Count("warning"), 0);
            QCOMPARE(session_->App.CurrentFileName, file.toStdString());
            CheckStripCut(name, pieceChars);
            if (QTest::currentTestFailed()) return;
        }
    }

    // Y in Hebrew, X's in Latin letters: every drawn text reads "Y = a0 + a1 · pressure ...",
    // the name a run of its own; the copies and the exported code have no marks.
    void aRightToLeftYKeepsTheEquationsOrder() {
        StartWindow();
        window_->resize(1200, 800);
        window_->show();
        AnswerInputData(Choice({1, 1, 0}, 2));
        OpenThroughToolbar(WriteFile("rtl.csv", CsvText("pressure,humidity," + kHebrew.toUtf8(),
                                                        {kTwelveX1, kTwelveX2, kTwelveY})));
        QVERIFY(dialogs_.messages.empty());
        const QStringList order = {kIsolatedHebrew, " = a0", "a1 \u00B7 pressure",
                                   "a2 \u00B7 humidity"};
        // The fit keeps the formula as drawn; its whole text is made from the model.
        const QString whole = QString::fromStdString(ModelFormulaText(*session_));
        QVERIFY(whole.startsWith(kHebrew + " = a0"));
        QVERIFY(QString::fromStdString(session_->Model.ModelFormula).startsWith(kIsolatedHebrew));

        // The strip after the open and after a click on the model's row.
        auto* list = Find<QTableWidget>("StringGrid2");
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY2(InOrder(Strip()->text(), order), qPrintable(Strip()->text()));
            QCOMPARE(EquationWholeText(*session_, Strip()), whole);
            QApplication::clipboard()->setText("before");
            QTest::mousePress(Strip(), Qt::LeftButton);
            QTest::mouseRelease(Strip(), Qt::LeftButton);
            QCOMPARE(QApplication::clipboard()->text(), whole);
            window_->ModelList()->StringGrid2Click();
        }

        // The model list and the report draw the name isolated and copy it whole.
        QVERIFY(InOrder(list->item(0, 3)->text(), order));
        QCOMPARE(QString::fromStdString(
                     GridCellTexts(list, false, true, ModelListWholeCells(*session_))[0][3]),
                 whole);
        auto* report = Find<QTableWidget>("StringGrid1");
        QCOMPARE(report->item(kReportHeaderRow, 0)->text(),
                 QChar(0x2066) + kIsolatedHebrew + " =" + QChar(0x2069));
        for (auto* grid : {list, report})
            for (const auto& row : GridCellTexts(grid, true, true, WholeCellsFor(*session_, grid)))
                for (const std::string& cell : row)
                    QVERIFY2(!HasMarks(QString::fromStdString(cell)), cell.c_str());
        for (const EquationNotation n : {EquationNotation::Display, EquationNotation::C,
                                         EquationNotation::Python, EquationNotation::Pascal}) {
            const QString code = QString::fromStdString(ExportEquation(*session_, 1, n).text);
            QVERIFY2(!HasMarks(code), qPrintable(code));
        }

        // The Manual Reduce preview, and what a selection of it copies.
        ReduceDialog reduce(*session_);
        reduce.Fill();
        reduce.show();
        auto* memo = reduce.findChild<QPlainTextEdit*>("Memo1");
        const QString preview = memo->toPlainText();
        QVERIFY2(InOrder(preview, order), qPrintable(preview));
        memo->selectAll();
        memo->copy();
        const QString copied = kHebrew + " = a0 +a1 \u00B7 pressure + a2 \u00B7 humidity";
        QCOMPARE(QApplication::clipboard()->text(), copied);
        // The term lists of the reduce and lock dialogs.
        LockDialog lock(*session_);
        lock.show();
        for (QListWidget* terms : {reduce.findChild<QListWidget*>("CheckListBox1"),
                                   lock.findChild<QListWidget*>("CheckListBox1")})
            for (int i = 0; i < terms->count(); ++i)
                QVERIFY(!terms->item(i)->text().isRightToLeft());
    }

    // A name is the user's text, not markup: "<b>" and "&amp;" in one are drawn as typed in the
    // strip, the status line and the chart's axis titles (which the chart lays out as markup).
    void aNameWithMarkupCharactersIsDrawnAsTyped() {
        StartWindow();
        window_->resize(1200, 800);
        window_->show();
        const QString name = "p<b>q&amp;r";
        AnswerInputData(Choice({1, 1, 0}, 2));
        OpenThroughToolbar(WriteFile(
            "markup.csv", CsvText("x1,x2," + name.toUtf8(), {kTwelveX1, kTwelveX2, kTwelveY})));
        QVERIFY(dialogs_.messages.empty());
        auto drawnAsTyped = [](const QLabel* label) {
            return label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text());
        };
        QVERIFY(Strip()->text().startsWith(name + " = a0"));
        QVERIFY(drawnAsTyped(Strip()));
        for (const char* status : {"Panel3", "Panel12"})
            QVERIFY(drawnAsTyped(Find<QLabel>(status)));
        // The graph the open draws has Y on its left axis, cut to the plot's height.
        auto* chart = Find<GraphChart>("Chart1");
        auto shown = [chart] {
            return QTextDocumentFragment::fromHtml(chart->AxisY()->titleText()).toPlainText();
        };
        QVERIFY(SettleEvents());
        QVERIFY2(shown().startsWith("p<b>q&am"), qPrintable(shown()));
    }

    // A right-to-left name drawn alone, or with text after it, is its own run; a Latin one is
    // drawn as it stands; a text made of names reads left to right whatever letter comes first.
    void theHelperIsolatesRightToLeftNames() {
        const std::string hebrew = kHebrew.toStdString();
        QCOMPARE(DrawnName("pressure"), QString("pressure"));
        QCOMPARE(DrawnName(hebrew), kIsolatedHebrew);
        QVERIFY(!(DrawnName(hebrew) + " (predicted)").isRightToLeft());
        QVERIFY(!DrawnText(hebrew + " (predicted)").isRightToLeft());
        QCOMPARE(DrawnText("y (predicted)"), QString("y (predicted)"));
        QCOMPARE(WithoutIsolates(DrawnText(hebrew + " = a0")), kHebrew + " = a0");

        // A grid item that draws marks records where its whole text comes from.
        QTableWidgetItem item;
        SetDrawnItemText(&item, hebrew, 7);
        QVERIFY(HasMarks(item.text()));
        QCOMPARE(DrawnSource(&item), QVariant(7));
        SetDrawnItemText(&item, "a1", 7);
        QVERIFY(!DrawnSource(&item).isValid());
    }
};

QTEST_MAIN(DrawnNamesTest)
#include "drawn_names_test.moc"
