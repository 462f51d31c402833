// The Advanced Search (FindBtn3, Find3): the Random search for Settings.FirstPhaseSeconds to
// explore broadly, then the Randomly Iterated Search several times on the newest listed models to
// refine them; at the end the list is ordered by RMSE and its best entry is shown.
//
// Entries are addressed by their model ids throughout, never by the row the grid happens to show
// them in, so a re-sorted grid cannot change which entries are refined.
#pragma once

#include <cstdint>
#include <vector>

#include "data/session.h"
#include "search/search_frame.h"

namespace velmora {

// The runs of the iterated search per entry: P / 2 rounded half to even (P = 5 gives 2, P = 7
// gives 4), at least 1, and 1 in the fast mode (SecondPhaseAlgorithm 0).
int32_t AdvancedRepetitions(int32_t coefCount, int32_t secondPhaseAlgorithm);

// The entries of the second phase, in the order they are refined.
struct AdvancedPlan {
    std::vector<int32_t> ids;  // newest first
    int32_t runsPerEntry = 1;
    int32_t RunsTotal() const { return runsPerEntry * static_cast<int32_t>(ids.size()); }
};

// The plan after the first phase: `firstId` is the entry the search started from, `countBefore`
// the number of listed models before the first phase. The newest entry (the first phase's last
// find, or `firstId` when it found nothing) is refined in the fast and medium modes; the
// detailed mode refines the three newest finds when there are at least three, else the finds
// and `firstId`. Sets the Advanced fields of Session::Run (FirstId, LastId, NewCount, StartId:
// the lowest id refined, CoefCount, RunsTotal, RunsDone := 0).
AdvancedPlan PlanSecondPhase(Session& s, int32_t firstId, int32_t countBefore);

// The command. Every run of the iterated search in it ends by that search's own rules,
// host.StopAfter included.
void AdvancedSearch(Session& s, SearchHost& host, SearchSender sender);

}  // namespace velmora
