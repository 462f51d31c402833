// The Pascal and C/C++ texts of the base functions: the documented examples and edge cases, and
// for every code of every family both texts read back by a separate expression parser and
// compared with the catalogue's value.
#include "export/base_func_notation.h"

#include <gtest/gtest.h>
#include <muParser.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <regex>
#include <string>

namespace velmora {
namespace {

// NaN and infinity are used as varMin values to show they take the plain form.
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kInf = std::numeric_limits<Real>::infinity();

// option selects the family and code the row within it; a null plain means the form for varMin >=
// 0 is the same as below.
struct Example {
    int32_t option, code;
    const char* below;  // varMin = -1, as the copy commands pass it
    const char* plain;  // varMin >= 0, where it differs
};

// Families 0 and 1 put a blank after the comma, 2..5 do not, and a constant-base row such as
// power(1/7,x1) has none in any family.
const Example kPascal[] = {
    {0, -16, "power(exp(x1), -2)", nullptr},
    {0, -9, "power(exp(x1), 1)", nullptr},
    {0, -6, "power(1/7,x1)", nullptr},
    {0, 0, "x1", nullptr},
    {0, 1, "power(x1, 2)", nullptr},
    {0, 6, "power(abs(x1), 1/3)", "power(x1, 1/3)"},
    {0, 10, "power(abs(x1), 0.05)", "power(x1, 0.05)"},
    {0, 80, "power(ln(x1), 1)", nullptr},
    {0, 88, "power(x1, -1/2)", nullptr},
    {0, 94, "1/x1", nullptr},
    {0, 105, "power(x1, -0.2)", nullptr},
    {1, -16, "power(x1, 42)", nullptr},
    {1, 20, "power(abs(x1), 1/3)", "power(x1, 1/3)"},
    {1, 59, "power(x1, -1)", nullptr},
    {1, 85, "power(x1, -6/4)", nullptr},
    {1, 106, "power(x1, -6/9)", nullptr},
    {1, 109, "power(x1, -8/9)", nullptr},
    {1, 112, "power(x1, -8/9)", nullptr},
    {2, -16, "power(2,x1)", nullptr},
    {2, -15, "power(exp(x1),-4)", nullptr},
    {2, 16, "power(abs(x1),1/3)", "power(x1,1/3)"},
    {2, 147, "power(abs(x1),2)", "power(x1,2)"},
    {2, 227, "power(ln(x1),1)", nullptr},
    {2, 240, "1/x1", nullptr},
    {2, 361, "power(x1,-5.95)", nullptr},
    {3, -16, "power(2,x1)", nullptr},
    {3, 19, "sin(x1)", nullptr},
    {3, 20, "cos(x1)", nullptr},
    {3, 21, "sinh(x1)", nullptr},
    {3, 22, "cosh(x1)", nullptr},
    {3, 23, "sin(x1)*sin(x1)", nullptr},
    {3, 24, "cos(x1)*cos(x1)", nullptr},
    {3, 25, "tanh(x1)", nullptr},
    {4, -16, "power(x1,42)", nullptr},
    {4, 227, "power(x1,-12)", nullptr},
    {4, 240, "1/x1", nullptr},
    {5, 3, "power(abs(x1),1/3)", "power(x1,1/3)"},
    {5, 4, "power(abs(x1),2/3)", "power(x1,2/3)"},
    {5, 169, "1/x1", nullptr},
    {5, 235, "power(x1,-3.5)", nullptr},
};

// In C, fractions carry ".0" so that, for example, 1/3 is a real division and not an integer one
// giving 0.
const Example kC[] = {
    {0, -16, "pow(exp(x1), -2)", nullptr},
    {0, -9, "pow(exp(x1), 1)", nullptr},
    {0, 0, "x1", nullptr},
    {0, 1, "pow(x1, 2)", nullptr},
    {0, 10, "pow(fabs(x1), 0.05)", "pow(x1, 0.05)"},
    {0, 80, "pow(log(x1), 1)", nullptr},
    {0, 94, "1/x1", nullptr},
    {0, 105, "pow(x1, -0.2)", nullptr},
    {1, -16, "pow(x1, 42)", nullptr},
    {1, 59, "pow(x1, -1)", nullptr},
    {2, -16, "pow(2,x1)", nullptr},
    {2, -15, "pow(exp(x1),-4)", nullptr},
    {2, 147, "pow(fabs(x1),2)", "pow(x1,2)"},
    {2, 227, "pow(log(x1),1)", nullptr},
    {2, 361, "pow(x1,-5.95)", nullptr},
    {3, 23, "sin(x1)*sin(x1)", nullptr},
    {3, 25, "tanh(x1)", nullptr},
    {4, 227, "pow(x1,-12)", nullptr},
    {5, 235, "pow(x1,-3.5)", nullptr},
    // Fractions as real divisions, sign, numerator and denominator kept.
    {0, 6, "pow(fabs(x1), 1.0/3)", "pow(x1, 1.0/3)"},
    {0, -6, "pow(1.0/7,x1)", nullptr},
    {0, 88, "pow(x1, -1.0/2)", nullptr},
    {1, 85, "pow(x1, -6.0/4)", nullptr},
    {5, 3, "pow(fabs(x1),1.0/3)", "pow(x1,1.0/3)"},
};

// Each example is checked at varMin -1, which gives the abs form, and at 0, which gives the plain
// form.
TEST(BaseFuncPascalText, Examples) {
    for (const Example& e : kPascal) {
        SCOPED_TRACE(testing::Message() << "family " << e.option << " code " << e.code);
        EXPECT_EQ(BaseFuncPascalText(e.option, e.code, "x1", -1), e.below);
        EXPECT_EQ(BaseFuncPascalText(e.option, e.code, "x1", 0), e.plain ? e.plain : e.below);
    }
}

TEST(BaseFuncCText, Examples) {
    for (const Example& e : kC) {
        SCOPED_TRACE(testing::Message() << "family " << e.option << " code " << e.code);
        EXPECT_EQ(BaseFuncCText(e.option, e.code, "x1", -1), e.below);
        EXPECT_EQ(BaseFuncCText(e.option, e.code, "x1", 0), e.plain ? e.plain : e.below);
    }
}

// NaN, -0 and 0 are expected to give the plain form; NaN compares false, and -0.0 < 0 is false as
// well.
TEST(BaseFuncSourceText, AbsFormOnlyBelowZero) {
    for (Real min : {kNaN, -0.0L, 0.0L, 1e-300L, kInf}) {
        EXPECT_EQ(BaseFuncPascalText(0, 6, "x1", min), "power(x1, 1/3)");
        EXPECT_EQ(BaseFuncCText(0, 6, "x1", min), "pow(x1, 1.0/3)");
    }
    for (Real min : {-1e-300L, -1.0L, -kInf}) {
        EXPECT_EQ(BaseFuncPascalText(0, 6, "x1", min), "power(abs(x1), 1/3)");
        EXPECT_EQ(BaseFuncCText(0, 6, "x1", min), "pow(fabs(x1), 1.0/3)");
    }
}

TEST(BaseFuncSourceText, NamesOptionSixAndOutsideCodes) {
    // An empty name is inserted as is, so code 0 gives an empty text and code 1 gives "power(,
    // 2)"; a name with a blank is not quoted either.
    EXPECT_EQ(BaseFuncPascalText(0, 0, "", -1), "");
    EXPECT_EQ(BaseFuncPascalText(0, 1, "", -1), "power(, 2)");
    EXPECT_EQ(BaseFuncPascalText(0, 1, "my var", -1), "power(my var, 2)");
    EXPECT_EQ(BaseFuncCText(0, 1, "my var", -1), "pow(my var, 2)");
    EXPECT_EQ(BaseFuncPascalText(2, 0, "Temp", -1), "Temp");
    for (int32_t k : {0, 1, 5, 10}) {
        EXPECT_EQ(BaseFuncPascalText(6, k, "x1", -1), "");
        EXPECT_EQ(BaseFuncCText(6, k, "x1", -1), "");
    }
    for (auto [option, k] :
         {std::pair{0, -17}, {0, 125}, {1, 113}, {2, 362}, {5, -1}, {5, 236}, {-1, 0}, {7, 0}}) {
        EXPECT_EQ(BaseFuncPascalText(option, k, "x1", -1), "");
        EXPECT_EQ(BaseFuncCText(option, k, "x1", -1), "");
    }
    // The session overloads read the option in force.
    auto s = std::make_unique<Session>();
    // The session overloads take the family from SearchOption.
    s->Settings.SearchOption = 3;
    EXPECT_EQ(BaseFuncPascalText(*s, 19, "x1", -1), "sin(x1)");
    EXPECT_EQ(BaseFuncCText(*s, 16, "x1", -1), "pow(fabs(x1),1.0/3)");
    s->Settings.SearchOption = 6;
    EXPECT_EQ(BaseFuncCText(*s, 0, "x1", -1), "");
}

TEST(BaseFuncSourceText, Separators) {
    // A blank after the comma in families 0 and 1, none in 2..5, never before a base's name.
    for (int32_t option = 0; option <= 5; ++option) {
        // Each family table gives its code range first..last, absLast and the row for a code.
        const FamilyTable* t = FamilyRows(option);
        for (int32_t k = t->first; k <= t->last; ++k) {
            const std::string p = BaseFuncPascalText(option, k, "x1", -1);
            const std::string c = BaseFuncCText(option, k, "x1", -1);
            for (const std::string& text : {p, c}) {
                const size_t comma = text.find(',');
                if (comma == std::string::npos) continue;
                // A constant-base row puts the variable after the comma, so no blank follows it.
                const bool base = t->row(k)->kind == BaseFuncKind::ConstBase;
                EXPECT_EQ(text[comma + 1] == ' ', option <= 1 && !base) << text;
            }
        }
    }
    EXPECT_EQ(BaseFuncPascalText(0, -6, "x1", -1), "power(1/7,x1)");
}

// C and Pascal differ only in pow/fabs/log against power/abs/ln and in how fractions are
// written; and in C no "/" divides two whole-number literals.
TEST(BaseFuncSourceText, CIsPascalWithCNames) {
    // Captures the two whole numbers around ".0/", so "1.0/3" turns back into "1/3".
    const std::regex realFraction(R"((\d+)\.0/(\d+))");
    // Matches a whole number over a whole number not preceded by a word character or a dot, so
    // "1.0/3" and "1/x1" pass but "1/3" does not.
    const std::regex wholeByWhole(R"((^|[^\w.])\d+/\d+)");
    for (int32_t option = 0; option <= 5; ++option) {
        const FamilyTable* t = FamilyRows(option);
        for (int32_t k = t->first; k <= t->last; ++k) {
            for (Real min : {-1.0L, 1.0L}) {
                const std::string c = BaseFuncCText(option, k, "x1", min);
                const std::string pascal = BaseFuncPascalText(option, k, "x1", min);
                EXPECT_FALSE(std::regex_search(c, wholeByWhole)) << c;
                // The C text is turned back into Pascal; \b keeps, for example, "pow(" from
                // matching inside a longer name. "pow(fabs(x1), 1.0/3)" becomes "power(abs(x1),
                // 1/3)".
                std::string back = std::regex_replace(c, realFraction, "$1/$2");
                back = std::regex_replace(back, std::regex(R"(\bfabs\()"), "abs(");
                back = std::regex_replace(back, std::regex(R"(\bpow\()"), "power(");
                back = std::regex_replace(back, std::regex(R"(\blog\()"), "ln(");
                EXPECT_EQ(back, pascal) << option << " " << k;
            }
        }
    }
    // Codes 109 and 112 of family 1 give the same text in both notations.
    EXPECT_EQ(BaseFuncCText(1, 109, "x1", -1), BaseFuncCText(1, 112, "x1", -1));
    EXPECT_EQ(BaseFuncPascalText(1, 109, "x1", -1), BaseFuncPascalText(1, 112, "x1", -1));
}

// ---- Reading the texts back with muparser ----

double Pow(double b, double e) { return std::pow(b, e); }
// std::pow, fabs and log are overloaded, so plain wrappers give muparser a single double function
// to register.
double Fabs(double v) { return std::fabs(v); }
double Log(double v) { return std::log(v); }

// One parser per notation, with the routines that notation calls; everything else (sin, cos,
// sinh, cosh, tanh, exp, abs, ln) is muparser's own.
class Reader {
  public:
    // The parser keeps the address of x_, and Eval changes that variable.
    explicit Reader(SourceNotation n) {
        parser_.DefineVar("x1", &x_);
        if (n == SourceNotation::Pascal) {
            parser_.DefineFun("power", Pow);
        } else {
            parser_.DefineFun("pow", Pow);
            parser_.DefineFun("fabs", Fabs);
            parser_.DefineFun("log", Log);  // natural, whatever muparser's own log is
        }
    }
    // The expression is set again on every call; a parse or evaluation error throws
    // mu::Parser::exception_type.
    double Eval(const std::string& text, double x) {
        x_ = x;
        parser_.SetExpr(text);
        return parser_.Eval();
    }

