// Delimited grid files and the clipboard forms of a grid.
#include "export/delimited_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

// A field is quoted when it holds the delimiter, a double quote, or any byte below 33, such as a
// space, tab, line feed or control byte. Inside quotes each double quote is doubled, and an empty
// cell stays empty.
TEST(DelimitedField, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* cell;
        char delim;
        const char* field;
    };
    const Case cases[] = {
        {"0.9876", ',', "0.9876"},
        {"R Square:", ',', "\"R Square:\""},
        {"0,9876", ';', "0,9876"},
        {"0,9876", ',', "\"0,9876\""},
        {"a;b", ';', "\"a;b\""},
        {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
        {"\"", '\t', "\"\"\"\""},
        {"tab\there", ',', "\"tab\there\""},
        {"line\nbreak", ',', "\"line\nbreak\""},
        {"", ',', ""},
        {"x\x01y", ',', "\"x\x01y\""},
        {"x\x7fy", ',', "x\x7fy"},
        {"\xc2\xb7", ',', "\xc2\xb7"},  // UTF-8 is not below 33
        {"a,b", '\t', "a,b"},
    };
    for (const Case& c : cases) EXPECT_EQ(DelimitedField(c.cell, c.delim), c.field) << c.cell;
}

// A field's measure, gathered from its text in pieces, gives the bytes of its field; a grid's
// fields and its shape the bytes of its file and of its clipboard text, short rows included.
TEST(DelimitedField, MeasuredFromPieces) {
    const char* cells[] = {"0.9876",     "R Square:", "0,9876",    "a;b",
                           "say \"hi\"", "\"",        "tab\there", "line\nbreak",
                           "",           "x\x01y",    "\xc2\xb7",  "\"\"a,b\""};
    for (const char* cell : cells)
        for (const char delim : {',', ';', '\t'}) {
            const std::string text = cell;
            // Every cut from 0 to the full length is tried, so either piece may be empty. The
            // joined measure must count the same bytes as the whole text would, even when a cut
            // falls between two quotes.
            for (size_t cut = 0; cut <= text.size(); ++cut) {
                FieldMeasure head, tail;
                head.Add(std::string_view(text).substr(0, cut));
                tail.Add(std::string_view(text).substr(cut));
                head.Add(tail);
                EXPECT_EQ(DelimitedFieldBytes(head, delim), DelimitedField(text, delim).size())
                    << cell << " " << delim << " " << cut;
            }
        }

    // The grids cover rows of different lengths, an empty row, rows with no cells and no rows at
    // all.
    const GridRows grids[] = {
        {{"id", "y (predicted)"}, {"1", "2.5"}, {"", ""}},
        {{"a \"b\"", "c;d", "e,f"}, {"g"}, {}, {"h", "i"}},
        {{}, {}},
        {},
    };
    for (const GridRows& rows : grids) {
        // GridOf turns the rows into a CellGrid, whose rows and cols give the shape used by both
        // measures.
        const CellGrid grid = GridOf(rows);
        size_t cells = 0;
        for (const auto& row : rows)
            for (const auto& cell : row) cells += cell.size();
        // Clipboard text never quotes, so its size follows from the raw cell bytes and the grid
        // shape alone.
        EXPECT_EQ(GridTextBytes(grid.rows, grid.cols, cells), ClipboardText(grid).size());
        for (const char delim : {',', ';', '\t'}) {
            size_t fields = 0;
            for (const auto& row : rows)
                for (const auto& cell : row) {
                    FieldMeasure f;
                    f.Add(cell);
                    fields += DelimitedFieldBytes(f, delim);
                }
            // For files, the content bytes are the sum of each field's quoted size under that
            // delimiter.
            EXPECT_EQ(GridTextBytes(grid.rows, grid.cols, fields),
                      DelimitedText(grid, delim).size());
        }
    }
}

TEST(DelimitedText, RowsAndDelimiters) {
    const std::vector<std::vector<std::string>> rows = {
        {"id", "y (predicted)"}, {"1", "2.5"}, {"", ""}};
    // The cell y (predicted) is quoted for its spaces, and a row of two empty cells leaves only
    // the delimiter.
    EXPECT_EQ(DelimitedText(GridOf(rows), ','), "id,\"y (predicted)\"\n1,2.5\n,\n");
    EXPECT_EQ(DelimitedText(GridOf(rows), '\t'), "id\t\"y (predicted)\"\n1\t2.5\n\t\n");
    // With the first argument true the delimiter is a tab whatever the decimal separator.
    // Otherwise a comma separator gives a semicolon, a point gives a comma, and any other
    // separator yields '\0'.
    EXPECT_EQ(ExportDelimiter(true, ','), '\t');
    EXPECT_EQ(ExportDelimiter(true, '.'), '\t');
    EXPECT_EQ(ExportDelimiter(false, ','), ';');
    EXPECT_EQ(ExportDelimiter(false, '.'), ',');
    EXPECT_EQ(ExportDelimiter(false, '\''), '\0');
}

