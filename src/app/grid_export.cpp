/*
 * Turns a QTableWidget's visible cells into rows of text for the clipboard or a delimited file,
 * and measures that text before any of it is made. CopiedGridBytes visits the same cells as
 * GridCellTexts, with the same rule for hidden columns and column 0. It counts each cell from the
 * WholeCells measure or from the shown text, and for a file it counts delimited fields, handing
 * whole texts to WholeFieldBytes. GridCellTexts checks that count with CheckCopySize before making
 * each cell from whole.make or the item's text. GridSaveDialog picks the file and delimiter and
 * writes the rows with SaveDelimitedFile.
 */
#include "app/grid_export.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QTableWidget>
#include <stdexcept>

#include "data/message_text.h"
#include "export/marked_text.h"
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
    // A column is read only when it is not hidden; column 0 is read only with firstColumn.
    auto wanted = [&](int c) { return !grid->isColumnHidden(c) && (firstColumn || c > 0); };
    if (titleRow)
        for (int c = 0; c < columns; ++c)
            if (wanted(c)) each(grid->horizontalHeaderItem(c), c);
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < columns; ++c)
            if (wanted(c)) each(grid->item(r, c), c);
}

// The UTF-8 size of the shown text; a null item counts as zero bytes.
size_t shownBytes(const QTableWidgetItem* item) {
    return item ? static_cast<size_t>(item->text().toUtf8().size()) : 0;
}

// A null item gives an empty measure, that is, an empty field.
FieldMeasure shownMeasure(const QTableWidgetItem* item) {
    FieldMeasure f;
    if (item) {
        const QByteArray text = item->text().toUtf8();
        f.Add(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    }
    return f;
}

// An item whose whole text is made from its source, and the bytes counted for that text.
struct WholeItem {
    const QTableWidgetItem* item;
    QVariant source;
    int column;
    // The byte count that whole.measure gave for the text. WholeFieldBytes compares it with the
    // marked form to detect text that only looks like marks.
    size_t bytes;
};

// The fields of the whole texts of `items` in a file with `delimiter`. Each text is made with the
// names as marks and measured with the names' own measures, so a name of a million characters in
// ten thousand rows is read once. A text whose marked form does not come to its counted bytes (it
// holds what reads as a mark) is made whole and measured as it stands.
size_t WholeFieldBytes(const std::vector<WholeItem>& items, const WholeCells& whole,
                       char delimiter) {
    size_t fields = 0;
    std::vector<const WholeItem*> asTheyStand;
    // Without a session there are no marks, so every item is made whole and measured as it stands.
    if (whole.session) {
        const Marks marks(*whole.session);
        const NamesAsMarks marked(*whole.session, marks);
        const std::vector<std::string>& names = marked.Names();
        std::vector<std::optional<FieldMeasure>> nameMeasures(names.size());
        for (const WholeItem& w : items) {
            const std::optional<std::string> shape = whole.make(w.source, w.column);
            FieldMeasure f;
            if (shape)
                marks.Split(
                    *shape, names.size(), [&](std::string_view run) { f.Add(run); },
                    [&](size_t i) {
                        // A name's measure is computed the first time one of its marks is met and
                        // reused after that. This is what keeps a long name repeated over many
                        // rows to a single measurement.
                        if (!nameMeasures[i]) nameMeasures[i].emplace().Add(names[i]);
                        f.Add(*nameMeasures[i]);
                    });
            // If the marked form does not come to the counted bytes, the text held something that
            // read as a mark. Such an item is measured again below from its full text.
            if (shape && f.bytes == w.bytes)
                fields = AddBytes(fields, DelimitedFieldBytes(f, delimiter));
            else
                asTheyStand.push_back(&w);
        }
    } else {
        for (const WholeItem& w : items) asTheyStand.push_back(&w);
    }
    for (const WholeItem* w : asTheyStand) {
        const std::optional<std::string> text = whole.make(w->source, w->column);
        FieldMeasure f;
        // When make gives nothing because the source no longer names anything, the item's shown
        // text is what gets measured.
        if (text)
            f.Add(*text);
        else
            f = shownMeasure(w->item);
        fields = AddBytes(fields, DelimitedFieldBytes(f, delimiter));
    }
    return fields;
}

}  // namespace

