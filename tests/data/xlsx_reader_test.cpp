/*
 * Checks the workbook reader end to end. Fixtures and packages built in memory go through
 * ReadDataFile, ReadXlsxFile or ReadXlsxData, and each result is checked through its sheet names,
 * ActiveSheet, used extent and ExpectCells rows. Each ExpectCells row holds the zero-based row,
 * the zero-based column, the type, the number and the text. The helper builders wrap one worksheet
 * or shared-strings XML in a minimal package, so each test varies one part. Refusals must throw
 * UserError, sometimes with part of the message checked, and the last tests call IsDateFormat,
 * DateTimeText and DateSerial directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/errors.h"
#include "data/workbook.h"
#include "sheet_expect.h"
#include "zip_parts.h"

namespace velmora {
namespace {

using testing::ExpectCells;
using testing::Fixture;
using testing::WorkbookWithSheet;
// Short names keep the ExpectCells tables to one readable line per cell.
constexpr auto Empty = CellType::Empty;
constexpr auto Number = CellType::Number;
constexpr auto Text = CellType::Text;
constexpr auto Boolean = CellType::Boolean;
constexpr auto Error = CellType::Error;
constexpr auto Formula = CellType::Formula;
constexpr auto DateTime = CellType::DateTime;

// Sheet names in the order of book.Sheets, so one comparison checks both the names and their
// order.
std::vector<std::string> names(const Workbook& book) {
    std::vector<std::string> out;
    for (const Worksheet& s : book.Sheets) out.push_back(s.Name());
    return out;
}

// Written by a spreadsheet program: three sheets, the second one active.
TEST(ReadXlsx, SheetsFromASpreadsheetProgram) {
    // The second argument is the decimal separator used in cell text: with '.' the number 2.5
    // reads "2.5", while the comma in the next test turns 1.5 into "1,5".
    const Workbook book = ReadDataFile(Fixture("sheets.xlsx"), '.');
    EXPECT_EQ(names(book), (std::vector<std::string>{"Alpha", "Data", "Numbers"}));
    // ActiveSheet is zero-based: 1 is "Data", the second sheet.
    EXPECT_EQ(book.ActiveSheet, 1);

    const Worksheet& alpha = book.Sheets[0];
    EXPECT_EQ(alpha.LastUsedRow(), 3);
    EXPECT_EQ(alpha.LastUsedCol(), 2);
    ExpectCells(alpha, {
                           {0, 0, Text, 0, "x"},
                           {0, 1, Text, 0, "y"},
                           {0, 2, Text, 0, "label"},
                           {1, 0, Number, 1, "1"},
                           {1, 1, Number, 2.5, "2.5"},
                           {1, 2, Text, 0, "a"},
                           {2, 1, Number, -3.25, "-3.25"},
                           {3, 0, Number, 3, "3"},
                           {3, 1, Number, 1e-5, "0.00001"},
                           {3, 2, Empty, 0, ""},
                       });

    const Worksheet& data = book.Sheets[1];
    EXPECT_EQ(data.LastUsedRow(), 3);
    EXPECT_EQ(data.LastUsedCol(), 7);
    // Date cells keep their serial as the number. 45306 shows as "2024-01-15", the .5 of 45351.5
    // adds "12:00:00", and a serial below 1 such as 0.2708333 (6.5 of 24 hours) shows only
    // "06:30:00". Formula cells carry their cached result: a number, the text "first note!" or
    // "#DIV/0!" with number 0. "3.5" stays Text because it was stored as a string.
    ExpectCells(data, {
                          {0, 0, Text, 0, "n"},
                          {0, 6, Empty, 0, ""},
                          {0, 7, Text, 0, "joined"},
                          {1, 1, Number, 0.5, "0.5"},
                          {1, 2, DateTime, 45306, "2024-01-15"},
                          {1, 3, Boolean, 1, "TRUE"},
                          {1, 4, Formula, 1, "1"},
                          {1, 5, Text, 0, "first note"},
                          {1, 6, Number, 7, "7"},
                          {1, 7, Formula, 0, "first note!"},
                          {2, 1, Empty, 0, ""},
                          {2, 2, DateTime, 45351.5, "2024-02-29 12:00:00"},
                          {2, 3, Boolean, 0, "FALSE"},
                          {2, 4, Formula, 4, "4"},
                          {2, 5, Empty, 0, ""},
                          {3, 2, DateTime, 0.270833333333333, "06:30:00"},
                          {3, 4, Formula, 0, "#DIV/0!"},
                          {3, 5, Text, 0, "3.5"},
                          {3, 6, Number, 9, "9"},
                      });

    const Worksheet& numbers = book.Sheets[2];
    EXPECT_EQ(numbers.LastUsedRow(), 1);
    EXPECT_EQ(numbers.LastUsedCol(), 2);
    ExpectCells(numbers,
                {{0, 0, Number, 10, "10"}, {0, 2, Number, 30, "30"}, {1, 1, Number, 2.5, "2.5"}});
    // ReadNumber returns whether the cell yields a number and writes the number through its third
    // argument.
    double v = 0;
    EXPECT_TRUE(numbers.ReadNumber(0, 1, v));
    EXPECT_EQ(v, 20);
}

// Written by hand: inline and rich strings, prefixed elements, rows and cells without
// references, absolute relationship targets, a built-in date format, formatting-only cells.
TEST(ReadXlsx, StringsAndLooseStructure) {
    // With ',' as the separator the number 1.5 is shown as "1,5", while the integers 2 and 1000
    // have no separator to change.
    const Workbook book = ReadXlsxFile(Fixture("strings.xlsx"), ',');
    EXPECT_EQ(names(book), (std::vector<std::string>{"Strings"}));
    EXPECT_EQ(book.ActiveSheet, 0);
    const Worksheet& s = book.Sheets[0];
    EXPECT_EQ(s.LastUsedRow(), 3);
    EXPECT_EQ(s.LastUsedCol(), 3);
    // The cell at row 5, column 5 lies past LastUsedRow and LastUsedCol, both 3: a formatting-only
    // cell reads as Empty and does not widen the used extent.
    ExpectCells(s, {
                       {0, 0, Text, 0, "name"},
                       {0, 1, Text, 0, "Hello World"},
                       {0, 2, Text, 0, "x"},
                       {0, 3, Text, 0, "date"},
                       {1, 0, Text, 0, "alpha"},
                       {1, 1, Number, 1.5, "1,5"},
                       {1, 2, Number, 2, "2"},
                       {1, 3, DateTime, 45000, "2023-03-15"},
                       {2, 0, Empty, 0, ""},
                       {3, 0, Error, 0, "#N/A"},
                       {3, 1, Empty, 0, ""},
                       {3, 2, Number, 1000, "1000"},
                       {3, 3, Text, 0, "a & b"},
                       {5, 5, Empty, 0, ""},
                   });
}

TEST(ReadXlsx, XmlConstructsOfTheSheet) {
    // Rows arrive out of order, row 2 appears twice and its cells merge, and a row without r
    // follows the highest row so far. Cells without r take successive columns, and single-quoted
    // attributes and a quoted '>' inside an attribute are accepted. An empty <v/> gives Empty, " 7
    // " is trimmed, CDATA is literal, and the row inside extLst is not read.
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- by hand -->\n<worksheet><sheetData>"
        "<row r='2'><c r='A2' t='inlineStr'><is><t><![CDATA[a<b]]></t></is></c>"
        "<c r=\"B2\"><v>2</v></c></row>"
        "<row r=\"1\"><c r=\"A1\" t=\"str\"><f>X</f><v>&#x20AC;&amp;&lt;&#65;</v></c>"
        "<c r=\"B1\" odd=\"x>y/z\"><v/></c></row>"
        "<row r=\"2\"><c r=\"C2\"><v> 7 </v></c></row>"
        "<row><c><v>1e2</v></c><c t=\"b\"><v>1</v></c></row>"
        "</sheetData><extLst><row><c><v>5</v></c></row></extLst></worksheet>";
    const Workbook book = ReadXlsxData(WorkbookWithSheet(xml));
    const Worksheet& s = book.Sheets.at(0);
    // Row index 2 is the row without r. The extLst row would have been index 3, so an extent of 2
    // shows that it was skipped.
    EXPECT_EQ(s.LastUsedRow(), 2);
    EXPECT_EQ(s.LastUsedCol(), 2);
    ExpectCells(s, {
                       {0, 0, Formula, 0, "\u20ac&<A"},
                       {0, 1, Empty, 0, ""},
                       {1, 0, Text, 0, "a<b"},
                       {1, 1, Number, 2, "2"},
                       {1, 2, Number, 7, "7"},
                       {2, 0, Number, 100, "100"},
                       {2, 1, Boolean, 1, "TRUE"},
                   });

    // In order, the broken sheets are: a DOCTYPE, an unclosed element, a missing end tag, two
    // roots, the wrong root, an unknown entity, a non-numeric value, row 0, the column one past
    // XFD, a shared-string cell with no shared-strings part, an unknown cell type and an
    // unterminated attribute quote.
    const std::string broken[] = {
        "<!DOCTYPE worksheet><worksheet/>",
        "<worksheet><sheetData></worksheet>",
        "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData>",
        "<worksheet/><worksheet/>",
        "<chartsheet/>",
        "<worksheet><sheetData><row><c><v>1&bogus;</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row><c><v>x1</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"0\"/></sheetData></worksheet>",
        "<worksheet><sheetData><row><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row><c t=\"q\"><v>0</v></c></row></sheetData></worksheet>",
        "<worksheet a=\"1><sheetData/></worksheet>",
    };
    // Streaming the sheet into the message names the input that failed to throw.
    for (const std::string& sheet : broken)
        EXPECT_THROW(ReadXlsxData(WorkbookWithSheet(sheet)), UserError) << sheet;
}

// A one-sheet workbook whose cells 0..n-1 in column A show the shared strings 0..n-1.
std::string WorkbookWithStrings(const std::string& stringsXml, int n) {
    // The rows carry no r attribute, so row i lands at row index i, column A, and asks for shared
    // string i.
    std::string rows;
    for (int i = 0; i < n; ++i)
        rows += "<row><c t=\"s\"><v>" + std::to_string(i) + "</v></c></row>";
    return WorkbookWithSheet("<worksheet><sheetData>" + rows + "</sheetData></worksheet>",
                             stringsXml);
}

TEST(ReadXlsx, SharedStrings) {
    // Covered here: a namespace prefix on sst and si; rich runs joined as "bo" + " ld" with the
    // phonetic rPh text left out; _x000D_ and _x0041_ escapes decoding after line ends are
    // normalised, so "a_x000D_b_x0041_" gives "a\rbA" while the raw CR/LF pairs become LF; an
    // empty si read as Empty; mixed references and CDATA with a comment ignored; and an invalid
    // byte turned into U+FFFD.
    const std::string xml =
        "<?xml version=\"1.0\"?><x:sst xmlns:x=\"main\" count=\"7\">"
        "<x:si><x:t>plain</x:t></x:si>"
        "<si><r><rPr><b/></rPr><t>bo</t></r><r><t xml:space=\"preserve\"> ld</t></r>"
        "<rPh sb=\"0\"><t>hint</t></rPh><phoneticPr fontId=\"1\"/></si>"
        "<si><t>a_x000D_b_x0041_</t></si>"
        "<si><t>line\r\nnext\rlast</t></si>"
        "<si/>"
        "<si><t>&amp;&#x20AC;<![CDATA[<c>]]></t><!-- note --></si>"
        "<si><t>\xC3(</t></si>"
        "</x:sst>";
    const Workbook book = ReadXlsxData(WorkbookWithStrings(xml, 7));
    ExpectCells(book.Sheets.at(0), {
                                       {0, 0, Text, 0, "plain"},
                                       {1, 0, Text, 0, "bo ld"},
                                       {2, 0, Text, 0, "a\rbA"},
                                       {3, 0, Text, 0, "line\nnext\nlast"},
                                       {4, 0, Empty, 0, ""},
                                       {5, 0, Text, 0, "&\u20ac<c>"},
                                       {6, 0, Text, 0, "\uFFFD("},
                                   });

    // The int is the number of cells, so the last case asks for index 1 of a table holding one
    // string.
    const std::pair<std::string, int> broken[] = {
        {"<sst><si><t>open</si></sst>", 1},        {"<sst><si><t>&bogus;</t></si></sst>", 1},
        {"<sst><si><t>a</t></si></sst><sst/>", 1}, {"<sst><si><t>a</t></si>", 1},
        {"<other><si><t>a</t></si></other>", 1},  // no strings: the index is invalid
        {"<sst><si><t>a</t></si></sst>", 2},
    };
    for (const auto& [strings, n] : broken)
        EXPECT_THROW(ReadXlsxData(WorkbookWithStrings(strings, n)), UserError) << strings;
}

// Part names are compared ignoring case, through an index made once: many parts read quickly.
TEST(ReadXlsx, PartsFoundIgnoringCase) {
    // The part names alternate between "xl/s" and "XL/S" and all end in ".XML", while every Target
    // says "s<n>.xml". The workbook and its rels are written with mixed case as well, so every
    // lookup has to ignore case. Sheet k holds the value k in A1.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string sheets, rels;
    testing::Parts parts;
    for (int k = 0; k < 2000; ++k) {
        const std::string n = std::to_string(k);
        sheets += "<sheet name=\"T" + n + "\" sheetId=\"" + n + "\" r:id=\"r" + n + "\"/>";
        rels += "<Relationship Id=\"r" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"s" + n +
                ".xml\"/>";
        parts.emplace_back(
            (k % 2 ? "XL/S" : "xl/s") + n + ".XML",
            "<worksheet><sheetData><row><c><v>" + n + "</v></c></row></sheetData></worksheet>");
    }
    parts.emplace_back("XL/Workbook.xml", "<workbook xmlns:r=\"" + rel + "\"><sheets>" + sheets +
                                              "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.XML.rels", "<Relationships>" + rels + "</Relationships>");
    const Workbook book = ReadXlsxData(testing::Zip(parts));
    ASSERT_EQ(book.Sheets.size(), 2000u);
    // ASSERT stops at the first mismatch rather than reporting up to 2000 failures.
    for (int k = 0; k < 2000; ++k) {
        ASSERT_EQ(book.Sheets[k].Name(), "T" + std::to_string(k));
        ASSERT_EQ(book.Sheets[k].NumericValue(0, 0), k);
    }
}

// Two entries that name one part, exactly or but for case: other programs may read the one this
// reader would not, so the package is damaged, whichever part it is. Folders do not count.
TEST(ReadXlsx, PartNamedTwiceIsDamaged) {
    const std::string sheet =
        "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>";
    // The standard one-sheet package is unpacked so that its workbook and rels parts can be reused
    // around each pair of entries.
    const testing::Parts parts = testing::Unzip(WorkbookWithSheet(sheet));
    struct Case {
        std::string first, second;  // entry names added to the package
        bool damaged;
    };
    const Case cases[] = {
        {"xl/s.xml", "XL/S.XML", true},  // the sheet itself, differing in case
        {"xl/x.xml", "Xl/X.xml", true},  // a part nothing reads
        {"xl/s.xml", "xl/s.xml", true},  // the same name twice
        {"docs/", "DOCS/", false},       // folders
        {"xl/y.xml", "xl/z.xml", false},
    };
    for (const Case& c : cases) {
        testing::Parts twins;
        // The original sheet is dropped so that the case's first entry takes its place.
        for (const auto& [name, data] : parts)
            if (name != "xl/s.xml") twins.emplace_back(name, data);
        twins.emplace_back(c.first, sheet);
        // libzip keeps one entry per exact name: the second is added under a stand-in name of
        // the same length, then renamed in the archive's bytes.
        const std::string standIn(c.second.size(), '#');
        twins.emplace_back(c.second == c.first ? standIn : c.second, "<worksheet/>");
        // Cases that do not involve xl/s.xml still need the real sheet, so that undamaged packages
        // read the value 1.
        if (c.first != "xl/s.xml" && c.second != "xl/s.xml") twins.emplace_back("xl/s.xml", sheet);
        std::string bytes = testing::Zip(twins);
        // Each search starts again from the beginning, because a replaced copy no longer matches;
        // this covers both the local header and the central directory copy.
        for (size_t at = bytes.find(standIn); at != std::string::npos; at = bytes.find(standIn))
            bytes.replace(at, standIn.size(), c.second);
        if (!c.damaged) {
            EXPECT_EQ(ReadXlsxData(bytes).Sheets.at(0).NumericValue(0, 0), 1) << c.second;
            continue;
        }
        try {
            ReadXlsxData(bytes);
            // ADD_FAILURE records a failure without leaving the loop; it is reached only when no
            // error was thrown.
            ADD_FAILURE() << c.first << " " << c.second;
        } catch (const UserError& e) {
            EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
        }
    }
}

// The sheets of a workbook, chart sheets included, are at most ReadLimits::maxSheets; the
// relationship a sheet names is given once.
TEST(ReadXlsx, SheetCountAndRelationships) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // One worksheet plus `charts` chart sheets that all name relationship "c", whose target c.xml
    // is absent; moreRels appends extra relationships.
    auto book = [&](int charts, const std::string& moreRels) {
        std::string sheets = "<sheet name=\"S\" sheetId=\"1\" r:id=\"a\"/>";
        for (int k = 0; k < charts; ++k) sheets += "<sheet name=\"C\" r:id=\"c\"/>";
        return testing::Zip({
            {"xl/workbook.xml",
             "<workbook xmlns:r=\"" + rel + "\"><sheets>" + sheets + "</sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id=\"a\" Type=\"" + rel +
                 "/worksheet\" Target=\"s.xml\"/><Relationship Id=\"c\" Type=\"" + rel +
                 "/chartsheet\" Target=\"c.xml\"/>" + moreRels + "</Relationships>"},
            {"xl/s.xml",
             "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>"},
        });
    };
    ReadLimits limits;
    limits.maxSheets = 3;
    // Two chart sheets make three sheets, exactly maxSheets, so reading succeeds and every chart
    // sheet is counted in Sheets.
    EXPECT_EQ(ReadXlsxData(book(2, ""), '.', limits).Sheets.size(), 3u);
    try {
        ReadXlsxData(book(3, ""), '.', limits);
        ADD_FAILURE() << "four sheets read";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "The workbook has more than 3 sheets.");
    }
    // Blanks written out in a value read as blanks; a character reference stays what it is.
    const testing::Parts named = {
        {"xl/workbook.xml", "<workbook xmlns:r=\"" + rel +
                                "\"><sheets><sheet name=\"a\tb\r\nc&#10;d\" r:id=\"a\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + rel +
                                           "/worksheet\" Target=\"s.xml\"/></Relationships>"},
        {"xl/s.xml", "<worksheet/>"},
    };
    EXPECT_EQ(ReadXlsxData(testing::Zip(named)).Sheets.at(0).Name(), "a b c\nd");
    // Ids nothing uses may repeat; a sheet's may not.
    const std::string image =
        "<Relationship Id=\"i\" Type=\"" + rel + "/image\" Target=\"i.png\"/>";
    // The image id "i" appears twice, yet nothing names it, so the workbook still reads.
    EXPECT_EQ(ReadXlsxData(book(0, image + image)).Sheets.size(), 1u);
    const std::string again =
        "<Relationship Id=\"a\" Type=\"" + rel + "/worksheet\" Target=\"t.xml\"/>";
    // A second relationship with the id "a" that the worksheet names makes the workbook fail.
    EXPECT_THROW(ReadXlsxData(book(0, again)), UserError);
}

// A tag, comment or CDATA section longer than the scanner's window is refused; a long text passes
// through it a piece at a time, references and line ends split between pieces included.
TEST(ReadXlsx, LongConstructs) {
    const std::string cell = "<row><c><v>1</v></c></row>";
    // 20 << 20 is 20 MiB of 'x', which the test expects to exceed the window.
    const std::string longAttribute = "<worksheet a=\"" + std::string(20 << 20, 'x') +
                                      "\"><sheetData>" + cell + "</sheetData></worksheet>";
    const std::string longComment = "<worksheet><!--" + std::string(20 << 20, 'x') +
                                    "--><sheetData>" + cell + "</sheetData></worksheet>";
    for (const std::string& xml : {longAttribute, longComment}) {
        try {
            ReadXlsxData(WorkbookWithSheet(xml));
            ADD_FAILURE() << "read";
        } catch (const UserError& e) {
            EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
        }
    }
    std::string text, expected;
    // The 11-byte pattern "ab&amp;\r\nc" decodes to "ab&\nc"; 200,000 copies make 2.2 MB of text.
    for (int i = 0; i < 200'000; ++i) {
        text += "ab&amp;\r\nc";
        expected += "ab&\nc";
    }
    // Shifted by each offset of the 11-byte pattern, a window's end falls on each of its bytes.
    for (int shift = 0; shift < 11; ++shift) {
        const Workbook book = ReadXlsxData(WorkbookWithSheet(
            "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>" + std::string(shift, 'z') +
            text + "</t></is></c></row></sheetData></worksheet>"));
        EXPECT_EQ(book.Sheets.at(0).CellText(0, 0), std::string(shift, 'z') + expected) << shift;
    }
}

// 1e400 and -1.5E+309 overflow a double and stay Text, while 1e-400 underflows to the Number 0.
// The incomplete sequence at the end of the inline string gives a single U+FFFD.
TEST(ReadXlsx, NumbersBeyondDoubleRangeAndTextThatIsNotUtf8) {
    // Values past the range of a double stay as written, as text; an overflowing cached formula
    // result is no number either. Bytes that are not UTF-8 become U+FFFD.
    const std::string xml =
        "<worksheet><sheetData><row r=\"1\">"
        "<c r=\"A1\"><v>1e400</v></c><c r=\"B1\"><v>-1.5E+309</v></c>"
        "<c r=\"C1\"><f>A1</f><v>1e400</v></c><c r=\"D1\"><v>1e-400</v></c>"
        "<c r=\"E1\" t=\"inlineStr\"><is><t>a\xC3(b\xF0\x9F\x98</t></is></c>"
        "</row></sheetData></worksheet>";
    const Workbook book = ReadXlsxData(WorkbookWithSheet(xml));
    const Worksheet& s = book.Sheets.at(0);
    ExpectCells(s, {
                       {0, 0, Text, 0, "1e400"},
                       {0, 1, Text, 0, "-1.5E+309"},
                       {0, 2, Formula, 0, "1e400"},
                       {0, 3, Number, 0, "0"},
                       {0, 4, Text, 0, "a\uFFFD(b\uFFFD"},
                   });
}

// The bad inputs include a file that does not exist and empty bytes passed to ReadXlsxData.
TEST(ReadXlsx, UnreadableFilesGiveAUserError) {
    const std::string cases[] = {"no_sheets.xlsx", "not_a_workbook.xlsx", "sheets.xls",
                                 "comma_decimal.csv", "missing.xlsx"};
    for (const std::string& name : cases)
        EXPECT_THROW(ReadXlsxFile(Fixture(name)), UserError) << name;
    EXPECT_THROW(ReadXlsxData(""), UserError);
}

TEST(ReadXlsx, LimitsStopOversizedParts) {
    ReadLimits tight;
    // The value of 1000 bytes is chosen below the size of any unpacked sheet part in the fixture.
    tight.maxPartBytes = 1000;  // the sheets of the fixture unpack to more
    EXPECT_THROW(ReadXlsxFile(Fixture("sheets.xlsx"), '.', tight), UserError);
    ReadLimits fewCells;
    fewCells.maxCells = 20;
    // The fixture's cells number more than 20; the final call shows that the default limits let
    // the same file through.
    EXPECT_THROW(ReadXlsxFile(Fixture("sheets.xlsx"), '.', fewCells), UserError);
    EXPECT_NO_THROW(ReadXlsxFile(Fixture("sheets.xlsx"), '.'));
}

TEST(DateFormats, BuiltInIdsAndFormatCodes) {
    struct Case {
        int32_t id;
        const char* code;
        bool date;
    };
    // An empty code falls back to the built-in id, where 14, 22 and 46 are dates and 0, 2 and 49
    // are not. A code, when given, decides: elapsed [h]:mm counts as a date and [h] alone does
    // not. Quoted text, colour and condition sections, an escaped letter and _ padding do not make
    // a code a date, and the [$-409] prefix is skipped.
    const Case cases[] = {
        {14, "", true},
        {22, "", true},
        {46, "", true},
        {0, "", false},
        {2, "", false},
        {49, "", false},
        {164, "yyyy\\-mm\\-dd", true},
        {164, "hh:mm:ss", true},
        {164, "[h]:mm", true},
        {164, "[h]", false},
        {164, "General", false},
        {164, "0.00E+00", false},
        {164, "\"TRUE\";\"TRUE\";\"FALSE\"", false},
        {164, "#,##0 \"days\"", false},
        {164, "[Red][<0]0.0;0.0", false},
        {164, "0.0\\s", false},
        {164, "_-* #,##0_-", false},
        {164, "[$-409]mmm d", true},
        {14, "0.00", false},  // a redefined built-in id follows its code
    };
    for (const Case& c : cases) EXPECT_EQ(IsDateFormat(c.id, c.code), c.date) << c.code;
}

TEST(DateFormats, SerialsAsText) {
    struct Case {
        double serial;
        bool date1904;
        const char* text;
    };
    // In the 1900 system, serial 60 shows as 1900-02-29, so 61 is March 1. In the 1904 system, 1
    // is 1904-01-02 and 0 shows only a time. Serials past 9999-12-31 (2958465) and negative
    // serials are shown as plain numbers.
    const Case cases[] = {
        {1, false, "1900-01-01"},     {59, false, "1900-02-28"},
        {60, false, "1900-02-29"},    {61, false, "1900-03-01"},
        {45306, false, "2024-01-15"}, {45351.5, false, "2024-02-29 12:00:00"},
        {0.75, false, "18:00:00"},    {0, true, "00:00:00"},
        {1, true, "1904-01-02"},      {2958465, false, "9999-12-31"},
        {2958466, false, "2958466"},  {-1, false, "-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTimeText(c.serial, c.date1904), c.text);
    // DateSerial is the inverse for whole days: (1900, 3, 1) gives 61, which matches DateTimeText.
    EXPECT_EQ(DateSerial(1900, 1, 1), 1);
    EXPECT_EQ(DateSerial(1900, 3, 1), 61);
    EXPECT_EQ(DateSerial(2024, 1, 15), 45306);
}

}  // namespace
}  // namespace velmora
