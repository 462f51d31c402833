#include "data/message_text.h"

namespace velmora {

std::string QuotedText(std::string_view text, size_t maxChars) {
    if (text.size() <= maxChars) return std::string(text);  // never more characters than bytes
    size_t chars = 0;
    size_t lead = 0;  // where the character being read began
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A continuation byte belongs to the character before it, up to the four bytes the
        // longest sequence has, so a run of stray continuation bytes still counts.
        if ((b & 0xC0) == 0x80 && i - lead < 4 && i > 0) continue;
        if (chars == maxChars) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
        ++chars;
        lead = i;
    }
    return std::string(text);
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
