// Office Open XML workbooks (.xlsx): a zip archive of XML parts. The parts that matter are found
// through the package relationships, unpacked under the read limits (xlsx_archive.h) and read in
// one pass each (xlsx_scanner.h), keeping only what the workbook's cells need.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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
#include "data/xlsx_scanner.h"

namespace velmora {

namespace {

constexpr int64_t kMaxRows = 1'048'576;
constexpr int32_t kMaxCols = 16'384;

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

// An attribute's number as XML readers commonly take it: leading blanks, a sign, decimal digits
// or "0x" and hex digits, whatever follows ignored; 0 when there is none.
int32_t IntegerOf(std::string_view text) {
    size_t i = text.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos) return 0;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    int base = 10;
    if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
        base = 16;
        i += 2;
    }
    int64_t value = 0;
    const auto res = std::from_chars(text.data() + i, text.data() + text.size(), value, base);
    if (res.ptr == text.data() + i) return 0;
    if (res.ec == std::errc::result_out_of_range) value = INT64_MAX;
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The name of the part that holds the relationships of `part` ("" for the package's own).
std::string RelationshipsPartOf(const std::string& part) {
    const std::string folder = FolderOf(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

// Hands each internal relationship of `part` to visit(id, type, target), the target as written,
// in one pass over the relationships part; nothing when there is none. What the caller does not
// keep costs nothing: a part may list any number of relationships the workbook has no use for.
template <typename Visit>
void ReadRelationships(XlsxArchive& zip, const std::string& part, Visit visit) {
    const std::string relsName = RelationshipsPartOf(part);
    if (!zip.Has(relsName)) return;
    XlsxArchive::Stream stream(zip, relsName, XlsxArchive::kSmallPartBytes);
    XmlScanner scan(stream);
    enum Level : uint8_t { kOther, kRelationships };
    std::string id, type, target, mode;
    ScanOpeningTags<Level>(scan, [&](const XmlScanner::Tag& tag, bool root, Level parent) {
        Level level = kOther;
        if (root) {
            if (tag.local == "Relationships") level = kRelationships;
        } else if (parent == kRelationships && tag.local == "Relationship" &&
                   !(XmlScanner::Attribute(tag.attrs, "TargetMode", mode, scan) &&
                     mode == "External")) {
            if (!XmlScanner::Attribute(tag.attrs, "Id", id, scan)) id.clear();
            if (!XmlScanner::Attribute(tag.attrs, "Type", type, scan)) type.clear();
            if (!XmlScanner::Attribute(tag.attrs, "Target", target, scan)) target.clear();
            visit(id, type, target);
        }
        return level;
    });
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

// Per cell format (the "s" of a cell): whether it shows a date or time. What is kept is a few
// bytes per number format and cell format, however long their codes.
std::vector<char> ReadDateStyles(XlsxArchive& zip, const std::string& part) {
    XlsxArchive::Stream stream(zip, part, XlsxArchive::kSmallPartBytes);
    XmlScanner scan(stream);
    // The formats are those of the first <numFmts> and <cellXfs> of the style sheet, each from
    // its first <numFmt> or <xf> on.
    enum Level : uint8_t { kOther, kStyleSheet, kNumFmts, kCellXfs };
    std::vector<std::pair<int32_t, bool>> formats;  // id, shows a date; of one id the last counts
    std::vector<int32_t> cellFormats;               // the number format of each
    bool sawFormats = false, sawCellFormats = false, inFormats = false, inCellFormats = false;
    std::string value, code;

    ScanOpeningTags<Level>(scan, [&](const XmlScanner::Tag& tag, bool root, Level parent) {
        Level level = kOther;
        if (root) {
            if (tag.local == "styleSheet") level = kStyleSheet;
        } else if (parent == kStyleSheet && tag.local == "numFmts" && !sawFormats) {
            sawFormats = true;
            level = kNumFmts;
        } else if (parent == kStyleSheet && tag.local == "cellXfs" && !sawCellFormats) {
            sawCellFormats = true;
            level = kCellXfs;
        } else if (parent == kNumFmts && (inFormats || tag.local == "numFmt")) {
            inFormats = true;
            const int32_t id =
                XmlScanner::Attribute(tag.attrs, "numFmtId", value, scan) ? IntegerOf(value) : 0;
            if (!XmlScanner::Attribute(tag.attrs, "formatCode", code, scan)) code.clear();
            formats.emplace_back(id, IsDateFormat(id, code));
        } else if (parent == kCellXfs && (inCellFormats || tag.local == "xf")) {
            inCellFormats = true;
            cellFormats.push_back(
                XmlScanner::Attribute(tag.attrs, "numFmtId", value, scan) ? IntegerOf(value) : 0);
        }
        return level;
    });

    std::stable_sort(formats.begin(), formats.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<char> isDate;
    isDate.reserve(cellFormats.size());
    for (const int32_t id : cellFormats) {
        const auto after = std::upper_bound(formats.begin(), formats.end(), id,
                                            [](int32_t v, const auto& f) { return v < f.first; });
        const bool date = after != formats.begin() && (after - 1)->first == id
                              ? (after - 1)->second
                              : IsDateFormat(id, {});
        isDate.push_back(date ? 1 : 0);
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

// The shared strings: the text of each string item, its own <t> or the <t> of each rich-text run
// (phonetic hints left out), read in one pass as worksheets are.
std::shared_ptr<const SharedTexts> ReadSharedStrings(XlsxArchive& zip, const std::string& part) {
    auto texts = std::make_shared<SharedTexts>();
    XlsxArchive::Stream stream(zip, part);
    XmlScanner scan(stream);
    enum Level : uint8_t { kOther, kTable, kItem, kRun, kText };
    OpenElements<Level> open(scan);
    std::string raw;   // of one <t>
    std::string item;  // of one <si>
    std::string* capture = nullptr;

    XmlScanner::Tag tag;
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
    XmlScanner scan(stream);
    const uint64_t slotsBefore = ctx.slots;
    uint64_t rowsRead = 0, reservedRows = 0, reservedCells = 0;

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
    CellFields fields;
    Cell cell;
    size_t shared = SIZE_MAX;
    std::string attribute;
    std::string typeText;
    std::string* capture = nullptr;

    XmlScanner::Tag tag;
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
                    if (shared != SIZE_MAX)
                        sheet.SetSharedText(static_cast<int32_t>(row), col, shared,
                                            cell.type == CellType::Formula);
                    else
                        sheet.SetCell(static_cast<int32_t>(row), col, cell);
                    // What the cells take, not how far apart they are, counts.
                    ctx.slots = slotsBefore + sheet.CellSlots();
                    if (ctx.slots > ctx.limits.maxCells)
                        throw UserError("The file holds more cells than can be read into memory.");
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
            if (XmlScanner::Attribute(tag.attrs, "ref", attribute, scan)) {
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
                    reservedRows =
                        std::max(reservedRows,
                                 std::min<uint64_t>(static_cast<uint64_t>(rows), bytes / 11 + 1));
                    sheet.ReserveRows(static_cast<size_t>(reservedRows));
                    if (cols > 0 && cols <= kMaxCols) {
                        reservedCells =
                            std::max(reservedCells,
                                     std::min({static_cast<uint64_t>(rows) * cols, bytes / 15 + 1,
                                               ctx.limits.maxCells -
                                                   std::min(ctx.slots, ctx.limits.maxCells)}));
                        sheet.ReserveCells(static_cast<size_t>(reservedCells));
                    }
                }
            }
        } else if (parent == kWorksheet && tag.local == "sheetData") {
            level = kSheetData;
        } else if (parent == kSheetData && tag.local == "row") {
            level = kRow;
            if (XmlScanner::Attribute(tag.attrs, "r", attribute, scan)) {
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
            ++rowsRead;
        } else if (parent == kRow && tag.local == "c") {
            level = kCell;
            col = XmlScanner::Attribute(tag.attrs, "r", attribute, scan)
                      ? ColumnOfReference(attribute)
                      : col + 1;
            if (col >= kMaxCols)
                FailXlsx("the sheet \"" + QuotedText(name) + "\" has too many columns");
            fields.type = "n";
            if (XmlScanner::Attribute(tag.attrs, "t", typeText, scan)) fields.type = typeText;
            fields.style = 0;
            if (XmlScanner::Attribute(tag.attrs, "s", attribute, scan)) {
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
    // Room the dimension and the part's recorded size asked for and the cells did not take is
    // given back (a copy is as large as what it holds): both are only claims, and the sheets of
    // a workbook would otherwise each keep theirs.
    if (reservedCells > 2 * (ctx.slots - slotsBefore) + 4096 || reservedRows > 2 * rowsRead + 4096)
        return Worksheet(name, sheet);
    return sheet;
}

// What the workbook part says of the sheets and of dates.
struct WorkbookPart {
    struct Sheet {
        std::string name;
        std::string relationship;
    };
    std::vector<Sheet> sheets;  // in tab order
    int32_t activeTab = 0;
    bool date1904 = false;
};

WorkbookPart ReadWorkbookPart(XlsxArchive& zip, const std::string& part, const ReadLimits& limits) {
    XlsxArchive::Stream stream(zip, part, XlsxArchive::kSmallPartBytes);
    XmlScanner scan(stream);
    // The first <workbookPr>, <bookViews> and <sheets> of the workbook count, and the first
    // <workbookView> of those views.
    enum Level : uint8_t { kOther, kWorkbook, kViews, kSheets };
    WorkbookPart book;
    bool sawProperties = false, sawViews = false, sawView = false, sawSheets = false;
    std::string value;

    ScanOpeningTags<Level>(scan, [&](const XmlScanner::Tag& tag, bool root, Level parent) {
        Level level = kOther;
        if (root) {
            if (tag.local != "workbook") FailXlsx("it holds no workbook");
            level = kWorkbook;
        } else if (parent == kWorkbook && tag.local == "workbookPr" && !sawProperties) {
            sawProperties = true;
            if (XmlScanner::Attribute(tag.attrs, "date1904", value, scan))
                book.date1904 = value == "1" || value == "true";
        } else if (parent == kWorkbook && tag.local == "bookViews" && !sawViews) {
            sawViews = true;
            level = kViews;
        } else if (parent == kWorkbook && tag.local == "sheets" && !sawSheets) {
            sawSheets = true;
            level = kSheets;
        } else if (parent == kViews && tag.local == "workbookView" && !sawView) {
            sawView = true;
            if (XmlScanner::Attribute(tag.attrs, "activeTab", value, scan))
                book.activeTab = IntegerOf(value);
        } else if (parent == kSheets && tag.local == "sheet") {
            // Every sheet costs memory and a line in the worksheet list, chart sheets included.
            if (book.sheets.size() >= limits.maxSheets)
                throw UserError("The workbook has more than " + std::to_string(limits.maxSheets) +
                                " sheets.");
            WorkbookPart::Sheet& sheet = book.sheets.emplace_back();
            if (XmlScanner::Attribute(tag.attrs, "name", value, scan))
                sheet.name = ValidUtf8(value);
            XmlScanner::Attribute(tag.attrs, "id", sheet.relationship, scan, true);
        }
        return level;
    });
    return book;
}

Workbook ReadArchive(XlsxArchive& zip, char decimalSep, const ReadLimits& limits) {
    std::optional<std::string> mainPart;
    ReadRelationships(zip, "",
                      [&](const std::string&, const std::string& type, const std::string& target) {
                          if (!mainPart && EndsWith(type, "/officeDocument"))
                              mainPart = ResolveTarget("", target);
                      });
    const std::string workbookPart = mainPart.value_or("xl/workbook.xml");
    if (!zip.Has(workbookPart)) FailXlsx("it holds no workbook");
    const std::string folder = FolderOf(workbookPart);
    const WorkbookPart workbook = ReadWorkbookPart(zip, workbookPart, limits);
    if (workbook.sheets.empty()) FailXlsx("the workbook holds no worksheets");

    // Of the workbook's relationships only those of its sheets, its strings and its styles are
    // kept. A sheet's relationship given twice could be read either way: the file is damaged.
    std::unordered_map<std::string, std::optional<Relationship>> sheetRels;
    for (const WorkbookPart::Sheet& sheet : workbook.sheets)
        sheetRels.emplace(sheet.relationship, std::nullopt);
    std::optional<std::string> stringsTarget, stylesTarget;
    ReadRelationships(
        zip, workbookPart,
        [&](const std::string& id, const std::string& type, const std::string& target) {
            if (const auto it = sheetRels.find(id); it != sheetRels.end()) {
                if (it->second)
                    FailXlsx("the part " + QuotedText(RelationshipsPartOf(workbookPart)) +
                             " is damaged (it gives the relationship " + QuotedText(id) +
                             " twice)");
                it->second = Relationship{type, ResolveTarget(folder, target)};
            }
            if (!stringsTarget && EndsWith(type, "/sharedStrings"))
                stringsTarget = ResolveTarget(folder, target);
            if (!stylesTarget && EndsWith(type, "/styles"))
                stylesTarget = ResolveTarget(folder, target);
        });

    Workbook book;
    book.ActiveSheet = workbook.activeTab;
    struct SheetEntry {
        std::string name;
        std::optional<std::string> part;  // none for chart and dialog sheets
    };
    std::vector<SheetEntry> entries;
    entries.reserve(workbook.sheets.size());
    for (const WorkbookPart::Sheet& sheet : workbook.sheets) {
        const std::optional<Relationship>& rel = sheetRels.at(sheet.relationship);
        if (!rel) FailXlsx("the sheet \"" + QuotedText(sheet.name) + "\" is missing");
        SheetEntry& entry = entries.emplace_back(SheetEntry{sheet.name, std::nullopt});
        if (EndsWith(rel->type, "/worksheet")) entry.part = rel->target;
    }
    book.Sheets.reserve(entries.size());

    // Without a relationship the usual part names are tried: some writers leave them out.
    auto partOf = [&](const std::optional<std::string>& target,
                      const char* usual) -> std::optional<std::string> {
        if (target) return target;
        if (zip.Has(folder + usual)) return folder + usual;
        return std::nullopt;
    };
    std::shared_ptr<const SharedTexts> strings = std::make_shared<SharedTexts>();
    if (auto part = partOf(stringsTarget, "sharedStrings.xml"))
        strings = ReadSharedStrings(zip, *part);
    std::vector<char> dateStyles;
    if (auto part = partOf(stylesTarget, "styles.xml")) dateStyles = ReadDateStyles(zip, *part);
    const bool date1904 = workbook.date1904;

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
