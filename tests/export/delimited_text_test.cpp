// Delimited grid files and the clipboard forms of a grid copy.
#include "export/delimited_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(DelimitedField, QuotedOnlyWhenNeeded) {
    EXPECT_EQ(DelimitedField("R Square:", ','), "\"R Square:\"");
    EXPECT_EQ(DelimitedField("0.9876", ','), "0.9876");
    EXPECT_EQ(DelimitedField("0,9876", ';'), "0,9876");
    EXPECT_EQ(DelimitedField("0,9876", ','), "\"0,9876\"");
    EXPECT_EQ(DelimitedField("say \"hi\"", ','), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(DelimitedField("a\"b", ','), "\"a\"\"b\"");
    EXPECT_EQ(DelimitedField("a\tb", '\t'), "\"a\tb\"");
    EXPECT_EQ(DelimitedField("a\x1f", ','), "\"a\x1f\"");
    EXPECT_EQ(DelimitedField("x1\u00B7x2", ','), "x1\u00B7x2");  // bytes above 127 are no reason
    EXPECT_EQ(DelimitedField("", ','), "");
}

TEST(DelimitedText, OneLinePerRowEachEndingInALineFeed) {
    const GridRows rows = {{"RMSE", "Model"}, {"0.5", "y = a0 + a1 · x"}, {"", ""}};
    EXPECT_EQ(DelimitedText(rows, ','), "RMSE,Model\n0.5,\"y = a0 + a1 · x\"\n,\n");
    EXPECT_EQ(DelimitedText(rows, '\t'), "RMSE\tModel\n0.5\t\"y = a0 + a1 · x\"\n\t\n");
    EXPECT_EQ(DelimitedText({}, ','), "");
}

TEST(CsvDelimiter, FollowsTheDecimalSeparator) {
    EXPECT_EQ(CsvDelimiter('.'), ',');
    EXPECT_EQ(CsvDelimiter(','), ';');
    EXPECT_EQ(CsvDelimiter('\''), std::nullopt);
}

TEST(GridClipboard, TextAndHtml) {
    const GridRows rows = {{"a", "<b>", ""}, {"\"q\" & r", "two\nlines", "x"}};
    EXPECT_EQ(GridClipboardText(rows), "a\t<b>\t\n\"q\" & r\ttwo\nlines\tx\n");
    EXPECT_EQ(GridClipboardHtml(rows),
              "<table>\n<tr><td>a</td><td>&lt;b&gt;</td><td></td></tr>\n"
              "<tr><td>&quot;q&quot; &amp; r</td><td>two<br>lines</td><td>x</td></tr>\n"
              "</table>\n");
    EXPECT_EQ(GridClipboardText({{"", "", ""}, {"", "", ""}}), "\t\t\n\t\t\n");
}

}  // namespace
}  // namespace velmora
