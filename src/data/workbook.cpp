#include "data/workbook.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "data/errors.h"
#include "export/number_text.h"

namespace velmora {

int32_t Worksheet::LastUsedRow() const {
    for (int32_t r = static_cast<int32_t>(rows_.size()) - 1; r >= 0; --r)
        for (const Cell& c : rows_[static_cast<size_t>(r)])
            if (c.type != CellType::Empty) return r;
    return -1;
}

int32_t Worksheet::LastUsedCol() const {
    int32_t last = -1;
    for (const auto& row : rows_)
        for (int32_t c = static_cast<int32_t>(row.size()) - 1; c > last; --c)
            if (row[static_cast<size_t>(c)].type != CellType::Empty) {
                last = c;
                break;
            }
    return last;
}

const Cell* Worksheet::CellAt(int32_t row, int32_t col) const {
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= rows_.size()) return nullptr;
    const auto& r = rows_[static_cast<size_t>(row)];
    if (static_cast<size_t>(col) >= r.size()) return nullptr;
    return &r[static_cast<size_t>(col)];
}

Cell& Worksheet::CellRef(int32_t row, int32_t col) {
    if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
    auto& r = rows_[static_cast<size_t>(row)];
    if (static_cast<size_t>(col) >= r.size()) r.resize(static_cast<size_t>(col) + 1);
    return r[static_cast<size_t>(col)];
}

std::string Worksheet::CellText(int32_t row, int32_t col) const {
    const Cell* c = CellAt(row, col);
    return c ? c->text : std::string();
}

double Worksheet::NumericValue(int32_t row, int32_t col) const {
    const Cell* c = CellAt(row, col);
    if (!c) return std::numeric_limits<double>::quiet_NaN();
    switch (c->type) {
        case CellType::Number:
        case CellType::Boolean:
        case CellType::DateTime:
            return c->number;
        default:
            return std::numeric_limits<double>::quiet_NaN();
    }
}

bool Worksheet::ReadNumber(int32_t row, int32_t col, double& value, char decimalSep) const {
    const Cell* c = CellAt(row, col);
    if (!c) return false;
    switch (c->type) {
        case CellType::Number:
        case CellType::Boolean:
        case CellType::DateTime:
            value = c->number;
            return true;
        case CellType::Text:
            return ParseNumber(c->text, decimalSep, value);
        default:
            return false;
    }
}

void Worksheet::WriteText(int32_t row, int32_t col, const std::string& text) {
    Cell& c = CellRef(row, col);
    c.type = text.empty() ? CellType::Empty : CellType::Text;
    c.number = 0;
    c.text = text;
}

void Worksheet::InsertEmptyFirstRow() { rows_.insert(rows_.begin(), std::vector<Cell>()); }

bool ParseNumber(const std::string& text, char decimalSep, double& value) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (b == e) return false;
    // Check the shape first: from_chars would also take "inf", "nan" and hexadecimal forms.
    std::string s;
    s.reserve(e - b);
    size_t i = b;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-') s.push_back('-');
        ++i;
    }
    size_t digits = 0;
    while (i < e && text[i] >= '0' && text[i] <= '9') s.push_back(text[i++]), ++digits;
    if (i < e && text[i] == decimalSep) {
        s.push_back('.');
        ++i;
        while (i < e && text[i] >= '0' && text[i] <= '9') s.push_back(text[i++]), ++digits;
    }
    if (digits == 0) return false;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        s.push_back('e');
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) s.push_back(text[i++]);
        size_t expDigits = 0;
        while (i < e && text[i] >= '0' && text[i] <= '9') s.push_back(text[i++]), ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != e) return false;
    double v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity, underflow zero, as a user would expect of a huge exponent.
        v = std::strtod(s.c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return false;
    }
    value = v;
    return true;
}

Workbook ReadDelimitedText(const std::string& content, char delimiter, char decimalSep,
                           const std::string& sheetName) {
    Workbook book;
    book.Sheets.emplace_back(sheetName);
    Worksheet& sheet = book.Sheets.back();

    size_t i = 0;
    const size_t n = content.size();
    if (n >= 3 && static_cast<unsigned char>(content[0]) == 0xEF &&
        static_cast<unsigned char>(content[1]) == 0xBB &&
        static_cast<unsigned char>(content[2]) == 0xBF)
        i = 3;

    int32_t row = 0, col = 0;
    std::string field;
    bool quoted = false;
    auto store = [&]() {
        if (!field.empty() || quoted) {
            double v;
            if (!field.empty() && ParseNumber(field, decimalSep, v)) {
                Cell& c = sheet.CellRef(row, col);
                c.type = CellType::Number;
                c.number = v;
                c.text = FormatGeneral(v, 15, decimalSep);
            } else if (!field.empty()) {
                Cell& c = sheet.CellRef(row, col);
                c.type = CellType::Text;
                c.text = field;
            }
        }
        field.clear();
        quoted = false;
    };
    bool atFieldStart = true;
    while (i < n) {
        const char ch = content[i];
        if (atFieldStart && ch == '"') {
            // Quoted field: doubled quotes stand for one; delimiters and line ends are text.
            quoted = true;
            ++i;
            while (i < n) {
                if (content[i] == '"') {
                    if (i + 1 < n && content[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.push_back(content[i++]);
            }
            atFieldStart = false;
            continue;
        }
        if (ch == delimiter) {
            store();
            ++col;
            atFieldStart = true;
            ++i;
        } else if (ch == '\r' || ch == '\n') {
            store();
            ++row;
            col = 0;
            atFieldStart = true;
            i += (ch == '\r' && i + 1 < n && content[i + 1] == '\n') ? 2 : 1;
        } else {
            field.push_back(ch);
            atFieldStart = false;
            ++i;
        }
    }
    store();
    return book;
}

Workbook ReadDelimitedFile(const std::string& path, char delimiter, char decimalSep) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UserError("Cannot open the file " + path);
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw UserError("Cannot read the file " + path);
    return ReadDelimitedText(buf.str(), delimiter, decimalSep);
}

Workbook ReadDataFile(const std::string& path, char decimalSep) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    const std::string ext =
        (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            ? ""
            : path.substr(dot);
    if (ext == ".csv") {
        if (decimalSep == ',') return ReadDelimitedFile(path, ';', ',');
        if (decimalSep == '.') return ReadDelimitedFile(path, ',', '.');
    } else if (ext == ".txt") {
        return ReadDelimitedFile(path, '\t', '.');
    }
    throw UserError("Error reading data from file.");
}

}  // namespace velmora
