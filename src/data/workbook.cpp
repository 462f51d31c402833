#include "data/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "data/errors.h"
#include "data/number_text.h"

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

void Worksheet::SetRow(int32_t row, std::vector<Cell>&& cells) {
    if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
    rows_[static_cast<size_t>(row)] = std::move(cells);
}

std::string Worksheet::CellText(int32_t row, int32_t col) const {
    const Cell* c = CellAt(row, col);
    if (!c) return std::string();
    if (c->type == CellType::Number && c->text.empty())
        return FormatGeneral(c->number, 15, decimalSep_);
    return c->text;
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

bool ParseNumber(std::string_view text, char decimalSep, double& value) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (b == e) return false;
    // Check the shape first: from_chars would also take "inf", "nan" and hexadecimal forms.
    size_t i = b;
    if (text[i] == '+')
        b = ++i;  // from_chars takes no plus sign
    else if (text[i] == '-')
        ++i;
    size_t digits = 0, sepAt = std::string_view::npos;
    while (i < e && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < e && text[i] == decimalSep) {
        sepAt = i++;
        while (i < e && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < e && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != e) return false;

    const char* first = text.data() + b;
    const size_t len = e - b;
    std::string copy;
    char local[64];
    if (sepAt != std::string_view::npos && decimalSep != '.') {
        char* dst = local;
        if (len > sizeof local) {
            copy.resize(len);
            dst = copy.data();
        }
        std::memcpy(dst, first, len);
        dst[sepAt - b] = '.';
        first = dst;
    }
    double v = 0;
    const auto res = std::from_chars(first, first + len, v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity, underflow zero, as a user would expect of a huge exponent.
        const std::string terminated(first, len);
        v = std::strtod(terminated.c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != first + len) {
        return false;
    }
    value = v;
    return true;
}

namespace {

[[noreturn]] void TooManyCells() {
    throw UserError("The file holds more cells than can be read into memory.");
}

// The end of an unquoted field: the next delimiter or line end.
const char* FieldEnd(const char* p, const char* end, char delimiter) {
    while (p < end && *p != delimiter && *p != '\n' && *p != '\r') ++p;
    return p;
}

}  // namespace

Workbook ReadDelimitedText(std::string_view content, char delimiter, char decimalSep,
                           const std::string& sheetName, const ReadLimits& limits) {
    Workbook book;
    book.Sheets.emplace_back(sheetName, decimalSep);
    Worksheet& sheet = book.Sheets.back();

    const char* p = content.data();
    const char* const end = p + content.size();
    if (content.size() >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;

    size_t lineEnds = static_cast<size_t>(std::count(p, end, '\n'));
    if (lineEnds == 0) lineEnds = static_cast<size_t>(std::count(p, end, '\r'));
    sheet.ReserveRows(lineEnds + 1);

    std::vector<Cell> cells;
    std::string quotedText;
    size_t width = 0;  // the previous row's, to size the next one in one step
    uint64_t slots = 0;
    int32_t row = 0;
    auto finishRow = [&]() {
        while (!cells.empty() && cells.back().type == CellType::Empty) cells.pop_back();
        if (!cells.empty()) {
            slots += cells.size();
            if (slots > limits.maxCells) TooManyCells();
            width = cells.size();
            sheet.SetRow(row, std::move(cells));
            cells = std::vector<Cell>();
            cells.reserve(width);
        }
        if (row == std::numeric_limits<int32_t>::max()) TooManyCells();
        ++row;
    };

    while (p < end) {
        std::string_view field;
        if (*p == '"') {
            // Doubled quotes stand for one; delimiters and line ends inside quotes are text. Text
            // after the closing quote belongs to the field as well.
            quotedText.clear();
            ++p;
            while (p < end) {
                const auto* q = static_cast<const char*>(std::memchr(p, '"', end - p));
                if (!q) {
                    quotedText.append(p, end);
                    p = end;
                    break;
                }
                quotedText.append(p, q);
                p = q + 1;
                if (p < end && *p == '"') {
                    quotedText.push_back('"');
                    ++p;
                    continue;
                }
                break;
            }
            const char* rest = FieldEnd(p, end, delimiter);
            quotedText.append(p, rest);
            p = rest;
            field = quotedText;
        } else {
            const char* fieldEnd = FieldEnd(p, end, delimiter);
            field = std::string_view(p, static_cast<size_t>(fieldEnd - p));
            p = fieldEnd;
        }

        Cell& cell = cells.emplace_back();
        if (!field.empty()) {
            if (ParseNumber(field, decimalSep, cell.number)) {
                cell.type = CellType::Number;
            } else {
                cell.type = CellType::Text;
                cell.text.assign(field);
            }
        }
        if (cells.size() > limits.maxCells) TooManyCells();

        if (p == end) break;
        if (*p == delimiter) {
            ++p;
            if (p == end) break;  // a trailing delimiter leaves an empty last field
            continue;
        }
        p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        finishRow();
    }
    finishRow();
    return book;
}

std::string ReadFileBytes(const std::string& path, uint64_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw UserError("Cannot open the file " + path);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw UserError("Cannot read the file " + path);
    if (size > maxBytes) throw UserError("The file " + path + " is too large to be read.");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) throw UserError("Cannot open the file " + path);
    std::string bytes(static_cast<size_t>(size), '\0');
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    // A file that changed size while being read is taken as it was at the start.
    if (std::ferror(f.get())) throw UserError("Cannot read the file " + path);
    bytes.resize(got);
    return bytes;
}

Workbook ReadDelimitedFile(const std::string& path, char delimiter, char decimalSep,
                           const ReadLimits& limits) {
    return ReadDelimitedText(ReadFileBytes(path, limits.maxFileBytes), delimiter, decimalSep,
                             "Sheet1", limits);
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
    } else if (ext == ".xlsx") {
        return ReadXlsxFile(path, decimalSep);
    } else if (ext == ".xls") {
        return ReadXlsFile(path, decimalSep);
    }
    throw UserError("Error reading data from file.");
}

bool IsDateFormat(int32_t numFmtId, std::string_view formatCode) {
    if (formatCode.empty())
        return (numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 45 && numFmtId <= 47) ||
               (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 50 && numFmtId <= 58);
    for (size_t i = 0; i < formatCode.size(); ++i) {
        switch (formatCode[i]) {
            case '"': {
                const size_t close = formatCode.find('"', i + 1);
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '[': {
                // Colours, conditions, locales and elapsed-time counters.
                const size_t close = formatCode.find(']', i + 1);
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '\\':  // an escaped literal
            case '_':   // the width of the next character
            case '*':   // the next character repeated to fill the cell
                ++i;
                break;
            case 'd':
            case 'D':
            case 'm':
            case 'M':
            case 'y':
            case 'Y':
            case 'h':
            case 'H':
            case 's':
            case 'S':
                return true;
            default:
                break;
        }
    }
    return false;
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

}  // namespace

std::string DateTimeText(double serial, bool date1904, char decimalSep) {
    if (!(serial >= 0 && serial < 3'000'000)) return FormatGeneral(serial, 15, decimalSep);
    const auto seconds = static_cast<int64_t>(std::llround(serial * 86400.0));
    const int64_t day = seconds / 86400;
    const int64_t secOfDay = seconds % 86400;

    int64_t y = 0, m = 0, d = 0;
    if (date1904) {
        CivilFromDays(DaysFromCivil(1904, 1, 1) + day, y, m, d);
    } else if (day == 60) {
        // The day that the first spreadsheets counted in error, kept ever since.
        y = 1900, m = 2, d = 29;
    } else {
        CivilFromDays(DaysFromCivil(1899, 12, day < 60 ? 31 : 30) + day, y, m, d);
    }
    if (y > 9999) return FormatGeneral(serial, 15, decimalSep);

    char buf[40];
    const int hh = static_cast<int>(secOfDay / 3600), mm = static_cast<int>(secOfDay / 60 % 60),
              ss = static_cast<int>(secOfDay % 60);
    if (day == 0)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hh, mm, ss);
    else if (secOfDay == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(y), static_cast<int>(m),
                      static_cast<int>(d));
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(y),
                      static_cast<int>(m), static_cast<int>(d), hh, mm, ss);
    return buf;
}

double DateSerial(int32_t year, int32_t month, int32_t day) {
    const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
    return static_cast<double>(days <= 60 ? days - 1 : days);
}

}  // namespace velmora
