// Exported code where the numbers are not ordinary: coefficients that are not a number or
// infinite (a fit that failed) in C, Pascal and Python, beside predictors named like the
// languages' NaN and infinity; and Python functions called with negative values on columns that
// held none, for every code of every family and for powers in user formulas. The code must give
// what the program gives: the same NaN or infinity, never a complex number, never the value of a
// variable that happens to be called Nan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/base_funcs.h"
#include "catalogue/user_formulas.h"
#include "export/equation_export.h"
#include "export_session.h"
#include "run_tools.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using export_test::HaveTool;
using export_test::LoadCsv;
using export_test::Number;
using export_test::RunIn;
using export_test::SetModel;
using export_test::TempDir;
using export_test::Write;

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kInf = std::numeric_limits<Real>::infinity();

// One exported equation and the rows it is run on, with the program's value of each.
struct ExportRun {
    std::string label;
    std::map<EquationNotation, ExportedEquation> code;
    std::vector<std::vector<double>> rows;  // input values, in the order of the inputs
    std::vector<Real> expected;
};

// "label row value" lines of a run's output, by run and row.
using Output = std::map<std::pair<size_t, size_t>, std::string>;

Output ReadOutput(const std::string& text) {
    Output got;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t k = 0, i = 0;
        char value[64] = {};
        if (std::sscanf(line.c_str(), "%zu %zu %63s", &k, &i, value) == 3) got[{k, i}] = value;
    }
    return got;
}

// The value must be the program's: the same NaN or infinity, or within `relative` of it. Every
// language computes in double, so the text is read as a double.
void ExpectSameValue(const std::string& text, Real want, double relative,
                     const std::string& where) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    ASSERT_TRUE(end && *end == '\0' && end != text.c_str()) << where << ": " << text;
    const double w = static_cast<double>(want);
    if (std::isnan(w)) {
        EXPECT_TRUE(std::isnan(v)) << where << ": " << text << ", the program gives NaN";
    } else if (std::isinf(w)) {
        EXPECT_EQ(v, w) << where << ": " << text;
    } else {
        EXPECT_LE(std::fabs(v - w), relative * std::fabs(w))
            << where << ": " << text << ", the program gives " << Number(w);
    }
}

// A CSV with `y` and the predictors `xs`: 12 rows of positive values, all different.
std::string PositiveData(const std::vector<std::string>& xs) {
    std::string csv = "y";
    for (const auto& x : xs) csv += "," + x;
    csv += "\n";
    for (int i = 1; i <= 12; ++i) {
        csv += Number(1 + i * 0.7 + (i % 3) * 0.11);
        for (size_t j = 0; j < xs.size(); ++j)
            csv += "," + Number(0.25 + ((i * 7 + static_cast<int>(j) * 5) % 13) * 0.3 + j * 0.01);
        csv += "\n";
    }
    return csv;
}

// --- Non-finite coefficients ---

// Predictors named like the NaN and infinity of C (NAN, INFINITY), Pascal (NaN, Infinity, in any
// letter case), Python (nan, inf), and like the program's own text of them (Nan, Inf).
const std::vector<std::string> kNanNames = {
    "x", "Nan", "NAN", "nan", "NaN", "Inf", "INFINITY", "Infinity", "inf", "float", "NegInfinity"};

struct CoefCase {
    const char* label;
    std::vector<std::pair<size_t, Real>> coefs;  // slot k := value, over the fitted ones
};

const CoefCase kCoefCases[] = {
    {"every coefficient NaN", {{1, kNaN}, {2, kNaN}, {3, kNaN}, {4, kNaN}, {5, kNaN}, {6, kNaN}}},
    {"a0 NaN", {{1, kNaN}}},
    {"a term's coefficient NaN", {{4, kNaN}}},
    {"+infinity", {{2, kInf}}},
    {"-infinity", {{5, -kInf}}},
    {"+infinity and NaN", {{3, kInf}, {6, kNaN}}},
};

// The sum the program forms with these coefficients: a0 + a1·t1 + ..., in extended precision.
Real ProgramSum(const Session& s, int32_t i) {
    Real sum = 0;
    for (int32_t k = s.Model.FirstCoef; k <= s.Model.CoefCount; ++k)
        sum += s.Model.Coef[static_cast<size_t>(k)] * s.Model.DesignX(i, k);
    return sum;
}