TEST(Clipboard, TextAndHtml) {
    const std::vector<std::vector<std::string>> rows = {{"a b", "<&\">"}, {"x\ny", ""}};
    // Clipboard text joins cells with tabs and copies them as they are, line feeds inside cells
    // included.
    EXPECT_EQ(ClipboardText(GridOf(rows)), "a b\t<&\">\nx\ny\t\n");
    // The HTML form escapes <, &, " and > as entities and turns a line feed into <br>.
    EXPECT_EQ(ClipboardHtml(GridOf(rows)),
              "<table>\n<tr><td>a b</td><td>&lt;&amp;&quot;&gt;</td></tr>\n"
              "<tr><td>x<br>y</td><td></td></tr>\n</table>\n");
    const std::vector<std::vector<std::string>> empty = {{"", "", ""}, {"", "", ""}};
    // All-empty cells still give their tabs and one line feed per row.
    EXPECT_EQ(ClipboardText(GridOf(empty)), "\t\t\n\t\t\n");
}

TEST(DelimitedText, SavedThroughATemporaryFile) {
    // The process id in the name keeps concurrent runs from sharing one file.
    const auto path =
        std::filesystem::temp_directory_path() / ("grid_" + std::to_string(::getpid()) + ".csv");
    const std::vector<std::vector<std::string>> rows = {{"R Square:", "0.5"}};
    SaveDelimitedFile(path.string(), GridOf(rows), ',');
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "\"R Square:\",0.5\n");
    // The file is removed after it is read, so no file is left behind.
    std::filesystem::remove(path);
}

// Grids held as rows of texts.
TEST(DelimitedField, QuotedOnlyWhenNeeded) {
    EXPECT_EQ(DelimitedField("R Square:", ','), "\"R Square:\"");
    EXPECT_EQ(DelimitedField("0.9876", ','), "0.9876");
    EXPECT_EQ(DelimitedField("0,9876", ';'), "0,9876");
    EXPECT_EQ(DelimitedField("0,9876", ','), "\"0,9876\"");
    EXPECT_EQ(DelimitedField("say \"hi\"", ','), "\"say \"\"hi\"\"\"");
    // A lone quote in mid-text forces quoting and is written twice.
    EXPECT_EQ(DelimitedField("a\"b", ','), "\"a\"\"b\"");
    EXPECT_EQ(DelimitedField("a\tb", '\t'), "\"a\tb\"");
    // Byte 0x1f is below 33, so it forces quoting on its own.
    EXPECT_EQ(DelimitedField("a\x1f", ','), "\"a\x1f\"");
    EXPECT_EQ(DelimitedField("x1\u00B7x2", ','), "x1\u00B7x2");  // bytes above 127 are no reason
    EXPECT_EQ(DelimitedField("", ','), "");
}

TEST(DelimitedText, OneLinePerRowEachEndingInALineFeed) {
    const GridRows rows = {{"RMSE", "Model"}, {"0.5", "y = a0 + a1 · x"}, {"", ""}};
    // The middle dot's bytes are above 127; only the spaces make the model text quoted.
    EXPECT_EQ(DelimitedText(rows, ','), "RMSE,Model\n0.5,\"y = a0 + a1 · x\"\n,\n");
    EXPECT_EQ(DelimitedText(rows, '\t'), "RMSE\tModel\n0.5\t\"y = a0 + a1 · x\"\n\t\n");
    // A grid with no rows gives empty text.
    EXPECT_EQ(DelimitedText(GridRows{}, ','), "");
}

TEST(CsvDelimiter, FollowsTheDecimalSeparator) {
    EXPECT_EQ(CsvDelimiter('.'), ',');
    EXPECT_EQ(CsvDelimiter(','), ';');
    // Like ExportDelimiter with false, except that an unknown separator gives no value instead of
    // '\0'.
    EXPECT_EQ(CsvDelimiter('\''), std::nullopt);
}

TEST(GridClipboard, TextAndHtml) {
    const GridRows rows = {{"a", "<b>", ""}, {"\"q\" & r", "two\nlines", "x"}};
    // Rows are taken directly, with the same tab-joined, unquoted form as the clipboard text of a
    // CellGrid.
    EXPECT_EQ(GridClipboardText(rows), "a\t<b>\t\n\"q\" & r\ttwo\nlines\tx\n");
    EXPECT_EQ(GridClipboardHtml(rows),
              "<table>\n<tr><td>a</td><td>&lt;b&gt;</td><td></td></tr>\n"
              "<tr><td>&quot;q&quot; &amp; r</td><td>two<br>lines</td><td>x</td></tr>\n"
              "</table>\n");
    EXPECT_EQ(GridClipboardText({{"", "", ""}, {"", "", ""}}), "\t\t\n\t\t\n");
}

}  // namespace
}  // namespace velmora
