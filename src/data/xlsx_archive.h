// The zip archive of an XLSX workbook: its parts found by name ignoring case, each unpacked under
// the read limits, so a zip bomb ends in a UserError rather than in exhausted memory. Two entries
// whose names differ at most in case make the archive damaged: which of them a part is would
// depend on the program reading it.
#pragma once

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/workbook.h"

namespace velmora {

// Throws the UserError of a workbook that cannot be read, saying why.
[[noreturn]] void FailXlsx(const std::string& why);

class XlsxArchive {
  public:
    // From bytes in memory, which must outlive the archive.
    XlsxArchive(std::string_view bytes, const ReadLimits& limits);
    // From a file, read as the parts are unpacked.
    XlsxArchive(const std::string& path, uint64_t size, const ReadLimits& limits);
    ~XlsxArchive();
    XlsxArchive(const XlsxArchive&) = delete;
    XlsxArchive& operator=(const XlsxArchive&) = delete;

    // The entry of a part; part names are case-insensitive in a package.
    std::optional<zip_uint64_t> Locate(const std::string& name) const;
    bool Has(const std::string& name) const { return Locate(name).has_value(); }

    // Counts `bytes` more as unpacked for the part, as if it were unpacked once more.
    void Charge(const std::string& name, uint64_t bytes);
    uint64_t Unpacked() const { return unpacked_; }

    // One part being unpacked. Reads stop with a UserError once the part passes its cap.
    class Stream {
      public:
        // At most `cap` bytes of it are read, and never more than the read limits allow.
        Stream(XlsxArchive& archive, const std::string& name, uint64_t cap = UINT64_MAX);
        ~Stream() { zip_fclose(file_); }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        uint64_t SizeHint() const { return hint_; }
        const std::string& Name() const { return name_; }

        // Up to n bytes; 0 at the end of the part.
        size_t Read(char* to, size_t n);

      private:
        XlsxArchive& archive_;
        std::string name_;
        zip_file_t* file_ = nullptr;
        uint64_t cap_ = 0;
        bool partCap_ = false;  // the cap is the part's own, not what is left of the total
        uint64_t hint_ = 0;
        uint64_t length_ = 0;
    };

    // The most bytes the workbook, styles and relationship parts may unpack to: real ones hold
    // kilobytes, and they are read before any sheet.
    static constexpr uint64_t kSmallPartBytes = uint64_t{128} << 20;

  private:
    void Open(zip_source_t* source, zip_error_t& error);
    // Refuses an archive with more entries than any workbook has, or two of one name.
    void IndexEntries();
    static std::string Folded(std::string name);

    zip_t* zip_ = nullptr;
    std::unordered_map<std::string, zip_uint64_t> entries_;  // by name in lower case
    const ReadLimits& limits_;
    uint64_t archiveBytes_;
    uint64_t unpacked_ = 0;
};

}  // namespace velmora
