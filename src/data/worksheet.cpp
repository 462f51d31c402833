// The cells of a sheet, and the texts that sheets share.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "data/errors.h"
#include "data/number_text.h"
#include "data/workbook.h"

namespace velmora {

namespace {

// The text a cell shows in place of a NaN or infinite number; SetNumber stores it as an Error
// cell.
constexpr std::string_view kNotANumberText = "#NUM!";
// Marks the slot of a cell that shows a shared text: the rest is the text's number.
constexpr uint64_t kSharedText = uint64_t{1} << 63;

// Dates and formulas keep both a number and a text.
bool PoolsNumber(CellType type) { return type == CellType::DateTime || type == CellType::Formula; }

// Writes n seven bits at a time, lowest first, with the high bit set on every byte but the last.
// For example, 300 becomes 0xAC then 0x02, and any length under 128 takes one byte.
void AppendLength(std::string& pool, uint64_t n) {
    while (n >= 0x80) {
        pool.push_back(static_cast<char>(0x80 | (n & 0x7F)));
        n >>= 7;
    }
    pool.push_back(static_cast<char>(n));
}

// Undoes AppendLength and leaves at on the first byte after the length, which is where the text
// starts. It reads without a bound, so at must point at a length that AppendLength wrote.
uint64_t ReadLength(const std::string& pool, uint64_t& at) {
    uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(pool[at++]);
        n |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) return n;
    }
}

}  // namespace

// Each text is stored as its length and then its bytes, and a repeated text is stored again. Every
// kStride-th text records its start in marks_, so that At never walks past more than kStride - 1
// texts.
void SharedTexts::Add(std::string_view text) {
    if (count_ % kStride == 0) marks_.push_back(pool_.size());
    AppendLength(pool_, text.size());
    pool_.append(text);
    ++count_;
}

// At jumps to the mark at or before the index and skips whole texts by their lengths. Were kStride
// 16, index 35 would start at mark 2 and skip 3 texts.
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

// For these kinds the number slot holds a pool offset or a shared-text index, not a value.
bool Worksheet::HasPooledText(CellType type) {
    return type == CellType::Text || type == CellType::Error || PoolsNumber(type);
}

// The kind is checked first because for a Number slot bit 63 is the double's sign, so a negative
// number would otherwise look shared.
bool Worksheet::IsShared(size_t slot) const {
    return HasPooledText(kinds_[slot]) && (std::bit_cast<uint64_t>(numbers_[slot]) & kSharedText);
}

// Returns -1 when no row has a cell. rows_ ascends by row number, so the first row found from the
// back that has cells is the highest of them.
int32_t Worksheet::LastUsedRow() const {
    // A row's runs end at cells that hold something, and a row with cells has its first run.
    int32_t last = -1;
    for (size_t r = rows_.size(); r-- > 0;)
        if (rows_[r].width > 0) {
            last = rowNumbers_[r];
            break;
        }
    // The map is walked from its largest row down, and stops once its rows can no longer beat the
    // one already found.
    for (auto r = strayRows_.rbegin(); r != strayRows_.rend() && r->first > last; ++r)
        if (r->second.width > 0) return r->first;
    return last;
}

// RowEnd is one past a row's last column, so a sheet with no cells gives -1.
int32_t Worksheet::LastUsedCol() const {
    uint32_t end = 0;
    for (size_t i = 0; i < rows_.size(); ++i) end = std::max(end, RowEnd(rowNumbers_[i], rows_[i]));
    for (const auto& [row, r] : strayRows_) end = std::max(end, RowEnd(row, r));
    return static_cast<int32_t>(end) - 1;
}

// Runs are kept in column order, so the last run ends the row. A run at column 3 of width 4 gives
// 7, and a row without cells gives 0.
uint32_t Worksheet::RowEnd(int32_t row, const RowSpan& r) const {
    const Run& last = HasMoreRuns(r) ? moreRuns_.at(row).back() : r;
    return last.width > 0 ? ColOf(last) + last.width : 0;
}

