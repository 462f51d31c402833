/*
 * Builds the window-free parts of Manual Expand: the dialog's texts for a column's codes and for
 * the term being built, the factors taken from its per-column codes and check flags, and the step
 * that adds the term. BeginManualExpand must run first, because it sets the BestR and BestSSE that
 * AppendExpandedModel compares the new fit against. AppendExpandedModel grows the model by one
 * coefficient, stores the factors through StoreTerm, builds the design column and fits. When any
 * of that throws, it takes the term back out and refits.
 */
#include "search/manual_expand.h"

#include <algorithm>
#include <stdexcept>

#include "catalogue/design_columns.h"
#include "data/drawn_name.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/vif.h"
#include "search/model_list.h"
#include "search/term_tables.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// Zeroes row k of both term tables before writing, so no slot left by a longer term stored there
// before survives. Slot 0 of each row holds the factor count. Columns go in TermVars slots 2 and
// up, codes in TermFuncs slots 1 and up. For factors {3,7} and {5,2} this gives TermVars 2,0,3,5
// and TermFuncs 2,7,2.
void StoreTerm(Session& s, int32_t k, const std::vector<TermFactor>& factors) {
    CurrentModel& m = s.Model;
    const std::size_t kk = U(k);
    for (std::size_t j = 0; j < m.TermVars.cols(); ++j) m.TermVars(kk, j) = 0;
    for (std::size_t j = 0; j < m.TermFuncs.cols(); ++j) m.TermFuncs(kk, j) = 0;
    const int32_t n = static_cast<int32_t>(factors.size());
    m.TermVars(kk, 0) = n;
    m.TermFuncs(kk, 0) = n;
    for (int32_t f = 1; f <= n; ++f) {
        m.TermVars(kk, U(f + 1)) = factors[U(f - 1)].col;
        m.TermFuncs(kk, U(f)) = factors[U(f - 1)].code;
    }
    m.TermLocked[kk] = 0;
}

}  // namespace

std::vector<std::string> ExpandFunctionTexts(Session& s, int32_t col, CodeRange& range,
                                             size_t nameChars) {
    BaseFuncRange(s, col, range);
    // Every text of this column shares the column's minimum, so it is set once here;
    // ExpandTermText sets it for each factor instead.
    s.Model.TextVarMin = s.Data.ColMin[U(col)];
    std::vector<std::string> texts;
    // An empty range (Last below First) reserves nothing and yields no texts.
    if (range.Last >= range.First) texts.reserve(U(range.Last - range.First + 1));
    const std::string name = DrawnNameText(s.Data.ColumnNames[U(col)], nameChars);
    for (int32_t k = range.First; k <= range.Last; ++k) texts.push_back(BaseFuncText(s, k, name));
    return texts;
}

std::vector<TermFactor> ExpandTermFactors(const Session& s, const std::vector<int32_t>& expandFunc,
                                          const std::vector<uint8_t>& checked) {
    std::vector<TermFactor> factors;
    // Column 1 is never a factor. The loop breaks at the first column either vector lacks, since
    // every later column lies beyond it too.
    for (int32_t c = 2; c <= s.Data.DataColCount; ++c) {
        if (U(c) >= expandFunc.size() || U(c) >= checked.size()) break;
        // A checked column whose code is still kNoExpandFunc takes no part.
        if (checked[U(c)] && expandFunc[U(c)] > kNoExpandFunc)
            factors.push_back({c, expandFunc[U(c)]});
    }
    return factors;
}

std::string ExpandTermText(Session& s, const std::vector<TermFactor>& factors, size_t nameChars) {
    std::string text;
    for (const TermFactor& f : factors) {
        s.Model.TextVarMin = s.Data.ColMin[U(f.col)];
        if (!text.empty()) text += " * ";
        text += BaseFuncText(s, f.code, DrawnNameText(s.Data.ColumnNames[U(f.col)], nameChars));
    }
    return text;
}

bool BeginManualExpand(Session& s) {
    // The new model is listed in any case, but it becomes the best only when its SSE falls below
    // this.
    s.Run.BestR = s.Stats.PearsonR;
    s.Run.BestSSE = s.Stats.SSE;
    return CanFitModel(s.Model.CoefCount, s.Data.TrainCount);
}

bool AppendExpandedModel(Session& s, SearchHost& host, SearchSender sender,
                         const std::vector<TermFactor>& factors) {
    CurrentModel& m = s.Model;
    // Returns before CoefCount is raised, so an empty term leaves the model untouched.
    if (factors.empty()) return false;
    // Raised before the try, so the catch can lower it for every failure, the column check
    // included.
    ++m.CoefCount;
    const int32_t P = m.CoefCount;
    try {
        // Checked before GrowForTerm, so a bad column ends in the same rollback and message as a
        // failed fit.
        for (const TermFactor& f : factors)
            if (f.col < 2 || f.col > s.Data.DataColCount)
                throw std::out_of_range("A factor names no predictor column.");
        GrowForTerm(s);
        StoreTerm(s, P, factors);
        BaseFuncEvaluator eval(s);
        BuildTermColumn(s, eval, P);
        FitModel(s, false, true);
    } catch (...) {
        // Listing the model now would show coefficients the interrupted fit left behind, under a
        // term they do not belong to: the term goes and the model is fitted as it was.
        --m.CoefCount;
        // CoefDim stays one above CoefCount.
        m.CoefDim = m.CoefCount + 1;
        FitModel(s, true, true);
        ComputeCoefStats(s);
        if (s.Settings.OptComputeVIF) ComputeVIFs(s, host.Pool());
        host.Error(kCalculationErrorText);
        return false;
    }
    // Strictly lower: an equal SSE keeps the old best.
    if (s.Stats.SSE < s.Run.BestSSE) {
        s.Run.BestR = s.Stats.PearsonR;
        s.Run.BestSSE = s.Stats.SSE;
    }
    AddModelToList(s, host.Pool());

    FitModel(s, true, true);
    ComputeCoefStats(s);
    if (s.Settings.OptComputeVIF) ComputeVIFs(s, host.Pool());
    host.ShowStatistics();
    host.FillModelListGrid();
    host.SelectFirstRowAndLoad(sender);
    return true;
}

}  // namespace velmora
