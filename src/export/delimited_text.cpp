#include "export/delimited_text.h"

#include <algorithm>

#include "data/atomic_file.h"

namespace velmora {

CellGrid GridOf(const std::vector<std::vector<std::string>>& rows) {
    CellGrid g;
    g.rows = rows.size();
    for (const auto& r : rows) g.cols = std::max(g.cols, r.size());
    g.cell = [&rows](size_t r, size_t c) {
        return c < rows[r].size() ? rows[r][c] : std::string();
    };
    return g;
}

std::string DelimitedField(std::string_view cell, char delimiter) {
    bool quote = false;
    for (char ch : cell) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 33 || ch == '"' || ch == delimiter) {
            quote = true;
            break;
        }
    }
    if (!quote) return std::string(cell);
    std::string out = "\"";
    for (char ch : cell) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

std::string DelimitedText(const CellGrid& grid, char delimiter) {
    std::string out;
    for (size_t r = 0; r < grid.rows; ++r) {
        for (size_t c = 0; c < grid.cols; ++c) {
            if (c) out += delimiter;
            out += DelimitedField(grid.cell(r, c), delimiter);
        }
        out += '\n';
    }
    return out;
}

char ExportDelimiter(bool textFileChosen, char decimalSep) {
    if (textFileChosen) return '\t';
    if (decimalSep == ',') return ';';
    if (decimalSep == '.') return ',';
    return '\0';
}

void SaveDelimitedFile(const std::string& path, const CellGrid& grid, char delimiter) {
    WriteFileAtomically(path, DelimitedText(grid, delimiter));
}

std::string ClipboardText(const CellGrid& grid) {
    std::string out;
    for (size_t r = 0; r < grid.rows; ++r) {
        for (size_t c = 0; c < grid.cols; ++c) {
            if (c) out += '\t';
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
