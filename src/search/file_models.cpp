/*
 * Brings models from files into the session: model 1 of a project, a data file's first model, and
 * an equation read from a function file. Each entry point changes the session under a guard. One
 * guard is a SessionStash that is put back on failure. The other is a ModelParts swap that moves
 * the current model, statistics and kept products aside, and restores them with the list mark and
 * the best R and SSE when an exception escapes. Design columns and rows are 1-based, and design
 * column 1 holds the constant ones.
 */
#include "search/file_models.h"

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "catalogue/base_funcs.h"
#include "catalogue/design_columns.h"
#include "data/dataset_builder.h"
#include "data/errors.h"
#include "data/import.h"
#include "data/session_ops.h"
#include "data/session_stash.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/vif.h"
#include "search/model_list.h"
#include "search/model_selection.h"
#include "search/project_file.h"

namespace velmora {

namespace {

size_t U(int32_t v) { return static_cast<size_t>(v); }

// Term 1 is the constant column: one factor, column 1, code 0.
void setConstantTerm(CurrentModel& m) {
    // Slot 0 of TermVars holds the factor count, as the function file's reader also takes it; here
    // that count is 1.
    m.TermVars(1, 0) = 1;
    m.TermVars(1, 1) = 1;
    m.TermVars(1, 2) = 1;
    m.TermFuncs(1, 0) = 1;
    m.TermFuncs(1, 1) = 0;
}

// Why an open failed, in words for the user; empty when the library's words would mean nothing
// to them. Called from a catch block: what is not a std::exception goes on.
std::string failureReason() {
    // A bare throw rethrows the exception being handled, so this may only be called inside a catch
    // handler; outside one it would call std::terminate. Anything not derived from std::exception
    // matches none of the handlers and goes on to the caller.
    try {
        throw;
    } catch (const UserError& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return kNotEnoughMemoryText;
    } catch (const std::length_error&) {
        return kNotEnoughMemoryText;
    } catch (const std::exception&) {
        return {};
    }
}

// The parts a loaded equation replaces while it is fitted and listed.
struct ModelParts {
    CurrentModel Model;
    FitStatistics Stats;
    KeptProducts Products;
    KeptCorrelations Correlations;
};

// Declared noexcept, so a restore from a catch handler either completes or ends the program; it
// never leaves half the parts swapped.
void exchange(Session& s, ModelParts& p) noexcept {
    using std::swap;
    swap(s.Model, p.Model);
    swap(s.Stats, p.Stats);
    swap(s.Products, p.Products);
    swap(s.Correlations, p.Correlations);
}

bool fitLoadedEquation(Session& s, const LoadedEquation& eq, ThreadPool& pool);

}  // namespace

ProjectOpenResult OpenProject(Session& s, const std::string& fileName, ThreadPool& pool) {
    ProjectOpenResult r;
    SessionStash stash;
    // On a false return the reader has already filled reason and notices, and r.opened stays
    // false.
    if (!LoadProjectFile(s, fileName, &r.reason, &r.notices, &stash)) return r;
    try {
        r.removeEnabled = OpenProjectModel(s, pool);
    } catch (...) {
        // The stash goes back before failureReason runs, because its rethrow may pass a
        // non-standard exception on. Notices are cleared because the project was not opened.
        stash.PutBack(s);
        r.notices.clear();
        r.reason = failureReason();
        return r;
    }
    r.opened = true;
    return r;
}

DataOpenResult OpenDataFile(Session& s, const std::string& fileName, ImportHost& host,
                            ThreadPool& pool, const std::function<void(int)>& step) {
    DataOpenResult r;
    SessionStash stash;
    // Any import outcome other than Imported returns NotImported, the result's default.
    if (ImportDataFile(s, fileName, host, &stash) != ImportOutcome::Imported) return r;
    auto show = [&step](int k) {
        if (step) step(k);
    };
    try {
        show(0);
        CompleteImportedDataSet(s);
        CopyDataTableToDesign(s, static_cast<size_t>(s.Model.CoefCount) + 1);
        show(1);
        // This inner handler covers the fit, the statistics and the VIFs and reports
        // CalculationFailed. A failure in completing the data set, copying the design or listing
        // the model reaches the outer handler and is rethrown after the stash is put back.
        try {
            FitModel(s, true, true, &pool);
            show(2);
            r.removeEnabled = ComputeCoefStats(s);
            show(3);
            if (s.Settings.OptComputeVIF) {
                ComputeVIFs(s, pool);
                show(4);
            }
        } catch (...) {
            stash.PutBack(s);
            r.outcome = DataOpenOutcome::CalculationFailed;
            return r;
        }
        // The first fit sets the best values outright, unlike an added equation, which only lowers
        // them.
        s.Run.BestR = s.Stats.PearsonR;
        s.Run.BestSSE = s.Stats.SSE;
        AddModelToList(s, pool);
    } catch (...) {
        stash.PutBack(s);
        throw;
    }
    // Only here, with every stage done, is the stash discarded and the import kept.
    stash.Drop();
    ResetWindowControls(host.Window());
    r.outcome = DataOpenOutcome::Opened;
    return r;
}

bool OpenProjectModel(Session& s, ThreadPool& pool) {
    DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    const int32_t N = d.ObsCount;
    // Sized N+1 because rows run 1..N.
    s.Stats.YPredicted.assign(U(N) + 1, 0);
    RemoveConstantColumns(s);
    d.TestCount = TestRowCount(N, s.Settings.TestFraction, s.Settings.TestSetMode);
    d.TrainCount = N - d.TestCount;

    // P is read from the list and sizes every term table; their rows run to P+2 and their slots to
    // ColCount+1.
    const int32_t P = s.List.TermVar(0, 0, 1);
    const size_t slots = U(d.ColCount) + 2;
    m.TermVars.resize(U(P) + 3, slots);
    m.TermFuncs.resize(U(P) + 3, slots);
    s.Run.WinnerTermFuncs.resize(U(P) + 3, slots);
    m.TermLocked.assign(U(P) + 3, 0);
    setConstantTerm(m);
    CopyDataTableToDesign(s, U(P) + 1);
    // Column 1 of the design is the constant 1 in every row, matching the constant term set above.
    for (int32_t i = 1; i <= N; ++i) m.DesignX(U(i), 1) = 1.0L;
    return LoadListedModel(s, 1, pool);
}

std::string LoadedEquationText(Session& s, const LoadedEquation& eq, size_t nameChars) {
    CurrentModel& m = s.Model;
    // Copies, so eq stays untouched. The lambda swaps them with the model's tables and counts, and
    // running it a second time swaps them back.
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
        // Swapped back before the error is rethrown, so the model is as it was either way.
        exchange();
        throw;
    }
    exchange();
    return text;
}

