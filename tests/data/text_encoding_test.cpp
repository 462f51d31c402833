// Delimited files in the encodings other programs save them in, and quoted fields left open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "data/errors.h"
#include "data/workbook.h"

namespace velmora {
namespace {

// UTF-16 of text given as code points, with a byte order mark; each unit little- or big-endian.
std::string Utf16(const std::u32string& text, bool little, bool mark = true) {
    // The mark, when asked for, is the first unit. With little set it becomes the bytes FF FE,
    // which the unclosed-quote test relies on to pick a tab delimiter.
    std::vector<uint16_t> units;
    if (mark) units.push_back(0xFEFF);
    for (const char32_t c : text) {
        // Code points above the basic plane become a surrogate pair. For U+10437, 0x10437 −
        // 0x10000 = 0x437; 0x437 >> 10 = 1 gives 0xD801, and 0x437 & 0x3FF = 0x37 gives 0xDC37.
        if (c >= 0x10000) {
            units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(c));
        }
    }
    std::string out;
    for (const uint16_t u : units) {
        // Splits each unit into its two bytes and writes them in the requested order. For 0xFEFF,
        // lo is FF and hi is FE, so little-endian output starts FF FE.
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

// Each test writes its bytes to one file in the temporary directory. The process id in the name
// keeps concurrent test runs apart, and TearDown deletes the file after every test.
class EncodedFile : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove(path_); }

    // The file read whole and in windows of a few bytes, which split characters and rows; each
    // reading must give the same sheet, returned as the header row's texts and the cell at (1, 1).
    std::vector<std::string> Read(const std::string& bytes, char delimiter, double* number) {
        // Binary mode keeps the bytes exactly as given, and trunc drops whatever an earlier case
        // left in the file.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        std::vector<std::string> first;
        // The first window, 1 MiB, holds each test file whole. The others, 4, 5 and 7 bytes, cut
        // UTF-16 units, multi-byte sequences and line ends at different offsets.
        for (const uint64_t window : {uint64_t{1} << 20, uint64_t{4}, uint64_t{5}, uint64_t{7}}) {
            ReadLimits limits;
            limits.readWindowBytes = window;
            const Workbook book = ReadDelimitedFile(path_, delimiter, '.', limits);
            const Worksheet& s = book.Sheets.at(0);
            std::vector<std::string> names;
            // The result is the header row from column 0 to the last used column, followed by one
            // extra entry, the cell at (1, 1).
            for (int32_t c = 0; c <= s.LastUsedCol(); ++c) names.push_back(s.CellText(0, c));
            names.push_back(s.CellText(1, 1));
            // Only the first reading is kept and returned, along with its number. Every later
            // window is compared against it.
            if (first.empty()) {
                first = names;
                *number = s.NumericValue(1, 1);
            }
            EXPECT_EQ(names, first) << "window " << window;
        }
        return first;
    }

    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("velmora_encoded_" + std::to_string(::getpid()) + ".txt"))
                            .string();
};

