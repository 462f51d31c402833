// The row tables of the built-in families. Each family is written as the runs of its numbering
// and expanded once into a constant table; the parameter texts are composed with integer
// arithmetic so that every displayed number is exactly the one its row holds.
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "catalogue/base_funcs.h"

namespace velmora {

namespace {

using K = BaseFuncKind;

// The code bounds D (lowest), B (last code defined for every real x) and C (last), per option.
struct FamilyBounds {
    int32_t first, absLast, last;
};
constexpr std::array<FamilyBounds, kFamilyCount> kBounds = {{
    {-16, 79, 124},
    {-16, 58, 112},
    {-16, 226, 361},
    {-16, 226, 361},
    {-16, 226, 361},
    {0, 163, 235},
}};

// num / 10^decimals written the catalogue's way: a zero before the point, no trailing zeros, and
// whole numbers without a point ("0.05", "-1.1", "2").
std::string DecimalText(int64_t num, int decimals) {
    while (decimals > 0 && num % 10 == 0) {
        num /= 10;
        --decimals;
    }
    std::string digits = std::to_string(num < 0 ? -num : num);
    if (decimals > 0) {
        if (digits.size() <= static_cast<size_t>(decimals))
            digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(decimals), 1, '.');
    }
    return num < 0 ? "-" + digits : digits;
}

// "a/b" with the sign in front.
std::string FractionText(int64_t num, int64_t den) {
    return std::to_string(num) + "/" + std::to_string(den);
}

std::string WholeText(int64_t n) { return std::to_string(n); }

// Collects the rows of one family in code order.
class RowList {
  public:
    RowList(int32_t option, bool bareFractions) {
        table_.first = kBounds[static_cast<size_t>(option)].first;
        table_.absLast = kBounds[static_cast<size_t>(option)].absLast;
        table_.last = kBounds[static_cast<size_t>(option)].last;
        table_.bareFractions = bareFractions;
        table_.rows.reserve(static_cast<size_t>(table_.last - table_.first + 1));
    }

    void Add(K kind, std::string param = {}) {
        BaseFuncRow row;
        row.kind = kind;
        if (!param.empty()) row.value = ParamValue(param);
        row.param = std::move(param);
        table_.rows.push_back(std::move(row));
    }

    void AddTrig(TrigFunc f) {
        BaseFuncRow row;
        row.kind = K::TrigRow;
        row.trig = f;
        table_.rows.push_back(std::move(row));
    }

    // A miscounted run would shift every later code, and stored models name rows by code.
    FamilyTable Finish() {
        if (table_.rows.size() != static_cast<size_t>(table_.last - table_.first + 1))
            throw std::logic_error("base-function family has the wrong number of rows");
        return std::move(table_);
    }

  private:
    FamilyTable table_;
};

// Fast search with power, exponential and logarithmic functions: codes -16..124.
FamilyTable BuildFamily0() {
    RowList r(0, false);
    // exp(x)^p: negative exponents rising, then positive ones falling.
    for (const char* p : {"-2", "-1.5", "-1", "-0.5", "-0.1", "2", "1.5", "1", "0.5", "0.1"})
        r.Add(K::ExpPower, p);
    for (int den = 7; den >= 2; --den) r.Add(K::ConstBase, FractionText(1, den));    // -6..-1
    r.Add(K::Identity);                                                              // 0
    for (int n = 2; n <= 6; ++n) r.Add(K::IntPower, WholeText(n));                   // 1..5
    for (int den = 3; den <= 9; den += 2) r.Add(K::AbsPower, FractionText(1, den));  // 6..9
    // 10..25: the odd multiples of 0.05, 0.25 included although code 27 is 1/4.
    for (int h = 5; h <= 155; h += 10) r.Add(K::AbsPower, DecimalText(h, 2));
    for (int den = 2; den <= 8; den += 2) r.Add(K::AbsPower, FractionText(1, den));  // 26..29
    // 30..79: tenths up to 5.6, leaving out 0.5 (code 26) and the whole numbers.
    for (int t = 1; t <= 56; ++t)
        if (t != 5 && t % 10 != 0) r.Add(K::AbsPower, DecimalText(t, 1));
    for (int n = 1; n <= 8; ++n) r.Add(K::LnPower, WholeText(n));                      // 80..87
    for (int den = 2; den <= 12; den += 2) r.Add(K::NegPower, FractionText(-1, den));  // 88..93
    r.Add(K::Reciprocal);                                                              // 94
    for (int n = -2; n >= -11; --n) r.Add(K::IntPower, WholeText(n));                  // 95..104
    // 105..124: -0.2..-1.9 without -0.5 (code 88) and -1 (code 94), then the half steps.
    for (int t = 2; t <= 19; ++t)
        if (t != 5 && t != 10) r.Add(K::NegPower, DecimalText(-t, 1));
    for (int t = 25; t <= 55; t += 10) r.Add(K::NegPower, DecimalText(-t, 1));
    return r.Finish();
}

// One builder per option; nullptr for a family not in the catalogue yet.
using FamilyBuilder = FamilyTable (*)();
constexpr std::array<FamilyBuilder, kFamilyCount> kBuilders = {
    BuildFamily0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

const FamilyTable* FamilyRows(int32_t option) {
    static const std::array<std::optional<FamilyTable>, kFamilyCount> tables = [] {
        std::array<std::optional<FamilyTable>, kFamilyCount> t;
        for (size_t i = 0; i < t.size(); ++i)
            if (kBuilders[i]) t[i] = kBuilders[i]();
        return t;
    }();
    if (option < 0 || option >= kFamilyCount) return nullptr;
    const auto& table = tables[static_cast<size_t>(option)];
    return table ? &*table : nullptr;
}

bool FamilyBuilt(int32_t option) { return FamilyRows(option) != nullptr; }

}  // namespace velmora
