// Models from files: a project saved after a search opens again with the same list, and an
// equation from a function file is fitted and listed.
#include "search/file_models.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "catalogue/user_formulas.h"
#include "data/dataset_builder.h"
#include "data/import.h"
#include "search/auto_expand.h"
#include "search/project_file.h"
#include "search_test_host.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using search_test::EntryTerms;
using search_test::ImportLike;
using search_test::RecordingHost;

// Three predictors with their combination columns, as an import with the box checked leaves
// them; y follows the logarithm of the product x1·x2.
void CombinationImport(Session& s, ThreadPool& pool) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(1, 9);
    RealVec x1, x2, x3, y;
    for (int i = 0; i < 30; ++i) {
        x1.push_back(u(rng));
        x2.push_back(u(rng));
        x3.push_back(u(rng));
        y.push_back(2 + 3 * std::log(x1.back() * x2.back()) + 0.01 * x3.back());
    }
    FillDataSet(s, {x1, x2, x3}, y);
    InitUserFunctionSlots(s.UserFunctions);
    s.Data.CombiEnabled = s.Data.CombiChecked = true;
    s.Settings.AddCombinations = true;
    CompleteImportedDataSet(s);
    CopyDataTableToDesign(s, static_cast<size_t>(s.Model.CoefCount) + 1);
    s.Rng.seed(5);
    ImportLike(s, pool);
}

TEST(ProjectRoundTrip, CombinationsAutoExpandSaveReopen) {
    Session a;
    ThreadPool pool(1);
    CombinationImport(a, pool);
    const int32_t M = a.Data.DataColCount;
    ASSERT_EQ(a.Data.ColCount, 8);
    RecordingHost host(a, pool);
    AutoExpand(a, host, SearchSender::AddBtn);
    ASSERT_GT(a.List.ModelCount, 1);
    bool usesCombination = false;
    for (int32_t id = 1; id <= a.List.ModelCount; ++id)
        for (const auto& term : EntryTerms(a, id))
            for (const auto& [column, code] : term) usesCombination |= column > M;
    ASSERT_TRUE(usesCombination);

    const auto path =
        std::filesystem::temp_directory_path() / ("combos_" + std::to_string(::getpid()) + ".vmr");
    SaveProjectFile(a, path.string());

    Session b;
    InitUserFunctionSlots(b.UserFunctions);
    std::string why;
    ASSERT_TRUE(LoadProjectFile(b, path.string(), &why)) << why;
    std::filesystem::remove(path);
    OpenProjectModel(b, pool);
    EXPECT_EQ(b.Data.ColCount, a.Data.ColCount);
    ASSERT_EQ(b.List.ModelCount, a.List.ModelCount);
    for (int32_t id = 1; id <= a.List.ModelCount; ++id) {
        EXPECT_EQ(EntryTerms(b, id), EntryTerms(a, id)) << id;
        EXPECT_EQ(b.List.ListRMSE[id], a.List.ListRMSE[id]) << id;
        EXPECT_EQ(b.List.ListDescription[id], a.List.ListDescription[id]) << id;
    }
    // Model 1 is fitted again to the same data: the same RMSE to the last bit.
    EXPECT_EQ(b.List.ModelId, 1);
    EXPECT_EQ(b.Stats.RMSE, a.List.ListRMSE[1]);
    EXPECT_EQ(b.Model.CoefCount, a.List.TermVar(0, 0, 1));
    // And the reopened project saves to the same text.
    const std::string text = ProjectFileText(a);
    EXPECT_EQ(ProjectFileText(b), text);

    // Cut anywhere before its final line end, this real file is refused and changes nothing.
    const std::string before = ProjectFileText(b);
    size_t refused = 0;
    for (size_t cut = 0; cut + 1 < text.size(); cut += (text[cut] == '\n' ? 1 : 5)) {
        EXPECT_THROW(InstallProject(b, ReadProjectText(text.substr(0, cut), b)), ProjectReadError)
            << cut;
        ++refused;
    }
    EXPECT_GT(refused, 1000u);
    EXPECT_EQ(ProjectFileText(b), before);
    EXPECT_NO_THROW(InstallProject(b, ReadProjectText(text.substr(0, text.size() - 1), b)));
}

TEST(LoadedEquation, FittedAndListed) {
    Session s;
    ThreadPool pool(1);
    CombinationImport(s, pool);
    const int32_t before = s.List.ModelCount;
    LoadedEquation eq;
    eq.CoefCount = 3;
    eq.FirstCoef = 1;
    eq.TermVars.resize(5, static_cast<size_t>(s.Data.ColCount) + 2);
    eq.TermFuncs.resize(5, static_cast<size_t>(s.Data.ColCount) + 2);
    eq.TermVars(1, 0) = 1;
    eq.TermVars(1, 2) = 1;
    eq.TermFuncs(1, 0) = 1;
    // ln x1 + ln x2 in family 0 (code 80 is the logarithm).
    for (int k : {2, 3}) {
        eq.TermVars(k, 0) = eq.TermFuncs(k, 0) = 1;
        eq.TermVars(k, 2) = k;
        eq.TermFuncs(k, 1) = 80;
    }
    s.Model.TermLocked.assign(s.Model.TermLocked.size(), 1);
    const std::string formula = LoadedEquationText(s, eq);
    EXPECT_EQ(formula, "y = a0  + a1 \u00B7 ln(x1) + a2 \u00B7 ln(x2)");
    EXPECT_EQ(s.List.ModelCount, before);  // only shown, not yet added

    const Real bestBefore = s.Run.BestSSE;
    AddLoadedEquation(s, eq, pool);
    EXPECT_EQ(s.List.ModelCount, before + 1);
    EXPECT_EQ(s.Model.CoefCount, 3);
    EXPECT_NEAR(static_cast<double>(s.Model.Coef[2]), 3, 0.05);
    EXPECT_LT(s.Stats.SSE, bestBefore);
    EXPECT_EQ(s.Run.BestSSE, s.Stats.SSE);
    for (int k = 2; k <= 3; ++k) EXPECT_EQ(s.Model.TermLocked[k], 0);
    EXPECT_EQ(EntryTerms(s, s.List.ModelCount),
              (std::vector<std::vector<std::pair<int, int>>>{{{2, 80}}, {{3, 80}}}));
}

}  // namespace
}  // namespace velmora
