// Office Open XML workbooks (.xlsx): a zip archive of XML parts. The parts that matter are found
// through the package relationships and unpacked under the read limits (xlsx_archive.h).
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/errors.h"
#include "data/message_text.h"
#include "data/number_text.h"
#include "data/utf8.h"
#include "data/workbook.h"
#include "data/xlsx_archive.h"

namespace velmora {

namespace {

constexpr int64_t kMaxRows = 1'048'576;
constexpr int32_t kMaxCols = 16'384;
constexpr size_t kMaxDepth = 256;  // of element nesting in a part read in one pass

std::string_view LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Element and attribute look-ups by local name: producers differ in the prefixes they use.
pugi::xml_node Child(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
    return {};
}

// The relationship id of a sheet is the one attribute "id" that carries a prefix.
pugi::xml_attribute RelationshipId(pugi::xml_node node) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (std::strchr(a.name(), ':') && LocalName(a.name()) == "id") return a;
    return {};
}

struct XmlPart {
    std::string bytes;  // parsed in place: lives as long as the document
    pugi::xml_document doc;
};

void Parse(XmlPart& part, const std::string& name) {
    const unsigned flags =
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
    const pugi::xml_parse_result result = part.doc.load_buffer_inplace(
        part.bytes.data(), part.bytes.size(), flags, pugi::encoding_auto);
    if (!result)
        FailXlsx("the part " + QuotedText(name) + " is damaged (" + result.description() + ")");
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A relationship target as a part name: relative to the source part's folder unless it starts
// with "/", with "." and ".." resolved and %XX escapes decoded.
std::string ResolveTarget(const std::string& folder, std::string_view target) {
    std::string path;
    if (!target.empty() && target.front() == '/')
        target.remove_prefix(1);
    else
        path = folder;
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            int code = 0;
            const auto res =
                std::from_chars(target.data() + i + 1, target.data() + i + 3, code, 16);
            if (res.ec == std::errc() && res.ptr == target.data() + i + 3) {
                path.push_back(static_cast<char>(code));
                i += 2;
                continue;
            }
        }
        path.push_back(target[i] == '\\' ? '/' : target[i]);
    }
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string segment = path.substr(start, slash - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string joined;
    for (const std::string& s : segments) joined += (joined.empty() ? "" : "/") + s;
    return joined;
}

std::string FolderOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

struct Relationship {
    std::string type;
    std::string target;  // a part name
};

// The relationships of a part, by id; none when the part has no relationships part.
std::map<std::string, Relationship> ReadRelationships(XlsxArchive& zip, const std::string& part) {
    const std::string folder = FolderOf(part);
    const std::string relsName = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    std::map<std::string, Relationship> rels;
    if (!zip.Has(relsName)) return rels;
    XmlPart xml;
    xml.bytes = zip.Read(relsName);
    Parse(xml, relsName);
    for (pugi::xml_node r = Child(Child(xml.doc, "Relationships"), "Relationship"); r;
         r = r.next_sibling()) {
        if (r.type() != pugi::node_element || LocalName(r.name()) != "Relationship") continue;
        if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
        rels[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                           ResolveTarget(folder, r.attribute("Target").value())};
    }
    return rels;
}

std::optional<std::string> TargetOfType(const std::map<std::string, Relationship>& rels,
                                        std::string_view typeTail) {
    for (const auto& [id, rel] : rels)
        if (EndsWith(rel.type, typeTail)) return rel.target;
    return std::nullopt;
}

// Cell text with its "_xHHHH_" escapes resolved: they stand for characters XML cannot hold.
void AppendEscapedText(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            uint32_t code = 0;
            const auto res = std::from_chars(s.data() + i + 2, s.data() + i + 6, code, 16);
            if (res.ec == std::errc() && res.ptr == s.data() + i + 6) {
                AppendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code);
                i += 6;
                continue;
            }
        }
        out.push_back(s[i]);
    }
}

