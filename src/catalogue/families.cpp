// The row tables of the built-in families. Each family is written as the runs of its numbering
// and expanded once into a constant table; the parameter texts are composed with integer
// arithmetic so that every displayed number is exactly the one its row holds.
#include <array>
#include <initializer_list>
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

// Collects the rows of one family in code order. Every run names the code it starts at, so a
// miscounted run stops the build of the table instead of shifting the codes after it.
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
        table_.rows.push_back(MakeRow(kind, std::move(param)));
    }

    // Codes from..to of one kind; paramOf(k) is the parameter text of code k.
    template <class ParamOf>
    void Run(int32_t from, int32_t to, K kind, ParamOf paramOf) {
        ExpectNext(from);
        for (int32_t k = from; k <= to; ++k) Add(kind, paramOf(k));
    }

    // Consecutive codes from `from` on, one per parameter text.
    void List(int32_t from, K kind, std::initializer_list<const char*> params) {
        ExpectNext(from);
        for (const char* p : params) Add(kind, p);
    }

    // Stored models name rows by code: the count must come out exact.
    FamilyTable Finish() {
        if (table_.rows.size() != static_cast<size_t>(table_.last - table_.first + 1))
            throw std::logic_error("base-function family has the wrong number of rows");
        return std::move(table_);
    }

    static BaseFuncRow MakeRow(K kind, std::string param) {
        BaseFuncRow row;
        row.kind = kind;
        if (!param.empty()) row.value = ParamValue(param);
        row.param = std::move(param);
        return row;
    }

    static BaseFuncRow MakeTrigRow(TrigFunc f) {
        BaseFuncRow row;
        row.kind = K::TrigRow;
        row.trig = f;
        return row;
    }

  private:
    void ExpectNext(int32_t code) const {
        if (table_.first + static_cast<int32_t>(table_.rows.size()) != code)
            throw std::logic_error("base-function run starts at the wrong code");
    }

    FamilyTable table_;
};

// Replaces code k of a finished table.
void Patch(FamilyTable& t, int32_t k, BaseFuncRow row) {
    if (k < t.first || k > t.last) throw std::logic_error("patched code outside its family");
    t.rows[static_cast<size_t>(k - t.first)] = std::move(row);
}

// n/100 and n/20 as decimal texts ("0.07", "1.05", "2", "-0.05").
std::string Hundredths(int32_t n) { return DecimalText(n, 2); }
std::string Twentieths(int32_t n) { return DecimalText(int64_t{5} * n, 2); }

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

// Fast search with rational powers only: codes -16..112, fractions written bare ("x^1/3").
FamilyTable BuildFamily1() {
    RowList r(1, true);
    r.Run(-16, -10, K::IntPower, [](int32_t k) { return WholeText(10 - 2 * k); });  // 42..30
    r.Run(-9, -1, K::IntPower, [](int32_t k) { return WholeText(20 - k); });        // 29..21
    r.Add(K::Identity);
    r.Run(1, 19, K::IntPower, [](int32_t k) { return WholeText(k + 1); });
    r.List(20, K::AbsPower,
           {"1/3", "1/5", "1/9", "2/3",  "2/5", "2/9", "3/5", "4/3", "4/5", "4/9",  //
            "5/3", "5/9", "6/5", "1/10", "7/3", "7/5", "7/9", "8/3", "8/5", "8/9"});
    r.List(40, K::AbsPower,
           {"1/2", "1/4", "1/6", "1/8", "3/2", "3/4", "3/8", "5/2", "5/4", "5/6",  //
            "5/8", "3/10", "7/2", "7/4", "7/6", "7/8", "9/2", "9/4", "9/8"});
    r.Run(59, 73, K::IntPower, [](int32_t k) { return WholeText(58 - k); });  // -1..-15
    // The negative runs mirror 40..58 and 20..39, except at codes 85, 106 and 109: stored models
    // use them as written, so -6/4 repeats -3/2 (78), -6/9 repeats -2/3 (96) and -8/9 is there
    // twice (109, 112), while -3/10, -1/10 and -7/9 have no row.
    r.List(74, K::NegPower,
           {"-1/2", "-1/4", "-1/6", "-1/8", "-3/2", "-3/4", "-3/8", "-5/2", "-5/4", "-5/6",  //
            "-5/8", "-6/4", "-7/2", "-7/4", "-7/6", "-7/8", "-9/2", "-9/4", "-9/8"});
    r.List(93, K::NegPower,
           {"-1/3", "-1/5", "-1/9", "-2/3", "-2/5", "-2/9", "-3/5", "-4/3", "-4/5", "-4/9",  //
            "-5/3", "-5/9", "-6/5", "-6/9", "-7/3", "-7/5", "-8/9", "-8/3", "-8/5", "-8/9"});
    return r.Finish();
}

