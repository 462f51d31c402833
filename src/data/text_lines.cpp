/*
 * Writes and reads back the fixed-width reals and the integers of the project and function files,
 * walks text held in memory line by line, and reads whole files into memory. FileRealText takes
 * its layout from a WidthRule, and ParseFileReal accepts exactly that shape; the overload with a
 * width reads the digits again at float or double so the value keeps its bits. A LineReader only
 * views its text, so the text must outlive it, and NextWord moves through the text by calling
 * NextLine. ReadWholeFile checks the file's type and size before reading, and its too-large
 * message uses MegabytesText.
 */
#include "data/text_lines.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "data/errors.h"

namespace velmora {

namespace {

// The field is a sign, `digits` digits with a "." after the first, "E", an exponent sign and
// `expDigits` digits, so chars is digits + expDigits + 4 (Single: 10 + 2 + 4 = 16).
struct WidthRule {
    int digits;
    int expDigits;
    size_t chars;
};

// Extended is the case that leaves the switch, and any other value falls through to the same rule.
WidthRule ruleOf(RealWidth w) {
    switch (w) {
        case RealWidth::Single:
            return {10, 2, 16};
        case RealWidth::Double:
            return {17, 3, 24};
        case RealWidth::Extended:
            break;
    }
    return {21, 4, 29};
}

// A text already at least as wide is returned whole, never cut.
std::string rightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Folds only ASCII letters, so the result does not depend on the locale.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// strtold reads the locale's decimal point; the files always use ".".
locale_t cLocale() {
    // Made once, on the first call, and shared by every later parse.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

std::string FileRealText(Real v, RealWidth width) {
    const WidthRule r = ruleOf(width);
    // Single gives 13 blanks and "Nan"; a NaN's sign is not written.
    if (std::isnan(v)) return rightAligned("Nan", r.chars);
    if (std::isinf(v)) return rightAligned(v > 0 ? "+Inf" : "-Inf", r.chars);
    // The shortest digits that read back to this value at its own width, padded with zeros:
    // 0.05 as a double is written 5.0000000000000000E-002, and every value round-trips.
    char buf[96];
    std::to_chars_result res;
    switch (width) {
        case RealWidth::Single:
            // The magnitude only: the sign is written later from the sign bit, so -0 still gets
            // "-".
            res = std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<float>(v)),
                                std::chars_format::scientific);
            break;
        case RealWidth::Double:
            res = std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<double>(v)),
                                std::chars_format::scientific);
            break;
        default:
            res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
            break;
    }
    *res.ptr = '\0';
    const char* e = std::strchr(buf, 'e');
    std::string mantissa(buf, static_cast<size_t>(e - buf));
    // Pads to digits + 1 characters: for a double, "5e-02" becomes "5." plus 16 zeros.
    if (mantissa.size() == 1) mantissa += '.';
    mantissa.append(static_cast<size_t>(r.digits) + 1 - mantissa.size(), '0');
    // "-02" reads as -2, whose digits are padded to "002" for a double.
    const long exponent = std::strtol(e + 1, nullptr, 10);
    std::string expText = std::to_string(exponent < 0 ? -exponent : exponent);
    if (expText.size() < static_cast<size_t>(r.expDigits))
        expText.insert(0, static_cast<size_t>(r.expDigits) - expText.size(), '0');
    std::string out;
    out.reserve(r.chars);
    out += std::signbit(v) ? '-' : ' ';
    out += mantissa;
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    out += expText;
    return out;
}

