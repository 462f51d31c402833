// Excel 97-2003 workbooks (.xls, BIFF8, and the Excel 5/95 BIFF5 they grew from): a compound
// file whose "Workbook" stream holds a globals section (sheet list, strings, formats, active tab)
// followed by one section of cell records per sheet. Every offset and length in the file is
// checked before use: a damaged file ends in a UserError, never in a read outside the data.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/errors.h"
#include "data/number_text.h"
#include "data/text_encoding.h"
#include "data/utf8.h"
#include "data/workbook.h"

namespace velmora {

namespace {

[[noreturn]] void Fail(const std::string& why) {
    throw UserError("The file is not a readable XLS workbook: " + why + ".");
}

[[noreturn]] void Damaged() { Fail("the file is damaged"); }

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
double F64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// --- The compound file: sectors chained through an allocation table. ---

// Chains are followed in place: what the reader keeps of the file's structure is a list of sector
// numbers per chain, so that tables, directory and mini stream, which a damaged file may point
// at the same sectors, never become copies of the file.
class CompoundFile {
  public:
    explicit CompoundFile(std::string_view bytes)
        : data_(reinterpret_cast<const uint8_t*>(bytes.data())), size_(bytes.size()) {
        static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (size_ < 512 || std::memcmp(data_, kSignature, 8) != 0)
            Fail("it is not an Excel 97-2003 file");
        const uint16_t shift = U16(data_ + 0x1E);
        const uint16_t miniShift = U16(data_ + 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6) Damaged();
        sector_ = size_t{1} << shift;
        miniSector_ = size_t{1} << miniShift;
        miniCutoff_ = U32(data_ + 0x38);

        // The table's own sectors: 109 listed in the header, the rest in a chain of list sectors.
        const uint32_t tableCount = U32(data_ + 0x2C);
        if (tableCount > SectorCount()) Damaged();
        tableSectors_.reserve(tableCount);
        for (uint32_t i = 0; i < 109 && tableSectors_.size() < tableCount; ++i)
            tableSectors_.push_back(U32(data_ + 0x4C + 4 * i));
        uint32_t list = U32(data_ + 0x44);
        for (uint32_t hops = 0; tableSectors_.size() < tableCount; ++hops) {
            if (hops > SectorCount()) Damaged();
            const uint8_t* s = Sector(list);
            const size_t perSector = sector_ / 4 - 1;
            for (size_t i = 0; i < perSector && tableSectors_.size() < tableCount; ++i)
                tableSectors_.push_back(U32(s + 4 * i));
            list = U32(s + 4 * perSector);
        }
        for (uint32_t id : tableSectors_) Sector(id);  // each must lie in the file

        directory_ = ChainSectors(U32(data_ + 0x30), TableSize(), SIZE_MAX,
                                  [this](uint32_t id) { return Next(id); });
        if (directory_.empty() || EntryType(0) != 5) Damaged();
    }

