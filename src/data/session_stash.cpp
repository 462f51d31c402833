/*
 * Keeps the parts of a Session that an open replaces. KeepSettings copies small values into a
 * Copies block, and KeepContents exchanges the large parts for the empty ones of a new Contents
 * block. PutBack exchanges them back and restores the copies, while Drop releases both. The static
 * checks ensure every exchange PutBack makes cannot throw.
 */
#include "data/session_stash.h"

#include <type_traits>
#include <utility>

namespace velmora {

namespace {

// Putting back must not fail: every part is swapped or copied without allocating.
template <typename T>
constexpr bool kSwapsQuietly = std::is_nothrow_swappable_v<T>;
// If a part ever gained a swap that may throw, the build stops here; otherwise the noexcept
// PutBack would end the program mid-restore.
static_assert(kSwapsQuietly<DataSet> && kSwapsQuietly<CurrentModel> &&
              kSwapsQuietly<FitStatistics> && kSwapsQuietly<ModelList> &&
              kSwapsQuietly<KeptProducts> && kSwapsQuietly<KeptCorrelations> &&
              kSwapsQuietly<UserFunctionCollection> && kSwapsQuietly<ImportState> &&
              kSwapsQuietly<IntCube> && kSwapsQuietly<Matrix> && kSwapsQuietly<std::string>);
// These two are copied back rather than swapped.
static_assert(std::is_nothrow_copy_assignable_v<SearchSettings> &&
              std::is_nothrow_copy_assignable_v<std::mt19937_64>);

}  // namespace

struct SessionStash::Copies {
    SearchSettings Settings;
    UserFunctionCollection UserFunctions;
    UserFunctionCollection OwnUserFunctions;
    bool UserFunctionsFromProject = false;
    ImportState Import;
    std::mt19937_64 Rng;
    Real BestSSE = 0, BestR = 0;
    std::array<int32_t, kRandomOrderSlots + 1> RandomOrder{};
    std::string CurrentFileName, LogFileName;
};

// Its members start as a new session has them; after the first exchange they hold the session's
// old parts.
struct SessionStash::Contents {
    DataSet Data;
    CurrentModel Model;
    FitStatistics Stats;
    ModelList List;
    IntCube CandTermFuncs;
    RealVec CandSSE;
    std::vector<double> CandMinAbsCoef;
    Matrix CandidateCoef;
    IntMatrix WinnerTermFuncs;
    KeptProducts Products;
    KeptCorrelations Correlations;

    // Taking out and putting back are one and the same exchange.
    void SwapWith(Session& s) noexcept {
        using std::swap;
        swap(s.Data, Data);
        swap(s.Model, Model);
        swap(s.Stats, Stats);
        swap(s.List, List);
        SearchRunState& r = s.Run;
        swap(r.CandTermFuncs, CandTermFuncs);
        swap(r.CandSSE, CandSSE);
        swap(r.CandMinAbsCoef, CandMinAbsCoef);
        swap(r.CandidateCoef, CandidateCoef);
        swap(r.WinnerTermFuncs, WinnerTermFuncs);
        swap(s.Products, Products);
        swap(s.Correlations, Correlations);
    }
};

SessionStash::SessionStash() = default;
SessionStash::~SessionStash() = default;

void SessionStash::KeepSettings(const Session& s) {
    // The copy is built apart and assigned only once complete, so a copy that throws leaves the
    // earlier copies_ in place.
    auto c = std::make_unique<Copies>();
    c->Settings = s.Settings;
    c->UserFunctions = s.UserFunctions;
    c->OwnUserFunctions = s.OwnUserFunctions;
    c->UserFunctionsFromProject = s.UserFunctionsFromProject;
    c->Import = s.Import;
    c->Rng = s.Rng;
    c->BestSSE = s.Run.BestSSE;
    c->BestR = s.Run.BestR;
    c->RandomOrder = s.Run.RandomOrder;
    c->CurrentFileName = s.App.CurrentFileName;
    c->LogFileName = s.App.LogFileName;
    copies_ = std::move(c);
}

void SessionStash::KeepContents(Session& s) {
    // Everything that can fail comes first: the empty parts are made before any is swapped in.
    auto c = std::make_unique<Contents>();
    c->SwapWith(s);
    // A second call would release the contents kept by the first.
    contents_ = std::move(c);
}

void SessionStash::PutBack(Session& s) noexcept {
    using std::swap;
    // Moving out empties contents_, so a second PutBack does nothing; c, now holding what the open
    // built, is released when the if ends.
    if (const auto c = std::move(contents_)) c->SwapWith(s);
    if (const auto c = std::move(copies_)) {
        s.Settings = c->Settings;
        // These are swapped rather than copied, so no string allocates here.
        swap(s.UserFunctions, c->UserFunctions);
        swap(s.OwnUserFunctions, c->OwnUserFunctions);
        s.UserFunctionsFromProject = c->UserFunctionsFromProject;
        swap(s.Import, c->Import);
        s.Rng = c->Rng;
        s.Run.BestSSE = c->BestSSE;
        s.Run.BestR = c->BestR;
        s.Run.RandomOrder = c->RandomOrder;
        swap(s.App.CurrentFileName, c->CurrentFileName);
        swap(s.App.LogFileName, c->LogFileName);
    }
}

void SessionStash::Drop() noexcept {
    contents_.reset();
    copies_.reset();
}

}  // namespace velmora
