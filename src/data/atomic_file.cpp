#include "data/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "data/errors.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& path, const std::string& cause) {
    throw FileWriteError("The file \"" + path + "\" could not be saved.\n" + cause, cause);
}

std::string errnoText(int err) { return std::strerror(err); }

// The name the data finally lands under: a symbolic link is replaced by its target's new version,
// not by a plain file.
std::string finalTarget(const std::string& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::path(path), ec)) return path;
    const fs::path target = fs::weakly_canonical(fs::path(path), ec);
    return ec ? path : target.string();
}

std::string tempNameIn(const fs::path& folder, const std::string& base) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 rng{std::random_device{}()};
    // Short enough for the 255-byte name limit whatever the final name's length.
    const std::string stem = base.substr(0, 120);
    const std::string name = "." + stem + ".tmp" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++) + "-" + std::to_string(rng() % 1000000);
    return (folder / name).string();
}

// A new file beside the target, created exclusively; -1 with the cause when none can be made.
int openTemp(const fs::path& folder, const std::string& base, std::string& temp,
             std::string& cause) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = tempNameIn(folder, base);
        // 0666 lets the umask decide, as for any new file; an existing file's mode is kept later.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            cause = errnoText(errno);
            return -1;
        }
    }
    cause = "No temporary file could be created beside it.";
    return -1;
}

// Every byte, or false with the cause of the write that stopped short.
bool writeAll(int fd, std::string_view data, std::string& cause) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            cause = errnoText(errno);
            return false;
        }
        if (n == 0) {
            cause = "The disk accepted no more data.";
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

void WriteFileAtomically(const std::string& requested, std::string_view contents) {
    if (requested.empty()) fail(requested, "No file name was given.");
    const std::string path = finalTarget(requested);
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string base = target.filename().string();
    if (base.empty() || base == "." || base == "..")
        fail(requested, "The name is not a file name.");

    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail(requested, "A folder has that name.");

    std::string temp;
    std::string cause;
    int fd = openTemp(folder, base, temp, cause);
    if (fd < 0) fail(requested, cause);

    auto abandon = [&](const std::string& cause) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        fail(requested, cause);
    };

    if (!writeAll(fd, contents, cause)) abandon(cause);
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) abandon(errnoText(errno));
    if (::fsync(fd) != 0) abandon(errnoText(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) abandon(errnoText(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) abandon(errnoText(errno));

    // The rename itself reaches the disk with the folder; a folder that cannot be synced (some
    // file systems refuse) does not make the saved file any less complete.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

std::string WriteFailureCause(const std::string& path, size_t bytes) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp;
    std::string cause;
    const int fd = openTemp(folder, target.filename().string(), temp, cause);
    if (fd < 0) return cause;
    const std::string block(std::min<size_t>(bytes, size_t{1} << 16), '\0');
    bool ok = true;
    for (size_t left = bytes; ok && left > 0;) {
        const size_t n = std::min(left, block.size());
        ok = writeAll(fd, std::string_view(block.data(), n), cause);
        left -= n;
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        cause = errnoText(errno);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        cause = errnoText(errno);
    }
    ::unlink(temp.c_str());
    return ok ? std::string() : cause;
}

}  // namespace velmora
