// Identifiers for exported code.
#include "export/code_names.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(IdentifierText, OtherCharactersBecomeUnderscores) {
    const std::pair<const char*, const char*> cases[] = {
        {"x1", "x1"},
        {"ln(y)", "ln_y_"},
        {"1990", "_1990"},
        {"unit price", "unit_price"},
        {"a-b/c", "a_b_c"},
        {"Gr\u00F6\u00DFe", "Gr__e"},  // one '_' per character, not per byte
        {"", "_"},
        {"_x", "_x"},
        {"(x1*x2)", "_x1_x2_"},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(IdentifierText(name), id) << name;
}

TEST(CodeNames, CollisionsGetASuffix) {
    CodeNames c(CodeLanguage::C);
    EXPECT_EQ(c.Add("a b"), "a_b");
    EXPECT_EQ(c.Add("a_b"), "a_b_1");
    EXPECT_EQ(c.Add("a-b"), "a_b_2");
    EXPECT_EQ(c.Add("A_b"), "A_b");  // C tells the letter case apart
    EXPECT_EQ(c.Add("y"), "y");
    EXPECT_EQ(c.Add("y"), "y_1");
}

TEST(CodeNames, ReservedWordsAndCalledFunctions) {
    CodeNames c(CodeLanguage::C);
    EXPECT_EQ(c.Add("pow"), "pow_1");
    EXPECT_EQ(c.Add("double"), "double_1");
    EXPECT_EQ(c.Add("Pow"), "Pow");

    CodeNames pascal(CodeLanguage::Pascal);
    EXPECT_EQ(pascal.Add("Begin"), "Begin_1");
    EXPECT_EQ(pascal.Add("POWER"), "POWER_1");
    EXPECT_EQ(pascal.Add("X1"), "X1");
    EXPECT_EQ(pascal.Add("x1"), "x1_1");  // Pascal ignores the letter case

    CodeNames py(CodeLanguage::Python);
    EXPECT_EQ(py.Add("lambda"), "lambda_1");
    EXPECT_EQ(py.Add("math"), "math_1");
    EXPECT_EQ(py.Add("Pi"), "Pi_1");  // the conversion rewrites pi in any letter case
    EXPECT_EQ(py.Add("X1"), "X1");
    EXPECT_EQ(py.Add("x1"), "x1");
}

}  // namespace
}  // namespace velmora
