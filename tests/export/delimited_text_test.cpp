// Delimited grid files and the clipboard forms of a grid.
#include "export/delimited_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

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

TEST(DelimitedText, RowsAndDelimiters) {
    const std::vector<std::vector<std::string>> rows = {
        {"id", "y (predicted)"}, {"1", "2.5"}, {"", ""}};
    EXPECT_EQ(DelimitedText(GridOf(rows), ','), "id,\"y (predicted)\"\n1,2.5\n,\n");
    EXPECT_EQ(DelimitedText(GridOf(rows), '\t'), "id\t\"y (predicted)\"\n1\t2.5\n\t\n");
    EXPECT_EQ(ExportDelimiter(true, ','), '\t');
    EXPECT_EQ(ExportDelimiter(true, '.'), '\t');
    EXPECT_EQ(ExportDelimiter(false, ','), ';');
    EXPECT_EQ(ExportDelimiter(false, '.'), ',');
    EXPECT_EQ(ExportDelimiter(false, '\''), '\0');
}

TEST(Clipboard, TextAndHtml) {
    const std::vector<std::vector<std::string>> rows = {{"a b", "<&\">"}, {"x\ny", ""}};
    EXPECT_EQ(ClipboardText(GridOf(rows)), "a b\t<&\">\nx\ny\t\n");
    EXPECT_EQ(ClipboardHtml(GridOf(rows)),
              "<table>\n<tr><td>a b</td><td>&lt;&amp;&quot;&gt;</td></tr>\n"
              "<tr><td>x<br>y</td><td></td></tr>\n</table>\n");
    const std::vector<std::vector<std::string>> empty = {{"", "", ""}, {"", "", ""}};
    EXPECT_EQ(ClipboardText(GridOf(empty)), "\t\t\n\t\t\n");
}

TEST(DelimitedText, SavedThroughATemporaryFile) {
    const auto path =
        std::filesystem::temp_directory_path() / ("grid_" + std::to_string(::getpid()) + ".csv");
    const std::vector<std::vector<std::string>> rows = {{"R Square:", "0.5"}};
    SaveDelimitedFile(path.string(), GridOf(rows), ',');
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "\"R Square:\",0.5\n");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace velmora