    // The stream of that name (case ignored) in the directory; false when there is none.
    bool Stream(std::u16string_view name, std::string& out) const {
        const size_t entries = directory_.size() * (sector_ / 128);
        for (size_t k = 0; k < entries; ++k) {
            const uint8_t* e = Entry(k);
            if (e[0x42] != 2) continue;
            const size_t nameBytes = U16(e + 0x40);
            if (nameBytes != (name.size() + 1) * 2) continue;
            bool same = true;
            for (size_t i = 0; i < name.size() && same; ++i) {
                char16_t c = U16(e + 2 * i);
                if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
                char16_t n = name[i];
                if (n >= u'a' && n <= u'z') n = static_cast<char16_t>(n - u'a' + u'A');
                same = c == n;
            }
            if (!same) continue;
            const uint32_t start = U32(e + 0x74);
            const uint32_t length = U32(e + 0x78);
            out.clear();
            if (length < miniCutoff_) {
                // Small streams live in 64-byte pieces of the mini stream, which is read only for
                // them.
                const uint8_t* root = Entry(0);
                const auto miniTable = ChainSectors(U32(data_ + 0x3C), TableSize(),
                                                    size_t{U32(data_ + 0x40)} * sector_,
                                                    [this](uint32_t id) { return Next(id); });
                const auto miniStream =
                    ChainSectors(U32(root + 0x74), TableSize(), U32(root + 0x78),
                                 [this](uint32_t id) { return Next(id); });
                const size_t miniPerSector = sector_ / miniSector_;
                const size_t perSector = sector_ / 4;
                const auto pieces = ChainSectors(
                    start, miniTable.size() * perSector, length,
                    [&](uint32_t id) {
                        return U32(Sector(miniTable[id / perSector]) + 4 * (id % perSector));
                    },
                    miniSector_);
                out.reserve(std::min<size_t>(length, pieces.size() * miniSector_));
                for (uint32_t id : pieces) {
                    if (id / miniPerSector >= miniStream.size()) Damaged();
                    out.append(
                        reinterpret_cast<const char*>(Sector(miniStream[id / miniPerSector]) +
                                                      id % miniPerSector * miniSector_),
                        std::min<size_t>(miniSector_, length - out.size()));
                }
            } else {
                const auto sectors = ChainSectors(start, TableSize(), length,
                                                  [this](uint32_t id) { return Next(id); });
                // The length claimed is believed only as far as the chain goes.
                out.reserve(std::min<size_t>(length, sectors.size() * sector_));
                for (uint32_t id : sectors)
                    out.append(reinterpret_cast<const char*>(Sector(id)),
                               std::min<size_t>(sector_, length - out.size()));
            }
            if (out.size() < length) Damaged();
            return true;
        }
        return false;
    }

  private:
    static constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

    size_t SectorCount() const { return size_ / sector_; }
    // Links in the allocation table, one per sector it can describe.
    size_t TableSize() const { return tableSectors_.size() * (sector_ / 4); }

    const uint8_t* Sector(uint32_t id) const {
        if (id >= SectorCount() || (size_t{id} + 2) * sector_ > size_) Damaged();
        return data_ + (size_t{id} + 1) * sector_;
    }
    uint32_t Next(uint32_t id) const {
        return U32(Sector(tableSectors_[id / (sector_ / 4)]) + 4 * (id % (sector_ / 4)));
    }
    const uint8_t* Entry(size_t k) const {
        const size_t perSector = sector_ / 128;
        return Sector(directory_[k / perSector]) + k % perSector * 128;
    }
    uint8_t EntryType(size_t k) const { return Entry(k)[0x42]; }

    // The links of a chain of `unit`-sized pieces from `id`, enough for `limit` bytes; a loop or
    // a link outside the table's `links` is damage. The list grows with the links there are,
    // never with the length claimed.
    template <typename NextLink>
    std::vector<uint32_t> ChainSectors(uint32_t id, size_t links, size_t limit, NextLink next,
                                       size_t unit = 0) const {
        if (unit == 0) unit = sector_;
        std::vector<uint32_t> out;
        std::vector<bool> seen(links);
        while (id != kEndOfChain && out.size() * unit < limit) {
            if (id >= links || seen[id]) Damaged();
            seen[id] = true;
            out.push_back(id);
            id = next(id);
        }
        return out;
    }

    const uint8_t* data_;
    size_t size_;
    size_t sector_ = 512;
    size_t miniSector_ = 64;
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> tableSectors_;
    std::vector<uint32_t> directory_;  // its sectors
};

// --- Records of the workbook stream. ---

enum : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kArray = 0x0221,
    kTable = 0x0236,
    kSharedFormula = 0x04BC,
    kFormat = 0x041E,
    kBof = 0x0809,
};

struct Record {
    uint16_t type = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t next = 0;  // where the following record starts
};

class Records {
  public:
    explicit Records(const std::string& stream)
        : data_(reinterpret_cast<const uint8_t*>(stream.data())), size_(stream.size()) {}

