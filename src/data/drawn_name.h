// Names as the window draws them inside a text: cut short, and each a run of its own direction.
// A right-to-left name drawn as it stands would turn a left-to-right equation around it; the
// isolating marks it gains are only drawn, never stored, exported or copied.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/message_text.h"

namespace velmora {

// Whether `text` holds a right-to-left character (Hebrew, Arabic and the other right-to-left
// scripts) or a mark, embedding, override or isolate that sets the direction of what follows.
// Text without one reads left to right wherever it is drawn.
bool SetsDirection(std::string_view text);

// `text` as a run of its own direction inside the text it is drawn in: between a first-strong
// isolate (U+2068, its direction that of its first letter) or, with `leftToRight`, a
// left-to-right one (U+2066), and U+2069. Isolates that `text` opens or closes itself are
// balanced inside, so nothing in it reaches the text around it.
std::string IsolatedText(std::string_view text, bool leftToRight = false);

// True when a name is drawn as it stands in a text that cuts names to `nameChars` characters:
// short enough, and reading left to right (or the text is whole: kWholeNames).
bool DrawnAsItStands(std::string_view name, size_t nameChars);

// A name inside a text that is drawn (an equation, a term label, a title): cut to `nameChars`
// characters (QuotedText) and, when it sets a direction, isolated, so that a right-to-left name
// neither reverses the text around it nor parts a coefficient from its term. With kWholeNames
// the name as it stands: files and copies gain no marks.
std::string DrawnNameText(std::string_view name, size_t nameChars);

}  // namespace velmora
