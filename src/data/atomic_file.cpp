#include "data/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    throw FileWriteError("The file \"" + path + "\" could not be saved.\n" + cause);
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
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = tempNameIn(folder, base);
        // 0666 lets the umask decide, as for any new file; an existing file's mode is kept below.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) fail(requested, errnoText(errno));
    }
    if (fd < 0) fail(requested, "No temporary file could be created beside it.");

    auto abandon = [&](const std::string& cause) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        fail(requested, cause);
    };

    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errnoText(errno));
        }
        if (n == 0) abandon("The disk accepted no more data.");
        p += n;
        left -= static_cast<size_t>(n);
    }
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

}  // namespace velmora
