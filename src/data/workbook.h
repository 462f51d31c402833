// A small in-memory workbook: what the import needs of a spreadsheet, read from CSV, tab-
// delimited text, XLSX or XLS. Sheet coordinates are 0-based; row 0 is the header row.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/errors.h"

namespace velmora {

enum class CellType : uint8_t { Empty, Number, Text, Boolean, Error, Formula, DateTime };

// One cell as a value, for callers that want everything about it at once.
struct Cell {
    CellType type = CellType::Empty;
    double number = 0;  // Number, Boolean (0/1), DateTime (serial day) and cached formula values
    std::string text;   // what a user sees; empty for number cells, whose text is made on demand
};

// Texts that cells show by number, as the shared strings of an XLSX workbook: each is held once
// however many cells and sheets show it.
class SharedTexts {
  public:
    void Add(std::string_view text);
    size_t Count() const { return count_; }
    // Throws std::out_of_range for an index past the last text.
    std::string_view At(size_t index) const;
    uint64_t MemoryBytes() const { return pool_.capacity() + marks_.capacity() * sizeof(uint64_t); }

  private:
    // A table of many short texts, an empty one among them, takes little more than the texts:
    // each is its length (LEB128) and its bytes, and every kStride-th one's start is marked.
    static constexpr size_t kStride = 16;
    std::string pool_;
    std::vector<uint64_t> marks_;
    size_t count_ = 0;
};

// A sheet stores its cells compactly: a number and a kind per cell slot, and the texts of the
// cells that have one in a pool of their own. A row's slots are runs of neighbouring columns, a
// new run begun where a cell lands further from the others than a short gap, so that a numeric
// sheet costs nine bytes a cell however far apart its cells are; rows without cells cost nothing.
class Worksheet {
  public:
    explicit Worksheet(std::string name = "Sheet1", char decimalSep = '.')
        : name_(std::move(name)), decimalSep_(decimalSep) {}
    // A sheet of that name holding the cells of another.
    Worksheet(std::string name, const Worksheet& cells) : Worksheet(cells) {
        name_ = std::move(name);
    }

    const std::string& Name() const { return name_; }
    // Index of the last row / column holding a value; -1 when the sheet is empty.
    int32_t LastUsedRow() const;
    int32_t LastUsedCol() const;

    // The cell as a value; nothing when the cell does not exist.
    std::optional<Cell> CellAt(int32_t row, int32_t col) const;
    // The kind of the cell, Empty when it does not exist: for scans that need no more.
    CellType TypeAt(int32_t row, int32_t col) const;

    // What a user sees: a number in the general format with up to 15 significant digits and the
    // sheet's decimal separator.
    std::string CellText(int32_t row, int32_t col) const;
    // The cell's number; NaN when it holds nothing numeric.
    double NumericValue(int32_t row, int32_t col) const;
    // Succeeds for number, date/time and boolean cells and for text that reads as a number.
    bool ReadNumber(int32_t row, int32_t col, double& value, char decimalSep = '.') const;

    void WriteText(int32_t row, int32_t col, const std::string& text);
    void InsertEmptyFirstRow();

    // For the readers. Cells may come in any order, a later one replacing an earlier one; rows in
    // increasing order, each from left to right, is the order that copies nothing. An empty cell
    // clears what was there. A Number, Boolean or DateTime value that is not finite is no number:
    // such a cell becomes the error "#NUM!". Boolean cells show TRUE or FALSE.
    void SetNumber(int32_t row, int32_t col, double value);
    void SetText(int32_t row, int32_t col, std::string_view text);
    void SetCell(int32_t row, int32_t col, const Cell& cell);
    // Cells may show a text of `texts` by its number, which the sheet then keeps alive rather
    // than copies. SetSharedText stores a Text cell (a Formula cell with the result 0 when
    // `formula` is set); an empty text clears the cell unless it is a formula.
    void UseSharedTexts(std::shared_ptr<const SharedTexts> texts) { shared_ = std::move(texts); }
    void SetSharedText(int32_t row, int32_t col, size_t index, bool formula = false);
    void ReserveRows(size_t count);
    void ReserveCells(size_t count);
    // Room for texts that take `bytes` in the pool: each its length (7 bits a byte) and bytes.
    void ReserveTexts(size_t bytes) { pool_.reserve(bytes); }

