// What every program of ours sets up first, before it reads or writes anything.
#pragma once

namespace velmora {

// A write that crosses the process's file-size limit (ulimit -f, RLIMIT_FSIZE) raises SIGXFSZ,
// whose default action ends the process, unsaved session and all. Ignored, the write fails with
// EFBIG instead, and every save, export, image and log line takes the path of a write to a full
// disk: the failure is reported, the temporary file goes and the old file stays.
void PrepareProcess();

}  // namespace velmora
