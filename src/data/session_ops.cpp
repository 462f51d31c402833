/*
 * Brings a session back to its starting state and keeps the loaded data consistent. ResetSession
 * runs ResetSessionData, which zeroes the model-list counters and then calls ClearSessionData,
 * before ResetWindowControls hides and disables the main window's controls by name.
 * RemoveConstantColumns drops columns one at a time, and DrawRandomSample picks distinct row
 * numbers.
 */
#include "data/session_ops.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace velmora {

// Empties the resizable arrays and zeroes the fixed-size ones. Counts such as ObsCount and
// ColCount, the column names, the settings and the file state are left as they are.
void ClearSessionData(Session& s) {
    DataSet& d = s.Data;
    d.DataTable.clear();
    d.YValues.clear();
    d.Weights.clear();

    CurrentModel& m = s.Model;
    m.DesignX.clear();
    m.DesignXt.clear();
    m.NormalMatrix.clear();
    m.TermVars.clear();
    m.TermFuncs.clear();
    m.TermLocked.clear();

    s.Stats.YPredicted.clear();
    s.Stats.SARmse.clear();

    ModelList& l = s.List;
    l.ListTermVars.clear();
    l.ListTermFuncs.clear();
    l.ListTermLocked.clear();
    l.ListMetric.clear();
    l.ListRMSE.clear();
    l.ListFirstCoef.clear();
    l.ListDescription.clear();

    SearchRunState& r = s.Run;
    r.WinnerTermFuncs.clear();
    r.CandTermFuncs.clear();
    r.CandSSE.clear();
    r.CandMinAbsCoef.clear();
    r.CandidateCoef.clear();

    m.XtWY.fill(0);
    m.Aliased.fill(0);
    m.AliasedCount = 0;
    m.Coef.fill(0);
    s.Stats.CoefSE.fill(0);
    s.Stats.CoefP.fill(0);
    s.Stats.CoefLower.fill(0);
    s.Stats.CoefUpper.fill(0);
    d.ColMax.fill(0);
    d.ColMin.fill(0);
    r.RandomOrder.fill(0);
}

void ResetSession(Session& s, WindowControls& window) {
    ResetSessionData(s);
    ResetWindowControls(window);
}

void ResetSessionData(Session& s) {
    s.List.ModelId = 1;
    s.List.ListMaxCoefCount = 0;
    s.List.ModelCount = 0;
    ClearSessionData(s);
}

void ResetWindowControls(WindowControls& window) {
    window.SetControlVisible("Panel8", false);
    window.SetControlVisible("Panel2", false);

    for (const char* item : {"ActionI", "AddI", "Add2I"}) window.SetControlEnabled(item, false);

    for (const char* shape : {"Shape14", "Shape15", "Shape16", "Shape19", "Shape18"})
        window.SetControlVisible(shape, false);
    for (const char* button : {"AddBtn", "AddBtn2", "AddBtn3", "SettingsBtn", "RemoveBtn",
                               "Remove2Btn", "FindBtn", "FindBtn2", "FindBtn3"})
        window.SetControlVisible(button, false);
    window.SetControlEnabled("AddBtn", false);
    window.SetControlEnabled("AddBtn2", false);

    for (const char* label : {"Label14", "Label15", "Label16", "Label17", "Label19"})
        window.SetControlVisible(label, false);

    window.SetControlEnabled("ViewI", false);
    window.ClearEquation();
}

void RemoveConstantColumns(Session& s, const std::function<void(int32_t)>& onRemoved) {
    RemoveConstantColumns(s.Data, onRemoved);
}

// Each pass recomputes the extremes of columns 2..ColCount, removes only the first constant column
// and starts over, so ColMin and ColMax match the current column positions. Column 1 is never
// examined.
void RemoveConstantColumns(DataSet& d, const std::function<void(int32_t)>& onRemoved) {
    const int32_t n = d.ObsCount;
    for (;;) {
        // Extremes are kept as doubles: a column whose values differ only beyond double
        // precision counts as constant. Values that are not numbers take no part, so a NaN in
        // the first row cannot hide the extremes; a column without two different numbers is
        // constant (equal infinities included).
        for (int32_t c = 2; c <= d.ColCount; ++c) {
            double hi = std::numeric_limits<double>::quiet_NaN(), lo = hi;
            Real hiExt = 0, loExt = 0;
            for (int32_t i = 1; i <= n; ++i) {
                const Real v = d.DataTable(i, c);
                if (std::isnan(v)) continue;
                if (std::isnan(hi) || v > hiExt) {
                    hi = static_cast<double>(v);
                    hiExt = hi;
                }
                if (std::isnan(lo) || v < loExt) {
                    lo = static_cast<double>(v);
                    loExt = lo;
                }
            }
            d.ColMax[c] = hi;
            d.ColMin[c] = lo;
        }
        int32_t constant = 0;
        for (int32_t c = 2; c <= d.ColCount; ++c) {
            // This is also true when both are NaN, that is, when the column holds no number at
            // all.
            if (!(d.ColMax[c] > d.ColMin[c])) {
                constant = c;
                break;
            }
        }
        if (constant == 0) return;
        // The old last column's cells and name stay past the new ColCount; only columns up to
        // ColCount count from here.
        d.ColCount -= 1;
        for (int32_t k = constant; k <= d.ColCount; ++k) {
            for (int32_t i = 1; i <= n; ++i) d.DataTable(i, k) = d.DataTable(i, k + 1);
            d.ColumnNames[k] = d.ColumnNames[k + 1];
        }
        if (onRemoved) onRemoved(constant);
    }
}

void DrawRandomSample(int32_t Count, int32_t Range, IntVec& Rows, std::mt19937_64& rng) {
    if (Count < 0 || Count > Range)
        throw std::invalid_argument("cannot draw " + std::to_string(Count) +
                                    " different rows from " + std::to_string(Range));
    // Rows[0] is 0; with Count 0 the result is just that slot.
    Rows.assign(static_cast<size_t>(Count) + 1, 0);
    if (Count == 0) return;
    // A partial Fisher-Yates shuffle: every ordered choice of Count distinct rows is equally
    // likely, as with drawing again on a repeat, but it always ends.
    IntVec pool(static_cast<size_t>(Range));
    // pool holds 1..Range; positions before i hold the rows already drawn.
    std::iota(pool.begin(), pool.end(), 1);
    for (int32_t i = 0; i < Count; ++i) {
        // Example, Range 5, Count 2: j from 0..4 picks the first row, then j from 1..4 picks among
        // the four left, so no row repeats.
        std::uniform_int_distribution<int32_t> pick(i, Range - 1);
        const int32_t j = pick(rng);
        std::swap(pool[static_cast<size_t>(i)], pool[static_cast<size_t>(j)]);
        Rows[static_cast<size_t>(i) + 1] = pool[static_cast<size_t>(i)];
    }
}

int32_t CombinationCount(int32_t n) {
    if (n < 1) return 0;
    // Example n = 4: 6 pairs and runs 8 - 6 + 1 = 3, so 9; n = 3 gives 3 + 1 = 4, n = 2 gives 1.
    const int32_t pairs = n * (n - 1) / 2;
    int32_t runs = 0;
    if (n >= 3) {
        const float f = static_cast<float>(n);
        // The expression equals (n - 1)(n - 2) / 2; lround takes the nearest integer of the float
        // result.
        runs = static_cast<int32_t>(std::lround(0.5f * f * f - 1.5f * f + 1.0f));
    }
    return pairs + runs;
}

}  // namespace velmora
