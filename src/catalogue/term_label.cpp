/*
 * Builds a term's label from its coefficient index and the base-function text of each factor, and
 * counts the bytes of that label without building it. TermVars(k, 0) holds the factor count, and
 * TermVars(k, j + 1) holds factor j's column. The counting functions must stay in step with
 * TermLabel and FactorText.
 */
#include "catalogue/term_label.h"

#include <cstddef>

#include "catalogue/base_funcs.h"
#include "data/drawn_name.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

}  // namespace

std::string FactorText(Session& s, int32_t k, int32_t j, size_t nameChars) {
    const CurrentModel& m = s.Model;
    const int32_t c = m.TermVars(U(k), U(j) + 1);
    // This must be set before BaseFuncText runs, since it reads it from the session.
    s.Model.TextVarMin = s.Data.ColMin[U(c)];
    const std::string& name = s.Data.ColumnNames[U(c)];
    if (DrawnAsItStands(name, nameChars)) return BaseFuncText(s, m.TermFuncs(U(k), U(j)), name);
    return BaseFuncText(s, m.TermFuncs(U(k), U(j)), DrawnNameText(name, nameChars));
}

std::string TermLabel(Session& s, int32_t k, size_t nameChars) {
    if (k == 1) return "a0";
    // For example, k = 3 gives "a2".
    std::string label = "a" + std::to_string(k - 1);
    const int32_t factors = s.Model.TermVars(U(k), 0);
    for (int32_t j = 1; j <= factors && !DrawnTextIsFull(label.size(), nameChars); ++j)
        label += kFactorSeparator + FactorText(s, k, j, nameChars);
    return label;
}

size_t TermFactorsBytes(Session& s, int32_t k) {
    const CurrentModel& m = s.Model;
    const size_t separator = std::char_traits<char>::length(kFactorSeparator);
    size_t bytes = 0;
    const int32_t factors = m.TermVars(U(k), 0);
    for (int32_t j = 1; j <= factors; ++j) {
        const int32_t c = m.TermVars(U(k), U(j) + 1);
        s.Model.TextVarMin = s.Data.ColMin[U(c)];
        // The factor is measured with the column name's whole length, which matches the text only
        // for undrawn labels.
        bytes = AddBytes(bytes, separator + BaseFuncTextBytes(s, m.TermFuncs(U(k), U(j)),
                                                              s.Data.ColumnNames[U(c)].size()));
    }
    return bytes;
}

size_t TermLabelBytes(Session& s, int32_t k) {
    if (k == 1) return 2;
    // One byte for "a" plus the digits of k − 1, so k = 12 gives 3 bytes before the factors.
    return AddBytes(1 + std::to_string(k - 1).size(), TermFactorsBytes(s, k));
}

}  // namespace velmora