// The subtraction is unsigned, so a column left of the run wraps to a large value and fails the
// test.
const Worksheet::Run* Worksheet::FindRun(int32_t row, const RowSpan& r, uint32_t c) const {
    const uint32_t first = ColOf(r);
    if (c - first < r.width) return &r;  // also false for c before the run
    // Any other runs lie right of the row's first run, so a column before it has no run.
    if (!HasMoreRuns(r) || c < first) return nullptr;
    const std::vector<Run>& runs = moreRuns_.at(row);
    // upper_bound finds the first run starting after c, and the one before it is the only run that
    // can hold c.
    auto it = std::upper_bound(runs.begin(), runs.end(), c,
                               [](uint32_t col, const Run& run) { return col < run.col; });
    if (it == runs.begin()) return nullptr;
    --it;
    return c - it->col < it->width ? &*it : nullptr;
}

// rows_ and rowNumbers_ stay parallel and ascending. For example, with rows {0,1,2,5,6,7} and row
// 6, fromEnd is 1, which gives index 4, a hit without a search.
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
    // Rows made below the last row in rowNumbers_ wait in this map until they are merged.
    if (strayRows_.empty()) return nullptr;
    const auto it = strayRows_.find(row);
    return it == strayRows_.end() ? nullptr : &it->second;
}

// Shares the const search; the object itself is not const, so the cast only drops what that search
// added.
Worksheet::RowSpan* Worksheet::FindRow(int32_t row) {
    return const_cast<RowSpan*>(std::as_const(*this).FindRow(row));
}

// A reference returned here can be moved by a later MakeRow, because the vectors grow and
// MergeStrayRows rebuilds them.
Worksheet::RowSpan& Worksheet::MakeRow(int32_t row) {
    if (RowSpan* r = FindRow(row)) return *r;
    // Appending only above the last row keeps rowNumbers_ sorted for the searches in FindRow.
    if (rowNumbers_.empty() || row > rowNumbers_.back()) {
        rowNumbers_.push_back(row);
        return rows_.emplace_back();
    }
    strayRows_.emplace(row, RowSpan{});
    // Merged once they are many, so that rows in any order cost a bounded share more.
    if (strayRows_.size() > 4096 && strayRows_.size() > rowNumbers_.size() / 2) MergeStrayRows();
    // The row is found again because a merge may have moved it out of the map.
    return *FindRow(row);
}

// The map iterates in ascending order, so this is a merge of two sorted lists. {2,5,9} with strays
// {3,7} gives {2,3,5,7,9}. The two never share a row, because MakeRow adds only rows that FindRow
// missed.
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
    // Rows above the highest stray row follow unchanged.
    numbers.insert(numbers.end(), rowNumbers_.begin() + static_cast<ptrdiff_t>(i),
                   rowNumbers_.end());
    rows.insert(rows.end(), rows_.begin() + static_cast<ptrdiff_t>(i), rows_.end());
    rowNumbers_ = std::move(numbers);
    rows_ = std::move(rows);
    strayRows_.clear();
}

// SIZE_MAX means that no slot holds the cell. Nothing is created here.
size_t Worksheet::FindSlot(int32_t row, int32_t col) const {
    if (row < 0 || col < 0) return SIZE_MAX;
    const RowSpan* r = FindRow(row);
    if (!r) return SIZE_MAX;
    const auto c = static_cast<uint32_t>(col);
    // A row's first run is all most rows have; a mark in its column sends the others on.
    if (c - r->col < r->width) return size_t{r->first} + (c - r->col);
    if (!HasMoreRuns(*r)) return SIZE_MAX;
    const Run* run = FindRun(row, *r, c);
    // A slot is its run's first slot plus the column's offset within the run.
    return run ? size_t{run->first} + (c - ColOf(*run)) : SIZE_MAX;
}

