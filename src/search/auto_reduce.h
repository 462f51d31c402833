// Auto Reduce (RemoveBtn, RemoveI): backward elimination. Removes the removal candidate of the
// coefficient statistics one term at a time, refits with full statistics and lists every step,
// until no candidate is left or the model is down to two terms.
#pragma once

#include "data/session.h"
#include "search/search_frame.h"

namespace velmora {

// The command. Expects the current model fitted with ComputeCoefStats (RemovalCandidate set),
// as every model load and search end leaves it.
void AutoReduce(Session& s, SearchHost& host, SearchSender sender);

// Removes term r (2..P) of the current model: P := P − 1, the later design columns, lock flags
// and factor tables move down by one. Rows behind the new P keep stale copies.
void RemoveTerm(Session& s, int32_t r);

}  // namespace velmora
