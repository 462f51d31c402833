#include "app/grid_export.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QTableWidget>
#include <stdexcept>

#include "ui/common/drawn_text.h"
#include "ui/common/grid_clipboard.h"

namespace velmora {

GridRows GridCellTexts(const QTableWidget* grid, bool titleRow, bool firstColumn) {
    GridRows rows;
    const int columns = grid->columnCount();
    auto wanted = [&](int c) { return !grid->isColumnHidden(c) && (firstColumn || c > 0); };
    if (titleRow) {
        std::vector<std::string> titles;
        for (int c = 0; c < columns; ++c) {
            if (!wanted(c)) continue;
            const QTableWidgetItem* h = grid->horizontalHeaderItem(c);
            titles.push_back(WholeText(h).toStdString());
        }
        rows.push_back(std::move(titles));
    }
    for (int r = 0; r < grid->rowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c) {
            if (!wanted(c)) continue;
            const QTableWidgetItem* item = grid->item(r, c);
            cells.push_back(WholeText(item).toStdString());
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

void PutGridOnClipboard(const GridRows& rows) {
    QApplication::clipboard()->setMimeData(GridMimeData(GridOf(rows)).release());
}

bool GridSaveDialog::Save(QWidget* parent, Dialogs& dialogs, char decimalSep,
                          const GridRows& rows) {
    FileDialogRequest request;
    request.title = "Save file as";
    request.filter = "CSV file|*.csv|Text file|*.txt";
    request.filterIndex = filterIndex_;
    request.defaultSuffix = "csv";
    request.fileName.clear();  // every save starts with an empty name
    request.confirmOverwrite = true;
    const FileDialogAnswer answer = dialogs.SaveFileName(parent, request);
    if (!answer.accepted || answer.fileName.isEmpty()) return false;
    filterIndex_ = answer.filterIndex;

    char delimiter = '\t';
    if (answer.filterIndex != 2) {
        const auto csv = CsvDelimiter(decimalSep);
        if (!csv) return false;
        delimiter = *csv;
    }
    SaveDelimitedFile(answer.fileName.toStdString(), GridOf(rows), delimiter);
    return true;
}

}  // namespace velmora
