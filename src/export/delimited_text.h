// Grids of cell texts as delimited text files and as clipboard text: one writer and one
// clipboard builder for every grid that can be saved or copied.
#pragma once

#include <bitset>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A grid read cell by cell, so large grids are formatted while they are written and never held
// as a second copy.
struct CellGrid {
    size_t rows = 0;
    size_t cols = 0;
    std::function<std::string(size_t row, size_t col)> cell;
};

// A grid held as rows of texts.
CellGrid GridOf(const std::vector<std::vector<std::string>>& rows);

// A field as the delimited files hold it: enclosed in double quotes, with each inner quote doubled,
// when it holds a blank, any other character below 33, a double quote or the delimiter.
std::string DelimitedField(std::string_view cell, char delimiter);

// Whether the byte `c` puts a field in double quotes (DelimitedField).
bool QuotesField(unsigned char c, char delimiter);

// What a field's form in a file depends on, gathered from the pieces of its text in any order:
// its bytes, its double quotes and which bytes it holds.
struct FieldMeasure {
    size_t bytes = 0;
    size_t quotes = 0;
    std::bitset<256> held;

    void Add(std::string_view piece);
    void Add(const FieldMeasure& piece);
};

// The bytes of DelimitedField of the text measured.
size_t DelimitedFieldBytes(const FieldMeasure& field, char delimiter);

// The bytes of DelimitedText or ClipboardText of a grid of `rows` rows of `cols` cells whose
// fields (as DelimitedFieldBytes gives them, or the cells as they stand) take `fieldBytes`.
size_t GridTextBytes(size_t rows, size_t cols, size_t fieldBytes);

// One line per grid row, fields separated by the delimiter, each line ended by LF.
std::string DelimitedText(const CellGrid& grid, char delimiter);

// The delimiter of a grid export: TAB for the text-file choice; otherwise ";" with a decimal
// comma and "," with a decimal point. '\0' when nothing may be written (any other separator).
char ExportDelimiter(bool textFileChosen, char decimalSep);

// Writes DelimitedText through a temporary file renamed into place (FileWriteError on failure).
void SaveDelimitedFile(const std::string& path, const CellGrid& grid, char delimiter);

// The clipboard's plain text of a grid: TAB between the cells of a row, LF after each row.
std::string ClipboardText(const CellGrid& grid);

// The same cells as an HTML table; the quote, ampersand and angle brackets become entities and a
// line break "<br>".
std::string ClipboardHtml(const CellGrid& grid);

// The same for grids held as rows of texts (rows may differ in length; short rows are padded).
using GridRows = std::vector<std::vector<std::string>>;  // [row][column]
std::string DelimitedText(const GridRows& rows, char delimiter);
std::string GridClipboardText(const GridRows& rows);
std::string GridClipboardHtml(const GridRows& rows);

// The CSV delimiter that goes with a decimal separator: ";" for ",", "," for "."; none for any
// other separator (then nothing is written).
std::optional<char> CsvDelimiter(char decimalSep);

}  // namespace velmora