// Detailed search with power, exponential and logarithmic functions: codes -16..361.
FamilyTable BuildFamily2() {
    RowList r(2, false);
    r.Add(K::ConstBase, "2");  // -16
    r.List(-15, K::ExpPower, {"-4", "-3", "-2", "-1", "5", "4", "3", "2", "1"});
    r.List(-6, K::ConstBase, {"1/7", "1/6", "1/5", "1/4", "1/3", "1/2"});
    r.Add(K::Identity);
    r.Run(1, 15, K::IntPower, [](int32_t k) { return WholeText(k + 1); });
    r.Run(16, 25, K::AbsPower, [](int32_t k) { return FractionText(1, 2 * k - 29); });
    r.List(26, K::AbsPower, {"1/2", "1/4", "1/6", "1/8", "1/12"});
    // Hundredths without 0.25 and 0.5 (codes 27 and 26), but with 0.2 beside 1/5.
    r.Run(31, 54, K::AbsPower, [](int32_t k) { return Hundredths(k - 30); });
    r.Run(55, 78, K::AbsPower, [](int32_t k) { return Hundredths(k - 29); });
    r.Run(79, 127, K::AbsPower, [](int32_t k) { return Hundredths(k - 28); });
    // 1.05..5.95, the whole numbers 2..5 included as powers of |x|.
    r.Run(128, 226, K::AbsPower, [](int32_t k) { return Twentieths(k - 107); });
    r.Run(227, 234, K::LnPower, [](int32_t k) { return WholeText(k - 226); });
    r.List(235, K::NegPower, {"-1/2", "-1/4", "-1/6", "-1/8", "-1/12"});
    r.Add(K::Reciprocal);  // 240
    r.Run(241, 250, K::IntPower, [](int32_t k) { return WholeText(239 - k); });
    // -0.05..-5.95 without -0.5, -1, -1.35, -2, -2.65, -3, -4 and -5.
    r.Run(251, 259, K::NegPower, [](int32_t k) { return Twentieths(-(k - 250)); });
    r.Run(260, 268, K::NegPower, [](int32_t k) { return Twentieths(-(k - 249)); });
    r.Run(269, 274, K::NegPower, [](int32_t k) { return Twentieths(-(k - 248)); });
    r.Run(275, 286, K::NegPower, [](int32_t k) { return Twentieths(-(k - 247)); });
    r.Run(287, 298, K::NegPower, [](int32_t k) { return Twentieths(-(k - 246)); });
    r.Run(299, 304, K::NegPower, [](int32_t k) { return Twentieths(-(k - 245)); });
    r.Run(305, 323, K::NegPower, [](int32_t k) { return Twentieths(-(k - 244)); });
    r.Run(324, 342, K::NegPower, [](int32_t k) { return Twentieths(-(k - 243)); });
    r.Run(343, 361, K::NegPower, [](int32_t k) { return Twentieths(-(k - 242)); });
    return r.Finish();
}