TEST_F(EncodedFile, ReadsAsUtf16Utf8OrTheWesternCodePage) {
    // Bytes that fit no reading, unpaired surrogates and a trailing odd byte are all expected to
    // come out as this replacement character.
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        const char* what;
        std::string bytes;
        char delimiter;
        std::vector<std::string> header;  // then the text of (1, 1)
        double number;                    // at (1, 1); NaN for text
    };
    // NaN marks a case whose (1, 1) cell is text rather than a number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case lists its header texts after conversion to UTF-8, then the text at (1, 1). Read
    // also checks that every window gives that same result.
    const Case cases[] = {
        {"UTF-16 LE, tabs", Utf16(U"x\ty\r\n1\t2.5\r\n", true), '\t', {"x", "y", "2.5"}, 2.5},
        {"UTF-16 BE", Utf16(U"x\ty\n1\t-4\n", false), '\t', {"x", "y", "-4"}, -4},
        {"UTF-16 surrogate pair",
         Utf16(U"\U0001F600x\tTemp\u00E9rature\n1\t3\n", true),
         '\t',
         {"\xF0\x9F\x98\x80x", "Temp\xC3\xA9rature", "3"},
         3},
        {"UTF-16 unpaired surrogates",
         Utf16(U"a", true) + std::string("\x00\xD8", 2) + Utf16(U"b\t", true, false) +
             std::string("\x00\xDC", 2) + Utf16(U"\n1\t", true, false) + "\x3D\xD8",
         '\t',
         {"a" + r + "b", r, r},
         nan},
        {"UTF-16 odd last byte", Utf16(U"a\tb\n1\t2", true) + "x", '\t', {"a", "b", "2" + r}, nan},
        {"Windows-1252",
         "Temp\xE9rature,\x80\x81\x9F\xFF\n1,2\n",
         ',',
         {"Temp\xC3\xA9rature", "\xE2\x82\xAC" + r + "\xC5\xB8\xC3\xBF", "2"},
         2},
        // A stray byte spoils only itself: the UTF-8 around it stays UTF-8.
        {"UTF-8 with a stray byte on its last line",
         "\xC3\xA9,b\n1,2\n3,\xE9\n",
         ',',
         {"\xC3\xA9", "b", "2"},
         2},
        {"UTF-8 with a stray byte as its very last byte",
         "Temp\xC3\xA9rature,b\n1,2\xE9",
         ',',
         {"Temp\xC3\xA9rature", "b", "2\xC3\xA9"},
         nan},
        // Mostly UTF-8: the last name's sequences outnumber the stray bytes.
        {"stray bytes next to sequences, each byte on its own",
         "\xE2\xE2\x82\xAC,\xE2\x82"
         "A\xC3,\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n1,\xF0\x9F\x98\n",
         ',',
         {"\xC3\xA2\xE2\x82\xAC",
          "\xC3\xA2\xE2\x80\x9A"
          "A\xC3\x83",
          "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xB0\xC5\xB8\xCB\x9C"},
         nan},
        {"the code page's undefined bytes among UTF-8",
         "\xC3\xA9\x81,\x8D\x8F\x90\x9D\n1,2\n",
         ',',
         {"\xC3\xA9" + r, r + r + r + r, "2"},
         2},
        {"UTF-8",
         "Temp\xC3\xA9rature,\xE2\x82\xAC\n1,7\n",
         ',',
         {"Temp\xC3\xA9rature", "\xE2\x82\xAC", "7"},
         7},
        {"UTF-8 with a mark",
         "\xEF\xBB\xBFTemp\xC3\xA9rature,\xF0\x9F\x98\x80\n1,7\n",
         ',',
         {"Temp\xC3\xA9rature", "\xF0\x9F\x98\x80", "7"},
         7},
        {"UTF-8 with a mark and a stray byte",
         "\xEF\xBB\xBF"
         "a\xE9,b\n1,7\n",
         ',',
         {"a" + r, "b", "7"},
         7},
    };
    for (const Case& c : cases) {
        double number = 0;
        EXPECT_EQ(Read(c.bytes, c.delimiter, &number), c.header) << c.what;
        // NaN never equals itself, so a text cell's expected NaN is checked with isnan rather than
        // EXPECT_EQ.
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(number)) << c.what;
        else
            EXPECT_EQ(number, c.number) << c.what;
    }
}