// Unlike FindSlot, this makes the row and the slot. The index it returns holds only until the next
// call that may compact.
size_t Worksheet::Slot(int32_t row, int32_t col) {
    if (row < 0 || col < 0) throw std::out_of_range("a cell before the first row or column");
    RowSpan& r = MakeRow(row);
    const auto c = static_cast<uint32_t>(col);
    if (c - r.col < r.width) return size_t{r.first} + (c - r.col);
    return PlaceCell(row, r, c);
}

// Chooses between growing the run before c, growing the run after c leftwards, or starting a run
// of its own. Gaps under kRunGap are filled with empty slots rather than split into runs.
size_t Worksheet::PlaceCell(int32_t row, RowSpan& r, uint32_t c) {
    if (r.width == 0) {  // a row without cells: its room holds empty slots only
        r.col = c;
        Widen(r, 1);
        return r.first;
    }
    // The runs left and right of column c.
    Run* before = nullptr;
    Run* after = nullptr;
    std::vector<Run>* runs = HasMoreRuns(r) ? &moreRuns_.at(row) : nullptr;
    ptrdiff_t at = 0;  // where in *runs a new run would go
    if (c < ColOf(r)) {
        after = &r;
    } else {
        before = &r;
        if (runs) {
            auto it = std::upper_bound(runs->begin(), runs->end(), c,
                                       [](uint32_t col, const Run& run) { return col < run.col; });
            at = it - runs->begin();
            if (it != runs->begin()) before = &*(it - 1);
            if (it != runs->end()) after = &*it;
            // c may already lie inside the run before it, which needs no change.
            if (c - ColOf(*before) < before->width) return before->first + (c - ColOf(*before));
        }
    }
    // Unsigned, since c lies at or past that run's end. For a run over columns 2–4 and c = 6 with
    // kRunGap above 1, the run widens to 5 and column 5 becomes an empty slot.
    if (before && c - (ColOf(*before) + before->width) < kRunGap) {
        Widen(*before, c - ColOf(*before) + 1);
        return before->first + (c - ColOf(*before));
    }
    if (after && ColOf(*after) - c <= kRunGap) {
        // The run may grow left no further than the end of the run before it, so runs never
        // overlap.
        WidenLeft(*after, c, before ? ColOf(*before) + before->width : 0);
        return after->first + (c - ColOf(*after));
    }
    // A run of its own.
    if (numbers_.size() >= UINT32_MAX)
        throw UserError("The file holds more cells than can be read into memory.");
    // Each extra run is counted as kRunSlots cells against the reader's limits.
    cellSlots_ += kRunSlots;
    if (!runs) {
        runs = &moreRuns_[row];
        r.col |= kMoreRuns;
    }
    Run* run;
    // The row's own span must stay the leftmost run, which the searches rely on. Its old run moves
    // to the front of the others and keeps its slots.
    if (after == &r) {  // the new run comes first: the row's first run joins the others
        Run old = r;
        old.col = ColOf(r);
        runs->insert(runs->begin(), old);
        r = Run{0, c | kMoreRuns, 0, 0};
        run = &r;
    } else {
        run = &*runs->insert(runs->begin() + at, Run{0, c, 0, 0});
    }
    Widen(*run, 1);
    return run->first;
}

// Appends empty slots to both parallel arrays and returns the index of the first of them.
size_t Worksheet::AddSlots(size_t count) {
    const size_t end = numbers_.size();
    // Slots are counted in 32 bits, far beyond what a file may fill.
    if (count > UINT32_MAX - end)
        throw UserError("The file holds more cells than can be read into memory.");
    numbers_.resize(end + count, 0.0);
    kinds_.resize(end + count, CellType::Empty);
    return end;
}

