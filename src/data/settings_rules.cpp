#include "data/settings_rules.h"

#include <algorithm>

namespace velmora {

double MinCoefValueForIndex(int32_t minCoefIndex) {
    // Literals, so every index gives the double nearest to its power of ten.
    static constexpr double kValues[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5,
                                         1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
    return kValues[std::clamp(minCoefIndex, 0, 9)];
}

int32_t PowerOnlyLimitFor(int32_t searchOption) { return searchOption == 5 ? 2 : 5; }

void SetSearchOption(SearchSettings& set, int32_t searchOption) {
    set.SearchOption = searchOption;
    if (set.PowerOnlyCodeLimit != -1) set.PowerOnlyCodeLimit = PowerOnlyLimitFor(searchOption);
}

}  // namespace velmora