    // The record at `at`; false past the end (or the end of the section, `end`).
    bool At(size_t at, size_t end, Record& r) const {
        if (at + 4 > std::min(end, size_)) return false;
        r.type = U16(data_ + at);
        r.size = U16(data_ + at + 2);
        if (at + 4 + r.size > size_) Damaged();
        r.data = data_ + at + 4;
        r.next = at + 4 + r.size;
        return true;
    }
    size_t Size() const { return size_; }

  private:
    const uint8_t* data_;
    size_t size_;
};

// Reads across a record and the CONTINUE records after it, where long strings go on; at each
// such break the characters of a string resume with a fresh option byte.
class Reader {
  public:
    // The CONTINUE records are taken one at a time as the reading reaches them, so that a long
    // run of them costs nothing until it is read.
    Reader(const Records& records, const Record& first, size_t sectionEnd)
        : records_(&records),
          end_(sectionEnd),
          data_(first.data),
          size_(first.size),
          next_(first.next) {}
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool AtEnd() {
        Settle();
        return !data_;
    }
    uint8_t Byte() {
        Settle();
        if (!data_) Damaged();
        return data_[pos_++];
    }
    uint16_t Word() {
        const uint8_t lo = Byte();
        return static_cast<uint16_t>(lo | Byte() << 8);
    }
    uint32_t Dword() {
        const uint16_t lo = Word();
        return lo | static_cast<uint32_t>(Word()) << 16;
    }
    void Skip(size_t n) {
        while (n > 0) {
            Settle();
            if (!data_) Damaged();
            const size_t take = std::min(n, size_ - pos_);
            pos_ += take;
            n -= take;
        }
    }

    // A BIFF8 string: the character count (one or two bytes), options, then the characters and
    // any formatting runs and phonetic data, which are skipped.
    std::string Unicode(bool shortCount) {
        const size_t count = shortCount ? Byte() : Word();
        const uint8_t options = Byte();
        const size_t runs = (options & 0x08) ? Word() : 0;
        const size_t extra = (options & 0x04) ? Dword() : 0;
        std::string out;
        bool wide = options & 0x01;
        // A surrogate pair may be split by a CONTINUE record: the high half waits for the next
        // character, read after the new segment's option byte.
        uint32_t high = 0;
        for (size_t i = 0; i < count; ++i) {
            Settle();
            if (!data_) Damaged();
            if (pos_ == 0 && continued_ && !freshOptionsTaken_) {
                wide = Byte() & 0x01;
                freshOptionsTaken_ = true;
            }
            const uint32_t code = wide ? Word() : Byte();
            if (high != 0) {
                if (code >= 0xDC00 && code <= 0xDFFF) {
                    AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (code - 0xDC00));
                    high = 0;
                    continue;
                }
                AppendUtf8(out, 0xFFFD);
                high = 0;
            }
            if (code >= 0xD800 && code <= 0xDBFF)
                high = code;
            else
                AppendUtf8(out, code >= 0xDC00 && code <= 0xDFFF ? 0xFFFD : code);
        }
        if (high != 0) AppendUtf8(out, 0xFFFD);
        Skip(runs * 4 + extra);
        return out;
    }

    // An Excel 5 string: a count of one or two bytes, then 8-bit characters, taken as
    // Windows-1252 (the Western code page).
    std::string Bytes(bool shortCount) {
        const size_t count = shortCount ? Byte() : Word();
        std::string out;
        for (size_t i = 0; i < count; ++i) AppendWindows1252(out, Byte());
        return out;
    }

