// Text files as other programs save them, turned into the UTF-8 the readers work in. A byte order
// mark decides: UTF-16 (little- or big-endian) or UTF-8. Without one the text is UTF-8 when every
// byte sequence in it is well-formed UTF-8, and otherwise Windows-1252, the Western code page
// that older spreadsheet programs save in; which of the two is known only at the end, so a
// reader that finds the text is not UTF-8 starts again with the code page.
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
    // with it. False when text without a mark turns out not to be UTF-8: the caller starts again
    // with TextDecoder(TextEncoding::Windows1252). With a UTF-8 mark ill-formed sequences are
    // passed on for the caller to replace; in UTF-16 an unpaired surrogate or an odd last byte
    // becomes U+FFFD.
    bool Decode(std::string_view piece, bool last, std::string& out);

    // The encoding so far; UTF-8 until the first piece decided otherwise.
    TextEncoding Encoding() const { return encoding_; }

  private:
    bool DecodeUtf8(std::string_view piece, bool last, std::string& out);
    void DecodeUtf16(std::string_view piece, bool last, std::string& out);
    void EmitUnit(uint16_t unit, std::string& out);

    TextEncoding encoding_ = TextEncoding::Utf8;
    bool settled_ = false;  // the byte order mark has been looked for
    bool checked_ = true;   // UTF-8 without a mark, so every sequence must be well-formed
    std::string head_;      // the first bytes, until there are enough to look for a mark
    std::string carry_;     // a UTF-8 sequence or UTF-16 code unit cut by the end of a piece
    uint16_t highSurrogate_ = 0;
};

}  // namespace velmora
