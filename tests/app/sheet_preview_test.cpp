// The worksheet choice and the "View Data" preview of the sheet being imported.
#include "ui/data/sheet_preview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

#include "import_sheet_fixture.h"
#include "ui/app/worksheet_dialog.h"

using namespace velmora;
using velmora::testing::DescribeSheet;
using velmora::testing::SheetFromCsv;

namespace {

// Expected colours for the preview styles; each is compared against the QColor values that the
// model returns.
const QColor kGrey(128, 128, 128);
const QColor kFuchsia(255, 0, 255);
const QColor kBlue(0, 0, 255);
const QColor kPurple(128, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);

// Builds an expected PreviewStyle; passing {} leaves that colour as an invalid QColor, which here
// means the cell gets no background of its own.
PreviewStyle Style(QColor fg, QColor bg, bool bold, bool italic) {
    PreviewStyle s;
    s.foreground = fg;
    s.background = bg;
    s.bold = bold;
    s.italic = italic;
    return s;
}

// A default-built style is what styleFor returns for a cell with no marking; the role test below
// shows that such a cell yields no colour or font data.
const PreviewStyle kPlain;
const PreviewStyle kUnusable = Style(kGrey, {}, false, true);
const PreviewStyle kX = Style(kFuchsia, {}, true, false);
const PreviewStyle kY = Style(kBlue, {}, true, false);
const PreviewStyle kWeight = Style(kPurple, {}, true, false);
const PreviewStyle kNegativeWeight = Style(kWhite, kRed, true, false);
// Non-numbers and negative weights share white on red and differ only in italic, so a test that
// mixes them up fails on the italic flag.
const PreviewStyle kNotANumber = Style(kWhite, kRed, true, true);

// Gives failure messages from QCOMPARE readable values, printing "-" for an invalid colour; the
// string comes from qstrdup because QTest frees what toString returns with delete[].
char* Describe(const PreviewStyle& s) {
    return qstrdup(QString("fg %1 bg %2 bold %3 italic %4")
                       .arg(s.foreground.isValid() ? s.foreground.name() : "-",
                            s.background.isValid() ? s.background.name() : "-")
                       .arg(s.bold)
                       .arg(s.italic)
                       .toUtf8());
}

// Columns: a (usable), c (constant), t (text in a data row), w (weights, one negative),
// b (one empty data cell), y (usable).
const char* kCsv =
    "a,c,t,w,b,y\n"
    "1,5,x,2,3,1\n"
    "2,5,4,-1,,2\n"
    "3,5,5,3,7,4\n";

// Members are built in declaration order, so session and sheet exist before the model is made from
// session.Import and sheet in the constructor body.
struct Preview {
    Session session;
    Worksheet sheet;
    std::unique_ptr<SheetPreviewModel> model;

    Preview(const std::string& csv, PreviewChoices choices, char delimiter = ',',
            char decimalSep = '.')
        : sheet(SheetFromCsv(csv, delimiter, decimalSep)) {
        // The separator is stored on the session before DescribeSheet runs, and the same value is
        // passed to the model.
        session.App.DecimalSep = decimalSep;
        DescribeSheet(session, sheet);
        model = std::make_unique<SheetPreviewModel>(session.Import, sheet, std::move(choices),
                                                    decimalSep);
    }
};

// xChecked holds one flag per usable column in list order, while yIndex and weightIndex are
// positions in that same list; a weightIndex of -1 selects no weights, as the negative-weight test
// relies on.
PreviewChoices Choices(std::vector<uint8_t> x, int32_t y, int32_t w) {
    PreviewChoices c;
    c.xChecked = std::move(x);
    c.yIndex = y;
    c.weightIndex = w;
    return c;
}

}  // namespace

namespace QTest {
// Lets QCOMPARE print both PreviewStyle values through Describe when they differ.
template <>
char* toString(const PreviewStyle& s) {
    return Describe(s);
}
}  // namespace QTest

class SheetPreviewTest : public QObject {
    Q_OBJECT

  private slots:
    // --- The worksheet dialog -----------------------------------------------------------------

