// The common data options of the verbs: a data file read by the program's own reader, the chosen
// columns, the test rows and the search option, turned into a session ready to fit.
#pragma once

#include <string>

#include "data/session.h"
#include "harness_util.h"

namespace velmora::bench {

// The option names the data options add to a verb's ArgSpec.
void AddDataOptions(ArgSpec& spec);

// Runs the program's importer on the file with the dialogs answered from the options (--sheet,
// "Leave" for a header of numbers, the columns by name), then builds the initial model (one
// identity term per predictor). As in the program, only usable columns can be chosen and the
// predictors keep their sheet order. Throws HarnessError on bad input or a refused file.
void LoadData(Session& s, const Args& args);

// Replaces the model's terms by "--term" specs (factors "NAME" or "NAME:CODE" joined by "*"),
// after a0 unless noA0, and rebuilds the design matrix.
void SetTerms(Session& s, const std::vector<std::string>& specs, bool noA0);

}  // namespace velmora::bench
