// Importing one data file into the data set: reader choice, worksheet choice, header row, the
// scan for usable columns, the Input Data dialog and the filling of the data set. The window and
// its dialogs are reached through ImportHost, so the whole import runs headlessly in tests.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "data/session.h"
#include "data/session_ops.h"
#include "data/workbook.h"

namespace velmora {

class SessionStash;

// What the Input Data dialog hands back when it closes with OK.
struct InputDataResult {
    std::vector<uint8_t> xChecked;  // per list position
    int32_t yIndex = -1;            // list position of Y
    int32_t weightIndex = -1;       // list position of the weights, -1 for none
    bool combiEnabled = false;      // the combinations box was enabled ...
    bool combiChecked = false;      // ... and checked
    bool logLinear = false;         // the log-linear box was enabled and checked
    double alpha = 0.05;
    bool computeVIF = true;
    int32_t searchOption = 0;
    bool testChecked = false;  // the test-set box
    double testPercent = 25;   // the test-size field
    bool testRandom = true;
};

// Check marks and the Y choice that a reload puts back into the dialog's lists.
struct ListChoices {
    std::vector<uint8_t> xChecked;  // per list position, as long as the lists
    int32_t yIndex = -1;            // -1: nothing selected
};

// What the import needs of the window and its dialogs.
class ImportHost {
  public:
    virtual ~ImportHost() = default;
    virtual void SetIdleState(bool idle) = 0;
    virtual void ShowProgress(double done, double total) = 0;
    virtual void ProcessEvents() = 0;  // where Esc reaches Session::Run.AbortRequested
    virtual void ShowBusyCursor() = 0;
    virtual void RestoreCursor() = 0;
    // The open dialog's filter index (1 project, 2 CSV, 3 XLSX, 4 XLS, 5 text, 6 all files).
    virtual int OpenFilterIndex() = 0;
    virtual void SetOpenFilterIndex(int index) = 0;
    // The worksheet dialog: the chosen position, or nothing when it was not closed with OK.
    virtual std::optional<int32_t> ChooseWorksheet(const std::vector<std::string>& names,
                                                   int32_t active) = 0;
    // The numeric-header question: true for "Add column names", false for "Leave".
    virtual bool AskAddColumnNames() = 0;
    virtual void Warning(const std::string& text) = 0;
    virtual void Information(const std::string& text) = 0;
    // The Input Data dialog over the usable columns in session.Import, preset from the search
    // settings; `restore` (a reload) presets the check marks and Y as well. On OK the dialog has
    // already stored the formula collection.
    virtual std::optional<InputDataResult> RunInputDataDialog(const std::string& caption,
                                                              const Worksheet& sheet,
                                                              const ListChoices* restore) = 0;
    // The model list's metric title ("Test/Data RMSE" or "Pearson") and the graph types (the
    // first one selected).
    virtual void SetMetricTitle(const std::string& title) = 0;
    virtual void SetGraphTypes(const std::vector<std::string>& items) = 0;
    // The window's controls, for ResetSession and for switching off what an emptied session
    // must not offer.
    virtual WindowControls& Window() = 0;
};

// Every outcome but Imported leaves the session's data, model, list and settings as they were.
enum class ImportOutcome {
    Imported,           // the data set is filled
    Cancelled,          // a dialog was cancelled or Esc pressed
    Refused,            // the file was refused with a message
    RefusedAfterReset,  // refused after the dialog ("Too many variables!")
    PartlyRead,         // cells could not be read
};

// Message texts of the import.
inline constexpr const char* kReadErrorText = "Error reading data from file.";
inline constexpr const char* kTooManyVariablesText = "Too many variables!";
inline constexpr const char* kImportAbortedText = "Read data from file aborted by user.";
inline constexpr const char* kNoDataText = "The file contains no data.";
inline constexpr const char* kNoDataRowsText = "The file contains no data rows.";
inline constexpr const char* kNotEnoughMemoryText = "There is not enough memory to read the file.";
inline constexpr const char* kNumericHeaderQuestion =
    "The first row of the data file contains numbers rather than column names.\n\nClick \"Add "
    "column names\" to give titles to columns, as \"var1\", \"var2\", \"var3\",... .\n\nClick "
    "\"Leave\" to load a data set without any changes.";
inline constexpr const char* kAddColumnNamesButton = "Add column names";
inline constexpr const char* kLeaveButton = "Leave";

// A sheet may have at most this many columns (the slots of ImportColMin and ImportColMax).
inline constexpr int32_t kMaxSheetColumns = kMaxColumns + 1;

// Reads `fileName` and, when the Input Data dialog is confirmed, replaces the data set with the
// chosen columns (ResetSession first). Nothing in the data set, the model or the model list
// changes before the dialog is confirmed; from the dialog on, every way out other than Imported
// (the dialog cancelled among them) puts the session back as it was before the dialog (formula
// collection and settings included). Throws UserError when the file cannot be read; an error
// from the dialog on is passed on once the session is put back.
// With `kept`, what the import replaced stays there on Imported, for a caller that goes on with
// the open and must be able to put it back too; that caller then resets the window's controls
// (ResetWindowControls) once the open is complete.
ImportOutcome ImportDataFile(Session& s, const std::string& fileName, ImportHost& host,
                             SessionStash* kept = nullptr);

// The workbook by the open dialog's filter index as the import chooses it (2 CSV with the
// delimiter that goes with `decimalSep`, 3 XLSX, 4 by the extension and else XLS, 5 tab-delimited
// text). Throws UserError when no reader applies or the file cannot be read, TooManyColumnsError
// as soon as a delimited file shows more columns than a sheet may have.
Workbook ReadWorkbookByFilter(const std::string& fileName, int filterIndex, char decimalSep);

// The filter index that a file's extension selects (letters in either case), or `fallback` for
// any other extension.
int FilterIndexForExtension(const std::string& fileName, int fallback);

// Column names as they may appear in files and headers: control characters (C0, DEL, C1 and the
// Unicode line and paragraph separators) become blanks, one per character.
std::string CleanColumnName(const std::string& name);

// "<folder of fileName with its separator>YYYY.MM.DD hh.nn.ss.log.csv" for the given local time.
std::string ModelLogFileName(const std::string& fileName, const std::tm& localTime);

// DesignX := rows 0..N of the data table, each cut or padded with zeros to `width` elements.
void CopyDataTableToDesign(Session& s, std::size_t width);

}  // namespace velmora