  private:
    mu::Parser parser_;
    double x_ = 0;
};

// NaN agrees only with NaN, an infinity only with the same infinity, and anything else within
// 1e-13 relative with a 1e-300 floor, so for b = 2 the allowed gap is about 2e-13.
bool Agree(double a, Real b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::fabs(static_cast<Real>(a) - b) <= 1e-13L * std::fabs(b) + 1e-300L;
}

// Every code of families 0..5 is read in both notations at two minima and up to five x values.
TEST(BaseFuncSourceText, EveryCodeReadsBackAsTheCatalogueValue) {
    Reader pascal(SourceNotation::Pascal), c(SourceNotation::C);
    int checked = 0;
    for (int32_t option = 0; option <= 5; ++option) {
        auto s = std::make_unique<Session>();
        s->Settings.SearchOption = option;
        const FamilyTable* t = FamilyRows(option);
        for (int32_t k = t->first; k <= t->last; ++k) {
            // The copy commands' abs forms, and the plain forms of a positive column.
            for (Real min : {-1.0L, 1.0L}) {
                const std::string pt = BaseFuncPascalText(option, k, "x1", min);
                const std::string ct = BaseFuncCText(option, k, "x1", min);
                for (double x : {0.37, 1.9, 7.3, -0.8, -3.6}) {
                    // Below zero only where the range rule lets a column of either sign go.
                    if (x < 0 && (k > t->absLast || min > 0)) continue;
                    SCOPED_TRACE(testing::Message() << "family " << option << " code " << k << " x "
                                                    << x << ": " << pt << " / " << ct);
                    // The catalogue's own value for this family, code and x is the reference.
                    const Real want = BaseFuncValue(*s, k, x);
                    double gotP = 0, gotC = 0;
                    try {
                        gotP = pascal.Eval(pt, x);
                        gotC = c.Eval(ct, x);
                    } catch (const mu::Parser::exception_type& e) {
                        ADD_FAILURE() << e.GetMsg();
                        continue;
                    }
                    EXPECT_TRUE(Agree(gotP, want)) << gotP << " vs " << static_cast<double>(want);
                    EXPECT_TRUE(Agree(gotC, want)) << gotC << " vs " << static_cast<double>(want);
                    ++checked;
                }
            }
        }
    }
    // The floor on checked guards against the loops quietly skipping most cases.
    EXPECT_GT(checked, 5000);
}

// The documented values of fraction rows, read as C.
TEST(BaseFuncCText, FractionsEvaluateToTheRealQuotient) {
    Reader c(SourceNotation::C);
    // Cube root of 8 is 2.
    EXPECT_NEAR(c.Eval(BaseFuncCText(0, 6, "x1", -1), 8), 2, 1e-15);
    // (1/7)^1 is 1/7, so the fraction must not collapse to 0.
    EXPECT_NEAR(c.Eval(BaseFuncCText(0, -6, "x1", -1), 1), 1.0 / 7, 1e-17);
    // 4^(-1/2) = 0.5.
    EXPECT_NEAR(c.Eval(BaseFuncCText(0, 88, "x1", -1), 4), 0.5, 1e-16);
    // 4^(-6/4) = 4^-1.5 = 1/8 = 0.125.
    EXPECT_NEAR(c.Eval(BaseFuncCText(1, 85, "x1", -1), 4), 0.125, 1e-16);
}

}  // namespace
}  // namespace velmora
