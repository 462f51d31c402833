// The compact cell storage against a plain map of cells, the windowed reading of delimited files
// against reading the same text at once, and the mending of text that is not UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/utf8.h"
#include "data/workbook.h"

namespace velmora {
namespace {

// Every cell of a sheet as text, kind and number bits, for comparing two sheets whole.
std::string Dump(const Worksheet& s) {
    std::string out = std::to_string(s.LastUsedRow()) + "x" + std::to_string(s.LastUsedCol());
    for (int32_t r = 0; r <= s.LastUsedRow(); ++r)
        for (int32_t c = 0; c <= s.LastUsedCol(); ++c) {
            const double v = s.NumericValue(r, c);
            uint64_t bits = 0;
            if (!std::isnan(v)) std::memcpy(&bits, &v, sizeof bits);
            out += "|" + std::to_string(static_cast<int>(s.TypeAt(r, c))) + ":" +
                   std::to_string(bits) + ":" + s.CellText(r, c);
        }
    return out;
}

TEST(WorksheetStorage, CellsInAnyOrderMatchAPlainMap) {
    // Enough writes out of order that rows move and the storage is compacted several times.
    std::mt19937 rng(11);
    Worksheet sheet;
    std::map<std::pair<int32_t, int32_t>, Cell> expected;
    for (int i = 0; i < 300'000; ++i) {
        const int32_t row = static_cast<int32_t>(rng() % 200);
        const int32_t col = static_cast<int32_t>(rng() % (i % 1000 == 0 ? 3000 : 60));
        Cell cell;
        switch (rng() % 6) {
            case 0:
                cell = {CellType::Empty, 0, ""};
                break;
            case 1:
            case 2:
                cell = {CellType::Number, static_cast<double>(rng() % 1000) / 8, ""};
                break;
            case 3:
                cell = {CellType::Text, 0,
                        std::string(rng() % 40 + 1, static_cast<char>('a' + i % 26))};
                break;
            case 4:
                cell = {CellType::DateTime, 45000.5, "2023-03-15 12:00:00"};
                break;
            default:
                cell = {CellType::Formula, 3, "=x" + std::to_string(i)};
                break;
        }
        sheet.SetCell(row, col, cell);
        if (cell.type == CellType::Empty)
            expected.erase({row, col});
        else
            expected[{row, col}] = cell;
    }
    int32_t lastRow = -1, lastCol = -1;
    for (const auto& [at, cell] : expected) {
        lastRow = std::max(lastRow, at.first);
        lastCol = std::max(lastCol, at.second);
        const auto got = sheet.CellAt(at.first, at.second);
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(got->type, cell.type);
        ASSERT_EQ(got->number, cell.type == CellType::Text ? 0 : cell.number);
        ASSERT_EQ(got->text, cell.text);
    }
    EXPECT_EQ(sheet.LastUsedRow(), lastRow);
    EXPECT_EQ(sheet.LastUsedCol(), lastCol);
    // A row's cells run up to its last one, the columns between them as empty cells.
    std::map<int32_t, int32_t> rowEnds;
    for (const auto& [at, cell] : expected) rowEnds[at.first] = at.second + 1;
    for (int32_t r = 0; r <= lastRow; ++r)
        for (int32_t c = 0; c <= lastCol + 5; ++c) {
            ASSERT_EQ(sheet.CellAt(r, c).has_value(), c < rowEnds[r]) << r << "," << c;
            if (!expected.count({r, c})) {
                ASSERT_EQ(sheet.TypeAt(r, c), CellType::Empty);
            }
        }
}

TEST(WorksheetStorage, RowsInAnyOrderMatchAPlainMap) {
    // Rows far apart, in increasing, decreasing and random order, enough of them out of order
    // that they are merged into the ordered rows several times; then a first row is inserted.
    struct Order {
        const char* name;
        int32_t (*row)(int i, std::mt19937& rng);
    };
    const Order orders[] = {
        {"increasing", [](int i, std::mt19937&) { return i * 7; }},
        {"decreasing", [](int i, std::mt19937&) { return 2'000'000 - i * 7; }},
        {"random", [](int, std::mt19937& rng) { return static_cast<int32_t>(rng() % 5'000'000); }},
    };
    for (const Order& order : orders) {
        std::mt19937 rng(5);
        Worksheet sheet;
        std::map<std::pair<int32_t, int32_t>, double> expected;
        for (int i = 0; i < 40'000; ++i) {
            const int32_t row = order.row(i, rng);
            const auto col = static_cast<int32_t>(rng() % 4);
            const double value = i;
            sheet.SetNumber(row, col, value);
            expected[{row, col}] = value;
            if (i % 3 == 0) {  // a cell cleared again, row and all
                sheet.SetText(row, col, "");
                expected.erase({row, col});
            }
        }
        if (order.name[0] == 'r') {
            sheet.InsertEmptyFirstRow();
            std::map<std::pair<int32_t, int32_t>, double> moved;
            for (const auto& [at, v] : expected) moved[{at.first + 1, at.second}] = v;
            expected = std::move(moved);
        }
        int32_t lastRow = -1, lastCol = -1;
        for (const auto& [at, v] : expected) {
            ASSERT_EQ(sheet.NumericValue(at.first, at.second), v) << order.name;
            ASSERT_EQ(sheet.TypeAt(at.first + 1, at.second) == CellType::Empty,
                      !expected.count({at.first + 1, at.second}))
                << order.name;
            lastRow = std::max(lastRow, at.first);
            lastCol = std::max(lastCol, at.second);
        }
        EXPECT_EQ(sheet.LastUsedRow(), lastRow) << order.name;
        EXPECT_EQ(sheet.LastUsedCol(), lastCol) << order.name;
        // A row costs its cells and a few bytes more, however far apart the rows are.
        EXPECT_LT(sheet.MemoryBytes(), 40'000u * 120) << order.name;
    }
}

// Cells far apart in a row take room for themselves, not for the columns between them, in
// whatever order they come; a row filled from right to left, or from both ends, reads back whole.
TEST(WorksheetStorage, CellsFarApartInARow) {
    struct Order {
        const char* name;
        std::vector<int32_t> cols;  // of each row, in the order written
    };
    std::vector<int32_t> leftward, inward;
    for (int32_t c = 299; c >= 0; --c) leftward.push_back(c * 3);
    for (int32_t c = 0; c < 150; ++c) {
        inward.push_back(c);
        inward.push_back(16383 - c);
    }
    const Order orders[] = {
        {"A then XFD", {0, 16383}},
        {"XFD then A", {16383, 0}},
        {"XFD, A, then between", {16383, 0, 8000, 7990, 8005, 100, 16300}},
        {"every third column leftward", leftward},
        {"inward from both ends", inward},
    };
    for (const Order& order : orders) {
        Worksheet sheet;
        std::map<std::pair<int32_t, int32_t>, double> expected;
        constexpr int32_t kRows = 3000;
        for (int32_t r = 0; r < kRows; ++r)
            for (const int32_t c : order.cols) {
                const double value = r * 100'000.0 + c;
                sheet.SetNumber(r, c, value);
                expected[{r, c}] = value;
            }
        // Runs of cells close together cost a slot a column, a run more a few slots, and a run
        // grown leftwards up to as much again; rows grown out of order move and leave room
        // behind, a bounded share more.
        int32_t lastCol = 0;
        uint64_t slots = 0;
        int32_t previous = -1;
        for (const auto& [at, v] : expected) {
            if (at.first != 0) break;
            const int32_t step = previous < 0 ? 1 : at.second - previous;
            slots += step <= 8 ? step : 1 + Worksheet::kRunSlots;
            previous = at.second;
            lastCol = at.second;
        }
        EXPECT_LE(sheet.CellSlots(), 2 * slots * kRows) << order.name;
        EXPECT_LT(sheet.MemoryBytes(), 48 * sheet.CellSlots() + kRows * 64) << order.name;
        EXPECT_EQ(sheet.LastUsedCol(), lastCol) << order.name;
        EXPECT_EQ(sheet.LastUsedRow(), kRows - 1) << order.name;
        for (int32_t r : {0, 1, kRows / 2, kRows - 1}) {
            for (int32_t c = 0; c <= lastCol + 2; ++c) {
                const auto cell = sheet.CellAt(r, c);
                ASSERT_EQ(cell.has_value(), c <= lastCol) << order.name << " " << r << "," << c;
                const auto it = expected.find({r, c});
                if (it == expected.end()) {
                    ASSERT_EQ(sheet.TypeAt(r, c), CellType::Empty) << order.name << " " << c;
                    continue;
                }
                ASSERT_EQ(cell->type, CellType::Number) << order.name << " " << c;
                ASSERT_EQ(cell->number, it->second) << order.name << " " << c;
            }
        }
        // Clearing the far cells shrinks the rows; clearing the near ones leaves the far ones,
        // also in a copy moved down by a row.
        Worksheet copy("Copy", sheet);
        for (int32_t r = 0; r < kRows; ++r) sheet.SetText(r, lastCol, "");
        EXPECT_LT(sheet.LastUsedCol(), lastCol) << order.name;
        EXPECT_FALSE(sheet.CellAt(0, lastCol).has_value()) << order.name;
        copy.InsertEmptyFirstRow();
        const int32_t firstCol = expected.begin()->first.second;
        for (int32_t r = 1; r <= kRows; ++r) copy.SetText(r, firstCol, "");
        EXPECT_EQ(copy.LastUsedCol(), lastCol) << order.name;
        EXPECT_EQ(copy.LastUsedRow(), kRows) << order.name;
        EXPECT_FALSE(copy.CellAt(0, 0).has_value()) << order.name;
        EXPECT_EQ(copy.TypeAt(kRows, firstCol), CellType::Empty) << order.name;
        EXPECT_EQ(copy.NumericValue(kRows, lastCol), (kRows - 1) * 100'000.0 + lastCol)
            << order.name;
        for (const auto& [at, v] : expected) {
            if (at.second != firstCol) {
                ASSERT_EQ(copy.NumericValue(at.first + 1, at.second), v) << order.name;
            }
        }
    }
}

// Cells may show one text of a table by its number, the table held once for all of them.
TEST(WorksheetStorage, SharedTexts) {
    auto texts = std::make_shared<SharedTexts>();
    for (int i = 0; i < 100; ++i) texts->Add(i % 10 == 0 ? "" : std::string(i * 3, 'a' + i % 26));
    ASSERT_EQ(texts->Count(), 100u);
    EXPECT_EQ(texts->At(37), std::string(111, 'a' + 11));
    EXPECT_THROW(texts->At(100), std::out_of_range);

    Worksheet sheet;
    sheet.UseSharedTexts(texts);
    sheet.SetNumber(0, 0, 1);
    sheet.SetSharedText(0, 0, 37);  // replaces the number
    sheet.SetSharedText(0, 1, 38, true);
    sheet.SetSharedText(0, 2, 40);  // empty: no cell
    sheet.SetSharedText(0, 3, 50, true);
    EXPECT_THROW(sheet.SetSharedText(0, 4, 100), std::out_of_range);
    EXPECT_EQ(sheet.TypeAt(0, 0), CellType::Text);
    EXPECT_EQ(sheet.CellText(0, 0), texts->At(37));
    EXPECT_TRUE(std::isnan(sheet.NumericValue(0, 0)));
    const auto formula = sheet.CellAt(0, 1);
    ASSERT_TRUE(formula.has_value());
    EXPECT_EQ(formula->type, CellType::Formula);
    EXPECT_EQ(formula->number, 0);
    EXPECT_EQ(formula->text, texts->At(38));
    EXPECT_EQ(sheet.TypeAt(0, 2), CellType::Empty);
    EXPECT_EQ(sheet.CellText(0, 3), "");
    EXPECT_EQ(sheet.TypeAt(0, 3), CellType::Formula);

    // A copy shares the table; own texts written over shared ones survive compaction.
    const Worksheet copy("Copy", sheet);
    EXPECT_EQ(copy.Name(), "Copy");
    EXPECT_EQ(copy.CellText(0, 1), texts->At(38));
    for (int i = 0; i < 2000; ++i) {
        sheet.SetText(1, 0, std::string(2000, 'x'));
        sheet.SetSharedText(1, 1, 99);
    }
    EXPECT_EQ(sheet.CellText(1, 1), texts->At(99));
    EXPECT_EQ(sheet.CellText(1, 0), std::string(2000, 'x'));
    EXPECT_EQ(sheet.CellText(0, 0), texts->At(37));
    EXPECT_LT(sheet.MemoryBytes(), 2u << 20);
}

TEST(WorksheetStorage, ValuesThatAreNotFiniteBecomeErrors) {
    Worksheet sheet;
    sheet.SetNumber(0, 0, std::nan(""));
    sheet.SetNumber(0, 1, HUGE_VAL);
    sheet.SetCell(0, 2, {CellType::DateTime, -HUGE_VAL, "x"});
    sheet.SetCell(0, 3, {CellType::Boolean, std::nan(""), "TRUE"});
    for (int32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(sheet.TypeAt(0, c), CellType::Error) << c;
        EXPECT_EQ(sheet.CellText(0, c), "#NUM!") << c;
        EXPECT_TRUE(std::isnan(sheet.NumericValue(0, c))) << c;
    }
}

TEST(WorksheetStorage, ClearingTheLastCellsShrinksTheSheet) {
    Worksheet sheet;
    sheet.SetNumber(2, 5, 1);
    sheet.SetNumber(1, 1, 2);
    sheet.SetText(2, 5, "");
    EXPECT_EQ(sheet.LastUsedRow(), 1);
    EXPECT_EQ(sheet.LastUsedCol(), 1);
    sheet.WriteText(0, 4, "name");  // a header wider than its row so far
    EXPECT_EQ(sheet.LastUsedCol(), 4);
    EXPECT_EQ(sheet.CellText(0, 4), "name");
    EXPECT_EQ(sheet.NumericValue(1, 1), 2);
}

TEST(ReadDelimitedFile, AnyWindowReadsLikeTheWholeText) {
    // Rows, quotes, doubled quotes, CR LF and a byte order mark split at every place.
    const std::string texts[] = {
        "\xEF\xBB\xBFname,\"x, y\",z\r\n1,\"2.5\",\"say \"\"hi\"\"\"\r3,4,\"multi\nline\"\n,5,\n",
        "a;b\r\n1,5;\"-2,25\"\r\n;;;;7\r\n\"\"\"\";x\"y\"z\r\n",
        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\n,,,,,,,,,,,,,,,,,,,,,,,,,,,,,x\n",
        "only,\"quoted\nacross lines\"",
        "\xEF\xBB",
        "trailing,\n\n\n",
    };
    const auto path = std::filesystem::temp_directory_path() /
                      ("velmora_window_" + std::to_string(::getpid()) + ".csv");
    for (const std::string& text : texts) {
        for (const char delimiter : {',', ';'}) {
            const char sep = delimiter == ',' ? '.' : ',';
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
            const std::string whole = Dump(ReadDelimitedText(text, delimiter, sep).Sheets.at(0));
            for (uint64_t window = 4; window <= text.size() + 4; ++window) {
                ReadLimits limits;
                limits.readWindowBytes = window;
                const Workbook book = ReadDelimitedFile(path.string(), delimiter, sep, limits);
                ASSERT_EQ(Dump(book.Sheets.at(0)), whole) << text << " window " << window;
            }
        }
    }
    std::filesystem::remove(path);
}

TEST(ReadDelimitedText, EmptyFieldsAtTheEndOfARowCostNothing) {
    ReadLimits limits;
    limits.maxCells = 4;
    const std::string commas(1'000'000, ',');
    const Workbook book =
        ReadDelimitedText("1,2" + commas + "\n3,4" + commas + "\n", ',', '.', "Sheet1", limits);
    EXPECT_EQ(book.Sheets[0].LastUsedCol(), 1);
    EXPECT_EQ(book.Sheets[0].NumericValue(1, 1), 4);
}

TEST(ValidUtf8, IllFormedSequencesBecomeReplacementCharacters) {
    // One U+FFFD for each maximal part of a sequence that could have begun a character.
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC0\xAF", r + r},                  // overlong
        {"\xE0\x80\xAF", r + r + r},          // overlong
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xE2\x82", r},                      // cut short at the end
        {"\xE2\x82"
         "x",
         r + "x"},
        {"\xF0\x9F\x98"
         "\xC3\xA9",
         r + "\xC3\xA9"},
        {"\x80\x80", r + r},
        {std::string("\0", 1), std::string("\0", 1)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ValidUtf8(in), out) << in;
}

}  // namespace
}  // namespace velmora
