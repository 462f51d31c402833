// Text files as other programs save them, turned into the UTF-8 the readers work in. A byte order
// mark decides: UTF-16 (little- or big-endian) or UTF-8. Without one, every well-formed UTF-8
// sequence is taken as UTF-8 and every other byte as a character of Windows-1252, the Western
// code page that older spreadsheet programs save in. So one stray byte in a UTF-8 file spoils
// only itself, and a file in the code page, in which such sequences do not occur, reads whole in
// the code page; each byte is decided by its neighbours alone, wherever a piece ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum class TextEncoding : uint8_t { Utf8, Utf16Le, Utf16Be, Windows1252 };

// A byte in Windows-1252 as UTF-8. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) name no character: they become U+FFFD.
void AppendWindows1252(std::string& out, uint8_t byte);

// Decodes a text given a piece at a time; a character split between two pieces is completed by
// the next one.
class TextDecoder {
  public:
    // Decided by the byte order mark, if any, and the bytes themselves.
    TextDecoder() = default;
    // The whole text in that encoding, any byte order mark included as characters.
    explicit TextDecoder(TextEncoding encoding);

    // Appends the UTF-8 of the next piece (without a byte order mark); `last` when the text ends
    // with it. What is appended is always well-formed UTF-8: after a UTF-8 mark an ill-formed
    // sequence becomes U+FFFD (one for each maximal part that could have begun a character), and
    // so do an unpaired surrogate and an odd last byte in UTF-16.
    void Decode(std::string_view piece, bool last, std::string& out);

    // The encoding so far; UTF-8 until the first piece decided otherwise.
    TextEncoding Encoding() const { return encoding_; }

  private:
    void DecodeUtf8(std::string_view piece, bool last, std::string& out);
    // Decodes the characters of [p, end) that begin before stopAt; stops early at a sequence
    // that `end` cuts short, unless `last`. Returns where it stopped.
    const unsigned char* DecodeUtf8Run(const unsigned char* p, const unsigned char* stopAt,
                                       const unsigned char* end, bool last, std::string& out) const;
    void DecodeUtf16(std::string_view piece, bool last, std::string& out);
    void EmitUnit(uint16_t unit, std::string& out);

    TextEncoding encoding_ = TextEncoding::Utf8;
    bool settled_ = false;  // the byte order mark has been looked for
    bool marked_ = false;   // UTF-8 with a mark: a byte outside a sequence is an error
    std::string head_;      // the first bytes, until there are enough to look for a mark
    std::string carry_;     // a UTF-8 sequence or UTF-16 code unit cut by the end of a piece
    uint16_t highSurrogate_ = 0;
};

}  // namespace velmora
