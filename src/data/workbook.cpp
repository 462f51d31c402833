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

namespace {

constexpr std::string_view kNotANumberText = "#NUM!";
// Marks the slot of a cell that shows a shared text: the rest is the text's number.
constexpr uint64_t kSharedText = uint64_t{1} << 63;

// Dates and formulas keep both a number and a text.
bool PoolsNumber(CellType type) { return type == CellType::DateTime || type == CellType::Formula; }

void AppendLength(std::string& pool, uint64_t n) {
    while (n >= 0x80) {
        pool.push_back(static_cast<char>(0x80 | (n & 0x7F)));
        n >>= 7;
    }
    pool.push_back(static_cast<char>(n));
}

uint64_t ReadLength(const std::string& pool, uint64_t& at) {
    uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(pool[at++]);
        n |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) return n;
    }
}

}  // namespace

void SharedTexts::Add(std::string_view text) {
    if (count_ % kStride == 0) marks_.push_back(pool_.size());
    AppendLength(pool_, text.size());
    pool_.append(text);
    ++count_;
}

std::string_view SharedTexts::At(size_t index) const {
    if (index >= count_) throw std::out_of_range("no such shared text");
    uint64_t at = marks_[index / kStride];
    for (size_t skip = index % kStride; skip > 0; --skip) {
        const uint64_t length = ReadLength(pool_, at);
        at += length;
    }
    const uint64_t length = ReadLength(pool_, at);
    return std::string_view(pool_.data() + at, static_cast<size_t>(length));
}

bool Worksheet::HasPooledText(CellType type) {
    return type == CellType::Text || type == CellType::Error || PoolsNumber(type);
}

bool Worksheet::IsShared(size_t slot) const {
    return HasPooledText(kinds_[slot]) && (std::bit_cast<uint64_t>(numbers_[slot]) & kSharedText);
}

int32_t Worksheet::LastUsedRow() const {
    // A row's width always ends at a cell that holds something.
    int32_t last = -1;
    for (size_t r = rows_.size(); r-- > 0;)
        if (rows_[r].width > 0) {
            last = rowNumbers_[r];
            break;
        }
    for (auto r = strayRows_.rbegin(); r != strayRows_.rend() && r->first > last; ++r)
        if (r->second.width > 0) return r->first;
    return last;
}

int32_t Worksheet::LastUsedCol() const {
    uint32_t width = 0;
    for (const RowSpan& r : rows_) width = std::max(width, r.width);
    for (const auto& [row, r] : strayRows_) width = std::max(width, r.width);
    return static_cast<int32_t>(width) - 1;
}

const Worksheet::RowSpan* Worksheet::FindRow(int32_t row) const {
    const size_t n = rowNumbers_.size();
    if (n > 0 && row >= 0) {
        // Rows filled from the top, or down to the last row, are found without a search.
        const auto r = static_cast<size_t>(row);
        if (r < n && rowNumbers_[r] == row) return &rows_[r];
        const int64_t fromEnd = int64_t{rowNumbers_.back()} - row;
        if (fromEnd >= 0 && static_cast<uint64_t>(fromEnd) < n &&
            rowNumbers_[n - 1 - static_cast<size_t>(fromEnd)] == row)
            return &rows_[n - 1 - static_cast<size_t>(fromEnd)];
        const auto it = std::lower_bound(rowNumbers_.begin(), rowNumbers_.end(), row);
        if (it != rowNumbers_.end() && *it == row) return &rows_[it - rowNumbers_.begin()];
    }
    if (strayRows_.empty()) return nullptr;
    const auto it = strayRows_.find(row);
    return it == strayRows_.end() ? nullptr : &it->second;
}

Worksheet::RowSpan* Worksheet::FindRow(int32_t row) {
    return const_cast<RowSpan*>(std::as_const(*this).FindRow(row));
}

Worksheet::RowSpan& Worksheet::MakeRow(int32_t row) {
    if (RowSpan* r = FindRow(row)) return *r;
    if (rowNumbers_.empty() || row > rowNumbers_.back()) {
        rowNumbers_.push_back(row);
        return rows_.emplace_back();
    }
    strayRows_.emplace(row, RowSpan{});
    // Merged once they are many, so that rows in any order cost a bounded share more.
    if (strayRows_.size() > 4096 && strayRows_.size() > rowNumbers_.size() / 2) MergeStrayRows();
    return *FindRow(row);
}

