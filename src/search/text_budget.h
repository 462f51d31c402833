// What a file may make of its few bytes, and how much text one copy may make. A project file's
// combination columns repeat its predictors' names and widen its data table: both are counted
// before anything is made of them. The texts built of names (equations, list rows, term labels)
// are held by the window only as far as they are drawn; the whole of such a text is made where it
// is copied, saved or exported, and measured first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/errors.h"

namespace velmora {

// Text a file may make: this much, plus this many bytes for every byte of the file.
inline constexpr size_t kTextAllowanceBytes = size_t{64} << 20;
inline constexpr size_t kTextBytesPerFileByte = 16;

// The largest text a file of `fileBytes` may make.
size_t TextBudget(size_t fileBytes);

// "The names in this file, repeated in its combination columns' names, would make about N MB of
// text; a file of this size may make at most M MB." `budget` being the bound that was passed.
std::string CombinationNamesRefusal(size_t textBytes, size_t budget);

// The data table a file may make: its rows at their full width, combination columns included.
// A file written by the program holds every value in some 30 bytes, so its table takes at most
// about 16 bytes for each of its own (31 predictors and their 900 combination columns).
inline constexpr size_t kTableBytesPerFileByte = 32;
size_t TableBudget(size_t fileBytes);
std::string TableBudgetRefusal(size_t tableBytes, size_t fileBytes);

// The largest text one copy, grid file or equation export makes: the clipboard holds it twice
// over (as UTF-16, and for grids as HTML too), so some hundreds of megabytes are what a window
// within a few gigabytes can hand on.
inline constexpr size_t kMaxCopyTextBytes = size_t{256} << 20;

// The copy limit in force: kMaxCopyTextBytes, unless a ScopedCopyLimit sets another.
size_t CopyLimitBytes();

// Sets the copy limit while it lives, so that a test can reach it with a few megabytes.
class ScopedCopyLimit {
  public:
    explicit ScopedCopyLimit(size_t bytes);
    ~ScopedCopyLimit();
    ScopedCopyLimit(const ScopedCopyLimit&) = delete;
    ScopedCopyLimit& operator=(const ScopedCopyLimit&) = delete;

  private:
    size_t before_;
};

// "The text to copy would take about N MB; at most M MB can be copied at a time." (with
// `saving`: "to save", "saved"), M being CopyLimitBytes().
std::string CopyLimitRefusal(size_t textBytes, bool saving = false);

// A copy refused for its size: nothing was made or handed on.
class CopyTooLargeError : public UserError {
  public:
    using UserError::UserError;
};

// Throws CopyTooLargeError when a text of `textBytes` is past CopyLimitBytes().
void CheckCopySize(size_t textBytes, bool saving = false);

}  // namespace velmora
