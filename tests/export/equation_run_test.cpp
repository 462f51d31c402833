// Exported equations run as code: fitted models of every family, with negative coefficients, a
// model without a0, product terms, combination columns, awkward names and user formulas, are
// exported as C/C++, Pascal and Python, compiled or run on the data rows, and each result is
// compared with the program's own prediction. The coefficients carry 15 digits, so a row may
// differ by about 1e-15 of the sum of the magnitudes of its terms; 1e-12 of it is allowed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/equation_export.h"
#include "export_session.h"
#include "run_tools.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using export_test::HaveTool;
using export_test::LoadCsv;
using export_test::LoadOptions;
using export_test::Number;
using export_test::RunIn;
using export_test::SetModel;
using export_test::TempDir;
using export_test::Term;
using export_test::Write;

// 12 rows: x1 and "unit price" positive, x2 of both signs, "1990" a numeric name, x10 whose name
// x1 begins.
const char* kData =
    "y,x1,x2,unit price,1990,x10\n"
    "2.31,0.30,-2.10,1.7,0.8,5.5\n"
    "2.95,0.55,-1.60,2.9,1.1,4.1\n"
    "3.60,0.80,-1.25,1.2,1.9,6.3\n"
    "4.12,1.05,-0.70,3.3,1.4,2.2\n"
    "4.98,1.30,-0.35,2.4,2.6,7.7\n"
    "5.41,1.55,0.15,4.1,2.2,3.9\n"
    "6.37,1.80,0.60,3.6,3.1,8.4\n"
    "7.02,2.05,1.05,4.8,2.7,1.6\n"
    "7.88,2.30,1.40,5.2,3.8,9.2\n"
    "8.45,2.55,1.95,4.4,3.3,6.8\n"
    "9.61,2.80,2.45,6.1,4.2,2.9\n"
    "10.30,3.05,2.90,5.7,4.7,8.1\n";

// Names that C, C++ or Pascal cannot take as they are: macros of <math.h> and <cmath>, names
// the compilers predefine, keywords of some modes only, and a non-ASCII letter before a capital.
const char* kAwkwardNamesData =
    "typeof,NAN,INFINITY,HUGE_VAL,M_PI,M_E,linux,otherwise,bitpacked,cppclass,\u00C4B,float,univ\n"
    "3.1,0.30,1.7,0.8,5.5,2.2,1.1,4.2,0.9,3.3,6.1,1.4,2.4\n"
    "3.7,0.55,2.9,1.1,4.1,1.3,2.1,3.8,1.9,2.7,5.2,2.6,1.7\n"
    "4.6,0.80,1.2,1.9,6.3,3.9,1.6,4.9,2.2,3.1,4.4,3.7,3.3\n"
    "5.2,1.05,3.3,1.4,2.2,2.8,3.4,2.5,1.4,1.8,6.6,1.9,2.9\n"
    "5.9,1.30,2.4,2.6,7.7,4.4,2.9,3.1,3.8,2.4,3.9,4.8,4.1\n"
    "6.8,1.55,4.1,2.2,3.9,3.1,4.7,1.7,2.6,4.6,5.7,2.3,3.6\n"
    "7.4,1.80,3.6,3.1,8.4,5.6,3.8,4.4,4.1,3.9,2.8,5.1,5.2\n"
    "8.3,2.05,4.8,2.7,1.6,4.9,5.2,2.9,3.3,5.5,4.9,3.4,4.4\n"
    "9.1,2.30,5.2,3.8,9.2,6.2,4.6,3.6,5.2,4.2,3.1,6.2,6.3\n"
    "9.8,2.55,4.4,3.3,6.8,5.3,6.1,5.8,4.7,6.3,5.4,4.5,5.1\n"
    "10.9,2.80,6.1,4.2,2.9,7.1,5.5,4.1,6.4,5.1,2.2,7.3,7.2\n"
    "11.6,3.05,5.7,4.7,8.1,6.6,7.3,6.6,5.9,7.4,4.6,5.8,6.8\n";