void Worksheet::MergeStrayRows() {
    if (strayRows_.empty()) return;
    std::vector<int32_t> numbers;
    std::vector<RowSpan> rows;
    numbers.reserve(rowNumbers_.size() + strayRows_.size());
    rows.reserve(numbers.capacity());
    size_t i = 0;
    for (const auto& [row, span] : strayRows_) {
        for (; i < rowNumbers_.size() && rowNumbers_[i] < row; ++i) {
            numbers.push_back(rowNumbers_[i]);
            rows.push_back(rows_[i]);
        }
        numbers.push_back(row);
        rows.push_back(span);
    }
    numbers.insert(numbers.end(), rowNumbers_.begin() + static_cast<ptrdiff_t>(i),
                   rowNumbers_.end());
    rows.insert(rows.end(), rows_.begin() + static_cast<ptrdiff_t>(i), rows_.end());
    rowNumbers_ = std::move(numbers);
    rows_ = std::move(rows);
    strayRows_.clear();
}

size_t Worksheet::FindSlot(int32_t row, int32_t col) const {
    if (row < 0 || col < 0) return SIZE_MAX;
    const RowSpan* r = FindRow(row);
    if (!r || static_cast<uint32_t>(col) >= r->width) return SIZE_MAX;
    return static_cast<size_t>(r->first) + static_cast<size_t>(col);
}

size_t Worksheet::Slot(int32_t row, int32_t col) {
    if (row < 0 || col < 0) throw std::out_of_range("a cell before the first row or column");
    RowSpan& r = MakeRow(row);
    const auto c = static_cast<uint32_t>(col);
    if (c < r.width) return static_cast<size_t>(r.first) + c;
    const uint32_t need = c + 1;
    if (need <= r.capacity) {  // the room beyond the width holds empty cells
        r.width = need;
        return static_cast<size_t>(r.first) + c;
    }
    if (r.capacity == 0) r.first = numbers_.size();
    const size_t end = numbers_.size();
    if (r.first + r.capacity == end) {
        // The row ends the block, as it does while a reader fills rows in order: it grows there.
        numbers_.resize(static_cast<size_t>(r.first) + need, 0.0);
        kinds_.resize(static_cast<size_t>(r.first) + need, CellType::Empty);
        r.width = r.capacity = need;
        return static_cast<size_t>(r.first) + c;
    }
    // Elsewhere the row moves to the end, with room to grow as much again, so that a row filled
    // out of order costs no more than twice its size in copies.
    const uint32_t capacity = std::max(
        need, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{r.capacity} * 2, UINT32_MAX)));
    numbers_.resize(end + capacity, 0.0);
    kinds_.resize(end + capacity, CellType::Empty);
    std::copy_n(numbers_.begin() + static_cast<ptrdiff_t>(r.first), r.width,
                numbers_.begin() + static_cast<ptrdiff_t>(end));
    std::copy_n(kinds_.begin() + static_cast<ptrdiff_t>(r.first), r.width,
                kinds_.begin() + static_cast<ptrdiff_t>(end));
    unusedSlots_ += r.capacity;
    r.first = end;
    r.width = need;
    r.capacity = capacity;
    CompactIfWasteful();  // moves slots, never rows
    return static_cast<size_t>(r.first) + c;
}

std::string_view Worksheet::PooledText(size_t slot, double* number) const {
    uint64_t at = std::bit_cast<uint64_t>(numbers_[slot]);
    if (at & kSharedText) {
        if (number) *number = 0;
        return shared_->At(static_cast<size_t>(at & ~kSharedText));
    }
    if (PoolsNumber(kinds_[slot])) {
        if (number) std::memcpy(number, pool_.data() + at, sizeof(double));
        at += sizeof(double);
    } else if (number) {
        *number = 0;
    }
    const uint64_t length = ReadLength(pool_, at);
    return std::string_view(pool_.data() + at, static_cast<size_t>(length));
}

void Worksheet::ReleaseText(size_t slot) {
    if (!HasPooledText(kinds_[slot]) || IsShared(slot)) return;
    const std::string_view old = PooledText(slot);
    unusedPool_ += static_cast<uint64_t>(old.data() + old.size() - pool_.data()) -
                   std::bit_cast<uint64_t>(numbers_[slot]);
}

void Worksheet::Store(size_t slot, CellType type, double number, std::string_view text) {
    ReleaseText(slot);
    kinds_[slot] = type;
    if (HasPooledText(type)) {
        const uint64_t at = pool_.size();
        if (PoolsNumber(type)) pool_.append(reinterpret_cast<const char*>(&number), sizeof number);
        AppendLength(pool_, text.size());
        pool_.append(text);
        numbers_[slot] = std::bit_cast<double>(at);
        CompactIfWasteful();
    } else {
        numbers_[slot] = number;
    }
}

