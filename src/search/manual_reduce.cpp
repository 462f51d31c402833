/*
 * Builds the window-free parts of Manual Reduce: the dialog's item labels, the equation the ticks
 * would give with its byte count, whether OK is allowed, and the compaction itself.
 * ReducedEquationText and ReducedEquationBytes share WalkReducedEquation, so the counted bytes
 * follow the same pieces in the same order as the text. AppendReducedModel compacts the model with
 * ReduceToChecked, then fits, lists and shows it.
 */
#include "search/manual_reduce.h"

#include <algorithm>
#include <string_view>

#include "catalogue/term_label.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/vif.h"
#include "search/model_list.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// An item beyond the vector counts as unchecked, so a short check vector drops every term past its
// end.
bool Checked(const std::vector<uint8_t>& checked, std::size_t item) {
    return item < checked.size() && checked[item];
}

}  // namespace

std::vector<std::string> ReduceItemLabels(Session& s, size_t nameChars) {
    // Item 0 is "a0" even for a model without the constant, so the user can add it back.
    std::vector<std::string> labels{"a0"};
    for (int32_t k = 2; k <= s.Model.CoefCount; ++k) labels.push_back(TermLabel(s, k, nameChars));
    return labels;
}

namespace {

// Walks the reduced equation after Y's name: `piece` takes each fixed piece, `label` the number
// of each checked label of the `labels` there are.
template <class Piece, class Label>
void WalkReducedEquation(std::size_t labels, const std::vector<uint8_t>& checked, Piece piece,
                         Label label) {
    // Example: checks {1,0,1,1} give " = a0 +", label 2, " + ", label 3. With only a0 checked the
    // text ends in " = a0 +".
    piece(Checked(checked, 0) ? " = a0 +" : " = ");
    bool first = true;
    for (std::size_t j = 1; j < labels; ++j) {
        if (!Checked(checked, j)) continue;
        if (!first) piece(" + ");
        label(j);
        first = false;
    }
}

}  // namespace

std::string ReducedEquationText(const std::string& yName, const std::vector<std::string>& labels,
                                const std::vector<uint8_t>& checked) {
    std::string text = yName;
    WalkReducedEquation(
        labels.size(), checked, [&](std::string_view p) { text += p; },
        [&](std::size_t j) { text += labels[j]; });
    return text;
}

size_t ReducedEquationBytes(Session& s, const std::vector<uint8_t>& checked) {
    size_t bytes = s.Data.YName.size();
    WalkReducedEquation(
        U(std::max(s.Model.CoefCount, 1)), checked,
        [&](std::string_view p) { bytes = AddBytes(bytes, p.size()); },
        [&](std::size_t j) {
            // Item j is term j + 1.
            bytes = AddBytes(bytes, TermLabelBytes(s, static_cast<int32_t>(j) + 1));
        });
    return bytes;
}

bool ReduceOkEnabled(int32_t firstCoef, const std::vector<uint8_t>& checked) {
    if (checked.empty()) return false;
    std::size_t terms = 0;
    for (std::size_t j = 1; j < checked.size(); ++j) terms += checked[j] ? 1 : 0;
    if (terms == 0) return false;
    // allTerms means every item after a0 is checked.
    const bool allTerms = terms == checked.size() - 1;
    const bool a0 = checked[0] != 0;
    // Example: firstCoef 2, all terms checked, a0 unchecked means nothing would change, so OK is
    // off. Checking a0 as well makes it a change.
    if (allTerms && a0 == (firstCoef == 1)) return false;
    return true;
}

void ReduceToChecked(Session& s, const std::vector<uint8_t>& checked) {
    CurrentModel& m = s.Model;
    const int32_t oldP = m.CoefCount;
    const int32_t N = s.Data.ObsCount;
    m.FirstCoef = Checked(checked, 0) ? 1 : 2;
    // P counts the kept coefficients, starting from the constant column, which stays at 1.
    // Example: oldP 4 with checks {0,1,0,1}: term 2 stays in place, term 4 moves to 3, so
    // CoefCount 3 and FirstCoef 2.
    int32_t P = 1;
    for (int32_t j = 1; j <= oldP - 1; ++j) {
        if (!Checked(checked, U(j))) continue;
        ++P;
        const int32_t from = j + 1;
        // While no earlier term has been dropped, P equals from. After a drop, P is below from,
        // and copying in ascending order never overwrites a source that is still to be read.
        if (P == from) continue;  // already in its place
        for (int32_t r = 1; r <= N; ++r) m.DesignX(U(r), U(P)) = m.DesignX(U(r), U(from));
        const int32_t c = m.TermVars(U(from), 0);
        for (int32_t slot = 0; slot <= c + 1 && U(slot) < m.TermVars.cols(); ++slot) {
            m.TermFuncs(U(P), U(slot)) = m.TermFuncs(U(from), U(slot));
            m.TermVars(U(P), U(slot)) = m.TermVars(U(from), U(slot));
        }
        // The lock flag is copied only when the source row has one.
        if (U(from) < m.TermLocked.size()) m.TermLocked[U(P)] = m.TermLocked[U(from)];
    }
    m.CoefCount = P;
    m.CoefDim = P + 1;
}

void AppendReducedModel(Session& s, SearchHost& host, SearchSender sender,
                        const std::vector<uint8_t>& checked) {
    ReduceToChecked(s, checked);
    FitModel(s, true, true);
    ComputeCoefStats(s);
    if (s.Settings.OptComputeVIF) ComputeVIFs(s, host.Pool());
    AddModelToList(s, host.Pool());
    host.ShowStatistics();
    host.FillModelListGrid();
    host.SelectFirstRowAndLoad(sender);
}

}  // namespace velmora