// A file without a byte order mark takes one reading as a whole, whatever window each deciding
// byte falls in: every window from four bytes to the file's size is tried.
TEST_F(EncodedFile, AnEightBitFileTakesOneReadingAsAWhole) {
    // UTF-8 texts reused to build the expected cells of several cases.
    const std::string nbsp = "\xC2\xA0", lq = "\xC2\xAB", rq = "\xC2\xBB";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> cells;  // the header row, then the cell at (1, 1)
    };
    const Case cases[] = {
        {"Windows-1252, French spacing inside guillemets",
         "Cat\xE9gorie \xAB\xA0\xE9t\xE9\xA0\xBB,\xAB\xA0"
         "d\xE9j\xE0\xA0\xBB\n1,\xAB\xA0"
         "caf\xE9\xA0\xBB\n",
         {"Cat\xC3\xA9gorie " + lq + nbsp + "\xC3\xA9t\xC3\xA9" + nbsp + rq,
          lq + nbsp + "d\xC3\xA9j\xC3\xA0" + nbsp + rq, lq + nbsp + "caf\xC3\xA9" + nbsp + rq}},
        {"Windows-1252, a mark and guillemets after a letter",
         "Soci\xE9t\xE9,NESTL\xC9\xAE,\xAB"
         "CAF\xC9\xBB\n1,2,3\n",
         {"Soci\xC3\xA9t\xC3\xA9", "NESTL\xC3\x89\xC2\xAE", lq + "CAF\xC3\x89" + rq, "2"}},
        {"Windows-1252, German quotes",
         "\xBBMa\xDF\xAB,Gr\xF6\xDF"
         "e \xB5m\n1,2\n",
         {rq + "Ma\xC3\x9F" + lq,
          "Gr\xC3\xB6\xC3\x9F"
          "e \xC2\xB5m",
          "2"}},
        {"Windows-1252 alone",
         "Temp\xE9rature \xB0"
         "C,Gr\xF6\xDF"
         "e\n1,\x80\x93x\x94\n",
         {"Temp\xC3\xA9rature \xC2\xB0"
          "C",
          "Gr\xC3\xB6\xC3\x9F"
          "e",
          "\xE2\x82\xAC\xE2\x80\x9Cx\xE2\x80\x9D"}},
        {"UTF-8 alone",
         "Temp\xC3\xA9rature \xC2\xB0"
         "C,\xE9\xA0\xBB\n1,\xE2\x82\xAC\n",
         {"Temp\xC3\xA9rature \xC2\xB0"
          "C",
          "\xE9\xA0\xBB", "\xE2\x82\xAC"}},
        {"UTF-8 with a value in Windows-1252",
         "Cat\xC3\xA9gorie " + lq + nbsp + "\xC3\xA9t\xC3\xA9" + nbsp + rq +
             ",x\n1,Stra\xDF"
             "e\n",
         {"Cat\xC3\xA9gorie " + lq + nbsp + "\xC3\xA9t\xC3\xA9" + nbsp + rq, "x",
          "Stra\xC3\x9F"
          "e"}},
        // As many stray bytes as sequences: what comes first decides.
        {"as many of each, a stray byte first",
         "\xAB"
         "CAF\xC9\xBB,x\n1,2\n",
         {lq + "CAF\xC3\x89" + rq, "x", "2"}},
        {"as many of each, a sequence first",
         "Temp\xC3\xA9rature,x\n1,caf\xE9\n",
         {"Temp\xC3\xA9rature", "x", "caf\xC3\xA9"}},
        {"the last two bytes decide the first line",
         "\xC3\xA9,x\n1,\xE9\xE9",
         {"\xC3\x83\xC2\xA9", "x", "\xC3\xA9\xC3\xA9"}},
        {"the stray bytes next to a sequence, read whole",
         "\xE2\xE2\x82\xAC,\xE2\x82"
         "A\xC3\n1,\xF0\x9F\x98\n",
         {"\xC3\xA2\xC3\xA2\xE2\x80\x9A\xC2\xAC",
          "\xC3\xA2\xE2\x80\x9A"
          "A\xC3\x83",
          "\xC3\xB0\xC5\xB8\xCB\x9C"}},
    };
    for (const Case& c : cases) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.bytes;
        // Tries every window from 4 bytes up to one past the file's size, so at least one reading
        // sees the whole file. A 20-byte file is read 18 times, with windows 4 through 21.
        for (uint64_t window = 4; window <= c.bytes.size() + 1; ++window) {
            ReadLimits limits;
            limits.readWindowBytes = window;
            const Workbook book = ReadDelimitedFile(path_, ',', '.', limits);
            const Worksheet& s = book.Sheets.at(0);
            std::vector<std::string> cells;
            for (int32_t col = 0; col <= s.LastUsedCol(); ++col)
                cells.push_back(s.CellText(0, col));
            cells.push_back(s.CellText(1, 1));
            // Every window must give the same cells, so whichever window holds the deciding bytes,
            // the whole file gets a single reading.
            EXPECT_EQ(cells, c.cells) << c.what << ", window " << window;
        }
    }
}

