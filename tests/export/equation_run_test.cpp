// Exported equations run as code: fitted models of every family, with negative coefficients, a
// model without a0, product terms, combination columns, awkward names and user formulas, are
// exported as C/C++, Pascal and Python, compiled or run on the data rows, and each result is
// compared with the program's own prediction. The coefficients carry 15 digits, so a row may
// differ by about 1e-15 of the sum of the magnitudes of its terms; 1e-12 of it is allowed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/equation_export.h"
#include "export_session.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using export_test::LoadCsv;
using export_test::LoadOptions;
using export_test::SetModel;
using export_test::Term;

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

struct Case {
    const char* label;
    LoadOptions load;
    std::vector<std::string> xs;
    std::vector<Term> terms;
    bool noA0 = false;
    std::string y = "y";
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

std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::vector<Exported> ExportAll(int& negativeCoefs) {
    std::vector<Exported> all;
    for (const Case& c : Cases()) {
        Session s;
        ThreadPool pool(1);
        LoadCsv(s, kData, c.y, c.xs, c.load);
        // Source code must not follow the program's decimal separator.
        s.App.DecimalSep = ',';
        if (c.load.option == 6) {
            s.UserFunctions.UserFuncs[11] = "q/cot(q)";
            s.UserFunctions.UserFuncs[12] = "q^2/3-PI*q";
            s.UserFunctions.UserFuncTop = 12;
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

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "velmora_export_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

void Write(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// Runs a command in `dir`; its standard output, or the log of its failure as a test failure.
std::string RunIn(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && " + command + " > out.txt 2> err.txt";
    const int rc = std::system(line.c_str());
    std::ifstream out(dir / "out.txt"), err(dir / "err.txt");
    std::stringstream o, e;
    o << out.rdbuf();
    e << err.rdbuf();
    EXPECT_EQ(rc, 0) << command << "\n" << o.str() << e.str();
    return o.str();
}

// Output lines "model row value"; every row of every exported model must be there and agree.
void Compare(const std::vector<Exported>& all, EquationNotation n, const std::string& output,
             const char* language) {
    std::map<std::pair<size_t, size_t>, long double> got;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        size_t model = 0, row = 0;
        char value[64] = {};
        if (std::sscanf(line.c_str(), "%zu %zu %63s", &model, &row, value) == 3)
            got[{model, row}] = std::strtold(value, nullptr);
    }
    for (size_t k = 0; k < all.size(); ++k) {
        if (!all[k].code.count(n)) continue;
        for (size_t i = 0; i < all[k].rows.size(); ++i) {
            const auto it = got.find({k, i});
            ASSERT_NE(it, got.end()) << language << " " << all[k].label << " row " << i;
            const long double tolerance = 1e-12L * all[k].scale[i];
            EXPECT_LE(std::fabs(it->second - all[k].predicted[i]), tolerance)
                << language << " " << all[k].label << " row " << i + 1 << ": "
                << static_cast<double>(it->second) << " vs "
                << static_cast<double>(all[k].predicted[i]) << "\n"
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
    std::string src = "#include <math.h>\n#include <stdio.h>\n";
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

TEST_F(ExportedCode, CAndCppComputeTheFittedEquation) {
    if (!HaveTool("g++") || !HaveTool("gcc")) GTEST_SKIP() << "no gcc/g++ here";
    TempDir dir;
    Write(dir.path() / "model.c", CSource(*all_));
    RunIn(dir.path(), "gcc -std=c99 -Wall -Werror -Wno-unused-variable -o model_c model.c -lm");
    Compare(*all_, EquationNotation::C, RunIn(dir.path(), "./model_c"), "C");
    RunIn(dir.path(),
          "g++ -std=c++17 -Wall -Werror -Wno-unused-variable -x c++ -o model_cpp model.c");
    Compare(*all_, EquationNotation::C, RunIn(dir.path(), "./model_cpp"), "C++");
}

TEST_F(ExportedCode, PascalComputesTheFittedEquation) {
    if (!HaveTool("fpc")) GTEST_SKIP() << "no Free Pascal here";
    std::string src = "program model;\nuses math;\n";
    std::string calls;
    for (size_t k = 0; k < all_->size(); ++k) {
        const Exported& x = (*all_)[k];
        const auto it = x.code.find(EquationNotation::Pascal);
        if (it == x.code.end()) continue;
        const ExportedEquation& e = it->second;
        src += "procedure model_" + std::to_string(k) + ";\nvar " + e.resultName;
        for (const auto& in : e.inputs) src += ", " + in.second;
        src += ": double;\nbegin\n";
        for (size_t i = 0; i < x.rows.size(); ++i) {
            for (size_t j = 0; j < e.inputs.size(); ++j)
                src += "  " + e.inputs[j].second + " := " + Number(x.rows[i][j]) + ";\n";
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
    RunIn(dir.path(), "fpc -v0 -omodel model.pas");
    Compare(*all_, EquationNotation::Pascal, RunIn(dir.path(), "./model"), "Pascal");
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
