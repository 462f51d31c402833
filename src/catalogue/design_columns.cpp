/*
 * Fills the current model's design matrix: each factor's data column goes through its base
 * function via a BaseFuncEvaluator, and the factors' results are multiplied row by row into the
 * term's column. BuildDesignMatrix sizes the matrix, then fills terms 1..CoefCount with one
 * evaluator.
 */
#include "catalogue/design_columns.h"

#include <algorithm>
#include <span>
#include <vector>

namespace velmora {

void MultiplyFactors(const Real* const* factors, int32_t F, int32_t rows, Real* out,
                     std::size_t stride) {
    for (int32_t r = 1; r <= rows; ++r) {
        Real p = 1.0L;
        for (int32_t f = 0; f < F; ++f) p = p * factors[f][r];
        out[static_cast<std::size_t>(r) * stride] = p;
    }
}

void BuildDesignMatrix(Session& s) {
    const DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    const int32_t N = d.ObsCount;
    const int32_t P = m.CoefCount;
    // Row 0 and column 0 stay unused; the matrix is grown to ObsCount+1 rows and at least
    // CoefCount+1 columns, never narrowed.
    if (m.DesignX.rows() != static_cast<size_t>(N) + 1 ||
        m.DesignX.cols() < static_cast<size_t>(P) + 1)
        m.DesignX.resizeKeep(static_cast<size_t>(N) + 1,
                             std::max(m.DesignX.cols(), static_cast<size_t>(P) + 1));
    BaseFuncEvaluator eval(s);
    for (int32_t k = 1; k <= P; ++k) BuildTermColumn(s, eval, k);
}

void BuildTermColumn(Session& s, BaseFuncEvaluator& eval, int32_t k) {
    BuildTermColumn(s, eval, k, 1, s.Data.ObsCount);
}

void BuildTermColumn(Session& s, BaseFuncEvaluator& eval, int32_t k, int32_t firstRow,
                     int32_t lastRow) {
    const DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    const int32_t F = m.TermVars(k, 0);
    // A reversed range gives count 0, so no row is written.
    const int32_t count = std::max(lastRow - firstRow + 1, 0);
    const std::size_t n = static_cast<std::size_t>(count);
    // The factors' values of the range, row firstRow at index 1.
    std::vector<RealVec> values(static_cast<std::size_t>(std::max(F, 0)));
    std::vector<const Real*> factors;
    RealVec x(n + 1);
    for (int32_t j = 1; j <= F; ++j) {
        const int32_t col = m.TermVars(k, j + 1);
        for (int32_t i = 1; i <= count; ++i)
            x[static_cast<std::size_t>(i)] = d.DataTable(firstRow - 1 + i, col);
        RealVec& v = values[static_cast<std::size_t>(j - 1)];
        v.assign(n + 1, 0.0L);
        eval.Column(m.TermFuncs(k, j), std::span<const Real>(x).subspan(1, n),
                    std::span<Real>(v).subspan(1, n));
        factors.push_back(v.data());
    }
    Matrix& X = m.DesignX;
    // MultiplyFactors writes from r = 1, so the output starts one row above firstRow: for firstRow
    // 5, r = 1 lands on row 5. A term with no factors gets 1 in each row.
    MultiplyFactors(factors.data(), F, count, X.row(static_cast<std::size_t>(firstRow - 1)) + k,
                    X.cols());
}

}  // namespace velmora
