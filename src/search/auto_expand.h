// Auto Expand (AddBtn, AddI): the forward step. Visits the data columns in a random order and,
// for each, tries a new single-factor term on that column with every code the column allows,
// keeping the term whenever a code lowers the weighted SSE below the best of the run.
#pragma once

#include "data/session.h"
#include "search/search_frame.h"

namespace velmora {

inline constexpr const char* kCannotAddTermText =
    "A new equation cannot be added because the number of variables cannot exceed the number of "
    "observations minus 2. :/";
inline constexpr const char* kAutoExpandButtonCaption = "  Auto \nExpand";
inline constexpr const char* kAutoExpandMenuCaption = "Auto Expand";

void AutoExpand(Session& s, SearchHost& host, SearchSender sender);

}  // namespace velmora
