/*
 * Makes a listed model the current one again and supplies the model-list grid with its row order
 * and cell texts. LoadListedModel copies an entry's terms into the current model, rebuilds their
 * design columns through BuildTermColumns, then refits and recomputes the statistics in that
 * order. ListRowOrder picks the newest entries and sorts them by a key read back from the same
 * formatting that ModelListRowTexts shows, so rows sort by the numbers the user sees.
 * SimplicityKey feeds both the sort and the last cell.
 */
#include "search/model_selection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "catalogue/base_funcs.h"
#include "catalogue/design_columns.h"
#include "data/number_text.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/vif.h"
#include "search/model_list.h"
#include "search/search_frame.h"

namespace velmora {

namespace {

// A number text of this program read back as the grid's sort reads it. The texts are made with
// "." here, so the user's decimal separator never matters for the order.
double readBack(const std::string& text) {
    // A text that does not begin with a number reads as 0; anything after the number is ignored.
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    return res.ec == std::errc() ? v : 0.0;
}

// NaN and infinities skip the text round trip so they keep their kind: NaN rows are ranked last
// and infinities stay at the ends.
double shownStat(Real x) {
    if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(x)) return x > 0 ? HUGE_VAL : -HUGE_VAL;
    return readBack(FormatStat(x, '.'));
}

// Rounds as the simplicity cell does: 3.12345678 becomes "3.1234568", so keys that differ only
// beyond the seventh decimal tie and keep newest first.
double shownKey(Real x) {
    if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(x)) return x > 0 ? HUGE_VAL : -HUGE_VAL;
    return readBack(FormatFixed(x, 7, '.'));
}

}  // namespace

bool LoadListedModel(Session& s, int32_t id, ThreadPool& pool, const std::function<void()>& poll) {
    const ModelList& l = s.List;
    if (id < 1 || id > l.ModelCount)
        throw std::out_of_range("No listed model has the id " + std::to_string(id) + ".");
    const size_t m = static_cast<size_t>(id);
    // Entry rows 0..P must exist; row 0 slot 0 holds the term count.
    const int32_t P = l.TermVar(0, 0, m);
    if (P < 1 || static_cast<size_t>(P) + 1 > l.TermRows(m))
        throw std::out_of_range("Listed model " + std::to_string(id) + " has no terms.");

    DataSet& d = s.Data;
    CurrentModel& cm = s.Model;
    s.List.ModelId = id;
    cm.FirstCoef = l.ListFirstCoef[m];
    cm.CoefCount = P;
    // Indices are 1-based, so arrays sized by coefficients get one extra element.
    cm.CoefDim = P + 1;

    const int32_t N = d.ObsCount;
    const size_t rows = static_cast<size_t>(N) + 1;
    const size_t oldRows = cm.DesignX.rows();
    // With 10 observations kept (oldRows 11) and N = 20, the loop below sets column 1 in rows
    // 11..20 only; without an earlier constant column it starts at row 1.
    const bool hadConstant = cm.DesignX.cols() >= 2;
    cm.DesignX.resizeKeep(rows, static_cast<size_t>(P) + 1);
    // Rows or a constant column that did not exist before would read 0 instead of 1.
    for (size_t i = hadConstant ? std::min(oldRows, rows) : 1; i < rows; ++i) cm.DesignX(i, 1) = 1;

    // Term rows 0..P+1, each with a slot for every column plus two; a narrower list entry fills
    // the slots it lacks with zeros.
    const size_t slots = static_cast<size_t>(d.ColCount) + 2;
    const size_t terms = static_cast<size_t>(P) + 2;
    cm.TermVars.resizeKeep(terms, slots);
    cm.TermFuncs.resizeKeep(terms, slots);
    cm.TermLocked.resize(terms, 0);

    const size_t listSlots = std::min(slots, l.ListTermVars.width());
    for (int32_t k = 2; k <= P; ++k) {
        const size_t kk = static_cast<size_t>(k);
        for (size_t j = 0; j < slots; ++j) {
            cm.TermVars(kk, j) = j < listSlots ? l.TermVar(kk, j, m) : 0;
            cm.TermFuncs(kk, j) = j < listSlots ? l.TermFunc(kk, j, m) : 0;
        }
        cm.TermLocked[kk] = l.TermLocked(kk, m);
    }
    // Column 1, the constant, is not rebuilt.
    BuildTermColumns(s, 2, P, pool);
    if (poll) poll();

    FitModel(s, true, true, &pool);
    if (poll) poll();
    const bool removeEnabled = ComputeCoefStats(s);
    if (s.Settings.OptComputeVIF) {
        VifInterrupt interrupt;
        interrupt.pump = poll;
        interrupt.period = kEventInterval / 2;
        ComputeVIFs(s, pool, interrupt);
    }
    return removeEnabled;
}

