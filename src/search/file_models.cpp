#include "search/file_models.h"

#include <utility>

#include "catalogue/base_funcs.h"
#include "catalogue/design_columns.h"
#include "data/dataset_builder.h"
#include "data/import.h"
#include "data/session_ops.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/vif.h"
#include "search/model_list.h"
#include "search/model_selection.h"

namespace velmora {

namespace {

size_t U(int32_t v) { return static_cast<size_t>(v); }

// Term 1 is the constant column: one factor, column 1, code 0.
void setConstantTerm(CurrentModel& m) {
    m.TermVars(1, 0) = 1;
    m.TermVars(1, 1) = 1;
    m.TermVars(1, 2) = 1;
    m.TermFuncs(1, 0) = 1;
    m.TermFuncs(1, 1) = 0;
}

}  // namespace

bool OpenProjectModel(Session& s, ThreadPool& pool) {
    DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    const int32_t N = d.ObsCount;
    s.Stats.YPredicted.assign(U(N) + 1, 0);
    RemoveConstantColumns(s);
    d.TestCount = TestRowCount(N, s.Settings.TestFraction, s.Settings.TestSetMode);
    d.TrainCount = N - d.TestCount;

    const int32_t P = s.List.TermVar(0, 0, 1);
    const size_t slots = U(d.ColCount) + 2;
    m.TermVars.resize(U(P) + 3, slots);
    m.TermFuncs.resize(U(P) + 3, slots);
    s.Run.WinnerTermFuncs.resize(U(P) + 3, slots);
    m.TermLocked.assign(U(P) + 3, 0);
    setConstantTerm(m);
    CopyDataTableToDesign(s, U(P) + 1);
    for (int32_t i = 1; i <= N; ++i) m.DesignX(U(i), 1) = 1.0L;
    return LoadListedModel(s, 1, pool);
}

std::string LoadedEquationText(Session& s, const LoadedEquation& eq, size_t nameChars) {
    CurrentModel& m = s.Model;
    IntMatrix vars = eq.TermVars, funcs = eq.TermFuncs;
    int32_t P = eq.CoefCount, F = eq.FirstCoef;
    auto exchange = [&] {
        std::swap(m.TermVars, vars);
        std::swap(m.TermFuncs, funcs);
        std::swap(m.CoefCount, P);
        std::swap(m.FirstCoef, F);
    };
    exchange();
    std::string text;
    try {
        text = ModelFormulaText(s, nameChars);
    } catch (...) {
        exchange();
        throw;
    }
    exchange();
    return text;
}

bool AddLoadedEquation(Session& s, const LoadedEquation& eq, ThreadPool& pool) {
    DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    const int32_t P = eq.CoefCount;
    const size_t slots = U(d.ColCount) + 2;
    m.CoefCount = P;
    m.FirstCoef = eq.FirstCoef;
    m.CoefDim = P + 1;
    m.TermVars.resize(U(P) + 2, slots);
    m.TermFuncs.resize(U(P) + 2, slots);
    for (int32_t k = 1; k <= P; ++k)
        for (size_t j = 0; j < slots && j < eq.TermVars.cols(); ++j) {
            m.TermVars(U(k), j) = eq.TermVars(U(k), j);
            m.TermFuncs(U(k), j) = eq.TermFuncs(U(k), j);
        }
    m.TermLocked.assign(U(P) + 2, 0);

    const int32_t N = d.ObsCount;
    m.DesignX.resize(U(N) + 1, U(P) + 1);
    for (int32_t i = 1; i <= N; ++i) m.DesignX(U(i), 1) = 1.0L;
    BuildTermColumns(s, 2, P, pool);

    FitModel(s, true, true, &pool);
    if (s.Stats.SSE < s.Run.BestSSE) {
        s.Run.BestR = s.Stats.PearsonR;
        s.Run.BestSSE = s.Stats.SSE;
    }
    const bool removeEnabled = ComputeCoefStats(s);
    if (s.Settings.OptComputeVIF) ComputeVIFs(s, pool);
    AddModelToList(s, pool);
    return removeEnabled;
}

}  // namespace velmora
