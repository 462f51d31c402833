// The texts of the equation copy commands, built from listed models.
#include "export/equation_export.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "export_session.h"
#include "search/model_selection.h"

namespace velmora {
namespace {

using export_test::Factor;
using export_test::FitAndList;
using export_test::LoadCsv;
using export_test::SetModel;

const char* kData =
    "y,x1,x2,x10,1990,unit price,ln(y)\n"
    "3.1,0.5,-1.5,2,7,1.5,1\n"
    "4.2,1.0,-0.5,3,9,2.5,2\n"
    "5.0,1.5,0.5,5,8,3.5,4\n"
    "7.3,2.0,1.5,4,6,4.5,3\n"
    "9.9,2.5,2.5,7,5,5.5,7\n"
    "12.5,3.0,3.5,6,4,6.5,5\n"
    "15.2,3.5,4.5,9,2,7.5,8\n"
    "19.0,4.0,5.5,8,3,8.5,6\n";

class EquationText : public ::testing::Test {
  protected:
    std::string Text(int32_t m, EquationNotation n) { return ExportEquation(s, m, n).text; }
    // Coefficients set by hand, as the documented examples give them.
    void SetCoefs(std::initializer_list<Real> coefs) {
        size_t k = static_cast<size_t>(s.Model.FirstCoef);
        for (Real a : coefs) s.Model.Coef[k++] = a;
    }

