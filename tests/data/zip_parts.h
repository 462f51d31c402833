// Zip archives made and taken apart in memory, for workbooks written by the tests themselves.
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;  // name, content

// Returns every entry's name and content in archive order, or no parts when the bytes do not open
// as an archive.
inline Parts Unzip(const std::string& bytes) {
    Parts parts;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    // On success zip_discard frees the source along with the archive; on failure the source is
    // still ours to free.
    if (!z) {
        zip_source_free(src);
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        parts.emplace_back(st.name, std::move(data));
    }
    zip_discard(z);
    return parts;
}

// Stored uncompressed unless `deflate`: the damage tests pack thousands of copies.
inline std::string Zip(const Parts& parts, bool deflate = false) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The extra reference keeps `out` alive after zip_close, which writes the finished archive
    // into it.
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : parts) {
        // The buffer is not copied and libzip reads it at zip_close, so `parts` must outlive that
        // call.
        zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
        // With ZIP_FL_OVERWRITE, a second entry of exactly the same name replaces the first.
        const zip_int64_t index = zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index),
                                 deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, deflate ? 1 : 0);
    }
    zip_close(z);
    std::string bytes;
    // The written archive is read back by seeking to the end for its size.
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

// A one-sheet workbook around the given worksheet XML.
inline std::string WorkbookWithSheet(const std::string& sheetXml,
                                     const std::string& stringsXml = "") {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    Parts parts = {
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"" + rel +
             "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"a\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + rel +
                                           "/worksheet\" Target=\"s.xml\"/></Relationships>"},
        {"xl/s.xml", sheetXml},
    };
    // The shared-strings part is added only when strings XML is given.
    if (!stringsXml.empty()) parts.emplace_back("xl/sharedStrings.xml", stringsXml);
    return Zip(parts);
}

}  // namespace velmora::testing