size_t CopiedGridBytes(const QTableWidget* grid, bool titleRow, bool firstColumn,
                       const WholeCells& whole, std::optional<char> fileDelimiter) {
    size_t fields = 0;
    std::vector<WholeItem> wholeItems;
    ForEachCopiedItem(grid, titleRow, firstColumn, [&](const QTableWidgetItem* item, int c) {
        const QVariant source = DrawnSource(item);
        std::optional<size_t> n;
        if (source.isValid() && whole.measure) n = whole.measure(source, c);
        // Without a file delimiter the count is for clipboard text: the measured whole size, or
        // the shown text's bytes. With a delimiter, a measured item goes to WholeFieldBytes only
        // when make exists; otherwise its shown text is counted.
        if (!fileDelimiter)
            fields = AddBytes(fields, n ? *n : shownBytes(item));
        else if (n && whole.make)
            wholeItems.push_back({item, source, c, *n});
        else
            fields = AddBytes(fields, DelimitedFieldBytes(shownMeasure(item), *fileDelimiter));
    });
    if (fileDelimiter)
        fields = AddBytes(fields, WholeFieldBytes(wholeItems, whole, *fileDelimiter));
    // The column count uses the same rule as ForEachCopiedItem, so the counted grid has the shape
    // that GridCellTexts builds.
    size_t columns = 0;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (!grid->isColumnHidden(c) && (firstColumn || c > 0)) ++columns;
    const size_t rows = static_cast<size_t>(grid->rowCount()) + (titleRow ? 1 : 0);
    return GridTextBytes(rows, columns, fields);
}

GridRows GridCellTexts(const QTableWidget* grid, bool titleRow, bool firstColumn,
                       const WholeCells& whole, bool saving, char delimiter) {
    // The size is checked before any text is made, so an oversize grid costs no memory for the
    // texts. The saving flag selects both the delimited count and the wording of the refusal.
    CheckCopySize(CopiedGridBytes(grid, titleRow, firstColumn, whole,
                                  saving ? std::optional<char>(delimiter) : std::nullopt),
                  saving);

    auto text = [&whole](const QTableWidgetItem* item, int c) {
        const QVariant source = DrawnSource(item);
        std::optional<std::string> made;
        if (source.isValid() && whole.make) made = whole.make(source, c);
        // A made text wins; otherwise the item's text is used, and a null item gives an empty
        // string.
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
    // The clipboard takes ownership of the released mime data, which carries both text forms.
    QApplication::clipboard()->setMimeData(GridMimeData(GridOf(rows)).release());
}

bool GridSaveDialog::Save(QWidget* parent, Dialogs& dialogs, char decimalSep,
                          const GridRows& rows) {
    // The rows are already built, so the delimiter chosen in the dialog does not change them.
    return SaveWith(parent, dialogs, decimalSep, [&rows](char) { return rows; });
}

bool GridSaveDialog::SaveWith(QWidget* parent, Dialogs& dialogs, char decimalSep,
                              const std::function<GridRows(char delimiter)>& rows) {
    FileDialogRequest request;
    request.title = "Save file as";
    request.filter = "CSV file|*.csv|Text file|*.txt";
    request.filterIndex = filterIndex_;
    request.defaultSuffix = "csv";
    request.fileName.clear();  // every save starts with an empty name
    request.confirmOverwrite = true;
    const FileDialogAnswer answer = dialogs.SaveFileName(parent, request);
    if (!answer.accepted || answer.fileName.isEmpty()) return false;
    // The chosen filter becomes the default for this dialog's next save.
    filterIndex_ = answer.filterIndex;

    char delimiter = '\t';
    // Index 2 is the text filter and uses TAB. Any other index uses the CSV delimiter for the
    // decimal separator, and when there is none the method returns false without writing.
    if (answer.filterIndex != 2) {
        const auto csv = CsvDelimiter(decimalSep);
        if (!csv) return false;
        delimiter = *csv;
    }
    // The rows are built only now that the delimiter is known, so a builder can measure for it and
    // refuse. Exceptions from the builder or from the write pass to the caller.
    SaveDelimitedFile(answer.fileName.toStdString(), GridOf(rows(delimiter)), delimiter);
    return true;
}

}  // namespace velmora
