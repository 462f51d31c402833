// Writing a file so that a failure never leaves a half-written file in its place.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Writes `contents` to a new file in the folder of `path`, flushes it to disk and renames it over
// `path`. Every step is checked; on any failure the temporary file is removed, whatever was at
// `path` stays as it was, and FileWriteError is thrown with a message naming the file and the
// cause. A symbolic link at `path` is followed, so the link stays and its target is replaced.
void WriteFileAtomically(const std::string& path, std::string_view contents);

// Why a new file of `bytes` bytes cannot be written beside `path` just now: the system's reason
// ("File too large", "No space left on device", ...), or empty when it can. For a file a library
// wrote for us that came out short without saying why: writing one byte more than it got shows
// what stopped it. The trial file is removed either way.
std::string WriteFailureCause(const std::string& path, size_t bytes);

}  // namespace velmora
