// User formulas exported as Python compute the values the formula engine computes: each function
// of the formula language, in both letter cases, alone and inside other expressions, run by
// python3 on the exported text and compared with the engine's value at each data row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/user_formulas.h"
#include "export/equation_export.h"
#include "export_session.h"
#include "run_tools.h"

namespace velmora {
namespace {

using export_test::HaveTool;
using export_test::Number;
using export_test::RunIn;
using export_test::TempDir;
using export_test::Write;

// q takes halves (round goes to the even neighbour), values near zero and values whose square
// needs more than 53 bits.
const char* kData =
    "y,q\n"
    "1.1,0.5\n"
    "2.3,1.5\n"
    "2.9,2.5\n"
    "4.2,3.5\n"
    "3.7,0.3\n"
    "5.3,2.75\n"
    "2.2,1.2345678901234567\n"
    "6.1,3.1415\n"
    "0.9,0.0625\n";

// The cotangent is taken in extended precision by the engine and in double by Python: one unit
// in the last place may differ.
struct FormulaCase {
    const char* formula;
    bool lastBit = false;
};

const FormulaCase kFormulas[] = {
    {"sqrt(q)"},
    {"sqr(q)"},
    {"sqr(q*7.3)^3"},
    {"-sqr(q-2)"},
    {"sqr(sqr(q)+1)"},
    {"log(q)"},
    {"10^log(q)"},
    {"arctan(q)"},
    {"arctan(-q*3)"},
    {"frac(q)"},
    {"frac(-q*3)"},
    {"trunc(q*3)"},
    {"trunc(-q*3)"},
    {"int(q*3)"},
    {"int(-q*3)"},
    {"round(q)"},
    {"round(-q)"},
    {"round(q*3)"},
    {"trunc(q*123456789.7)^2"},
    {"round(q*98765432.1)^2/7"},
    {"abs(1-q)"},
    {"exp(q)"},
    {"ln(q)"},
    {"sin(q)"},
    {"cos(q)"},
    {"tan(q)"},
    {"cot(q)", true},
    {"q/cot(q)", true},
    {"tanh(q)"},
    {"cosh(q)"},
    {"sinh(q)"},
    {"pi*q"},
    {"q^2/3-q^-1"},
    {"SQRT(Q)+Log(Q)*ARCTAN(q)"},
    {"Sqr(q)+FRAC(q*3)+Trunc(q*3)+INT(q*3)+Round(q*3)"},
    {"sqr(sin(q))+sqr(cos(q))"},
    // Numbers as written: leading zeros, and integers whose exact sum differs from the double one.
    {"q*007"},
    {"q+01"},
    {"q+(10^20+1-10^20)"},
    {"q^2/3*1e2+.5-2.+10^17/3"},
};

TEST(PythonExportOfUserFormulas, EveryFunctionGivesTheEngineValue) {
    if (!HaveTool("python3")) GTEST_SKIP() << "no python3 here";
    TempDir dir;
    std::string runner = "import sys\n";
    std::vector<std::string> texts;
    std::vector<std::vector<double>> xs, expected;
    for (size_t f = 0; f < std::size(kFormulas); ++f) {
        Session s;
        ThreadPool pool(1);
        export_test::LoadCsv(s, kData, "y", {"q"}, {.option = 6});
        s.UserFunctions.UserFuncs[6] = kFormulas[f].formula;
        s.UserFunctions.UserFuncTop = 6;
        ASSERT_FALSE(CheckUserFormula(kFormulas[f].formula)) << kFormulas[f].formula;
        export_test::SetModel(s, {{{"q", 6}}}, true);
        const int32_t m = export_test::FitAndList(s, pool);
        ASSERT_TRUE(EntryMatchesCurrentModel(s, m)) << kFormulas[f].formula;
        // The coefficient 1 makes the exported sum the formula's own value.
        s.Model.Coef[2] = 1;
        const ExportedEquation e = ExportEquation(s, m, EquationNotation::Python);
        ASSERT_EQ(e.inputs.size(), 1u);
        texts.push_back(e.text);
        const std::string file = "f" + std::to_string(f) + ".py";
        Write(dir.path() / file, e.text);
        runner += "ns = {}\nexec(open('" + file + "').read(), ns)\n";
        xs.emplace_back();
        expected.emplace_back();
        for (int32_t i = 1; i <= s.Data.ObsCount; ++i) {
            const double x = static_cast<double>(s.Data.DataTable(i, e.inputs[0].first));
            xs.back().push_back(x);
            expected.back().push_back(static_cast<double>(UserFuncValue(kFormulas[f].formula, x)));
            runner += "print(" + std::to_string(f) + ", " + std::to_string(i - 1) + ", repr(ns['" +
                      e.resultName + "'](" + Number(x) + ")))\n";
        }
    }
    Write(dir.path() / "run.py", runner);
    const std::string output = RunIn(dir.path(), "python3 run.py");

    std::map<std::pair<size_t, size_t>, double> got;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        size_t f = 0, i = 0;
        char value[64] = {};
        if (std::sscanf(line.c_str(), "%zu %zu %63s", &f, &i, value) == 3)
            got[{f, i}] = std::strtod(value, nullptr);
    }
    for (size_t f = 0; f < std::size(kFormulas); ++f)
        for (size_t i = 0; i < xs[f].size(); ++i) {
            const auto it = got.find({f, i});
            ASSERT_NE(it, got.end()) << kFormulas[f].formula << " at " << xs[f][i] << "\n"
                                     << texts[f];
            const double want = expected[f][i];
            ASSERT_TRUE(std::isfinite(want)) << kFormulas[f].formula << " at " << xs[f][i];
            const double allowed =
                kFormulas[f].lastBit ? std::fabs(std::nextafter(want, INFINITY) - want) : 0.0;
            EXPECT_LE(std::fabs(it->second - want), allowed)
                << kFormulas[f].formula << " at " << Number(xs[f][i]) << ": Python "
                << Number(it->second) << ", engine " << Number(want) << "\n"
                << texts[f];
        }
}

}  // namespace
}  // namespace velmora