// A CSV of the given columns with 12 rows of positive, unrelated values, the first column
// depending on the others.
std::string GeneratedData(const std::vector<std::string>& names) {
    std::string csv;
    for (size_t j = 0; j < names.size(); ++j) csv += (j ? "," : "") + names[j];
    csv += "\n";
    for (int i = 1; i <= 12; ++i) {
        std::vector<double> row(names.size());
        double y = 2 + ((i * 31) % 7) / 10.0;
        for (size_t j = 1; j < names.size(); ++j) {
            const int k = static_cast<int>(j);
            row[j] = 1 + ((i * i * (k + 3) + i * (2 * k + 1) + k * 5) % 23) / 4.0 + k * 0.01;
            y += 0.3 * row[j];
        }
        row[0] = y;
        for (size_t j = 0; j < names.size(); ++j) csv += (j ? "," : "") + Number(row[j]);
        csv += "\n";
    }
    return csv;
}

// Long survey questions as headers: two that agree in their first 127 characters, and a third
// that differs from the first in letter case only.
const std::string kQuestion =
    "How satisfied were you with the time it took from your first call to the moment the "
    "technician arrived at your door on a scale from 1 to 10";
const std::string kQuestion2 = kQuestion + " (second visit)";
const std::string kQuestionUpper = [] {
    std::string u = kQuestion;
    for (char& ch : u)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return u;
}();

// Names that are macros of the headers a C caller includes beside the statement, a Python name
// that cannot be assigned, and Pascal's macpas keyword, floating-point types and long names.
const std::string kHeaderNamesData = GeneratedData(
    {"__debug__", "EOF",      "BUFSIZ", "errno",   "I",        "complex",     "INT_MAX",  "DBL_MAX",
     "CHAR_BIT",  "stdin",    "stdout", "return",  "Real",     "Double",      "Extended", "Single",
     "Comp",      "Currency", "Float",  kQuestion, kQuestion2, kQuestionUpper});

// Names that no Pascal mode reserves but that still break exported code: the parameter modifier
// constref, variable directives (read as such when declared one per line), the units in a
// program's scope (Math beside power, System, the units the compiler adds in some modes or with
// -gl and -gh, the units of a usual uses clause), and the Math constants that non-finite
// coefficients are written with.
const std::string kPascalNamesData = GeneratedData(
    {"external", "constref", "math", "system", "public", "cvar", "export", "weakexternal", "objpas",
     "macpas", "fpintres", "si_prc", "heaptrc", "lnfodwrf", "NaN", "Infinity", "SysUtils",
     "Classes", "StrUtils", "DateUtils", "Types", "TypInfo", "Variants", "Crt", "Dos"});

