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

// What a first reading of a delimited text finds: enough to give the sheet room of the right
// size before the second reading stores the cells.
struct DelimitedCounts {
    uint64_t rows = 0;          // that hold a cell
    uint64_t slots = 0;         // cell slots, as the sheet counts them (Worksheet::CellSlots)
    uint64_t textBytes = 0;     // of the sheet's pool, for the text cells
    uint64_t longestField = 0;  // in the decoded text, quotes included
};

// Delimited text field by field, from a window onto the text that the caller moves along: a file
// is read a piece at a time, so that it never sits in memory whole next to its cells, and each
// field goes into the sheet as soon as it is complete, so that neither does a long row. A field
// that runs past the window is taken up again where its scan stopped, once the caller has moved
// the window on. Without a sheet the parser only counts.
class DelimitedParser {
  public:
    DelimitedParser(Worksheet* sheet, char delimiter, char decimalSep, const ReadLimits& limits)
        : sheet_(sheet), delimiter_(delimiter), decimalSep_(decimalSep), limits_(limits) {}

    // Takes in the complete fields of [p, end) and returns the start of the rest, which the next
    // call must begin with. With `last`, the text ends at `end` and everything is taken in.
    const char* Parse(char* p, char* end, bool last) {
        for (;;) {
            if (!afterField_) {
                if (p == end && !last) return p;
                char* fieldEnd = TakeField(p, end, last);
                if (!fieldEnd) return p;
                p = fieldEnd;
                afterField_ = true;
            }
            if (p == end) return p;
            if (*p == delimiter_) {
                ++p;
                ++col_;
                afterField_ = false;
                continue;
            }
            if (*p == '\r') {
                if (p + 1 == end && !last) return p;  // CR LF may be split
                p += p + 1 < end && p[1] == '\n' ? 2 : 1;
            } else {
                ++p;
            }
            EndRow();
            afterField_ = false;
        }
    }

    // After the last piece: a last row without its line end still counts.
    void Finish() {
        if (rowWidth_ > 0) {
            ++counts_.rows;
            counts_.slots += rowSlots_;
        }
    }

    const DelimitedCounts& Counts() const { return counts_; }

  private:
    enum class Phase : uint8_t { Start, Unquoted, Quoted, AfterQuote };

    // How far the scan of a field cut by the end of the window got, from the field's start.
    struct Partial {
        Phase phase = Phase::Start;
        size_t scan = 0;       // where the scan goes on
        size_t close = 0;      // the closing quote
        bool doubled = false;  // a doubled quote stands for one
    };

    // The field at p, taken in; the position after it, or nullptr when it may go on past `end`.
    // A quoted field is unquoted in place.
    char* TakeField(char* p, char* end, bool last) {
        Partial& f = partial_;
        const char* s = p + f.scan;
        if (f.phase == Phase::Start) {
            f.phase = p < end && *p == '"' ? Phase::Quoted : Phase::Unquoted;
            s = f.phase == Phase::Quoted ? p + 1 : p;
        }
        // Delimiters and line ends inside quotes are text; text after the closing quote belongs
        // to the field as well.
        while (f.phase == Phase::Quoted) {
            const auto* q = static_cast<const char*>(std::memchr(s, '"', end - s));
            if (!q) {
                if (!last) {
                    f.scan = static_cast<size_t>(end - p);
                    return nullptr;
                }
                // Whatever follows would be read as one field.
                throw UserError("The quoted field that begins on line " + std::to_string(line_) +
                                " is not closed.");
            }
            if (q + 1 == end && !last) {  // a doubled quote may follow
                f.scan = static_cast<size_t>(q - p);
                return nullptr;
            }
            if (q + 1 < end && q[1] == '"') {
                f.doubled = true;
                s = q + 2;
                continue;
            }
            f.close = static_cast<size_t>(q - p);
            f.phase = Phase::AfterQuote;
            s = q + 1;
        }
        char* fieldEnd = p + (FieldEnd(s, end, delimiter_) - p);
        if (fieldEnd == end && !last) {
            f.scan = static_cast<size_t>(end - p);
            return nullptr;
        }

        std::string_view field(p, static_cast<size_t>(fieldEnd - p));
        if (f.phase == Phase::AfterQuote) {
            const std::string_view inner(p + 1, f.close - 1);
            line_ += LineBreaks(inner);
            field = inner;
            if (f.doubled || p + f.close + 1 < fieldEnd) {
                // Unquoted in place, where the field was: it only gets shorter.
                char* out = p;
                const char* const innerEnd = inner.data() + inner.size();
                for (const char* in = inner.data(); in < innerEnd;) {
                    const auto* q = static_cast<const char*>(std::memchr(in, '"', innerEnd - in));
                    // Inside the quotes every quote is doubled: one is kept.
                    const char* stop = q ? q + 1 : innerEnd;
                    std::memmove(out, in, static_cast<size_t>(stop - in));
                    out += stop - in;
                    in = q ? q + 2 : innerEnd;
                }
                const char* after = p + f.close + 1;
                std::memmove(out, after, static_cast<size_t>(fieldEnd - after));
                out += fieldEnd - after;
                field = std::string_view(p, static_cast<size_t>(out - p));
            }
        }
        counts_.longestField =
            std::max<uint64_t>(counts_.longestField, static_cast<uint64_t>(fieldEnd - p));
        partial_ = Partial{};
        Take(field);
        return fieldEnd;
    }