// Grows a run to width, which is always above its current width. There are three cases: within its
// room, at the end of the block, or moved to the end.
void Worksheet::Widen(Run& run, uint32_t width) {
    if (width <= run.capacity) {  // the room beyond the width holds empty cells
        cellSlots_ += width - run.width;
        run.width = width;
        return;
    }
    // A run without room starts at the end of the block, so the next branch grows it in place.
    if (run.capacity == 0) run.first = static_cast<uint32_t>(numbers_.size());
    if (run.first + run.capacity == numbers_.size()) {
        // The run ends the block, as it does while a reader fills rows in order: it grows there.
        AddSlots(width - run.capacity);
        cellSlots_ += width - run.width;
        run.width = run.capacity = width;
        return;
    }
    // Elsewhere the run moves to the end, with room to grow as much again, so that a row filled
    // out of order costs no more than twice its size in copies.
    const uint32_t capacity = std::max(
        width, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{run.capacity} * 2, UINT32_MAX)));
    const size_t end = AddSlots(capacity);
    std::copy_n(numbers_.begin() + run.first, run.width,
                numbers_.begin() + static_cast<ptrdiff_t>(end));
    std::copy_n(kinds_.begin() + run.first, run.width,
                kinds_.begin() + static_cast<ptrdiff_t>(end));
    // The old room is counted as waste for CompactIfWasteful, and its slots stay behind until a
    // compaction.
    unusedSlots_ += run.capacity;
    cellSlots_ += width - run.width;
    run.first = static_cast<uint32_t>(end);
    run.width = width;
    run.capacity = capacity;
    CompactIfWasteful();  // moves slots, never rows or runs
}

// lower is where the run before ends. For a run at column 10 of width 4, with c = 8 and lower 0,
// col is 4, the shift is 6 and the width becomes 10. With lower 7, col is 7 and the shift is 3.
void Worksheet::WidenLeft(Run& run, uint32_t c, uint32_t lower) {
    // The run starts further left by as much again as it is wide, so that a row filled from
    // right to left moves each cell a bounded number of times.
    const uint32_t col = c - std::min(run.width, c - lower);
    const uint32_t shift = ColOf(run) - col;
    const uint32_t width = run.width + shift;
    const auto first = static_cast<ptrdiff_t>(run.first);
    if (width <= run.capacity || run.first + run.capacity == numbers_.size()) {
        if (width > run.capacity) {
            AddSlots(width - run.capacity);
            run.capacity = width;
        }
        cellSlots_ += shift;
        run.col = col | (run.col & kMoreRuns);
        // The source and destination overlap and the cells move right, so they are copied from the
        // back.
        std::copy_backward(numbers_.begin() + first, numbers_.begin() + first + run.width,
                           numbers_.begin() + first + width);
        std::copy_backward(kinds_.begin() + first, kinds_.begin() + first + run.width,
                           kinds_.begin() + first + width);
        // The new leading columns must read as empty cells.
        std::fill_n(numbers_.begin() + first, shift, 0.0);
        std::fill_n(kinds_.begin() + first, shift, CellType::Empty);
        run.width = width;
        return;
    }
    // Copying to end + shift leaves the first shift slots as AddSlots made them, already empty.
    const uint32_t capacity = std::max(
        width, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{run.capacity} * 2, UINT32_MAX)));
    const size_t end = AddSlots(capacity);
    cellSlots_ += shift;
    run.col = col | (run.col & kMoreRuns);
    std::copy_n(numbers_.begin() + first, run.width,
                numbers_.begin() + static_cast<ptrdiff_t>(end + shift));
    std::copy_n(kinds_.begin() + first, run.width,
                kinds_.begin() + static_cast<ptrdiff_t>(end + shift));
    unusedSlots_ += run.capacity;
    run.first = static_cast<uint32_t>(end);
    run.width = width;
    run.capacity = capacity;
    CompactIfWasteful();
}

// Layout in pool_: an optional 8-byte number, the length, then the text. memcpy is used because
// the number may be unaligned. The view returned points into pool_ or the shared texts, and any
// append or compaction can end it.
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