    // The heap the sheet's own storage takes, in bytes (shared texts not included).
    uint64_t MemoryBytes() const;
    // What the cells take, in cell slots, for bounding what a file may make the sheet hold: a
    // slot for each cell and for each empty cell kept inside a run, and kRunSlots for each run
    // after a row's first. Empty columns between runs and rows without cells count nothing.
    uint64_t CellSlots() const { return cellSlots_; }
    static constexpr uint64_t kRunSlots = 6;
    // What a cell `step` columns right of the last cell of its row adds to CellSlots, for a
    // reader that counts a row filled from left to right before it stores it.
    static constexpr uint64_t SlotsForStep(uint64_t step) {
        return step <= kRunGap ? step : 1 + kRunSlots;
    }

  private:
    // Cells of a row further apart than this many columns go to separate runs: a run costs
    // about as much as the empty slots between them would.
    static constexpr uint32_t kRunGap = 8;

    // A run of a row's slots: `width` in use from `first`, showing the columns from `col`, with
    // room for `capacity` before the next run's slots. A row's leftmost run stands for the row;
    // when the row has more runs, its `col` carries kMoreRuns and moreRuns_ holds the others
    // (each ending at a cell that holds something, ordered by column).
    struct Run {
        uint32_t first = 0;
        uint32_t col = 0;
        uint32_t width = 0;
        uint32_t capacity = 0;
    };
    using RowSpan = Run;
    static constexpr uint32_t kMoreRuns = uint32_t{1} << 31;  // above any column
    static uint32_t ColOf(const Run& run) { return run.col & ~kMoreRuns; }
    static bool HasMoreRuns(const RowSpan& r) { return (r.col & kMoreRuns) != 0; }

    // The row, nullptr when it has never held a cell.
    const RowSpan* FindRow(int32_t row) const;
    RowSpan* FindRow(int32_t row);
    RowSpan& MakeRow(int32_t row);
    // The run of the row that holds column c, nullptr when c falls between or after its runs.
    const Run* FindRun(int32_t row, const RowSpan& r, uint32_t c) const;
    // One past the row's last column that holds a cell.
    uint32_t RowEnd(int32_t row, const RowSpan& r) const;
    // The slot of column c of the row, made when missing.
    size_t PlaceCell(int32_t row, RowSpan& r, uint32_t c);
    // Widens the run to `width` slots on the right / leftwards to column c (and possibly
    // further, down to column `lower`); the new slots are empty cells.
    void Widen(Run& run, uint32_t width);
    void WidenLeft(Run& run, uint32_t c, uint32_t lower);
    // Adds empty slots at the end of the block; returns the first.
    size_t AddSlots(size_t count);
    void MergeStrayRows();
    bool IsShared(size_t slot) const;
    // Counts the pooled text of the slot, about to be replaced, as unused.
    void ReleaseText(size_t slot);

    static bool HasPooledText(CellType type);
    // The slot of (row, col), made when missing.
    size_t Slot(int32_t row, int32_t col);
    // The slot of (row, col), or SIZE_MAX when the cell does not exist.
    size_t FindSlot(int32_t row, int32_t col) const;
    void Store(size_t slot, CellType type, double number, std::string_view text);
    void Clear(int32_t row, int32_t col);
    std::string_view PooledText(size_t slot, double* number = nullptr) const;
    // Gives back what moved rows and replaced texts left behind, once it outweighs the rest.
    void CompactIfWasteful();