struct Case {
    const char* label;
    LoadOptions load;
    std::vector<std::string> xs;
    std::vector<Term> terms;
    bool noA0 = false;
    std::string y = "y";
    const char* data = kData;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"family 0",
         {},
         {"x1", "x2", "unit price"},
         {{{"x1", 1}},
          {{"x2", 6}},
          {{"x1", -16}},
          {{"x2", -6}},
          {{"x1", 82}},
          {{"unit price", 88}},
          {{"unit price", 94}},
          {{"x1", 105}}}},
        {"family 0 without a0, products, numeric name",
         {},
         {"x1", "x2", "1990", "x10"},
         {{{"x1", 0}, {"x2", 3}}, {{"1990", 1}, {"x10", 0}}, {{"x2", 10}}},
         true},
        {"family 1",
         {.option = 1},
         {"x1", "x2"},
         {{{"x2", 20}}, {{"x1", 74}}, {{"x1", -16}}, {{"x1", 59}}}},
        {"family 2",
         {.option = 2},
         {"x1", "x2", "unit price"},
         {{{"x2", -16}}, {{"x1", -15}}, {{"x1", 227}}, {{"x2", 31}}, {{"unit price", 251}}}},
        {"family 3",
         {.option = 3},
         {"x1", "x2"},
         {{{"x2", 19}},
          {{"x2", 20}},
          {{"x1", 21}},
          {{"x2", 22}},
          {{"x1", 23}},
          {{"x2", 24}},
          {{"x2", 25}, {"x1", 1}}}},
        {"family 4", {.option = 4}, {"x1", "x2"}, {{{"x1", -16}}, {{"x1", 227}}, {{"x2", 25}}}},
        {"family 5",
         {.option = 5},
         {"x1", "x2", "unit price"},
         {{{"x2", 4}}, {{"x1", 171}}, {{"unit price", 172}, {"x2", 0}}}},
        {"combination columns",
         {.combinations = true},
         {"x1", "x2", "unit price"},
         {{{"(x1*x2)", 1}}, {{"(x1*x2*unit price)", 0}}, {{"(x2*unit price)", 6}, {"x1", 0}}}},
        {"log-linear", {.logLinear = true}, {"x1", "x10"}, {{{"x1", 0}}, {{"x10", 80}}}},
        {"user formulas",
         {.option = 6},
         {"x1", "x2", "unit price"},
         {{{"x1", 6}},
          {{"x2", 7}},
          {{"x1", 8}},
          {{"unit price", 9}},
          {{"x2", 10}},
          {{"x1", 11}, {"x2", 0}},
          {{"unit price", 12}}}},
        {"macros and keywords of some modes as names",
         {},
         {"NAN", "INFINITY", "HUGE_VAL", "M_PI", "M_E"},
         {{{"NAN", 0}}, {{"INFINITY", 1}, {"HUGE_VAL", 0}}, {{"M_PI", 6}}, {{"M_E", 94}}},
         false,
         "typeof",
         kAwkwardNamesData},
        {"more names of some modes",
         {},
         {"linux", "otherwise", "bitpacked", "cppclass", "\u00C4B", "float", "univ"},
         {{{"linux", 0}},
          {{"otherwise", 1}},
          {{"bitpacked", 0}, {"cppclass", 0}},
          {{"\u00C4B", 6}},
          {{"float", 0}, {"univ", 0}}},
         false,
         "M_PI",
         kAwkwardNamesData},
        {"macros of the usual headers as names",
         {},
         {"EOF", "BUFSIZ", "errno", "I", "complex", "INT_MAX", "DBL_MAX", "CHAR_BIT", "stdin",
          "stdout"},
         {{{"EOF", 0}, {"BUFSIZ", 1}},
          {{"errno", 0}, {"I", 0}},
          {{"complex", 0}, {"INT_MAX", 6}},
          {{"DBL_MAX", 0}, {"CHAR_BIT", 94}},
          {{"stdin", 0}, {"stdout", 0}}},
         false,
         "__debug__",
         kHeaderNamesData.c_str()},
        {"Pascal types, macpas keyword and long names",
         {},
         {"return", "Real", "Double", "Extended", "Single", "Comp", "Currency", "Float", kQuestion,
          kQuestion2, "__debug__"},
         {{{"return", 0}, {"Real", 1}},
          {{"Double", 0}, {"Extended", 0}},
          {{"Single", 6}, {"Comp", 0}},
          {{"Currency", 0}, {"Float", 0}},
          {{kQuestion, 0}},
          {{kQuestion2, 1}, {"__debug__", 0}}},
         false,
         kQuestionUpper,
         kHeaderNamesData.c_str()},
        {"Pascal directives, units and constants as names",
         {},
         {"constref", "math", "system", "public", "cvar", "export", "weakexternal", "objpas",
          "macpas", "fpintres", "si_prc", "heaptrc", "lnfodwrf", "NaN", "Infinity", "SysUtils",
          "Classes", "StrUtils", "DateUtils", "Types", "TypInfo", "Variants", "Crt", "Dos"},
         {{{"constref", 0}, {"math", 0}, {"SysUtils", 0}},
          {{"system", 1}, {"Classes", 0}},
          {{"public", 0}, {"cvar", 0}, {"export", 0}, {"StrUtils", 0}},
          {{"weakexternal", 6}, {"objpas", 0}, {"DateUtils", 0}},
          {{"macpas", 0}, {"fpintres", 0}, {"si_prc", 0}, {"Types", 0}},
          {{"heaptrc", 0}, {"lnfodwrf", 0}, {"TypInfo", 0}, {"Variants", 0}},
          {{"NaN", 0}, {"Infinity", 0}, {"Crt", 0}, {"Dos", 0}}},
         false,
         "external",
         kPascalNamesData.c_str()},
        {"every function of the formula language",
         {.option = 6},
         {"x1", "unit price", "1990"},
         {{{"x1", 13}}, {{"unit price", 14}}, {{"x1", 15}, {"1990", 0}}, {{"1990", 16}}}},
    };
    return cases;
}

