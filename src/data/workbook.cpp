#include "data/workbook.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "data/errors.h"
#include "data/file_names.h"
#include "data/number_text.h"
#include "data/text_encoding.h"
#include "data/utf8.h"

namespace velmora {

bool ParseNumber(std::string_view text, char decimalSep, double& value, bool* overflow) {
    if (overflow) *overflow = false;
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
    const bool negative = i > b;
    // The decimal exponent of the leading nonzero digit, to tell overflow from underflow.
    int64_t magnitude = 0;
    bool nonzero = false;
    size_t digits = 0, sepAt = std::string_view::npos;
    for (; i < e && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (nonzero) ++magnitude;
        nonzero = nonzero || text[i] != '0';
    }
    if (i < e && text[i] == decimalSep) {
        sepAt = i++;
        for (; i < e && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
            if (!nonzero) {
                --magnitude;
                nonzero = text[i] != '0';
            }
    }
    if (digits == 0) return false;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negativeExp = i < e && text[i] == '-';
        if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        int64_t exponent = 0;
        for (; i < e && text[i] >= '0' && text[i] <= '9'; ++i, ++expDigits)
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), int64_t{1} << 40);
        if (expDigits == 0) return false;
        magnitude += negativeExp ? -exponent : exponent;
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
        // Underflow gives zero, as a user would expect of a tiny exponent; a number too large for
        // a double is no number this program can compute with.
        if (magnitude > 0) {
            if (overflow) *overflow = true;
            return false;
        }
        v = negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != first + len) {
        return false;
    }
    value = v;
    return true;
}

namespace {

constexpr uint64_t kMaxColumnIndex = std::numeric_limits<int32_t>::max();

[[noreturn]] void TooManyCells() {
    throw UserError("The file holds more cells than can be read into memory.");
}

// The end of an unquoted field: the next delimiter or line end.
const char* FieldEnd(const char* p, const char* end, char delimiter) {
    while (p < end && *p != delimiter && *p != '\n' && *p != '\r') ++p;
    return p;
}

// LF, CR LF and CR each end a line.
uint64_t LineBreaks(std::string_view text) {
    uint64_t n = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++n;
    return n;
}

// Delimited text row by row, from a window onto the text that the caller moves along: a file is
// read a piece at a time, so that it never sits in memory whole next to its cells. A row is
// stored once it is complete; one that runs past the window is read again from its start after
// the window moved on.
class DelimitedParser {
  public:
    DelimitedParser(Worksheet& sheet, char delimiter, char decimalSep, const ReadLimits& limits,
                    uint64_t totalBytes)
        : sheet_(sheet),
          delimiter_(delimiter),
          decimalSep_(decimalSep),
          limits_(limits),
          totalBytes_(totalBytes) {}

    // Stores the complete rows of [p, end) and returns the start of the rest. With `last`, the
    // text ends at `end` and everything is stored.
    const char* Parse(const char* p, const char* end, bool last) {
        while (p < end) {
            const char* next = ParseRow(p, end, last);
            if (!next) return p;
            StoreRow(static_cast<uint64_t>(next - p));
            line_ += 1 + rowBreaks_;
            p = next;
        }
        return p;
    }

  private:
    struct Field {
        int32_t col;
        bool isText;
        double number;
        size_t textAt, textLength;  // in texts_
    };

