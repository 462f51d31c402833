// How a term of the current model is named wherever the program lists terms: the coefficient
// rows of the statistics report, the headers of the correlation matrix and the items of the
// reduce and lock dialogs.
#pragma once

#include <cstdint>
#include <string>

#include "data/message_text.h"
#include "data/session.h"

namespace velmora {

// Joins the factor texts of a term, and a label's coefficient name to its first factor.
inline constexpr const char* kFactorSeparator = " \u00B7 ";

// The display text of factor j (1-based) of term k, with TextVarMin set to its column's minimum
// first, since the text of some base functions depends on the sign of the column. For a text that
// is drawn, the column's name is cut to `nameChars` characters and isolated (DrawnNameText).
std::string FactorText(Session& s, int32_t k, int32_t j, size_t nameChars = kWholeNames);

// "a0" for term 1; otherwise "a" + (k − 1) followed by the separator and the text of each factor
// of term k ("a2 · x1 · x2^2"). A drawn label stops growing once what is drawn of it is certain
// (DrawnTextIsFull).
std::string TermLabel(Session& s, int32_t k, size_t nameChars = kWholeNames);

// The bytes of the factor texts of term k whole, each with the separator before it, counted
// without making them (sets TextVarMin alike).
size_t TermFactorsBytes(Session& s, int32_t k);
// The bytes of TermLabel(s, k) whole.
size_t TermLabelBytes(Session& s, int32_t k);

}  // namespace velmora
