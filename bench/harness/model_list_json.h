// The model list as the verbs print it: "models":[...] newest first.
#pragma once

#include <cstdio>

#include "data/session.h"

namespace velmora::bench {

// Writes `"models":[{"id","rmse","metric","formula","description"}, ...]` to `out`, newest first.
// Each formula is the whole text, as a copy gives it, written a piece at a time as it is made:
// a list of long names goes out in the memory of one name, however long its texts are.
void WriteModelListJson(Session& s, std::FILE* out);

}  // namespace velmora::bench
