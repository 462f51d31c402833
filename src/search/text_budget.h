// The texts that a file's models make: every display formula, model-list row and log line repeats
// a column name once per factor (twice for some functions), and a user formula's text repeats it
// once for every q. A few bytes of a file can therefore ask for gigabytes of text. The readers of
// project and function files count those bytes as they would be made and refuse a file whose texts
// would outgrow what its own size and the names it is read with can account for. The same holds
// for the data table a project file's combination columns widen.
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

// A file's size says little of what its names cost: a long name is stored once and repeated by
// every factor on its column, so a program-written model over one long column name makes text far
// beyond its file's size. A model may therefore also make this many bytes for every byte of the
// names its texts draw on (the column names and Y's): with the meter's two names per factor, some
// 60 factors on one name, which the window shows in under a gigabyte for a name of a million
// characters. The other models of a file cost far less (a list row each), and together they may
// make three times as much. Both matter only for names of some hundred kilobytes; shorter ones
// stay within the file's own budget.
inline constexpr size_t kModelTextBytesPerNameByte = 128;
inline constexpr size_t kListTextBytesPerNameByte = 3 * kModelTextBytesPerNameByte;

// The largest text one model of a file of `fileBytes` may make when its names hold `nameBytes`
// (a function file's are those of the session it is read into), and all the models of such a file
// together.
size_t ModelTextBudget(size_t fileBytes, size_t nameBytes);
size_t ListTextBudget(size_t fileBytes, size_t nameBytes);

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
// this size, with these names, may make at most M MB." for the project reader's refusals, `budget`
// being the bound that was passed.
std::string TextBudgetRefusal(size_t textBytes, size_t budget);

// The data table a file may make: its rows at their full width, combination columns included.
// A file written by the program holds every value in some 30 bytes, so its table takes at most
// about 16 bytes for each of its own (31 predictors and their 900 combination columns).
inline constexpr size_t kTableBytesPerFileByte = 32;
size_t TableBudget(size_t fileBytes);
std::string TableBudgetRefusal(size_t tableBytes, size_t fileBytes);

}  // namespace velmora
