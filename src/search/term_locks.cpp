#include "search/term_locks.h"

#include <algorithm>

#include "catalogue/term_label.h"
#include "engine/coef_stats.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

}  // namespace

std::vector<std::string> LockItemLabels(Session& s, size_t nameChars) {
    std::vector<std::string> labels;
    for (int32_t k = 2; k <= s.Model.CoefCount; ++k) labels.push_back(TermLabel(s, k, nameChars));
    return labels;
}

std::vector<uint8_t> CurrentLocks(const Session& s) {
    const CurrentModel& m = s.Model;
    std::vector<uint8_t> flags;
    for (int32_t k = 2; k <= m.CoefCount; ++k)
        flags.push_back(U(k) < m.TermLocked.size() && m.TermLocked[U(k)] ? 1 : 0);
    return flags;
}

bool LockOkEnabled(const std::vector<uint8_t>& checked) {
    return std::any_of(checked.begin(), checked.end(), [](uint8_t c) { return c == 0; });
}

bool ApplyLocks(Session& s, const std::vector<uint8_t>& checked) {
    CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount;
    if (m.TermLocked.size() < U(P + 1)) m.TermLocked.resize(U(P + 1), 0);
    for (int32_t i = 2; i <= P; ++i)
        m.TermLocked[U(i)] = U(i - 2) < checked.size() && checked[U(i - 2)] ? 1 : 0;

    const bool removeEnabled = ChooseRemovalCandidate(s);

    // The entry the model came from, not whatever the selected grid row shows: a sort that keeps
    // row 1 selected puts another model there. The entry takes flags only for terms it has.
    ModelList& l = s.List;
    const int32_t id = l.ModelId;
    if (id < 1 || id > l.ModelCount || U(id) >= l.ListTermLocked.blocks()) return removeEnabled;
    const int32_t entryP = l.TermVar(0, 0, U(id));
    const int32_t last =
        std::min({P, entryP, static_cast<int32_t>(l.ListTermLocked.rows(U(id))) - 1});
    for (int32_t i = 2; i <= last; ++i) l.TermLocked(U(i), U(id)) = m.TermLocked[U(i)];
    return removeEnabled;
}

}  // namespace velmora
