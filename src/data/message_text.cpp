#include "data/message_text.h"

namespace velmora {

namespace {

constexpr std::string_view kNulMark = "\xE2\x90\x80";  // U+2400, SYMBOL FOR NULL

}  // namespace

std::string WithVisibleNuls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\0')
            out += kNulMark;
        else
            out += c;
    }
    return out;
}

std::string QuotedText(std::string_view text, size_t maxChars) {
    // Never more characters than bytes.
    if (text.size() <= maxChars && text.find('\0') == std::string_view::npos)
        return std::string(text);
    size_t chars = 0;
    size_t lead = 0;  // where the character being read began
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A continuation byte belongs to the character before it, up to the four bytes the
        // longest sequence has, so a run of stray continuation bytes still counts.
        if ((b & 0xC0) == 0x80 && i - lead < 4 && i > 0) continue;
        if (chars == maxChars) return WithVisibleNuls(text.substr(0, i)) + "\xE2\x80\xA6";
        ++chars;
        lead = i;
    }
    return WithVisibleNuls(text);
}

std::string GatheredNotices(const std::vector<std::string>& notices, size_t shown) {
    std::string text;
    const size_t listed = notices.size() < shown ? notices.size() : shown;
    for (size_t i = 0; i < listed; ++i) {
        if (i) text += "\n\n";
        text += notices[i];
    }
    if (notices.size() > listed)
        text += "\n\n\xE2\x80\xA6 and " + std::to_string(notices.size() - listed) + " more.";
    return text;
}

}  // namespace velmora
