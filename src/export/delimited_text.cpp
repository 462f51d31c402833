#include "export/delimited_text.h"

namespace velmora {

std::string DelimitedField(std::string_view cell, char delimiter) {
    bool quote = false;
    for (char c : cell)
        if (static_cast<unsigned char>(c) < 33 || c == '"' || c == delimiter) quote = true;
    if (!quote) return std::string(cell);
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string DelimitedText(const GridRows& rows, char delimiter) {
    std::string out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c) out += delimiter;
            out += DelimitedField(row[c], delimiter);
        }
        out += '\n';
    }
    return out;
}

std::optional<char> CsvDelimiter(char decimalSep) {
    if (decimalSep == ',') return ';';
    if (decimalSep == '.') return ',';
    return std::nullopt;
}

std::string GridClipboardText(const GridRows& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c) out += '\t';
            out += row[c];
        }
        out += '\n';
    }
    return out;
}

std::string GridClipboardHtml(const GridRows& rows) {
    std::string out = "<table>\n";
    for (const auto& row : rows) {
        out += "<tr>";
        for (const std::string& cell : row) {
            out += "<td>";
            for (size_t i = 0; i < cell.size(); ++i) {
                const char c = cell[i];
                switch (c) {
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
                        if (i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
                        break;
                    case '\n':
                        out += "<br>";
                        break;
                    default:
                        out += c;
                }
            }
            out += "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

}  // namespace velmora