// The three exports of list entry m, with the inputs and the program's value of every row
// `use` takes.
template <typename Use>
ExportRun MakeRun(Session& s, int32_t m, const std::string& label, Use use) {
    ExportRun r;
    r.label = label;
    for (EquationNotation n :
         {EquationNotation::C, EquationNotation::Pascal, EquationNotation::Python})
        r.code[n] = ExportEquation(s, m, n);
    for (int32_t i = 1; i <= s.Data.ObsCount; ++i) {
        if (!use(i)) continue;
        std::vector<double> row;
        for (const auto& in : r.code[EquationNotation::C].inputs)
            row.push_back(static_cast<double>(s.Data.DataTable(i, in.first)));
        r.rows.push_back(row);
        r.expected.push_back(ProgramSum(s, i));
    }
    return r;
}

std::vector<ExportRun> CoefficientRuns() {
    std::vector<ExportRun> runs;
    for (const CoefCase& c : kCoefCases) {
        Session s;
        ThreadPool pool(1);
        LoadCsv(s, PositiveData(kNanNames), "y", kNanNames);
        SetModel(s, {{{"x", 1}},
                     {{"Nan", 0}, {"NAN", 0}},
                     {{"nan", 0}, {"NaN", 0}, {"Inf", 0}},
                     {{"INFINITY", 0}, {"Infinity", 0}},
                     {{"inf", 0}, {"float", 0}, {"NegInfinity", 6}}});
        const int32_t m = export_test::FitAndList(s, pool);
        for (const auto& [k, a] : c.coefs) s.Model.Coef[k] = a;
        runs.push_back(MakeRun(s, m, c.label, [](int32_t) { return true; }));
    }

    // A fit that fails as it does in use: exp(x) overflows on one row, so that every coefficient
    // is NaN. The code is run on the rows where exp(x) is finite.
    {
        Session s;
        ThreadPool pool(1);
        std::string csv = "y,x,Nan\n";
        for (int i = 1; i <= 11; ++i)
            csv += Number(2 + i * 0.5) + "," + Number(i * 1.5) + "," + Number(11 - i * 0.7) + "\n";
        csv += "9,11601,3.5\n";
        LoadCsv(s, csv, "y", {"x", "Nan"});
        SetModel(s, {{{"x", -9}}, {{"Nan", 0}}});
        const int32_t m = export_test::FitAndList(s, pool);
        for (int32_t k = 1; k <= s.Model.CoefCount; ++k)
            EXPECT_TRUE(std::isnan(s.Model.Coef[static_cast<size_t>(k)])) << "a" << k - 1;
        runs.push_back(MakeRun(s, m, "fit of exp(x) with x up to 11601",
                               [&](int32_t i) { return s.Data.DataTable(i, 2) <= 700; }));
    }
    return runs;
}

void CompareRuns(const std::vector<ExportRun>& runs, EquationNotation n, const std::string& output,
                 const std::string& language) {
    const Output got = ReadOutput(output);
    for (size_t k = 0; k < runs.size(); ++k)
        for (size_t i = 0; i < runs[k].rows.size(); ++i) {
            const std::string where = language + " " + runs[k].label + " row " + std::to_string(i);
            const auto it = got.find({k, i});
            ASSERT_NE(it, got.end()) << where << "\n" << output;
            ExpectSameValue(it->second, runs[k].expected[i], 1e-12,
                            where + "\n" + runs[k].code.at(n).text);
        }
}

class NonFiniteCoefficients : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { runs_ = new std::vector<ExportRun>(CoefficientRuns()); }
    static void TearDownTestSuite() { delete runs_; }
    static std::vector<ExportRun>* runs_;
};
std::vector<ExportRun>* NonFiniteCoefficients::runs_ = nullptr;

TEST_F(NonFiniteCoefficients, CAndCppComputeNanAndInfinity) {
    if (!HaveTool("g++") || !HaveTool("gcc")) GTEST_SKIP() << "no gcc/g++ here";
    std::string src = "#include <math.h>\n#include <stdio.h>\nint main(void) {\n";
    for (size_t k = 0; k < runs_->size(); ++k) {
        const ExportRun& r = (*runs_)[k];
        const ExportedEquation& e = r.code.at(EquationNotation::C);
        for (size_t i = 0; i < r.rows.size(); ++i) {
            src += "  {\n";
            for (size_t j = 0; j < e.inputs.size(); ++j)
                src += "    double " + e.inputs[j].second + " = " + Number(r.rows[i][j]) + ";\n";
            src += "    double " + e.resultName + ";\n    " + e.text + "\n";
            src += "    printf(\"" + std::to_string(k) + " " + std::to_string(i) + " %.17g\\n\", " +
                   e.resultName + ");\n  }\n";
        }
    }
    src += "  return 0;\n}\n";
    TempDir dir;
    Write(dir.path() / "model.c", src);
    for (const char* compiler :
         {"gcc -std=c99", "g++ -std=c++98 -x c++", "g++ -std=c++17 -x c++"}) {
        SCOPED_TRACE(compiler);
        RunIn(dir.path(),
              std::string(compiler) + " -Wall -Werror -Wno-unused-variable -o model model.c -lm");
        CompareRuns(*runs_, EquationNotation::C, RunIn(dir.path(), "./model"), compiler);
    }
}

