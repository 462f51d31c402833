#include "app/grid_export.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QTableWidget>
#include <stdexcept>

#include "data/message_text.h"
#include "search/text_budget.h"
#include "ui/common/drawn_text.h"
#include "ui/common/grid_clipboard.h"

namespace velmora {

namespace {

// Calls `each` with every item (or header item, perhaps null) a copy of `grid` reads, and its
// column.
template <class Each>
void ForEachCopiedItem(const QTableWidget* grid, bool titleRow, bool firstColumn, Each each) {
    const int columns = grid->columnCount();
    auto wanted = [&](int c) { return !grid->isColumnHidden(c) && (firstColumn || c > 0); };
    if (titleRow)
        for (int c = 0; c < columns; ++c)
            if (wanted(c)) each(grid->horizontalHeaderItem(c), c);
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < columns; ++c)
            if (wanted(c)) each(grid->item(r, c), c);
}

size_t shownBytes(const QTableWidgetItem* item) {
    return item ? static_cast<size_t>(item->text().toUtf8().size()) : 0;
}

}  // namespace

GridRows GridCellTexts(const QTableWidget* grid, bool titleRow, bool firstColumn,
                       const WholeCells& whole, bool saving) {
    size_t bytes = 0;
    ForEachCopiedItem(grid, titleRow, firstColumn, [&](const QTableWidgetItem* item, int c) {
        const QVariant source = DrawnSource(item);
        std::optional<size_t> n;
        if (source.isValid() && whole.measure) n = whole.measure(source, c);
        bytes = AddBytes(bytes, n ? *n : shownBytes(item));
    });
    CheckCopySize(bytes, saving);

    auto text = [&whole](const QTableWidgetItem* item, int c) {
        const QVariant source = DrawnSource(item);
        std::optional<std::string> made;
        if (source.isValid() && whole.make) made = whole.make(source, c);
        if (made) return std::move(*made);
        return item ? item->text().toStdString() : std::string();
    };
    GridRows rows;
    const int columns = grid->columnCount();
    auto wanted = [&](int c) { return !grid->isColumnHidden(c) && (firstColumn || c > 0); };
    if (titleRow) {
        std::vector<std::string> titles;
        for (int c = 0; c < columns; ++c)
            if (wanted(c)) titles.push_back(text(grid->horizontalHeaderItem(c), c));
        rows.push_back(std::move(titles));
    }
    for (int r = 0; r < grid->rowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c)
            if (wanted(c)) cells.push_back(text(grid->item(r, c), c));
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
