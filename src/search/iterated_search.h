// The Randomly Iterated Search (FindBtn, FindI): keeps the terms and their columns, and tries
// for every factor of every unlocked term, visited in a random order, every code its column
// allows, keeping each code the acceptance test accepts. Whole passes repeat while a pass raises
// the best Pearson's R by more than 1e-7.
#pragma once

#include <cstdint>

#include "data/session.h"
#include "search/search_frame.h"

namespace velmora {

inline constexpr double kIteratedMinGain = 1e-7;

// The command. An Advanced sender (FindBtn3, Find3) runs it as the second phase of the Advanced
// search: texts, progress, the end and the reaction to Esc change as that mode says.
// Passes end by the gain rule and Esc (and host.StopAfter, for hosts without a user).
void RandomlyIteratedSearch(Session& s, SearchHost& host, SearchSender sender);

}  // namespace velmora
