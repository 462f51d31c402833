// The automatic searches run from the window.
#include "app/main_window.h"
#include "app/window_search_host.h"
#include "engine/thread_pool.h"
#include "search/advanced_search.h"
#include "search/auto_expand.h"
#include "search/auto_reduce.h"
#include "search/iterated_search.h"
#include "search/random_search.h"

namespace velmora {

// Each pair of senders runs one search routine on the session, through a host that wraps this
// window. Any other sender does nothing.
void MainWindow::RunSearch(SearchSender sender) {
    // With no model in the list there is nothing to search, so the pool is not resized either.
    if (session_.List.ModelCount == 0) return;
    // The thread count may have changed in the settings since the last search.
    pool_->Resize(ThreadPool::ClampThreadCount(session_.Settings.ThreadCount));
    // The host lives only for this call, so a search must not keep it after returning.
    SearchHostImpl host(*this);
    switch (sender) {
        case SearchSender::FindBtn:
        case SearchSender::FindI:
            RandomlyIteratedSearch(session_, host, sender);
            break;
        case SearchSender::FindBtn2:
        case SearchSender::Find2:
            RandomSearch(session_, host, sender);
            break;
        case SearchSender::FindBtn3:
        case SearchSender::Find3:
            AdvancedSearch(session_, host, sender);
            break;
        case SearchSender::RemoveBtn:
        case SearchSender::RemoveI:
            AutoReduce(session_, host, sender);
            break;
        case SearchSender::AddBtn:
        case SearchSender::AddI:
            AutoExpand(session_, host, sender);
            break;
        default:
            break;
    }
}

}  // namespace velmora