  private:
    // Moves past exhausted segments; a new segment starts with fresh string options.
    void Settle() {
        while (data_ && pos_ >= size_) {
            Record r;
            if (!records_ || !records_->At(next_, end_, r) || r.type != kContinue) {
                data_ = nullptr;
                return;
            }
            data_ = r.data;
            size_ = r.size;
            next_ = r.next;
            pos_ = 0;
            continued_ = true;
            freshOptionsTaken_ = false;
        }
    }
    const Records* records_ = nullptr;
    size_t end_ = 0;
    const uint8_t* data_;  // of the segment being read; nullptr past the last
    size_t size_;
    size_t next_ = 0;  // where the record after the segment starts
    size_t pos_ = 0;
    bool continued_ = false;  // the segment is a CONTINUE record
    bool freshOptionsTaken_ = true;
};

double RkValue(uint32_t rk) {
    double v;
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

const char* ErrorText(uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        default:
            return "#N/A";
    }
}

struct Globals {
    bool biff8 = true;
    bool date1904 = false;
    int32_t activeTab = 0;
    // The shared strings, each held once however many cells show it.
    std::shared_ptr<SharedTexts> strings = std::make_shared<SharedTexts>();
    std::vector<char> xfIsDate;  // per cell format
    struct Sheet {
        std::string name;
        uint32_t position;
        bool cells;  // a worksheet or macro sheet; chart sheets have none
    };
    std::vector<Sheet> sheets;
};

Globals ReadGlobals(const Records& records, const ReadLimits& limits) {
    Globals g;
    std::unordered_map<uint16_t, std::string> formats;  // code by id; a later one replaces
    std::vector<uint16_t> xfFormats;                    // format id of each cell format
    Record r;
    if (!records.At(0, SIZE_MAX, r) || r.type != kBof || r.size < 4) Fail("it holds no workbook");
    const uint16_t version = U16(r.data);
    if (version == 0x0600)
        g.biff8 = true;
    else if (version == 0x0500)
        g.biff8 = false;
    else
        Fail("its format version is not supported");
    if (U16(r.data + 2) != 0x0005) Fail("it holds no workbook");

    bool ended = false;
    for (size_t at = r.next; records.At(at, SIZE_MAX, r); at = r.next) {
        if (r.type == kEof) {
            ended = true;
            break;
        }
        switch (r.type) {
            case kFilePass:
                Fail("it is protected by a password");
            case kDateMode:
                if (r.size >= 2) g.date1904 = U16(r.data) == 1;
                break;
            case kWindow1:
                if (r.size >= 12) g.activeTab = U16(r.data + 10);
                break;
            case kBoundSheet: {
                if (r.size < 7) Damaged();
                Reader in(r.data + 6, r.size - 6);
                Globals::Sheet sheet{g.biff8 ? in.Unicode(true) : in.Bytes(true), U32(r.data),
                                     false};
                const uint8_t kind = r.data[5];
                if (kind == 6) break;  // a Visual Basic module: no tab of its own
                if (g.sheets.size() >= limits.maxSheets)
                    throw UserError("The workbook has more than " +
                                    std::to_string(limits.maxSheets) + " sheets.");
                sheet.cells = kind == 0 || kind == 1;
                g.sheets.push_back(std::move(sheet));
                break;
            }
            case kFormat: {
                if (r.size < 3) Damaged();
                Reader in(r.data + 2, r.size - 2);
                formats.insert_or_assign(U16(r.data), g.biff8 ? in.Unicode(false) : in.Bytes(true));
                break;
            }
            case kXf:
                if (r.size < 4) Damaged();
                xfFormats.push_back(U16(r.data + 2));
                break;
            case kSst: {
                if (!g.biff8) break;
                Reader in(records, r, records.Size());
                in.Dword();
                const uint32_t unique = in.Dword();
                for (uint32_t i = 0; i < unique && !in.AtEnd(); ++i)
                    g.strings->Add(in.Unicode(false));
                break;
            }
            default:
                break;
        }
    }
    if (!ended) Damaged();

    // Each format is judged once, however many cell formats share it; a built-in one by its id.
    std::unordered_map<uint16_t, bool> dateFormats;
    dateFormats.reserve(formats.size());
    for (const auto& [id, code] : formats) dateFormats.emplace(id, IsDateFormat(id, code));
    g.xfIsDate.reserve(xfFormats.size());
    for (uint16_t id : xfFormats) {
        const auto format = dateFormats.find(id);
        g.xfIsDate.push_back(format != dateFormats.end() ? format->second : IsDateFormat(id, ""));
    }
    return g;
}

