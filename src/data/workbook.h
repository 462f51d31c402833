// A small in-memory workbook: what the import needs of a spreadsheet, read from CSV, tab-
// delimited text, XLSX or XLS. Sheet coordinates are 0-based; row 0 is the header row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

enum class CellType : uint8_t { Empty, Number, Text, Boolean, Error, Formula, DateTime };

struct Cell {
    CellType type = CellType::Empty;
    double number = 0;  // Number, Boolean (0/1), DateTime (serial day) and cached formula values
    std::string text;   // what a user sees in the cell
};

class Worksheet {
  public:
    explicit Worksheet(std::string name = "Sheet1") : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    // Index of the last row / column holding a value; -1 when the sheet is empty.
    int32_t LastUsedRow() const;
    int32_t LastUsedCol() const;

    // nullptr when the cell does not exist.
    const Cell* CellAt(int32_t row, int32_t col) const;
    Cell& CellRef(int32_t row, int32_t col);  // created empty when missing

    std::string CellText(int32_t row, int32_t col) const;
    // The cell's number; NaN when it holds nothing numeric.
    double NumericValue(int32_t row, int32_t col) const;
    // Succeeds for number, date/time and boolean cells and for text that reads as a number.
    bool ReadNumber(int32_t row, int32_t col, double& value, char decimalSep = '.') const;

    void WriteText(int32_t row, int32_t col, const std::string& text);
    void InsertEmptyFirstRow();

  private:
    std::string name_;
    std::vector<std::vector<Cell>> rows_;
};

struct Workbook {
    std::vector<Worksheet> Sheets;
    int32_t ActiveSheet = 0;
};

// Reads a number written with the given decimal separator; the whole text must be the number
// (blanks around it allowed). No thousands separators, no "inf" or "nan".
bool ParseNumber(const std::string& text, char decimalSep, double& value);

// Comma-, semicolon- or tab-delimited text (RFC 4180 quoting, UTF-8 with or without BOM, LF, CR LF
// or CR line ends). Fields that read as numbers become number cells. Throws UserError when the
// file cannot be read.
Workbook ReadDelimitedFile(const std::string& path, char delimiter, char decimalSep);
// Chooses the reader by the file's extension (compared exactly): ".csv" with "," between fields
// (";" when the decimal separator is ","), ".txt" tab-delimited with "." as decimal separator.
// Throws UserError for a file no reader applies to.
Workbook ReadDataFile(const std::string& path, char decimalSep);
Workbook ReadDelimitedText(const std::string& content, char delimiter, char decimalSep,
                           const std::string& sheetName = "Sheet1");

}  // namespace velmora
