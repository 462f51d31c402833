// ReadDataFile on a 200,000-row by 10-column sheet of random reals, once as CSV and once as XLSX.
// The two files are written once into a temporary folder and removed at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "data/workbook.h"

namespace {

namespace fs = std::filesystem;

// Read checks that LastUsedRow equals kRows for both formats.
constexpr int kRows = 200'000;
constexpr int kCols = 10;

// Gives only single letters, so it holds for c < 26; with kCols 10 the columns are A to J.
std::string ColumnLetter(int c) { return std::string(1, static_cast<char>('A' + c)); }

// Writes a minimal XLSX package: content types, package and workbook relationships, a workbook
// with one sheet named Data, shared strings, and the sheet. Header cells are shared-string indices
// 0..kCols-1 (t="s"), and each points to the matching header text. Values use %.17g, which is
// enough digits for a double to read back to the same value.
void WriteXlsx(const fs::path& path, const std::vector<std::string>& header,
               const std::vector<double>& values) {
    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>";
    // About 40 bytes are reserved per cell, so the large string is not reallocated again and again
    // as it grows.
    sheet.reserve(static_cast<size_t>(kRows) * kCols * 40);
    char buf[64];
    sheet += "<row r=\"1\">";
    for (int c = 0; c < kCols; ++c)
        sheet += "<c r=\"" + ColumnLetter(c) + "1\" t=\"s\"><v>" + std::to_string(c) + "</v></c>";
    sheet += "</row>";
    for (int r = 0; r < kRows; ++r) {
        // Data rows start at 2, because row 1 is the header.
        const std::string row = std::to_string(r + 2);
        sheet += "<row r=\"" + row + "\">";
        for (int c = 0; c < kCols; ++c) {
            std::snprintf(buf, sizeof buf, "%.17g", values[static_cast<size_t>(r) * kCols + c]);
            sheet += "<c r=\"" + ColumnLetter(c) + row + "\"><v>" + buf + "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    std::string strings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const std::string& h : header) strings += "<si><t>" + h + "</t></si>";
    strings += "</sst>";

    const std::string ns = "http://schemas.openxmlformats.org/";
    // Each entry is a pair: the path inside the archive, then its content.
    const std::string parts[][2] = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"" + ns +
             "package/2006/content-types\"><Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + ns +
                            "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                            "officeDocument/2006/relationships/officeDocument\" "
                            "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns +
                                "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                                "officeDocument/2006/relationships\"><sheets><sheet "
                                "name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + ns +
             "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
             "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             ns +
             "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "</Relationships>"},
        {"xl/sharedStrings.xml", strings},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("cannot create " + path.string());
    for (const auto& part : parts) {
        // With freep set to 0, libzip does not take the buffers. It reads them when zip_close
        // runs, so parts has to outlive that call, which it does as a local.
        zip_source_t* s = zip_source_buffer(z, part[1].data(), part[1].size(), 0);
        zip_file_add(z, part[0].c_str(), s, ZIP_FL_OVERWRITE);
    }
    // libzip writes the archive during zip_close; a nonzero result becomes an exception.
    if (zip_close(z) != 0) throw std::runtime_error("cannot write " + path.string());
}

// Both files are built from the same values, so CSV and XLSX hold identical data. The destructor
// uses the error_code overload of remove_all, so removal errors are ignored instead of thrown.
struct Files {
    fs::path dir, csv, xlsx;
    Files() {
        // The process id in the folder name keeps runs that happen at the same time apart.
        dir = fs::temp_directory_path() / ("velmora_import_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        csv = dir / "data.csv";
        xlsx = dir / "data.xlsx";
        // The seed is fixed, so every run reads the same numbers.
        std::mt19937_64 rng(20240601);
        std::uniform_real_distribution<double> u(-1000.0, 1000.0);
        std::vector<double> values(static_cast<size_t>(kRows) * kCols);
        for (double& v : values) v = u(rng);
        std::vector<std::string> header;
        for (int c = 0; c < kCols; ++c) header.push_back("x" + std::to_string(c + 1));

        std::string text;
        text.reserve(values.size() * 24);
        for (int c = 0; c < kCols; ++c) text += (c ? "," : "") + header[static_cast<size_t>(c)];
        text += '\n';
        char buf[64];
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                // Each cell after the first carries its own leading comma, so no row ends with a
                // trailing separator.
                std::snprintf(buf, sizeof buf, c ? ",%.17g" : "%.17g",
                              values[static_cast<size_t>(r) * kCols + c]);
                text += buf;
            }
            text += '\n';
        }
        // Binary mode writes the '\n' line ends unchanged on every platform.
        std::ofstream(csv, std::ios::binary) << text;
        WriteXlsx(xlsx, header, values);
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The local static builds both files on the first call only. It is destroyed at program exit, and
// that destructor removes the folder.
const Files& TheFiles() {
    static const Files files;
    return files;
}

// Each timed iteration reads and parses the whole file. A wrong row count marks the run as failed
// without stopping it. The MB counter is the file size divided by 1e6.
void Read(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        velmora::Workbook book = velmora::ReadDataFile(path.string(), '.');
        if (book.Sheets.at(0).LastUsedRow() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(book);
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.counters["rows"] = kRows;
}

void BM_ReadCsv200k(benchmark::State& state) { Read(state, TheFiles().csv); }
void BM_ReadXlsx200k(benchmark::State& state) { Read(state, TheFiles().xlsx); }

// MinTime(2.0) keeps each read benchmark running for at least two seconds in total.
BENCHMARK(BM_ReadCsv200k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadXlsx200k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
