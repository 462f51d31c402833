#include "data/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>
#include <vector>

#include "data/errors.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& path, const std::string& cause) {
    throw FileWriteError("The file \"" + path + "\" could not be saved.\n" + cause, cause);
}

std::string errnoText(int err) { return std::strerror(err); }

// Room after a temporary name's start for "<pid>-<counter>-<random>".
constexpr size_t kNumbersRoom = 32;

std::string tempNameIn(const fs::path& folder, const std::string& base) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 rng{std::random_device{}()};
    const std::string name = TempNameStart(base, "tmp") + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++) + "-" + std::to_string(rng() % 1000000);
    return (folder / name).string();
}

// A new file beside the target, created exclusively with `mode` (less the umask); -1 with the
// cause when none can be made.
int openTemp(const fs::path& folder, const std::string& base, std::string& temp, std::string& cause,
             mode_t mode = 0600) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = tempNameIn(folder, base);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            // In use while open: a cleanup in any process leaves it alone.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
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

std::string WriteTarget(const std::string& path) {
    // As many links as the system itself follows before it calls the path a loop.
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string link(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 256, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        // A link that went away or changed under us: the write meets whatever is there now.
        if (n < 0 || static_cast<size_t>(n) >= link.size()) return current;
        link.resize(static_cast<size_t>(n));
        const fs::path next(link);
        current =
            next.is_absolute() ? next.string() : (fs::path(current).parent_path() / next).string();
    }
    fail(path, errnoText(ELOOP));
}

void WriteFileAtomically(const std::string& requested, std::string_view contents,
                         WriteDurability durability) {
    if (requested.empty()) fail(requested, "No file name was given.");
    const std::string path = WriteTarget(requested);
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string base = target.filename().string();
    if (base.empty() || base == "." || base == "..")
        fail(requested, "The name is not a file name.");

    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail(requested, "A folder has that name.");
    // The rename below needs only the folder's permission; the file's own decides, as it would
    // for a program that opened the file to write it.
    if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        fail(requested, errnoText(errno));

    std::string temp;
    std::string cause;
    // Over an existing file the copy is private until it takes that file's mode; a new file gets
    // what the umask gives any new file.
    int fd = openTemp(folder, base, temp, cause, exists ? 0600 : 0666);
    if (fd < 0) fail(requested, cause);

    auto abandon = [&](const std::string& cause) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        fail(requested, cause);
    };

    const bool flush = durability == WriteDurability::Flushed;
    if (!writeAll(fd, contents, cause)) abandon(cause);
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) abandon(errnoText(errno));
    if (flush && ::fsync(fd) != 0) abandon(errnoText(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) abandon(errnoText(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) abandon(errnoText(errno));
    RemoveLeftoverWriteFiles(path);
    if (!flush) return;

    // The rename itself reaches the disk with the folder; a folder that cannot be synced (some
    // file systems refuse) does not make the saved file any less complete.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

bool NumberedRuns(std::string_view text, int parts, std::string_view* rest) {
    size_t i = 0;
    for (int part = 0; part < parts; ++part) {
        if (part > 0 && (i >= text.size() || text[i++] != '-')) return false;
        const size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // As the program writes numbers: no leading zero ("2024-05" is a date of the user's).
        if (i == from || (text[from] == '0' && i - from > 1)) return false;
    }
    if (rest) *rest = text.substr(i);
    return true;
}

long long ProcessNumber(std::string_view digits) {
    long long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') break;
        pid = pid * 10 + (c - '0');
        if (pid > INT_MAX) return 0;
    }
    return pid;
}

namespace {

// Whether no process of that number runs (a zombie still counts as running: what it held is
// freed only when it is reaped).
bool ProcessGone(long long pid) {
    if (pid <= 0 || pid > INT_MAX || pid == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

uint64_t Digest(std::string_view text) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

std::string TempNameStart(const std::string& base, std::string_view tag) {
    std::string whole = "." + base + "." + std::string(tag);
    if (whole.size() + kNumbersRoom <= NAME_MAX) return whole;
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Digest(base)));
    return "." + base.substr(0, 100) + "~" + digest + "." + std::string(tag);
}

int HoldAsInUse(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

void RemoveOwnLeftovers(const std::string& folder,
                        const std::function<Leftover(std::string_view name)>& match) {
    std::error_code ec;
    std::vector<std::pair<fs::path, Leftover>> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const Leftover l = match(it->path().filename().string());
        if (l.kind != LeftoverKind::None) found.emplace_back(it->path(), l);
    }
    for (const auto& [path, l] : found) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        const bool isFile = l.kind == LeftoverKind::File && S_ISREG(st.st_mode);
        const bool isFolder = l.kind == LeftoverKind::Folder && S_ISDIR(st.st_mode);
        if ((!isFile && !isFolder) || !ProcessGone(l.pid)) continue;
        // Whoever still has it open under its lock is using it, whatever its number says.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (isFile)
                ::unlink(path.c_str());
            else
                RemoveFolderOfFiles(path);
        }
        ::close(fd);
    }
}

void RemoveFolderOfFiles(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());
    for (const fs::path& f : files) {
        struct stat st {};
        if (::lstat(f.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(f.c_str());
    }
    ::rmdir(folder.c_str());
}

void RemoveLeftoverWriteFiles(const std::string& path) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = TempNameStart(target.filename().string(), "tmp");
    RemoveOwnLeftovers(folder.string(), [&prefix](std::string_view name) {
        // pid-counter-random, as tempNameIn makes them.
        std::string_view rest;
        if (name.substr(0, prefix.size()) != prefix ||
            !NumberedRuns(name.substr(prefix.size()), 3, &rest) || !rest.empty())
            return Leftover{};
        return Leftover{LeftoverKind::File, ProcessNumber(name.substr(prefix.size()))};
    });
}

std::string NotAFileKind(const std::string& path, bool followLinks) {
    struct stat st {};
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return {};
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

std::string WriteFailureCause(const std::string& path, size_t bytes, bool flush) {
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
    if (ok && flush && ::fsync(fd) != 0) {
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