    // One row from p into fields_; the position after its line end, or nullptr when the row
    // may go on past `end`.
    const char* ParseRow(const char* p, const char* end, bool last) {
        fields_.clear();
        texts_.clear();
        rowBreaks_ = 0;
        uint64_t col = 0;
        for (;;) {
            std::string_view field;
            if (p < end && *p == '"') {
                // Doubled quotes stand for one; delimiters and line ends inside quotes are text.
                // Text after the closing quote belongs to the field as well.
                quoted_.clear();
                ++p;
                for (;;) {
                    const auto* q = static_cast<const char*>(std::memchr(p, '"', end - p));
                    if (!q) {
                        if (!last) return nullptr;
                        // Whatever follows would be read as one field.
                        throw UserError("The quoted field that begins on line " +
                                        std::to_string(line_ + rowBreaks_) + " is not closed.");
                    }
                    quoted_.append(p, q);
                    p = q + 1;
                    if (p == end && !last) return nullptr;  // a doubled quote may follow
                    if (p < end && *p == '"') {
                        quoted_.push_back('"');
                        ++p;
                        continue;
                    }
                    break;
                }
                const char* rest = FieldEnd(p, end, delimiter_);
                if (rest == end && !last) return nullptr;
                quoted_.append(p, rest);
                p = rest;
                field = quoted_;
                rowBreaks_ += LineBreaks(field);
            } else {
                const char* fieldEnd = FieldEnd(p, end, delimiter_);
                if (fieldEnd == end && !last) return nullptr;
                field = std::string_view(p, static_cast<size_t>(fieldEnd - p));
                p = fieldEnd;
            }

            // Empty fields take no room: those at the end of a row are never stored.
            if (!field.empty()) {
                if (slots_ + col + 1 > limits_.maxCells || col >= kMaxColumnIndex) TooManyCells();
                Field& f = fields_.emplace_back();
                f.col = static_cast<int32_t>(col);
                f.isText = !ParseNumber(field, decimalSep_, f.number);
                if (f.isText) {
                    f.textAt = texts_.size();
                    AppendValidUtf8(texts_, field);
                    f.textLength = texts_.size() - f.textAt;
                }
            }
            ++col;

            if (p == end) return p;  // the end of the text
            if (*p == delimiter_) {
                ++p;
                if (p == end) return last ? p : nullptr;  // an empty last field, or more
                continue;
            }
            if (*p == '\r') {
                if (p + 1 == end && !last) return nullptr;  // CR LF may be split
                return p + (p + 1 < end && p[1] == '\n' ? 2 : 1);
            }
            return p + 1;
        }
    }

    void StoreRow(uint64_t rowBytes) {
        for (const Field& f : fields_) {
            if (f.isText)
                sheet_.SetText(row_, f.col,
                               std::string_view(texts_).substr(f.textAt, f.textLength));
            else
                sheet_.SetNumber(row_, f.col, f.number);
        }
        const uint64_t width = fields_.empty() ? 0 : static_cast<uint64_t>(fields_.back().col) + 1;
        slots_ += width;
        // Once the first data row is known, room for the rest as if they were like it (a slot
        // takes at least a byte of text, a row too).
        if (row_ == 1 && width > 0) {
            const uint64_t rows = totalBytes_ / std::max<uint64_t>(rowBytes, 1) + 2;
            sheet_.ReserveRows(static_cast<size_t>(std::min(rows + rows / 8, totalBytes_ + 2)));
            sheet_.ReserveCells(static_cast<size_t>(
                std::min({slots_ + width * (rows + rows / 8), totalBytes_, limits_.maxCells})));
        }
        if (row_ == std::numeric_limits<int32_t>::max()) TooManyCells();
        ++row_;
    }

    Worksheet& sheet_;
    char delimiter_;
    char decimalSep_;
    const ReadLimits& limits_;
    uint64_t totalBytes_;
    int32_t row_ = 0;
    uint64_t line_ = 1;       // of the text, where the next row begins
    uint64_t rowBreaks_ = 0;  // line ends inside the quoted fields of the row being read
    uint64_t slots_ = 0;      // of the rows stored, gaps included
    std::vector<Field> fields_;
    std::string texts_;
    std::string quoted_;
};

std::unique_ptr<std::FILE, int (*)(std::FILE*)> OpenForReading(const std::string& path,
                                                               uint64_t maxBytes, uint64_t& size) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw UserError("Cannot open the file " + path);
    size = std::filesystem::file_size(path, ec);
    if (ec) throw UserError("Cannot read the file " + path);
    if (size > maxBytes) throw UserError("The file " + path + " is too large to be read.");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) throw UserError("Cannot open the file " + path);
    return f;
}

// Where the bytes of a delimited text come from: a file, or text held in memory.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Up to n bytes into `out`; fewer only at the end.
    virtual size_t Read(char* out, size_t n) = 0;
    virtual void Rewind() = 0;
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::string_view text) : text_(text) {}
    uint64_t Size() const override { return text_.size(); }
    size_t Read(char* out, size_t n) override {
        const size_t take = std::min(n, text_.size() - at_);
        if (take > 0) std::memcpy(out, text_.data() + at_, take);
        at_ += take;
        return take;
    }
    void Rewind() override { at_ = 0; }

  private:
    std::string_view text_;
    size_t at_ = 0;
};

