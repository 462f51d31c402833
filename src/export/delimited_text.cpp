/*
 * Writes a CellGrid as delimited file text, as tab-separated clipboard text or as an HTML table,
 * and measures delimited output before it is written. A CellGrid carries a row count, a column
 * count and a cell callback; GridOf builds one over nested vectors. DelimitedField quotes a cell
 * that holds any byte below 33, a quote or the delimiter, doubling the quotes inside. FieldMeasure
 * and DelimitedFieldBytes reproduce that rule from a byte count, a quote count and the set of byte
 * values seen, and GridTextBytes adds the separators and line ends. ExportDelimiter and
 * CsvDelimiter pick the delimiter from the decimal separator.
 */
#include "export/delimited_text.h"

#include <algorithm>

#include "data/atomic_file.h"
#include "data/message_text.h"

namespace velmora {

// cols is the longest row's length; shorter rows read as empty cells. The lambda refers to rows,
// so the vectors must outlive the grid; the GridRows wrappers use the grid only within their own
// call.
CellGrid GridOf(const std::vector<std::vector<std::string>>& rows) {
    CellGrid g;
    g.rows = rows.size();
    for (const auto& r : rows) g.cols = std::max(g.cols, r.size());
    g.cell = [&rows](size_t r, size_t c) {
        return c < rows[r].size() ? rows[r][c] : std::string();
    };
    return g;
}

// Bytes below 33 cover the blank, tab, CR, LF and every other control byte; bytes of 128 and above
// never force quotes.
bool QuotesField(unsigned char c, char delimiter) {
    return c < 33 || c == '"' || c == static_cast<unsigned char>(delimiter);
}

std::string DelimitedField(std::string_view cell, char delimiter) {
    bool quote = false;
    for (char ch : cell) {
        if (QuotesField(static_cast<unsigned char>(ch), delimiter)) {
            quote = true;
            break;
        }
    }
    if (!quote) return std::string(cell);
    std::string out = "\"";
    for (char ch : cell) {
        // Each quote is doubled inside the enclosing quotes: a"b becomes "a""b".
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

// Records the size, the quote count and which byte values appear, so a field measured piece by
// piece gets the same result as the whole field.
void FieldMeasure::Add(std::string_view piece) {
    bytes = AddBytes(bytes, piece.size());
    for (char ch : piece) {
        const auto u = static_cast<unsigned char>(ch);
        held.set(u);
        if (ch == '"') ++quotes;
    }
}

void FieldMeasure::Add(const FieldMeasure& piece) {
    bytes = AddBytes(bytes, piece.bytes);
    quotes = AddBytes(quotes, piece.quotes);
    held |= piece.held;
}

size_t DelimitedFieldBytes(const FieldMeasure& field, char delimiter) {
    // Checks every byte value seen against the same rule DelimitedField uses. For a"b: 3 bytes + 1
    // doubled quote + 2 enclosing quotes = 6, the length of "a""b".
    for (unsigned c = 0; c < 256; ++c)
        if (field.held.test(c) && QuotesField(static_cast<unsigned char>(c), delimiter))
            return AddBytes(field.bytes, AddBytes(field.quotes, 2));
    return field.bytes;
}

// For example, 2 rows of 3 cells holding 10 field bytes give 10 + 2·3 = 16.
size_t GridTextBytes(size_t rows, size_t cols, size_t fieldBytes) {
    // Per row, a separator between two cells and a line feed after the last: as many as cells,
    // and one for a row without cells.
    return AddBytes(fieldBytes, MulBytes(rows, std::max<size_t>(cols, 1)));
}

std::string DelimitedText(const CellGrid& grid, char delimiter) {
    std::string out;
    for (size_t r = 0; r < grid.rows; ++r) {
        for (size_t c = 0; c < grid.cols; ++c) {
            // A delimiter goes before every cell but the first, and each row, including the last,
            // ends in a line feed.
            if (c) out += delimiter;
            out += DelimitedField(grid.cell(r, c), delimiter);
        }
        out += '\n';
    }
    return out;
}

char ExportDelimiter(bool textFileChosen, char decimalSep) {
    // A chosen text file always gets tabs. Otherwise a ',' decimal separator gives ';' and '.'
    // gives ','; any other separator gives '\0', which CsvDelimiter turns into no delimiter.
    if (textFileChosen) return '\t';
    if (decimalSep == ',') return ';';
    if (decimalSep == '.') return ',';
    return '\0';
}

void SaveDelimitedFile(const std::string& path, const CellGrid& grid, char delimiter) {
    // The whole text is built in memory and handed to WriteFileAtomically in one call.
    WriteFileAtomically(path, DelimitedText(grid, delimiter));
}

std::string ClipboardText(const CellGrid& grid) {
    std::string out;
    for (size_t r = 0; r < grid.rows; ++r) {
        for (size_t c = 0; c < grid.cols; ++c) {
            if (c) out += '\t';
            // Cells go in as they are, without quoting.
            out += grid.cell(r, c);
        }
        out += '\n';
    }
    return out;
}

std::string ClipboardHtml(const CellGrid& grid) {
    std::string out = "<table>\n";
    for (size_t r = 0; r < grid.rows; ++r) {
        out += "<tr>";
        for (size_t c = 0; c < grid.cols; ++c) {
            out += "<td>";
            const std::string text = grid.cell(r, c);
            for (size_t i = 0; i < text.size(); ++i) {
                const char ch = text[i];
                switch (ch) {
                    case '"':
                        out += "&quot;";
                        break;
                    case '&':
                        out += "&amp;";
                        break;
                    case '<':
                        out += "&lt;";
                        break;
                    case '>':
                        out += "&gt;";
                        break;
                    // A CR LF pair gives a single <br>, and a lone CR or LF gives one each:
                    // "a\r\nb" becomes "a<br>b".
                    case '\r':
                        out += "<br>";
                        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                        break;
                    case '\n':
                        out += "<br>";
                        break;
                    default:
                        out += ch;
                }
            }
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</table>\n";
    return out;
}

std::string DelimitedText(const GridRows& rows, char delimiter) {
    return DelimitedText(GridOf(rows), delimiter);
}

std::string GridClipboardText(const GridRows& rows) { return ClipboardText(GridOf(rows)); }

std::string GridClipboardHtml(const GridRows& rows) { return ClipboardHtml(GridOf(rows)); }

std::optional<char> CsvDelimiter(char decimalSep) {
    const char d = ExportDelimiter(false, decimalSep);
    if (d == '\0') return std::nullopt;
    return d;
}

}  // namespace velmora