void Worksheet::SetSharedText(int32_t row, int32_t col, size_t index, bool formula) {
    if (!shared_) throw std::logic_error("the sheet has no shared texts");
    if (index >= shared_->Count()) throw std::out_of_range("no such shared text");
    if (!formula && shared_->At(index).empty()) {
        Clear(row, col);
        return;
    }
    const size_t slot = Slot(row, col);
    ReleaseText(slot);
    kinds_[slot] = formula ? CellType::Formula : CellType::Text;
    numbers_[slot] = std::bit_cast<double>(kSharedText | static_cast<uint64_t>(index));
}

void Worksheet::Clear(int32_t row, int32_t col) {
    const size_t slot = FindSlot(row, col);
    if (slot == SIZE_MAX) return;
    Store(slot, CellType::Empty, 0, {});
    RowSpan& r = *FindRow(row);
    while (r.width > 0 && kinds_[static_cast<size_t>(r.first) + r.width - 1] == CellType::Empty)
        --r.width;
}

void Worksheet::CompactIfWasteful() {
    const uint64_t liveSlots = numbers_.size() - unusedSlots_;
    const uint64_t livePool = pool_.size() - unusedPool_;
    if (!(unusedSlots_ > (uint64_t{1} << 16) && unusedSlots_ > liveSlots) &&
        !(unusedPool_ > (uint64_t{1} << 20) && unusedPool_ > livePool))
        return;
    size_t total = 0;
    for (const RowSpan& r : rows_) total += r.width;
    for (const auto& [row, r] : strayRows_) total += r.width;
    std::vector<double> numbers;
    std::vector<CellType> kinds;
    std::string pool;
    numbers.reserve(total);
    kinds.reserve(total);
    pool.reserve(static_cast<size_t>(livePool));
    auto move = [&](RowSpan& r) {
        const size_t first = numbers.size();
        for (uint32_t c = 0; c < r.width; ++c) {
            const size_t slot = static_cast<size_t>(r.first) + c;
            const CellType type = kinds_[slot];
            kinds.push_back(type);
            if (!HasPooledText(type) || IsShared(slot)) {
                numbers.push_back(numbers_[slot]);
                continue;
            }
            const auto at = std::bit_cast<uint64_t>(numbers_[slot]);
            const std::string_view text = PooledText(slot);
            numbers.push_back(std::bit_cast<double>(static_cast<uint64_t>(pool.size())));
            pool.append(pool_, static_cast<size_t>(at),
                        static_cast<size_t>(text.data() + text.size() - pool_.data() - at));
        }
        r.first = first;
        r.capacity = r.width;
    };
    for (RowSpan& r : rows_) move(r);
    for (auto& [row, r] : strayRows_) move(r);
    numbers_ = std::move(numbers);
    kinds_ = std::move(kinds);
    pool_ = std::move(pool);
    unusedSlots_ = unusedPool_ = 0;
}

void Worksheet::ReserveRows(size_t count) {
    rowNumbers_.reserve(count);
    rows_.reserve(count);
}

void Worksheet::ReserveCells(size_t count) {
    numbers_.reserve(count);
    kinds_.reserve(count);
}

uint64_t Worksheet::MemoryBytes() const {
    // A map node: the tree's links and colour, the key and the row, and the allocator's header.
    constexpr uint64_t kStrayRowBytes = 32 + sizeof(int32_t) + sizeof(RowSpan) + 16;
    return rowNumbers_.capacity() * sizeof(int32_t) + rows_.capacity() * sizeof(RowSpan) +
           strayRows_.size() * kStrayRowBytes + numbers_.capacity() * sizeof(double) +
           kinds_.capacity() * sizeof(CellType) + pool_.capacity();
}

std::optional<Cell> Worksheet::CellAt(int32_t row, int32_t col) const {
    const size_t slot = FindSlot(row, col);
    if (slot == SIZE_MAX) return std::nullopt;
    Cell cell;
    cell.type = kinds_[slot];
    switch (cell.type) {
        case CellType::Empty:
            break;
        case CellType::Number:
            cell.number = numbers_[slot];
            break;
        case CellType::Boolean:
            cell.number = numbers_[slot];
            cell.text = cell.number != 0 ? "TRUE" : "FALSE";
            break;
        default:
            cell.text = PooledText(slot, &cell.number);
            break;
    }
    return cell;
}

CellType Worksheet::TypeAt(int32_t row, int32_t col) const {
    const size_t slot = FindSlot(row, col);
    return slot == SIZE_MAX ? CellType::Empty : kinds_[slot];
}

