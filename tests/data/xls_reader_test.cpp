/*
 * Tests the reading of Excel 97-2003 workbooks, from fixtures saved by other programs and from
 * files the tests build with the xls_parts.h helpers. Built files are written to a temporary path
 * named after the process id, read back through ReadXlsFile, and removed afterwards. Cells are
 * checked as row, column, kind, number and text through ExpectCells. The cases cover sheet names
 * and the active sheet, cell kinds, string tables spread over several records, format lookup, the
 * sheet limit, numbers that are not finite, and files that cannot be read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "data/errors.h"
#include "data/workbook.h"
#include "sheet_expect.h"
#include "xls_parts.h"

namespace velmora {
namespace {

using testing::ExpectCells;
using testing::Fixture;
// Short names for the cell kinds, so the expected cell lists fit on one line each.
constexpr auto Empty = CellType::Empty;
constexpr auto Number = CellType::Number;
constexpr auto Text = CellType::Text;
constexpr auto DateTime = CellType::DateTime;
constexpr auto Boolean = CellType::Boolean;
constexpr auto Error = CellType::Error;
constexpr auto Formula = CellType::Formula;

// The workbook of sheets.xlsx as a spreadsheet program saves it in the Excel 97-2003 format, with
// the first sheet active. That program stores no text result of a formula: "joined" reads 0.
TEST(ReadXls, SheetsFromASpreadsheetProgram) {
    // Reads through ReadDataFile with '.' as the decimal separator of number texts; the separator
    // test below shows ',' giving "2,5" instead.
    const Workbook book = ReadDataFile(Fixture("sheets.xls"), '.');
    ASSERT_EQ(book.Sheets.size(), 3u);
    EXPECT_EQ(book.Sheets[0].Name(), "Alpha");
    EXPECT_EQ(book.Sheets[1].Name(), "Data");
    EXPECT_EQ(book.Sheets[2].Name(), "Numbers");
    // ActiveSheet is an index into Sheets, so 0 names Alpha.
    EXPECT_EQ(book.ActiveSheet, 0);

    const Worksheet& alpha = book.Sheets[0];
    EXPECT_EQ(alpha.LastUsedRow(), 3);
    EXPECT_EQ(alpha.LastUsedCol(), 2);
    // Cell (3, 2) lies inside the used range but holds nothing, so it reads as Empty with no text;
    // 1e-5 is shown as "0.00001", not in exponent form.
    ExpectCells(alpha, {
                           {0, 0, Text, 0, "x"},
                           {0, 2, Text, 0, "label"},
                           {1, 0, Number, 1, "1"},
                           {1, 1, Number, 2.5, "2.5"},
                           {2, 1, Number, -3.25, "-3.25"},
                           {2, 2, Text, 0, "b"},
                           {3, 1, Number, 1e-5, "0.00001"},
                           {3, 2, Empty, 0, ""},
                       });

    const Worksheet& data = book.Sheets[1];
    EXPECT_EQ(data.LastUsedRow(), 3);
    EXPECT_EQ(data.LastUsedCol(), 7);
    // A time alone is a fraction of a day: 23400 seconds / 86400 = 0.2708333, shown as 06:30:00. A
    // formula whose result is an error stays a Formula, with number 0 and the error as its text.
    // "3.5" at (3, 5) stays Text.
    ExpectCells(data, {
                          {0, 5, Text, 0, "note"},
                          {0, 6, Empty, 0, ""},
                          {0, 7, Text, 0, "joined"},
                          {1, 1, Number, 0.5, "0.5"},
                          {1, 2, DateTime, 45306, "2024-01-15"},
                          {1, 3, Boolean, 1, "TRUE"},
                          {1, 4, Formula, 1, "1"},
                          {1, 7, Formula, 0, "0"},
                          {2, 1, Empty, 0, ""},
                          {2, 2, DateTime, 45351.5, "2024-02-29 12:00:00"},
                          {2, 3, Boolean, 0, "FALSE"},
                          {2, 4, Formula, 4, "4"},
                          {3, 2, DateTime, 23400.0 / 86400, "06:30:00"},
                          {3, 4, Formula, 0, "#DIV/0!"},
                          {3, 5, Text, 0, "3.5"},
                          {3, 6, Number, 9, "9"},
                      });
    // The third sheet keeps only its two used cells.
    ExpectCells(book.Sheets[2], {{0, 0, Number, 10, "10"}, {1, 2, Number, 3.5, "3.5"}});
}

// Written by a Python library: the second of three sheets active, booleans, error values, dates,
// a formula without a cached value, non-Latin text and a string table that runs over several
// records.
TEST(ReadXls, TypesAndLongStringTable) {
    // The decimal separator is left out here, so the reader's default applies.
    const Workbook book = ReadXlsFile(Fixture("types.xls"));
    ASSERT_EQ(book.Sheets.size(), 3u);
    EXPECT_EQ(book.Sheets[0].Name(), "First");
    EXPECT_EQ(book.Sheets[1].Name(), "Types");
    EXPECT_EQ(book.Sheets[2].Name(), "Strings");
    // The second of three sheets is active, so the index is 1.
    EXPECT_EQ(book.ActiveSheet, 1);
    ExpectCells(book.Sheets[0], {{0, 0, Text, 0, "only"}, {1, 0, Number, 42, "42"}});

    const Worksheet& types = book.Sheets[1];
    EXPECT_EQ(types.LastUsedRow(), 2);
    EXPECT_EQ(types.LastUsedCol(), 6);
    // The date and time at (2, 4) is 36525 days plus 66600 / 86400 of a day, which is 18.5 hours,
    // so 18:30:00. The formula at (1, 5) has no cached value, so it reads as number 0 with empty
    // text.
    ExpectCells(types, {
                           {0, 0, Text, 0, "int"},
                           {0, 6, Text, 0, "text"},
                           {1, 0, Number, 7, "7"},
                           {2, 0, Number, -123456, "-123456"},
                           {1, 1, Number, 0.1, "0.1"},
                           {2, 1, Number, 1234.5678, "1234.5678"},
                           {1, 2, Boolean, 1, "TRUE"},
                           {2, 2, Boolean, 0, "FALSE"},
                           {1, 3, Error, 0, "#DIV/0!"},
                           {2, 3, Error, 0, "#N/A"},
                           {1, 4, DateTime, 44381, "2021-07-04"},
                           {2, 4, DateTime, 36525 + 66600.0 / 86400, "1999-12-31 18:30:00"},
                           {1, 5, Formula, 0, ""},
                           {1, 6, Text, 0, "Gr\u00fc\u00dfe \u20ac"},
                       });
    // A 300-character text also reads back whole.
    EXPECT_EQ(types.CellText(2, 6), std::string(300, 'x'));

    const Worksheet& strings = book.Sheets[2];
    ASSERT_EQ(strings.LastUsedRow(), 599);
    // Each of the 600 strings is distinct. Odd rows begin with the euro sign, which Latin-1 lacks,
    // and even rows with 'e'; row 7, for example, reads "€0007abcdefghijklmnopqrstuvwxy".
    for (int32_t r = 0; r < 600; ++r) {
        char digits[8];
        // Eight bytes hold the four zero-padded digits and the terminating nul.
        std::snprintf(digits, sizeof digits, "%04d", r);
        const std::string expected =
            std::string(r % 2 ? "\u20ac" : "e") + digits + "abcdefghijklmnopqrstuvwxy";
        ASSERT_EQ(strings.CellText(r, 0), expected) << r;
    }
}

TEST(ReadXls, DecimalSeparatorOfNumberTexts) {
    const Workbook book = ReadXlsFile(Fixture("sheets.xls"), ',');
    EXPECT_EQ(book.Sheets[0].CellText(1, 1), "2,5");
}

// Other programs store NaN and infinities as doubles: they are no numbers, dates neither.
TEST(ReadXls, NaNAndInfinitiesAreNoNumbers) {
    // The whole fixture goes into memory, so each case can patch its own copy.
    std::ifstream in(Fixture("types.xls"), std::ios::binary);
    const std::string original{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    // The NUMBER records of types.xls: 1234.5678 at (2, 1) and a date at (2, 4).
    struct Case {
        uint16_t col;
        double value;
    };
    // Column 1 is the plain number and column 4 the date-formatted one, so non-finite values are
    // checked with and without a date format.
    const Case cases[] = {{1, std::numeric_limits<double>::quiet_NaN()},
                          {1, HUGE_VAL},
                          {1, -HUGE_VAL},
                          {4, std::numeric_limits<double>::quiet_NaN()},
                          {4, HUGE_VAL}};
    const auto path = std::filesystem::temp_directory_path() /
                      ("velmora_nan_" + std::to_string(::getpid()) + ".xls");
    for (const Case& c : cases) {
        // The first eight bytes of the NUMBER record: type 0x0203, length 14 (row, column and cell
        // format, six bytes, plus an eight-byte double), row 2 and the column, each little-endian.
        const char header[] = {0x03, 0x02, 0x0E, 0x00, 0x02, 0x00, static_cast<char>(c.col), 0x00};
        std::string bytes = original;
        const size_t at = bytes.find(std::string(header, sizeof header));
        ASSERT_NE(at, std::string::npos);
        // The double starts 10 bytes into the record: 4 header bytes, then row, column and cell
        // format.
        std::memcpy(bytes.data() + at + 10, &c.value, sizeof c.value);  // little-endian host
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const Workbook book = ReadXlsFile(path.string());
        // Every patched value reads as an Error "#NUM!", even where the cell shows dates.
        ExpectCells(book.Sheets.at(1), {{2, c.col, Error, 0, "#NUM!"}});
    }
    std::filesystem::remove(path);
}

// Thousands of formats and cell formats: each cell format finds the last format of its id, and
// built-in ids need none.
TEST(ReadXls, ManyFormatsAndCellFormats) {
    using namespace testing;
    // 5000 custom formats with ids 164 to 5163. Their quoted "d…" text is literal, and the
    // expected cells show they do not read as dates.
    constexpr int kCount = 5000;
    std::string globals;
    for (int i = 0; i < kCount; ++i)
        globals += XlsFormat(static_cast<uint16_t>(164 + i), "0.0\"d" + std::to_string(i) + "\"");
    globals += XlsFormat(0xFFFF, "0.00");
    globals += XlsFormat(170, "yyyy-mm-dd");  // redefines id 170 as a date
    globals += XlsFormat(171, "dd/mm/yyyy");
    globals += XlsFormat(171, "#,##0 \"y\"");  // and 171 back to a number
    for (int i = 0; i < kCount; ++i) globals += XlsXf(static_cast<uint16_t>(164 + i));
    // Cell format 5004 is the one pointing at id 6000, which no FORMAT record defines.
    const uint16_t last = kCount + 4;
    globals += XlsXf(0xFFFF) + XlsXf(170) + XlsXf(171) + XlsXf(14) + XlsXf(6000);
    globals += XlsXf(164 + kCount - 1);  // the last cell format: a custom format, no date
    globals += XlsXf(170);               // ... and after it one that shows dates
    std::string cells;
    // Each column uses one cell format index. 0 and 2 reach formats 164 and 166, plain numbers.
    // 5000 reaches id 0xFFFF, "0.00". 5001 reaches 170, whose last definition is a date. 5002
    // reaches 171, whose last definition is a number. 5003 reaches built-in 14, a date. 5004
    // reaches undefined 6000. 5005 reaches 5163. 5006 reaches 170 again.
    const uint16_t xfs[] = {0,          2,    kCount,   kCount + 1, kCount + 2,
                            kCount + 3, last, last + 1, last + 2};
    // All cells hold the same 45306, so only the cell format decides between Number and DateTime.
    for (uint16_t col = 0; col < std::size(xfs); ++col) cells += XlsNumber(0, col, xfs[col], 45306);
    const auto path = std::filesystem::temp_directory_path() /
                      ("velmora_formats_" + std::to_string(::getpid()) + ".xls");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << XlsFile(XlsStream(globals, {{"Formats", cells}}));
    const Workbook book = ReadXlsFile(path.string());
    std::filesystem::remove(path);
    ExpectCells(book.Sheets.at(0), {
                                       {0, 0, Number, 45306, "45306"},
                                       {0, 1, Number, 45306, "45306"},
                                       {0, 2, Number, 45306, "45306"},
                                       {0, 3, DateTime, 45306, "2024-01-15"},
                                       {0, 4, Number, 45306, "45306"},
                                       {0, 5, DateTime, 45306, "2024-01-15"},
                                       {0, 6, Number, 45306, "45306"},
                                       {0, 7, Number, 45306, "45306"},
                                       {0, 8, DateTime, 45306, "2024-01-15"},
                                   });
}

// Reads a workbook held in memory through a file of its own.
Workbook ReadXlsBytes(const std::string& bytes, const ReadLimits& limits = {}) {
    // The process id keeps test processes running at the same time from sharing one file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("velmora_bytes_" + std::to_string(::getpid()) + ".xls");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // The destructor deletes the file on return and also when ReadXlsFile throws, which the
    // refused cases rely on.
    struct Remove {
        std::filesystem::path path;
        ~Remove() { std::filesystem::remove(path); }
    } remove{path};
    return ReadXlsFile(path.string(), '.', limits);
}

// However few bytes a sheet takes, a workbook of more sheets than the limit is refused; chart
// sheets count, Visual Basic modules (no tab of their own) do not.
TEST(ReadXls, NumberOfSheetsIsLimited) {
    using namespace testing;
    // Kinds follow XlsStream: 0 worksheet, 2 chart, 6 Visual Basic module.
    struct Case {
        std::vector<uint8_t> kinds;
        bool refused;
    };
    // With a limit of 3, {0, 2, 2, 2} counts four sheets and is refused. {0, 6, 6, 0, 6, 0} counts
    // three and is read. {6, 0, 6, 0, 0, 6, 2} counts three worksheets plus a chart and is
    // refused.
    const Case cases[] = {
        {{0, 0, 0}, false}, {{0, 0, 0, 0}, true},        {{0, 2, 2, 2}, true},
        {{2, 2, 2}, false}, {{0, 6, 6, 0, 6, 0}, false}, {{6, 0, 6, 0, 0, 6, 2}, true},
    };
    ReadLimits limits;
    limits.maxSheets = 3;
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> sheets;
        for (size_t k = 0; k < c.kinds.size(); ++k)
            sheets.emplace_back("S" + std::to_string(k), XlsNumber(0, 0, 0, 1.0 + k));
        const std::string bytes = XlsFile(XlsStream("", sheets, c.kinds));
        if (c.refused) {
            try {
                ReadXlsBytes(bytes, limits);
                ADD_FAILURE() << c.kinds.size() << " sheets read";
            } catch (const UserError& e) {
                EXPECT_STREQ(e.what(), "The workbook has more than 3 sheets.");
            }
        } else {
            const Workbook book = ReadXlsBytes(bytes, limits);
            // Worksheets and charts both appear in Sheets; only modules are dropped.
            EXPECT_EQ(book.Sheets.size(),
                      static_cast<size_t>(std::count_if(c.kinds.begin(), c.kinds.end(),
                                                        [](uint8_t kind) { return kind != 6; })));
            EXPECT_EQ(book.Sheets.back().Name(), sheets.back().first);
        }
    }

    // The default limit, with the text the user sees.
    std::vector<std::pair<std::string, std::string>> many(10'001, {"S", ""});
    for (size_t k = 0; k < many.size(); ++k) many[k].first = std::to_string(k);
    try {
        ReadXlsBytes(XlsFile(XlsStream("", many)));
        ADD_FAILURE() << "10001 sheets read";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "The workbook has more than 10000 sheets.");
    }
    // One sheet fewer, at exactly the limit, is read whole.
    many.pop_back();
    EXPECT_EQ(ReadXlsBytes(XlsFile(XlsStream("", many))).Sheets.size(), 10'000u);
}

TEST(ReadXls, UnreadableFilesGiveAUserError) {
    // An xlsx file, a delimited text file and a file that does not exist.
    const std::string cases[] = {"sheets.xlsx", "comma_decimal.csv", "missing.xls"};
    for (const std::string& name : cases)
        EXPECT_THROW(ReadXlsFile(Fixture(name)), UserError) << name;
    EXPECT_THROW(ReadXlsFile(VELMORA_FIXTURES), UserError);  // a folder
}

// A shared string of 16-bit characters whose surrogate pairs may be split by a CONTINUE record
// (where the characters resume after an option byte of their own); halves without their partner
// read as U+FFFD.
TEST(ReadXls, SurrogatePairsAcrossContinueRecords) {
    using namespace testing;
    // Packs 16-bit units little-endian, as the string table stores them.
    auto units = [](std::initializer_list<uint16_t> list) {
        std::string out;
        for (const uint16_t u : list) out += XlsU16(u);
        return out;
    };
    struct Case {
        const char* name;
        uint16_t count;
        std::string first;      // characters in the string table's own record
        std::string continued;  // a CONTINUE record's option byte and characters, if any
        std::string text;
    };
    // The option byte before characters: 1 for 16-bit characters, 0 for 8-bit ones.
    const std::string wide(1, '\x01'), narrow(1, '\0');
    // count is the string's length in 16-bit units across both records. In "pair split" the high
    // half ends the first record and the low half opens the CONTINUE, so they still join into one
    // character.
    const Case cases[] = {
        {"pair in one record", 4, units({'a', 0xD83D, 0xDE00, 'b'}), "",
         "a\xF0\x9F\x98\x80"
         "b"},
        {"pair split", 4, units({'a', 0xD83D}), wide + units({0xDE00, 'b'}),
         "a\xF0\x9F\x98\x80"
         "b"},
        {"high half, then narrow characters", 3, units({'a', 0xD83D}), narrow + "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"high half last", 2, units({'a', 0xD83D}), "", "a\xEF\xBF\xBD"},
        {"two high halves", 3, units({0xD83D, 0xD83D, 0xDE00}), "", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"low half alone", 2, units({0xDE00, 'b'}), "",
         "\xEF\xBF\xBD"
         "b"},
    };
    for (const Case& c : cases) {
        // SST record: 1 string in total, 1 unique, then the character count, the option byte for
        // 16-bit characters and the first characters.
        std::string sst =
            XlsRecord(0x00FC, XlsU32(1) + XlsU32(1) + XlsU16(c.count) + wide + c.first);
        if (!c.continued.empty()) sst += XlsRecord(0x003C, c.continued);
        // LABELSST record at row 0, column 0, cell format 0, pointing at string 0.
        const std::string cell = XlsRecord(0x00FD, XlsU16(0) + XlsU16(0) + XlsU16(0) + XlsU32(0));
        const Workbook book = ReadXlsBytes(XlsFile(XlsStream(sst, {{"S", cell}})));
        EXPECT_EQ(book.Sheets.at(0).CellText(0, 0), c.text) << c.name;
    }
}

}  // namespace
}  // namespace velmora
