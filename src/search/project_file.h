// The project file (".vmr"): settings, the data set as imported, the model list and the user's
// formulas, one value per line. Reading is all or nothing: the file is read and checked into a
// staging object, and only a file that passes every check replaces the session's contents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/errors.h"
#include "data/session.h"

namespace velmora {

class SessionStash;

inline constexpr int32_t kProjectFileVersion = 8661;
inline constexpr const char* kProjectExtension = ".vmr";
inline constexpr const char* kNoDataToSaveText =
    "There is no complete data set to save. Open a data file first.";

// The largest project file read. The import takes at most 25,000,000 cells, which a project holds
// in 30-byte lines (750 MB); names, models and formulas add far less than the rest.
inline constexpr uint64_t kMaxProjectFileBytes = uint64_t{2} << 30;

// A data set with its model list is loaded and consistent enough to be written.
bool HasCompleteDataSet(const Session& s);

// The file's text for the session in memory. Throws UserError when no complete data set is loaded
// or when something in memory cannot be written in this format (a text with a line break, a
// term with more factors than the stored slots hold).
std::string ProjectFileText(const Session& s);

// `SaveProjectFile`: writes the text through a temporary file renamed into place, then sets
// CurrentFileName. Throws UserError or FileWriteError; on failure the session is unchanged and
// whatever file was at that name stays as it was.
void SaveProjectFile(Session& s, const std::string& fileName);

// Why a project file was refused: the line and what was wrong there.
class ProjectReadError : public UserError {
  public:
    using UserError::UserError;
};

// Everything a project file installs, read and checked but not yet in the session.
struct ProjectContents {
    int32_t Version = 0;
    SearchSettings Settings;  // the fields the file holds; the others are left at their defaults
    bool HasTestRandom = false;
    DataSet Data;                // ColCount includes rebuilt combination columns
    int32_t StoredColCount = 0;  // line 16
    ModelList List;
    Real BestR = 0, BestSSE = 0;
    bool HasUserFuncs = false;
    int32_t UserFuncTop = kUserFuncTopMin;
    std::vector<std::string> UserFormulas;  // slots 6..UserFuncTop
    std::vector<std::string> Notices;       // what was left out, for the user
};

// Reads and checks a whole file's text. `current` supplies what the file does not replace (the
// name of the constant column, and the formula collection of files too old to hold one). Throws
// ProjectReadError naming the line and the fault. A user formula that the parser rejects is left
// out (with a notice) unless a stored model uses it.
ProjectContents ReadProjectText(std::string_view text, const Session& current);

// Moves the contents into the session. The current model's term arrays are emptied; opening the
// project loads model 1 into them. Stored formulas become the collection in force; the user's own
// collection is kept aside (OwnUserFunctions) for the settings store.
void InstallProject(Session& s, ProjectContents&& p);

// `LoadProjectFile`: true when the whole file was read, checked and installed; false when
// anything failed, with nothing in memory changed and the cause in `reason` when given. What an
// installed file had left out (a user formula the parser rejects) goes to `notices`. With `kept`,
// what the file replaced stays there, for a caller that goes on with the open and must be able
// to put it back too.
bool LoadProjectFile(Session& s, const std::string& fileName, std::string* reason = nullptr,
                     std::vector<std::string>* notices = nullptr, SessionStash* kept = nullptr);

}  // namespace velmora
