// A small in-memory workbook: what the import needs of a spreadsheet, read from CSV, tab-
// delimited text, XLSX or XLS. Sheet coordinates are 0-based; row 0 is the header row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class CellType : uint8_t { Empty, Number, Text, Boolean, Error, Formula, DateTime };

struct Cell {
    CellType type = CellType::Empty;
    double number = 0;  // Number, Boolean (0/1), DateTime (serial day) and cached formula values
    std::string text;   // what a user sees; empty for number cells, whose text is made on demand
};

class Worksheet {
  public:
    explicit Worksheet(std::string name = "Sheet1", char decimalSep = '.')
        : name_(std::move(name)), decimalSep_(decimalSep) {}

    const std::string& Name() const { return name_; }
    // Index of the last row / column holding a value; -1 when the sheet is empty.
    int32_t LastUsedRow() const;
    int32_t LastUsedCol() const;

    // nullptr when the cell does not exist.
    const Cell* CellAt(int32_t row, int32_t col) const;
    Cell& CellRef(int32_t row, int32_t col);  // created empty when missing

    // What a user sees: a number in the general format with up to 15 significant digits and the
    // sheet's decimal separator.
    std::string CellText(int32_t row, int32_t col) const;
    // The cell's number; NaN when it holds nothing numeric.
    double NumericValue(int32_t row, int32_t col) const;
    // Succeeds for number, date/time and boolean cells and for text that reads as a number.
    bool ReadNumber(int32_t row, int32_t col, double& value, char decimalSep = '.') const;

    void WriteText(int32_t row, int32_t col, const std::string& text);
    void InsertEmptyFirstRow();

    // For the readers, which fill a sheet a whole row at a time.
    void ReserveRows(size_t count) { rows_.reserve(count); }
    void SetRow(int32_t row, std::vector<Cell>&& cells);

  private:
    std::string name_;
    char decimalSep_;
    std::vector<std::vector<Cell>> rows_;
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
    uint64_t maxCells = 25'000'000;               // cell slots over all sheets, empty gaps included
};

// Reads a number written with the given decimal separator; the whole text must be the number
// (blanks around it allowed). No thousands separators, no "inf" or "nan".
bool ParseNumber(std::string_view text, char decimalSep, double& value);

// Comma-, semicolon- or tab-delimited text (RFC 4180 quoting, UTF-8 with or without BOM, LF, CR LF
// or CR line ends). Fields that read as numbers become number cells. Throws UserError when the
// file cannot be read.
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

// Chooses the reader by the file's extension (compared exactly): ".csv" with "," between fields
// (";" when the decimal separator is ","), ".txt" tab-delimited with "." as decimal separator,
// ".xlsx" and ".xls" as workbooks. Throws UserError for a file no reader applies to.
Workbook ReadDataFile(const std::string& path, char decimalSep);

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
