// The Python conversion of display-notation formulas.
#include "export/python_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Strips the fixed head that FormulaToPython writes for the name "y" with no inputs, so each case
// compares only the converted expression. EXPECT_EQ rather than ASSERT lets a wrong head be
// reported while the remainder is still compared.
std::string Body(const std::string& formula) {
    const std::string full = FormulaToPython("y", formula, {});
    const std::string head = "import math\ndef y():\n    return ";
    EXPECT_EQ(full.substr(0, head.size()), head);
    return full.substr(head.size());
}

TEST(FormulaToPython, WholeFunction) {
    EXPECT_EQ(FormulaToPython("y", "1.5+(-0.3)*x1^2+2*ln(x2)", {" x1", " x2"}),
              "import math\ndef y(x1,x2):\n    return 1.5+(-0.3)*x1**2+2*math.log(x2)");
    EXPECT_EQ(FormulaToPython("y", "1.5", {}), "import math\ndef y():\n    return 1.5");
    // Input names come with a leading space, and every space is dropped from the parameter, so "
    // my var" becomes "myvar".
    EXPECT_EQ(FormulaToPython("f", "x1", {" x1", " my var"}),
              "import math\ndef f(x1,myvar):\n    return x1");
    // Blanks and tabs around the formula are trimmed before conversion.
    EXPECT_EQ(FormulaToPython("y", " \t x1 \n", {}), "import math\ndef y():\n    return x1");
}

TEST(FormulaToPython, DisplayFormsOfTheBaseFunctions) {
    const std::pair<const char*, const char*> cases[] = {
        {"x1", "x1"},
        {"x1^2", "x1**2"},
        {"x1^-1", "x1**-1"},
        {"x1^-0.2", "math.pow(x1,-0.2)"},
        {"x1^(1/3)", "math.pow(x1,1/3)"},
        {"x1^(-1/2)", "math.pow(x1,-1/2)"},
        {"x1^0.05", "math.pow(x1,0.05)"},
        {"|x1|^(1/3)", "math.fabs(x1)**(1/3)"},
        {"|x1|^0.05", "math.fabs(x1)**0.05"},
        {"exp(x1)", "math.exp(x1)"},
        {"exp(x1)^-2", "math.exp(x1)**-2"},
        {"(1/7)^(x1)", "(1/7)**(x1)"},
        {"2^x1", "2**x1"},
        {"ln(x1)", "math.log(x1)"},
        {"(ln(x1))^2", "(math.log(x1))**2"},
        {"sin(x1)", "math.sin(x1)"},
        {"cos(x1)", "math.cos(x1)"},
        {"sinh(x1)", "math.sinh(x1)"},
        {"cosh(x1)", "math.cosh(x1)"},
        {"tanh(x1)", "math.tanh(x1)"},
        {"sin(x1)*sin(x1)", "math.sin(x1)*math.sin(x1)"},
        {"cos(x1)*cos(x1)", "math.cos(x1)*math.cos(x1)"},
        // Bare fractions are taken as written; the export puts them in parentheses first.
        {"x1^1/3", "x1**1/3"},
    };
    for (const auto& [display, python] : cases) EXPECT_EQ(Body(display), python) << display;
}

TEST(FormulaToPython, AbsoluteValueBars) {
    EXPECT_EQ(Body("|x|"), "math.fabs(x)");
    EXPECT_EQ(Body("2*|x1|^0.5+3*|x2|^0.5"), "2*math.fabs(x1)**0.5+3*math.fabs(x2)**0.5");
    // An unmatched bar is still replaced, but no closing parenthesis is added.
    EXPECT_EQ(Body("|x1"), "math.fabs(x1");  // unbalanced: returned as built
}

TEST(FormulaToPython, LetterCase) {
    EXPECT_EQ(Body("LN(x)+Exp(x)+ABS(x)"), "math.log(x)+math.exp(x)+math.fabs(x)");
    // LN, Exp, ABS, PI and Pi are converted in any letter case, while SIN is left exactly as
    // written.
    EXPECT_EQ(Body("SIN(x)"), "SIN(x)");
    EXPECT_EQ(Body("2*PI+Pi"), "2*math.pi+math.pi");
}

