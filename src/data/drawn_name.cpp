#include "data/drawn_name.h"

namespace velmora {

namespace {

constexpr char32_t kLri = 0x2066, kRli = 0x2067, kFsi = 0x2068, kPdi = 0x2069;
constexpr const char* kLriText = "\xE2\x81\xA6";
constexpr const char* kFsiText = "\xE2\x81\xA8";
constexpr const char* kPdiText = "\xE2\x81\xA9";

// Calls `each` with every character of well-formed UTF-8 in `text`; other bytes are skipped.
template <class Each>
void ForEachCharacter(std::string_view text, Each each) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) each(char32_t(b));
        const size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
        if (length == 1 || i + length > text.size()) {
            ++i;
            continue;
        }
        char32_t c = b & (0x7F >> length);
        size_t j = 1;
        for (; j < length; ++j) {
            const auto t = static_cast<unsigned char>(text[i + j]);
            if ((t & 0xC0) != 0x80) break;
            c = (c << 6) | (t & 0x3F);
        }
        if (j < length) {
            ++i;
            continue;
        }
        each(c);
        i += length;
    }
}

bool setsDirection(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) ||    // Hebrew, Arabic, Syriac, Thaana, NKo ...
           (c >= 0xFB1D && c <= 0xFDFF) ||    // Hebrew and Arabic presentation forms
           (c >= 0xFE70 && c <= 0xFEFE) ||    // Arabic presentation forms B
           (c >= 0x10800 && c <= 0x10FFF) ||  // right-to-left scripts of the first plane
           (c >= 0x1E800 && c <= 0x1EFFF) ||  // Adlam, Mende Kikakui, Arabic mathematics
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= kLri && c <= kPdi);
}

}  // namespace

bool SetsDirection(std::string_view text) {
    // Every such character is encoded from the lead byte D6 on; most texts end the scan here.
    bool any = false;
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) >= 0xD6) {
            any = true;
            break;
        }
    if (!any) return false;
    bool sets = false;
    ForEachCharacter(text, [&sets](char32_t c) { sets = sets || setsDirection(c); });
    return sets;
}

std::string IsolatedText(std::string_view text, bool leftToRight) {
    size_t open = 0, strayClosings = 0;
    ForEachCharacter(text, [&](char32_t c) {
        if (c == kLri || c == kRli || c == kFsi)
            ++open;
        else if (c == kPdi && open > 0)
            --open;
        else if (c == kPdi)
            ++strayClosings;
    });
    // A closing that the text does not open would end the run early: one more opening each.
    std::string isolated = leftToRight ? kLriText : kFsiText;
    for (size_t i = 0; i < strayClosings; ++i) isolated += kFsiText;
    isolated += text;
    for (size_t i = 0; i <= open; ++i) isolated += kPdiText;
    return isolated;
}

bool DrawnAsItStands(std::string_view name, size_t nameChars) {
    return nameChars == kWholeNames || (name.size() <= nameChars && !SetsDirection(name));
}

std::string DrawnNameText(std::string_view name, size_t nameChars) {
    if (DrawnAsItStands(name, nameChars)) return std::string(name);
    std::string piece = QuotedText(name, nameChars);
    return SetsDirection(piece) ? IsolatedText(piece) : piece;
}

}  // namespace velmora