    void worksheetDialogShowsItsTexts() {
        Session session;
        WorksheetDialog dlg(session);
        QCOMPARE(dlg.objectName(), QString("FrmWorksheet"));
        QCOMPARE(dlg.windowTitle(), QString("Select a Worksheet"));
        QCOMPARE(dlg.findChild<QLabel*>("Label1")->text(),
                 QString("The file you selected contains multiple worksheets.\nPlease specify one "
                         "worksheet to open:"));
        QCOMPARE(dlg.findChild<QPushButton*>("BitBtn1")->text(), QString("OK"));
        QCOMPARE(dlg.findChild<QPushButton*>("BitBtn2")->text(), QString("Cancel"));
    }

    // Choose runs the dialog modally, so the checks are queued with a zero timer and run once its
    // event loop starts; they end with a click on OK so that Choose returns.
    void activeSheetIsPreselectedAndOkReturnsIt() {
        Session session;
        WorksheetDialog dlg(session);
        int restored = 0;
        dlg.SetCursorRestorer([&] { ++restored; });
        bool seen = false;
        QTimer::singleShot(0, &dlg, [&] {
            auto* list = dlg.findChild<QListWidget*>("ListBox1");
            QCOMPARE(list->count(), 3);
            QCOMPARE(list->item(1)->text(), QString("Second"));
            QCOMPARE(list->currentRow(), 1);
            QVERIFY(list->item(1)->isSelected());
            QVERIFY(dlg.findChild<QPushButton*>("BitBtn1")->isEnabled());
            seen = true;
            dlg.findChild<QPushButton*>("BitBtn1")->click();
        });
        const auto chosen = dlg.Choose({"First", "Second", "Third"}, 1);
        QVERIFY(seen);
        // The cursor restorer must be called exactly once per Choose.
        QCOMPARE(restored, 1);
        QVERIFY(chosen.has_value());
        QCOMPARE(*chosen, 1);
    }

    // Escape and Cancel must both make Choose return an empty optional rather than the preselected
    // row.
    void escapeChoosesNothing() {
        Session session;
        WorksheetDialog dlg(session);
        QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
        QVERIFY(!dlg.Choose({"First", "Second", "Third"}, 1).has_value());
        QTimer::singleShot(0, &dlg, [&] { dlg.findChild<QPushButton*>("BitBtn2")->click(); });
        QVERIFY(!dlg.Choose({"First", "Second"}, 0).has_value());
    }

