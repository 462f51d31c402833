// The texts that a file's models make: every display formula, model-list row and log line repeats
// a column name once per factor (twice for some functions), and a user formula's text repeats it
// once for every q. A few bytes of a file can therefore ask for gigabytes of text. The readers of
// project and function files count those bytes as they would be made and refuse a file whose texts
// would outgrow what its own size can account for. The same holds for the data table a project
// file's combination columns widen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Text a file may make: this much, plus this many bytes for every byte of the file.
inline constexpr size_t kTextAllowanceBytes = size_t{64} << 20;
inline constexpr size_t kTextBytesPerFileByte = 16;

// The largest text a file of `fileBytes` may make.
size_t TextBudget(size_t fileBytes);

// Adds up, without making them, the bytes of the texts of factors (and of anything else a caller
// adds), saturating instead of wrapping.
class TextMeter {
  public:
    // `option` is the search option; under option 6 `formulas` holds the collection's formulas by
    // code (the six fixed ones first), for the others it is not read.
    TextMeter(int32_t option, const std::vector<std::string>& formulas);

    // A factor of code `code` on a column whose name has `nameBytes`, with its separator.
    void AddFactor(int32_t code, size_t nameBytes);
    void Add(size_t bytes);
    size_t Total() const { return total_; }

  private:
    struct FormulaShape {
        size_t fixedBytes = 0;  // the formula without its q's
        size_t names = 0;       // how many q's the name replaces
    };
    int32_t option_;
    std::vector<FormulaShape> shapes_;  // by code, under option 6
    size_t total_ = 0;
};

// "The names in this file, repeated in its models' texts, would make about N MB of text; a file of
// this size may make at most M MB." for the readers' refusals.
std::string TextBudgetRefusal(size_t textBytes, size_t fileBytes);

// The data table a file may make: its rows at their full width, combination columns included.
// A file written by the program holds every value in some 30 bytes, so its table takes at most
// about 16 bytes for each of its own (31 predictors and their 900 combination columns).
inline constexpr size_t kTableBytesPerFileByte = 32;
size_t TableBudget(size_t fileBytes);
std::string TableBudgetRefusal(size_t tableBytes, size_t fileBytes);

}  // namespace velmora
