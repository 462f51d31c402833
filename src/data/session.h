// The program-wide state of one run, gathered in one object that every routine receives by
// reference. Arrays follow the program's 1-based convention: slot 0 exists and holds no data
// (except where a field's comment says otherwise).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/matrix.h"

namespace velmora {

inline constexpr int kMaxColumns = 1000;     // slots of ColumnNames, ColMin, ColMax (1-based)
inline constexpr int kMaxCoefs = 1000;       // slots of the coefficient vectors (1-based)
inline constexpr int kUserFuncSlots = 411;   // UserFuncs[0..410]
inline constexpr int kUserFuncTopMax = 405;  // at most 400 user formulas after the six fixed ones
inline constexpr int kUserFuncTopMin = 5;
inline constexpr int kRandomOrderSlots = 5000;

// The loaded observations.
struct DataSet {
    Matrix DataTable;  // rows 0..ObsCount, columns 0..CoefDim-1
    std::vector<std::string> ColumnNames = std::vector<std::string>(kMaxColumns + 1);
    std::string YName;
    RealVec YValues;  // 0..ObsCount
    RealVec Weights;  // 0..ObsCount
    bool WeightsUsed = false;
    int32_t ObsCount = 0;
    int32_t ColCount = 0;
    int32_t DataColCount = 0;
    std::array<Real, kMaxColumns + 1> ColMin{};
    std::array<Real, kMaxColumns + 1> ColMax{};
    int32_t TestCount = 0;
    int32_t TrainCount = 0;
    IntVec TestRows;  // 0..TestCount, drawing order
    bool CombiEnabled = false;
    bool CombiChecked = false;
    Matrix DataTableBackup;  // only while the test rows are moved
    RealVec YValuesBackup;
    RealVec WeightsBackup;
};

// The equation being shown or refined, with its fit work areas.
struct CurrentModel {
    int32_t CoefCount = 0;  // P, terms including the constant term
    int32_t FirstCoef = 1;  // 1 with a0, 2 without
    int32_t CoefDim = 0;
    IntMatrix TermVars;               // [term][slot]: slot 0 = factor count
    IntMatrix TermFuncs;              // [term][slot]: codes, slot 0 = factor count
    std::vector<uint8_t> TermLocked;  // per term
    Matrix DesignX;                   // rows 0..N, columns 0..CoefDim-1
    Matrix DesignXt;                  // rows 0..CoefDim-1, columns 0..n
    Matrix NormalMatrix;              // CoefDim x CoefDim
    std::array<Real, kMaxCoefs> XtWY{};
    std::array<Real, kMaxCoefs> Coef{};
    // 1 for a term whose column the solving fit found linearly dependent on the terms before it
    // (its coefficient is 0 and has no standard error); AliasedCount of them in the block.
    std::array<uint8_t, kMaxCoefs> Aliased{};
    int32_t AliasedCount = 0;
    // As the window draws it: names cut (ModelFormulaText with kDrawnNameChars).
    std::string ModelFormula;
    Real TextVarMin = 0;  // minimum of the column being displayed
};

// Results of the last fit of the current model.
struct FitStatistics {
    RealVec YPredicted;
    Real SSE = 0, SumWY2 = 0, SumWY = 0, SumW = 0, MeanResidual = 0;
    Real RMSE = 0, RRMSE = 0, PearsonR = 0;
    Real SSETest = 0, SumWTest = 0, TestRMSE = 0, TestDataRatio = 0;
    double YMin = 0, YMax = 0;
    double MinAbsCoef = 0;
    Real MeanCorrection = 0, SST = 0, SSR = 0, RSquare = 0, AdjRSquare = 0, StdErrorSE = 0;
    int32_t DfRegression = 0, DfError = 0, DfTotal = 0;
    Real MSR = 0, MSE = 0, FComputed = 0;
    std::array<Real, kMaxCoefs> CoefSE{}, CoefT{}, CoefP{}, CoefLower{}, CoefUpper{};
    Real FPValue = 0;
    int32_t MostSignificantTerm = 0;
    int32_t RemovalCandidate = 0;
    float MinPValue = 0;
    std::array<Real, kMaxCoefs> VIF{};
    double VIFMax = 0;
    RealVec SARmse;
    // Set by each redraw of the chart: the range of the predicted values over all rows and the
    // weighted standard deviation of the training residuals (the standardized residuals' divisor).
    double YPredMin = 0, YPredMax = 0;
    Real ResidualSD = 0;
};

// Every model listed since the data were opened, indexed by model id 1..ModelCount.
struct ModelList {
    int32_t ModelCount = 0;
    int32_t ListMaxCoefCount = 0;
    int32_t ModelId = 1;
    // Stored model-major, (model, term, slot), each model with term rows 0..P + 1 of its own, so
    // an append only adds at the end; read them through TermVar / TermFunc / TermLocked below.
    ListTerms ListTermVars;
    ListTerms ListTermFuncs;
    ListFlags ListTermLocked;  // (model, term, 0)