std::optional<Real> ParseFileReal(std::string_view w) {
    size_t i = 0;
    bool negative = false;
    // The sign is taken before the Inf and Nan check, so "-inf" gives negative infinity.
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
    const std::string_view body = w.substr(i);
    // The whole body must match, so "infinity" is refused.
    if (equalsNoCase(body, "inf"))
        return negative ? -std::numeric_limits<Real>::infinity()
                        : std::numeric_limits<Real>::infinity();
    if (equalsNoCase(body, "nan")) return std::numeric_limits<Real>::quiet_NaN();

    // Integer and fraction digits count together: ".5" and "5." pass, "." alone does not.
    size_t digits = 0;
    while (i < w.size() && isDigit(w[i])) ++i, ++digits;
    if (i < w.size() && w[i] == '.') {
        ++i;
        while (i < w.size() && isDigit(w[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < w.size() && isDigit(w[i])) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    // Any character left over, a trailing blank included, refuses the word.
    if (i != w.size()) return std::nullopt;
    // strtold needs a terminated text; the words of these files are short.
    char buf[80];
    // Under 80 bytes the word fits on the stack with its terminator; longer words are copied to
    // the heap.
    if (w.size() < sizeof buf) {
        std::memcpy(buf, w.data(), w.size());
        buf[w.size()] = '\0';
        return strtold_l(buf, nullptr, cLocale());
    }
    const std::string text(w);
    return strtold_l(text.c_str(), nullptr, cLocale());
}

std::optional<Real> ParseFileReal(std::string_view w, RealWidth width) {
    const auto v = ParseFileReal(w);
    // Infinities, NaN and Extended values are already exact as read.
    if (!v || width == RealWidth::Extended || !std::isfinite(*v)) return v;
    // Rounding the extended value again would be a second rounding; read the digits once.
    const std::string text(w);
    if (width == RealWidth::Double)
        return static_cast<Real>(strtod_l(text.c_str(), nullptr, cLocale()));
    return static_cast<Real>(strtof_l(text.c_str(), nullptr, cLocale()));
}

std::optional<int32_t> ParseFileInt(std::string_view w) {
    size_t i = 0;
    bool negative = false;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
    // An empty word or a lone sign is no number.
    if (i == w.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < w.size(); ++i) {
        if (!isDigit(w[i])) return std::nullopt;
        v = v * 10 + (w[i] - '0');
        // Stopping just past INT32_MAX + 1 keeps the 64-bit sum from overflowing; that one extra
        // value lets "-2147483648" through, and 508 refuses "2147483648".
        if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

// The line views text_. "a\r\nb" gives "a", then "b", then false; a text that ends with a line end
// gives no empty line after it.
bool LineReader::NextLine(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    line = text_.substr(pos_, end - pos_);
    if (end < text_.size()) {
        if (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ++end;
        ++end;
    }
    pos_ = end;
    // Every line read is counted, blank ones too, so LineNumber names the line a word came from.
    ++line_;
    return true;
}

bool LineReader::NextWord(std::string_view& word) {
    std::string_view line;
    while (NextLine(line)) {
        size_t a = 0;
        while (a < line.size() && isBlank(line[a])) ++a;
        // Lines holding only blanks and tabs give no word.
        if (a == line.size()) continue;
        size_t b = a;
        while (b < line.size() && !isBlank(line[b])) ++b;
        word = line.substr(a, b - a);
        return true;
    }
    return false;
}

std::string ReadWholeFile(const std::string& path, uint64_t maxBytes) {
    // Opened without waiting, so a FIFO cannot block the caller; only a regular file is read, and
    // no further than the size it had when opened (a device such as /dev/zero never ends).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw UserError("The file \"" + path + "\" cannot be opened.");
    // Closes the descriptor on every way out, throws included.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw UserError("The file \"" + path + "\" cannot be opened.");
    if (!S_ISREG(st.st_mode))
        throw UserError("\"" + path + "\" is not a regular file and cannot be read.");
    const uint64_t fileBytes = static_cast<uint64_t>(st.st_size);
    // Refused before any room is allocated.
    if (fileBytes > maxBytes)
        throw FileTooLargeError("The file \"" + path + "\" holds " + MegabytesText(fileBytes) + ".",
                                fileBytes);
    const size_t size = static_cast<size_t>(fileBytes);
    // Sized at open: bytes the file gains later are not read.
    std::string text(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, text.data() + got, size - got);
        // A read cut short by a signal is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw UserError("The file \"" + path + "\" cannot be read.");
        if (n == 0) break;  // shortened while being read
        got += static_cast<size_t>(n);
    }
    // Drops the zeros left when the file shrank while being read.
    text.resize(got);
    return text;
}

std::string MegabytesText(uint64_t bytes) {
    // Whole megabytes rounded up: 1 byte gives "1 MB", 1048577 bytes "2 MB", 0 bytes "0 MB".
    return std::to_string(bytes / (1 << 20) + (bytes % (1 << 20) != 0)) + " MB";
}

std::string FileExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "a.b/c" has none, "a/b.txt" gives ".txt".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

}  // namespace velmora
