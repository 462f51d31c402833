// A session with a data set and a model list built by hand, as the program holds them after an
// import and some searches, for the file tests. No fitting: the listed metrics and RMSEs are
// whatever values a test wants to carry through a file.
#pragma once

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../engine/engine_fixture.h"
#include "catalogue/user_formulas.h"
#include "data/session.h"
#include "search/model_list.h"
#include "search/project_file.h"

namespace project_test {

using namespace velmora;

struct Entry {
    int32_t F = 1;
    std::vector<std::vector<std::pair<int, int>>> terms;  // terms 2..P: (column, code) factors
    Real metric = 0, rmse = 0;
    std::string description;
    std::vector<bool> locked;  // terms 2..P
};

// Appends an entry shaped like AddModelToList's: term 1 the constant, slots 0..ColCount + 1.
inline void AddEntry(Session& s, const Entry& e) {
    ModelList& l = s.List;
    const int32_t P = 1 + static_cast<int32_t>(e.terms.size());
    const size_t slots = static_cast<size_t>(s.Data.ColCount) + 2;
    const size_t mm = static_cast<size_t>(AppendListEntry(l, P, slots));
    l.ListFirstCoef[mm] = e.F;
    l.ListMetric[mm] = e.metric;
    l.ListRMSE[mm] = e.rmse;
    l.ListDescription[mm] = e.description;
    l.TermVar(1, 0, mm) = 1;
    l.TermVar(1, 1, mm) = 1;
    l.TermVar(1, 2, mm) = 1;
    l.TermFunc(1, 0, mm) = 1;
    for (size_t k = 0; k < e.terms.size(); ++k) {
        const size_t kk = k + 2;
        const auto& t = e.terms[k];
        l.TermVar(kk, 0, mm) = static_cast<int32_t>(t.size());
        l.TermFunc(kk, 0, mm) = static_cast<int32_t>(t.size());
        l.TermVar(kk, 1, mm) = static_cast<int32_t>(kk);
        for (size_t j = 0; j < t.size(); ++j) {
            l.TermVar(kk, j + 2, mm) = t[j].first;
            l.TermFunc(kk, j + 1, mm) = t[j].second;
        }
        l.TermLocked(kk, mm) = k < e.locked.size() && e.locked[k];
    }
}

// Two predictors over eight rows with weights, two test rows, and a list of four entries that
// carry non-finite values, a model without a0 and a lone model without a0 (P = 1).
inline void TypicalSession(Session& s, bool weights = true) {
    const RealVec x1 = {1, 2, 3, 4, 5, 6, 7, 8.5L};
    const RealVec x2 = {0.1L, -0.2L, 0.35L, 1e-300L, -7, 2.5L, 3, 1e300L};
    // The last Y is near the top of the doubles, the largest value an import can give.
    const RealVec y = {1.5L, 2.25L, -0.0L, 4, 5.125L, 6, 7.75L, 1.5e308L};
    const RealVec w = {1, 0.5L, 2, 0, 1, 1.25L, 3, 1};
    engine_test::FillDataSet(s, {x1, x2}, y, weights ? w : RealVec{}, 2, {"x one", "x,2"});
    s.Data.YName = "ln(y)";
    s.Settings.Alpha = 0.05;
    s.Settings.TestFraction = 0.25f;
    s.Settings.TestRandom = false;
    s.Settings.VIFLimit = 7.5f;
    s.Settings.MinCoefIndex = 6;
    s.Settings.PowerOnlyCodeLimit = 5;
    s.Settings.FirstPhaseSeconds = 33;
    s.Settings.SecondPhaseAlgorithm = 2;
    s.Settings.LogLinear = true;
    s.Run.BestR = 0.987654321098765432109L;
    s.Run.BestSSE = 1.0L / 3;
    InitUserFunctionSlots(s.UserFunctions);
    AddEntry(s, {1, {{{2, 0}}, {{3, 0}}}, 0.75L, 0.125L, "a0 = 1, a1 = 2, \"quoted\"", {}});
    AddEntry(s, {1,
                 {{{2, 3}, {3, 1}}, {{3, -4}}},
                 std::nanl(""),
                 -std::numeric_limits<Real>::infinity(),
                 "second",
                 {true, false}});
    AddEntry(s, {2, {{{2, 1}}}, std::numeric_limits<Real>::infinity(), -0.0L, "no a0", {true}});
    AddEntry(s, {2, {}, 0.1L, 0.2L, "never written", {}});
}

// Equal as stored at the width: NaN as a class (the file keeps no sign or payload), everything
// else bit for bit, so -0 and +0 differ.
inline bool SameReal(Real a, Real b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, 10) == 0;
}
inline bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A project's text cut into its lines and put together again, and a read that says why it
// refused the text.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}
inline std::string Join(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t;
}
inline bool Load(Session& s, const std::string& text, std::string* why = nullptr) {
    try {
        InstallProject(s, ReadProjectText(text, s));
        return true;
    } catch (const ProjectReadError& e) {
        if (why) *why = e.what();
        return false;
    }
}

}  // namespace project_test