    std::string name_;
    char decimalSep_;
    // The rows that hold cells: those that came in increasing order in two parallel vectors
    // sorted by row number, those that came out of order in a map until they are merged in.
    std::vector<int32_t> rowNumbers_;
    std::vector<RowSpan> rows_;
    std::map<int32_t, RowSpan> strayRows_;
    std::unordered_map<int32_t, std::vector<Run>> moreRuns_;  // by row number
    std::shared_ptr<const SharedTexts> shared_;
    std::vector<double> numbers_;  // per slot: the number, or the pool offset of a text cell
    std::vector<CellType> kinds_;  // per slot
    // Per text cell: the number of a date or formula cell (8 bytes), the text's length (LEB128)
    // and the text. A cell showing a shared text holds its number with the top bit set instead
    // of an offset.
    std::string pool_;
    uint64_t unusedSlots_ = 0;
    uint64_t unusedPool_ = 0;
    uint64_t cellSlots_ = 0;
};

struct Workbook {
    std::vector<Worksheet> Sheets;
    int32_t ActiveSheet = 0;
};

// Bounds that turn a damaged or hostile file (a zip bomb, a cell reference far out in the sheet)
// into a UserError before it exhausts memory.
struct ReadLimits {
    uint64_t maxFileBytes = uint64_t{1} << 30;    // a file read whole
    uint64_t maxPartBytes = uint64_t{512} << 20;  // one unpacked part of an XLSX archive
    uint64_t maxTotalBytes = uint64_t{1} << 30;   // all unpacked parts together
    uint64_t maxCells = 25'000'000;               // cell slots over all sheets (CellSlots)
    uint64_t maxSheets = 10'000;                  // sheets of a workbook, chart sheets included
    uint64_t readWindowBytes = uint64_t{1} << 20;  // of a delimited file, read a piece at a time
    // Of a delimited file: a value further right refuses the file (TooManyColumnsError) at once,
    // before a wide row is stored.
    uint64_t maxColumns = UINT64_MAX;
};

// A delimited file with a value beyond ReadLimits::maxColumns.
class TooManyColumnsError : public UserError {
  public:
    TooManyColumnsError() : UserError("Too many variables!") {}
};

// Reads a number written with the given decimal separator; the whole text must be the number
// (blanks around it allowed). No thousands separators, no "inf" or "nan". A number beyond the
// range of a double (1e400) is not read either; `overflow`, when given, tells that case apart.
bool ParseNumber(std::string_view text, char decimalSep, double& value, bool* overflow = nullptr);

// Comma-, semicolon- or tab-delimited text (RFC 4180 quoting; LF, CR LF or CR line ends) in
// UTF-16 or UTF-8 with a byte order mark; without one, in the reading the whole text bears out:
// UTF-8 in which a byte outside a well-formed sequence is a Windows-1252 character, or
// Windows-1252 throughout (see EightBitEvidence). Fields that read as numbers become number cells,
// other fields text cells. Throws UserError when the file cannot be read, a quoted field is not
// closed or the limits are exceeded; the memory it takes follows the cells the text holds.
Workbook ReadDelimitedFile(const std::string& path, char delimiter, char decimalSep,
                           const ReadLimits& limits = {});
Workbook ReadDelimitedText(std::string_view content, char delimiter, char decimalSep,
                           const std::string& sheetName = "Sheet1", const ReadLimits& limits = {});

// Office Open XML workbooks, read in memory. Every sheet of the workbook in tab order (chart
// sheets as empty sheets), the active tab, strings shared and inline, booleans, errors, dates
// (numbers in a date or time format) and formulas with their cached results. Number texts use
// decimalSep. Throws UserError for anything that is not a readable workbook.
Workbook ReadXlsxFile(const std::string& path, char decimalSep = '.',
                      const ReadLimits& limits = {});
Workbook ReadXlsxData(std::string_view bytes, char decimalSep = '.', const ReadLimits& limits = {});

// Excel 97-2003 workbooks (and Excel 5/95 ones, whose 8-bit text is taken as Windows-1252):
// the same kinds of cells and the active tab as for XLSX. Throws UserError for anything that is
// not a readable workbook, a password-protected one among them.
Workbook ReadXlsFile(const std::string& path, char decimalSep = '.', const ReadLimits& limits = {});

// Chooses the reader by the file's extension, letters in either case: ".csv" with "," between
// fields (";" when the decimal separator is ","), ".txt" tab-delimited with "." as decimal
// separator, ".xlsx" and ".xls" as workbooks. Throws UserError for a file no reader applies to.
Workbook ReadDataFile(const std::string& path, char decimalSep, const ReadLimits& limits = {});

// The whole file; UserError when it cannot be read or is larger than maxBytes.
std::string ReadFileBytes(const std::string& path, uint64_t maxBytes);

// Whether a number format shows dates or times: the built-in ids 14-22 and 45-47 (and the East
// Asian date ids 27-36, 50-58), or a format code with a day, month, year, hour or second part
// outside quoted text, brackets and escaped characters.
bool IsDateFormat(int32_t numFmtId, std::string_view formatCode);
// A date serial (days since 1899-12-30, or 1904-01-01 for 1904-based workbooks, with the
// spreadsheet tradition's 1900-02-29) as "YYYY-MM-DD", "YYYY-MM-DD hh:mm:ss" or "hh:mm:ss" (when
// the day part is 0). Serials outside the years 1900-9999 give the plain number.
std::string DateTimeText(double serial, bool date1904, char decimalSep = '.');
// The 1900-based serial of a calendar date.
double DateSerial(int32_t year, int32_t month, int32_t day);

}  // namespace velmora
