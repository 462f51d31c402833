// What every program of ours sets up first, before it reads or writes anything.
#pragma once

namespace velmora {

// A write that crosses the process's file-size limit (ulimit -f, RLIMIT_FSIZE) raises SIGXFSZ,
// whose default action ends the process, unsaved session and all. Caught by a handler that does
// nothing, the signal returns to the writing thread and the write fails with EFBIG, so every save,
// export, image and log line takes the path of a write to a full disk: the failure is reported,
// the temporary file goes and the old file stays.
//
// Caught rather than ignored: an ignored signal stays ignored across fork and exec, so the web
// opener, the browser it starts and every other program started from here would run with it
// ignored too. A caught signal goes back to its default at exec, and they start as they would
// from the desktop, with nothing to undo at each start.
void PrepareProcess();

// How many writes crossed the file-size limit since the program started, when PrepareProcess's
// handler counts them; nothing when the signal is handled otherwise (ignored, say), and a write
// cut at the limit cannot be told from one that ended there.
struct FileSizeSignals {
    bool counted = false;
    unsigned long count = 0;
};
FileSizeSignals FileSizeSignalsSoFar();

}  // namespace velmora
