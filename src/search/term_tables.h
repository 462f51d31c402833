// Sizing the current model's tables for one more term.
#pragma once

#include "data/session.h"

namespace velmora {

// Room for term P = CoefCount: CoefDim becomes P + 1, DesignX gets P + 1 columns over rows
// 0..ObsCount, the term tables at least P + 1 rows of ColCount + 2 slots and the lock flags P + 1
// entries. The term tables never shrink, so rows behind P may hold an earlier term's values.
void GrowForTerm(Session& s);

}  // namespace velmora