TEST_F(NonFiniteCoefficients, PascalComputesNanAndInfinity) {
    if (!HaveTool("fpc")) GTEST_SKIP() << "no Free Pascal here";
    std::string src = "program model;\nuses math;\n";
    std::string calls;
    for (size_t k = 0; k < runs_->size(); ++k) {
        const ExportRun& r = (*runs_)[k];
        const ExportedEquation& e = r.code.at(EquationNotation::Pascal);
        src += "procedure model_" + std::to_string(k) + ";\nvar\n  " + e.resultName + ": double;\n";
        for (const auto& in : e.inputs) src += "  " + in.second + ": double;\n";
        src += "begin\n";
        for (size_t i = 0; i < r.rows.size(); ++i) {
            for (size_t j = 0; j < e.inputs.size(); ++j)
                src += "  " + e.inputs[j].second + " := " + Number(r.rows[i][j]) + ";\n";
            src += "  " + e.text + "\n";
            src += "  writeln('" + std::to_string(k) + " " + std::to_string(i) + " ', " +
                   e.resultName + ");\n";
        }
        src += "end;\n";
        calls += "  model_" + std::to_string(k) + ";\n";
    }
    src += "begin\n" + calls + "end.\n";
    TempDir dir;
    Write(dir.path() / "model.pas", src);
    for (const char* mode : {"fpc", "objfpc", "delphi", "delphiunicode", "tp", "macpas"}) {
        SCOPED_TRACE(mode);
        RunIn(dir.path(), std::string("fpc -v0 -M") + mode + " -omodel model.pas");
        CompareRuns(*runs_, EquationNotation::Pascal, RunIn(dir.path(), "./model"), mode);
    }
}

// Calls each exported function on each row and prints "k i value", or the name of the error it
// raises, or "complex" for a complex result.
std::string PythonRunner(const std::vector<ExportRun>& runs, const fs::path& dir) {
    std::string runner =
        "def show(k, i, f, *args):\n"
        "    try:\n"
        "        v = f(*args)\n"
        "    except (ValueError, ZeroDivisionError, OverflowError) as e:\n"
        "        print(k, i, type(e).__name__)\n"
        "        return\n"
        "    print(k, i, 'complex' if isinstance(v, complex) else repr(float(v)))\n";
    for (size_t k = 0; k < runs.size(); ++k) {
        const ExportedEquation& e = runs[k].code.at(EquationNotation::Python);
        const std::string file = "f" + std::to_string(k) + ".py";
        Write(dir / file, e.text);
        runner +=
            "ns = {}\nexec(open('" + file + "').read(), ns)\nf = ns['" + e.resultName + "']\n";
        for (size_t i = 0; i < runs[k].rows.size(); ++i) {
            runner += "show(" + std::to_string(k) + ", " + std::to_string(i) + ", f";
            for (double v : runs[k].rows[i]) runner += ", " + Number(v);
            runner += ")\n";
        }
    }
    return runner;
}

TEST_F(NonFiniteCoefficients, PythonComputesNanAndInfinity) {
    if (!HaveTool("python3")) GTEST_SKIP() << "no python3 here";
    TempDir dir;
    Write(dir.path() / "run.py", PythonRunner(*runs_, dir.path()));
    CompareRuns(*runs_, EquationNotation::Python, RunIn(dir.path(), "python3 run.py"), "Python");
}

// --- Python at values the data did not hold ---

