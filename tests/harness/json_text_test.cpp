// The JSON strings of the harness hold UTF-8 whatever bytes a name has, written a piece at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness_util.h"

namespace velmora::bench {
namespace {

// What a JsonTextSink writes for the texts, each given as its pieces and ended by Finish().
std::string SinkOutput(const std::vector<std::vector<std::string>>& texts) {
    std::FILE* file = std::tmpfile();
    if (!file) throw std::runtime_error("no temporary file");
    JsonTextSink sink(file);
    for (const auto& pieces : texts) {
        for (const std::string& piece : pieces) sink.Write(piece);
        sink.Finish();
    }
    std::string out(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    const size_t got = std::fread(out.data(), 1, out.size(), file);
    std::fclose(file);
    out.resize(got);
    return out;
}

#define R "\xEF\xBF\xBD"  // U+FFFD

struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string expected;  // between the quotes
};

TEST(JsonText, BytesBecomeUtf8InWholeAndInPieces) {
    const Case cases[] = {
        {"ASCII", {"y = a0 + a1 * x1"}, "y = a0 + a1 * x1"},
        {"escapes", {"q\"\\\n\r\t\x01"}, "q\\\"\\\\\\n\\r\\t\\u0001"},
        {"2-byte", {"\xC3\xA9t\xC3\xA9"}, "\xC3\xA9t\xC3\xA9"},
        {"3-byte", {"\xE2\x82\xAC 5 \xE4\xB8\xAD"}, "\xE2\x82\xAC 5 \xE4\xB8\xAD"},
        {"4-byte", {"\xF0\x9F\x98\x80"}, "\xF0\x9F\x98\x80"},
        {"byte order mark kept", {"\xEF\xBB\xBFx"}, "\xEF\xBB\xBFx"},
        {"xff xfe", {"x\xFF\xFEy"}, "x" R R "y"},
        {"lone surrogate",
         {"a\xED\xA0\x80"
          "b"},
         "a" R R R "b"},
        {"overlong", {"\xC0\xAF"}, R R},
        {"stray continuation", {"\x80x"}, R "x"},
        {"truncated at the end", {"ab\xE2\x82"}, "ab" R},
        {"truncated before ASCII",
         {"\xF0\x9F\x98"
          "x"},
         R "x"},
        {"2-byte split", {"x\xC3", "\xA9y"}, "x\xC3\xA9y"},
        {"3-byte split after 1", {"\xE2", "\x82\xAC"}, "\xE2\x82\xAC"},
        {"3-byte split after 2", {"\xE2\x82", "\xAC"}, "\xE2\x82\xAC"},
        {"4-byte in four pieces", {"\xF0", "\x9F", "\x98", "\x80!"}, "\xF0\x9F\x98\x80!"},
        {"split, then empty pieces", {"\xF0\x9F", "", "\x98\x80"}, "\xF0\x9F\x98\x80"},
        {"split, never completed", {"x\xE2\x82", "y"}, "x" R "y"},
        {"split, cut by the end", {"x", "\xF0\x9F"}, "x" R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SinkOutput({c.pieces}), c.expected);
        std::string whole;
        for (const std::string& piece : c.pieces) whole += piece;
        EXPECT_EQ(JsonString(whole), "\"" + c.expected + "\"");
    }
}

// A well-formed text goes out unchanged wherever the pieces split it.
TEST(JsonText, WellFormedTextSplitAnywhereIsUnchanged) {
    const std::string text = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xD7\xA9y";
    for (size_t i = 0; i <= text.size(); ++i)
        for (size_t j = i; j <= text.size(); ++j)
            EXPECT_EQ(SinkOutput({{text.substr(0, i), text.substr(i, j - i), text.substr(j)}}),
                      text)
                << i << "," << j;
}

// Finish ends a text: a sequence cut at its end is not completed by the next text.
TEST(JsonText, FinishEndsEachText) {
    EXPECT_EQ(SinkOutput({{"a\xE2\x82"}, {"\xAC"}}), "a" R R);
    EXPECT_EQ(SinkOutput({{"\xC3\xA9"}, {"\xE2\x82\xAC"}}), "\xC3\xA9\xE2\x82\xAC");
}

#undef R

}  // namespace
}  // namespace velmora::bench
