// Grid texts for files and the clipboard: delimited text with a header row, and the plain-text
// and HTML forms that a grid copy puts on the clipboard together.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

using GridRows = std::vector<std::vector<std::string>>;  // [row][column]

// A field as written to a delimited file: enclosed in double quotes, each inner quote doubled,
// when it holds a blank, any other character below code 33, a double quote or the delimiter;
// otherwise as it is.
std::string DelimitedField(std::string_view cell, char delimiter);

// One line per row, fields joined by the delimiter, each line ending in a line feed.
std::string DelimitedText(const GridRows& rows, char delimiter);

// The CSV delimiter that goes with a decimal separator: ";" for ",", "," for "."; none for any
// other separator (then nothing is written).
std::optional<char> CsvDelimiter(char decimalSep);

// Clipboard forms of a grid copy: the cells of a row joined by TAB with a line feed after each
// row; and an HTML table, one row per grid row and one cell per grid cell, with ", &, <, > as
// entities and line breaks as <br>.
std::string GridClipboardText(const GridRows& rows);
std::string GridClipboardHtml(const GridRows& rows);

}  // namespace velmora
