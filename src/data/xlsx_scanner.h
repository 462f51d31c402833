// The XML parts of an XLSX archive read in one pass as they are unpacked, rather than through a
// document tree, which would take many times the part's own size in memory.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/message_text.h"
#include "data/utf8.h"
#include "data/xlsx_archive.h"

namespace velmora {

constexpr size_t kMaxDepth = 256;  // of element nesting

// The pass checks that the XML is well formed as far as element nesting, attributes, character
// and entity references go; it takes no document type declarations. It holds one window of the
// part: a long run of character data passes through it a piece at a time, and a single tag,
// comment or CDATA section longer than kMaxWindow is refused rather than held.
class XmlScanner {
  public:
    explicit XmlScanner(XlsxArchive::Stream& stream)
        : stream_(stream),
          size_(static_cast<size_t>(std::clamp<uint64_t>(stream.SizeHint(), 4096, 1 << 20))),
          buffer_(std::make_unique_for_overwrite<char[]>(size_)),
          p_(buffer_.get()),
          end_(buffer_.get()) {}

    struct Tag {
        std::string_view local;  // the element name without its prefix
        bool end = false;        // </name>
        bool empty = false;      // <name ... />
        std::string_view attrs;  // the raw attribute text, valid until the next call
    };

    // The next tag, appending the character data before it to `text` when text is given.
    // False at the end of the part.
    bool Next(Tag& tag, std::string* text) {
        if (p_ == end_ && !eof_) Refill();  // an empty window needs no failed attempt first
        for (;;) {
            const char* start = p_;
            try {
                switch (Step(tag, text)) {
                    case kTag:
                        return true;
                    case kEnd:
                        return false;
                    case kSkipped:
                        break;
                }
            } catch (const NeedMore&) {
                p_ = start;
                Refill();
            }
        }
    }