// The slot still points at its old entry, and only its bytes are counted unused. For a text "abc"
// at offset 100, the length byte and the text end at 104, so 4 bytes are counted.
void Worksheet::ReleaseText(size_t slot) {
    if (!HasPooledText(kinds_[slot]) || IsShared(slot)) return;
    const std::string_view old = PooledText(slot);
    unusedPool_ += static_cast<uint64_t>(old.data() + old.size() - pool_.data()) -
                   std::bit_cast<uint64_t>(numbers_[slot]);
}

// A new text is always appended, never written over the old one.
void Worksheet::Store(size_t slot, CellType type, double number, std::string_view text) {
    ReleaseText(slot);
    kinds_[slot] = type;
    if (HasPooledText(type)) {
        const uint64_t at = pool_.size();
        if (PoolsNumber(type)) pool_.append(reinterpret_cast<const char*>(&number), sizeof number);
        AppendLength(pool_, text.size());
        pool_.append(text);
        // The offset must be in the slot before compaction, which copies only what slots point at
        // and would otherwise keep the released entry.
        numbers_[slot] = std::bit_cast<double>(at);
        CompactIfWasteful();
    } else {
        numbers_[slot] = number;
    }
}

// An empty non-formula text leaves no cell, as SetText does. A shared text takes no pool bytes:
// its index sits below the kSharedText bit in the slot's bits.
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

// After emptying the slot, trailing empty slots are cut from the run so that widths end at a used
// cell, which RowEnd and LastUsedRow rely on. Clearing a middle cell leaves the width unchanged.
void Worksheet::Clear(int32_t row, int32_t col) {
    const size_t slot = FindSlot(row, col);
    if (slot == SIZE_MAX) return;
    Store(slot, CellType::Empty, 0, {});
    RowSpan& r = *FindRow(row);
    // FindRun is const but points into this sheet's own runs.
    Run& run = const_cast<Run&>(*FindRun(row, r, static_cast<uint32_t>(col)));
    while (run.width > 0 && kinds_[size_t{run.first} + run.width - 1] == CellType::Empty) {
        --run.width;
        --cellSlots_;
    }
    if (run.width > 0) return;
    // An emptied run goes, the row's next run taking the place of its first.
    if (!HasMoreRuns(r)) {
        r.col = 0;  // the row keeps its room for cells to come
        return;
    }
    const auto found = moreRuns_.find(row);
    std::vector<Run>& runs = found->second;
    // The run's room becomes waste, and its run charge is taken back.
    unusedSlots_ += run.capacity;
    cellSlots_ -= kRunSlots;
    if (&run == &r) {
        // The next run, the leftmost of the rest, becomes the row's first.
        r = runs.front();
        runs.erase(runs.begin());
    } else {
        runs.erase(runs.begin() + (&run - runs.data()));
    }
    if (runs.empty()) {
        moreRuns_.erase(found);
        // With no runs left, the mark is dropped from the column.
        r.col = ColOf(r);
    } else {
        r.col |= kMoreRuns;
    }
}

// Compacts when over 65536 unused slots exceed the live ones, or over 1 MiB of unused pool exceeds
// the live pool. For example, 70000 unused against 60000 live compacts, while against 80000 live
// it does not.
void Worksheet::CompactIfWasteful() {
    const uint64_t liveSlots = numbers_.size() - unusedSlots_;
    const uint64_t livePool = pool_.size() - unusedPool_;
    if (!(unusedSlots_ > (uint64_t{1} << 16) && unusedSlots_ > liveSlots) &&
        !(unusedPool_ > (uint64_t{1} << 20) && unusedPool_ > livePool))
        return;
    size_t total = 0;
    // Only slots within run widths are live; the room beyond them holds empty cells and is
    // dropped.
    for (const RowSpan& r : rows_) total += r.width;
    for (const auto& [row, r] : strayRows_) total += r.width;
    for (const auto& [row, runs] : moreRuns_)
        for (const Run& run : runs) total += run.width;
    std::vector<double> numbers;
    std::vector<CellType> kinds;
    std::string pool;
    numbers.reserve(total);
    kinds.reserve(total);
    pool.reserve(static_cast<size_t>(livePool));
    auto move = [&](Run& r) {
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
            // Copies the whole entry, from its number or length through its text, so that the new
            // offset needs no other change.
            pool.append(pool_, static_cast<size_t>(at),
                        static_cast<size_t>(text.data() + text.size() - pool_.data() - at));
        }
        r.first = static_cast<uint32_t>(first);
        // Each run keeps no spare room, so the next growth moves it to the end.
        r.capacity = r.width;
    };
    for (RowSpan& r : rows_) move(r);
    for (auto& [row, r] : strayRows_) move(r);
    for (auto& [row, runs] : moreRuns_)
        for (Run& run : runs) move(run);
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

