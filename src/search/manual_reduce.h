// Manual Reduce (Remove2Btn, Reduce): the user keeps the terms of the current model they tick,
// with or without the constant a0; the result is refitted, listed and shown. The dialog lives in
// ui/search; this is the part that needs no window.
//
// The dialog's items: item 0 is "a0", item j (1..P - 1) term j + 1 of the current model. A check
// vector holds one flag per item in that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/message_text.h"
#include "data/session.h"
#include "search/search_frame.h"

namespace velmora {

// "a0", then the report label of every term 2..P ("a1 · x1", ...).
// Names as the dialog draws them: DrawnNameText with `nameChars`.
std::vector<std::string> ReduceItemLabels(Session& s, size_t nameChars = kWholeNames);

// The equation OK would produce: yName + " = a0 +" with a0 checked, else " = ", then the checked
// term labels in order joined by " + " (with a0 the first label follows the "+" directly).
std::string ReducedEquationText(const std::string& yName, const std::vector<std::string>& labels,
                                const std::vector<uint8_t>& checked);
// The bytes of ReducedEquationText(s.Data.YName, ReduceItemLabels(s), checked), counted without
// making the labels.
size_t ReducedEquationBytes(Session& s, const std::vector<uint8_t>& checked);

// OK is disabled when no term is checked, and when the choice would leave the model as it is
// (every term checked and a0 checked exactly when the model has it); enabled otherwise.
bool ReduceOkEnabled(int32_t firstCoef, const std::vector<uint8_t>& checked);

// Compacts the current model in place to the checked terms, in list order: each kept term keeps
// its design column, factors, codes and lock flag; FirstCoef := 1 with a0 checked, else 2. The
// constant column is never moved, so a model without a0 regains it by checking "a0".
void ReduceToChecked(Session& s, const std::vector<uint8_t>& checked);

// The command after OK: ReduceToChecked, FitModel(true, true), ComputeCoefStats, ComputeVIFs
// (with OptComputeVIF), append, ShowStatistics, the list refilled and row 1 loaded with
// `sender`. BestSSE and BestR are left alone.
void AppendReducedModel(Session& s, SearchHost& host, SearchSender sender,
                        const std::vector<uint8_t>& checked);

}  // namespace velmora