bool AddLoadedEquation(Session& s, const LoadedEquation& eq, ThreadPool& pool) {
    // The current model and its statistics wait aside, whole, until the equation is listed.
    auto kept = std::make_unique<ModelParts>();
    // After the exchange the session holds default-constructed parts for fitLoadedEquation to
    // fill. kept holds the old model; it is discarded on success and swapped back on failure.
    const ListMark mark = MarkList(s.List);
    const Real bestR = s.Run.BestR, bestSSE = s.Run.BestSSE;
    exchange(s, *kept);
    try {
        return fitLoadedEquation(s, eq, pool);
    } catch (...) {
        // The list is cut back to its mark and the best values are reset before the parts are
        // swapped back.
        CutListBack(s.List, mark);
        s.Run.BestR = bestR;
        s.Run.BestSSE = bestSSE;
        exchange(s, *kept);
        throw;
    }
}

namespace {

bool fitLoadedEquation(Session& s, const LoadedEquation& eq, ThreadPool& pool) {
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
    // DesignX is (N+1)×(P+1) for 1-based rows and columns; column 1 is the constant, and
    // BuildTermColumns fills 2..P.
    m.DesignX.resize(U(N) + 1, U(P) + 1);
    for (int32_t i = 1; i <= N; ++i) m.DesignX(U(i), 1) = 1.0L;
    BuildTermColumns(s, 2, P, pool);

    FitModel(s, true, true, &pool);
    // Only a strictly lower SSE replaces the best fit; an equal one leaves BestR and BestSSE
    // alone.
    if (s.Stats.SSE < s.Run.BestSSE) {
        s.Run.BestR = s.Stats.PearsonR;
        s.Run.BestSSE = s.Stats.SSE;
    }
    const bool removeEnabled = ComputeCoefStats(s);
    if (s.Settings.OptComputeVIF) ComputeVIFs(s, pool);
    AddModelToList(s, pool);
    return removeEnabled;
}

}  // namespace

}  // namespace velmora