TEST(FormulaToPython, WholeIdentifiersOnly) {
    // Only whole identifiers are replaced: the "pi" inside "Spin" and "spin2" stays as it is.
    EXPECT_EQ(Body("Spin*pi+spin2"), "Spin*math.pi+spin2");
    // asin and acos have no conversion and pass through unchanged.
    EXPECT_EQ(Body("arctan(q)+asin(q)+acos(q)+sqrt(q)"),
              "math.atan(q)+asin(q)+acos(q)+math.sqrt(q)");
    EXPECT_EQ(Body("sqrtq+logq*cotq+frac_1+int2(q)"), "sqrtq+logq*cotq+frac_1+int2(q)");
    EXPECT_EQ(Body("myexp(q)+xln(q)+cosine(q)"), "myexp(q)+xln(q)+cosine(q)");
    EXPECT_EQ(Body("exp_1*ln_y_"), "exp_1*ln_y_");
    // Text that is already Python is not converted a second time.
    EXPECT_EQ(Body("math.sin(q)"), "math.sin(q)");
    EXPECT_EQ(Body("1.5E-6*pi2"), "1.5E-6*pi2");
}

TEST(FormulaToPython, CotangentIsBracketed) {
    // The cotangent is wrapped in its own parentheses. Without them, q/cot(q) would read as
    // q/1/math.tan(q), which is (q/1)/tan(q) instead of q·tan(q).
    EXPECT_EQ(Body("q/cot(q)"), "q/(1/math.tan(q))");
    EXPECT_EQ(Body("cot(q)^2"), "(1/math.tan(q))**2");
    EXPECT_EQ(Body("tanh(q)+cot(q)-2"), "math.tanh(q)+(1/math.tan(q))-2");
    // Each nested cot gets its own bracket, so the outer tangent's argument ends up in double
    // parentheses.
    EXPECT_EQ(Body("cot(cot(q*(1+q)))"), "(1/math.tan((1/math.tan(q*(1+q)))))");
    // A cotangent already written as (1/tan(q)) only has tan converted and gets no extra bracket.
    EXPECT_EQ(Body("(1/tan(q))+cot(2*q)"), "(1/math.tan(q))+(1/math.tan(2*q))");
}

// A float to a fractional power of a negative float is complex in Python; math.pow raises
// ValueError instead, as C's pow gives NaN. Whole exponents and bases that cannot be negative
// keep "**". The operands are those of "^" in the formula language: ** binds tighter than a sign
// on its left, looser than one on its right, and groups from the right.
TEST(FormulaToPython, PowersThatCouldBeComplex) {
    // "^" groups from the right. In q^2^0.5 the exponent 2^0.5 has a positive literal base, so it
    // keeps "**" inside math.pow. In 2^q^0.5 the base 2 keeps "**" while q^0.5 becomes math.pow.
    const std::pair<const char*, const char*> cases[] = {
        {"q^0.5", "math.pow(q,0.5)"},
        {"(q)^(1/3)", "math.pow(q,1/3)"},
        {"q^q", "math.pow(q,q)"},
        {"-q^0.5", "-math.pow(q,0.5)"},
        {"2*q^-0.5/3", "2*math.pow(q,-0.5)/3"},
        {"q^2^0.5", "math.pow(q,2**0.5)"},
        {"2^q^0.5", "2**math.pow(q,0.5)"},
        {"(q+1)^(q-1)*3", "math.pow(q+1,q-1)*3"},
        {"sin(q)^0.5", "math.pow(math.sin(q),0.5)"},
        {"sqrt(q^1.5)", "math.sqrt(math.pow(q,1.5))"},
        {"cot(q)^0.5", "math.pow(1/math.tan(q),0.5)"},
        {"sqr(q)^0.5", "math.pow((q)*(q),0.5)"},
        {"frac(q)^q", "math.pow(math.fmod(q,1),q)"},
        {"q ^ 0.5 + 1", "math.pow(q,0.5) + 1"},
        {"q^2.0-q^-1.0+q^(3)", "q**2.0-q**-1.0+q**(3)"},
        {"|q|^0.5+exp(q)^0.5+(1/7)^q+10.0^q+2.5e1^q",
         "math.fabs(q)**0.5+math.exp(q)**0.5+"
         "(1/7)**q+10.0**q+2.5e1**q"},
        {"(1-q)^0.5", "math.pow(1-q,0.5)"},
        {"q^(1/3", "q**(1/3"},  // unbalanced: left as it is
        {"|q^0.5", "math.fabs(q**0.5"},
    };
    for (const auto& [formula, python] : cases) EXPECT_EQ(Body(formula), python) << formula;
}

