// Turning a listed model back into the current model, and the rows of the model-list grid: their
// texts, how many of the newest entries are shown and the order of each sort choice.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/message_text.h"
#include "data/session.h"
#include "engine/thread_pool.h"

namespace velmora {

// Makes list entry `id` the current model: ModelId := id; FirstCoef, CoefCount (from the entry's
// [0][0]) and CoefDim; the factors, codes and lock flags of terms 2..P; the design columns 2..P
// over all rows 1..ObsCount. Term 1 (the constant) and its design column are left as they are.
// Then FitModel(true, true), ComputeCoefStats and, with OptComputeVIF, ComputeVIFs.
// Returns the Remove command's enabled state as ComputeCoefStats gives it.
// Throws std::out_of_range when no entry has that id; the current model is then unchanged.
// With `poll`, called between those steps and while the VIFs wait for the pool: a window kept
// busy for the load handles its events there. What is loaded never depends on it.
bool LoadListedModel(Session& s, int32_t id, ThreadPool& pool,
                     const std::function<void()>& poll = {});

// Design columns first..last of the current model's terms over rows 1..ObsCount; a large data set
// is filled in ranges of rows on `pool` (the same values: each cell is formed the same way).
void BuildTermColumns(Session& s, int32_t first, int32_t last, ThreadPool& pool);

// Sort choices of the model list, in the order of the "Sort by:" items.
enum ModelSortKey : int {
    kSortById = 0,
    kSortByRmse = 1,
    kSortByMetric = 2,  // test/data RMSE ratio with a test set, Pearson's R without
    kSortBySimplicity = 3,
};

// The ids shown in the model-list grid, top row first: the `maxListed` newest entries (all of
// them when there are no more), newest first, then ordered by `sortKey` (any other value keeps
// newest first). Keys are compared as the grid shows them (the rounded texts read back as
// numbers), rows whose keys compare equal keep newest first, and rows whose key is not a number
// go last in either direction.
std::vector<int32_t> ListRowOrder(const Session& s, int sortKey, int maxListed);

// "Test/Data RMSE" with a test set, "Pearson" without: the title of the metric column.
std::string MetricTitle(const Session& s);

// The simplicity key of entry m: the a0 flag plus the factor count of terms 2..P, plus the
// entry's metric when that is above 0.
Real SimplicityKey(const Session& s, int32_t m);

// The six cells of the grid row of entry m: id, RMSE, metric, model text (factors joined by
// " · "), description and simplicity key ("0.0000000"). Sets TextVarMin through the model text.
// In the texts the window draws, names are cut to `nameChars` characters and isolated.
std::array<std::string, 6> ModelListRowTexts(Session& s, int32_t m, size_t nameChars = kWholeNames);

}  // namespace velmora
