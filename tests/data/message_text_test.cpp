/*
 * Tests the helpers that shape text shown to users. QuotedText cuts quoted text to a character
 * limit without splitting a multi-byte character, and shows each NUL as a visible mark. UserError
 * keeps a message whole past an embedded NUL. GatheredNotices joins notices with blank lines and
 * stops after ten. HasExtension matches only the last extension, in either case. The last test
 * runs the xlsx reader on two books, each holding a megabyte-long value, and checks that the error
 * it throws quotes only a short piece of that value.
 */
#include "data/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/errors.h"
#include "data/file_names.h"
#include "data/workbook.h"
#include "zip_parts.h"

namespace velmora {
namespace {

// The marker that QuotedText and GatheredNotices append where they cut text; each expectation is
// the kept prefix followed by this constant.
const std::string kEllipsis = "\xE2\x80\xA6";

TEST(QuotedText, KeepsShortTextAndCutsLongTextOnACharacterBoundary) {
    // Exactly 100 characters, the default limit: this text stays whole, while one more character
    // cuts it back to 100 plus the marker.
    const std::string hundred(100, 'a');
    const std::string euros = [] {
        std::string s;
        for (int i = 0; i < 150; ++i) s += "\xE2\x82\xAC";  // U+20AC, three bytes each
        return s;
    }();
    struct Case {
        std::string text, quoted;
    };
    // The limit counts characters, not bytes: the two-byte lead plus 100 'a's is 101 characters,
    // so only 99 'a's fit after it.
    const Case cases[] = {
        {"", ""},
        {"Temperature", "Temperature"},
        {hundred, hundred},
        {hundred + "b", hundred + kEllipsis},
        {std::string(1 << 20, 'x'), std::string(100, 'x') + kEllipsis},
        // 100 characters of three bytes each: the cut falls after byte 300, not inside one.
        {euros, euros.substr(0, 300) + kEllipsis},
        {"\xC3\xA9" + hundred, "\xC3\xA9" + std::string(99, 'a') + kEllipsis},
        // Bytes that are not UTF-8 count one by one, a run of continuation bytes among them.
        {std::string(1000, '\x80'), std::string(100 * 4, '\x80') + kEllipsis},
        {std::string(500, '\xE9'), std::string(100, '\xE9') + kEllipsis},
    };
    // Only the first 20 bytes are printed on failure, since one input is a megabyte long.
    for (const Case& c : cases) EXPECT_EQ(QuotedText(c.text), c.quoted) << c.text.substr(0, 20);
    // The second argument replaces the default limit: "abcdef" cut at 3 keeps "abc" and adds the
    // marker.
    EXPECT_EQ(QuotedText("abcdef", 3), "abc" + kEllipsis);
}

// A message is read back as a C string: a NUL quoted from a file is shown, not left to end it.
TEST(QuotedText, ShowsANulAsAMarkAndCountsItAsOneCharacter) {
    const std::string nul = "\xE2\x90\x80";
    // Built with the length constructor, because a "\0" literal read as a C string would be empty.
    const std::string zero(1, '\0');
    struct Case {
        std::string text;
        size_t maxChars;
        std::string quoted;
    };
    // Each mark counts as one character toward maxChars: two NULs and "abc" at limit 3 keep both
    // marks and 'a', then the marker. With kWholeNames, 202 characters pass uncut but the NUL is
    // still replaced.
    const Case cases[] = {
        {"TR" + zero + "E", 100, "TR" + nul + "E"},
        {zero, 100, nul},
        {zero + zero + "abc", 3, nul + nul + "a" + kEllipsis},
        {"ab" + zero + "cd", 3, "ab" + nul + kEllipsis},
        {"a" + zero + std::string(200, 'b'), kWholeNames, "a" + nul + std::string(200, 'b')},
    };
    for (const Case& c : cases) EXPECT_EQ(QuotedText(c.text, c.maxChars), c.quoted);
}

// UserError applies the same NUL replacement, so what() returns the whole text rather than
// stopping after "T".
TEST(UserError, KeepsTheMessageWholePastANul) {
    const std::string message =
        std::string("Line 3: the flag is neither TRUE nor FALSE (\"T") + '\0' + "E\").";
    EXPECT_EQ(std::string(UserError(message).what()),
              "Line 3: the flag is neither TRUE nor FALSE (\"T\xE2\x90\x80"
              "E\").");
    EXPECT_EQ(std::string(UserError("plain").what()), "plain");
}

// No notices give an empty string, one gives itself, and two are joined by a blank line.
TEST(GatheredNotices, ListsTheFirstTenAndCountsTheRest) {
    EXPECT_EQ(GatheredNotices({}), "");
    EXPECT_EQ(GatheredNotices({"one"}), "one");
    EXPECT_EQ(GatheredNotices({"one", "two"}), "one\n\ntwo");
    std::vector<std::string> many;
    for (int i = 1; i <= 400; ++i) many.push_back("notice " + std::to_string(i));
    const std::string text = GatheredNotices(many);
    // Of 400 notices, ten are listed and 390 (400 − 10) are counted; rfind landing at size minus
    // the tail's length proves the text ends with that tail.
    EXPECT_EQ(text.rfind("notice 10\n\n" + kEllipsis + " and 390 more."),
              text.size() - std::string("notice 10\n\n" + kEllipsis + " and 390 more.").size());
    // The eleventh notice must be absent, while the list still opens with the first two in input
    // order.
    EXPECT_EQ(text.find("notice 11"), std::string::npos);
    EXPECT_EQ(text.find("notice 1\n\nnotice 2\n\n"), 0u);
}

TEST(HasExtension, ComparesTheLastExtensionInEitherCase) {
    struct Case {
        const char* path;
        const char* ext;
        bool has;
    };
    // Case is ignored on both sides. A dot in a directory name, a second extension, a bare name
    // equal to the extension without its dot, and a prefix such as .xls against .xlsx all fail to
    // match.
    const Case cases[] = {
        {"/a/P.VMR", ".vmr", true},      {"/a/p.vmr", ".vmr", true},   {"/a/p.Vmr", ".VMR", true},
        {"/a/DATA.CSV", ".csv", true},   {"/a/b.xlsx", ".xls", false}, {"/a/b.xls", ".xlsx", false},
        {"/a/b.vmr.txt", ".vmr", false}, {"/a.vmr/b", ".vmr", false},  {"/a/vmr", ".vmr", false},
        {"/a/eq.MF3", ".mf3", true},     {"/a/eq.mf3", ".mf2", false}, {"b.csv", ".csv", true},
    };
    for (const Case& c : cases) EXPECT_EQ(HasExtension(c.path, c.ext), c.has) << c.path;
}

// What a reader's message quotes from the file is cut short, however long it is in the file.
TEST(QuotedText, XlsxMessagesQuoteAShortPiece) {
    // A 1 MiB run of 'A', used first as a cell reference in row 1 and then as a sheet name, so
    // that each book's error quotes it.
    const std::string longRef(1 << 20, 'A');
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string books[] = {
        testing::WorkbookWithSheet("<worksheet><sheetData><row><c r=\"" + longRef +
                                   "1\"><v>1</v></c></row></sheetData></worksheet>"),
        testing::Zip(
            {{"xl/workbook.xml", "<workbook xmlns:r=\"" + rel + "\"><sheets><sheet name=\"" +
                                     longRef + "\" r:id=\"none\"/></sheets></workbook>"}}),
    };
    for (const std::string& book : books) {
        try {
            ReadXlsxData(book);
            // ADD_FAILURE rather than FAIL, so the loop still goes on to the next book.
            ADD_FAILURE() << "read without an error";
        } catch (const UserError& e) {
            const std::string message = e.what();
            // The whole message stays under 250 bytes and quotes exactly 100 'A's, then the marker
            // and the closing quote.
            EXPECT_LT(message.size(), 250u) << message.substr(0, 200);
            EXPECT_NE(message.find(std::string(100, 'A') + kEllipsis + "\""), std::string::npos)
                << message.substr(0, 200);
        }
    }
}

}  // namespace
}  // namespace velmora
