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

// `text` as a message quotes it: whole when it has at most `maxChars` characters, otherwise its
// first `maxChars` characters followed by "…". Characters are UTF-8 sequences, never split; a
// byte that is not UTF-8 counts as one character. Reads no further than the piece it keeps.
std::string QuotedText(std::string_view text, size_t maxChars = kQuotedTextChars);

// The notices of one command as the text of one box: the first `shown` of them, a blank line
// apart, then a line saying how many more there are. Empty when there are none.
std::string GatheredNotices(const std::vector<std::string>& notices, size_t shown = kNoticesPerBox);

}  // namespace velmora