// Per cell format (the "s" of a cell): whether it shows a date or time.
std::vector<char> ReadDateStyles(XlsxArchive& zip, const std::string& part) {
    XmlPart xml;
    xml.bytes = zip.Read(part);
    Parse(xml, part);
    const pugi::xml_node sheet = Child(xml.doc, "styleSheet");
    std::map<int32_t, std::string> codes;
    for (pugi::xml_node f = Child(Child(sheet, "numFmts"), "numFmt"); f; f = f.next_sibling())
        if (f.type() == pugi::node_element)
            codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
    std::vector<char> isDate;
    for (pugi::xml_node xf = Child(Child(sheet, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
        if (xf.type() != pugi::node_element) continue;
        const int32_t id = xf.attribute("numFmtId").as_int();
        const auto code = codes.find(id);
        isDate.push_back(
            IsDateFormat(id, code == codes.end() ? std::string_view() : code->second) ? 1 : 0);
    }
    return isDate;
}

// "AB12" → column 27 (0-based); the row part is checked but the <row> element decides the row.
int32_t ColumnOfReference(std::string_view ref) {
    int32_t col = 0;
    size_t i = 0;
    while (i < ref.size() && i < 4) {
        char ch = ref[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        col = col * 26 + (ch - 'A' + 1);
        ++i;
    }
    if (i == 0 || col > kMaxCols)
        FailXlsx("the cell reference \"" + QuotedText(ref) + "\" is invalid");
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') ++i;
    if (i != ref.size()) FailXlsx("the cell reference \"" + QuotedText(ref) + "\" is invalid");
    return col - 1;
}

// The ISO 8601 text of a cell of type "d" as a serial.
bool IsoDateSerial(std::string_view text, double& serial) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    auto number = [&](size_t& pos, size_t len, int& out) {
        if (pos + len > text.size()) return false;
        const auto res = std::from_chars(text.data() + pos, text.data() + pos + len, out);
        if (res.ec != std::errc() || res.ptr != text.data() + pos + len) return false;
        pos += len;
        return true;
    };
    size_t p = 0;
    if (!number(p, 4, y) || p >= text.size() || text[p++] != '-' || !number(p, 2, mo) ||
        p >= text.size() || text[p++] != '-' || !number(p, 2, d))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    if (p < text.size() && text[p] == 'T') {
        ++p;
        if (!number(p, 2, h) || p >= text.size() || text[p++] != ':' || !number(p, 2, mi))
            return false;
        if (p < text.size() && text[p] == ':') {
            ++p;
            size_t e = p;
            while (e < text.size() && ((text[e] >= '0' && text[e] <= '9') || text[e] == '.')) ++e;
            const auto res = std::from_chars(text.data() + p, text.data() + e, s);
            if (res.ec != std::errc()) return false;
            p = e;
        }
    }
    serial = DateSerial(y, mo, d) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    return true;
}

struct Context {
    std::shared_ptr<const SharedTexts> strings;
    const std::vector<char>& dateStyles;
    bool date1904;
    char decimalSep;
    const ReadLimits& limits;
    uint64_t slots = 0;
};

// What one <c> element holds, as the worksheet scan collects it.
struct CellFields {
    std::string_view type = "n";
    uint32_t style = 0;
    bool formula = false;
    std::string value;       // of <v>
    std::string inlineText;  // of <is>
};

// The cell a <c> element stands for; Empty for a cell that only carries formatting. A cell that
// shows a shared string gets the string's number in `shared` rather than its text.
void MakeCell(const CellFields& in, Cell& cell, size_t& shared, const Context& ctx,
              const std::string& sheetName) {
    const std::string_view value = in.value;
    const std::string_view type = in.type;
    auto damaged = [&](const char* what) {
        FailXlsx("a cell of the sheet \"" + QuotedText(sheetName) + "\" holds " + what);
    };

    shared = SIZE_MAX;
    if (type == "s") {
        if (!value.empty()) {
            size_t index = 0;
            const auto res = std::from_chars(value.data(), value.data() + value.size(), index);
            if (res.ec != std::errc() || res.ptr != value.data() + value.size() ||
                index >= ctx.strings->Count())
                damaged("an invalid string index");
            if (!ctx.strings->At(index).empty()) {
                cell.type = CellType::Text;
                shared = index;
            }
        }
    } else if (type == "inlineStr" || type == "str") {
        std::string text;
        AppendEscapedText(text, type == "str" ? value : std::string_view(in.inlineText));
        cell.text = ValidUtf8(text);
        if (!cell.text.empty()) cell.type = CellType::Text;
    } else if (type == "b") {
        if (!value.empty()) {
            if (value != "0" && value != "1") damaged("an invalid boolean");
            cell.type = CellType::Boolean;
            cell.number = value == "1" ? 1 : 0;
            cell.text = value == "1" ? "TRUE" : "FALSE";
        }
    } else if (type == "e") {
        if (!value.empty()) {
            cell.type = CellType::Error;
            cell.text = ValidUtf8(value);
        }
    } else if (type == "d") {
        if (!value.empty()) {
            if (!IsoDateSerial(value, cell.number)) damaged("an invalid date");
            cell.type = CellType::DateTime;
            cell.text = DateTimeText(cell.number, false, ctx.decimalSep);
        }
    } else if (type == "n") {
        if (!value.empty()) {
            bool overflow = false;
            if (!ParseNumber(value, '.', cell.number, &overflow)) {
                if (!overflow) damaged("an invalid number");
                // Too large for a double: the text as written, which no column takes as a number.
                cell.type = CellType::Text;
                cell.text = value;
            } else if (in.style < ctx.dateStyles.size() && ctx.dateStyles[in.style]) {
                cell.type = CellType::DateTime;
                cell.text = DateTimeText(cell.number, ctx.date1904, ctx.decimalSep);
            } else {
                cell.type = CellType::Number;
            }
        }
    } else {
        damaged("an unknown cell type");
    }

    if (in.formula) {
        // The cached result is shown, but a formula is never data.
        if (cell.type == CellType::Number)
            cell.text = FormatGeneral(cell.number, 15, ctx.decimalSep);
        cell.type = CellType::Formula;
    }
}

// A worksheet is read in one pass over its XML as it is unpacked, rather than through a
// document tree: a sheet of a few million cells would otherwise take several times its own size
// in memory. The pass checks that the XML is well formed as far as element nesting, attributes,
// character and entity references go; it takes no document type declarations.
class SheetScanner {
  public:
    explicit SheetScanner(XlsxArchive::Stream& stream)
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

    // The value of attribute `local` (prefix ignored) within a tag's attribute text.
    static bool Attribute(std::string_view attrs, std::string_view local, std::string& value,
                          SheetScanner& scanner) {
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
            if (const size_t colon = name.rfind(':'); colon != std::string_view::npos)
                name.remove_prefix(colon + 1);
            if (name == local) {
                value.clear();
                scanner.AppendCharacters(value, attrs.data() + i, attrs.data() + close);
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
    struct NeedMore {};  // the window ends inside a construct: unpack more and try again
    enum Outcome { kTag, kSkipped, kEnd };

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Character data is taken only once the construct after it is complete, so that a retry
    // after NeedMore appends nothing twice.
    Outcome Step(Tag& tag, std::string* text) {
        const char* lt = static_cast<const char*>(std::memchr(p_, '<', end_ - p_));
        if (!lt) {
            if (!eof_) throw NeedMore();
            if (text) AppendCharacters(*text, p_, end_);
            p_ = end_;
            return kEnd;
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
    // when the rest fills it (a long text or tag).
    void Refill() {
        if (eof_) Damaged();
        const size_t rest = static_cast<size_t>(end_ - p_);
        if (rest == size_) {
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
    explicit OpenElements(const SheetScanner& scan) : scan_(scan) {}

    bool BeforeRoot() const { return !sawRoot_; }
    // The element an opening tag goes into.
    Level Parent() const {
        if (sawRoot_ && open_.empty()) scan_.Damaged();  // a second root element
        return open_.empty() ? Level{} : open_.back();
    }
    void Open(const SheetScanner::Tag& tag, Level level) {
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
    const SheetScanner& scan_;
    std::vector<Level> open_;
    bool sawRoot_ = false;
};

// The shared strings: the text of each string item, its own <t> or the <t> of each rich-text run
// (phonetic hints left out), read in one pass as worksheets are.
std::shared_ptr<const SharedTexts> ReadSharedStrings(XlsxArchive& zip, const std::string& part) {
    auto texts = std::make_shared<SharedTexts>();
    XlsxArchive::Stream stream(zip, part);
    SheetScanner scan(stream);
    enum Level : uint8_t { kOther, kTable, kItem, kRun, kText };
    OpenElements<Level> open(scan);
    std::string raw;   // of one <t>
    std::string item;  // of one <si>
    std::string* capture = nullptr;

    SheetScanner::Tag tag;
    while (scan.Next(tag, capture)) {
        if (tag.end) {
            const Level level = open.Close();
            if (level == kText) {
                capture = nullptr;
                AppendEscapedText(item, raw);
            } else if (level == kItem) {
                texts->Add(ValidUtf8(item));
            }
            continue;
        }
        const bool root = open.BeforeRoot();
        const Level parent = open.Parent();
        Level level = kOther;
        if (root) {
            if (tag.local == "sst") level = kTable;  // another root holds no strings
        } else if (parent == kTable && tag.local == "si") {
            level = kItem;
            item.clear();
        } else if (parent == kItem && tag.local == "r") {
            level = kRun;
        } else if ((parent == kItem || parent == kRun) && tag.local == "t") {
            level = kText;
            raw.clear();
            if (!tag.empty) capture = &raw;
        }
        if (tag.empty && level == kItem) texts->Add({});
        open.Open(tag, level);
    }
    open.Finish();
    return texts;
}

Worksheet ReadSheet(XlsxArchive& zip, const std::string& part, const std::string& name,
                    Context& ctx) {
    Worksheet sheet(name, ctx.decimalSep);
    sheet.UseSharedTexts(ctx.strings);
    XlsxArchive::Stream stream(zip, part);
    SheetScanner scan(stream);

    // Element nesting; the cells live at worksheet/sheetData/row/c.
    enum Level : uint8_t {
        kOther,
        kWorksheet,
        kSheetData,
        kRow,
        kCell,
        kValue,
        kInline,
        kRun,
        kText
    };
    OpenElements<Level> open(scan);

    int64_t row = -1;
    int32_t col = -1;
    uint64_t rowWidth = 0;  // of the current <row> element: one past its last cell with a value
    CellFields fields;
    Cell cell;
    size_t shared = SIZE_MAX;
    std::string attribute;
    std::string typeText;
    std::string* capture = nullptr;

    SheetScanner::Tag tag;
    while (scan.Next(tag, capture)) {
        if (tag.end) {
            const Level level = open.Close();
            if (level == kValue || level == kText) capture = nullptr;
            if (level == kCell) {
                cell = Cell();
                MakeCell(fields, cell, shared, ctx, name);
                // A cell that only carries formatting neither takes room nor clears a value
                // given before (rows given twice are merged).
                if (cell.type != CellType::Empty) {
                    if (static_cast<uint64_t>(col) >= rowWidth) {
                        ctx.slots += static_cast<uint64_t>(col) + 1 - rowWidth;
                        if (ctx.slots > ctx.limits.maxCells)
                            throw UserError(
                                "The file holds more cells than can be read into memory.");
                        rowWidth = static_cast<uint64_t>(col) + 1;
                    }
                    if (shared != SIZE_MAX)
                        sheet.SetSharedText(static_cast<int32_t>(row), col, shared,
                                            cell.type == CellType::Formula);
                    else
                        sheet.SetCell(static_cast<int32_t>(row), col, cell);
                }
            }
            continue;
        }

        const bool root = open.BeforeRoot();
        const Level parent = open.Parent();
        Level level = kOther;
        if (root) {
            if (tag.local != "worksheet")
                FailXlsx("the part " + QuotedText(part) + " is not a worksheet");
            level = kWorksheet;
        } else if (parent == kWorksheet && tag.local == "dimension") {
            // "A1:J200001": room for the rows and cells, as far as the figures are believable
            // (a cell takes at least 15 bytes of XML, a row 11).
            if (SheetScanner::Attribute(tag.attrs, "ref", attribute, scan)) {
                const size_t digits = attribute.find_last_not_of("0123456789");
                const size_t colon = attribute.rfind(':');
                int64_t rows = 0;
                if (digits != std::string::npos)
                    std::from_chars(attribute.data() + digits + 1,
                                    attribute.data() + attribute.size(), rows);
                uint64_t cols = 0;
                for (size_t i = colon == std::string::npos ? 0 : colon + 1;
                     i < attribute.size() && cols <= kMaxCols; ++i) {
                    const char ch = attribute[i];
                    if (ch < 'A' || ch > 'Z') break;
                    cols = cols * 26 + static_cast<uint64_t>(ch - 'A' + 1);
                }
                if (rows > 0 && rows <= kMaxRows) {
                    const uint64_t bytes = stream.SizeHint();
                    sheet.ReserveRows(static_cast<size_t>(
                        std::min<uint64_t>(static_cast<uint64_t>(rows), bytes / 11 + 1)));
                    if (cols > 0 && cols <= kMaxCols)
                        sheet.ReserveCells(
                            static_cast<size_t>(std::min({static_cast<uint64_t>(rows) * cols,
                                                          bytes / 15 + 1, ctx.limits.maxCells})));
                }
            }
        } else if (parent == kWorksheet && tag.local == "sheetData") {
            level = kSheetData;
        } else if (parent == kSheetData && tag.local == "row") {
            level = kRow;
            if (SheetScanner::Attribute(tag.attrs, "r", attribute, scan)) {
                int64_t number = 0;
                const auto res =
                    std::from_chars(attribute.data(), attribute.data() + attribute.size(), number);
                if (res.ec != std::errc() || res.ptr != attribute.data() + attribute.size() ||
                    number < 1 || number > kMaxRows)
                    FailXlsx("the sheet \"" + QuotedText(name) + "\" is damaged");
                row = number - 1;
            } else {
                ++row;
            }
            if (row >= kMaxRows)
                FailXlsx("the sheet \"" + QuotedText(name) + "\" has too many rows");
            col = -1;
            rowWidth = 0;
        } else if (parent == kRow && tag.local == "c") {
            level = kCell;
            col = SheetScanner::Attribute(tag.attrs, "r", attribute, scan)
                      ? ColumnOfReference(attribute)
                      : col + 1;
            if (col >= kMaxCols)
                FailXlsx("the sheet \"" + QuotedText(name) + "\" has too many columns");
            fields.type = "n";
            if (SheetScanner::Attribute(tag.attrs, "t", typeText, scan)) fields.type = typeText;
            fields.style = 0;
            if (SheetScanner::Attribute(tag.attrs, "s", attribute, scan)) {
                const auto res = std::from_chars(attribute.data(),
                                                 attribute.data() + attribute.size(), fields.style);
                if (res.ec != std::errc()) fields.style = 0;
            }
            fields.formula = false;
            fields.value.clear();
            fields.inlineText.clear();
        } else if (parent == kCell && tag.local == "v") {
            level = kValue;
            if (!tag.empty) capture = &fields.value;
        } else if (parent == kCell && tag.local == "f") {
            fields.formula = true;
        } else if (parent == kCell && tag.local == "is") {
            level = kInline;
        } else if (parent == kInline && tag.local == "r") {
            level = kRun;
        } else if ((parent == kInline || parent == kRun) && tag.local == "t") {
            level = kText;
            if (!tag.empty) capture = &fields.inlineText;
        }

        open.Open(tag, level);  // <c .../> carries formatting only, <row/> nothing
    }
    open.Finish();
    return sheet;
}

Workbook ReadArchive(XlsxArchive& zip, char decimalSep, const ReadLimits& limits) {
    std::string workbookPart = "xl/workbook.xml";
    if (auto main = TargetOfType(ReadRelationships(zip, ""), "/officeDocument"))
        workbookPart = *main;
    if (!zip.Has(workbookPart)) FailXlsx("it holds no workbook");
    const auto rels = ReadRelationships(zip, workbookPart);
    const std::string folder = FolderOf(workbookPart);

    Workbook book;
    bool date1904 = false;
    struct SheetEntry {
        std::string name;
        std::optional<std::string> part;  // none for chart and dialog sheets
    };
    std::vector<SheetEntry> entries;
    {
        XmlPart xml;
        xml.bytes = zip.Read(workbookPart);
        Parse(xml, workbookPart);
        const pugi::xml_node root = Child(xml.doc, "workbook");
        if (!root) FailXlsx("it holds no workbook");
        const std::string_view d1904 = Child(root, "workbookPr").attribute("date1904").value();
        date1904 = d1904 == "1" || d1904 == "true";
        book.ActiveSheet =
            Child(Child(root, "bookViews"), "workbookView").attribute("activeTab").as_int();
        for (pugi::xml_node s = Child(Child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || LocalName(s.name()) != "sheet") continue;
            SheetEntry entry{ValidUtf8(s.attribute("name").value()), std::nullopt};
            const auto rel = rels.find(RelationshipId(s).value());
            if (rel == rels.end())
                FailXlsx("the sheet \"" + QuotedText(entry.name) + "\" is missing");
            if (EndsWith(rel->second.type, "/worksheet")) entry.part = rel->second.target;
            entries.push_back(std::move(entry));
        }
    }
    if (entries.empty()) FailXlsx("the workbook holds no worksheets");
    book.Sheets.reserve(entries.size());

    // Without a relationship the usual part names are tried: some writers leave them out.
    auto partOf = [&](std::string_view typeTail, const char* usual) -> std::optional<std::string> {
        if (auto target = TargetOfType(rels, typeTail)) return target;
        if (zip.Has(folder + usual)) return folder + usual;
        return std::nullopt;
    };
    std::shared_ptr<const SharedTexts> strings = std::make_shared<SharedTexts>();
    if (auto part = partOf("/sharedStrings", "sharedStrings.xml"))
        strings = ReadSharedStrings(zip, *part);
    std::vector<char> dateStyles;
    if (auto part = partOf("/styles", "styles.xml")) dateStyles = ReadDateStyles(zip, *part);

    Context ctx{strings, dateStyles, date1904, decimalSep, limits};
    // A part that several sheet entries name is read once; each further sheet is a copy that
    // counts against the limits as if the part were read again.
    struct ReadPart {
        size_t sheet;
        uint64_t slots, bytes;
    };
    std::unordered_map<zip_uint64_t, ReadPart> readParts;
    for (const SheetEntry& entry : entries) {
        if (!entry.part) {
            book.Sheets.emplace_back(entry.name, decimalSep);
            continue;
        }
        const std::optional<zip_uint64_t> index = zip.Locate(*entry.part);
        if (!index) FailXlsx("the part " + QuotedText(*entry.part) + " is missing");
        if (const auto seen = readParts.find(*index); seen != readParts.end()) {
            ctx.slots += seen->second.slots;
            if (ctx.slots > limits.maxCells)
                throw UserError("The file holds more cells than can be read into memory.");
            zip.Charge(*entry.part, seen->second.bytes);
            book.Sheets.emplace_back(entry.name, book.Sheets[seen->second.sheet]);
            continue;
        }
        const uint64_t slots = ctx.slots, bytes = zip.Unpacked();
        book.Sheets.push_back(ReadSheet(zip, *entry.part, entry.name, ctx));
        readParts.emplace(
            *index, ReadPart{book.Sheets.size() - 1, ctx.slots - slots, zip.Unpacked() - bytes});
    }
    if (book.ActiveSheet < 0 || book.ActiveSheet >= static_cast<int32_t>(book.Sheets.size()))
        book.ActiveSheet = 0;
    return book;
}

}  // namespace

Workbook ReadXlsxData(std::string_view bytes, char decimalSep, const ReadLimits& limits) {
    if (bytes.empty()) FailXlsx("the file is empty");
    XlsxArchive zip(bytes, limits);
    return ReadArchive(zip, decimalSep, limits);
}

Workbook ReadXlsxFile(const std::string& path, char decimalSep, const ReadLimits& limits) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw UserError("Cannot open the file " + path);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw UserError("Cannot read the file " + path);
    if (size == 0) FailXlsx("the file is empty");
    if (size > limits.maxFileBytes)
        throw UserError("The file " + path + " is too large to be read.");
    XlsxArchive zip(path, size, limits);
    return ReadArchive(zip, decimalSep, limits);
}

}  // namespace velmora