void BuildTermColumns(Session& s, int32_t first, int32_t last, ThreadPool& pool) {
    const int32_t N = s.Data.ObsCount;
    if (last < first || N < 1) return;
    // Counted in 64 bits: rows times columns can exceed 32 bits. Each range makes its own
    // evaluator, so ranges running at once do not share one.
    const int64_t cells = static_cast<int64_t>(N) * (last - first + 1);
    ForEachRange(&pool, cells, 1, N, [&](int32_t r0, int32_t r1) {
        BaseFuncEvaluator eval(s);
        for (int32_t k = first; k <= last; ++k) BuildTermColumn(s, eval, k, r0, r1);
    });
}

std::vector<int32_t> ListRowOrder(const Session& s, int sortKey, int maxListed) {
    const ModelList& l = s.List;
    // Negative counts act as 0. With 50 entries and maxListed 20, ids 50 down to 31 are taken.
    const int32_t count = std::max(l.ModelCount, 0);
    const int32_t shown = std::min(count, std::max(maxListed, 0));
    std::vector<int32_t> ids;
    ids.reserve(static_cast<size_t>(shown));
    for (int32_t m = count; m > count - shown; --m) ids.push_back(m);

    bool ascending = true;
    double (*keyOf)(const Session&, int32_t) = nullptr;
    switch (sortKey) {
        case kSortByRmse:
            keyOf = [](const Session& s, int32_t m) {
                return shownStat(s.List.ListRMSE[static_cast<size_t>(m)]);
            };
            break;
        case kSortByMetric:
            // The test/data ratio is best small, Pearson's R best large.
            ascending = s.Settings.TestSetMode;
            keyOf = [](const Session& s, int32_t m) {
                return shownStat(s.List.ListMetric[static_cast<size_t>(m)]);
            };
            break;
        case kSortBySimplicity:
            keyOf = [](const Session& s, int32_t m) { return shownKey(SimplicityKey(s, m)); };
            break;
        // The ids are already newest first, so no sort is needed.
        default:  // by id, or no choice: newest first as listed
            return ids;
    }

    struct Row {
        double key;
        int32_t id;
    };
    std::vector<Row> rows;
    rows.reserve(ids.size());
    for (int32_t m : ids) rows.push_back({keyOf(s, m), m});
    // NaN compares equal to everything, which is no strict weak ordering: such rows are ranked
    // after every number instead, and the stable sort keeps equal keys newest first.
    std::stable_sort(rows.begin(), rows.end(), [ascending](const Row& a, const Row& b) {
        const bool aNan = std::isnan(a.key), bNan = std::isnan(b.key);
        if (aNan || bNan) return !aNan && bNan;
        return ascending ? a.key < b.key : a.key > b.key;
    });
    for (size_t i = 0; i < rows.size(); ++i) ids[i] = rows[i].id;
    return ids;
}

std::string MetricTitle(const Session& s) {
    return s.Settings.TestSetMode ? "Test/Data RMSE" : "Pearson";
}

Real SimplicityKey(const Session& s, int32_t m) {
    const ModelList& l = s.List;
    const size_t mm = static_cast<size_t>(m);
    const int32_t P = l.TermVar(0, 0, mm);
    // The constant counts as one factor when FirstCoef is 1; TermVar(k, 0) is each term's factor
    // count. Example: constant kept, terms with 2 and 1 factors, metric 0.3 gives 4.3; a metric of
    // 0 or below, or NaN, adds nothing.
    int32_t n = l.ListFirstCoef[mm] == 1 ? 1 : 0;
    for (int32_t k = 2; k <= P; ++k) n += l.TermVar(static_cast<size_t>(k), 0, mm);
    const Real metric = l.ListMetric[mm];
    return metric > 0 ? static_cast<Real>(n) + metric : static_cast<Real>(n);
}

std::array<std::string, 6> ModelListRowTexts(Session& s, int32_t m, size_t nameChars) {
    const size_t mm = static_cast<size_t>(m);
    // The cells use the user's separator while the sort reads texts made with ".", so the order
    // does not depend on it.
    const char sep = s.App.DecimalSep;
    return {std::to_string(m),
            FormatStat(s.List.ListRMSE[mm], sep),
            FormatStat(s.List.ListMetric[mm], sep),
            ListModelText(s, m, " \u00B7 ", nameChars),
            s.List.ListDescription[mm],
            FormatFixed(SimplicityKey(s, m), 7, sep)};
}

}  // namespace velmora
