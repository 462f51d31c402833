// The common data options of the verbs: a data file read by the program's own reader, the chosen
// columns, the test rows and the search option, turned into a session ready to fit.
#pragma once

#include <string>

#include "data/import.h"
#include "data/session.h"
#include "data/session_ops.h"
#include "harness_util.h"

namespace velmora::bench {

// The import without a window: progress and cursors go nowhere, a header of numbers stays as the
// names ("Leave"), the worksheet comes from --sheet and the last message is kept. Verbs answer the
// Input Data dialog themselves.
class QuietImportHost : public ImportHost {
  public:
    QuietImportHost(Session& s, const Args& args) : s_(s), args_(args) {}

    void SetIdleState(bool) override {}
    void ShowProgress(double, double) override {}
    void ProcessEvents() override {}
    void ShowBusyCursor() override {}
    void RestoreCursor() override {}
    int OpenFilterIndex() override { return filterIndex_; }
    void SetOpenFilterIndex(int index) override { filterIndex_ = index; }
    std::optional<int32_t> ChooseWorksheet(const std::vector<std::string>& names,
                                           int32_t active) override {
        sheetNames_ = names;
        sheet_ = args_.Int("sheet", active, 0, static_cast<int64_t>(names.size()) - 1);
        return static_cast<int32_t>(sheet_);
    }
    bool AskAddColumnNames() override { return false; }
    void Warning(const std::string& text) override { lastMessage_ = text; }
    void Information(const std::string& text) override { lastMessage_ = text; }
    void SetMetricTitle(const std::string&) override {}
    void SetGraphTypes(const std::vector<std::string>&) override {}
    WindowControls& Window() override { return window_; }

    // The worksheet names when the workbook had several; empty for a single sheet.
    const std::vector<std::string>& SheetNames() const { return sheetNames_; }
    const std::string& LastMessage() const { return lastMessage_; }

  protected:
    Session& s_;
    const Args& args_;
    NoWindowControls window_;
    int filterIndex_ = 6;  // "All files": the extension chooses the reader
    std::vector<std::string> sheetNames_;
    int64_t sheet_ = 0;
    std::string lastMessage_;
};

// The option names the data options add to a verb's ArgSpec.
void AddDataOptions(ArgSpec& spec);

// With "--formula TEXT" (repeatable) the user's formula collection of this run is exactly those
// formulas, in order, in slots 6, 7, ... after the six fixed ones; without it the collection is
// the first run's. Each formula must pass the check of the Input Data dialog, and at most 400
// are taken. Throws HarnessError otherwise.
void SetFormulaCollection(Session& s, const Args& args);

// Runs the program's importer on the file with the dialogs answered from the options (--sheet,
// "Leave" for a header of numbers, the columns by name), then builds the initial model (one
// identity term per predictor). As in the program, only usable columns can be chosen, Y cannot
// be a predictor, weights cannot be negative, and the predictors keep their sheet order. Throws
// HarnessError on bad input or a refused file.
void LoadData(Session& s, const Args& args);

// Replaces the model's terms by "--term" specs (factors "NAME" or "NAME:CODE" joined by "*"),
// after a0 unless noA0, and rebuilds the design matrix. A NAME must be a predictor and a CODE one
// of the option (OptionCodeRange), as in the program's files; HarnessError otherwise.
void SetTerms(Session& s, const std::vector<std::string>& specs, bool noA0);

}  // namespace velmora::bench