    Session s;
    ThreadPool pool{1};
};

TEST_F(EquationText, TheFourNotations) {
    LoadCsv(s, kData, "y", {"x1", "x2"});
    SetModel(s, {{{"x1", 1}}, {{"x1", 0}, {"x2", 0}}});
    const int32_t m = FitAndList(s, pool);
    SetCoefs({1.5L, 2, -0.5L});
    EXPECT_EQ(Text(m, EquationNotation::Display),
              "y = 1.5 + 2 \u00B7 x1^2 +  (-0.5) \u00B7 x1 \u00B7 x2");
    EXPECT_EQ(Text(m, EquationNotation::Python),
              "import math\ndef y(x1,x2):\n    return 1.5+2*x1**2+(-0.5)*x1*x2");
    EXPECT_EQ(Text(m, EquationNotation::C), "y=1.5 + 2 * pow(x1, 2) +  (-0.5) * x1 * x2;");
    EXPECT_EQ(Text(m, EquationNotation::Pascal), "y:=1.5 + 2 * power(x1, 2) +  (-0.5) * x1 * x2;");

    // A comma as decimal separator: the display copy follows it, source code never does (C
    // would read "1,5 + ..." as the comma operator, Python as a tuple).
    s.App.DecimalSep = ',';
    EXPECT_EQ(Text(m, EquationNotation::Display),
              "y = 1,5 + 2 \u00B7 x1^2 +  (-0,5) \u00B7 x1 \u00B7 x2");
    EXPECT_EQ(Text(m, EquationNotation::Python),
              "import math\ndef y(x1,x2):\n    return 1.5+2*x1**2+(-0.5)*x1*x2");
    EXPECT_EQ(Text(m, EquationNotation::C), "y=1.5 + 2 * pow(x1, 2) +  (-0.5) * x1 * x2;");
    EXPECT_EQ(Text(m, EquationNotation::Pascal), "y:=1.5 + 2 * power(x1, 2) +  (-0.5) * x1 * x2;");
}

TEST_F(EquationText, WithoutA0AndWithA0Only) {
    LoadCsv(s, kData, "y", {"x1", "x2"});
    SetModel(s, {{{"x1", 0}}}, /*noA0=*/true);
    int32_t m = FitAndList(s, pool);
    SetCoefs({-2.5L});
    EXPECT_EQ(Text(m, EquationNotation::Display), "y =  (-2.5) \u00B7 x1");
    EXPECT_EQ(Text(m, EquationNotation::Python), "import math\ndef y(x1):\n    return (-2.5)*x1");
    EXPECT_EQ(Text(m, EquationNotation::C), "y= (-2.5) * x1;");
    EXPECT_EQ(Text(m, EquationNotation::Pascal), "y:= (-2.5) * x1;");

    SetModel(s, {});
    m = FitAndList(s, pool);
    SetCoefs({1.5L});
    EXPECT_EQ(Text(m, EquationNotation::Display), "y = 1.5");
    EXPECT_EQ(Text(m, EquationNotation::Python), "import math\ndef y():\n    return 1.5");
    EXPECT_EQ(Text(m, EquationNotation::C), "y=1.5;");
    EXPECT_EQ(Text(m, EquationNotation::Pascal), "y:=1.5;");
}

TEST_F(EquationText, NamesThatAreNoIdentifiers) {
    LoadCsv(s, kData, "y", {"x1", "x10", "1990", "unit price"}, {.logLinear = true});
    SetModel(s, {{{"1990", 1}}, {{"unit price", 0}, {"x10", 0}}});
    const int32_t m = FitAndList(s, pool);
    SetCoefs({1, 2, 3});
    EXPECT_EQ(Text(m, EquationNotation::Display),
              "ln(y) = 1 + 2 \u00B7 1990^2 + 3 \u00B7 unit price \u00B7 x10");
    // A numeric name never becomes a constant, and x1 (unused, a prefix of x10) is no argument.
    EXPECT_EQ(Text(m, EquationNotation::C), "ln_y_=1 + 2 * pow(_1990, 2) + 3 * unit_price * x10;");
    EXPECT_EQ(Text(m, EquationNotation::Pascal),
              "ln_y_:=1 + 2 * power(_1990, 2) + 3 * unit_price * x10;");
    EXPECT_EQ(Text(m, EquationNotation::Python),
              "import math\ndef ln_y_(x10,_1990,unit_price):\n"
              "    return 1+2*_1990**2+3*unit_price*x10");
}

TEST_F(EquationText, YNameCollidingWithAColumnName) {
    LoadCsv(s, kData, "ln(y)", {"x1", "y"}, {.logLinear = true});  // Y is "ln(ln(y))"
    SetModel(s, {{{"y", 0}}});
    const int32_t m = FitAndList(s, pool);
    SetCoefs({1, 2});
    EXPECT_EQ(Text(m, EquationNotation::C), "ln_ln_y__=1 + 2 * y;");
    LoadCsv(s, "ln_y_,ln(y),x\n1,2,3\n2,3,5\n3,5,4\n4,4,8\n", "ln_y_", {"x"}, {.logLinear = true});
    SetModel(s, {{{"x", 0}}});
    const auto e = ExportEquation(s, FitAndList(s, pool), EquationNotation::Pascal);
    EXPECT_EQ(e.resultName, "ln_ln_y__");
}

TEST_F(EquationText, PythonArgumentsAreThePredictorsTheBodyReads) {
    LoadCsv(s, kData, "y", {"x1", "x2", "x10"});
    // ln(x10) and |x2|^0.5: the names sit inside a function's parentheses and bars.
    SetModel(s, {{{"x10", 80}}, {{"x2", 10}}});
    const int32_t m = FitAndList(s, pool);
    SetCoefs({1, 2, 3});
    EXPECT_EQ(Text(m, EquationNotation::Display), "y = 1 + 2 \u00B7 ln(x10) + 3 \u00B7 |x2|^0.05");
    EXPECT_EQ(Text(m, EquationNotation::Python),
              "import math\ndef y(x2,x10):\n    return 1+2*math.log(x10)+3*math.fabs(x2)**0.05");
    const auto e = ExportEquation(s, m, EquationNotation::Python);
    ASSERT_EQ(e.inputs.size(), 2u);
    EXPECT_EQ(e.inputs[0].second, "x2");
    EXPECT_EQ(e.inputs[1].second, "x10");
}

// The display text shows the bars only on a column with negative values; the code always takes
// |x|, as the program does, since it may be called with any value.
TEST_F(EquationText, AbsoluteFormsFollowTheColumnSignInDisplayOnly) {
    LoadCsv(s, kData, "y", {"x1", "x2"});
    SetModel(s, {{{"x1", 26}}, {{"x2", 26}}});  // family 0 code 26: |x|^(1/2)
    const int32_t m = FitAndList(s, pool);
    SetCoefs({1, 2, 3});
    EXPECT_EQ(Text(m, EquationNotation::Display),
              "y = 1 + 2 \u00B7 x1^(1/2) + 3 \u00B7 |x2|^(1/2)");
    EXPECT_EQ(
        Text(m, EquationNotation::Python),
        "import math\ndef y(x1,x2):\n    return 1+2*math.fabs(x1)**(1/2)+3*math.fabs(x2)**(1/2)");
    EXPECT_EQ(Text(m, EquationNotation::C),
              "y=1 + 2 * pow(fabs(x1), 1.0/2) + 3 * pow(fabs(x2), 1.0/2);");
    EXPECT_EQ(Text(m, EquationNotation::Pascal),
              "y:=1 + 2 * power(abs(x1), 1/2) + 3 * power(abs(x2), 1/2);");
}

TEST_F(EquationText, BareFractionExponentsGetParenthesesInPython) {
    LoadCsv(s, kData, "y", {"x1", "x2"}, {.option = 1});
    SetModel(s, {{{"x1", 20}}, {{"x2", 74 - 0}}});  // |x|^1/3 and, on x2, x^-1/2
    const int32_t m = FitAndList(s, pool);
    SetCoefs({1, 2, 3});
    EXPECT_EQ(Text(m, EquationNotation::Display), "y = 1 + 2 \u00B7 x1^1/3 + 3 \u00B7 x2^-1/2");
    EXPECT_EQ(
        Text(m, EquationNotation::Python),
        "import math\ndef y(x1,x2):\n    return 1+2*math.fabs(x1)**(1/3)+3*math.pow(x2,-1/2)");
}

// A coefficient that is not a number or infinite is written so that each language computes with
// it, and never as a name a variable could have; the display text keeps the program's own.
TEST_F(EquationText, NonFiniteCoefficients) {
    LoadCsv(s, kData, "y", {"x1", "x2"});
    SetModel(s, {{{"x1", 1}}, {{"x2", 0}}, {{"x1", 0}}});
    const int32_t m = FitAndList(s, pool);
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    const Real inf = std::numeric_limits<Real>::infinity();
    SetCoefs({nan, inf, -inf, 2});
    EXPECT_EQ(Text(m, EquationNotation::Display),
              "y =  (Nan) + +Inf \u00B7 x1^2 +  (-Inf) \u00B7 x2 + 2 \u00B7 x1");
    EXPECT_EQ(Text(m, EquationNotation::C),
              "y= (NAN) + INFINITY * pow(x1, 2) +  (-INFINITY) * x2 + 2 * x1;");
    EXPECT_EQ(Text(m, EquationNotation::Pascal),
              "y:= (NaN) + Infinity * power(x1, 2) +  (-Infinity) * x2 + 2 * x1;");
    EXPECT_EQ(
        Text(m, EquationNotation::Python),
        "import math\ndef y(x1,x2):\n    return (math.nan)+math.inf*x1**2+(-math.inf)*x2+2*x1");
}

TEST_F(EquationText, CombinationColumnsAreWrittenOverTheirPredictors) {
    LoadCsv(s, kData, "y", {"x1", "x2", "x10"}, {.combinations = true});
    ASSERT_EQ(s.Data.ColumnNames[5], "(x1*x2)");
    EXPECT_EQ(CombinationFactors(s.Data, 5), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(CombinationFactors(s.Data, 8), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_TRUE(CombinationFactors(s.Data, 3).empty());
    SetModel(s, {{{"(x1*x2)", 1}}, {{"(x1*x2*x10)", 0}, {"x1", 0}}});
    const int32_t m = FitAndList(s, pool);
    SetCoefs({1, 2, 3});
    EXPECT_EQ(Text(m, EquationNotation::Display),
              "y = 1 + 2 \u00B7 (x1*x2)^2 + 3 \u00B7 (x1*x2*x10) \u00B7 x1");
    EXPECT_EQ(Text(m, EquationNotation::C), "y=1 + 2 * pow((x1*x2), 2) + 3 * (x1*x2*x10) * x1;");
    EXPECT_EQ(Text(m, EquationNotation::Python),
              "import math\ndef y(x1,x2,x10):\n    return 1+2*(x1*x2)**2+3*(x1*x2*x10)*x1");

    // A name that only looks like a product is no combination column.
    s.Data.DataTable(3, 5) += 1;
    EXPECT_TRUE(CombinationFactors(s.Data, 5).empty());
}

TEST_F(EquationText, UserFormulas) {
    LoadCsv(s, kData, "y", {"x1", "unit price"}, {.option = 6});
    s.UserFunctions.UserFuncs[11] = "q/cot(q)";
    s.UserFunctions.UserFuncTop = 11;
    SetModel(s, {{{"x1", 9}}, {{"unit price", 11}}});
    const int32_t m = FitAndList(s, pool);
    SetCoefs({1, 2, 3});
    EXPECT_EQ(Text(m, EquationNotation::Display),
              "y = 1 + 2 \u00B7 tanh(x1)+cot(x1)-2 + 3 \u00B7 unit price/cot(unit price)");
    EXPECT_EQ(
        Text(m, EquationNotation::Python),
        "import math\ndef y(x1,unit_price):\n    return 1+2*(math.tanh(x1)+(1/math.tan(x1))-2.0)+"
        "3*(unit_price/(1/math.tan(unit_price)))");
    EXPECT_THROW(Text(m, EquationNotation::C), std::invalid_argument);
    EXPECT_THROW(Text(m, EquationNotation::Pascal), std::invalid_argument);
}

// The count of an export is its text's bytes, for every notation: names of 100,000 characters
// with quotes and commas (a C identifier keeps their length, a Pascal one is cut), powers of |x|
// on a column below zero, bare fractions, a row that names its column twice, user formulas,
// combination columns written over their predictors, a long Y under the log-linear model, and
// coefficients that are not numbers.
TEST_F(EquationText, CountedAsWritten) {
    const std::string name = "L\"o,ng " + std::string(100'000, 'n');
    std::string csv = "y,x1,x2,\"L\"\"o,ng " + std::string(100'000, 'n') + "\"\n";
    for (int i = 0; i < 10; ++i)
        csv += std::to_string(3 + 2 * i + i % 3) + "," + std::to_string(1 + i % 4) + "," +
               std::to_string(i - 4) + "," + std::to_string(2 + (i * 7) % 5) + "\n";
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    struct Case {
        const char* what;
        export_test::LoadOptions load;
        std::vector<std::vector<Factor>> terms;
        bool noA0 = false;
        bool longY = false;
    };
    const Case cases[] = {
        {"family 0", {}, {{{name, 26}, {"x2", 0}}, {{name, 1}, {name, 0}}, {{"x2", 26}}}},
        {"family 1", {.option = 1}, {{{name, 20}}, {{"x2", 74}}, {{name, 85}, {"x1", 3}}}, true},
        {"trigonometric rows",
         {.option = 3},
         {{{name, 19}}, {{name, 20}}, {{name, 21}}, {{name, 22}}, {{name, 23}}, {{name, 24}}}},
        {"user formulas", {.option = 6}, {{{name, 6}, {"x1", 7}}, {{name, 10}}, {{"x2", 2}}}},
        {"combinations", {.combinations = true}, {{{"(x1*L)", 1}}, {{"(x2*L)", 0}, {name, 0}}}},
        {"long Y", {.logLinear = true}, {{{"x1", 0}}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.longY)
            LoadCsv(s, csv, name, {"x1", "x2"}, c.load);
        else
            LoadCsv(s, csv, "y", {"x1", "x2", name}, c.load);
        // Combination columns by the predictors they multiply ("L" for the long name).
        std::vector<export_test::Term> terms;
        for (auto t : c.terms) {
            for (Factor& f : t) {
                if (f.column.front() != '(') continue;
                std::string wanted = f.column;
                wanted.replace(wanted.find('L'), 1, name);
                f.column = wanted;
            }
            terms.push_back(t);
        }
        SetModel(s, terms, c.noA0);
        const int32_t m = FitAndList(s, pool);
        s.Model.Coef[static_cast<size_t>(s.Model.FirstCoef)] = nan;
        for (const EquationNotation n : {EquationNotation::Display, EquationNotation::Python,
                                         EquationNotation::C, EquationNotation::Pascal}) {
            SCOPED_TRACE(static_cast<int>(n));
            if (c.load.option == 6 && (n == EquationNotation::C || n == EquationNotation::Pascal)) {
                EXPECT_THROW(ExportedEquationBytes(s, m, n), std::invalid_argument);
                continue;
            }
            const std::string text = Text(m, n);
            EXPECT_EQ(ExportedEquationBytes(s, m, n), text.size());
            // The name, its identifier or its cut identifier is in the text, once a place.
            EXPECT_GT(text.size(), n == EquationNotation::Pascal ? 100u : 100'000u);
            EXPECT_LT(text.size(), n == EquationNotation::Pascal ? 5'000u : 1'500'000u);
        }
    }
}

// Names and formulas that read as the marks the export writes its names with are written as they
// stand.
TEST_F(EquationText, NamesThatLookLikeMarks) {
    LoadCsv(s, "_V1_,_V0_,_VV0_\n1,2,3\n2,3,5\n3,5,4\n4,4,8\n", "_V1_", {"_V0_", "_VV0_"},
            {.option = 6});
    s.UserFunctions.UserFuncs[11] = "q+_V0_";
    s.UserFunctions.UserFuncTop = 11;
    SetModel(s, {{{"_V0_", 11}}, {{"_VV0_", 0}}});
    const int32_t m = FitAndList(s, pool);
    SetCoefs({1, 2, 3});
    EXPECT_EQ(Text(m, EquationNotation::Display), "_V1_ = 1 + 2 \u00B7 _V0_+_V0_ + 3 \u00B7 _VV0_");
    EXPECT_EQ(Text(m, EquationNotation::Python),
              "import math\ndef _V1_(_V0_,_VV0_):\n    return 1+2*(_V0_+_v0_)+3*_VV0_");
    for (const EquationNotation n : {EquationNotation::Display, EquationNotation::Python})
        EXPECT_EQ(ExportedEquationBytes(s, m, n), Text(m, n).size());
}

TEST_F(EquationText, EntryMatchesTheCurrentModelOnlyWithItsTerms) {
    LoadCsv(s, kData, "y", {"x1", "x2"});
    SetModel(s, {{{"x1", 1}}});
    const int32_t first = FitAndList(s, pool);
    SetModel(s, {{{"x1", 2}}});
    const int32_t second = FitAndList(s, pool);
    EXPECT_TRUE(EntryMatchesCurrentModel(s, second));
    EXPECT_FALSE(EntryMatchesCurrentModel(s, first));
    LoadListedModel(s, first, pool);
    EXPECT_TRUE(EntryMatchesCurrentModel(s, first));
    EXPECT_FALSE(EntryMatchesCurrentModel(s, second));
    EXPECT_FALSE(EntryMatchesCurrentModel(s, 3));
    EXPECT_THROW(ExportEquation(s, 3, EquationNotation::Display), std::out_of_range);
}

TEST_F(EquationText, AllFunctionsInTheGridsOrder) {
    LoadCsv(s, kData, "y", {"x1", "x2"});
    SetModel(s, {{{"x1", 1}}});
    FitAndList(s, pool);
    SetModel(s, {{{"x2", 0}}}, /*noA0=*/true);
    FitAndList(s, pool);
    const GridRows rows = AllFunctionsRows(s, {2, 1});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "RMSE", "Pearson", "Model",
                                                 "Description of the model"}));
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][3], "y =  a1 \u00B7 x2");
    EXPECT_EQ(rows[2][0], "1");
    EXPECT_EQ(rows[2][3], "y = a0  + a1 \u00B7 x1^2");
    EXPECT_EQ(rows[2][4], s.List.ListDescription[1]);
    s.Settings.TestSetMode = true;
    EXPECT_EQ(AllFunctionsRows(s, {})[0][2], "Test/Data RMSE");
    EXPECT_THROW(AllFunctionsRows(s, {3}), std::out_of_range);
}

}  // namespace
}  // namespace velmora
