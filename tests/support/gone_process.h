// A process number that no process has: its child ended and was reaped.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {

inline pid_t GonePid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}  // namespace velmora::testing
