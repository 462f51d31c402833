#include "catalogue/design_columns.h"

#include <algorithm>

namespace velmora {

void BuildDesignMatrix(Session& s) {
    const DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    const int32_t N = d.ObsCount;
    const int32_t P = m.CoefCount;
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
    const int32_t factorCount = m.TermVars(k, 0);
    for (int32_t i = firstRow; i <= lastRow; ++i) {
        Real v = 1.0L;
        for (int32_t j = 1; j <= factorCount; ++j)
            v *= eval.Value(m.TermFuncs(k, j), d.DataTable(i, m.TermVars(k, j + 1)));
        m.DesignX(i, k) = v;
    }
}

}  // namespace velmora
