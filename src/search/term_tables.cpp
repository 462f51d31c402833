/*
 * Makes room in the current model for term P = CoefCount, resizing each table with its contents
 * kept.
 */
#include "search/term_tables.h"

#include <algorithm>

namespace velmora {

void GrowForTerm(Session& s) {
    CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount;
    const std::size_t need = static_cast<std::size_t>(P) + 1;
    m.CoefDim = P + 1;
    const std::size_t rows = static_cast<std::size_t>(s.Data.ObsCount) + 1;
    // DesignX is resized whenever its shape differs, so it can lose columns as well as gain them.
    if (m.DesignX.rows() != rows || m.DesignX.cols() != need) m.DesignX.resizeKeep(rows, need);
    // The width is never narrower than TermVars already has: with ColCount 5 and TermVars 9 wide,
    // slots is max(7, 9) = 9.
    const std::size_t slots = std::max(static_cast<std::size_t>(s.Data.ColCount) + 2,
                                       m.TermVars.cols());
    for (IntMatrix* t : {&m.TermVars, &m.TermFuncs})
        if (t->rows() < need || t->cols() < slots)
            t->resizeKeep(std::max(t->rows(), need), slots);
    if (m.TermLocked.size() < need) m.TermLocked.resize(need, 0);
}

}  // namespace velmora
