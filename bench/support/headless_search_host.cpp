/*
 * Implements the harness SearchHost's non-trivial callbacks: the status text records when the
 * abort message first appears, event handling turns a passed deadline into an abort request, list
 * clicks load a listed model, and StopAfter ends a run at its pass or iteration bound.
 */
#include "headless_search_host.h"

#include "search/model_selection.h"

namespace velmora::bench {

void HeadlessSearchHost::SetStatusText(const std::string& text) {
    if (text == kSearchAbortedText && !abortSeen) abortSeen = Now();
    statusText = text;
}

void HeadlessSearchHost::ProcessEvents() {
    if (deadline && Now() >= *deadline) session_.Run.AbortRequested = true;
}

void HeadlessSearchHost::SelectFirstRowAndLoad(SearchSender sender) { ClickModelList(sender); }

void HeadlessSearchHost::ClickModelList(SearchSender sender) {
    const int32_t advancedId = session_.Run.AdvancedModelId;
    // Advanced senders load AdvancedModelId when it is positive; otherwise the newest entry,
    // numbered ModelCount, is loaded.
    const int32_t id =
        IsAdvancedSender(sender) && advancedId > 0 ? advancedId : session_.List.ModelCount;
    if (id >= 1) LoadListedModel(session_, id, pool_);
}

bool HeadlessSearchHost::StopAfter(SearchRound round, int32_t number) {
    const int32_t limit = round == SearchRound::IteratedPass ? maxPasses : maxIterations;
    return limit > 0 && number >= limit;
}

}  // namespace velmora::bench
