// Excel 97-2003 workbooks written by the tests themselves: BIFF8 records in a "Workbook" stream
// of a compound file, with 512-byte sectors and the allocation table listed in the header.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

inline std::string XlsU16(uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string XlsU32(uint32_t v) {
    return XlsU16(static_cast<uint16_t>(v & 0xFFFF)) + XlsU16(static_cast<uint16_t>(v >> 16));
}
inline std::string XlsF64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return XlsU32(static_cast<uint32_t>(bits)) + XlsU32(static_cast<uint32_t>(bits >> 32));
}

inline std::string XlsRecord(uint16_t type, const std::string& data) {
    return XlsU16(type) + XlsU16(static_cast<uint16_t>(data.size())) + data;
}

// Eight-bit characters with a count of one byte (sheet names) or two (format codes, labels).
inline std::string XlsText(const std::string& latin, bool shortCount = false) {
    const std::string count = shortCount ? std::string(1, static_cast<char>(latin.size()))
                                         : XlsU16(static_cast<uint16_t>(latin.size()));
    return count + '\0' + latin;
}

inline std::string XlsFormat(uint16_t id, const std::string& code) {
    return XlsRecord(0x041E, XlsU16(id) + XlsText(code));
}
inline std::string XlsXf(uint16_t formatId) {
    return XlsRecord(0x00E0, XlsU16(0) + XlsU16(formatId) + std::string(16, '\0'));
}
inline std::string XlsNumber(uint16_t row, uint16_t col, uint16_t xf, double v) {
    return XlsRecord(0x0203, XlsU16(row) + XlsU16(col) + XlsU16(xf) + XlsF64(v));
}

// The stream: a globals section holding `globals` and one sheet entry per sheet, then each
// sheet's section around its cell records. `kinds` gives the sheets' kinds in turn (0 worksheet,
// 2 chart, 6 Visual Basic module); sheets past its end are worksheets.
inline std::string XlsStream(const std::string& globals,
                             const std::vector<std::pair<std::string, std::string>>& sheets,
                             const std::vector<uint8_t>& kinds = {}) {
    auto bof = [](uint16_t kind) {
        return XlsRecord(0x0809, XlsU16(0x0600) + XlsU16(kind) + std::string(12, '\0'));
    };
    const std::string eof = XlsRecord(0x000A, "");
    size_t globalsSize = bof(5).size() + globals.size() + eof.size();
    for (const auto& sheet : sheets) globalsSize += 4 + 6 + 2 + sheet.first.size();
    std::string out = bof(5) + globals;
    size_t position = globalsSize;
    std::string sections;
    for (size_t k = 0; k < sheets.size(); ++k) {
        const auto& [name, cells] = sheets[k];
        const char kind = static_cast<char>(k < kinds.size() ? kinds[k] : 0);
        out += XlsRecord(
            0x0085, XlsU32(static_cast<uint32_t>(position)) + '\0' + kind + XlsText(name, true));
        const std::string section = bof(0x10) + cells + eof;
        position += section.size();
        sections += section;
    }
    return out + eof + sections;
}

// The compound file around a stream named "Workbook".
inline std::string XlsFile(std::string stream) {
    constexpr size_t kSector = 512;
    const uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kTableSector = 0xFFFFFFFD;
    // Shorter streams would live in the mini stream: the records are followed by zeros instead.
    if (stream.size() < 4096) stream.resize(4096, '\0');
    const uint32_t length = static_cast<uint32_t>(stream.size());
    stream.resize((stream.size() + kSector - 1) / kSector * kSector, '\0');
    const uint32_t streamSectors = static_cast<uint32_t>(stream.size() / kSector);
    const uint32_t directory = streamSectors;
    uint32_t tableSectors = 1;
    while (tableSectors * (kSector / 4) < streamSectors + 1 + tableSectors) ++tableSectors;
    if (tableSectors > 109) throw std::length_error("stream too long for the header's list");

    std::string header(kSector, '\0');
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    header.replace(0, 8, signature, 8);
    auto put = [&header](size_t at, const std::string& bytes) {
        header.replace(at, bytes.size(), bytes);
    };
    put(0x18, XlsU16(0x3E) + XlsU16(3) + XlsU16(0xFFFE) + XlsU16(9) + XlsU16(6));
    put(0x2C, XlsU32(tableSectors) + XlsU32(directory));
    put(0x38, XlsU32(4096) + XlsU32(kEnd) + XlsU32(0) + XlsU32(kEnd) + XlsU32(0));
    for (uint32_t i = 0; i < 109; ++i)
        put(0x4C + 4 * i, XlsU32(i < tableSectors ? directory + 1 + i : kFree));

    auto entry = [](const std::u16string& name, uint8_t type, uint32_t child, uint32_t start,
                    uint32_t size) {
        std::string e(128, '\0');
        for (size_t i = 0; i < name.size(); ++i) e.replace(2 * i, 2, XlsU16(name[i]));
        e.replace(0x40, 2, XlsU16(static_cast<uint16_t>((name.size() + 1) * 2)));
        e[0x42] = static_cast<char>(type);
        e[0x43] = 1;
        e.replace(0x44, 12, XlsU32(kFree) + XlsU32(kFree) + XlsU32(child));
        e.replace(0x74, 8, XlsU32(start) + XlsU32(size));
        return e;
    };
    const std::string dir = entry(u"Root Entry", 5, 1, kEnd, 0) +
                            entry(u"Workbook", 2, kFree, 0, length) + std::string(256, '\0');

    std::string table;
    for (uint32_t i = 0; i < tableSectors * (kSector / 4); ++i) {
        uint32_t link = kFree;
        if (i < streamSectors) link = i + 1 < streamSectors ? i + 1 : kEnd;
        if (i == directory) link = kEnd;
        if (i > directory && i <= directory + tableSectors) link = kTableSector;
        table += XlsU32(link);
    }
    return header + stream + dir + table;
}

}  // namespace velmora::testing