// Family 2 with the trigonometric and hyperbolic rows at 19..25, where family 2 has the roots
// 1/9..1/21.
FamilyTable BuildFamily3() {
    FamilyTable t = BuildFamily2();
    int32_t k = 19;
    for (TrigFunc f : {TrigFunc::Sin, TrigFunc::Cos, TrigFunc::Sinh, TrigFunc::Cosh,
                       TrigFunc::SinSin, TrigFunc::CosCos, TrigFunc::Tanh})
        Patch(t, k++, RowList::MakeTrigRow(f));
    return t;
}

// Family 2 with powers only: the high and integer powers of family 1 at -16..19, the odd roots
// 1/3..1/13 at 20..25, and x^-12..x^-19 where family 2 has the logarithms.
FamilyTable BuildFamily4() {
    FamilyTable t = BuildFamily2();
    const FamilyTable f1 = BuildFamily1();
    for (int32_t k = -16; k <= 19; ++k) Patch(t, k, *f1.row(k));
    for (int32_t k = 20; k <= 25; ++k)
        Patch(t, k, RowList::MakeRow(K::AbsPower, FractionText(1, 2 * k - 37)));
    for (int32_t k = 227; k <= 234; ++k)
        Patch(t, k, RowList::MakeRow(K::IntPower, WholeText(215 - k)));
    return t;
}

// Detailed search with powers from x^-3.5 to x^3.5: codes 0..235.
FamilyTable BuildFamily5() {
    RowList r(5, false);
    r.Add(K::Identity);
    r.Run(1, 2, K::IntPower, [](int32_t k) { return WholeText(k + 1); });
    r.List(3, K::AbsPower, {"1/3", "2/3"});
    r.Run(5, 13, K::AbsPower, [](int32_t k) { return FractionText(1, 2 * k - 5); });
    r.List(14, K::AbsPower, {"1/2", "1/4", "1/6", "1/8", "1/12"});
    r.Run(19, 42, K::AbsPower, [](int32_t k) { return Hundredths(k - 18); });
    r.Run(43, 66, K::AbsPower, [](int32_t k) { return Hundredths(k - 17); });
    r.Run(67, 115, K::AbsPower, [](int32_t k) { return Hundredths(k - 16); });
    // 1.05..3.5 without the whole numbers 2 and 3 (codes 1 and 2).
    r.Run(116, 134, K::AbsPower, [](int32_t k) { return Twentieths(k - 95); });
    r.Run(135, 153, K::AbsPower, [](int32_t k) { return Twentieths(k - 94); });
    r.Run(154, 163, K::AbsPower, [](int32_t k) { return Twentieths(k - 93); });
    r.List(164, K::NegPower, {"-1/2", "-1/4", "-1/6", "-1/8", "-1/12"});
    r.Add(K::Reciprocal);  // 169
    r.Run(170, 171, K::IntPower, [](int32_t k) { return WholeText(168 - k); });
    // -0.05..-3.5 without -0.5, -1, -1.35, -2, -2.65 and -3.
    r.Run(172, 180, K::NegPower, [](int32_t k) { return Twentieths(-(k - 171)); });
    r.Run(181, 189, K::NegPower, [](int32_t k) { return Twentieths(-(k - 170)); });
    r.Run(190, 195, K::NegPower, [](int32_t k) { return Twentieths(-(k - 169)); });
    r.Run(196, 207, K::NegPower, [](int32_t k) { return Twentieths(-(k - 168)); });
    r.Run(208, 219, K::NegPower, [](int32_t k) { return Twentieths(-(k - 167)); });
    r.Run(220, 225, K::NegPower, [](int32_t k) { return Twentieths(-(k - 166)); });
    r.Run(226, 235, K::NegPower, [](int32_t k) { return Twentieths(-(k - 165)); });
    return r.Finish();
}

using FamilyBuilder = FamilyTable (*)();
constexpr std::array<FamilyBuilder, kFamilyCount> kBuilders = {
    BuildFamily0, BuildFamily1, BuildFamily2, BuildFamily3, BuildFamily4, BuildFamily5,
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
