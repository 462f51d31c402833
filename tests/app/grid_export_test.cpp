// Grid copies and grid files: the clipboard's text and HTML forms and the saved bytes, with the
// delimiter that the dialog's filter and the decimal separator choose.
#include "app/grid_export.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "data/errors.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The column count comes from the first row, and an empty list gives a 0 by 0 grid. The grid owns
// the new items.
void SetCells(QTableWidget& grid, const GridRows& rows) {
    grid.setRowCount(static_cast<int>(rows.size()));
    grid.setColumnCount(rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            grid.setItem(static_cast<int>(r), static_cast<int>(c),
                         new QTableWidgetItem(QString::fromStdString(rows[r][c])));
}

QByteArray Bytes(const QString& path) {
    QFile f(path);
    // An unreadable file gives "<missing>", which no expected content equals.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

}  // namespace

class GridExportTest : public QObject {
    Q_OBJECT

  private slots:
    void reportCopyPutsTextAndHtml() {
        QTableWidget grid;
        // The cells hold a middle dot and the characters <, >, " and &, so the escaping of the
        // HTML form can be checked.
        SetCells(grid, {{"R Square:", "0.9876", ""}, {"a1 \u00B7 x<1>", "\"q\" & r", "x"}});
        RecordingDialogs dialogs;
        // The builder is called by the command itself. Its rows go to the clipboard in both forms.
        CopyGridCommand(nullptr, dialogs, [&] { return GridCellTexts(&grid, false); });
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        // Cells are joined by TABs and each row, the last one too, ends in a newline. An empty
        // last cell leaves a trailing TAB.
        QCOMPARE(data->text(),
                 QString::fromUtf8("R Square:\t0.9876\t\na1 \u00B7 x<1>\t\"q\" & r\tx\n"));
        // In the HTML form <, >, " and & are escaped, and the middle dot is left as it is.
        QCOMPARE(data->html(),
                 QString::fromUtf8("<table>\n<tr><td>R Square:</td><td>0.9876</td><td></td></tr>\n"
                                   "<tr><td>a1 \u00B7 x&lt;1&gt;</td><td>&quot;q&quot; &amp; "
                                   "r</td><td>x</td></tr>\n</table>\n"));
        QCOMPARE(dialogs.Count("error"), 0);
    }

    void emptyCellsCopyAsTabs() {
        QTableWidget grid(2, 3);
        RecordingDialogs dialogs;
        CopyGridCommand(nullptr, dialogs, [&] { return GridCellTexts(&grid, false); });
        // A grid with no items copies as empty cells: two TABs and a newline for each of its two
        // rows.
        QCOMPARE(QApplication::clipboard()->text(), QString("\t\t\n\t\t\n"));
    }

    void aFailureWhileBuildingShowsTheMessageOnly() {
        QApplication::clipboard()->setText("before");
        RecordingDialogs dialogs;
        // The builder throws before anything is produced, so the error message is the only visible
        // result.
        CopyGridCommand(nullptr, dialogs, []() -> GridRows { throw std::runtime_error("x"); });
        QCOMPARE(dialogs.Count("error"), 1);
        QCOMPARE(dialogs.messages[0].text, QString(" Copy to the Clipboard failed!"));
        // The clipboard keeps its earlier text, because the failure comes before it is set.
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    }

    void modelListCellsSkipHiddenColumnsAndOptionallyTheId() {
        QTableWidget grid;
        SetCells(grid, {{"3", "0.5", "0.99", "y = a0 + a1 · x", "a0 = 1, \"R\"", "2.0000000"}});
        grid.setHorizontalHeaderLabels(
            {"id", "RMSE", "Pearson", "Model", "Description of the model", QString()});
        grid.horizontalHeader()->setMinimumSectionSize(0);
        // A column of zero width is still copied. Only the hidden column is left out.
        grid.setColumnWidth(4, 0);
        grid.setColumnHidden(5, true);
        // With true, the header row comes first, so one data row gives two rows.
        const GridRows all = GridCellTexts(&grid, true);
        QCOMPARE(all.size(), size_t(2));
        QCOMPARE(all[0], (std::vector<std::string>{"id", "RMSE", "Pearson", "Model",
                                                   "Description of the model"}));
        QCOMPARE(all[1][4], std::string("a0 = 1, \"R\""));
        // The third argument set to false drops the id column, as the file form does.
        const GridRows file = GridCellTexts(&grid, true, false);
        QCOMPARE(file[0], (std::vector<std::string>{"RMSE", "Pearson", "Model",
                                                    "Description of the model"}));
    }

    void savedBytesFollowFilterAndSeparator() {
        QTemporaryDir dir;
        const GridRows rows = {{"R Square:", "0.9876"}, {"", ""}, {"say \"hi\"", "0,5"}};
        RecordingDialogs dialogs;
        GridSaveDialog save;

        dialogs.fileAnswers.push_back(Chosen(dir.filePath("point.csv"), 1));
        QVERIFY(save.Save(nullptr, dialogs, '.', rows));
        // With '.' as the decimal separator the delimiter is a comma. Text cells are quoted with
        // their quotes doubled, numbers and empty cells are not, and "0,5" is quoted because it
        // holds the delimiter.
        QCOMPARE(Bytes(dir.filePath("point.csv")),
                 QByteArray("\"R Square:\",0.9876\n,\n\"say \"\"hi\"\"\",\"0,5\"\n"));
        const FileDialogRequest& first = dialogs.fileRequests.at(0);
        QCOMPARE(first.filter, QString("CSV file|*.csv|Text file|*.txt"));
        QCOMPARE(first.defaultSuffix, QString("csv"));
        QVERIFY(first.fileName.isEmpty());
        QVERIFY(first.confirmOverwrite);

        dialogs.fileAnswers.push_back(Chosen(dir.filePath("comma.csv"), 1));
        QVERIFY(save.Save(nullptr, dialogs, ',', rows));
        // With ',' as the decimal separator the delimiter becomes ';', so "0,5" needs no quotes,
        // while text cells are still quoted.
        QCOMPARE(Bytes(dir.filePath("comma.csv")),
                 QByteArray("\"R Square:\";0.9876\n;\n\"say \"\"hi\"\"\";0,5\n"));

        // The text filter writes TABs whatever the typed name; the next dialog starts there.
        dialogs.fileAnswers.push_back(Chosen(dir.filePath("typed.csv"), 2));
        QVERIFY(save.Save(nullptr, dialogs, '.', rows));
        QCOMPARE(Bytes(dir.filePath("typed.csv")),
                 QByteArray("\"R Square:\"\t0.9876\n\t\n\"say \"\"hi\"\"\"\t0,5\n"));
        // An empty answer cancels: Save returns false, and the next dialog starts at the filter
        // used last.
        dialogs.fileAnswers.push_back({});
        QVERIFY(!save.Save(nullptr, dialogs, '.', rows));
        QCOMPARE(dialogs.fileRequests.back().filterIndex, 2);

        // Another decimal separator with the CSV filter: nothing is written, nothing said.
        dialogs.fileAnswers.push_back(Chosen(dir.filePath("other.csv"), 1));
        // With a decimal separator that is neither '.' nor ',', the CSV filter writes no file and
        // shows no message.
        QVERIFY(!save.Save(nullptr, dialogs, '\'', rows));
        QVERIFY(!QFile::exists(dir.filePath("other.csv")));
        QCOMPARE(dialogs.messages.size(), size_t(0));
    }

    void aFailedSaveKeepsThePreviousFile() {
        // The chosen name is a folder holding the user's file: the rename onto it fails (also
        // for root), and what was there stays as it was.
        QTemporaryDir dir;
        const QString path = dir.filePath("taken.csv");
        QVERIFY(QDir().mkpath(path));
        const QString inner = path + "/old.csv";
        {
            QFile f(inner);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\n");
        }
        RecordingDialogs dialogs;
        GridSaveDialog save;
        dialogs.fileAnswers.push_back(Chosen(path, 1));
        // The failure surfaces as a FileWriteError thrown from Save.
        QVERIFY_THROWS_EXCEPTION(FileWriteError, save.Save(nullptr, dialogs, '.', {{"new"}}));
        QCOMPARE(Bytes(inner), QByteArray("old\n"));
        // Only files are counted, so the folder does not count, and any temporary file from the
        // failed save would show here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);  // no temp left
    }
};

// QTEST_MAIN builds the QApplication that the clipboard needs. The moc include is needed because
// the Q_OBJECT class is defined in this file.
QTEST_MAIN(GridExportTest)
#include "grid_export_test.moc"
