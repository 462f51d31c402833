// Models that come from files: model 1 of an opened project, and an equation read from a
// function file that the user agreed to add.
#pragma once

#include <string>

#include "data/message_text.h"
#include "data/session.h"
#include "engine/thread_pool.h"
#include "search/function_file.h"

namespace velmora {

// After InstallProject: the column extremes, the training and test rows, model 1 of the list as
// the current model over the whole data table, fitted with its statistics (and VIFs when they
// are on). The list is not appended to, and BestR and BestSSE keep the values read. Returns the
// Remove command's enabled state as ComputeCoefStats gives it.
bool OpenProjectModel(Session& s, ThreadPool& pool);

// The display formula of a loaded equation, as ModelFormulaText renders the current model (names
// drawn with `nameChars`). The current model is unchanged afterwards (TextVarMin aside).
std::string LoadedEquationText(Session& s, const LoadedEquation& eq,
                               size_t nameChars = kWholeNames);

// The loaded equation becomes the current model (no term locked), its design columns are built
// over every row and it is fitted; a lower SSE becomes the best so far; then its statistics and
// VIFs, and it is appended to the model list. Returns the Remove command's enabled state.
bool AddLoadedEquation(Session& s, const LoadedEquation& eq, ThreadPool& pool);

}  // namespace velmora
