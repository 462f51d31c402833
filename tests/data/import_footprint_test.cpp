// What reading a file costs must follow what the file holds: small hostile workbooks that claim
// far-out rows, repeat one part or one long text, or lie about a part's size read into a small
// footprint. Measured through the sheets' own accounting and through the heap the test holds.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/errors.h"
#include "data/import.h"
#include "data/workbook.h"
#include "data/xlsx_archive.h"
#include "xls_parts.h"
#include "zip_parts.h"

// Every heap block of this test program is counted, so that a test can ask for the most heap
// held at once while a file was read.
namespace {
std::atomic<uint64_t> gHeapNow{0};
std::atomic<uint64_t> gHeapPeak{0};

void* Allocate(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const uint64_t now = gHeapNow += malloc_usable_size(p);
    uint64_t peak = gHeapPeak.load();
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    gHeapNow -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
// Temporary buffers (std::stable_sort) come from the forms that return null instead of throwing.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
    return operator new(n, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace velmora {
namespace {

// The most heap held at once since construction, above what was held then.
class HeapPeak {
  public:
    HeapPeak() : base_(gHeapNow.load()) { gHeapPeak = base_; }
    uint64_t Bytes() const { return gHeapPeak.load() - base_; }

  private:
    uint64_t base_;
};

const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook whose sheet entries all name the part with relationship "a"; more parts as given.
std::string Workbook(int entries, const testing::Parts& more) {
    std::string sheets;
    for (int k = 1; k <= entries; ++k)
        sheets += "<sheet name=\"S" + std::to_string(k) + "\" sheetId=\"" + std::to_string(k) +
                  "\" r:id=\"a\"/>";
    std::string rels = "<Relationship Id=\"a\" Type=\"" + kRel + "/worksheet\" Target=\"s.xml\"/>";
    for (const auto& [name, data] : more)
        if (name == "xl/strings.xml")
            rels += "<Relationship Id=\"b\" Type=\"" + kRel +
                    "/sharedStrings\" Target=\"strings.xml\"/>";
    testing::Parts parts = {
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"" + kRel + "\"><sheets>" + sheets + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>"},
    };
    parts.insert(parts.end(), more.begin(), more.end());
    return testing::Zip(parts);
}

uint64_t SheetBytes(const velmora::Workbook& book) {
    uint64_t bytes = 0;
    for (const Worksheet& s : book.Sheets) bytes += s.MemoryBytes();
    return bytes;
}

// Rows without cells take no room, however far down the cells are: the last row of an XLSX or
// an XLS sheet, or a text file's data after millions of empty lines.
TEST(ImportFootprint, RowsWithoutCellsCostNothing) {
    for (const int32_t last : {65535, 1'048'575, 20'000'001, 2'147'483'646}) {
        Worksheet sheet;
        sheet.SetText(0, 0, "x");
        sheet.SetNumber(last, 0, 1.5);
        EXPECT_LT(sheet.MemoryBytes(), 1024u) << last;
        EXPECT_EQ(sheet.LastUsedRow(), last);
        EXPECT_EQ(sheet.NumericValue(last, 0), 1.5);
        EXPECT_EQ(sheet.TypeAt(last - 1, 0), CellType::Empty);
    }

    const std::string text = "x,y" + std::string(2'000'000, '\n') + "1,2\n3,4\n";
    const velmora::Workbook book = ReadDelimitedText(text, ',', '.');
    const Worksheet& sheet = book.Sheets.at(0);
    EXPECT_LT(sheet.MemoryBytes(), 4096u);
    EXPECT_EQ(sheet.LastUsedRow(), 2'000'001);
    EXPECT_EQ(sheet.NumericValue(2'000'001, 1), 4);
}

// A delimited row is stored a field at a time: one line of many cells costs what its cells cost
// in the sheet, not a record per field on top; and with a bound on the columns it is refused at
// the first value too far right, before anything is stored.
TEST(ImportFootprint, OneLineOfManyCells) {
    std::string line;
    for (int i = 0; i < 2'000'000; ++i) line += "1,";
    {
        HeapPeak peak;
        const velmora::Workbook book = ReadDelimitedText(line, ',', '.');
        EXPECT_EQ(book.Sheets.at(0).LastUsedCol(), 1'999'999);
        EXPECT_LT(peak.Bytes(), SheetBytes(book) + (8u << 20));
    }
    ReadLimits narrow;
    narrow.maxColumns = 1001;
    HeapPeak peak;
    EXPECT_THROW(ReadDelimitedText(line, ',', '.', "Sheet1", narrow), TooManyColumnsError);
    EXPECT_LT(peak.Bytes(), 4u << 20);
    EXPECT_NO_THROW(ReadDelimitedText(line.substr(0, 2002) + "\n", ',', '.', "Sheet1", narrow));

    // The import reads with that bound.
    const std::string path =
        ::testing::TempDir() + "one_line_" + std::to_string(::getpid()) + ".csv";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    HeapPeak importPeak;
    EXPECT_THROW(ReadWorkbookByFilter(path, 2, '.'), TooManyColumnsError);
    EXPECT_LT(importPeak.Bytes(), 4u << 20);
    std::remove(path.c_str());
}

// Room for rows and cells follows what the text holds, never an extrapolation from its first
// rows: short rows, then one long field (or many cells of a long row), take about what they hold.
TEST(ImportFootprint, ShortRowsThenALongLine) {
    const std::string field(20'000'000, 'x');
    std::string cells;
    for (int i = 0; i < 500'000; ++i) cells += "12345678,";
    for (const std::string& line : {field, "\"" + field + "\"", cells}) {
        const std::string text = "h\n1\n" + line + "\n";
        HeapPeak peak;
        const velmora::Workbook book = ReadDelimitedText(text, ',', '.');
        const Worksheet& sheet = book.Sheets.at(0);
        EXPECT_EQ(sheet.LastUsedRow(), 2);
        EXPECT_LT(peak.Bytes(), 3 * text.size()) << line.size();
        EXPECT_LT(SheetBytes(book), 2 * text.size()) << line.size();
    }
}

// A quoted field that runs over most of the file, many lines and doubled quotes inside, is read
// in one go however small the window, and takes about what it holds.
TEST(ImportFootprint, QuotedFieldSpanningTheFile) {
    std::string inside;
    for (int i = 0; i < 200'000; ++i) inside += "a,\"\"b\"\"\r\n";
    const std::string text = "x,y\n1,\"" + inside + "\"\n2,3\n";
    ReadLimits limits;
    limits.readWindowBytes = 4096;
    HeapPeak peak;
    const velmora::Workbook book = ReadDelimitedText(text, ',', '.', "Sheet1", limits);
    const Worksheet& sheet = book.Sheets.at(0);
    EXPECT_LT(peak.Bytes(), 4 * text.size());
    EXPECT_EQ(sheet.CellText(1, 1).size(), inside.size() - 2 * 200'000);
    EXPECT_EQ(sheet.NumericValue(2, 1), 3);
}

// Sheet entries naming one part: each sheet holds the part's cells, the copies count against the
// limit on cells, and none of them costs more than the cells it holds.
TEST(ImportFootprint, SheetsNamingOnePart) {
    const std::string bytes =
        Workbook(20, {{"xl/s.xml",
                       "<worksheet><sheetData><row r=\"1048576\"><c><v>1</v></c></row></sheetData>"
                       "</worksheet>"}});
    const velmora::Workbook book = ReadXlsxData(bytes);
    ASSERT_EQ(book.Sheets.size(), 20u);
    for (const Worksheet& s : book.Sheets) {
        EXPECT_EQ(s.LastUsedRow(), 1'048'575);
        EXPECT_EQ(s.NumericValue(1'048'575, 0), 1);
    }
    EXPECT_EQ(book.Sheets[19].Name(), "S20");
    EXPECT_LT(SheetBytes(book), 20u * 1024);

    ReadLimits fewCells;
    fewCells.maxCells = 19;
    EXPECT_THROW(ReadXlsxData(bytes, '.', fewCells), UserError);
    fewCells.maxCells = 20;
    EXPECT_NO_THROW(ReadXlsxData(bytes, '.', fewCells));
}

// A long shared string shown by many cells is held once.
TEST(ImportFootprint, SharedStringUsedByManyCells) {
    const std::string text(1'000'000, 'a');
    std::string rows;
    for (int r = 1; r <= 100; ++r)
        rows += "<row r=\"" + std::to_string(r) +
                "\"><c t=\"s\"><v>0</v></c><c t=\"s\"><f>A1</f>"
                "<v>1</v></c></row>";
    const std::string bytes =
        Workbook(1, {{"xl/strings.xml", "<sst><si><t>" + text + "</t></si><si><t>b</t></si></sst>"},
                     {"xl/s.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}});
    HeapPeak peak;
    const velmora::Workbook book = ReadXlsxData(bytes);
    const Worksheet& sheet = book.Sheets.at(0);
    EXPECT_LT(peak.Bytes(), 10 * text.size());
    EXPECT_LT(SheetBytes(book), 100'000u);
    for (int32_t r = 0; r < 100; ++r) {
        ASSERT_EQ(sheet.TypeAt(r, 0), CellType::Text);
        ASSERT_EQ(sheet.CellText(r, 0), text);
        ASSERT_EQ(sheet.TypeAt(r, 1), CellType::Formula);
        ASSERT_EQ(sheet.CellText(r, 1), "b");
    }
}

// The same in an XLS workbook: a long shared string shown by many cells is held once.
TEST(ImportFootprint, XlsSharedStringUsedByManyCells) {
    using namespace testing;
    const std::string text(8000, 'a');
    const std::string sst =
        XlsRecord(0x00FC, XlsU32(4001) + XlsU32(2) + XlsText(text) + XlsText(""));
    std::string cells;
    for (uint16_t r = 0; r < 4000; ++r)
        cells += XlsRecord(0x00FD, XlsU16(r) + XlsU16(0) + XlsU16(0) + XlsU32(0));
    cells += XlsRecord(0x00FD, XlsU16(0) + XlsU16(1) + XlsU16(0) + XlsU32(1));
    const std::string path =
        ::testing::TempDir() + "shared_sst_" + std::to_string(::getpid()) + ".xls";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string bytes = XlsFile(XlsStream(sst, {{"S", cells}}));
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const velmora::Workbook book = ReadXlsFile(path);
    std::remove(path.c_str());
    const Worksheet& sheet = book.Sheets.at(0);
    EXPECT_LT(SheetBytes(book), 200'000u);
    for (int32_t r = 0; r < 4000; ++r) {
        ASSERT_EQ(sheet.TypeAt(r, 0), CellType::Text);
        ASSERT_EQ(sheet.CellText(r, 0), text);
    }
    EXPECT_EQ(sheet.TypeAt(0, 1), CellType::Empty);  // an empty text makes no cell
    EXPECT_EQ(sheet.LastUsedCol(), 0);
}

// Writes the bytes to a file of their own and reads them as an XLS workbook, counting the heap
// from the start of the reading.
velmora::Workbook ReadXlsMeasured(const std::string& bytes, uint64_t& peakBytes) {
    const std::string path =
        ::testing::TempDir() + "measured_" + std::to_string(::getpid()) + ".xls";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    struct Remove {
        std::string path;
        ~Remove() { std::remove(path.c_str()); }
    } remove{path};
    HeapPeak peak;
    velmora::Workbook book = ReadXlsFile(path);
    peakBytes = peak.Bytes();
    return book;
}

// A small XLS workbook takes a small heap: no table is sized for the most rows a sheet may
// have, and counting cells needs no table of rows.
TEST(ImportFootprint, XlsSmallWorkbook) {
    using namespace testing;
    std::vector<std::pair<std::string, std::string>> sheets;
    for (int k = 0; k < 3; ++k)
        sheets.emplace_back("S" + std::to_string(k), XlsNumber(0, 0, 0, k) + XlsNumber(1, 2, 0, 5));
    const std::string bytes = XlsFile(XlsStream("", sheets));
    uint64_t peak = 0;
    const velmora::Workbook book = ReadXlsMeasured(bytes, peak);
    EXPECT_LT(peak, 4 * bytes.size());
    ASSERT_EQ(book.Sheets.size(), 3u);
    EXPECT_EQ(book.Sheets[2].NumericValue(0, 0), 2);
    EXPECT_EQ(book.Sheets[2].NumericValue(1, 2), 5);
}

// Cells far apart in a row cost what the cells take, not the columns between them: rows with
// cells only at A and at XFD (XLSX), with empty fields between two values (CSV), at A and IV
// (XLS), and rows whose only cell is far right. The limit on cells counts the cells too, so that
// such a sheet reads under a limit near its size.
TEST(ImportFootprint, CellsFarApartInARow) {
    using namespace testing;
    constexpr int kRows = 2000;
    std::string rows;
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"XFD" + n +
                "\"><v>-" + n + "</v></c></row>";
    }
    const std::string xlsx =
        WorkbookWithSheet("<worksheet><sheetData>" + rows + "</sheetData></worksheet>");
    ReadLimits tight;
    tight.maxCells = uint64_t{kRows} * (2 + Worksheet::kRunSlots);
    HeapPeak peak;
    const velmora::Workbook book = ReadXlsxData(xlsx, '.', tight);
    EXPECT_LT(peak.Bytes(), uint64_t{4} << 20);
    EXPECT_LT(SheetBytes(book), uint64_t{kRows} * 200);
    const Worksheet& sheet = book.Sheets.at(0);
    EXPECT_EQ(sheet.LastUsedCol(), 16383);
    EXPECT_EQ(sheet.LastUsedRow(), kRows - 1);
    EXPECT_EQ(sheet.NumericValue(kRows - 1, 16383), -kRows);
    EXPECT_EQ(sheet.NumericValue(7, 0), 8);
    ASSERT_TRUE(sheet.CellAt(7, 9000).has_value());  // a cell between two is an empty one
    EXPECT_EQ(sheet.CellAt(7, 9000)->type, CellType::Empty);
    EXPECT_FALSE(sheet.CellAt(7, 16384).has_value());
    tight.maxCells -= 1;
    EXPECT_THROW(ReadXlsxData(xlsx, '.', tight), UserError);

    // A delimited row with empty fields between its two values.
    std::string text;
    for (int r = 1; r <= 20; ++r) text += "1" + std::string(20'000, ',') + "2\n";
    ReadLimits few;
    few.maxCells = 20 * (2 + Worksheet::kRunSlots);
    const velmora::Workbook csv = ReadDelimitedText(text, ',', '.', "Sheet1", few);
    EXPECT_LT(SheetBytes(csv), 20u * 200);
    EXPECT_EQ(csv.Sheets.at(0).LastUsedCol(), 20'000);
    EXPECT_EQ(csv.Sheets.at(0).NumericValue(19, 20'000), 2);
    few.maxCells -= 1;
    EXPECT_THROW(ReadDelimitedText(text, ',', '.', "Sheet1", few), UserError);

    struct Case {
        const char* name;
        std::vector<uint16_t> cols;
        uint16_t rows;
    };
    const Case cases[] = {{"A and IV", {0, 255}, 4000}, {"IV only", {255}, 65535}};
    for (const Case& c : cases) {
        std::string cells;
        for (uint16_t r = 0; r < c.rows; ++r)
            for (const uint16_t col : c.cols) cells += XlsNumber(r, col, 0, r + col);
        const std::string bytes = XlsFile(XlsStream("", {{"S", cells}, {"T", cells}}));
        uint64_t xlsPeak = 0;
        const velmora::Workbook xls = ReadXlsMeasured(bytes, xlsPeak);
        EXPECT_LT(xlsPeak, 8 * bytes.size()) << c.name;
        ASSERT_EQ(xls.Sheets.size(), 2u);
        for (const Worksheet& s : xls.Sheets) {
            EXPECT_EQ(s.LastUsedCol(), 255) << c.name;
            EXPECT_EQ(s.LastUsedRow(), c.rows - 1) << c.name;
            EXPECT_EQ(s.NumericValue(c.rows - 1, 255), c.rows - 1 + 255) << c.name;
            EXPECT_EQ(s.TypeAt(c.rows - 1, 254), CellType::Empty) << c.name;
        }
    }
}

// Long runs of CONTINUE records, after the string table and after a formula's text result, cost
// nothing until a string reaches into them.
TEST(ImportFootprint, XlsRunsOfContinueRecords) {
    using namespace testing;
    std::string run;
    for (int k = 0; k < 150'000; ++k) run += XlsRecord(0x003C, "");
    const std::string sst = XlsRecord(0x00FC, XlsU32(1) + XlsU32(1) + XlsText("shared")) + run;
    // A formula whose text result follows (result kind 0, marked 0xFFFF), and the text's record
    // followed by as long a run.
    const std::string formula =
        XlsRecord(0x0006, XlsU16(0) + XlsU16(1) + XlsU16(0) + std::string(6, '\0') +
                              XlsU16(0xFFFF) + std::string(6, '\0')) +
        XlsRecord(0x0207, XlsText("result")) + run;
    const std::string cells =
        XlsRecord(0x00FD, XlsU16(0) + XlsU16(0) + XlsU16(0) + XlsU32(0)) + formula;
    const std::string bytes = XlsFile(XlsStream(sst, {{"S", cells}}));
    uint64_t peak = 0;
    const velmora::Workbook book = ReadXlsMeasured(bytes, peak);
    EXPECT_LT(peak, 5 * bytes.size() / 2);
    EXPECT_EQ(book.Sheets.at(0).CellText(0, 0), "shared");
    EXPECT_EQ(book.Sheets.at(0).TypeAt(0, 1), CellType::Formula);
    EXPECT_EQ(book.Sheets.at(0).CellText(0, 1), "result");
}

// The directory, the mini stream's table and the mini stream itself may all claim the sectors of
// the workbook stream: the file is still read into no more than itself and the stream.
TEST(ImportFootprint, XlsChainsThatShareSectors) {
    using namespace testing;
    // Blank cells fill the stream and make no cells.
    std::string cells = XlsNumber(0, 0, 0, 1);
    for (uint16_t r = 1; r < 40'000; ++r)
        cells += XlsRecord(0x0201, XlsU16(r) + XlsU16(0) + XlsU16(0));
    cells += XlsNumber(40'000, 0, 0, 2);
    std::string bytes = XlsFile(XlsStream("", {{"S", cells}}));
    // The layout of XlsFile: the header, the stream's sectors 0..n-1, the directory in sector n
    // and the allocation table after it.
    auto u32At = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);  // little-endian host
        return v;
    };
    auto put = [&](size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    const uint32_t streamSectors = u32At(0x30);
    const size_t directory = (size_t{streamSectors} + 1) * 512;
    const size_t table = directory + 512;
    ASSERT_LT(streamSectors, 128u * 109);
    // The directory goes on into the stream's sectors.
    put(table + 4 * size_t{streamSectors}, 0);
    // The mini stream's table is the stream's chain, and so is the mini stream.
    put(0x3C, 0);
    put(0x40, streamSectors);
    put(directory + 0x74, 0);
    put(directory + 0x78, streamSectors * 512);

    uint64_t peak = 0;
    const velmora::Workbook book = ReadXlsMeasured(bytes, peak);
    EXPECT_LT(peak, 5 * bytes.size() / 2);
    EXPECT_EQ(book.Sheets.at(0).NumericValue(0, 0), 1);
    EXPECT_EQ(book.Sheets.at(0).NumericValue(40'000, 0), 2);
}

// A table of a million empty strings is read without a document tree of it.
TEST(ImportFootprint, ManySharedStrings) {
    std::string strings = "<sst>";
    for (int i = 0; i < 1'000'000; ++i) strings += "<si/>";
    strings += "<si><t>last</t></si></sst>";
    const std::string bytes =
        Workbook(1, {{"xl/strings.xml", strings},
                     {"xl/s.xml",
                      "<worksheet><sheetData><row><c t=\"s\"><v>1000000</v></c></row></sheetData>"
                      "</worksheet>"}});
    HeapPeak peak;
    const velmora::Workbook book = ReadXlsxData(bytes);
    EXPECT_LT(peak.Bytes(), 3 * strings.size());
    EXPECT_EQ(book.Sheets.at(0).CellText(0, 0), "last");
}

// The size an archive records for a part is no promise: the memory that reading takes follows the
// bytes that unpack. Here the workbook part claims 500 MB and its deflated data end at once.
TEST(ImportFootprint, PartThatClaimsMoreThanItHolds) {
    std::string bytes = Workbook(1, {{"xl/s.xml", "<worksheet/>"}});
    // Stored, then marked as deflated and 500 MB long: an empty final block and padding.
    std::string padded = std::string("\x03\x00", 2) + std::string(50'000, 'p');
    testing::Parts parts = testing::Unzip(bytes);
    for (auto& [name, data] : parts)
        if (name == "xl/workbook.xml") data = padded;
    bytes = testing::Zip(parts);
    auto patch = [&](const char* signature, size_t methodAt, size_t sizeAt, size_t nameAt) {
        for (size_t at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 4)) {
            if (bytes.compare(at + nameAt, 15, "xl/workbook.xml") != 0) continue;
            bytes[at + methodAt] = 8;
            const uint32_t size = 500u << 20;
            std::memcpy(bytes.data() + at + sizeAt, &size, 4);  // little-endian host
        }
    };
    patch("PK\x03\x04", 8, 22, 30);
    patch("PK\x01\x02", 10, 24, 46);
    HeapPeak peak;
    EXPECT_THROW(ReadXlsxData(bytes), UserError);
    EXPECT_LT(peak.Bytes(), uint64_t{4} << 20);
}

// A whole package: root relationships, workbook, its relationships, styles whose cell format 1
// shows dates, and one sheet whose A1 uses it. `more` replaces or adds parts.
std::string Package(const testing::Parts& more, bool deflate = false) {
    testing::Parts parts = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + kRel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns:r=\"" + kRel +
                                "\"><sheets><sheet name=\"S\" r:id=\"a\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"a\" Type=\"" + kRel +
             "/worksheet\" Target=\"s.xml\"/><Relationship Id=\"b\" Type=\"" + kRel +
             "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/styles.xml",
         "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
        {"xl/s.xml",
         "<worksheet><sheetData><row><c s=\"1\"><v>45306</v></c></row></sheetData></worksheet>"},
    };
    for (const auto& [name, data] : more) {
        bool replaced = false;
        for (auto& part : parts)
            if (part.first == name) {
                part.second = data;
                replaced = true;
            }
        if (!replaced) parts.emplace_back(name, data);
    }
    return testing::Zip(parts, deflate);
}

// The message with which reading the XLSX bytes is refused; a read that succeeds fails the test.
std::string RefusalText(const std::string& bytes) {
    try {
        ReadXlsxData(bytes);
        ADD_FAILURE() << "read";
    } catch (const UserError& e) {
        return e.what();
    }
    return {};
}

// `xml` with `inner` put just inside its root element.
std::string Inside(const std::string& xml, const std::string& inner) {
    const size_t at = xml.find('>') + 1;
    return xml.substr(0, at) + inner + xml.substr(at);
}

std::string Repeated(const std::string& unit, size_t count) {
    std::string out;
    out.reserve(unit.size() * count);
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// The workbook, relationship and style parts are read in one pass that keeps only what the
// sheets need, not as document trees many times their size: elements of no interest, however
// many, cost nothing.
TEST(ImportFootprint, SmallPartsReadInOnePass) {
    const testing::Parts base = testing::Unzip(Package({}));
    const std::string junk = Repeated("<j/>", 2'000'000);
    for (const char* name :
         {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml"}) {
        std::string xml;
        for (const auto& [n, data] : base)
            if (n == name) xml = Inside(data, junk);
        const std::string bytes = Package({{name, xml}});
        HeapPeak peak;
        const velmora::Workbook book = ReadXlsxData(bytes);
        EXPECT_LT(peak.Bytes(), junk.size() / 4) << name;
        EXPECT_EQ(book.Sheets.at(0).TypeAt(0, 0), CellType::DateTime) << name;
    }
}

// Many number and cell formats, and many relationships nothing uses, cost a few bytes each.
TEST(ImportFootprint, ManyFormatsAndRelationships) {
    std::string formats, cellFormats, rels;
    for (int i = 0; i < 200'000; ++i) {
        const std::string id = std::to_string(164 + i);
        formats += "<numFmt numFmtId=\"" + id + "\" formatCode=\"0.00;[Red]-0.00\"/>";
        cellFormats += "<xf numFmtId=\"" + id + "\"/>";
        rels += "<Relationship Id=\"x" + id + "\" Type=\"" + kRel + "/image\" Target=\"m/i" + id +
                ".png\"/>";
    }
    // The last cell format shows dates; the sheet's cell uses it.
    const std::string styles = "<styleSheet><numFmts>" + formats +
                               "<numFmt numFmtId=\"7\" formatCode=\"d/m/yy\"/></numFmts><cellXfs>" +
                               cellFormats + "<xf numFmtId=\"7\"/></cellXfs></styleSheet>";
    const std::string sheet =
        "<worksheet><sheetData><row><c s=\"200000\"><v>45306</v></c></row></sheetData></worksheet>";
    const std::string workbookRels = "<Relationships>" + rels + "<Relationship Id=\"a\" Type=\"" +
                                     kRel + "/worksheet\" Target=\"s.xml\"/></Relationships>";
    const std::string bytes = Package({{"xl/styles.xml", styles},
                                       {"xl/_rels/workbook.xml.rels", workbookRels},
                                       {"xl/s.xml", sheet}});
    HeapPeak peak;
    const velmora::Workbook book = ReadXlsxData(bytes);
    EXPECT_LT(peak.Bytes(), (styles.size() + workbookRels.size()) / 4);
    EXPECT_EQ(book.Sheets.at(0).TypeAt(0, 0), CellType::DateTime);
    EXPECT_EQ(book.Sheets.at(0).CellText(0, 0), "2024-01-15");
}

// Real workbook and style parts hold kilobytes: one that unpacks to more than its budget is
// refused as too large once the budget is spent, without being unpacked whole.
TEST(ImportFootprint, SmallPartsHaveABudget) {
    const std::string styles = "<styleSheet>" +
                               Repeated("<a/>", XlsxArchive::kSmallPartBytes / 4 + 1000) +
                               "</styleSheet>";
    const std::string bytes = Package({{"xl/styles.xml", styles}}, true);
    HeapPeak peak;
    const std::string refusal = RefusalText(bytes);
    EXPECT_NE(refusal.find("styles.xml is too large"), std::string::npos) << refusal;
    EXPECT_LT(peak.Bytes(), uint64_t{8} << 20);
}

// A workbook that lists more sheets than can be read is refused as soon as the list passes the
// limit, whatever kind of sheets they are.
TEST(ImportFootprint, ManyChartSheets) {
    const std::string sheets = Repeated("<sheet name=\"C\" r:id=\"c\"/>", 300'000);
    const std::string bytes = Package(
        {{"xl/workbook.xml",
          "<workbook xmlns:r=\"" + kRel + "\"><sheets>" + sheets + "</sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"c\" Type=\"" + kRel +
                                            "/chartsheet\" Target=\"c.xml\"/></Relationships>"}});
    HeapPeak peak;
    EXPECT_EQ(RefusalText(bytes), "The workbook has more than 10000 sheets.");
    EXPECT_LT(peak.Bytes(), uint64_t{4} << 20);
}

// Text that no cell holds passes through the reader's window rather than filling it.
TEST(ImportFootprint, LongTextOutsideCells) {
    const std::string sheet =
        "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData><extLst><ext>" +
        std::string(40 << 20, 'a') + "</ext></extLst></worksheet>";
    const std::string bytes = Package({{"xl/s.xml", sheet}});
    HeapPeak peak;
    const velmora::Workbook book = ReadXlsxData(bytes);
    EXPECT_LT(peak.Bytes(), uint64_t{8} << 20);
    EXPECT_EQ(book.Sheets.at(0).NumericValue(0, 0), 1);
}

// The room a sheet's dimension asks for is kept only as far as cells fill it: sheets that each
// claim the whole grid over a part of padding hold what their one cell takes.
TEST(ImportFootprint, DimensionClaims) {
    testing::Parts parts;
    std::string sheets, rels;
    for (int k = 0; k < 20; ++k) {
        const std::string n = std::to_string(k);
        sheets += "<sheet name=\"S" + n + "\" r:id=\"r" + n + "\"/>";
        rels += "<Relationship Id=\"r" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"s" + n +
                ".xml\"/>";
        parts.emplace_back("xl/s" + n + ".xml",
                           "<worksheet><dimension ref=\"A1:XFD1048576\"/><!--" +
                               std::string(1 << 20, ' ') +
                               "--><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>");
    }
    parts.emplace_back("xl/workbook.xml", "<workbook xmlns:r=\"" + kRel + "\"><sheets>" + sheets +
                                              "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>");
    const velmora::Workbook book = ReadXlsxData(testing::Zip(parts));
    ASSERT_EQ(book.Sheets.size(), 20u);
    EXPECT_EQ(book.Sheets[19].NumericValue(0, 0), 1);
    EXPECT_LT(SheetBytes(book), 20u * 4096);
}

// Every entry of an archive's directory takes memory once the archive is open, whether or not
// it leads to data: an archive listing more entries than any workbook has is refused before.
TEST(ImportFootprint, ManyArchiveEntries) {
    testing::Parts parts = testing::Unzip(Package({}));
    for (int k = 0; k < 250'001; ++k) parts.emplace_back("d/" + std::to_string(k), "");
    const std::string bytes = testing::Zip(parts);
    HeapPeak peak;
    const std::string refusal = RefusalText(bytes);
    EXPECT_NE(refusal.find("lists more than 250000 parts"), std::string::npos) << refusal;
    EXPECT_LT(peak.Bytes(), uint64_t{1} << 20);
}

}  // namespace
}  // namespace velmora
