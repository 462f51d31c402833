// Starting a session and keeping the data set consistent.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string_view>

#include "data/session.h"

namespace velmora {

// What ResetSession needs of the main window: show, hide, enable and disable controls by their
// object names, and empty the equation label. The window implements it; tests record the calls.
class WindowControls {
  public:
    virtual ~WindowControls() = default;
    virtual void SetControlVisible(std::string_view name, bool visible) = 0;
    virtual void SetControlEnabled(std::string_view name, bool enabled) = 0;
    virtual void ClearEquation() = 0;
};

// For headless callers (the harness, tests): no window to update.
class NoWindowControls : public WindowControls {
  public:
    void SetControlVisible(std::string_view, bool) override {}
    void SetControlEnabled(std::string_view, bool) override {}
    void ClearEquation() override {}
};

void ClearSessionData(Session& s);
void ResetSession(Session& s, WindowControls& window);
// ResetSession in its two halves: the session's part, and the controls that show it. An open
// resets the controls only once it is complete, so a failed one leaves the window as it was.
void ResetSessionData(Session& s);
void ResetWindowControls(WindowControls& window);
// onRemoved(c) runs after column c was removed and the later columns moved down.
void RemoveConstantColumns(Session& s, const std::function<void(int32_t)>& onRemoved = {});
void RemoveConstantColumns(DataSet& d, const std::function<void(int32_t)>& onRemoved = {});
// Fills Rows[1..Count] with Count different row numbers from 1..Range (Rows[0] unused).
// Throws std::invalid_argument when Count < 0 or Count > Range.
void DrawRandomSample(int32_t Count, int32_t Range, IntVec& Rows, std::mt19937_64& rng);
int32_t CombinationCount(int32_t n);

}  // namespace velmora
