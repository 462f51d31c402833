// Text that messages take from files. A message box lays out all the text it is given, so a cell,
// a name or a formula of megabytes would hold the window for minutes; what a message quotes from a
// file is therefore cut short, and the notices of one command share one box.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// How many characters of a file's text a message quotes, and how many notices one box lists.
inline constexpr size_t kQuotedTextChars = 100;
inline constexpr size_t kNoticesPerBox = 10;

// How much of a file's text the window draws: one name (a column, a sheet, a cell) and a text made
// of names (an equation, a term label, a title), each name in it cut to kDrawnNameChars. Laying
// out a line costs more than its length, so a name of megabytes would hold the window for
// minutes; what is stored, exported and copied stays whole.
inline constexpr size_t kDrawnNameChars = 64;
inline constexpr size_t kDrawnTextChars = 5000;
// Where a text is built of names: every name whole (files, clipboard, the data set).
inline constexpr size_t kWholeNames = std::string_view::npos;

// A text built for drawing stops growing once it certainly holds more than kDrawnTextChars
// characters (a character takes at most four bytes): what is drawn of it is then the same, and a
// row or a fit costs a bounded amount whatever the names' length or the factor count.
inline constexpr size_t kDrawnTextBytes = 4 * (kDrawnTextChars + 1);
inline bool DrawnTextIsFull(size_t bytes, size_t nameChars) {
    return nameChars != kWholeNames && bytes >= kDrawnTextBytes;
}

// Byte counts of texts measured before they are made: saturating instead of wrapping.
inline size_t AddBytes(size_t a, size_t b) { return a > ~size_t{0} - b ? ~size_t{0} : a + b; }
inline size_t MulBytes(size_t a, size_t b) {
    return b != 0 && a > ~size_t{0} / b ? ~size_t{0} : a * b;
}

// `text` as a message quotes it: whole when it has at most `maxChars` characters, otherwise its
// first `maxChars` characters followed by "…". Characters are UTF-8 sequences, never split; a
// byte that is not UTF-8 counts as one character. Reads no further than the piece it keeps.
// With kWholeNames the text stays whole. A NUL byte counts as one character and is quoted as "␀"
// (U+2400): a message travels as a C string, which would end at the NUL.
std::string QuotedText(std::string_view text, size_t maxChars = kQuotedTextChars);

// `text` with every NUL byte written as "␀" (U+2400).
std::string WithVisibleNuls(std::string_view text);

// The notices of one command as the text of one box: the first `shown` of them, a blank line
// apart, then a line saying how many more there are. Empty when there are none.
std::string GatheredNotices(const std::vector<std::string>& notices, size_t shown = kNoticesPerBox);

}  // namespace velmora
