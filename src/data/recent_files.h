// The recent-files list: at most 11 paths, newest first, compared byte for byte.
#pragma once

#include <string>
#include <vector>

#include "data/session.h"

namespace velmora {

inline constexpr int kMaxRecentFiles = 11;

// Puts app.LastFile at the front: an existing equal entry moves there, otherwise every entry moves
// back one place (the eleventh is dropped).
void AddToRecentFiles(AppState& app);

// The entries whose file exists (a symbolic link counts when its target exists), in list order.
std::vector<std::string> ExistingRecentFiles(const AppState& app);

}  // namespace velmora