struct Exported {
    std::string label;
    bool userFormulas = false;
    std::map<EquationNotation, ExportedEquation> code;
    std::vector<std::vector<double>> rows;  // input values, in the order of the inputs
    std::vector<Real> predicted;
    std::vector<Real> scale;  // the sum of |a_k * t_k| of each row
};

std::vector<Exported> ExportAll(int& negativeCoefs) {
    std::vector<Exported> all;
    for (const Case& c : Cases()) {
        Session s;
        ThreadPool pool(1);
        LoadCsv(s, c.data, c.y, c.xs, c.load);
        // Source code must not follow the program's decimal separator.
        s.App.DecimalSep = ',';
        if (c.load.option == 6) {
            s.UserFunctions.UserFuncs[11] = "q/cot(q)";
            s.UserFunctions.UserFuncs[12] = "q^2/3-PI*q";
            s.UserFunctions.UserFuncs[13] = "sqrt(q)+log(q)-arctan(q)";
            s.UserFunctions.UserFuncs[14] = "sqr(q)^3/100-frac(q*3)+trunc(q*3)";
            s.UserFunctions.UserFuncs[15] = "round(q*2)*int(q+1)-abs(1-q)";
            s.UserFunctions.UserFuncs[16] = "SQRT(Q)*Sqr(q)-LOG(q)";
            s.UserFunctions.UserFuncTop = 16;
        }
        SetModel(s, c.terms, c.noA0);
        const int32_t m = export_test::FitAndList(s, pool);
        Exported e;
        e.label = c.label;
        e.userFormulas = c.load.option == 6;
        for (EquationNotation n :
             {EquationNotation::C, EquationNotation::Pascal, EquationNotation::Python}) {
            if (e.userFormulas && n != EquationNotation::Python) continue;
            e.code[n] = ExportEquation(s, m, n);
        }
        const auto& inputs = e.code[EquationNotation::Python].inputs;
        const CurrentModel& cm = s.Model;
        for (int32_t k = cm.FirstCoef; k <= cm.CoefCount; ++k)
            if (cm.Coef[static_cast<size_t>(k)] < 0) ++negativeCoefs;
        for (int32_t i = 1; i <= s.Data.ObsCount; ++i) {
            std::vector<double> row;
            for (const auto& in : inputs)
                row.push_back(static_cast<double>(s.Data.DataTable(i, in.first)));
            e.rows.push_back(row);
            e.predicted.push_back(s.Stats.YPredicted[static_cast<size_t>(i)]);
            Real sum = 0;
            for (int32_t k = cm.FirstCoef; k <= cm.CoefCount; ++k)
                sum += std::fabs(cm.Coef[static_cast<size_t>(k)] * cm.DesignX(i, k));
            e.scale.push_back(sum);
        }
        all.push_back(std::move(e));
    }
    return all;
}

// Output lines "model row value"; every row of every exported model must be there, `ways` times
// (once per way the caller declares the names), and agree each time.
void Compare(const std::vector<Exported>& all, EquationNotation n, const std::string& output,
             const char* language, size_t ways = 1) {
    std::map<std::pair<size_t, size_t>, std::vector<long double>> got;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        size_t model = 0, row = 0;
        char value[64] = {};
        if (std::sscanf(line.c_str(), "%zu %zu %63s", &model, &row, value) == 3)
            got[{model, row}].push_back(std::strtold(value, nullptr));
    }
    for (size_t k = 0; k < all.size(); ++k) {
        if (!all[k].code.count(n)) continue;
        for (size_t i = 0; i < all[k].rows.size(); ++i) {
            const auto it = got.find({k, i});
            ASSERT_NE(it, got.end()) << language << " " << all[k].label << " row " << i;
            EXPECT_EQ(it->second.size(), ways) << language << " " << all[k].label << " row " << i;
            const long double tolerance = 1e-12L * all[k].scale[i];
            for (long double v : it->second)
                EXPECT_LE(std::fabs(v - all[k].predicted[i]), tolerance)
                    << language << " " << all[k].label << " row " << i + 1 << ": "
                    << static_cast<double>(v) << " vs " << static_cast<double>(all[k].predicted[i])
                    << "\n"
                    << all[k].code.at(n).text;
        }
    }
}

