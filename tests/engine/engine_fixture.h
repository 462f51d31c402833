// Test helpers for the engine: build a Session with a loaded data set and a current model, the way
// the data-open command leaves them, without any file or window.
//
// Typical use:
//   Session s;
//   engine_test::FillDataSet(s, {x1, x2}, y);             // column 1 = 1.0, columns 2.. = x1, x2
//   engine_test::SetLinearModel(s, /*withA0=*/true);      // a0 + a1·x1 + a2·x2, DesignX built
//   FitModel(s, true, true);
// Polynomials / other base functions: SetModel(s, {{{2, 0}}, {{2, 1}}}, true) gives
// a0 + a1·x + a2·x^2 (family 0: code 0 identity, codes 1..5 powers 2..6), DesignX built through
// BaseFuncValue of s.Settings.SearchOption (0 by default).
//
// Other engine tests may add helpers here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/base_funcs.h"
#include "data/session.h"

namespace engine_test {

using velmora::IntMatrix;
using velmora::Matrix;
using velmora::Real;
using velmora::RealVec;
using velmora::Session;

// One factor of a term: data column (1 = constant, 2.. = predictors) and base-function code.
struct Factor {
    int32_t col = 2;
    int32_t code = 0;
};
using Term = std::vector<Factor>;

// Loads a data set: predictors[c] (0-based) becomes data column c + 2, with N = y.size() rows;
// rows are given 0-based and stored 1-based. weights empty → all 1.0. The last testCount rows are
// the test rows (TrainCount = N − testCount; Settings.TestSetMode := testCount > 0).
// Column names default to "x1", "x2", ... (or "x" with a single predictor), YName to "y".
inline void FillDataSet(Session& s, const std::vector<RealVec>& predictors, const RealVec& y,
                        const RealVec& weights = {}, int32_t testCount = 0,
                        const std::vector<std::string>& names = {}) {
    auto& d = s.Data;
    const int32_t N = static_cast<int32_t>(y.size());
    const int32_t cols = 1 + static_cast<int32_t>(predictors.size());
    for (const auto& p : predictors)
        if (p.size() != y.size()) throw std::invalid_argument("predictor length differs from y");
    if (!weights.empty() && weights.size() != y.size())
        throw std::invalid_argument("weights length differs from y");
    d.ObsCount = N;
    d.TestCount = testCount;
    d.TrainCount = N - testCount;
    d.ColCount = cols;
    d.DataColCount = cols;
    d.DataTable.resize(static_cast<size_t>(N + 1), static_cast<size_t>(cols + 1), 0.0L);
    d.YValues.assign(static_cast<size_t>(N + 1), 0.0L);
    d.Weights.assign(static_cast<size_t>(N + 1), 0.0L);
    for (int32_t i = 1; i <= N; ++i) {
        d.DataTable(i, 1) = 1.0L;
        for (int32_t c = 2; c <= cols; ++c) d.DataTable(i, c) = predictors[c - 2][i - 1];
        d.YValues[i] = y[i - 1];
        d.Weights[i] = weights.empty() ? 1.0L : weights[i - 1];
    }
    d.WeightsUsed = !weights.empty();
    d.YName = "y";
    d.ColumnNames.assign(velmora::kMaxColumns + 1, std::string());
    for (int32_t c = 2; c <= cols; ++c) {
        if (static_cast<size_t>(c - 2) < names.size())
            d.ColumnNames[c] = names[c - 2];
        else
            d.ColumnNames[c] = cols == 2 ? "x" : "x" + std::to_string(c - 1);
    }
    d.ColMin.fill(0);
    d.ColMax.fill(0);
    for (int32_t c = 1; c <= cols; ++c) {
        Real lo = d.DataTable(1, c), hi = lo;
        for (int32_t i = 2; i <= N; ++i) {
            const Real v = d.DataTable(i, c);
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
        d.ColMin[c] = N > 0 ? lo : 0;
        d.ColMax[c] = N > 0 ? hi : 0;
    }
    s.Settings.TestSetMode = testCount > 0;
    s.Stats.YPredicted.assign(static_cast<size_t>(N + 1), 0.0L);
}

// Fills DesignX (rows 0..N, columns 0..P) from the term table: column 1 = 1.0, column k = product
// over the factors of BaseFuncValue(code, DataTable[i][col]) starting from 1.0 (code 0 taken as
// the value itself, so identity models need no catalogue).
inline void BuildDesignX(Session& s) {
    auto& m = s.Model;
    const auto& d = s.Data;
    const int32_t P = m.CoefCount, N = d.ObsCount;
    m.DesignX.resize(static_cast<size_t>(N + 1), static_cast<size_t>(P + 1), 0.0L);
    for (int32_t i = 1; i <= N; ++i) {
        m.DesignX(i, 1) = 1.0L;
        for (int32_t k = 2; k <= P; ++k) {
            Real v = 1.0L;
            for (int32_t j = 1; j <= m.TermVars(k, 0); ++j) {
                const int32_t col = m.TermVars(k, j + 1);
                const int32_t code = m.TermFuncs(k, j);
                const Real x = d.DataTable(i, col);
                v = v * (code == 0 ? x : velmora::BaseFuncValue(s, code, x));
            }
            m.DesignX(i, k) = v;
        }
    }
}

// Sets the current model: term 1 the constant column, terms 2..P as given (each a list of
// factors); FirstCoef 1 with a0, 2 without. Term tables get P + 3 rows of ColCount + 2 slots
// (TermVars[k][0] = TermFuncs[k][0] = factor count, TermVars[k][1] = k, TermVars[k][j + 1] =
// column, TermFuncs[k][j] = code). Coef, XtWY are cleared. Builds DesignX when buildDesign.
inline void SetModel(Session& s, const std::vector<Term>& terms, bool withA0,
                     bool buildDesign = true) {
    auto& m = s.Model;
    const int32_t P = 1 + static_cast<int32_t>(terms.size());
    const size_t slotCount = static_cast<size_t>(s.Data.ColCount + 2);
    size_t maxFactors = 1;
    for (const auto& t : terms) maxFactors = std::max(maxFactors, t.size());
    const size_t width = std::max(slotCount, maxFactors + 2);
    m.CoefCount = P;
    m.FirstCoef = withA0 ? 1 : 2;
    m.TermVars.resize(static_cast<size_t>(P + 3), width, 0);
    m.TermFuncs.resize(static_cast<size_t>(P + 3), width, 0);
    m.TermLocked.assign(static_cast<size_t>(P + 3), 0);
    m.TermVars(1, 0) = 1;
    m.TermVars(1, 1) = 1;
    m.TermVars(1, 2) = 1;
    m.TermFuncs(1, 0) = 1;
    for (int32_t k = 2; k <= P; ++k) {
        const Term& t = terms[static_cast<size_t>(k - 2)];
        m.TermVars(k, 0) = static_cast<int32_t>(t.size());
        m.TermFuncs(k, 0) = static_cast<int32_t>(t.size());
        m.TermVars(k, 1) = k;
        for (size_t j = 1; j <= t.size(); ++j) {
            m.TermVars(k, j + 1) = t[j - 1].col;
            m.TermFuncs(k, j) = t[j - 1].code;
        }
    }
    m.Coef.fill(0);
    m.XtWY.fill(0);
    if (buildDesign) BuildDesignX(s);
}

// a0 (when withA0) + one identity term per predictor column 2..DataColCount.
inline void SetLinearModel(Session& s, bool withA0) {
    std::vector<Term> terms;
    for (int32_t c = 2; c <= s.Data.DataColCount; ++c) terms.push_back({{c, 0}});
    SetModel(s, terms, withA0);
}

// a0 + a1·x + a2·x^2 + ... + aD·x^D on predictor column 2 (family 0: x^e is code e − 1, e ≤ 6).
inline void SetPolynomialModel(Session& s, int32_t degree, bool withA0) {
    std::vector<Term> terms;
    for (int32_t e = 1; e <= degree; ++e) terms.push_back({{2, e == 1 ? 0 : e - 1}});
    SetModel(s, terms, withA0);
}

// Sets the design matrix directly (rows 0-based in cols[k-1] for k = 1..P, with P = cols.size());
// the term table is set to identity terms on column 2 so that ModelFormulaText works.
inline void SetDesignColumns(Session& s, const std::vector<RealVec>& cols, bool withA0) {
    std::vector<Term> terms(cols.size() - 1, Term{{2, 0}});
    SetModel(s, terms, withA0, /*buildDesign=*/false);
    const int32_t N = s.Data.ObsCount, P = static_cast<int32_t>(cols.size());
    s.Model.DesignX.resize(static_cast<size_t>(N + 1), static_cast<size_t>(P + 1), 0.0L);
    for (int32_t k = 1; k <= P; ++k)
        for (int32_t i = 1; i <= N; ++i) s.Model.DesignX(i, k) = cols[k - 1][i - 1];
}

// ---- NIST StRD fixtures (tests/fixtures/nist/*.txt, see the README there) ----

struct NistParam {
    std::string name;
    Real estimate = 0, sd = 0;
};

struct NistCase {
    std::string name;
    bool intercept = true;
    std::string model = "linear";  // "linear" or "poly"
    int32_t degree = 1;
    std::vector<NistParam> params;
    Real residualSd = 0, rSquared = 0;
    int32_t dfRegression = 0, dfResidual = 0;
    Real ssRegression = 0, msRegression = 0, F = 0, ssResidual = 0, msResidual = 0;
    std::vector<std::string> columns;  // "y", "x1", ...
    std::vector<RealVec> data;         // data[c][row], c = 0 is y
};

inline Real ParseReal(const std::string& t) {
    return std::strtold(t.c_str(), nullptr);  // "Infinity" → inf
}

inline NistCase LoadNist(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    NistCase c;
    c.name = name;
    std::string line;
    bool inData = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        if (inData) {
            std::string t;
            for (size_t k = 0; k < c.columns.size(); ++k) {
                ls >> t;
                c.data[k].push_back(ParseReal(t));
            }
            continue;
        }
        std::string key;
        ls >> key;
        std::string a, b, cc, dd;
        if (key == "intercept") {
            ls >> a;
            c.intercept = a == "1";
        } else if (key == "model") {
            ls >> c.model;
            if (c.model == "poly") ls >> c.degree;
        } else if (key == "param") {
            ls >> a >> b >> cc;
            c.params.push_back({a, ParseReal(b), ParseReal(cc)});
        } else if (key == "residual_sd") {
            ls >> a;
            c.residualSd = ParseReal(a);
        } else if (key == "r_squared") {
            ls >> a;
            c.rSquared = ParseReal(a);
        } else if (key == "regression") {
            ls >> a >> b >> cc >> dd;
            c.dfRegression = std::stoi(a);
            c.ssRegression = ParseReal(b);
            c.msRegression = ParseReal(cc);
            c.F = ParseReal(dd);
        } else if (key == "residual") {
            ls >> a >> b >> cc;
            c.dfResidual = std::stoi(a);
            c.ssResidual = ParseReal(b);
            c.msResidual = ParseReal(cc);
        } else if (key == "data") {
            std::string t;
            while (ls >> t) c.columns.push_back(t);
            c.data.assign(c.columns.size(), RealVec());
            inData = true;
        }
    }
    return c;
}

// Loads the NIST case into the session: y and the x columns as the data set (unit weights, no
// test set) and its model: linear in every x, or the polynomial in x through family 0's powers.
inline void LoadNistIntoSession(Session& s, const NistCase& c) {
    std::vector<RealVec> xs(c.data.begin() + 1, c.data.end());
    std::vector<std::string> names(c.columns.begin() + 1, c.columns.end());
    FillDataSet(s, xs, c.data[0], {}, 0, names);
    s.Settings.SearchOption = 0;
    if (c.model == "poly")
        SetPolynomialModel(s, c.degree, c.intercept);
    else
        SetLinearModel(s, c.intercept);
}

}  // namespace engine_test
