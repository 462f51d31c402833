// Manual Expand (AddBtn2, Add2I): one new term of the user's own making, a product of base
// functions with at most one factor per predictor, added to the current model, fitted and listed
// whether or not it fits better. The dialog that builds the term lives in ui/search; this is the
// part that needs no window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/base_funcs.h"
#include "data/message_text.h"
#include "data/session.h"
#include "search/search_frame.h"

namespace velmora {

// The code stored for a column that takes no part in the new term.
inline constexpr int32_t kNoExpandFunc = -100;

// One factor of a term: data column and base-function code.
struct TermFactor {
    int32_t col = 0;
    int32_t code = 0;
    bool operator==(const TermFactor&) const = default;
};

// The display texts of the codes that `col` allows (BaseFuncRange, which keeps what `range`
// holds when the column's limits are not numbers), in ascending order: item j is code
// range.First + j. TextVarMin := ColMin[col] first, so columns with negative values show the
// absolute-value forms. The dialog draws them with the name as DrawnNameText gives it.
std::vector<std::string> ExpandFunctionTexts(Session& s, int32_t col, CodeRange& range,
                                             size_t nameChars = kWholeNames);

// The factors of the new term: the predictor columns 2..DataColCount, ascending, that are checked
// and have a stored code. `expandFunc` and `checked` are indexed by column; a column beyond
// either vector takes no part.
std::vector<TermFactor> ExpandTermFactors(const Session& s, const std::vector<int32_t>& expandFunc,
                                          const std::vector<uint8_t>& checked);

// The factors' display texts joined by " * ", each with TextVarMin := ColMin of its column;
// names drawn as DrawnNameText gives them with `nameChars`.
std::string ExpandTermText(Session& s, const std::vector<TermFactor>& factors,
                           size_t nameChars = kWholeNames);

// The command's first step: BestR and BestSSE from the current model; then whether the model may
// take another term (CanFitModel). When it may not, the command ends without its dialog.
bool BeginManualExpand(Session& s);

// The command after OK: the new term becomes term P + 1 (unlocked), its design column is built
// over all rows and the model is fitted; a lower SSE becomes the new best; the model is appended
// to the list in any case, refitted with its statistics, shown, and row 1 of the list loaded with
// `sender`. Returns true when a model was appended.
//
// When building the column or the fit throws (a formula of the user's collection, say), the new
// term is taken out again, the model refitted as it was, and the host shows "Calculation
// error."; nothing is listed and false is returned. Failures of the final refresh propagate.
bool AppendExpandedModel(Session& s, SearchHost& host, SearchSender sender,
                         const std::vector<TermFactor>& factors);

}  // namespace velmora
