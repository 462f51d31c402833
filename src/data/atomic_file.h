// Writing a file so that a failure never leaves a half-written file in its place.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// Whether a write is flushed to the disk before it replaces the old file. A private working copy
// that is read back at once and thrown away needs no flush; everything the user keeps does.
enum class WriteDurability { Flushed, WorkingCopy };

// Writes `contents` to a new file in the folder of `path`, flushes it to disk and renames it over
// `path`. Every step is checked; on any failure the temporary file is removed, whatever was at
// `path` stays as it was, and FileWriteError is thrown with a message naming the file and the
// cause. A file this process may not write (read-only, on a read-only file system) is refused,
// as opening it for writing would be. Symbolic links at `path` are followed, so each link stays
// and the file it leads to is replaced, or made when it does not exist yet. The temporary file
// is never readable by more people than the file it replaces.
void WriteFileAtomically(const std::string& path, std::string_view contents,
                         WriteDurability durability = WriteDurability::Flushed);

// The file a write of `path` lands in: every symbolic link on the way followed (a relative link
// from its own folder), whether or not that file exists yet. Throws FileWriteError for a loop of
// links.
std::string WriteTarget(const std::string& path);

// Removes the temporary files that writes of `path` (the file a write of it lands in) left when
// their process was killed: only files named as a write of exactly that file names them, made by
// a process that is gone and held open by none. WriteFileAtomically calls it after each write, so
// a later save of a file clears what a killed save of it left.
void RemoveLeftoverWriteFiles(const std::string& path);

// What a killed writer may have left in a folder, told by its whole name: a file, a folder of
// files, or nothing of the kind.
enum class LeftoverKind { None, File, Folder };

// A name's verdict: its kind, and the process that made it (named in it).
struct Leftover {
    LeftoverKind kind = LeftoverKind::None;
    long long pid = 0;
};

// Removes each entry of `folder` that `match` names, when it is of that kind (a regular file, or a
// folder and the files directly in it), this process's user owns it, the process that made it is
// gone, and no one holds it open under a lock (WriteFileAtomically and HoldAsInUse lock what
// they make, so a writer in another process namespace keeps its files too). Anything else stays,
// contents included.
void RemoveOwnLeftovers(const std::string& folder,
                        const std::function<Leftover(std::string_view name)>& match);

// Marks a file or folder made by this process as in use while the returned descriptor stays
// open (close it before removing what it names); -1 when it cannot be opened.
int HoldAsInUse(const std::string& path);

// Removes `folder` and the files directly in it, as far as it can; it should hold nothing else.
void RemoveFolderOfFiles(const std::string& folder);

// Whether `text` is "<digits>-<digits>...", `parts` numbers joined by dashes, each written as the
// program writes numbers (decimal, no leading zero), with whatever follows the last in `rest`.
bool NumberedRuns(std::string_view text, int parts, std::string_view* rest = nullptr);

// The process number a name's first run of digits (as NumberedRuns reads it) gives, or 0 for
// none that a process could have.
long long ProcessNumber(std::string_view digits);

// The start of the hidden names of what a save of a file named `base` makes beside it: "." + base
// + "." + tag, followed by "<pid>-<counter>-<random>". Where the whole name would pass the
// system's limit on a name's length, the base is cut and a digest of the whole added, so two
// files never share these names whatever their first bytes.
std::string TempNameStart(const std::string& base, std::string_view tag);

// What `path` is when it is there but no regular file ("a folder", "a named pipe (FIFO)", "a
// symbolic link" where links are not followed, ...), else empty: a regular file, or nothing (a
// link that leads nowhere, when links are followed).
std::string NotAFileKind(const std::string& path, bool followLinks);

// Why a new file of `bytes` bytes cannot be written beside `path` just now: the system's reason
// ("File too large", "No space left on device", ...), or empty when it can. For a file a library
// wrote for us that came out short without saying why: writing one byte more than it got shows
// what stopped it. The trial file is removed either way; it reaches the disk only when `flush`.
std::string WriteFailureCause(const std::string& path, size_t bytes, bool flush = true);

}  // namespace velmora
