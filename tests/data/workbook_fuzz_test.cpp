// Damaged copies of every import fixture, cut short or with bytes changed, must each read or end
// in a UserError: never a crash, a hang or another exception.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/errors.h"
#include "data/workbook.h"
#include "sheet_expect.h"
#include "zip_parts.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Reader = Workbook (*)(const std::string& bytes);
using testing::Parts;
using testing::Unzip;
using testing::Zip;

// Reads the whole file as bytes, with no newline translation.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Touches every cell the way the import and the preview do.
void Walk(const Workbook& book) {
    // A readable workbook must have at least one sheet and an active sheet within range. A failed
    // ASSERT here ends Walk early and marks the test failed.
    ASSERT_FALSE(book.Sheets.empty());
    ASSERT_GE(book.ActiveSheet, 0);
    ASSERT_LT(book.ActiveSheet, static_cast<int32_t>(book.Sheets.size()));
    for (const Worksheet& s : book.Sheets) {
        const int32_t rows = s.LastUsedRow(), cols = s.LastUsedCol();
        for (int32_t r = 0; r <= rows; ++r)
            for (int32_t c = 0; c <= cols; ++c) {
                (void)s.CellText(r, c);
                (void)s.NumericValue(r, c);
            }
    }
}

// Returns false when the reader threw something other than a UserError.
bool ReadsOrRefuses(Reader read, const std::string& bytes, std::string& what) {
    // A UserError counts as a proper refusal, so it is caught first and returns true. Any other
    // exception returns false, with its description left in what.
    try {
        Walk(read(bytes));
    } catch (const UserError&) {
    } catch (const std::exception& e) {
        what = e.what();
        return false;
    } catch (...) {
        what = "a non-standard exception";
        return false;
    }
    return true;
}

std::vector<std::string> Damaged(const std::string& original, uint32_t seed, int flips) {
    std::vector<std::string> copies;
    const size_t n = original.size();
    // Up to 120 truncated copies are made. A 1000-byte file gives prefixes of 0, 8, 16 and so on
    // up to 991 bytes, and a 50-byte file gives every length from 0 to 49. The full file itself is
    // never among them.
    const size_t cuts = std::min<size_t>(n, 120);
    for (size_t k = 0; k < cuts; ++k) copies.push_back(original.substr(0, k * n / cuts));
    std::mt19937 rng(seed);
    // Changed bytes favour characters that mean something to the formats.
    static const std::string kMeaningful = "<>\"'/=:&;,.-+eE0123456789\r\n\t \xFF\x00";
    // The n > 0 check stops an empty file from reaching rng() % n.
    for (int i = 0; i < flips && n > 0; ++i) {
        std::string copy = original;
        const int changes = 1 + static_cast<int>(rng() % 8);
        for (int j = 0; j < changes; ++j) {
            char& b = copy[rng() % n];
            // Each of the 1 to 8 changes either XORs the byte with 1–255, which always alters it,
            // or overwrites it with a character from kMeaningful, which may leave it as it was.
            b = (rng() % 2) ? static_cast<char>(b ^ (1 + rng() % 255))
                            : kMeaningful[rng() % kMeaningful.size()];
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

Workbook ReadXlsxBytes(const std::string& bytes) {
    ReadLimits limits;
    // Damaged cell references can claim huge sheets, so the cell limit is raised for these
    // readings.
    limits.maxCells = 2'000'000;  // damaged references may point far out
    return ReadXlsxData(bytes, '.', limits);
}

Workbook ReadCsvBytes(const std::string& bytes) {
    // The semicolon-and-decimal-comma reading runs only to exercise that path. Its workbook is
    // dropped, and only the comma reading is returned to be walked.
    ReadDelimitedText(bytes, ';', ',');
    return ReadDelimitedText(bytes, ',', '.');
}

Workbook ReadTxtBytes(const std::string& bytes) { return ReadDelimitedText(bytes, '\t', '.'); }

// The XLS reader takes a path.
Workbook ReadXlsBytes(const std::string& bytes) {
    // The path is built once per process, and each call overwrites the file before reading it.
    static const fs::path path =
        fs::temp_directory_path() / ("velmora_fuzz_" + std::to_string(::getpid()) + ".xls");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return ReadXlsFile(path.string());
}

struct Target {
    const char* extension;
    Reader read;
};

TEST(DamagedFiles, ReadOrGiveAUserError) {
    const Target targets[] = {{".xlsx", ReadXlsxBytes},
                              {".xls", ReadXlsBytes},
                              {".csv", ReadCsvBytes},
                              {".txt", ReadTxtBytes}};
    // The seed goes up for every call to Damaged, so each fixture and part gets its own damage,
    // and reruns repeat exactly.
    uint32_t seed = 1;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(testing::Fixture(""))) {
        const std::string name = entry.path().filename().string();
        if (name == "zip_bomb.xlsx") continue;  // large when unpacked; has its own test
        for (const Target& t : targets) {
            if (entry.path().extension() != t.extension) continue;
            const std::string original = ReadAll(entry.path());
            std::vector<std::string> copies = Damaged(original, seed++, 200);
            // The reader is compared by function pointer, so only XLSX fixtures also get damage
            // inside their unpacked parts.
            if (t.read == ReadXlsxBytes) {
                // Damage inside each part too, behind valid checksums.
                const Parts parts = Unzip(original);
                // Each part is damaged on its own while the other parts stay intact. Zip then
                // builds an archive around the changed part, so the damage reaches the part's
                // parser instead of being caught at the archive level.
                for (size_t p = 0; p < parts.size(); ++p)
                    for (std::string& part : Damaged(parts[p].second, seed++, 40)) {
                        Parts changed = parts;
                        changed[p].second = std::move(part);
                        copies.push_back(Zip(changed));
                    }
            }
            for (const std::string& copy : copies) {
                std::string what;
                EXPECT_TRUE(ReadsOrRefuses(t.read, copy, what)) << name << ": " << what;
                ++checked;
            }
        }
    }
    // Requires a real number of checks, so an empty or unreadable fixture directory cannot let the
    // test pass without checking anything.
    EXPECT_GT(checked, 1000);
    std::error_code ec;
    // The error_code overload means a missing temporary file, for example when no XLS fixture
    // exists, does not throw.
    fs::remove(fs::temp_directory_path() / ("velmora_fuzz_" + std::to_string(::getpid()) + ".xls"),
               ec);
}

TEST(DamagedFiles, ZipBombIsRefused) {
    const std::string path = testing::Fixture("zip_bomb.xlsx");
    ReadLimits limits;
    // 8 << 20 is 8 MiB, half of what the sheet unpacks to, so the per-part limit must refuse it.
    limits.maxPartBytes = 8 << 20;  // the sheet unpacks to 16 MiB of blanks
    EXPECT_THROW(ReadXlsxFile(path, '.', limits), UserError);
    // Resets the limits so that only the total-size limit is tested this time.
    limits = ReadLimits();
    limits.maxTotalBytes = 8 << 20;
    EXPECT_THROW(ReadXlsxFile(path, '.', limits), UserError);
    // With the default limits the same file reads normally, showing the refusals came from the
    // lowered limits.
    const Workbook book = ReadXlsxFile(path, '.');
    EXPECT_EQ(book.Sheets.at(0).CellText(0, 1), "Hello World");
}

}  // namespace
}  // namespace velmora
