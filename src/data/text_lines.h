// The line-oriented text of the project and function files: fixed-width reals, and a reader that
// takes one value per line the way both files are read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/errors.h"
#include "data/matrix.h"

namespace velmora {

// The three real widths of the files, by significant digits and exponent digits.
enum class RealWidth {
    Single,    // 32-bit: 10 digits, 2 exponent digits, 16 characters
    Double,    // 64-bit: 17 digits, 3 exponent digits, 24 characters
    Extended,  // 80-bit: 21 digits, 4 exponent digits, 29 characters
};

// " 2.500000000E-01", "-1.50000000000000000000E+0000"; a blank or "-" first (the sign bit decides,
// so -0 gets "-"), the digits rounded to nearest; "Nan", "+Inf" and "-Inf" right-aligned to the
// width. The decimal point is always ".".
std::string FileRealText(Real v, RealWidth width);

// A whole word as the files' reals are written: optional sign, digits with an optional "." and
// an optional exponent, or "Inf"/"Nan" in any letter case with an optional sign. Nothing when the
// word is anything else.
std::optional<Real> ParseFileReal(std::string_view word);
// The same word read straight at the field's width (the nearest float or double, widened), so a
// value written at its width reads back to the same bits.
std::optional<Real> ParseFileReal(std::string_view word, RealWidth width);
// Optional sign and decimal digits, inside 32 bits. Nothing otherwise (never wrapped).
std::optional<int32_t> ParseFileInt(std::string_view word);

// Lines of a text held in memory; LF, CR LF and CR all end a line, and a last line without its
// end still counts.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The next line without its end; false at the end of the text.
    bool NextLine(std::string_view& line);
    // The first word of the next line that holds one (blanks, tabs and empty lines before it are
    // skipped; the rest of its line is dropped). False at the end of the text.
    bool NextWord(std::string_view& word);
    // 1-based number of the line read last.
    size_t LineNumber() const { return line_; }

  private:
    std::string_view text_;
    size_t pos_ = 0;
    size_t line_ = 0;
};

// The whole file as bytes, up to the size it had when opened. Throws UserError when it cannot be
// read or is not a regular file (a FIFO, a device, a folder), and FileTooLargeError, before
// reading anything, when it holds more than `maxBytes`.
std::string ReadWholeFile(const std::string& path, uint64_t maxBytes = UINT64_MAX);

class FileTooLargeError : public UserError {
  public:
    FileTooLargeError(const std::string& message, uint64_t bytes)
        : UserError(message), Bytes(bytes) {}
    uint64_t Bytes;
};

// "N MB", rounded up, for messages about sizes.
std::string MegabytesText(uint64_t bytes);

// The extension of a file name: from its last "." after the last "/", or empty.
std::string FileExtension(const std::string& path);

}  // namespace velmora
