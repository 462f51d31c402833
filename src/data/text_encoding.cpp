#include "data/text_encoding.h"

#include <algorithm>
#include <cstring>

#include "data/utf8.h"

namespace velmora {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// 0x80-0x9F are where the code page differs from Latin-1.
constexpr uint16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// A byte of 0x80 or more that the code page gives a character (U+FFFD is none).
bool Windows1252Defines(uint8_t byte) { return byte >= 0xA0 || kHigh[byte - 0x80] != 0xFFFD; }

// How many bytes longer the code page's UTF-8 of a byte of 0x80 or more is than the byte.
uint8_t Windows1252Growth(uint8_t byte) {
    return byte >= 0xA0 || kHigh[byte - 0x80] < 0x800 ? 1 : 2;
}

}  // namespace

void AppendWindows1252(std::string& out, uint8_t byte) {
    AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte);
}

TextEncoding EightBitEvidence::Reading() const {
    if (strayBytes == 0 || sequences > strayBytes) return TextEncoding::Utf8;
    if (strayBytes > sequences) return TextEncoding::Windows1252;
    return sequenceFirst ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

TextDecoder::TextDecoder(TextEncoding encoding)
    : encoding_(encoding), fixed_(true), settled_(true), marked_(encoding == TextEncoding::Utf8) {}

TextDecoder TextDecoder::Rereading() const {
    if (fixed_) return TextDecoder(encoding_);
    if (encoding_ == TextEncoding::Utf8 && !marked_ &&
        evidence_.Reading() == TextEncoding::Windows1252)
        return TextDecoder(TextEncoding::Windows1252);
    return TextDecoder();
}

void TextDecoder::Decode(std::string_view piece, bool last, std::string& out) {
    std::string head;
    if (!settled_) {
        // The longest mark takes three bytes.
        if (head_.size() + piece.size() < 3 && !last) {
            head_.append(piece);
            return;
        }
        head = std::move(head_);
        head.append(piece);
        piece = head;
        settled_ = true;
        if (piece.substr(0, 3) == "\xEF\xBB\xBF") {
            marked_ = true;
            piece.remove_prefix(3);
        } else if (piece.substr(0, 2) == "\xFF\xFE" || piece.substr(0, 2) == "\xFE\xFF") {
            encoding_ = piece[0] == '\xFF' ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
            piece.remove_prefix(2);
        }
    }
    switch (encoding_) {
        case TextEncoding::Utf8:
            DecodeUtf8(piece, last, out);
            return;
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            DecodeUtf16(piece, last, out);
            return;
        case TextEncoding::Windows1252:
            break;
    }
    out.reserve(out.size() + piece.size());
    const unsigned char* p = Bytes(piece);
    const unsigned char* const end = p + piece.size();
    while (p < end) {
        // ASCII passes in runs, eight bytes at a time.
        const unsigned char* const run = p;
        uint64_t word;
        while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0))
            p += 8;
        while (p < end && *p < 0x80) ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        if (p < end) AppendWindows1252(out, *p++);
    }
}

const unsigned char* TextDecoder::DecodeUtf8Run(const unsigned char* p, const unsigned char* stopAt,
                                                const unsigned char* end, bool last,
                                                std::string& out) {
    // Well-formed stretches pass unchanged, in one piece.
    const unsigned char* run = p;
    auto flush = [&] {
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    };
    while (p < stopAt) {
        if (*p < 0x80) {
            // Eight ASCII bytes at a time.
            uint64_t word;
            while (stopAt - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0))
                p += 8;
            while (p < stopAt && *p < 0x80) ++p;
            continue;
        }
        size_t fits = 0;
        if (const size_t length = Utf8SequenceAt(p, end, fits)) {
            if (!marked_) {
                if (evidence_.sequences++ == 0 && evidence_.strayBytes == 0)
                    evidence_.sequenceFirst = true;
                for (size_t i = 0; i < length; ++i)
                    evidence_.windows1252Growth += Windows1252Growth(p[i]);
            }
            p += length;
            continue;
        }
        if (fits > 0 && p + fits == end && !last) break;  // the next piece may complete it
        flush();
        if (marked_) {
            AppendUtf8(out, kReplacement);
            p += fits == 0 ? 1 : fits;
        } else {
            // Only this byte: the next one may begin a sequence of its own. A byte the code page
            // leaves undefined speaks for neither reading.
            if (Windows1252Defines(*p)) ++evidence_.strayBytes;
            AppendWindows1252(out, *p);
            ++p;
        }
        run = p;
    }
    flush();
    return p;
}

void TextDecoder::DecodeUtf8(std::string_view piece, bool last, std::string& out) {
    if (!carry_.empty()) {
        // The cut sequence joined with as much of the piece as could complete it (a sequence
        // takes at most four bytes), decoded up to the first character that begins in the piece.
        const size_t more = std::min<size_t>(piece.size(), 3);
        const std::string joined = carry_ + std::string(piece.substr(0, more));
        const unsigned char* const begin = Bytes(joined);
        const unsigned char* const end = begin + joined.size();
        const unsigned char* const q = DecodeUtf8Run(begin, begin + carry_.size(), end, last, out);
        if (q < begin + carry_.size()) {
            // Still cut short: the whole piece was shorter than the rest of the sequence.
            carry_.assign(reinterpret_cast<const char*>(q), static_cast<size_t>(end - q));
            return;
        }
        piece.remove_prefix(static_cast<size_t>(q - begin) - carry_.size());
        carry_.clear();
    }
    const unsigned char* const end = Bytes(piece) + piece.size();
    const unsigned char* const stop = DecodeUtf8Run(Bytes(piece), end, end, last, out);
    carry_.assign(reinterpret_cast<const char*>(stop), static_cast<size_t>(end - stop));
}

void TextDecoder::DecodeUtf16(std::string_view piece, bool last, std::string& out) {
    out.reserve(out.size() + piece.size() / 2 * 3);
    const bool little = encoding_ == TextEncoding::Utf16Le;
    auto unitAt = [little](const unsigned char* p) {
        return static_cast<uint16_t>(little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]);
    };
    if (!carry_.empty() && !piece.empty()) {
        carry_.push_back(piece[0]);
        piece.remove_prefix(1);
        EmitUnit(unitAt(Bytes(carry_)), out);
        carry_.clear();
    }
    const unsigned char* p = Bytes(piece);
    const unsigned char* const end = p + piece.size();
    for (; end - p >= 2; p += 2) EmitUnit(unitAt(p), out);
    if (p < end) carry_.assign(1, static_cast<char>(*p));
    if (last) {
        if (highSurrogate_ != 0) AppendUtf8(out, kReplacement);
        if (!carry_.empty()) AppendUtf8(out, kReplacement);
        highSurrogate_ = 0;
        carry_.clear();
    }
}

void TextDecoder::EmitUnit(uint16_t unit, std::string& out) {
    if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_ != 0) {
        AppendUtf8(out, 0x10000 + ((uint32_t{highSurrogate_} - 0xD800) << 10) + (unit - 0xDC00));
        highSurrogate_ = 0;
        return;
    }
    if (highSurrogate_ != 0) {
        AppendUtf8(out, kReplacement);
        highSurrogate_ = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF)
        highSurrogate_ = unit;
    else if (unit >= 0xDC00 && unit <= 0xDFFF)
        AppendUtf8(out, kReplacement);
    else
        AppendUtf8(out, unit);
}

}  // namespace velmora
