// Models that come from files: model 1 of an opened project, and an equation read from a
// function file that the user agreed to add.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/import.h"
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

// Opening a project file whole: read, checked and installed (LoadProjectFile), then model 1 made
// the current model and fitted (OpenProjectModel). Either all of it is done, or nothing in the
// session has changed and `reason` says why when it can (the reader's words, or that memory ran
// out); an exception that is not a std::exception is passed on, the session put back first.
struct ProjectOpenResult {
    bool opened = false;
    bool removeEnabled = false;  // on opened: the Remove command's state
    std::string reason;
    std::vector<std::string> notices;  // what the file had left out
};
ProjectOpenResult OpenProject(Session& s, const std::string& fileName, ThreadPool& pool);

// Opening a data file whole: the import (ImportDataFile), the data set completed, the initial
// model fitted with its statistics (and its VIFs when they are on), BestR and BestSSE taken from
// that fit, and the model listed as model 1. On Opened the window's controls have been reset for
// the new data through host.Window(). Any other way out leaves the session as it was:
// NotImported when the import ended otherwise (it has shown what was needed), CalculationFailed
// when the fit, its statistics or its VIFs failed; any other failure is passed on. `step(k)` runs
// once the data are read (k = 0) and after each stage of the first model (k = 1..4, 4 only with
// VIFs); the window shows its progress there.
enum class DataOpenOutcome { Opened, NotImported, CalculationFailed };
struct DataOpenResult {
    DataOpenOutcome outcome = DataOpenOutcome::NotImported;
    bool removeEnabled = false;  // on Opened: the Remove command's state
};
DataOpenResult OpenDataFile(Session& s, const std::string& fileName, ImportHost& host,
                            ThreadPool& pool, const std::function<void(int)>& step = {});

// The display formula of a loaded equation, as ModelFormulaText renders the current model (names
// drawn with `nameChars`). The current model is unchanged afterwards (TextVarMin aside).
std::string LoadedEquationText(Session& s, const LoadedEquation& eq,
                               size_t nameChars = kWholeNames);

// The loaded equation becomes the current model (no term locked), its design columns are built
// over every row and it is fitted; a lower SSE becomes the best so far; then its statistics and
// VIFs, and it is appended to the model list. Returns the Remove command's enabled state. On a
// failure the current model, its statistics, the best fit and the list are put back as they were
// before the error is passed on.
bool AddLoadedEquation(Session& s, const LoadedEquation& eq, ThreadPool& pool);

}  // namespace velmora
