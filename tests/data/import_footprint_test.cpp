// What reading a file costs must follow what the file holds: small hostile workbooks that claim
// far-out rows, repeat one part or one long text, or lie about a part's size read into a small
// footprint. Measured through the sheets' own accounting and through the heap the test holds.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "data/errors.h"
#include "data/import.h"
#include "data/workbook.h"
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
    const std::string path = ::testing::TempDir() + "one_line.csv";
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
    const std::string path = ::testing::TempDir() + "shared_sst.xls";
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

}  // namespace
}  // namespace velmora
