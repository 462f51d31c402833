#include "data/process_start.h"

#include <csignal>

namespace velmora {

// Returns at once, and the write that raised the signal fails with EFBIG.
extern "C" {
static void LetTheWriteFail(int) {}
}

void PrepareProcess() {
    struct sigaction caught {};
    caught.sa_handler = LetTheWriteFail;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &caught, nullptr);
}

}  // namespace velmora