std::string Worksheet::CellText(int32_t row, int32_t col) const {
    const size_t slot = FindSlot(row, col);
    if (slot == SIZE_MAX) return std::string();
    switch (kinds_[slot]) {
        case CellType::Empty:
            return std::string();
        case CellType::Number:
            return FormatGeneral(numbers_[slot], 15, decimalSep_);
        case CellType::Boolean:
            return numbers_[slot] != 0 ? "TRUE" : "FALSE";
        default:
            return std::string(PooledText(slot));
    }
}

double Worksheet::NumericValue(int32_t row, int32_t col) const {
    const size_t slot = FindSlot(row, col);
    if (slot == SIZE_MAX) return std::numeric_limits<double>::quiet_NaN();
    switch (kinds_[slot]) {
        case CellType::Number:
        case CellType::Boolean:
            return numbers_[slot];
        case CellType::DateTime: {
            double value = 0;
            PooledText(slot, &value);
            return value;
        }
        default:
            return std::numeric_limits<double>::quiet_NaN();
    }
}

bool Worksheet::ReadNumber(int32_t row, int32_t col, double& value, char decimalSep) const {
    const size_t slot = FindSlot(row, col);
    if (slot == SIZE_MAX) return false;
    switch (kinds_[slot]) {
        case CellType::Number:
        case CellType::Boolean:
        case CellType::DateTime:
            value = NumericValue(row, col);
            return true;
        case CellType::Text:
            return ParseNumber(PooledText(slot), decimalSep, value);
        default:
            return false;
    }
}

void Worksheet::WriteText(int32_t row, int32_t col, const std::string& text) {
    SetText(row, col, text);
}

void Worksheet::InsertEmptyFirstRow() {
    MergeStrayRows();
    if (!rowNumbers_.empty() && rowNumbers_.back() == std::numeric_limits<int32_t>::max())
        throw UserError("The file holds more cells than can be read into memory.");
    for (int32_t& row : rowNumbers_) ++row;
}

void Worksheet::SetNumber(int32_t row, int32_t col, double value) {
    if (!std::isfinite(value))
        Store(Slot(row, col), CellType::Error, 0, kNotANumberText);
    else
        Store(Slot(row, col), CellType::Number, value, {});
}

void Worksheet::SetText(int32_t row, int32_t col, std::string_view text) {
    if (text.empty())
        Clear(row, col);
    else
        Store(Slot(row, col), CellType::Text, 0, text);
}

void Worksheet::SetCell(int32_t row, int32_t col, const Cell& cell) {
    switch (cell.type) {
        case CellType::Empty:
            Clear(row, col);
            return;
        case CellType::Number:
            SetNumber(row, col, cell.number);
            return;
        case CellType::Text:
            SetText(row, col, cell.text);
            return;
        case CellType::Boolean:
        case CellType::DateTime:
            if (!std::isfinite(cell.number)) {
                SetNumber(row, col, cell.number);
                return;
            }
            break;
        case CellType::Error:
        case CellType::Formula:
            break;
    }
    Store(Slot(row, col), cell.type, cell.number, cell.text);
}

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
    uint64_t slots = 0;         // cell slots, the empty ones between cells included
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
            counts_.slots += rowWidth_;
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
        if (col_ >= kMaxColumnIndex || counts_.slots + col_ + 1 > limits_.maxCells) TooManyCells();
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
        rowWidth_ = 0;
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
// holds (and a text that is refused is refused before any of it is stored), then to store.
Workbook ReadDelimited(ByteSource& source, char delimiter, char decimalSep,
                       const std::string& sheetName, const ReadLimits& limits) {
    // A source that changed size while being read is taken as it was at the start.
    const uint64_t size = source.Size();
    const size_t window = static_cast<size_t>(
        std::clamp<uint64_t>(limits.readWindowBytes, 4, std::max<uint64_t>(size, 4)));
    std::vector<char> bytes(window);
    std::string text;  // decoded and not yet taken in; its room is kept for the second reading
    auto readThrough = [&](DelimitedParser& parser) {
        TextDecoder decoder;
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
    readThrough(counter);
    const DelimitedCounts& counts = counter.Counts();
    Workbook book;
    Worksheet& sheet = book.Sheets.emplace_back(sheetName, decimalSep);
    sheet.ReserveRows(static_cast<size_t>(counts.rows));
    sheet.ReserveCells(static_cast<size_t>(counts.slots));
    sheet.ReserveTexts(static_cast<size_t>(counts.textBytes));
    text.reserve(static_cast<size_t>(counts.longestField) + 4 * window);
    source.Rewind();
    DelimitedParser parser(&sheet, delimiter, decimalSep, limits);
    readThrough(parser);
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
