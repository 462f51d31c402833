// UTF-8 for the workbook readers: encoding one code point, and mending text that is not UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

inline void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The length of the UTF-8 sequence at p, a non-ASCII byte, when it is well-formed; 0 when not.
// `fits` tells how many of its first bytes could begin a character (0 for a byte that begins
// none): a sequence cut short by `end` fits up to `end`.
inline size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* end, size_t& fits) {
    const unsigned char b = *p;
    // The length of the sequence and the range its second byte must lie in (which rules out
    // overlong forms, surrogates and code points above U+10FFFF).
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    }
    fits = length == 0 ? 0 : 1;
    while (fits < length && p + fits < end) {
        const unsigned char c = p[fits];
        const bool ok = fits == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!ok) break;
        ++fits;
    }
    return length != 0 && fits == length ? length : 0;
}

// Appends `text` with each ill-formed sequence replaced by U+FFFD, one for every maximal part
// of a sequence that could have begun a character (the replacement Unicode recommends).
inline void AppendValidUtf8(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            const auto* ascii = p;
            while (p < end && *p < 0x80) ++p;
            out.append(reinterpret_cast<const char*>(ascii), static_cast<size_t>(p - ascii));
            continue;
        }
        size_t fits = 0;
        if (const size_t length = Utf8SequenceAt(p, end, fits)) {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
        } else {
            AppendUtf8(out, 0xFFFD);
            p += fits == 0 ? 1 : fits;
        }
    }
}

inline std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendValidUtf8(out, text);
    return out;
}

}  // namespace velmora