    // Empty fields take no room: those at the end of a row are never stored. The text is
    // well-formed UTF-8 already, as the decoder gives it.
    void Take(std::string_view field) {
        if (field.empty()) return;
        if (col_ >= limits_.maxColumns) throw TooManyColumnsError();
        const uint64_t slots = rowWidth_ == 0 ? 1 : Worksheet::SlotsForStep(col_ + 1 - rowWidth_);
        if (col_ >= kMaxColumnIndex || counts_.slots + rowSlots_ + slots > limits_.maxCells)
            TooManyCells();
        rowSlots_ += slots;
        rowWidth_ = col_ + 1;
        if (!sheet_) {
            // The pool keeps a text as its length (7 bits a byte) and its bytes. Telling numbers
            // by their characters is enough for counting, and much quicker than reading them.
            if (!NumberCharacters(field))
                counts_.textBytes +=
                    field.size() + std::max<size_t>(1, (std::bit_width(field.size()) + 6) / 7);
            return;
        }
        double number = 0;
        const bool isNumber = ParseNumber(field, decimalSep_, number);
        const auto col = static_cast<int32_t>(col_);
        if (isNumber)
            sheet_->SetNumber(row_, col, number);
        else
            sheet_->SetText(row_, col, field);
    }

    // Only what numbers are written with, and a digit among it.
    bool NumberCharacters(std::string_view field) const {
        bool digit = false;
        for (const char c : field) {
            if (c >= '0' && c <= '9')
                digit = true;
            else if (c != decimalSep_ && c != '+' && c != '-' && c != 'e' && c != 'E' && c != ' ' &&
                     c != '\t')
                return false;
        }
        return digit;
    }

    void EndRow() {
        Finish();
        rowWidth_ = rowSlots_ = 0;
        col_ = 0;
        ++line_;
        if (row_ == std::numeric_limits<int32_t>::max()) TooManyCells();
        ++row_;
    }

    Worksheet* sheet_;
    char delimiter_;
    char decimalSep_;
    const ReadLimits& limits_;
    int32_t row_ = 0;
    uint64_t col_ = 0;
    uint64_t rowWidth_ = 0;    // of the row being read: up to its last cell
    uint64_t rowSlots_ = 0;    // what the row's cells take in the sheet
    uint64_t line_ = 1;        // of the text, where the field being read begins
    bool afterField_ = false;  // the field before the next character has been taken in
    Partial partial_;
    DelimitedCounts counts_;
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
// to its cells. It is read twice: first to count, so that the sheet's room follows what the text
// holds (and a text that is refused is refused before any of it is stored), then to store. The
// first reading also settles how an 8-bit text is read as a whole, and the second reads it so.
Workbook ReadDelimited(ByteSource& source, char delimiter, char decimalSep,
                       const std::string& sheetName, const ReadLimits& limits) {
    // A source that changed size while being read is taken as it was at the start.
    const uint64_t size = source.Size();
    const size_t window = static_cast<size_t>(
        std::clamp<uint64_t>(limits.readWindowBytes, 4, std::max<uint64_t>(size, 4)));
    std::vector<char> bytes(window);
    std::string text;  // decoded and not yet taken in; its room is kept for the second reading
    auto readThrough = [&](DelimitedParser& parser, TextDecoder& decoder) {
        text.clear();
        uint64_t toRead = size;
        for (bool last = false; !last;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(window, toRead));
            const size_t got = n > 0 ? source.Read(bytes.data(), n) : 0;
            toRead -= got;
            last = toRead == 0 || got < n;
            decoder.Decode(std::string_view(bytes.data(), got), last, text);
            const char* rest = parser.Parse(text.data(), text.data() + text.size(), last);
            text.erase(0, static_cast<size_t>(rest - text.data()));
        }
        parser.Finish();
    };

    DelimitedParser counter(nullptr, delimiter, decimalSep, limits);
    TextDecoder weighing;
    readThrough(counter, weighing);
    TextDecoder decoder = weighing.Rereading();
    DelimitedCounts counts = counter.Counts();
    if (decoder.Encoding() == TextEncoding::Windows1252) {
        // Counted in the UTF-8 reading: the sequences' bytes each become a character of their
        // own, and a text that grows may need one byte more for its length.
        const EightBitEvidence& evidence = weighing.Evidence();
        counts.textBytes += evidence.windows1252Growth + evidence.sequences;
        counts.longestField += evidence.windows1252Growth;
    }
    Workbook book;
    Worksheet& sheet = book.Sheets.emplace_back(sheetName, decimalSep);
    sheet.ReserveRows(static_cast<size_t>(counts.rows));
    sheet.ReserveCells(static_cast<size_t>(counts.slots));
    sheet.ReserveTexts(static_cast<size_t>(counts.textBytes));
    text.reserve(static_cast<size_t>(counts.longestField) + 4 * window);
    source.Rewind();
    DelimitedParser parser(&sheet, delimiter, decimalSep, limits);
    readThrough(parser, decoder);
    return book;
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

Workbook ReadDataFile(const std::string& path, char decimalSep, const ReadLimits& limits) {
    if (HasExtension(path, ".csv")) {
        if (decimalSep == ',') return ReadDelimitedFile(path, ';', ',', limits);
        if (decimalSep == '.') return ReadDelimitedFile(path, ',', '.', limits);
    } else if (HasExtension(path, ".txt")) {
        return ReadDelimitedFile(path, '\t', '.', limits);
    } else if (HasExtension(path, ".xlsx")) {
        return ReadXlsxFile(path, decimalSep, limits);
    } else if (HasExtension(path, ".xls")) {
        return ReadXlsFile(path, decimalSep, limits);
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
