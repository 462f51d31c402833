// Rules that tie search settings to each other, kept in one place so that every path that changes
// one of them (settings dialog, import, project file, settings store) keeps the pair consistent.
#pragma once

#include <cstdint>

#include "data/session.h"

namespace velmora {

// The minimum coefficient value the searches use for a choice index of the settings dialog:
// 10^-(index + 1), the index taken within 0..9.
double MinCoefValueForIndex(int32_t minCoefIndex);

// The highest code the power-only Random search may draw under a search option: codes 0..2
// (x, x^2, x^3) in family 5, whose codes above 2 are no longer integer powers, else 0..5
// (x to x^6).
int32_t PowerOnlyLimitFor(int32_t searchOption);

// Sets the search option; a power-only limit that is on is set again for the new option, so a
// limit chosen under another option never lets the Random search draw roots.
void SetSearchOption(SearchSettings& set, int32_t searchOption);

}  // namespace velmora
