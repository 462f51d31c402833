#include "data/xlsx_archive.h"

#include <algorithm>
#include <string>

#include "data/errors.h"
#include "data/message_text.h"

namespace velmora {

namespace {

// Real workbooks have some thousands of parts at most; each entry of the archive's directory
// costs a few hundred bytes once opened, whether or not it leads to any data.
constexpr uint64_t kMaxEntries = 250'000;

uint64_t LittleEndian(const char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

// `n` bytes of the source from `offset`; fewer when it ends first.
std::string ReadAt(zip_source_t* source, zip_int64_t offset, size_t n) {
    std::string out(n, '\0');
    if (zip_source_seek(source, offset, SEEK_SET) < 0) return {};
    const zip_int64_t got = zip_source_read(source, out.data(), n);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

// The number of entries the archive's end record gives, read before the archive is opened, as
// opening sets up every entry the record gives; 0 when there is no end record to be found (the
// archive then fails to open).
uint64_t ClaimedEntries(zip_source_t* source) {
    if (zip_source_open(source) < 0) return 0;
    uint64_t claimed = 0;
    if (zip_source_seek(source, 0, SEEK_END) == 0) {
        const zip_int64_t size = zip_source_tell(source);
        // The end record (22 bytes and a comment of up to 65535) and the zip64 locator before it.
        const zip_int64_t from = std::max<zip_int64_t>(0, size - (22 + 65535 + 20));
        const std::string tail = ReadAt(source, from, static_cast<size_t>(size - from));
        // The record whose comment ends the file; a comment may hold the signature too.
        const std::string_view signature("PK\x05\x06", 4);
        size_t end = tail.rfind(signature);
        for (size_t at = end; at != std::string::npos && at > 0;) {
            if (at + 22 <= tail.size() &&
                at + 22 + LittleEndian(tail.data() + at + 20, 2) == tail.size()) {
                end = at;
                break;
            }
            at = tail.rfind(signature, at - 1);
        }
        if (end != std::string::npos && end + 22 <= tail.size()) {
            claimed = LittleEndian(tail.data() + end + 10, 2);
            if (claimed == 0xFFFF && end >= 20 &&
                tail.compare(end - 20, 4, std::string_view("PK\x06\x07", 4)) == 0) {
                const uint64_t at = LittleEndian(tail.data() + end - 20 + 8, 8);
                const std::string record = at < static_cast<uint64_t>(size)
                                               ? ReadAt(source, static_cast<zip_int64_t>(at), 56)
                                               : std::string();
                if (record.size() == 56 && record.compare(0, 4, "PK\x06\x06") == 0)
                    claimed = LittleEndian(record.data() + 32, 8);
            }
        }
    }
    zip_source_close(source);
    return claimed;
}

}  // namespace

void FailXlsx(const std::string& why) {
    throw UserError("The file is not a readable XLSX workbook: " + why + ".");
}

XlsxArchive::XlsxArchive(std::string_view bytes, const ReadLimits& limits)
    : limits_(limits), archiveBytes_(bytes.size()) {
    zip_error_t error;
    zip_error_init(&error);
    Open(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), error);
}

XlsxArchive::XlsxArchive(const std::string& path, uint64_t size, const ReadLimits& limits)
    : limits_(limits), archiveBytes_(size) {
    zip_error_t error;
    zip_error_init(&error);
    Open(zip_source_file_create(path.c_str(), 0, -1, &error), error);
}

XlsxArchive::~XlsxArchive() { zip_discard(zip_); }

std::optional<zip_uint64_t> XlsxArchive::Locate(const std::string& name) const {
    const auto it = entries_.find(Folded(name));
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void XlsxArchive::Charge(const std::string& name, uint64_t bytes) {
    if (bytes > limits_.maxTotalBytes - std::min(unpacked_, limits_.maxTotalBytes))
        FailXlsx("the part " + QuotedText(name) + " unpacks to more than can be read");
    unpacked_ += bytes;
}

XlsxArchive::Stream::Stream(XlsxArchive& archive, const std::string& name, uint64_t cap)
    : archive_(archive), name_(name) {
    const std::optional<zip_uint64_t> index = archive.Locate(name);
    if (!index) FailXlsx("the part " + QuotedText(name) + " is missing");
    const uint64_t part = std::min(archive.limits_.maxPartBytes, cap);
    const uint64_t left =
        archive.limits_.maxTotalBytes - std::min(archive.unpacked_, archive.limits_.maxTotalBytes);
    partCap_ = part <= left;
    cap_ = std::min(part, left);
    // The recorded size is only a hint: it may lie. Deflate packs at most about 1:1032, which
    // bounds what an honest entry can hold.
    zip_stat_t stat;
    if (zip_stat_index(archive.zip_, *index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        hint_ = stat.size;
        if (stat.valid & ZIP_STAT_COMP_SIZE)
            hint_ = std::min<uint64_t>(hint_, stat.comp_size * 1100 + 4096);
        hint_ = std::min<uint64_t>(hint_, archive.archiveBytes_ * 1100 + 4096);
        hint_ = std::min(hint_, cap_);
    }
    file_ = zip_fopen_index(archive.zip_, *index, 0);
    if (!file_) FailXlsx("the part " + QuotedText(name) + " cannot be unpacked");
}

size_t XlsxArchive::Stream::Read(char* to, size_t n) {
    const zip_int64_t got = zip_fread(file_, to, n);
    if (got < 0) FailXlsx("the part " + QuotedText(name_) + " is damaged");
    length_ += static_cast<uint64_t>(got);
    archive_.unpacked_ += static_cast<uint64_t>(got);
    if (length_ > cap_)
        FailXlsx("the part " + QuotedText(name_) +
                 (partCap_ ? " is too large to be read" : " unpacks to more than can be read"));
    return static_cast<size_t>(got);
}

void XlsxArchive::Open(zip_source_t* source, zip_error_t& error) {
    bool tooMany = false;
    if (source) {
        tooMany = ClaimedEntries(source) > kMaxEntries;
        if (!tooMany) zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip_) zip_source_free(source);
    }
    zip_error_fini(&error);
    if (tooMany)
        FailXlsx("its directory lists more than " + std::to_string(kMaxEntries) + " parts");
    if (!zip_) FailXlsx("it is not a zip archive, or the archive is damaged");
    // The destructor does not run for an archive refused here.
    try {
        IndexEntries();
    } catch (...) {
        zip_discard(zip_);
        zip_ = nullptr;
        throw;
    }
}

void XlsxArchive::IndexEntries() {
    // Looked up once: a search of every entry per part would make many parts slow.
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    if (count < 0 || static_cast<uint64_t>(count) > kMaxEntries)
        FailXlsx("its directory lists more than " + std::to_string(kMaxEntries) + " parts");
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        const auto [it, added] = entries_.emplace(Folded(name), static_cast<zip_uint64_t>(i));
        // Folders hold nothing to read; some zip tools list one twice.
        if (added || it->first.ends_with('/')) continue;
        const char* first = zip_get_name(zip_, it->second, 0);
        if (first && std::string_view(first) == name)
            FailXlsx("the archive is damaged (it holds the part " + QuotedText(name) + " twice)");
        FailXlsx("the archive is damaged (it holds both the part " +
                 QuotedText(first ? first : "") + " and the part " + QuotedText(name) + ")");
    }
}

std::string XlsxArchive::Folded(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

}  // namespace velmora
