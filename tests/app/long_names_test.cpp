// A column name of 100,000 characters: every place that draws it shows a bounded piece ending in
// "…", while the data set, the grid copies and files and the copied equation keep it whole.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QValueAxis>
#include <memory>

#include "app/grid_export.h"
#include "app/main_window.h"
#include "app/result_grids.h"
#include "export/report_text.h"
#include "import_sheet_fixture.h"
#include "search/model_list.h"
#include "search/project_file.h"
#include "tool_tip_at.h"
#include "ui/app/worksheet_dialog.h"
#include "ui/common/drawn_text.h"
#include "ui/common/elided_text.h"
#include "ui/data/data_window.h"
#include "ui/data/input_data_dialog.h"
#include "ui/data/sheet_preview.h"
#include "ui/graph/graph_chart.h"
#include "ui/graph/graph_window.h"
#include "ui/search/expand_dialog.h"
#include "ui/search/lock_dialog.h"
#include "ui/search/reduce_dialog.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr int kNameLength = 100000;
const QChar kEllipsis(0x2026);

// Long, and not one letter over and over, so that a piece cannot pass for the whole.
std::string LongName() {
    std::string name = "Long";
    while (name.size() < static_cast<size_t>(kNameLength)) name += char('a' + name.size() % 26);
    return name;
}

// The characters a text shows: without the marks that keep a name's direction to itself.
QString Visible(QString text) {
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

// Whether the chart draws `title` as it stands, not cut again for want of room.
bool ChartDrawsWhole(GraphChart* chart, const QString& title) {
    QCoreApplication::sendPostedEvents();
    QStringList texts;
    for (QGraphicsItem* g : chart->findChild<QGraphicsView*>("ChartView")->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(g); text && text->isVisible()) {
            if (text->toPlainText() == title) return true;
            texts << text->toPlainText();
        }
    qWarning() << "plot" << chart->Chart()->plotArea() << "drawn" << texts;
    return false;
}

// What a drawn place may show: at most `most` characters, cut where the "…" stands.
bool IsPiece(const QString& shown, int most = int(kDrawnNameChars) + 1) {
    return shown.size() <= most && shown.contains(kEllipsis) && shown.contains("Long");
}

// A drawn text that holds the name must be a piece of it; any other text is left as it is.
bool DrawnBounded(const QString& shown, int most) {
    return shown.size() <= most && (!shown.contains("Long") || shown.contains(kEllipsis));
}

}  // namespace

class LongNamesTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    std::unique_ptr<GraphWindow> graphFrm_;
    const std::string name_ = LongName();
    const QString whole_ = QString::fromStdString(name_);

    // The twelve rows with the long name on the Y column (`asY`) or on the only predictor.
    void OpenLong(bool asY) {
        StartWindow();
        graphFrm_ = std::make_unique<GraphWindow>(*session_, dialogs_, window_.get());
        window_->AttachForms({graphFrm_.get(), nullptr, nullptr, nullptr});
        window_->resize(1200, 800);
        window_->show();
        const QByteArray n = QByteArray::fromStdString(name_);
        if (asY) {
            AnswerInputData(Choice({1, 1, 0}, 2));
            OpenThroughToolbar(
                WriteFile("long.csv", CsvText("x1,x2," + n, {kTwelveX1, kTwelveX2, kTwelveY})));
        } else {
            AnswerInputData(Choice({0, 0, 1}, 0));
            OpenThroughToolbar(
                WriteFile("long.csv", CsvText("y,x2," + n, {kTwelveY, kTwelveX2, kTwelveX1})));
        }
        QVERIFY(dialogs_.messages.empty());
        QCOMPARE(session_->List.ModelCount, 1);
    }

    // Every cell of `grid` that holds the name draws a piece of it; the grid's copy keeps it.
    void CheckGrid(const char* gridName, bool titles, int most) {
        auto* grid = Find<QTableWidget>(gridName);
        QVERIFY(grid);
        bool seen = false;
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QTableWidgetItem* item = grid->item(r, c);
                if (!item) continue;
                QVERIFY2(DrawnBounded(item->text(), most), gridName);
                QVERIFY(DrawnBounded(item->toolTip(), most));
                if (item->text().contains("Long")) {
                    seen = true;
                    QVERIFY(IsPiece(item->text(), most));
                    // The item holds what it shows and where its whole text comes from.
                    QVERIFY(DrawnSource(item).isValid());
                    QVERIFY(!item->data(Qt::DisplayRole).toString().contains(whole_));
                }
            }
        QVERIFY2(seen, gridName);
        bool copied = false;
        for (const auto& row : GridCellTexts(grid, titles, true, WholeCellsFor(*session_, grid)))
            for (const std::string& cell : row) copied |= cell.find(name_) != std::string::npos;
        QVERIFY2(copied, gridName);
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() {
        graphFrm_.reset();
        CleanupWindow();
    }

    void theMainWindowDrawsPiecesOfTheName_data() {
        QTest::addColumn<bool>("asY");
        QTest::newRow("Y") << true;
        QTest::newRow("X") << false;
    }
    void theMainWindowDrawsPiecesOfTheName() {
        QFETCH(bool, asY);
        OpenLong(asY);
        if (QTest::currentTestFailed()) return;
        const DataSet& d = session_->Data;
        QCOMPARE(asY ? d.YName : d.ColumnNames[2], name_);

        CheckGrid("StringGrid1", false, 300);  // the report: "NAME =" or the term label
        CheckGrid("StringGrid3", false, 300);  // the correlation headers
        CheckGrid("StringGrid2", true, 300);   // the model text
        const GridRows report = GridCellTexts(Find<QTableWidget>("StringGrid1"), false, true,
                                              ReportWholeCells(*session_));
        if (asY)
            QCOMPARE(report[kReportHeaderRow][0], name_ + " =");
        else
            QCOMPARE(report[15][0], "a1 \u00B7 " + name_);

        auto* memo = Find<QLabel>("Memo2");
        QVERIFY(IsPiece(memo->text(), 300));
        QVERIFY(EquationWholeText(*session_, memo).contains(whole_));
        QApplication::clipboard()->setText("before");
        QTest::mousePress(memo, Qt::LeftButton);
        QTest::mouseRelease(memo, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), EquationWholeText(*session_, memo));

        // The axis titles of the main chart and of the graph window, which draws the same data.
        auto checkAxes = [](GraphChart* chart) {
            QVERIFY(chart);
            const QString x = chart->AxisX()->titleText(), y = chart->AxisY()->titleText();
            QVERIFY(IsPiece(x, 150) || IsPiece(y, 150));
            QVERIFY(DrawnBounded(x, 150) && DrawnBounded(y, 150));
        };
        checkAxes(Find<GraphChart>("Chart1"));
        graphFrm_->show();
        checkAxes(graphFrm_->findChild<GraphChart*>("Chart1"));
        graphFrm_->hide();
        QVERIFY(window_->windowTitle().size() < 300);

        // The Data window's headers; its copy reads the session, whole.
        DataWindow data(*session_, dialogs_);
        int cut = 0;
        for (const char* gridName : {"StringGrid4", "StringGrid5"}) {
            const QAbstractItemModel* m = data.findChild<QTableView*>(gridName)->model();
            for (int c = 0; c < m->columnCount(); ++c) {
                // A piece of the name, and the words after it (" (predicted)").
                const QString h = m->headerData(c, Qt::Horizontal).toString();
                QVERIFY(DrawnBounded(h, int(kDrawnNameChars) + 1 + 12));
                cut += h.contains(kEllipsis);
            }
        }
        QVERIFY(cut >= 2);

        // The term lists of the lock, reduce and expand dialogs and the reduce dialog's equation.
        LockDialog lock(*session_);
        lock.show();
        ReduceDialog reduce(*session_);
        reduce.Fill();
        reduce.show();
        ExpandDialog expand(*session_);
        expand.show();
        auto* variables = expand.findChild<QListWidget*>("ListBox1");
        variables->setCurrentRow(0);
        expand.VariableClicked();
        for (QListWidget* list : {lock.findChild<QListWidget*>("CheckListBox1"),
                                  reduce.findChild<QListWidget*>("CheckListBox1"), variables,
                                  expand.findChild<QListWidget*>("ListBox2")})
            for (int i = 0; i < list->count(); ++i)
                QVERIFY(DrawnBounded(list->item(i)->text(), 300));
        const QString reduced = reduce.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
        QVERIFY(IsPiece(reduced, 300));
        if (!asY) {
            QVERIFY(IsPiece(lock.findChild<QListWidget*>("CheckListBox1")->item(0)->text(), 300));
            QVERIFY(IsPiece(variables->item(0)->text()));
            QVERIFY(IsPiece(expand.findChild<QListWidget*>("ListBox2")->item(0)->text(), 200));
        }
    }

    // A long Y: its name gives way in every title and header, the words after it stay, so the
    // observed, predicted and error series can still be told apart.
    void aLongYKeepsTheWordsAfterIt() {
        OpenLong(true);
        if (QTest::currentTestFailed()) return;
        auto checkAxes = [](GraphChart* chart) {
            QVERIFY(chart);
            const QString x = chart->AxisX()->titleText(), y = chart->AxisY()->titleText();
            QVERIFY2(Visible(x).endsWith(" (predicted)") && IsPiece(x, 100), qPrintable(x));
            QVERIFY2(Visible(y).endsWith(" (observed)") && IsPiece(y, 100), qPrintable(y));
            // Cut to the plot's sides, so the chart has nothing more to cut.
            QVERIFY2(ChartDrawsWhole(chart, x), qPrintable(x));
            QVERIFY2(ChartDrawsWhole(chart, y), qPrintable(y));
        };
        checkAxes(Find<GraphChart>("Chart1"));
        graphFrm_->show();
        checkAxes(graphFrm_->findChild<GraphChart*>("Chart1"));
        graphFrm_->hide();

        DataWindow data(*session_, dialogs_);
        data.show();
        auto* view = data.findChild<QTableView*>("StringGrid4");
        auto* header = qobject_cast<NameHeaderView*>(view->horizontalHeader());
        QVERIFY(header);
        const QAbstractItemModel* m = view->model();
        const int y = m->columnCount() - 3;  // Y, Y (predicted), Y (error)
        const char* words[] = {"", " (predicted)", " (error)"};
        for (int k = 0; k < 3; ++k) {
            const QString whole = m->headerData(y + k, Qt::Horizontal).toString();
            QVERIFY(IsPiece(whole, 100) && Visible(whole).endsWith(words[k]));
            // A column of 100 pixels has room for little more than the words.
            const QString shown = header->ShownText(y + k);
            QVERIFY2(Visible(shown).startsWith("L") && shown.contains(kEllipsis) &&
                         Visible(shown).endsWith(words[k]),
                     qPrintable(shown));
            QVERIFY(header->fontMetrics().horizontalAdvance(shown) < header->sectionSize(y + k));
            const QPoint at(header->sectionViewportPosition(y + k) + 10, header->height() / 2);
            QCOMPARE(ToolTipAt(header->viewport(), at), whole);
        }
        // A header shown whole has no tooltip.
        QCOMPARE(header->ShownText(0), QString("id"));
        QCOMPARE(ToolTipAt(header->viewport(), QPoint(10, header->height() / 2)), QString());

        // The correlation matrix: the name's row and column give way, cut at the end and whole
        // in their tooltips; the first term's stay as they are.
        auto* grid = Find<QTableWidget>("StringGrid3");
        const int last = grid->rowCount() - 1;
        QVERIFY(grid->columnWidth(0) <= 250 && grid->columnWidth(last) <= 250);
        for (QTableWidgetItem* item : {grid->item(last, 0), grid->item(0, last)}) {
            QVERIFY(IsPiece(item->text()));
            QCOMPARE(item->toolTip(), item->text());
        }
        QVERIFY(grid->item(1, 0)->toolTip().isEmpty());
    }

    // The Input Data dialog's three lists, its status line, and the sheet preview's cells.
    void theImportDialogsDrawPiecesOfTheName() {
        const std::string csv = "x," + name_ + "\n1,3\n2,5\n3,4\n4,8\n";
        Session s;
        const Worksheet sheet = SheetFromCsv(csv);
        DescribeSheet(s, sheet);
        InputDataDialog dlg(
            s, dialogs_, sheet, [](bool) {}, [](const QString&) {});
        dlg.show();
        for (const char* listName : {"CheckListBox1", "CheckListBox2", "CheckListBox3"}) {
            auto* list = dlg.findChild<QListWidget*>(listName);
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->item(0)->text(), QString("x"));
            QVERIFY(IsPiece(list->item(1)->text()));
        }
        // An entry wider than its list is cut at the list's edge, whole in its tooltip.
        for (const char* listName : {"CheckListBox1", "CheckListBox2", "CheckListBox3"}) {
            auto* list = dlg.findChild<QListWidget*>(listName);
            auto* cut = qobject_cast<CutEntryDelegate*>(list->itemDelegate());
            QVERIFY(cut);
            const QModelIndex longOne = list->model()->index(1, 0);
            const QRect at = list->visualRect(longOne);
            QVERIFY(at.right() < list->viewport()->width());
            const QString shown = cut->ShownText(list, longOne);
            QVERIFY2(IsPiece(shown) && shown.size() < list->item(1)->text().size(),
                     qPrintable(shown));
            QVERIFY(Visible(shown).endsWith(kEllipsis));
            QCOMPARE(ToolTipAt(list->viewport(), at.center()), list->item(1)->text());
            QCOMPARE(cut->ShownText(list, list->model()->index(0, 0)), QString("x"));
            QCOMPARE(
                ToolTipAt(list->viewport(), list->visualRect(list->model()->index(0, 0)).center()),
                QString());
        }
        dlg.findChild<QListWidget*>("CheckListBox2")->setCurrentRow(1);
        QVERIFY(IsPiece(dlg.findChild<QLabel*>("Label1")->text(), 120));
        QCOMPARE(s.Import.ImportColNames[1], name_);

        PreviewChoices choices;
        choices.xChecked = {1, 0};
        choices.yIndex = 1;
        SheetPreviewModel preview(s.Import, sheet, choices, '.');
        QVERIFY(IsPiece(preview.CellText(2, 0)));
        QVERIFY(IsPiece(preview.data(preview.index(0, 2), Qt::DisplayRole).toString()));
    }

    // The helper itself: a name, a text made of names, a grid item and a label, each cut to its
    // bound and, where a copy needs it, keeping the whole.
    void theHelperCutsToItsBoundsAndKeepsTheWhole() {
        const std::string text(kDrawnTextChars + 1000, 'e');
        QCOMPARE(DrawnName("short"), QString("short"));
        QCOMPARE(DrawnName(name_).size(), qsizetype(kDrawnNameChars + 1));
        QVERIFY(DrawnName(name_).endsWith(kEllipsis));
        QCOMPARE(DrawnText(text).size(), qsizetype(kDrawnTextChars + 1));

        QTableWidgetItem item;
        SetDrawnItemText(&item, text, 3);
        QCOMPARE(item.text().size(), qsizetype(kDrawnTextChars + 1));
        QCOMPARE(DrawnSource(&item), QVariant(3));
        SetDrawnItemText(&item, "a1", 3);
        QCOMPARE(item.text(), QString("a1"));
        QVERIFY(!DrawnSource(&item).isValid());   // nothing recorded for a text drawn whole
        SetDrawnItemText(&item, "a1", 3, false);  // some name is drawn cut
        QCOMPARE(DrawnSource(&item), QVariant(3));

        QLabel label;
        SetDrawnLabelText(&label, QString::fromStdString(text), 0);
        QCOMPARE(label.text().size(), qsizetype(kDrawnTextChars + 1));
        QCOMPARE(LabelSource(&label), QVariant(0));
        SetDrawnLabelText(&label, "y = a0");
        QVERIFY(!LabelSource(&label).isValid());
    }

    // A CSV with a name of a million characters and a function file of 63 terms over it, loaded
    // several times: every row and label holds what it draws, a copy too large for the clipboard
    // is refused and leaves it alone, and the session saves to a project that opens again.
    void aSessionBuiltInTheWindowSavesAndOpensAgain_data() {
        QTest::addColumn<int>("loads");
        QTest::newRow("four") << 4;
        QTest::newRow("six") << 6;
    }
    void aSessionBuiltInTheWindowSavesAndOpensAgain() {
        QFETCH(int, loads);
        StartWindow();
        window_->resize(1200, 800);
        window_->show();
        const std::string million = std::string(1'000'000 - name_.size(), 'm') + name_;
        QByteArray csv = "y," + QByteArray::fromStdString(million) + "\n";
        for (int i = 0; i < 100; ++i)
            csv += QByteArray::number(3 * i + i % 7) + "," +
                   QByteArray::number(1 + i % 13 + i / 9) + "\n";
        AnswerInputData(Choice({0, 1}, 0));
        OpenThroughToolbar(WriteFile("million.csv", csv));
        QCOMPARE(dialogs_.Count("error") + dialogs_.Count("warning"), 0);
        QCOMPARE(session_->Data.ColumnNames[2], million);

        QByteArray mf = "8661\n2\n64\n1\n1\n1\n1\n0\n1\n0\n0\n0\n";
        // 63 terms of two factors on the long column: some 126 MB of whole text a model.
        for (int code = 0; code < 63; ++code)
            mf += "2\n2\n" + QByteArray::number(code + 2) + "\n" + QByteArray::number(code) +
                  "\n2\n" + QByteArray::number((code + 1) % 63) + "\n2\n0\n";
        const QString function = WriteFile("terms.mf0", mf);
        for (int i = 0; i < loads; ++i) {
            dialogs_.fileAnswers.push_back(Chosen(function, 1));
            dialogs_.questionAnswers.push_back(0);  // Yes
            Find<QToolButton>("SpeedButton9")->click();
            QCOMPARE(dialogs_.Count("error"), 0);
        }
        QCOMPARE(session_->List.ModelCount, 1 + loads);
        QVERIFY(ListModelTextBytes(*session_, 2, " \u00B7 ") > 126'000'000);

        // Rows, report labels, headers and the strip hold what they draw, not the whole texts.
        for (const char* gridName : {"StringGrid1", "StringGrid2", "StringGrid3"}) {
            auto* grid = Find<QTableWidget>(gridName);
            for (int r = 0; r < grid->rowCount(); ++r)
                for (int c = 0; c < grid->columnCount(); ++c)
                    if (const QTableWidgetItem* item = grid->item(r, c)) {
                        QVERIFY(item->text().size() <= qsizetype(kDrawnTextChars + 1));
                        QVERIFY(item->data(kWholeSourceRole).toString().size() < 16);
                    }
        }
        QVERIFY(Find<QLabel>("Memo2")->text().size() <= qsizetype(kDrawnTextChars + 1));
        QVERIFY(session_->Model.ModelFormula.size() <= 2 * kDrawnTextBytes);

        // "Copy all functions" would make some hundreds of megabytes: refused, clipboard kept.
        QApplication::clipboard()->setText("before");
        const int errors = dialogs_.Count("error");
        window_->findChild<QAction*>("MenuItem7")->trigger();
        QCOMPARE(dialogs_.Count("error"), errors + 1);
        QVERIFY2(dialogs_.messages.back().text.startsWith("The text to copy would take about "),
                 qPrintable(dialogs_.messages.back().text));
        QVERIFY(
            dialogs_.messages.back().text.endsWith("; at most 256 MB can be copied at a time."));
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));

        const QString project = dir_->filePath(QString("million_%1.vmr").arg(loads));
        SaveProjectFile(*session_, project.toStdString());
        OpenThroughToolbar(project);
        QCOMPARE(dialogs_.Count("error") + dialogs_.Count("warning"), errors + 1);
        QCOMPARE(QString::fromStdString(session_->App.CurrentFileName), project);
        QCOMPARE(session_->List.ModelCount, 1 + loads);
        QCOMPARE(session_->Data.ColumnNames[2], million);
    }

    // A copy of a few rows is made whole from the session, each row as the model list's text.
    void theListsCopyIsMadeFromTheModels() {
        OpenLong(false);
        if (QTest::currentTestFailed()) return;
        auto* list = Find<QTableWidget>("StringGrid2");
        QApplication::clipboard()->setText("before");
        window_->findChild<QAction*>("MenuItem7")->trigger();
        const QStringList lines = QApplication::clipboard()->text().split('\n');
        QVERIFY(lines.size() >= 2);
        const int32_t id = list->item(0, 0)->text().toInt();
        QVERIFY(
            lines[1].contains(QString::fromStdString(ListModelText(*session_, id, " \u00B7 "))));
        QVERIFY(lines[1].contains(whole_));
    }

    void theWorksheetListDrawsPiecesOfSheetNames() {
        Session s;
        WorksheetDialog dlg(s);
        auto shown = std::make_shared<QStringList>();
        WhenModal([shown](QDialog* d) {
            auto* list = d->findChild<QListWidget*>("ListBox1");
            for (int i = 0; i < list->count(); ++i) *shown << list->item(i)->text();
            d->accept();
        });
        QCOMPARE(dlg.Choose({"Sheet1", name_}, 1), std::optional<int32_t>(1));
        QCOMPARE(shown->size(), 2);
        QCOMPARE(shown->at(0), QString("Sheet1"));
        QVERIFY(IsPiece(shown->at(1)));
    }
};

QTEST_MAIN(LongNamesTest)
#include "long_names_test.moc"