// Every function of the formula language has a Python spelling of the same value.
TEST(FormulaToPython, FunctionsOfTheFormulaLanguage) {
    // sqr repeats its argument, so every nesting level doubles the copies: sqr(sqr(q)) holds q
    // four times. The outer parentheses make a leading minus or a following power act on the whole
    // product.
    const std::pair<const char*, const char*> cases[] = {
        {"sqrt(q)", "math.sqrt(q)"},
        {"log(q)", "math.log10(q)"},
        {"arctan(q)", "math.atan(q)"},
        {"tan(q)", "math.tan(q)"},
        {"sqr(q)", "((q)*(q))"},
        {"sqr(q)^3", "((q)*(q))**3"},
        {"-sqr(q+1)", "-((q+1)*(q+1))"},
        {"sqr(sqr(q))", "((((q)*(q)))*(((q)*(q))))"},
        {"frac(q)", "math.fmod(q,1)"},
        {"frac(q*(1+q))^2", "math.fmod(q*(1+q),1)**2"},
        {"trunc(q)", "float(math.trunc(q))"},
        {"int(q)", "float(math.trunc(q))"},
        {"round(q)", "float(round(q))"},
        {"trunc(q)^2/round(q)", "float(math.trunc(q))**2/float(round(q))"},
        {"2*sqr(cot(q))+frac(round(q))",
         "2*(((1/math.tan(q)))*((1/math.tan(q))))+math.fmod(float(round(q)),1)"},
    };
    // trunc and int both map to float(math.trunc(...)), and round maps to float(round(...)). The
    // float() keeps the result a float, as the formula language's values are.
    for (const auto& [formula, python] : cases) EXPECT_EQ(Body(formula), python) << formula;
}

// Python reads 7 as an integer and 007 not at all; the formula language reads both as doubles.
TEST(PythonFloatLiterals, EveryNumberBecomesAFloat) {
    // Integer literals gain ".0" and lose their leading zeros; a literal with a point or an
    // exponent keeps its form, minus the zeros. Digits inside identifiers such as x2e3 or q_10 are
    // not touched. As floats, 10.0^20.0+1.0 rounds back to 1e20, so the bracket is 0.0 as the
    // engine computes it, where Python integers would give 1. "^" is not translated here.
    const std::pair<const char*, const char*> cases[] = {
        {"q*007", "q*7.0"},
        {"q+01", "q+1.0"},
        {"q+(10^20+1-10^20)", "q+(10.0^20.0+1.0-10.0^20.0)"},
        {"0", "0.0"},
        {"000", "0.0"},
        {"00.50", "0.50"},
        {".5*q", ".5*q"},
        {"2.*q", "2.*q"},
        {"1e3+2E-3+007e+1", "1e3+2E-3+7e+1"},
        {"x1*x2e3+q_10", "x1*x2e3+q_10"},
        {"sqrt(q)^-2", "sqrt(q)^-2.0"},
        {"", ""},
    };
    for (const auto& [formula, python] : cases)
        EXPECT_EQ(PythonFloatLiterals(formula), python) << formula;
}

}  // namespace
}  // namespace velmora