// Where the program gives NaN or an infinity, Python may give the same or raise one of the
// errors of the math module; elsewhere it must give the program's value. Never a complex number.
void ComparePython(const std::vector<ExportRun>& runs, const std::string& output, double relative) {
    const Output got = ReadOutput(output);
    for (size_t k = 0; k < runs.size(); ++k)
        for (size_t i = 0; i < runs[k].rows.size(); ++i) {
            const Real want = runs[k].expected[i];
            const std::string where = runs[k].label + " at " + Number(runs[k].rows[i][0]) + "\n" +
                                      runs[k].code.at(EquationNotation::Python).text;
            const auto it = got.find({k, i});
            ASSERT_NE(it, got.end()) << where;
            const std::string& v = it->second;
            EXPECT_NE(v, "complex") << where;
            if (v == "complex") continue;
            if (std::isnan(want) && v == "ValueError") continue;
            if (std::isinf(want) &&
                (v == "ValueError" || v == "ZeroDivisionError" || v == "OverflowError"))
                continue;
            ExpectSameValue(v, want, relative, where);
        }
}

// Values below zero, on the positive column, and one above it.
const double kInputs[] = {-8.0, -2.5, -1.0, -0.3, 3.7};

// Every code of every family, as the single factor of an equation with coefficient 1 on a column
// without negative values, called with negative values: the program takes |x| for the absolute
// powers and gives NaN for fractional powers of negative values.
TEST(PythonAtNegativeValues, EveryCodeOfEveryFamily) {
    if (!HaveTool("python3")) GTEST_SKIP() << "no python3 here";
    std::vector<ExportRun> runs;
    for (int32_t option = 0; option < kFamilyCount; ++option) {
        Session s;
        ThreadPool pool(1);
        LoadCsv(s, PositiveData({"x"}), "y", {"x"}, {.option = option});
        ASSERT_GT(s.Data.ColMin[2], 0);
        const FamilyTable* family = FamilyRows(option);
        for (int32_t code = family->first; code <= family->last; ++code) {
            SetModel(s, {{{"x", code}}}, /*noA0=*/true);
            const int32_t m = export_test::FitAndList(s, pool);
            s.Model.Coef[2] = 1;
            ExportRun r;
            r.label = "family " + std::to_string(option) + " code " + std::to_string(code);
            r.code[EquationNotation::Python] = ExportEquation(s, m, EquationNotation::Python);
            for (double x : kInputs) {
                r.rows.push_back({x});
                r.expected.push_back(RowValue(*family->row(code), x));
            }
            runs.push_back(std::move(r));
        }
    }
    TempDir dir;
    Write(dir.path() / "run.py", PythonRunner(runs, dir.path()));
    // The program takes powers in extended precision, Python in double.
    ComparePython(runs, RunIn(dir.path(), "python3 run.py"), 1e-13);
}

// Powers in user formulas, called with negative values: the formula engine's pow gives NaN for a
// fraction of a negative value, and the same values as Python's math.pow elsewhere.
TEST(PythonAtNegativeValues, PowersInUserFormulas) {
    if (!HaveTool("python3")) GTEST_SKIP() << "no python3 here";
    const char* formulas[] = {
        "q^0.5",       "(q)^(1/3)", "q^q",         "q^-0.5",      "q^(2/3)",    "-q^0.5",
        "2*q^1.5+1",   "q^2^0.5",   "2^q^0.5",     "(q^2)^(1/3)", "abs(q)^0.5", "exp(q)^0.5",
        "sqr(q)^0.25", "(1-q)^0.5", "(q+1)^(q-1)", "sin(q)^0.5",  "q^0.5*q^2",  "10^q-q^3",
        "q^-2+q^3",    "1/q^(1/3)", "sqrt(q)",     "ln(q)^2",     "q^q^0.5",    "q^(1/q)",
    };
    std::vector<ExportRun> runs;
    for (const char* formula : formulas) {
        ASSERT_FALSE(CheckUserFormula(formula)) << formula;
        Session s;
        ThreadPool pool(1);
        LoadCsv(s, PositiveData({"q"}), "y", {"q"}, {.option = 6});
        s.UserFunctions.UserFuncs[6] = formula;
        s.UserFunctions.UserFuncTop = 6;
        SetModel(s, {{{"q", 6}}}, /*noA0=*/true);
        const int32_t m = export_test::FitAndList(s, pool);
        s.Model.Coef[2] = 1;
        ExportRun r;
        r.label = formula;
        r.code[EquationNotation::Python] = ExportEquation(s, m, EquationNotation::Python);
        for (double x : kInputs) {
            r.rows.push_back({x});
            r.expected.push_back(UserFuncValue(formula, x));
        }
        runs.push_back(std::move(r));
    }
    TempDir dir;
    Write(dir.path() / "run.py", PythonRunner(runs, dir.path()));
    // Both take C's pow in double: the very same values.
    ComparePython(runs, RunIn(dir.path(), "python3 run.py"), 0);
}

}  // namespace
}  // namespace velmora