class FileSource : public ByteSource {
  public:
    FileSource(const std::string& path, uint64_t maxBytes)
        : path_(path), file_(OpenForReading(path, maxBytes, size_)) {}
    uint64_t Size() const override { return size_; }
    size_t Read(char* out, size_t n) override {
        const size_t got = std::fread(out, 1, n, file_.get());
        if (std::ferror(file_.get())) throw UserError("Cannot read the file " + path_);
        return got;
    }
    void Rewind() override { std::rewind(file_.get()); }

  private:
    std::string path_;
    uint64_t size_ = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

// The text is decoded and parsed a window at a time, so that it never sits in memory whole next
// to its cells. A text that turns out not to be UTF-8 is read again in the Western code page.
Workbook ReadDelimited(ByteSource& source, char delimiter, char decimalSep,
                       const std::string& sheetName, const ReadLimits& limits) {
    // A source that changed size while being read is taken as it was at the start.
    const uint64_t size = source.Size();
    const size_t window = static_cast<size_t>(
        std::clamp<uint64_t>(limits.readWindowBytes, 4, std::max<uint64_t>(size, 4)));
    std::vector<char> bytes(window);
    TextDecoder decoder;
    for (;;) {
        Workbook book;
        Worksheet& sheet = book.Sheets.emplace_back(sheetName, decimalSep);
        std::optional<DelimitedParser> parser;
        std::string text;  // decoded and not yet stored
        uint64_t toRead = size;
        bool last = false;
        bool decoded = true;
        while (decoded) {
            // A row longer than the window is parsed again only once the text has doubled.
            const size_t want = std::max(window, text.size());
            for (size_t added = 0; added < want && !last && decoded;) {
                const size_t n = static_cast<size_t>(
                    std::min<uint64_t>(std::min(bytes.size(), want - added), toRead));
                const size_t got = n > 0 ? source.Read(bytes.data(), n) : 0;
                toRead -= got;
                added += got;
                last = toRead == 0 || got < n;
                decoded = decoder.Decode(std::string_view(bytes.data(), got), last, text);
            }
            if (!decoded) break;
            if (!parser) {
                const bool utf16 = decoder.Encoding() == TextEncoding::Utf16Le ||
                                   decoder.Encoding() == TextEncoding::Utf16Be;
                parser.emplace(sheet, delimiter, decimalSep, limits, utf16 ? size / 2 : size);
            }
            const char* rest = parser->Parse(text.data(), text.data() + text.size(), last);
            if (last) return book;
            text.erase(0, static_cast<size_t>(rest - text.data()));
        }
        decoder = TextDecoder(TextEncoding::Windows1252);
        source.Rewind();
    }
}

}  // namespace

Workbook ReadDelimitedText(std::string_view content, char delimiter, char decimalSep,
                           const std::string& sheetName, const ReadLimits& limits) {
    MemorySource source(content);
    return ReadDelimited(source, delimiter, decimalSep, sheetName, limits);
}

std::string ReadFileBytes(const std::string& path, uint64_t maxBytes) {
    uint64_t size = 0;
    const auto f = OpenForReading(path, maxBytes, size);
    std::string bytes(static_cast<size_t>(size), '\0');
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    // A file that changed size while being read is taken as it was at the start.
    if (std::ferror(f.get())) throw UserError("Cannot read the file " + path);
    bytes.resize(got);
    return bytes;
}

Workbook ReadDelimitedFile(const std::string& path, char delimiter, char decimalSep,
                           const ReadLimits& limits) {
    FileSource source(path, limits.maxFileBytes);
    return ReadDelimited(source, delimiter, decimalSep, "Sheet1", limits);
}

Workbook ReadDataFile(const std::string& path, char decimalSep) {
    if (HasExtension(path, ".csv")) {
        if (decimalSep == ',') return ReadDelimitedFile(path, ';', ',');
        if (decimalSep == '.') return ReadDelimitedFile(path, ',', '.');
    } else if (HasExtension(path, ".txt")) {
        return ReadDelimitedFile(path, '\t', '.');
    } else if (HasExtension(path, ".xlsx")) {
        return ReadXlsxFile(path, decimalSep);
    } else if (HasExtension(path, ".xls")) {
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