class SheetBuilder {
  public:
    SheetBuilder(Worksheet& sheet, const Globals& g, char decimalSep, const ReadLimits& limits,
                 uint64_t& slots)
        : sheet_(sheet),
          g_(g),
          sep_(decimalSep),
          limits_(limits),
          slots_(slots),
          slotsBefore_(slots) {
        sheet_.UseSharedTexts(g_.strings);
    }

    // A cell of the sheet is set by `set`, and what the sheet's cells take then counts against
    // the limit on cells.
    template <typename Set>
    void Take(uint16_t col, Set set) {
        if (col > 255) Damaged();
        set();
        slots_ = slotsBefore_ + sheet_.CellSlots();
        if (slots_ > limits_.maxCells)
            throw UserError("The file holds more cells than can be read into memory.");
    }

    void Put(uint16_t row, uint16_t col, const Cell& cell) {
        Take(col, [&] { sheet_.SetCell(row, col, cell); });
    }

    bool IsDate(uint16_t xf) const { return xf < g_.xfIsDate.size() && g_.xfIsDate[xf]; }

    // NaN and infinities, which other programs may write, are no numbers: the sheet turns them
    // into error cells.
    void Number(uint16_t row, uint16_t col, uint16_t xf, double v) {
        Take(col, [&] {
            if (IsDate(xf) && std::isfinite(v))
                sheet_.SetCell(row, col,
                               Cell{CellType::DateTime, v, DateTimeText(v, g_.date1904, sep_)});
            else
                sheet_.SetNumber(row, col, v);
        });
    }

    void Text(uint16_t row, uint16_t col, const std::string& text) {
        if (text.empty()) return;
        Take(col, [&] { sheet_.SetText(row, col, text); });
    }

    void SharedText(uint16_t row, uint16_t col, size_t index) {
        if (g_.strings->At(index).empty()) return;
        Take(col, [&] { sheet_.SetSharedText(row, col, index); });
    }

    char Sep() const { return sep_; }
    bool Date1904() const { return g_.date1904; }

  private:
    Worksheet& sheet_;
    const Globals& g_;
    char sep_;
    const ReadLimits& limits_;
    uint64_t& slots_;
    const uint64_t slotsBefore_;
};

