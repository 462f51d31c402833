#include "data/process_start.h"

#include <atomic>
#include <csignal>

namespace velmora {

namespace {

// Lock-free, so the handler may touch it.
std::atomic<unsigned long> fileSizeSignals{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free);

}  // namespace

// Counts, returns at once, and the write that raised the signal fails with EFBIG.
extern "C" {
static void LetTheWriteFail(int) { fileSizeSignals.fetch_add(1, std::memory_order_relaxed); }
}

void PrepareProcess() {
    struct sigaction caught {};
    caught.sa_handler = LetTheWriteFail;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &caught, nullptr);
}

FileSizeSignals FileSizeSignalsSoFar() {
    FileSizeSignals out;
    struct sigaction now {};
    if (::sigaction(SIGXFSZ, nullptr, &now) != 0) return out;
    out.counted = !(now.sa_flags & SA_SIGINFO) && now.sa_handler == LetTheWriteFail;
    out.count = fileSizeSignals.load(std::memory_order_relaxed);
    return out;
}

}  // namespace velmora
