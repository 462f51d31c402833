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

// Removes the temporary files that WriteFileAtomically left beside `path` (the file a write of it
// lands in) when a process was killed during a write. Only for a caller that keeps every other
// writer of that file out, under a lock of its own: a running write's file looks the same.
void RemoveLeftoverWriteFiles(const std::string& path);

// What a killed writer may have left in a folder, told by its name: a file, a folder of files, or
// nothing of the kind.
enum class LeftoverKind { None, File, Folder };

// Removes each entry of `folder` that this process owns and `kindOf` names, when it is of that
// kind: a regular file, or a folder with the files directly in it. The same caveat holds as for
// RemoveLeftoverWriteFiles.
void RemoveOwnLeftovers(const std::string& folder,
                        const std::function<LeftoverKind(std::string_view name)>& kindOf);

// Removes `folder` and the files directly in it, as far as it can; it should hold nothing else.
void RemoveFolderOfFiles(const std::string& folder);

// Whether `text` is "<digits>-<digits>...", `parts` runs of decimal digits joined by dashes, with
// whatever follows the last run in `rest`.
bool NumberedRuns(std::string_view text, int parts, std::string_view* rest = nullptr);

// Why a new file of `bytes` bytes cannot be written beside `path` just now: the system's reason
// ("File too large", "No space left on device", ...), or empty when it can. For a file a library
// wrote for us that came out short without saying why: writing one byte more than it got shows
// what stopped it. The trial file is removed either way.
std::string WriteFailureCause(const std::string& path, size_t bytes);

}  // namespace velmora