    // The value of attribute `local` (prefix ignored; required when `prefixed`) within a tag's
    // attribute text.
    static bool Attribute(std::string_view attrs, std::string_view local, std::string& value,
                          XmlScanner& scanner, bool prefixed = false) {
        size_t i = 0;
        while (i < attrs.size()) {
            while (i < attrs.size() && IsSpace(attrs[i])) ++i;
            if (i >= attrs.size()) break;
            const size_t nameStart = i;
            while (i < attrs.size() && attrs[i] != '=' && !IsSpace(attrs[i])) ++i;
            std::string_view name = attrs.substr(nameStart, i - nameStart);
            while (i < attrs.size() && IsSpace(attrs[i])) ++i;
            if (i >= attrs.size() || attrs[i] != '=') scanner.Damaged();
            ++i;
            while (i < attrs.size() && IsSpace(attrs[i])) ++i;
            if (i >= attrs.size() || (attrs[i] != '"' && attrs[i] != '\'')) scanner.Damaged();
            const char quote = attrs[i++];
            const size_t close = attrs.find(quote, i);
            if (close == std::string_view::npos) scanner.Damaged();
            const size_t colon = name.rfind(':');
            if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
            if (name == local && (!prefixed || colon != std::string_view::npos)) {
                value.clear();
                const std::string_view raw = attrs.substr(i, close - i);
                if (raw.find_first_of("\t\r\n") == std::string_view::npos) {
                    scanner.AppendCharacters(value, raw.data(), raw.data() + raw.size());
                    return true;
                }
                // A line end or tab written out in a value reads as a blank, as XML has it;
                // one given by a character reference stays.
                std::string blanked;
                for (size_t k = 0; k < raw.size(); ++k) {
                    if (raw[k] == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') continue;
                    blanked.push_back(raw[k] == '\t' || raw[k] == '\r' || raw[k] == '\n' ? ' '
                                                                                         : raw[k]);
                }
                scanner.AppendCharacters(value, blanked.data(), blanked.data() + blanked.size());
                return true;
            }
            i = close + 1;
        }
        return false;
    }

    [[noreturn]] void Damaged() const {
        FailXlsx("the part " + QuotedText(stream_.Name()) + " is damaged");
    }

  private:
    static constexpr size_t kMaxWindow = size_t{16} << 20;
    struct NeedMore {};  // the window ends inside a construct: unpack more and try again
    enum Outcome { kTag, kSkipped, kEnd };

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Character data is taken only once the construct after it is complete, so that a retry
    // after NeedMore appends nothing twice.
    Outcome Step(Tag& tag, std::string* text) {
        const char* lt = static_cast<const char*>(std::memchr(p_, '<', end_ - p_));
        if (!lt && eof_) {
            if (text) AppendCharacters(*text, p_, end_);
            p_ = end_;
            return kEnd;
        }
        if (!lt) {
            // Taken now up to a reference that may go on in the next piece, or a CR that may
            // begin a CR LF.
            const char* cut = end_;
            for (const char* a = end_ - 1; a >= p_ && end_ - a <= 12; --a)
                if (*a == '&') {
                    if (!std::memchr(a, ';', static_cast<size_t>(end_ - a))) cut = a;
                    break;
                }
            if (cut > p_ && cut[-1] == '\r') --cut;
            if (cut == p_) throw NeedMore();
            if (text) AppendCharacters(*text, p_, cut);
            p_ = cut;
            return kSkipped;
        }
        const char* q = lt + 1;
        Need(q, 1);
        if (*q == '?') {
            const char* close = Find(q, "?>");
            if (text) AppendCharacters(*text, p_, lt);
            p_ = close + 2;
            return kSkipped;
        }
        if (*q == '!') {
            Need(q, 3);
            if (std::memcmp(q, "!--", 3) == 0) {
                const char* close = Find(q + 3, "-->");
                if (text) AppendCharacters(*text, p_, lt);
                p_ = close + 3;
                return kSkipped;
            }
            Need(q, 8);
            if (std::memcmp(q, "![CDATA[", 8) != 0) Damaged();  // a document type declaration
            const char* close = Find(q + 8, "]]>");
            if (text) {
                AppendCharacters(*text, p_, lt);
                AppendLines(*text, q + 8, close);
            }
            p_ = close + 3;
            return kSkipped;
        }
        ReadTag(q, tag);
        if (text) AppendCharacters(*text, p_, lt);
        p_ = tagEnd_;
        return kTag;
    }

    void Need(const char* at, size_t n) const {
        if (static_cast<size_t>(end_ - at) >= n) return;
        if (!eof_) throw NeedMore();
        Damaged();
    }

    const char* Find(const char* from, std::string_view s) const {
        const char* hit = std::search(from, end_, s.begin(), s.end());
        if (hit == end_) {
            if (!eof_) throw NeedMore();
            Damaged();
        }
        return hit;
    }

    // Keeps the unread rest, moved to the front, and unpacks more after it; the window grows
    // when the rest fills it (a long tag).
    void Refill() {
        if (eof_) Damaged();
        const size_t rest = static_cast<size_t>(end_ - p_);
        if (rest == size_) {
            if (size_ >= kMaxWindow)
                FailXlsx("the part " + QuotedText(stream_.Name()) +
                         " holds an element too long to be read");
            auto bigger = std::make_unique_for_overwrite<char[]>(size_ * 2);
            std::memcpy(bigger.get(), p_, rest);
            buffer_ = std::move(bigger);
            size_ *= 2;
        } else if (rest > 0 && p_ != buffer_.get()) {
            std::memmove(buffer_.get(), p_, rest);
        }
        p_ = buffer_.get();
        end_ = p_ + rest;
        const size_t got = stream_.Read(buffer_.get() + rest, size_ - rest);
        end_ += got;
        if (got == 0) eof_ = true;
        if (!started_ && end_ - p_ >= 3) {
            started_ = true;
            if (std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        }
    }

    void ReadTag(const char* q, Tag& tag) {
        tag.end = *q == '/';
        if (tag.end) ++q;
        const char* nameStart = q;
        while (q < end_ && !IsSpace(*q) && *q != '>' && *q != '/') ++q;
        Need(q, 1);
        if (q == nameStart) Damaged();
        std::string_view name(nameStart, static_cast<size_t>(q - nameStart));
        if (const size_t colon = name.rfind(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        tag.local = name;
        // Attribute values may hold ">" and "/": the tag ends at the first of those outside quotes.
        const char* attrStart = q;
        char quote = 0;
        for (; q < end_; ++q) {
            const char c = *q;
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>' || c == '/') {
                break;
            }
        }
        Need(q, 1);
        tag.attrs = std::string_view(attrStart, static_cast<size_t>(q - attrStart));
        tag.empty = *q == '/';
        if (tag.empty) {
            ++q;
            Need(q, 1);
            if (*q != '>') Damaged();
        }
        tagEnd_ = q + 1;
        if (tag.end &&
            (tag.empty || tag.attrs.find_first_not_of(" \t\r\n") != std::string_view::npos))
            Damaged();
    }

    // Character data with its references resolved and its line ends made LF, as XML reads them.
    void AppendCharacters(std::string& out, const char* from, const char* to) {
        while (from < to) {
            const char* amp = static_cast<const char*>(std::memchr(from, '&', to - from));
            if (!amp) {
                AppendLines(out, from, to);
                return;
            }
            AppendLines(out, from, amp);
            const char* semi = static_cast<const char*>(std::memchr(amp, ';', to - amp));
            if (!semi || semi - amp > 12) Damaged();
            const std::string_view ref(amp + 1, static_cast<size_t>(semi - amp - 1));
            if (ref == "amp")
                out.push_back('&');
            else if (ref == "lt")
                out.push_back('<');
            else if (ref == "gt")
                out.push_back('>');
            else if (ref == "quot")
                out.push_back('"');
            else if (ref == "apos")
                out.push_back('\'');
            else if (ref.size() >= 2 && ref[0] == '#')
                AppendCodePoint(out, ref.substr(1));
            else
                Damaged();
            from = semi + 1;
        }
    }

    // CR LF and a lone CR become LF.
    static void AppendLines(std::string& out, const char* from, const char* to) {
        while (from < to) {
            const char* cr = static_cast<const char*>(std::memchr(from, '\r', to - from));
            if (!cr) {
                out.append(from, to);
                return;
            }
            out.append(from, cr);
            out.push_back('\n');
            from = cr + 1;
            if (from < to && *from == '\n') ++from;
        }
    }

    void AppendCodePoint(std::string& out, std::string_view digits) {
        uint32_t code = 0;
        int base = 10;
        if (digits.front() == 'x' || digits.front() == 'X') {
            digits.remove_prefix(1);
            base = 16;
        }
        const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
        if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || code == 0 ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            Damaged();
        AppendUtf8(out, code);
    }

    XlsxArchive::Stream& stream_;
    size_t size_;
    std::unique_ptr<char[]> buffer_;
    const char* p_;
    const char* end_;
    const char* tagEnd_ = nullptr;
    bool eof_ = false;
    bool started_ = false;
};

// The elements open in a part read in one pass, each as what it means to the reader (0 for an
// element of no interest). One root element, nested at most kMaxDepth deep.
template <typename Level>
class OpenElements {
  public:
    explicit OpenElements(const XmlScanner& scan) : scan_(scan) {}

    bool BeforeRoot() const { return !sawRoot_; }
    // The element an opening tag goes into.
    Level Parent() const {
        if (sawRoot_ && open_.empty()) scan_.Damaged();  // a second root element
        return open_.empty() ? Level{} : open_.back();
    }
    void Open(const XmlScanner::Tag& tag, Level level) {
        sawRoot_ = true;
        if (tag.empty) return;
        if (open_.size() >= kMaxDepth) scan_.Damaged();
        open_.push_back(level);
    }
    // The element a closing tag ends.
    Level Close() {
        if (open_.empty()) scan_.Damaged();
        const Level level = open_.back();
        open_.pop_back();
        return level;
    }
    void Finish() const {
        if (!sawRoot_ || !open_.empty()) scan_.Damaged();
    }

  private:
    const XmlScanner& scan_;
    std::vector<Level> open_;
    bool sawRoot_ = false;
};

// One pass over a part whose reader needs only the opening tags: `classify(tag, root, parent)`
// gives each opening tag its Level (`root` true for the root element, `parent` the Level of the
// element it goes into); closing tags only close.
template <typename Level, typename Classify>
void ScanOpeningTags(XmlScanner& scan, Classify classify) {
    OpenElements<Level> open(scan);
    XmlScanner::Tag tag;
    while (scan.Next(tag, nullptr)) {
        if (tag.end) {
            open.Close();
            continue;
        }
        const bool root = open.BeforeRoot();
        const Level parent = open.Parent();
        open.Open(tag, classify(tag, root, parent));
    }
    open.Finish();
}

}  // namespace velmora
