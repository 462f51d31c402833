// The Lock command (AddBtn3, Add3I): lock flags of the current model's terms, which the searches
// leave alone. Only flags change: no refit, no new list entry. The dialog lives in ui/search; this
// is the part that needs no window.
//
// The dialog's items: item j (0..P - 2) is term j + 2 of the current model; checked = locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/message_text.h"
#include "data/session.h"

namespace velmora {

// The report label of every term 2..P ("a1 · x1", ...).
// Names as the dialog draws them: DrawnNameText with `nameChars`.
std::vector<std::string> LockItemLabels(Session& s, size_t nameChars = kWholeNames);

// The current flags in item order: item j is TermLocked[j + 2].
std::vector<uint8_t> CurrentLocks(const Session& s);

// At least one term must stay unlocked: OK only while some item is unchecked.
bool LockOkEnabled(const std::vector<uint8_t>& checked);

// TermLocked[i] := checked[i - 2] for i = 2..P, and the same flags into the list entry the
// current model was loaded from (ModelId), for the terms that entry has. An item missing from
// `checked` counts as unlocked; a ModelId naming no entry changes the current model only.
// The removal candidate is chosen again under the new flags, without a refit, so that Auto
// Reduce never starts with a term just locked. Returns the Remove command's new enabled state.
bool ApplyLocks(Session& s, const std::vector<uint8_t>& checked);

}  // namespace velmora