class ExportedCode : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        int negative = 0;
        all_ = new std::vector<Exported>(ExportAll(negative));
        negativeCoefs_ = negative;
    }
    static void TearDownTestSuite() { delete all_; }
    static std::vector<Exported>* all_;
    static int negativeCoefs_;
};
std::vector<Exported>* ExportedCode::all_ = nullptr;
int ExportedCode::negativeCoefs_ = 0;

TEST_F(ExportedCode, CoversNegativeCoefficients) { EXPECT_GE(negativeCoefs_, 3); }

// One program for C and C++: per model and row the inputs are set, the exported statement runs
// and the result is printed.
std::string CSource(const std::vector<Exported>& all) {
    // The headers a caller most often has beside the statement, each with macros of its own.
    std::string src =
        "#include <math.h>\n#include <stdio.h>\n#include <stdlib.h>\n#include <errno.h>\n"
        "#include <float.h>\n#include <limits.h>\n#include <complex.h>\n";
    std::string calls;
    for (size_t k = 0; k < all.size(); ++k) {
        const auto it = all[k].code.find(EquationNotation::C);
        if (it == all[k].code.end()) continue;
        const ExportedEquation& e = it->second;
        src += "static void model_" + std::to_string(k) + "(void) {\n";
        for (size_t i = 0; i < all[k].rows.size(); ++i) {
            src += "  {\n";
            for (size_t j = 0; j < e.inputs.size(); ++j)
                src +=
                    "    double " + e.inputs[j].second + " = " + Number(all[k].rows[i][j]) + ";\n";
            src += "    double " + e.resultName + ";\n    " + e.text + "\n";
            src += "    printf(\"" + std::to_string(k) + " " + std::to_string(i) + " %.17g\\n\", " +
                   e.resultName + ");\n  }\n";
        }
        src += "}\n";
        calls += "  model_" + std::to_string(k) + "();\n";
    }
    return src + "int main(void) {\n" + calls + "  return 0;\n}\n";
}

// The strict and the GNU dialects differ in their keywords (typeof) and macros (M_PI, linux).
TEST_F(ExportedCode, CAndCppComputeTheFittedEquation) {
    if (!HaveTool("g++") || !HaveTool("gcc")) GTEST_SKIP() << "no gcc/g++ here";
    TempDir dir;
    Write(dir.path() / "model.c", CSource(*all_));
    for (const char* compiler :
         {"gcc -std=c99", "gcc -std=gnu17", "gcc -std=c2x", "g++ -std=c++98 -x c++",
          "g++ -std=c++17 -x c++", "g++ -std=gnu++20 -x c++"}) {
        SCOPED_TRACE(compiler);
        RunIn(dir.path(),
              std::string(compiler) + " -Wall -Werror -Wno-unused-variable -o model model.c -lm");
        Compare(*all_, EquationNotation::C, RunIn(dir.path(), "./model"), compiler);
    }
}

