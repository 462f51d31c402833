/*
 * Checks the workbook readers and the cell model they fill. ParseNumber must take a number only
 * when the whole field is one, decimal separator and range limits included. The delimited readers
 * must handle quoting, line ends, marks, cell limits and window size, ReadDataFile must pick its
 * reader by extension, and a Worksheet must allow a row to be inserted and text written after
 * reading. Fixture files are checked cell by cell with ExpectCells.
 */
#include "data/workbook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/errors.h"
#include "sheet_expect.h"

namespace velmora {
namespace {

TEST(ParseNumber, WholeFieldMustBeANumber) {
    struct Case {
        const char* text;
        char sep;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.5", '.', true, 1.5},     {"-2", '.', true, -2},    {"+3e2", '.', true, 300},
        {" 4.25 ", '.', true, 4.25}, {".5", '.', true, 0.5},   {"5.", '.', true, 5},
        {"1,5", ',', true, 1.5},     {"1.5", ',', false, 0},   {"1,5", '.', false, 0},
        {"1e", '.', false, 0},       {"inf", '.', false, 0},   {"nan", '.', false, 0},
        {"0x10", '.', false, 0},     {"12abc", '.', false, 0}, {"", '.', false, 0},
        {"-", '.', false, 0},        {"1 000", '.', false, 0}, {"1e-400", '.', true, 0},
    };
    for (const auto& c : cases) {
        // The −99 sentinel is compared only when the parse succeeds, so a failed parse may leave v
        // in any state.
        double v = -99;
        EXPECT_EQ(ParseNumber(c.text, c.sep, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(ParseNumber, BeyondTheRangeOfADoubleIsNoNumber) {
    // Overflow refuses the text; underflow reads as zero. The digits before the exponent count:
    // 0.001e310 is 1e307 and 123e306 is 1.23e308, both within range.
    struct Case {
        const char* text;
        char sep;
        bool ok;
        bool overflow;
        double value;
    };
    const Case cases[] = {
        {"1e400", '.', false, true, 0},
        {"-1e400", '.', false, true, 0},
        {"1.8e308", '.', false, true, 0},
        {"1,8e308", ',', false, true, 0},
        {"18e307", '.', false, true, 0},
        {"1e99999999999999999999", '.', false, true, 0},
        {"1.7976931348623157e308", '.', true, false, 1.7976931348623157e308},
        {"123e306", '.', true, false, 1.23e308},
        {"0.001e310", '.', true, false, 1e307},
        {"0e400", '.', true, false, 0},
        {"1e-400", '.', true, false, 0},
        {"-1e-400", '.', true, false, 0},
        {"100000e-330", '.', true, false, 0},
        {"1e-99999999999999999999", '.', true, false, 0},
        {"4e-324", '.', true, false, 4e-324},
        {"abc", '.', false, false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        // The flag starts opposite to the expected result, so the test passes only if ParseNumber
        // writes it. For "1e400" it starts false and must become true.
        bool overflow = !c.overflow;
        EXPECT_EQ(ParseNumber(c.text, c.sep, v, &overflow), c.ok) << c.text;
        EXPECT_EQ(overflow, c.overflow) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(ReadDelimitedText, QuotingLineEndsAndBom) {
    const std::string csv =
        "\xEF\xBB\xBFname,\"x, y\",z\r\n"
        "1,\"2.5\",\"say \"\"hi\"\"\"\r"
        "3,4,\"multi\nline\"\n"
        ",5,\n";
    // This text has a mark, CR LF, a lone CR ending the second line, a quoted newline and doubled
    // quotes. Four rows result, with the quoted line break staying inside one cell.
    Workbook book = ReadDelimitedText(csv, ',', '.');
    const Worksheet& s = book.Sheets.at(0);
    EXPECT_EQ(s.LastUsedRow(), 3);
    EXPECT_EQ(s.LastUsedCol(), 2);
    EXPECT_EQ(s.CellText(0, 0), "name");
    EXPECT_EQ(s.CellText(0, 1), "x, y");
    EXPECT_EQ(s.CellAt(1, 1)->type, CellType::Number);
    EXPECT_EQ(s.NumericValue(1, 1), 2.5);
    EXPECT_EQ(s.CellText(1, 2), "say \"hi\"");
    EXPECT_EQ(s.CellText(2, 2), "multi\nline");
    const std::optional<Cell> empty = s.CellAt(3, 0);
    // An empty field may be stored as an Empty cell or not stored at all, and either passes.
    EXPECT_TRUE(!empty || empty->type == CellType::Empty);
    EXPECT_TRUE(std::isnan(s.NumericValue(3, 0)));
    EXPECT_EQ(s.NumericValue(3, 1), 5);
}

TEST(ReadDelimitedText, SemicolonsWithDecimalComma) {
    Workbook book = ReadDelimitedText("a;b\n1,5;-2,25\n", ';', ',');
    const Worksheet& s = book.Sheets.at(0);
    EXPECT_EQ(s.NumericValue(1, 0), 1.5);
    EXPECT_EQ(s.NumericValue(1, 1), -2.25);
    // The cell text keeps the field as written, decimal comma included, while the number is parsed
    // from it.
    EXPECT_EQ(s.CellText(1, 1), "-2,25");
}

TEST(Worksheet, InsertEmptyFirstRowAndWriteText) {
    Workbook book = ReadDelimitedText("1,2\n3,4\n", ',', '.');
    Worksheet& s = book.Sheets[0];
    double v;
    EXPECT_TRUE(s.ReadNumber(0, 1, v));
    // Shifts every row down by one. Row 0 starts with no cells, LastUsedRow goes from 1 to 2, and
    // the old (0, 0) value 1 is now at (1, 0).
    s.InsertEmptyFirstRow();
    EXPECT_EQ(s.LastUsedRow(), 2);
    EXPECT_FALSE(s.CellAt(0, 0).has_value());
    s.WriteText(0, 0, "var1");
    EXPECT_EQ(s.CellText(0, 0), "var1");
    // Text written over a cell makes ReadNumber refuse it.
    EXPECT_FALSE(s.ReadNumber(0, 0, v));
    EXPECT_EQ(s.NumericValue(1, 0), 1);
}

using testing::ExpectCells;
using testing::Fixture;
constexpr auto Empty = CellType::Empty;
constexpr auto Number = CellType::Number;
constexpr auto Text = CellType::Text;

TEST(ReadDataFile, CommaDecimalCsvWithSemicolons) {
    // A comma decimal separator makes ReadDataFile split this file on semicolons. The second
    // reading shows that "." splits on commas instead.
    const Workbook book = ReadDataFile(Fixture("comma_decimal.csv"), ',');
    ASSERT_EQ(book.Sheets.size(), 1u);
    const Worksheet& s = book.Sheets[0];
    EXPECT_EQ(s.LastUsedRow(), 2);
    EXPECT_EQ(s.LastUsedCol(), 2);
    ExpectCells(s, {
                       {0, 0, Text, 0, "x"},
                       {1, 0, Number, 1.5, "1,5"},
                       {1, 1, Number, -2.25, "-2,25"},
                       {1, 2, Text, 0, "alpha"},
                       {2, 0, Number, 3, "3"},
                       {2, 1, Number, 47.5, "47,5"},
                       {2, 2, Text, 0, "b;c"},
                   });
    // With "." as decimal separator the same file is read with "," between fields.
    const Workbook dotBook = ReadDataFile(Fixture("comma_decimal.csv"), '.');
    const Worksheet& dot = dotBook.Sheets[0];
    ExpectCells(dot,
                {{0, 0, Text, 0, "x;y;name"}, {1, 0, Number, 1, "1"}, {1, 1, Text, 0, "5;-2"}});
}

TEST(ReadDataFile, TabDelimitedText) {
    const Workbook book = ReadDataFile(Fixture("tabbed.txt"), ',');
    const Worksheet& s = book.Sheets[0];
    EXPECT_EQ(s.LastUsedRow(), 2);
    EXPECT_EQ(s.LastUsedCol(), 2);
    ExpectCells(s, {
                       {0, 2, Text, 0, "c"},
                       {1, 0, Number, 1, "1"},
                       {1, 1, Number, 2.5, "2.5"},
                       {1, 2, Empty, 0, ""},
                       {2, 1, Empty, 0, ""},
                       {2, 2, Text, 0, "word"},
                   });
}

TEST(ReadDataFile, CsvWithBomAndCrLf) {
    const Workbook book = ReadDataFile(Fixture("bom_crlf.csv"), '.');
    const Worksheet& s = book.Sheets[0];
    EXPECT_EQ(s.LastUsedRow(), 2);
    EXPECT_EQ(s.LastUsedCol(), 2);
    ExpectCells(s, {
                       {0, 0, Text, 0, "id"},
                       {0, 2, Text, 0, "comment"},
                       {1, 1, Number, 0.125, "0.125"},
                       {1, 2, Text, 0, "quoted, text"},
                       {2, 1, Number, -7, "-7"},
                       {2, 2, Empty, 0, ""},
                   });
}

TEST(ReadDataFile, NumericFirstRow) {
    const Workbook book = ReadDataFile(Fixture("numeric_header.csv"), '.');
    const Worksheet& s = book.Sheets[0];
    ExpectCells(s,
                {{0, 0, Number, 10, "10"}, {0, 2, Number, 30, "30"}, {1, 1, Number, 2.5, "2.5"}});
    for (int32_t c = 0; c <= s.LastUsedCol(); ++c) {
        double v;
        EXPECT_TRUE(s.ReadNumber(0, c, v));
    }
}

TEST(ReadDataFile, ExtensionDecidesTheReaderWithoutRegardToCase) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velmora_extension_" + std::to_string(::getpid()));
    // The copies go into a directory named with the process id and are removed at the end.
    std::filesystem::create_directories(dir);
    struct Case {
        const char* fixture;
        const char* copyAs;
        bool reads;
    };
    // Upper-case extensions read like lower-case ones. An unknown extension, no extension, or
    // content that does not match its extension ends in a UserError.
    const Case cases[] = {
        {"sheets.xlsx", "a.xlsx", true},      {"sheets.xlsx", "a.XLSX", true},
        {"sheets.xls", "a.xls", true},        {"sheets.xls", "a.XLS", true},
        {"bom_crlf.csv", "a.csv", true},      {"bom_crlf.csv", "a.CSV", true},
        {"tabbed.txt", "a.txt", true},        {"tabbed.txt", "a.dat", false},
        {"sheets.xlsx", "b.xls", false},      {"sheets.xls", "b.xlsx", false},
        {"tabbed.txt", "noextension", false},
    };
    for (const Case& c : cases) {
        const auto path = dir / c.copyAs;
        std::filesystem::copy_file(Fixture(c.fixture), path,
                                   std::filesystem::copy_options::overwrite_existing);
        if (c.reads)
            EXPECT_NO_THROW(ReadDataFile(path.string(), '.')) << c.copyAs;
        else
            EXPECT_THROW(ReadDataFile(path.string(), '.'), UserError) << c.copyAs;
    }
    std::filesystem::remove_all(dir);
}

TEST(ReadDelimitedText, LimitOnCells) {
    ReadLimits limits;
    limits.maxCells = 5;
    // Two rows of two make 4 cells, within the limit of 5. Two rows of three make 6 and are
    // refused.
    EXPECT_NO_THROW(ReadDelimitedText("1,2\n3,4\n", ',', '.', "Sheet1", limits));
    EXPECT_THROW(ReadDelimitedText("1,2,3\n4,5,6\n", ',', '.', "Sheet1", limits), UserError);
    // Empty fields before a value take no room; far from another value, a value takes the room
    // of a run of its own.
    EXPECT_NO_THROW(ReadDelimitedText(",,,,,,,,x", ',', '.', "Sheet1", limits));
    EXPECT_THROW(ReadDelimitedText("1,,,,,,,,,,,,,x", ',', '.', "Sheet1", limits), UserError);
}

// Fields are taken in as they complete, and one cut by the end of the window is taken up where
// its scan stopped: every window gives the sheet that the whole text gives, whatever it cuts
// (quotes, doubled quotes, text after a closing quote, CR LF, characters and stray bytes).
TEST(ReadDelimitedText, EveryWindowGivesTheSameSheet) {
    const std::string text =
        "a,\"b,\"\"c\"\"\r\nd\"tail,Temp\xC3\xA9rature\r\n"
        "1,\"\",,2.5\r3,\"\"\"\"\"\"\"\",\xE2\x82\xAC\xE9x\n"
        "\n,,\"multi\r\n\r\nline\",-4e2\n\"end\"";
    auto cells = [](const Workbook& book) {
        const Worksheet& s = book.Sheets.at(0);
        std::vector<std::string> out;
        for (int32_t r = 0; r <= s.LastUsedRow(); ++r)
            for (int32_t c = 0; c <= s.LastUsedCol(); ++c)
                out.push_back(std::to_string(static_cast<int>(s.TypeAt(r, c))) + ":" +
                              s.CellText(r, c));
        return out;
    };
    const std::vector<std::string> whole = cells(ReadDelimitedText(text, ',', '.'));
    // Six rows of at most four fields give 24 entries. Index r × 4 + c is the cell at row r,
    // column c, so entry 9 is (2, 1), entry 18 is (4, 2) and entry 20 is (5, 0).
    ASSERT_EQ(whole.size(), 24u);  // six rows of four
    EXPECT_EQ(whole[1], "2:b,\"c\"\r\ndtail");
    EXPECT_EQ(whole[9], "2:\"\"\"");
    EXPECT_EQ(whole[10], "2:\xE2\x82\xAC\xC3\xA9x");
    EXPECT_EQ(whole[18], "2:multi\r\n\r\nline");
    EXPECT_EQ(whole[20], "2:end");
    // Windows from 4 to 40 bytes each cut the text at every kind of boundary the comment above
    // lists.
    for (uint64_t window = 4; window <= 40; ++window) {
        ReadLimits limits;
        limits.readWindowBytes = window;
        EXPECT_EQ(cells(ReadDelimitedText(text, ',', '.', "Sheet1", limits)), whole) << window;
    }
}

TEST(ReadDelimitedText, EmptyAndOddInput) {
    struct Case {
        const char* text;
        int32_t lastRow;
        int32_t lastCol;
    };
    // An empty text, blank lines and a lone empty quoted field leave no used cell, so both limits
    // come out −1. Each lone CR ends a row, so in "a\r\rb" the b lands on row 2.
    const Case cases[] = {
        {"", -1, -1},       {"\n\n\r\n", -1, -1}, {"a", 0, 0},      {"a,", 0, 0},
        {",a", 0, 1},       {"\"\"", -1, -1},     {"a\r\rb", 2, 0}, {"x\"y\",z", 0, 1},
        {"\"a\"b,c", 0, 1}, {"1,2\n\n3", 2, 1},
    };
    for (const Case& c : cases) {
        const Workbook book = ReadDelimitedText(c.text, ',', '.');
        const Worksheet& s = book.Sheets[0];
        EXPECT_EQ(s.LastUsedRow(), c.lastRow) << c.text;
        EXPECT_EQ(s.LastUsedCol(), c.lastCol) << c.text;
    }
    // Text after a closing quote is appended to the field, and quotes that do not start a field
    // are kept as ordinary characters.
    const Workbook book = ReadDelimitedText("\"a\"b,x\"y\"", ',', '.');
    const Worksheet& s = book.Sheets[0];
    EXPECT_EQ(s.CellText(0, 0), "ab");
    EXPECT_EQ(s.CellText(0, 1), "x\"y\"");
}

}  // namespace
}  // namespace velmora
