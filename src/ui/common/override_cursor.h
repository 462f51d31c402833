// The busy pointer as at most one application-wide override cursor. Nested refreshes change the
// shape of that one override instead of stacking new ones, so a single Restore always brings the
// normal pointer back.
#pragma once

#include <Qt>

namespace velmora {

class OverrideCursor {
  public:
    OverrideCursor() = default;
    ~OverrideCursor() { Restore(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;

    void Set(Qt::CursorShape shape);
    void Restore();
    bool Active() const { return active_; }

  private:
    bool active_ = false;
};

}  // namespace velmora