    int32_t& TermVar(size_t term, size_t slot, size_t model) {
        return ListTermVars(model, term, slot);
    }
    int32_t TermVar(size_t term, size_t slot, size_t model) const {
        return ListTermVars(model, term, slot);
    }
    int32_t& TermFunc(size_t term, size_t slot, size_t model) {
        return ListTermFuncs(model, term, slot);
    }
    int32_t TermFunc(size_t term, size_t slot, size_t model) const {
        return ListTermFuncs(model, term, slot);
    }
    uint8_t& TermLocked(size_t term, size_t model) { return ListTermLocked(model, term, 0); }
    uint8_t TermLocked(size_t term, size_t model) const { return ListTermLocked(model, term, 0); }
    // Gives entry `model` term rows 0..terms-1 of its own, all zero, with at least `slotCount`
    // slots each. Entries from `model` on are dropped first; ids below it without an entry get
    // empty ones.
    void AppendTerms(size_t model, size_t terms, size_t slotCount) {
        const size_t width = std::max(ListTermVars.width(), slotCount);
        for (ListTerms* t : {&ListTermVars, &ListTermFuncs}) {
            t->truncate(model);
            t->widen(width);
            while (t->blocks() < model) t->append(0);
            t->append(terms);
        }
        ListTermLocked.truncate(model);
        ListTermLocked.widen(1);
        while (ListTermLocked.blocks() < model) ListTermLocked.append(0);
        ListTermLocked.append(terms);
    }
    // Term rows stored for a model (0 for an id without an entry).
    size_t TermRows(size_t model) const {
        return model < ListTermVars.blocks() ? ListTermVars.rows(model) : 0;
    }
    RealVec ListMetric;
    RealVec ListRMSE;
    IntVec ListFirstCoef;
    std::vector<std::string> ListDescription;
};

struct SearchSettings {
    double Alpha = 0.05;
    float TestFraction = 0.25f;
    int32_t SearchOption = 0;  // 0..5 built-in families, 6 user formulas
    bool LogLinear = false;
    bool TestSetMode = false;
    bool TestRandom = true;
    bool OptComputeVIF = true;
    bool OptVIFLimit = false;
    float VIFLimit = 5.0f;
    bool OptWriteLog = false;
    bool AddCombinations = false;
    int32_t MinCoefIndex = 4;
    double MinCoefValue = 1e-5;  // 10^-(MinCoefIndex + 1)
    int32_t FirstPhaseSeconds = 15;
    int32_t SecondPhaseAlgorithm = 1;
    int32_t ThreadCount = 1;
    int32_t PowerOnlyCodeLimit = -1;
};

// The user's formulas in the variable q. Slots 0..5 are fixed: q, q^2, ..., q^6.
struct UserFunctionCollection {
    std::array<std::string, kUserFuncSlots> UserFuncs{};
    int32_t UserFuncTop = 10;
};

struct SearchRunState {
    Real BestSSE = 0;
    Real BestR = 0;
    std::atomic<bool> AbortRequested{false};  // set by the window's Esc handler
    std::atomic<bool> AdvancedAbort{false};
    bool SearchAborted = false;
    std::array<int32_t, kRandomOrderSlots + 1> RandomOrder{};
    IntCube CandTermFuncs;  // [slot][term][factor] of the random search
    RealVec CandSSE;
    std::vector<double> CandMinAbsCoef;
    Matrix CandidateCoef;       // [slot][coefficient]
    IntMatrix WinnerTermFuncs;  // shaped like TermFuncs
    int32_t CandSlot = 0;
    std::atomic<int32_t> WorkerStartCount{0};
    std::atomic<int32_t> WorkerDoneCount{0};
    int32_t AdvancedFirstId = 0, AdvancedLastId = 0, AdvancedNewCount = 0, AdvancedStartId = 0;
    int32_t AdvancedCoefCount = 0, AdvancedModelId = 0, AdvancedRunsTotal = 0, AdvancedRunsDone = 0;
};

// Files and window state of the run.
struct AppState {
    bool IdleFlag = true;
    int16_t SavedCursor = 0;
    int32_t MaxListedModels = 10000;
    int32_t VersionNumber = 86;
    std::string VersionText = "8.6";
    std::string VersionBuild = ".6.3";
    char DecimalSep = '.';
    bool ReloadMode = false;
    int32_t RecentCount = 0;
    std::array<std::string, 12> RecentFiles{};
    std::string LastFile;
    std::string CurrentFileName;
    std::string LogFileName;
    int32_t MainWindowState = 1;
    std::array<int32_t, 4> MainWindowBounds{};
};

// Working variables of the spreadsheet import; sheet coordinates are 0-based.
struct ImportState {
    int32_t ImportRowCount = 0;
    int32_t ImportColCount = 0;
    std::vector<std::string> ImportColNames;
    std::vector<uint8_t> ImportColNumeric;
    std::array<double, kMaxColumns + 1> ImportColMin{};
    std::array<double, kMaxColumns + 1> ImportColMax{};
    IntVec ImportColMap;
    int32_t ImportMapTop = -1;
    std::vector<uint8_t> ImportXChecked;
    int32_t ImportYIndex = 0;
    // The same choice by column name: a reload puts it back onto whatever positions the named
    // columns have now, so columns added, removed or moved in the file do not shift it.
    std::vector<std::string> ImportXCheckedNames;
    std::string ImportYName;
};

// Which design a kept result was formed from: its shape, and the fingerprint of its design
// columns, y and weights.
struct DesignKey {
    uint64_t fingerprint = 0;
    int32_t P = 0, firstCoef = 0, rows = 0;
    bool operator==(const DesignKey&) const = default;
};

// The products of the normal equations of the last large fit, with the key of the design they
// were formed from: the VIFs and sensitivities of the same model take them instead of passing over
// the rows again.
struct KeptProducts {
    bool valid = false;
    DesignKey key;
    Matrix A;  // (P + 1)², both triangles
    RealVec b, mean;
    Real meanY = 0;
};

// The correlation matrix of the last large model shown, with its design's key: the refresh after a
// search shows one model twice.
struct KeptCorrelations {
    bool valid = false;
    DesignKey key;
    Matrix r;
    Real sumW = 0;
};

struct Session {
    DataSet Data;
    CurrentModel Model;
    FitStatistics Stats;
    ModelList List;
    SearchSettings Settings;
    UserFunctionCollection UserFunctions;  // the collection in force
    // A project's formulas serve that session only: while they are in force, the user's own
    // collection (read at start-up or last confirmed in the Input Data dialog) waits here, and
    // it is what the settings store keeps.
    bool UserFunctionsFromProject = false;
    UserFunctionCollection OwnUserFunctions;
    SearchRunState Run;
    AppState App;
    ImportState Import;
    KeptProducts Products;
    KeptCorrelations Correlations;
    std::mt19937_64 Rng{std::random_device{}()};  // reseeded from the clock at start-up
};

}  // namespace velmora