// Capacities are counted rather than sizes, since reserved room is held. Map and hash nodes are
// estimated by the sizes written below.
uint64_t Worksheet::MemoryBytes() const {
    // A map node: the tree's links and colour, the key and the row, and the allocator's header.
    constexpr uint64_t kStrayRowBytes = 32 + sizeof(int32_t) + sizeof(RowSpan) + 16;
    // A hash node: the link, the key and the runs' vector, and the allocator's header.
    constexpr uint64_t kMoreRunsBytes = 8 + 8 + sizeof(std::vector<Run>) + 16;
    uint64_t runBytes = moreRuns_.bucket_count() * sizeof(void*);
    for (const auto& [row, runs] : moreRuns_)
        runBytes += kMoreRunsBytes + runs.capacity() * sizeof(Run);
    return rowNumbers_.capacity() * sizeof(int32_t) + rows_.capacity() * sizeof(RowSpan) +
           strayRows_.size() * kStrayRowBytes + runBytes + numbers_.capacity() * sizeof(double) +
           kinds_.capacity() * sizeof(CellType) + pool_.capacity();
}

std::optional<Cell> Worksheet::CellAt(int32_t row, int32_t col) const {
    const size_t slot = FindSlot(row, col);
    // For runs over columns 0–2 and 10–11, column 5 gives an empty Cell and column 12 gives
    // nullopt.
    if (slot == SIZE_MAX) {
        // Columns between a row's runs are empty cells, as they are inside a run.
        const RowSpan* r = row >= 0 && col >= 0 ? FindRow(row) : nullptr;
        if (r && static_cast<uint32_t>(col) < RowEnd(row, *r)) return Cell();
        return std::nullopt;
    }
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
            // Booleans keep only their number; the text is made from it.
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
            // Numbers are formatted with this sheet's decimal separator.
            return FormatGeneral(numbers_[slot], 15, decimalSep_);
        case CellType::Boolean:
            return numbers_[slot] != 0 ? "TRUE" : "FALSE";
        default:
            return std::string(PooledText(slot));
    }
}

// A formula's cached number is not returned here: Formula, like Text and Error, gives NaN.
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

// Returns false for empty, error and formula cells and for missing cells. Text is accepted only if
// ParseNumber reads it with the given separator.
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

// Stray rows are merged first so that every row number is in rowNumbers_. The check stops the
// increment from overflowing.
void Worksheet::InsertEmptyFirstRow() {
    MergeStrayRows();
    if (!rowNumbers_.empty() && rowNumbers_.back() == std::numeric_limits<int32_t>::max())
        throw UserError("The file holds more cells than can be read into memory.");
    for (int32_t& row : rowNumbers_) ++row;
    std::unordered_map<int32_t, std::vector<Run>> moved;
    // moreRuns_ is keyed by row, so it is rebuilt. Rekeying in place could meet a row that is not
    // yet moved.
    for (auto& [row, runs] : moreRuns_) moved.emplace(row + 1, std::move(runs));
    moreRuns_ = std::move(moved);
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

// A Boolean or DateTime that is not finite becomes an error cell through SetNumber. Error and
// Formula cells keep both number and text as given.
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

}  // namespace velmora
