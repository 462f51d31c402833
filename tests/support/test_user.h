// Tests of files a user may not write. Root may write any file, so where the tests run as root
// the part that must be refused runs in a child process as the user "nobody", on files and
// folders given to that user; elsewhere the child simply stays the user who runs the tests.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace velmora::testing {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// Gives `path` to the user a refused write runs as; true when there is nothing to give.
inline bool GiveToTestUser(const std::string& path) {
    return ::geteuid() != 0 || ::chown(path.c_str(), kNobody, kNoGroup) == 0;
}

// In a child process only: becomes the user a refused write runs as. False when that cannot be
// done; the test then says so and skips rather than passing on root's rights.
inline bool BecomeTestUser() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody;
}

// Whether this process may write the file at `path` as a program that opens it would.
inline bool MayWrite(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace velmora::testing
