// A column name of 100,000 characters: every place that draws it shows a bounded piece ending in
// "…", while the data set, the grid copies and files and the copied equation keep it whole.
#include <QAbstractItemModel>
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
#include <QToolTip>
#include <QValueAxis>
#include <memory>

#include "app/grid_export.h"
#include "app/main_window.h"
#include "export/report_text.h"
#include "import_sheet_fixture.h"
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

// The tooltip `widget` shows for a pause of the mouse at `pos`.
QString ToolTipAt(QWidget* widget, const QPoint& pos) {
    // A tip hides after a delay; the one of an earlier pause must not count for this one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "qtooltip_label") w->hide();
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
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
                if (WholeText(item).contains(whole_)) {
                    seen = true;
                    QVERIFY(IsPiece(item->text(), most));
                }
            }
        QVERIFY2(seen, gridName);
        bool copied = false;
        for (const auto& row : GridCellTexts(grid, titles))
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
        const GridRows report = GridCellTexts(Find<QTableWidget>("StringGrid1"), false);
        if (asY)
            QCOMPARE(report[kReportHeaderRow][0], name_ + " =");
        else
            QCOMPARE(report[15][0], "a1 \u00B7 " + name_);

        auto* memo = Find<QLabel>("Memo2");
        QVERIFY(IsPiece(memo->text(), 300));
        QVERIFY(LabelWholeText(memo).contains(whole_));
        QApplication::clipboard()->setText("before");
        QTest::mousePress(memo, Qt::LeftButton);
        QTest::mouseRelease(memo, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), LabelWholeText(memo));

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
        SetDrawnItemText(&item, text, text);
        QCOMPARE(item.text().size(), qsizetype(kDrawnTextChars + 1));
        QCOMPARE(WholeText(&item), QString::fromStdString(text));
        SetDrawnItemText(&item, "a1", "a1");
        QCOMPARE(item.text(), QString("a1"));
        QCOMPARE(WholeText(&item), QString("a1"));  // nothing kept for a text drawn whole

        QLabel label;
        SetDrawnLabelText(&label, QString::fromStdString(text), whole_);
        QCOMPARE(label.text().size(), qsizetype(kDrawnTextChars + 1));
        QCOMPARE(LabelWholeText(&label), whole_);
        SetDrawnLabelText(&label, "y = a0", "y = a0");
        QCOMPARE(LabelWholeText(&label), QString("y = a0"));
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