    void okWaitsForASelectionAndTakesTheClickedSheet() {
        Session session;
        WorksheetDialog dlg(session);
        QTimer::singleShot(0, &dlg, [&] {
            auto* list = dlg.findChild<QListWidget*>("ListBox1");
            auto* ok = dlg.findChild<QPushButton*>("BitBtn1");
            QVERIFY(!ok->isEnabled());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(2)).center());
            QVERIFY(ok->isEnabled());
            ok->click();
        });
        // A preselection of -1 selects no row, so OK stays disabled until a row is clicked;
        // clicking row 2 makes 2 the result.
        const auto chosen = dlg.Choose({"A", "B", "C"}, -1);
        QVERIFY(chosen.has_value());
        QCOMPARE(*chosen, 2);
    }

    // The second call must show only its own names, with nothing left over from the first list of
    // three.
    void theListIsRefilledEveryTime() {
        Session session;
        WorksheetDialog dlg(session);
        QTimer::singleShot(0, &dlg, [&] { dlg.reject(); });
        dlg.Choose({"A", "B", "C"}, 0);
        QTimer::singleShot(0, &dlg, [&] {
            auto* list = dlg.findChild<QListWidget*>("ListBox1");
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->item(0)->text(), QString("D"));
            dlg.accept();
        });
        QCOMPARE(dlg.Choose({"D", "E"}, 1).value_or(-1), 1);
    }

    // --- The preview grid -----------------------------------------------------------------------

    void gridHasAnIdColumnAndOneColumnPerSheetColumn() {
        // CellText takes (column, row) but index takes (row, column); with six sheet columns plus
        // the id column this gives 7 columns, and the header plus three data rows gives 4 rows.
        Preview p(kCsv, {});
        QCOMPARE(p.model->columnCount(), 7);
        QCOMPARE(p.model->rowCount(), 4);
        QCOMPARE(p.model->CellText(0, 0), QString("id"));
        QCOMPARE(p.model->CellText(0, 1), QString("1"));
        QCOMPARE(p.model->CellText(0, 2), QString("2"));
        QCOMPARE(p.model->CellText(0, 3), QString("3"));
        QCOMPARE(p.model->CellText(1, 0), QString("a"));
        QCOMPARE(p.model->CellText(6, 0), QString("y"));
        QCOMPARE(p.model->CellText(4, 2), QString("-1"));
        // Row 2, column 6 is y in the second data row, whose value is 2.
        QCOMPARE(p.model->data(p.model->index(2, 6)).toString(), QString("2"));
    }

    void emptyAndTextDataCellsAreMarked() {
        Preview p(kCsv, {});
        // Column b's empty cell in data row 2 is shown as "?" and marked as a non-number.
        QCOMPARE(p.model->CellText(5, 2), QString("?"));
        QCOMPARE(p.model->styleFor(5, 2), kNotANumber);
        QCOMPARE(p.model->CellText(3, 1), QString("x"));
        QCOMPARE(p.model->styleFor(3, 1), kNotANumber);
        // Header cells are names, never marked as non-numbers.
        for (int col = 0; col < 7; ++col) QVERIFY(!p.model->styleFor(col, 0).background.isValid());
        QCOMPARE(p.model->styleFor(0, 0), kPlain);
        QCOMPARE(p.model->styleFor(0, 3), kPlain);
    }

    // An unusable column is grey italic from its header down, but a non-number cell inside it
    // keeps its red marking, as with "x" at (3, 1).
    void unusableColumnsAreGreyItalic() {
        Preview p(kCsv, {});
        QCOMPARE(p.model->styleFor(2, 0), kUnusable);  // constant column c
        QCOMPARE(p.model->styleFor(2, 1), kUnusable);
        QCOMPARE(p.model->styleFor(2, 3), kUnusable);
        // Column t is unusable because of its "x"; the 4 below it is still shown grey.
        QCOMPARE(p.model->styleFor(3, 2), kUnusable);  // a number in the text column
        QCOMPARE(p.model->styleFor(5, 1), kUnusable);
        QCOMPARE(p.model->styleFor(1, 1), kPlain);
        QCOMPARE(p.model->styleFor(6, 1), kPlain);
    }

    // In kCsv the usable columns are a, w and y, so these choices make a a predictor, y the
    // response and w (grid column 4) the weights.
    void chosenColumnsTakeTheirColours() {
        // List positions: 0 = a, 1 = w, 2 = y.
        Preview p(kCsv, Choices({1, 0, 0}, 2, 1));
        QCOMPARE(p.model->styleFor(1, 0), kX);
        QCOMPARE(p.model->styleFor(1, 2), kX);
        QCOMPARE(p.model->styleFor(6, 0), kY);
        QCOMPARE(p.model->styleFor(6, 3), kY);
        QCOMPARE(p.model->styleFor(4, 0), kWeight);
        QCOMPARE(p.model->styleFor(4, 1), kWeight);
        QCOMPARE(p.model->styleFor(4, 3), kWeight);
        // The -1 in w's second data row takes the negative-weight style instead of the weight
        // colour.
        QCOMPARE(p.model->styleFor(4, 2), kNegativeWeight);
    }

    void aPredictorThatIsAlsoTheWeightsIsPurple() {
        // When w is both checked as a predictor and chosen as the weights, the weight style wins;
        // a keeps its predictor style.
        Preview p(kCsv, Choices({1, 1, 0}, 2, 1));
        QCOMPARE(p.model->styleFor(4, 1), kWeight);
        QCOMPARE(p.model->styleFor(4, 2), kNegativeWeight);
        QCOMPARE(p.model->styleFor(1, 1), kX);
    }

    void negativeWeightsWithoutWeightsChosenAreNotMarked() {
        // With no weights chosen, the -1 in w takes the predictor style and no negative marking.
        Preview p(kCsv, Choices({0, 1, 0}, 2, -1));
        QCOMPARE(p.model->styleFor(4, 2), kX);
    }

    void stylesReachTheViewThroughTheRoles() {
        Preview p(kCsv, Choices({1, 0, 0}, 2, 1));
        // Row 2, column 4 is the -1 weight; row 2, column 5 is b's empty cell; row 1, column 0 is
        // the id 1, which has no styling.
        const QModelIndex negative = p.model->index(2, 4);
        QCOMPARE(p.model->data(negative, Qt::BackgroundRole).value<QColor>(), kRed);
        QCOMPARE(p.model->data(negative, Qt::ForegroundRole).value<QColor>(), kWhite);
        const QFont bold = p.model->data(negative, Qt::FontRole).value<QFont>();
        QVERIFY(bold.bold());
        QVERIFY(!bold.italic());
        const QModelIndex empty = p.model->index(2, 5);
        QCOMPARE(p.model->data(empty).toString(), QString("?"));
        const QFont marked = p.model->data(empty, Qt::FontRole).value<QFont>();
        QVERIFY(marked.bold());
        QVERIFY(marked.italic());
        const QModelIndex plain = p.model->index(1, 0);
        // An unstyled cell returns invalid variants, so the view's own defaults apply.
        QVERIFY(!p.model->data(plain, Qt::BackgroundRole).isValid());
        QVERIFY(!p.model->data(plain, Qt::ForegroundRole).isValid());
        QVERIFY(!p.model->data(plain, Qt::FontRole).isValid());
    }

    void textsConvertWithTheUsersDecimalSeparator() {
        // With ',' as the decimal separator the usable columns are a and b, so weightIndex 0
        // selects a and yIndex 1 selects b; column t is unusable because it holds "x".
        Preview comma("a;b;t\n1,5;2;x\n-2,5;3;2.5\n4;5;2,5\n", Choices({0, 0}, 1, 0), ';', ',');
        QCOMPARE(comma.model->CellText(1, 2), QString("-2,5"));
        QCOMPARE(comma.model->styleFor(1, 2), kNegativeWeight);
        QCOMPARE(comma.model->styleFor(1, 1), kWeight);
        // Column 3 is t; "2.5" is not a number under a comma separator, while "2,5" in the next
        // row is.
        QCOMPARE(comma.model->styleFor(3, 2), kNotANumber);  // "2.5" is text here
        QCOMPARE(comma.model->styleFor(3, 3), kUnusable);    // "2,5" reads as a number

        // Under '.' the quoted "2,5" stays one cell and is read as text, so the results are
        // reversed.
        Preview dot("a,b,t\n1,2,x\n2,3,\"2,5\"\n4,5,2.5\n", {});
        QCOMPARE(dot.model->styleFor(3, 2), kNotANumber);
        QCOMPARE(dot.model->styleFor(3, 3), kUnusable);
    }

    // SheetPreview builds its own model from the session, sheet and choices, and its grid shows
    // that model.
    void previewWindowHoldsTheGridAndCloses() {
        Preview p(kCsv, {});
        SheetPreview preview(p.session, p.sheet, Choices({1, 0, 0}, 2, 1));
        QCOMPARE(preview.objectName(), QString("OpenFrmData"));
        QCOMPARE(preview.windowTitle(), QString("View Data"));
        QVERIFY(preview.findChild<QWidget*>("Panel1"));
        auto* close = preview.findChild<QAbstractButton*>("SpeedButton3");
        QVERIFY(close);
        QCOMPARE(close->text(), QString("Close"));
        QCOMPARE(close->toolTip(), QString("Close"));
        auto* grid = preview.findChild<QTableView*>("StringGrid1");
        QVERIFY(grid);
        QCOMPARE(grid->model(), static_cast<QAbstractItemModel*>(preview.Model()));
        // Both headers are hidden because the model's row 0 and id column already act as headers.
        QVERIFY(grid->horizontalHeader()->isHidden());
        QVERIFY(grid->verticalHeader()->isHidden());
        QCOMPARE(grid->horizontalHeader()->defaultSectionSize(), 100);
        QCOMPARE(preview.Model()->columnCount(), 7);
        QCOMPARE(preview.Model()->styleFor(1, 1), kX);

        bool shown = false;
        // The check runs inside the event loop that exec starts, so it sees the window shown, then
        // closes it through the Close button so that exec returns.
        QTimer::singleShot(0, &preview, [&] {
            shown = preview.isVisible();
            close->click();
        });
        preview.exec();
        QVERIFY(shown);
        QVERIFY(!preview.isVisible());
    }
};

// Runs every private slot as a test under an application object, which the dialog and grid tests
// need.
QTEST_MAIN(SheetPreviewTest)
#include "sheet_preview_test.moc"
