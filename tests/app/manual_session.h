// A session for the manual expand, reduce and lock dialogs: a small data set whose model is
// fitted and listed as entry 1, as an import leaves it. Include before any Qt header (the engine
// fixture names a variable "slots", which Qt defines as a macro).
#pragma once

#include "../engine/engine_fixture.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "search/model_list.h"

namespace manual_test {

using velmora::RealVec;
using velmora::Session;

// x1 = 1..8 (positive), x2 with negative values, x3 positive; y on eight rows.
inline void LoadSmall(Session& s) {
    engine_test::FillDataSet(s,
                             {{1, 2, 3, 4, 5, 6, 7, 8},
                              {-3, 1, -4, 1, 5, -9, 2, 6},
                              {2.5, 1.5, 3.5, 4.5, 2.0, 6.5, 3.0, 5.5}},
                             {7, 5, 16, 12, 27, 52, 30, 58});
}

// The model of `terms` with or without a0, fitted with its statistics and listed.
inline void ListModel(Session& s, const std::vector<engine_test::Term>& terms, bool withA0) {
    engine_test::SetModel(s, terms, withA0);
    velmora::FitModel(s, true, true);
    velmora::ComputeCoefStats(s);
    velmora::ThreadPool pool(1);
    velmora::AddModelToList(s, pool);
    s.List.ModelId = s.List.ModelCount;
}

}  // namespace manual_test
