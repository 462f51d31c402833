// Text files as other programs save them, turned into the UTF-8 the readers work in. A byte order
// mark decides: UTF-16 (little- or big-endian) or UTF-8. Without one the text is 8-bit, and one
// reading serves the whole file: UTF-8, in which a byte outside a well-formed sequence stands for
// its Windows-1252 character, or Windows-1252 throughout, the Western code page that older
// spreadsheet programs save in. Byte by byte the two cannot be told apart: letters followed by
// symbols in the code page ("é" no-break space "»", "É®") happen to form well-formed sequences.
// The file as a whole can: text in the code page has many bytes that fit no sequence for each
// such accident, and UTF-8 with a value pasted in from elsewhere has the reverse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum class TextEncoding : uint8_t { Utf8, Utf16Le, Utf16Be, Windows1252 };

// A byte in Windows-1252 as UTF-8. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) name no character: they become U+FFFD.
void AppendWindows1252(std::string& out, uint8_t byte);

// What the bytes of an 8-bit text say of its encoding, and what choosing the code page costs.
struct EightBitEvidence {
    uint64_t sequences = 0;      // well-formed UTF-8 sequences of two bytes or more
    uint64_t strayBytes = 0;     // bytes in no such sequence that Windows-1252 gives a character
    bool sequenceFirst = false;  // a sequence came before any stray byte
    // What the sequences' bytes would add to the decoded text read in Windows-1252 (each of
    // their bytes a character of two or three bytes), so that room can be given ahead.
    uint64_t windows1252Growth = 0;

    // UTF-8 when sequences outnumber stray bytes (or no byte strays), Windows-1252 when stray
    // bytes outnumber sequences; when they are as many, whichever came first, so that the text
    // a file begins with (its header) decides.
    TextEncoding Reading() const;
};

// Decodes a text given a piece at a time; a character split between two pieces is completed by
// the next one.
class TextDecoder {
  public:
    // Decided by the byte order mark; without one, each byte outside a well-formed UTF-8
    // sequence is taken as Windows-1252, and Evidence() weighs the two readings for a caller
    // that reads the text again.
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

    // Of a text without a byte order mark, what it has said so far (nothing after a mark).
    const EightBitEvidence& Evidence() const { return evidence_; }
    // A decoder for reading the whole text once more, given after its last piece: the byte
    // order mark decides again; without one, the reading its evidence chose.
    TextDecoder Rereading() const;

  private:
    void DecodeUtf8(std::string_view piece, bool last, std::string& out);
    // Decodes the characters of [p, end) that begin before stopAt; stops early at a sequence
    // that `end` cuts short, unless `last`. Returns where it stopped.
    const unsigned char* DecodeUtf8Run(const unsigned char* p, const unsigned char* stopAt,
                                       const unsigned char* end, bool last, std::string& out);
    void DecodeUtf16(std::string_view piece, bool last, std::string& out);
    void EmitUnit(uint16_t unit, std::string& out);

    TextEncoding encoding_ = TextEncoding::Utf8;
    bool fixed_ = false;    // the encoding was given, not looked for
    bool settled_ = false;  // the byte order mark has been looked for
    bool marked_ = false;   // UTF-8 with a mark: a byte outside a sequence is an error
    std::string head_;      // the first bytes, until there are enough to look for a mark
    std::string carry_;     // a UTF-8 sequence or UTF-16 code unit cut by the end of a piece
    uint16_t highSurrogate_ = 0;
    EightBitEvidence evidence_;
};

}  // namespace velmora
