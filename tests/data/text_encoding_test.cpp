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
    std::vector<uint16_t> units;
    if (mark) units.push_back(0xFEFF);
    for (const char32_t c : text) {
        if (c >= 0x10000) {
            units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(c));
        }
    }
    std::string out;
    for (const uint16_t u : units) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

class EncodedFile : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove(path_); }

    // The file read whole and in windows of a few bytes, which split characters and rows; each
    // reading must give the same sheet, returned as the header row's texts and the cell at (1, 1).
    std::vector<std::string> Read(const std::string& bytes, char delimiter, double* number) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        std::vector<std::string> first;
        for (const uint64_t window : {uint64_t{1} << 20, uint64_t{4}, uint64_t{5}, uint64_t{7}}) {
            ReadLimits limits;
            limits.readWindowBytes = window;
            const Workbook book = ReadDelimitedFile(path_, delimiter, '.', limits);
            const Worksheet& s = book.Sheets.at(0);
            std::vector<std::string> names;
            for (int32_t c = 0; c <= s.LastUsedCol(); ++c) names.push_back(s.CellText(0, c));
            names.push_back(s.CellText(1, 1));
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
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        const char* what;
        std::string bytes;
        char delimiter;
        std::vector<std::string> header;  // then the text of (1, 1)
        double number;                    // at (1, 1); NaN for text
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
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
        {"stray bytes next to sequences, each byte on its own",
         "\xE2\xE2\x82\xAC,\xE2\x82"
         "A\xC3\n1,\xF0\x9F\x98\n",
         ',',
         {"\xC3\xA2\xE2\x82\xAC",
          "\xC3\xA2\xE2\x80\x9A"
          "A\xC3\x83",
          "\xC3\xB0\xC5\xB8\xCB\x9C"},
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
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(number)) << c.what;
        else
            EXPECT_EQ(number, c.number) << c.what;
    }
}

TEST_F(EncodedFile, AQuotedFieldLeftOpenIsNamedByItsLine) {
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
        const char delimiter = c.bytes[0] == '\xFF' ? '\t' : ',';
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.bytes;
        const std::string expected = message + std::to_string(c.line) + " is not closed.";
        for (const uint64_t window : {uint64_t{1} << 20, uint64_t{4}, uint64_t{6}}) {
            ReadLimits limits;
            limits.readWindowBytes = window;
            try {
                ReadDelimitedFile(path_, delimiter, '.', limits);
                ADD_FAILURE() << c.bytes << " was read";
            } catch (const UserError& e) {
                EXPECT_EQ(e.what(), expected) << c.bytes << " window " << window;
            }
        }
    }
}

}  // namespace
}  // namespace velmora