void ReadSheetCells(const Records& records, const Globals& g, size_t start, size_t end,
                    SheetBuilder& out) {
    Record r;
    if (!records.At(start, end, r) || r.type != kBof) Damaged();
    int depth = 0;  // charts embedded in the sheet bring sections of their own
    for (size_t at = start; records.At(at, end, r); at = r.next) {
        if (r.type == kBof) {
            ++depth;
            continue;
        }
        if (r.type == kEof) {
            if (--depth == 0) return;
            continue;
        }
        if (depth != 1) continue;
        const uint8_t* d = r.data;
        auto need = [&](size_t n) {
            if (r.size < n) Damaged();
        };
        switch (r.type) {
            case kNumber:
                need(14);
                out.Number(U16(d), U16(d + 2), U16(d + 4), F64(d + 6));
                break;
            case kRk:
                need(10);
                out.Number(U16(d), U16(d + 2), U16(d + 4), RkValue(U32(d + 6)));
                break;
            case kMulRk: {
                need(6);
                const size_t count = (r.size - 6) / 6;
                for (size_t i = 0; i < count; ++i) {
                    const uint8_t* item = d + 4 + 6 * i;
                    const size_t col = U16(d + 2) + i;
                    if (col > 255) Damaged();
                    out.Number(U16(d), static_cast<uint16_t>(col), U16(item),
                               RkValue(U32(item + 2)));
                }
                break;
            }
            case kLabelSst: {
                need(10);
                const uint32_t index = U32(d + 6);
                if (index >= g.strings->Count()) Damaged();
                out.SharedText(U16(d), U16(d + 2), index);
                break;
            }
            case kLabel:
            case kRString: {
                need(8);
                Reader in(d + 6, r.size - 6);
                out.Text(U16(d), U16(d + 2), g.biff8 ? in.Unicode(false) : in.Bytes(false));
                break;
            }
            case kBoolErr: {
                need(8);
                if (d[7])
                    out.Put(U16(d), U16(d + 2), Cell{CellType::Error, 0, ErrorText(d[6])});
                else
                    out.Put(U16(d), U16(d + 2),
                            Cell{CellType::Boolean, d[6] ? 1.0 : 0.0, d[6] ? "TRUE" : "FALSE"});
                break;
            }
            case kFormula: {
                need(20);
                const uint16_t row = U16(d), col = U16(d + 2), xf = U16(d + 4);
                // The cached result is shown, but a formula is never data.
                std::string text;
                double number = 0;
                if (U16(d + 12) != 0xFFFF) {
                    number = F64(d + 6);
                    text = out.IsDate(xf) ? DateTimeText(number, out.Date1904(), out.Sep())
                                          : FormatGeneral(number, 15, out.Sep());
                } else if (d[6] == 0) {
                    // A text result follows in a record of its own.
                    Record s;
                    size_t after = r.next;
                    while (records.At(after, end, s) &&
                           (s.type == kSharedFormula || s.type == kArray || s.type == kTable))
                        after = s.next;
                    if (records.At(after, end, s) && s.type == kString) {
                        Reader in(records, s, end);
                        text = g.biff8 ? in.Unicode(false) : in.Bytes(false);
                    }
                } else if (d[6] == 1) {
                    number = d[8] ? 1 : 0;
                    text = d[8] ? "TRUE" : "FALSE";
                } else if (d[6] == 2) {
                    text = ErrorText(d[8]);
                }
                out.Put(row, col, Cell{CellType::Formula, number, std::move(text)});
                break;
            }
            default:
                break;
        }
    }
    Damaged();  // the section ended without its EOF record
}

}  // namespace

Workbook ReadXlsFile(const std::string& path, char decimalSep, const ReadLimits& limits) {
    std::string stream;
    {
        // Only the workbook stream is kept: the rest of the file is let go before the cells are
        // read.
        const std::string bytes = ReadFileBytes(path, limits.maxFileBytes);
        if (bytes.empty()) Fail("the file is empty");
        const CompoundFile file(bytes);
        if (!file.Stream(u"Workbook", stream) && !file.Stream(u"Book", stream))
            Fail("it holds no workbook");
    }
    const Records records(stream);
    const Globals g = ReadGlobals(records, limits);
    if (g.sheets.empty()) Fail("the workbook holds no worksheets");

    // Each sheet's section is read up to the next one's start, so that no byte is read twice
    // however the positions are set.
    std::vector<size_t> starts;
    for (const auto& s : g.sheets) starts.push_back(s.position);
    std::vector<size_t> sorted = starts;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) Damaged();

    Workbook book;
    book.Sheets.reserve(g.sheets.size());
    uint64_t slots = 0;
    for (size_t i = 0; i < g.sheets.size(); ++i) {
        Worksheet& sheet = book.Sheets.emplace_back(g.sheets[i].name, decimalSep);
        if (!g.sheets[i].cells) continue;
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), starts[i]);
        const size_t end = next == sorted.end() ? records.Size() : *next;
        SheetBuilder builder(sheet, g, decimalSep, limits, slots);
        ReadSheetCells(records, g, starts[i], end, builder);
    }
    book.ActiveSheet = g.activeTab < static_cast<int32_t>(book.Sheets.size()) ? g.activeTab : 0;
    return book;
}

}  // namespace velmora
