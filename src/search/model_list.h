// The model list: every accepted, manually changed or loaded model is appended here, and, while
// logging is on, written as one line of the CSV model log.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "data/message_text.h"
#include "data/session.h"
#include "data/text_sink.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"

namespace velmora {

// Appends the current model (already fitted) as entry ModelCount + 1. Completes its ANOVA and,
// with OptComputeVIF, its VIFs first, so the description quotes this model's statistics.
// `polling.pump` lets the window run its events meanwhile; `polling.abort` is not heeded: a model
// that has been accepted is listed with all its statistics, so an Esc seen here is left for the
// caller's next check.
void AddModelToList(Session& s, ThreadPool& pool, const VifInterrupt& polling = {});

// Appends an empty entry ModelCount + 1 for a model of `coefCount` terms, growing every list
// array to hold it with `slots` factor slots per term, and returns its number. Term 0 holds the
// term count; everything else is left for the caller to fill.
int32_t AppendListEntry(ModelList& l, int32_t coefCount, size_t slots);

// The list's length at one moment: a failed append is cut back to it.
struct ListMark {
    int32_t ModelCount = 0, ListMaxCoefCount = 0, ModelId = 1;
    size_t termBlocks = 0, funcBlocks = 0, lockBlocks = 0;
    size_t metrics = 0, rmses = 0, firstCoefs = 0, descriptions = 0;
};
ListMark MarkList(const ModelList& l);
// Drops whatever was appended since `mark`; it only shrinks, so it cannot fail. An append that
// widened the term rows leaves them wide (the extra slots hold zeros).
void CutListBack(ModelList& l, const ListMark& mark) noexcept;

// The description text of the current model (coefficients with 15 digits, then the statistics).
std::string ModelDescription(const Session& s);

// The model text of list entry m with coefficient symbols; factors joined by `factorSep`
// (" · " on screen, " * " in the log). Sets TextVarMin as it goes. In a text the window draws,
// names are cut to `nameChars` characters and isolated (DrawnNameText).
// A drawn text stops growing once what is drawn of it is certain (DrawnTextIsFull).
std::string ListModelText(Session& s, int32_t m, const std::string& factorSep,
                          size_t nameChars = kWholeNames);
// ListModelText(s, m, factorSep) whole, handed to `out` in pieces: a name, or a run of a factor's
// text, at a time.
void WriteListModelText(Session& s, int32_t m, std::string_view factorSep, TextSink& out);
// The bytes of ListModelText(s, m, factorSep) whole, counted without making it.
size_t ListModelTextBytes(Session& s, int32_t m, std::string_view factorSep);

// One line of the model log for entry m (no line end), stamped with the time of the call, handed
// to `out` in pieces; ModelLogLine gathers it. And the header line.
void WriteModelLogLine(Session& s, int32_t m, TextSink& out);
std::string ModelLogLine(Session& s, int32_t m);
std::string ModelLogHeader(const Session& s);

// Appends a line to the log, made by `writeLine` into the sink it is given, and its line end.
// Several programs may share one log (it is named after the second of the import). Each line goes
// out in pieces under an exclusive lock of the file, so lines never interleave, and whoever finds
// the file empty under that lock writes the header first, so the header is the first line
// whatever the order in which writers arrive. A line waits about a second at most for another
// program's lock (one stopped in the middle of a line holds it until it goes on); a line that
// does not get it is a failed line. After such a line, later lines on that file (in any window
// of this program) try the lock once without waiting, until one gets it. A log whose last line
// has no end (its writer was killed) is left as it is: the line starts on a new line. Returns
// false on any failure (which callers ignore); a failure or an exception from `writeLine` takes
// back this call's line, and only it: the file is cut back to its length before the line (a
// header this call wrote stays). A path that is not a regular file (a FIFO, a device, a folder)
// is refused at once.
bool AppendToModelLog(const std::string& path, const std::string& header,
                      const std::function<void(TextSink&)>& writeLine);
bool AppendToModelLog(const std::string& path, const std::string& header, const std::string& line);

}  // namespace velmora