// The caller declares the names in three ways: as a procedure's variables in one list, as a
// function's parameters, and one per line at program level beside the units in its scope.
TEST_F(ExportedCode, PascalComputesTheFittedEquation) {
    if (!HaveTool("fpc")) GTEST_SKIP() << "no Free Pascal here";
    // The units of a usual console program's uses clause are in the program's scope.
    std::string src =
        "program model;\nuses Classes, SysUtils, StrUtils, DateUtils, Types, TypInfo, Variants, "
        "Crt, Dos, Math;\n";
    std::string calls;
    std::vector<std::string> globals;  // every identifier, once without regard to letter case
    std::set<std::string> seen;
    auto global = [&](const std::string& id) {
        std::string key = id;
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (seen.insert(key).second) globals.push_back(id);
    };
    for (size_t k = 0; k < all_->size(); ++k) {
        const Exported& x = (*all_)[k];
        const auto it = x.code.find(EquationNotation::Pascal);
        if (it == x.code.end()) continue;
        const ExportedEquation& e = it->second;
        const std::string id = std::to_string(k);
        auto print = [&](size_t i, const std::string& value) {
            return "  writeln('" + id + " " + std::to_string(i) + " ', " + value + ");\n";
        };
        src += "procedure model_" + id + ";\nvar " + e.resultName;
        for (const auto& in : e.inputs) src += ", " + in.second;
        // The caller's own variables after the exported ones, of every floating-point type.
        src +=
            ": double;\n  caller_r: real; caller_e: extended; caller_s: single; caller_c: comp;\n"
            "  caller_cy: currency; caller_f: float;\nbegin\n";
        for (size_t i = 0; i < x.rows.size(); ++i) {
            for (size_t j = 0; j < e.inputs.size(); ++j)
                src += "  " + e.inputs[j].second + " := " + Number(x.rows[i][j]) + ";\n";
            src += "  " + e.text + "\n" + print(i, e.resultName);
        }
        src += "end;\n";

        std::string params;
        for (size_t j = 0; j < e.inputs.size(); ++j)
            params += (j ? "; " : "") + e.inputs[j].second + ": double";
        src += "function func_" + id + (params.empty() ? "" : "(" + params + ")");
        src += ": double;\nvar " + e.resultName + ": double;\nbegin\n  " + e.text + "\n  func_" +
               id + " := " + e.resultName + ";\nend;\n";

        calls += "  model_" + id + ";\n";
        global(e.resultName);
        for (const auto& in : e.inputs) global(in.second);
        for (size_t i = 0; i < x.rows.size(); ++i) {
            std::string args;
            for (size_t j = 0; j < e.inputs.size(); ++j) {
                args += (j ? ", " : "") + Number(x.rows[i][j]);
                calls += "  " + e.inputs[j].second + " := " + Number(x.rows[i][j]) + ";\n";
            }
            calls += "  " + e.text + "\n" + print(i, e.resultName);
            calls += print(i, "func_" + id + (args.empty() ? "" : "(" + args + ")"));
        }
    }
    src += "var\n";
    for (const std::string& g : globals) src += "  " + g + ": double;\n";
    src += "begin\n" + calls + "end.\n";
    TempDir dir;
    Write(dir.path() / "model.pas", src);
    // Every mode that has units (the ISO modes cannot use Math's power): each has keywords of
    // its own (otherwise, bitpacked, cppclass, ...) and units of its own (objpas, macpas); the
    // debugging options add units too.
    for (const char* mode : {"-Mfpc", "-Mobjfpc", "-Mdelphi", "-Mdelphiunicode", "-Mtp", "-Mmacpas",
                             "-Mfpc -gl -gh"}) {
        SCOPED_TRACE(mode);
        RunIn(dir.path(), std::string("fpc -v0 ") + mode + " -omodel model.pas");
        Compare(*all_, EquationNotation::Pascal, RunIn(dir.path(), "./model"), mode, 3);
    }
}

TEST_F(ExportedCode, PythonComputesTheFittedEquation) {
    if (!HaveTool("python3")) GTEST_SKIP() << "no python3 here";
    TempDir dir;
    std::string runner = "import sys\n";
    for (size_t k = 0; k < all_->size(); ++k) {
        const Exported& x = (*all_)[k];
        const ExportedEquation& e = x.code.at(EquationNotation::Python);
        const std::string file = "model_" + std::to_string(k) + ".py";
        Write(dir.path() / file, e.text);
        runner += "ns = {}\nexec(open('" + file + "').read(), ns)\n";
        for (size_t i = 0; i < x.rows.size(); ++i) {
            runner += "print(" + std::to_string(k) + ", " + std::to_string(i) + ", repr(ns['" +
                      e.resultName + "'](";
            for (size_t j = 0; j < x.rows[i].size(); ++j)
                runner += (j ? ", " : "") + Number(x.rows[i][j]);
            runner += ")))\n";
        }
    }
    Write(dir.path() / "run.py", runner);
    Compare(*all_, EquationNotation::Python, RunIn(dir.path(), "python3 run.py"), "Python");
}

}  // namespace
}  // namespace velmora
