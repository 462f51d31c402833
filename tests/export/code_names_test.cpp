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
    EXPECT_EQ(py.Add("float"), "float_1");  // the conversion calls float(...)
    EXPECT_EQ(py.Add("lambda"), "lambda_1");
    EXPECT_EQ(py.Add("math"), "math_1");
    EXPECT_EQ(py.Add("Pi"), "Pi_1");  // the conversion rewrites pi in any letter case
    EXPECT_EQ(py.Add("__debug__"), "__debug___1");
    EXPECT_EQ(py.Add("X1"), "X1");
    EXPECT_EQ(py.Add("x1"), "x1");
}

// Names that compile in one mode and not in another, or only without a header's macros.
TEST(CodeNames, MacrosAndKeywordsOfSomeModes) {
    CodeNames c(CodeLanguage::C);
    const std::pair<const char*, const char*> cNames[] = {
        {"NAN", "NAN_1"},
        {"INFINITY", "INFINITY_1"},
        {"HUGE_VAL", "HUGE_VAL_1"},
        {"M_PI", "M_PI_1"},
        {"M_E", "M_E_1"},
        {"M_PI_2", "M_PI_2_1"},
        {"M_PIl", "M_PIl_1"},
        {"M_SQRT2f64", "M_SQRT2f64_1"},
        {"typeof", "typeof_1"},
        {"linux", "linux_1"},
        {"unix", "unix_1"},
        {"FP_NAN", "FP_NAN_1"},
        {"math_errhandling", "math_errhandling_1"},
        {"EXIT_SUCCESS", "EXIT_SUCCESS_1"},
        {"EOF", "EOF_1"},
        {"BUFSIZ", "BUFSIZ_1"},
        {"errno", "errno_1"},
        {"EDOM", "EDOM_1"},
        {"I", "I_1"},
        {"complex", "complex_1"},
        {"INT_MAX", "INT_MAX_1"},
        {"DBL_MAX", "DBL_MAX_1"},
        {"CHAR_BIT", "CHAR_BIT_1"},
        {"stdin", "stdin_1"},
        {"stdout", "stdout_1"},
        {"i", "i"},
        {"abs", "abs"},  // a function: a variable may hide it
        {"M_PIx", "M_PIx"},
        {"Nan", "Nan"},
        {"nan", "nan"},
        {"\u00C4B", "v_B"},
        {"_Bool", "v_Bool"},
        {"__x", "v__x"},
        {"\u00E4b", "_b"},
        {"1990", "_1990"},
    };
    for (const auto& [name, id] : cNames) EXPECT_EQ(c.Add(name), id) << name;

    CodeNames pascal(CodeLanguage::Pascal);
    const std::pair<const char*, const char*> pascalNames[] = {
        {"otherwise", "otherwise_1"}, {"Bitpacked", "Bitpacked_1"}, {"cppclass", "cppclass_1"},
        {"UNIV", "UNIV_1"},           {"return", "return_1"},       {"Real", "Real_1"},
        {"Double", "Double_1"},       {"EXTENDED", "EXTENDED_1"},   {"Single", "Single_1"},
        {"Comp", "Comp_1"},           {"Currency", "Currency_1"},   {"\u00C4B", "_B"},
    };
    for (const auto& [name, id] : pascalNames) EXPECT_EQ(pascal.Add(name), id) << name;
}

// Names that are no keywords but break a parameter list, a declaration one per line, or a
// program-level declaration beside the units in scope; and the constants of non-finite
// coefficients.
TEST(CodeNames, PascalDirectivesUnitsAndConstants) {
    CodeNames pascal(CodeLanguage::Pascal);
    for (const char* name :
         {"constref", "ConstRef", "external", "public",     "cvar",     "export",   "weakexternal",
          "math",     "Math",     "system",   "objpas",     "macpas",   "fpintres", "si_prc",
          "uuchar",   "iso7185",  "extpas",   "heaptrc",    "lnfodwrf", "lineinfo", "cmem",
          "NaN",      "nan",      "Infinity", "NegInfinity", "SysUtils", "Classes", "StrUtils",
          "DateUtils", "Types",   "TypInfo",  "Variants", "Crt",      "Dos",      "Windows",
          "Forms",    "Dialogs",  "Interfaces", "cthreads", "BaseUnix"}) {
        const std::string id = pascal.Add(name);
        EXPECT_NE(id, name) << name;
        EXPECT_EQ(id.substr(0, std::string(name).size()), name) << name;
    }
    EXPECT_EQ(CodeNames(CodeLanguage::Pascal).Add("deprecated"), "deprecated");

    // Python writes math.nan and math.inf, so these names read no constant.
    CodeNames py(CodeLanguage::Python);
    for (const char* name : {"nan", "inf", "NaN", "Infinity", "NAN"})
        EXPECT_EQ(py.Add(name), name) << name;
}

// Free Pascal takes identifiers of up to 127 characters; long column headers are cut and kept
// apart from each other without regard to letter case.
TEST(CodeNames, PascalIdentifiersFitTheirLimit) {
    const std::string question(200, 'q');
    CodeNames pascal(CodeLanguage::Pascal);
    EXPECT_EQ(pascal.Add(question), std::string(127, 'q'));
    EXPECT_EQ(pascal.Add(question + "?"), std::string(125, 'q') + "_1");
    EXPECT_EQ(pascal.Add(std::string(127, 'Q')), std::string(125, 'Q') + "_2");
    EXPECT_EQ(pascal.Add(std::string(125, 'q') + "_1"), std::string(125, 'q') + "_3");
    EXPECT_EQ(pascal.Add(std::string(126, 'q')), std::string(126, 'q'));
    EXPECT_EQ(pascal.Add(std::string(130, 'p') + "\u00E4"), std::string(127, 'p'));

    CodeNames c(CodeLanguage::C);
    EXPECT_EQ(c.Add(question), question);
    CodeNames py(CodeLanguage::Python);
    EXPECT_EQ(py.Add(question), question);
}

}  // namespace
}  // namespace velmora
