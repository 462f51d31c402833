#include "search/text_budget.h"

#include <algorithm>
#include <limits>

#include "catalogue/user_formulas.h"
#include "data/text_lines.h"

namespace velmora {

namespace {

constexpr size_t kMax = std::numeric_limits<size_t>::max();

size_t addSat(size_t a, size_t b) { return a > kMax - b ? kMax : a + b; }
size_t mulSat(size_t a, size_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

// The longest text of a built-in function without its name ("(ln())^-1.5", "|...|^1/3", the
// trigonometric squares written as a product), with room to spare; the name appears at most twice.
constexpr size_t kFamilyFixedBytes = 48;
constexpr size_t kFamilyNames = 2;
// " · " or " * " and the coefficient symbols around a factor.
constexpr size_t kFactorSeparatorBytes = 8;

}  // namespace

size_t TextBudget(size_t fileBytes) {
    return addSat(kTextAllowanceBytes, mulSat(fileBytes, kTextBytesPerFileByte));
}

size_t ModelTextBudget(size_t fileBytes, size_t nameBytes) {
    return std::max(TextBudget(fileBytes), mulSat(nameBytes, kModelTextBytesPerNameByte));
}

size_t ListTextBudget(size_t fileBytes, size_t nameBytes) {
    return std::max(TextBudget(fileBytes), mulSat(nameBytes, kListTextBytesPerNameByte));
}

TextMeter::TextMeter(int32_t option, const std::vector<std::string>& formulas) : option_(option) {
    if (option != 6) return;
    for (const std::string& f : formulas) {
        // Each q the name replaces disappears from the text made with an empty name.
        const size_t without = UserFuncText(f, std::string()).size();
        shapes_.push_back({without, f.size() - without});
    }
}

void TextMeter::AddFactor(int32_t code, size_t nameBytes) {
    size_t fixed = kFamilyFixedBytes, names = kFamilyNames;
    if (option_ == 6) {
        fixed = 0;
        names = 0;
        if (code >= 0 && static_cast<size_t>(code) < shapes_.size()) {
            fixed = shapes_[static_cast<size_t>(code)].fixedBytes;
            names = shapes_[static_cast<size_t>(code)].names;
        }
    }
    Add(addSat(addSat(fixed, kFactorSeparatorBytes), mulSat(names, nameBytes)));
}

void TextMeter::Add(size_t bytes) { total_ = addSat(total_, bytes); }

std::string TextBudgetRefusal(size_t textBytes, size_t budget) {
    return "The names in this file, repeated in its models' texts, would make about " +
           MegabytesText(textBytes) +
           " of text; a file of this size, with these names, may make at most " +
           MegabytesText(budget) + ".";
}

size_t TableBudget(size_t fileBytes) {
    return addSat(kTextAllowanceBytes, mulSat(fileBytes, kTableBytesPerFileByte));
}

std::string TableBudgetRefusal(size_t tableBytes, size_t fileBytes) {
    return "The data of this file, with the combination columns it calls for, would take " +
           MegabytesText(tableBytes) + "; a file of this size may make at most " +
           MegabytesText(TableBudget(fileBytes)) + ".";
}

}  // namespace velmora
