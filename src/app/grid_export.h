// Copying a result grid to the clipboard and saving it as a delimited file: the cell texts whole
// (a cell that draws a piece of a long name keeps the whole), the clipboard's text and HTML forms,
// and the save dialog with its delimiter rule.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>

#include "data/errors.h"
#include "export/delimited_text.h"
#include "ui/common/dialogs.h"

class QTableWidget;
class QWidget;

namespace velmora {

struct Session;

// How a grid makes the whole texts of the items that recorded a source (DrawnSource), given the
// source and the item's column: `measure` counts the bytes without making the text, `make` makes
// it; either gives nothing for a source that no longer names anything, and the item's own text
// stands then.
// `session`, when given, is what the texts are made of: a file's measure then makes them with the
// names as marks (NamesAsMarks), so that a long name's quotes count without the text being made.
struct WholeCells {
    std::function<std::optional<size_t>(const QVariant& source, int column)> measure;
    std::function<std::optional<std::string>(const QVariant& source, int column)> make;
    Session* session = nullptr;
};

// The texts of every row of `grid`, hidden columns left out, whole: an item that draws a piece
// has its text made by `whole`. With `titleRow` the header titles come first (the model list
// carries its titles in the header); `firstColumn` false leaves out column 0 (the model list's
// id, which its file does not hold). The text they make is measured first (CopiedGridBytes: the
// clipboard's text, or with `saving` the file with `delimiter`): past CopyLimitBytes() nothing is
// made and CopyTooLargeError says so (its words those of a save with `saving`).
GridRows GridCellTexts(const QTableWidget* grid, bool titleRow, bool firstColumn = true,
                       const WholeCells& whole = {}, bool saving = false, char delimiter = '\t');

// The bytes of the clipboard's plain text of GridCellTexts(grid, titleRow, firstColumn, whole)
// or, with a delimiter, of its delimited file, counted without making the whole texts.
size_t CopiedGridBytes(const QTableWidget* grid, bool titleRow, bool firstColumn,
                       const WholeCells& whole, std::optional<char> fileDelimiter);

// Puts both clipboard forms of `rows` on the clipboard at once.
void PutGridOnClipboard(const GridRows& rows);

// The Copy commands of the grids: the texts are built by `rows`; a refusal (UserError) shows its
// own words, any other exception while they are built " Copy to the Clipboard failed!", and
// nothing is copied. Qt's clipboard reports no failure of its own.
template <class BuildRows>
void CopyGridCommand(QWidget* parent, Dialogs& dialogs, BuildRows rows);

// The save dialog shared by the grid Save commands ("CSV file|*.csv|Text file|*.txt", ".csv"
// appended, overwrite asked, the name empty each time, the filter left from the last save).
class GridSaveDialog {
  public:
    // Asks for a file; with the text filter writes `rows` TAB-delimited, otherwise with the CSV
    // delimiter of `decimalSep` (nothing at all for a separator other than "," and "."). The
    // file is written to a temporary file and renamed into place; a failure throws
    // FileWriteError with the reason and leaves an existing file as it was. Returns whether a file
    // was written.
    bool Save(QWidget* parent, Dialogs& dialogs, char decimalSep, const GridRows& rows);
    // The same with the rows made by `rows` once the file, and so the delimiter, is chosen: it may
    // measure them first and refuse (CopyTooLargeError), and then nothing is written.
    bool SaveWith(QWidget* parent, Dialogs& dialogs, char decimalSep,
                  const std::function<GridRows(char delimiter)>& rows);

    int FilterIndex() const { return filterIndex_; }

  private:
    int filterIndex_ = 1;
};

inline constexpr const char* kCopyFailed = " Copy to the Clipboard failed!";

template <class BuildRows>
void CopyGridCommand(QWidget* parent, Dialogs& dialogs, BuildRows rows) {
    GridRows cells;
    try {
        cells = rows();
    } catch (const UserError& e) {
        dialogs.Error(parent, QString::fromStdString(e.what()));
        return;
    } catch (...) {
        dialogs.Error(parent, kCopyFailed);
        return;
    }
    PutGridOnClipboard(cells);
}

}  // namespace velmora