// The room given ahead follows the reading chosen: the same cells take the same room whichever
// encoding their file was in.
TEST_F(EncodedFile, TheCodePageReadingGetsItsRoomAhead) {
    // Both texts hold the same 20000 data rows under one header. The second spells its non-ASCII
    // characters as code-page bytes.
    std::string utf8 = "Cat\xC3\xA9gorie,n\n", windows1252 = "Cat\xE9gorie,n\n";
    for (int i = 0; i < 20000; ++i) {
        utf8 +=
            "\xC2\xAB\xC2\xA0"
            "caf\xC3\xA9\xC2\xA0\xC2\xBB " +
            std::to_string(i) + "," + std::to_string(i) + "\n";
        windows1252 +=
            "\xAB\xA0"
            "caf\xE9\xA0\xBB " +
            std::to_string(i) + "," + std::to_string(i) + "\n";
    }
    const Workbook fromUtf8 = ReadDelimitedText(utf8, ',', '.');
    const Workbook fromWindows1252 = ReadDelimitedText(windows1252, ',', '.');
    const Worksheet& a = fromUtf8.Sheets.at(0);
    const Worksheet& b = fromWindows1252.Sheets.at(0);
    // Row 20000 is the last data row, since row 0 holds the header. Matching texts there show both
    // files were read through to the end with the same cell contents.
    ASSERT_EQ(b.CellText(20000, 0), a.CellText(20000, 0));
    // The code-page file's header must come out as UTF-8, showing it got the code-page reading and
    // not a byte-for-byte one.
    ASSERT_EQ(b.CellText(0, 0), "Cat\xC3\xA9gorie");
    // The code-page sheet may use at most a tenth more memory than the UTF-8 one. If a used
    // 1,000,000 bytes, b must stay under 1,100,000.
    EXPECT_LT(b.MemoryBytes(), a.MemoryBytes() + a.MemoryBytes() / 10);
}

TEST_F(EncodedFile, AQuotedFieldLeftOpenIsNamedByItsLine) {
    // The expected error is this text, the line number on which the unclosed quote opens, and " is
    // not closed."
    const std::string message = "The quoted field that begins on line ";
    struct Case {
        std::string bytes;
        int line;
    };
    const Case cases[] = {
        {"\"x,y\n1,2\n3,4\n", 1},
        {"x,y\n1,2\n3,\"4\n5,6\n", 3},
        {"x,y\r\n1,2\r\n\r\n\"3", 4},
        {"x,\"two\r\nlines\",\"three\rlines\nhere\"\n1,\"2", 5},
        {Utf16(U"x\ty\n1\t\"2\n", true), 2},
    };
    for (const Case& c : cases) {
        // Only the little-endian UTF-16 case starts with byte FF, from its mark, and only that
        // case is tab-delimited.
        const char delimiter = c.bytes[0] == '\xFF' ? '\t' : ',';
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.bytes;
        const std::string expected = message + std::to_string(c.line) + " is not closed.";
        for (const uint64_t window : {uint64_t{1} << 20, uint64_t{4}, uint64_t{6}}) {
            ReadLimits limits;
            limits.readWindowBytes = window;
            try {
                ReadDelimitedFile(path_, delimiter, '.', limits);
                // Reached only if the reader returned, which means the open quote went unreported.
                ADD_FAILURE() << c.bytes << " was read";
            } catch (const UserError& e) {
                // The message must match exactly, with the same line number for every window.
                EXPECT_EQ(e.what(), expected) << c.bytes << " window " << window;
            }
        }
    }
}

}  // namespace
}  // namespace velmora
