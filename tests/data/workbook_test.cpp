#include "data/workbook.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

TEST(ParseNumber, WholeFieldMustBeANumber) {
    struct Case {
        const char* text;
        char sep;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.5", '.', true, 1.5},     {"-2", '.', true, -2},    {"+3e2", '.', true, 300},
        {" 4.25 ", '.', true, 4.25}, {".5", '.', true, 0.5},   {"5.", '.', true, 5},
        {"1,5", ',', true, 1.5},     {"1.5", ',', false, 0},   {"1,5", '.', false, 0},
        {"1e", '.', false, 0},       {"inf", '.', false, 0},   {"nan", '.', false, 0},
        {"0x10", '.', false, 0},     {"12abc", '.', false, 0}, {"", '.', false, 0},
        {"-", '.', false, 0},        {"1 000", '.', false, 0}, {"1e-400", '.', true, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(ParseNumber(c.text, c.sep, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v;
    ASSERT_TRUE(ParseNumber("1e400", '.', v));
    EXPECT_TRUE(std::isinf(v));
}

TEST(ReadDelimitedText, QuotingLineEndsAndBom) {
    const std::string csv =
        "\xEF\xBB\xBFname,\"x, y\",z\r\n"
        "1,\"2.5\",\"say \"\"hi\"\"\"\r"
        "3,4,\"multi\nline\"\n"
        ",5,\n";
    Workbook book = ReadDelimitedText(csv, ',', '.');
    const Worksheet& s = book.Sheets.at(0);
    EXPECT_EQ(s.LastUsedRow(), 3);
    EXPECT_EQ(s.LastUsedCol(), 2);
    EXPECT_EQ(s.CellText(0, 0), "name");
    EXPECT_EQ(s.CellText(0, 1), "x, y");
    EXPECT_EQ(s.CellAt(1, 1)->type, CellType::Number);
    EXPECT_EQ(s.NumericValue(1, 1), 2.5);
    EXPECT_EQ(s.CellText(1, 2), "say \"hi\"");
    EXPECT_EQ(s.CellText(2, 2), "multi\nline");
    const Cell* empty = s.CellAt(3, 0);
    EXPECT_TRUE(empty == nullptr || empty->type == CellType::Empty);
    EXPECT_TRUE(std::isnan(s.NumericValue(3, 0)));
    EXPECT_EQ(s.NumericValue(3, 1), 5);
}

TEST(ReadDelimitedText, SemicolonsWithDecimalComma) {
    Workbook book = ReadDelimitedText("a;b\n1,5;-2,25\n", ';', ',');
    const Worksheet& s = book.Sheets.at(0);
    EXPECT_EQ(s.NumericValue(1, 0), 1.5);
    EXPECT_EQ(s.NumericValue(1, 1), -2.25);
    EXPECT_EQ(s.CellText(1, 1), "-2,25");
}

TEST(Worksheet, InsertEmptyFirstRowAndWriteText) {
    Workbook book = ReadDelimitedText("1,2\n3,4\n", ',', '.');
    Worksheet& s = book.Sheets[0];
    double v;
    EXPECT_TRUE(s.ReadNumber(0, 1, v));
    s.InsertEmptyFirstRow();
    EXPECT_EQ(s.LastUsedRow(), 2);
    EXPECT_EQ(s.CellAt(0, 0), nullptr);
    s.WriteText(0, 0, "var1");
    EXPECT_EQ(s.CellText(0, 0), "var1");
    EXPECT_FALSE(s.ReadNumber(0, 0, v));
    EXPECT_EQ(s.NumericValue(1, 0), 1);
}

}  // namespace
}  // namespace velmora
