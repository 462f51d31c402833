// The model list as the verbs print it: "models":[...] newest first.
#pragma once

#include <string>

#include "data/session.h"

namespace velmora::bench {

// `"models":[{"id","rmse","metric","formula","description"}, ...]`, newest first.
std::string ModelListJson(Session& s);

}  // namespace velmora::bench
