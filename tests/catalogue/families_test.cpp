// The rows of families 0 to 5 checked against the row lists written out a second way (the runs as
// "from, to, step, without"), plus the counts, shared rows, same-value pairs, texts and edge
// cases that the catalogue documents for each family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/base_funcs.h"

namespace velmora {
namespace {

using K = BaseFuncKind;
using T = TrigFunc;

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kInf = std::numeric_limits<Real>::infinity();

// Compares the 10 value bytes only, so -0 and 0 differ.
bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }
// Also counts any two NaNs as equal, whatever their bits, for comparing function values.
bool SameValue(Real a, Real b) { return SameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

// The default minimum of 1 gives the plain texts. Callers pass a negative minimum for the barred
// form.
std::unique_ptr<Session> MakeSession(int32_t option, Real textVarMin = 1) {
    auto s = std::make_unique<Session>();
    s->Settings.SearchOption = option;
    s->Model.TextVarMin = textVarMin;
    return s;
}

// ---- The expected rows, built from the lists in their "0.01 to 0.99 in steps of 0.01" form ----

struct Want {
    // The kind the catalogue must report for the code.
    K kind;
    // The parameter text exactly as row->param must read; empty for rows with no constant.
    std::string param;
    // Checked only on TrigRow rows, so the Sin default is ignored elsewhere.
    T trig = T::Sin;
};
using WantRows = std::map<int32_t, Want>;

// Hundredths as the catalogue writes decimals, through printf rather than integer digits.
std::string Dec(int hundredths) {
    // Printing the double quotient with two places rounds to the written decimal. Then trailing
    // zeros and a bare point are stripped: 150 gives "1.50", then "1.5"; 200 gives "2.00", then
    // "2"; -5 gives "-0.05".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", hundredths / 100.0);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // Runs only once the zeros are gone, so "2." becomes "2".
    if (s.back() == '.') s.pop_back();
    return s;
}

// Splits at commas and strips leading blanks: "1/7, 1/6" gives "1/7" and "1/6".
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        out.push_back(item);
    }
    return out;
}

// Inclusive in either direction: Ints(-2, -11) gives -2 down to -11, ten items.
std::vector<std::string> Ints(int from, int to) {
    std::vector<std::string> out;
    const int step = from <= to ? 1 : -1;
    for (int n = from; n != to + step; n += step) out.push_back(std::to_string(n));
    return out;
}

// from, from + step, ... up to `to` (in hundredths, either direction), leaving out `without`.
std::vector<std::string> Steps(int from, int to, int step, std::set<int> without = {}) {
    std::vector<std::string> out;
    // The loop stops by the sign of step, so runs may climb or fall. Steps(5, 155, 10) gives 0.05,
    // 0.15, up to 1.55, sixteen items.
    for (int v = from; step > 0 ? v <= to : v >= to; v += step)
        if (!without.count(v)) out.push_back(Dec(v));
    return out;
}

// Joins runs built from separate pieces into one list for a single Put.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A "power e" row is a whole power when e is whole, otherwise a negative non-whole power.
K PowerKind(const std::string& e) {
    // Any point or bar marks a non-whole exponent. "-0.25" and "-1/2" give NegPower; "-12" and "2"
    // give IntPower.
    return e.find_first_of("./") == std::string::npos ? K::IntPower : K::NegPower;
}

void Put(WantRows& rows, int32_t from, int32_t to, K kind, const std::vector<std::string>& ps) {
    // A list that does not fill from..to exactly stops Put before it writes anything. The missing
    // codes then fail the size check in the test.
    ASSERT_EQ(ps.size(), static_cast<size_t>(to - from + 1)) << "run " << from << ".." << to;
    for (int32_t k = from; k <= to; ++k) {
        const std::string& p = ps[static_cast<size_t>(k - from)];
        // Runs given as IntPower go through PowerKind, so one run can mix whole and fractional
        // negative exponents. Other kinds are stored as given.
        rows[k] = {kind == K::IntPower ? PowerKind(p) : kind, p};
    }
}
// No PowerKind here. The param defaults to empty for rows without a constant.
void PutOne(WantRows& rows, int32_t k, K kind, std::string p = {}) { rows[k] = {kind, p}; }

WantRows WantFamily0() {
    WantRows r;
    Put(r, -16, -7, K::ExpPower, Split("-2, -1.5, -1, -0.5, -0.1, 2, 1.5, 1, 0.5, 0.1"));
    Put(r, -6, -1, K::ConstBase, Split("1/7, 1/6, 1/5, 1/4, 1/3, 1/2"));
    PutOne(r, 0, K::Identity);
    Put(r, 1, 5, K::IntPower, Ints(2, 6));
    Put(r, 6, 9, K::AbsPower, Split("1/3, 1/5, 1/7, 1/9"));
    Put(r, 10, 25, K::AbsPower, Steps(5, 155, 10));
    Put(r, 26, 29, K::AbsPower, Split("1/2, 1/4, 1/6, 1/8"));
    // Of the 56 steps from 0.1 to 5.6, the six listed are left out, leaving 50 exponents for codes
    // 30..79.
    Put(r, 30, 79, K::AbsPower, Steps(10, 560, 10, {50, 100, 200, 300, 400, 500}));
    Put(r, 80, 87, K::LnPower, Ints(1, 8));
    Put(r, 88, 93, K::IntPower, Split("-1/2, -1/4, -1/6, -1/8, -1/10, -1/12"));
    PutOne(r, 94, K::Reciprocal);
    Put(r, 95, 104, K::IntPower, Ints(-2, -11));
    // 7 listed exponents, 9 steps from -1.1 to -1.9, and 4 halves make the 20 codes 105..124.
    Put(r, 105, 124, K::IntPower,
        Split("-0.2, -0.3, -0.4, -0.6, -0.7, -0.8, -0.9") + Steps(-110, -190, -10) +
            Split("-2.5, -3.5, -4.5, -5.5"));
    return r;
}

WantRows WantFamily1() {
    WantRows r;
    // Negative codes hold large whole powers, falling from 42 to 21.
    Put(r, -16, -1, K::IntPower,
        Split("42, 40, 38, 36, 34, 32, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21"));
    PutOne(r, 0, K::Identity);
    Put(r, 1, 19, K::IntPower, Ints(2, 20));
    Put(r, 20, 39, K::AbsPower,
        Split("1/3, 1/5, 1/9, 2/3, 2/5, 2/9, 3/5, 4/3, 4/5, 4/9, 5/3, 5/9, 6/5, 1/10, 7/3, 7/5, "
              "7/9, 8/3, 8/5, 8/9"));
    Put(r, 40, 58, K::AbsPower,
        Split("1/2, 1/4, 1/6, 1/8, 3/2, 3/4, 3/8, 5/2, 5/4, 5/6, 5/8, 3/10, 7/2, 7/4, 7/6, 7/8, "
              "9/2, 9/4, 9/8"));
    Put(r, 59, 73, K::IntPower, Ints(-1, -15));
    Put(r, 74, 92, K::IntPower,
        Split("-1/2, -1/4, -1/6, -1/8, -3/2, -3/4, -3/8, -5/2, -5/4, -5/6, -5/8, -6/4, -7/2, "
              "-7/4, -7/6, -7/8, -9/2, -9/4, -9/8"));
    // "-8/9" appears at both 109 and 112; SameValuePairs checks the pair.
    Put(r, 93, 112, K::IntPower,
        Split("-1/3, -1/5, -1/9, -2/3, -2/5, -2/9, -3/5, -4/3, -4/5, -4/9, -5/3, -5/9, -6/5, "
              "-6/9, -7/3, -7/5, -8/9, -8/3, -8/5, -8/9"));
    return r;
}

WantRows WantFamily2() {
    WantRows r;
    // Code -16 is 2^x, a constant base with the whole constant 2.
    PutOne(r, -16, K::ConstBase, "2");
    Put(r, -15, -7, K::ExpPower, Split("-4, -3, -2, -1, 5, 4, 3, 2, 1"));
    Put(r, -6, -1, K::ConstBase, Split("1/7, 1/6, 1/5, 1/4, 1/3, 1/2"));
    PutOne(r, 0, K::Identity);
    Put(r, 1, 15, K::IntPower, Ints(2, 16));
    Put(r, 16, 25, K::AbsPower, Split("1/3, 1/5, 1/7, 1/9, 1/11, 1/13, 1/15, 1/17, 1/19, 1/21"));
    Put(r, 26, 30, K::AbsPower, Split("1/2, 1/4, 1/6, 1/8, 1/12"));
    // 97 decimals from 0.01 to 0.99, leaving out 0.25 and 0.5, whose fractions 1/4 and 1/2 are
    // rows 27 and 26.
    Put(r, 31, 127, K::AbsPower, Steps(1, 99, 1, {25, 50}));
    // 1.05 to 5.95 in steps of 0.05, 99 codes. The whole values 2, 3, 4 and 5 land on codes 147,
    // 167, 187 and 207.
    Put(r, 128, 226, K::AbsPower, Steps(105, 595, 5));
    Put(r, 227, 234, K::LnPower, Ints(1, 8));
    Put(r, 235, 239, K::IntPower, Split("-1/2, -1/4, -1/6, -1/8, -1/12"));
    PutOne(r, 240, K::Reciprocal);
    Put(r, 241, 250, K::IntPower, Ints(-2, -11));
    // 119 steps from -0.05 to -5.95 minus the eight listed leave 111 codes, 251..361. -0.25 lands
    // on 255.
    Put(r, 251, 361, K::IntPower,
        Steps(-5, -595, -5, {-50, -100, -135, -200, -265, -300, -400, -500}));
    return r;
}

WantRows WantFamily3() {
    WantRows r = WantFamily2();
    int32_t k = 19;
    // The seven trigonometric rows replace codes 19..25 in this order: 19 is sin and 25 is tanh.
    for (T f : {T::Sin, T::Cos, T::Sinh, T::Cosh, T::SinSin, T::CosCos, T::Tanh})
        r[k++] = {K::TrigRow, "", f};
    return r;
}

WantRows WantFamily4() {
    WantRows r = WantFamily2();
    // Family 2 with family 1's negative codes and whole powers 2..20. Then fewer roots at 20..25,
    // and the whole powers -12..-19 at 227..234 where family 2 has logarithms.
    Put(r, -16, -1, K::IntPower,
        Split("42, 40, 38, 36, 34, 32, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21"));
    Put(r, 1, 19, K::IntPower, Ints(2, 20));
    Put(r, 20, 25, K::AbsPower, Split("1/3, 1/5, 1/7, 1/9, 1/11, 1/13"));
    Put(r, 227, 234, K::IntPower, Ints(-12, -19));
    return r;
}

WantRows WantFamily5() {
    WantRows r;
    // Family 5 has no negative codes, so it starts at 0.
    PutOne(r, 0, K::Identity);
    Put(r, 1, 2, K::IntPower, Ints(2, 3));
    Put(r, 3, 13, K::AbsPower,
        Split("1/3, 2/3, 1/5, 1/7, 1/9, 1/11, 1/13, 1/15, 1/17, 1/19, 1/21"));
    Put(r, 14, 18, K::AbsPower, Split("1/2, 1/4, 1/6, 1/8, 1/12"));
    Put(r, 19, 115, K::AbsPower, Steps(1, 99, 1, {25, 50}));
    // 50 steps from 1.05 to 3.5 minus 2 and 3, which are codes 1 and 2, leave 48 codes, 116..163.
    Put(r, 116, 163, K::AbsPower, Steps(105, 350, 5, {200, 300}));
    Put(r, 164, 168, K::IntPower, Split("-1/2, -1/4, -1/6, -1/8, -1/12"));
    PutOne(r, 169, K::Reciprocal);
    Put(r, 170, 171, K::IntPower, Ints(-2, -3));
    // 70 steps minus six leave 64 codes, 172..235; -0.25 lands on 176.
    Put(r, 172, 235, K::IntPower, Steps(-5, -350, -5, {-50, -100, -135, -200, -265, -300}));
    return r;
}

// Every option outside 0..4 yields family 5. The tests only pass the options listed in kBounds.
WantRows WantFamily(int32_t option) {
    switch (option) {
        case 0:
            return WantFamily0();
        case 1:
            return WantFamily1();
        case 2:
            return WantFamily2();
        case 3:
            return WantFamily3();
        case 4:
            return WantFamily4();
        default:
            return WantFamily5();
    }
}

// The constant a parameter text stands for: a fraction is the double quotient widened, anything
// else the C library's correctly rounded reading of the decimal.
Real StoredConstant(const std::string& p) {
    const size_t slash = p.find('/');
    if (slash == std::string::npos) return std::strtold(p.c_str(), nullptr);
    const double num = std::strtod(p.substr(0, slash).c_str(), nullptr);
    const double den = std::strtod(p.substr(slash + 1).c_str(), nullptr);
    return static_cast<Real>(num / den);
}

// first, absLast and last as FamilyTable reports them; bare tells whether fractions are written
// without parentheses.
struct Bounds {
    int32_t option, first, absLast, last;
    bool bare;
};
// Only family 1 writes bare fractions, as in "x1^1/3". Family 5 alone starts at 0.
const Bounds kBounds[] = {
    {0, -16, 79, 124, false},  {1, -16, 58, 112, true},   {2, -16, 226, 361, false},
    {3, -16, 226, 361, false}, {4, -16, 226, 361, false}, {5, 0, 163, 235, false},
};

// Every code from first to last must have a row, with none just outside. FamilyBuilt must report
// the family once FamilyRows has been asked for it.
TEST(Families, BoundsAndNoGaps) {
    for (const Bounds& b : kBounds) {
        SCOPED_TRACE(testing::Message() << "family " << b.option);
        const FamilyTable* t = FamilyRows(b.option);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->first, b.first);
        EXPECT_EQ(t->absLast, b.absLast);
        EXPECT_EQ(t->last, b.last);
        EXPECT_EQ(t->bareFractions, b.bare);
        EXPECT_EQ(t->rows.size(), static_cast<size_t>(b.last - b.first + 1));
        for (int32_t k = b.first; k <= b.last; ++k) EXPECT_NE(t->row(k), nullptr) << k;
        EXPECT_EQ(t->row(b.first - 1), nullptr);
        EXPECT_EQ(t->row(b.last + 1), nullptr);
        EXPECT_TRUE(FamilyBuilt(b.option));
    }
}

TEST(Families, EveryRowMatchesTheListsAndTheStorageRule) {
    for (const Bounds& b : kBounds) {
        SCOPED_TRACE(testing::Message() << "family " << b.option);
        const FamilyTable* t = FamilyRows(b.option);
        ASSERT_NE(t, nullptr);
        const WantRows want = WantFamily(b.option);
        // Equal sizes, equal end codes and distinct map keys, together with the gap check, match
        // the codes one to one.
        ASSERT_EQ(want.size(), t->rows.size());
        ASSERT_EQ(want.begin()->first, b.first);
        ASSERT_EQ(want.rbegin()->first, b.last);
        for (const auto& [k, w] : want) {
            SCOPED_TRACE(testing::Message() << "code " << k);
            const BaseFuncRow* row = t->row(k);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->kind, w.kind);
            EXPECT_EQ(row->param, w.param);
            if (w.kind == K::TrigRow) {
                EXPECT_EQ(row->trig, w.trig);
            }
            // Rows with an empty param (identity, reciprocal, trigonometric) have no constant to
            // check.
            if (!w.param.empty()) {
                EXPECT_TRUE(SameBits(row->value, StoredConstant(w.param)));
            }
        }
    }
}

// Family 0, worked: IntPower 15 is codes 1..5 plus 95..104. NegPower 26 is 88..93 plus 105..124.
// All its counts add up to 141.
TEST(Families, RowCountsByKind) {
    struct Count {
        int32_t option;
        std::map<K, int> counts;
    };
    const Count cases[] = {
        {0,
         {{K::ExpPower, 10},
          {K::ConstBase, 6},
          {K::Identity, 1},
          {K::IntPower, 15},
          {K::AbsPower, 74},
          {K::LnPower, 8},
          {K::NegPower, 26},
          {K::Reciprocal, 1}}},
        {1, {{K::IntPower, 50}, {K::Identity, 1}, {K::AbsPower, 39}, {K::NegPower, 39}}},
        {2,
         {{K::ConstBase, 7},
          {K::ExpPower, 9},
          {K::Identity, 1},
          {K::IntPower, 25},
          {K::AbsPower, 211},
          {K::LnPower, 8},
          {K::Reciprocal, 1},
          {K::NegPower, 116}}},
        {3,
         {{K::ConstBase, 7},
          {K::ExpPower, 9},
          {K::Identity, 1},
          {K::IntPower, 25},
          {K::AbsPower, 204},
          {K::TrigRow, 7},
          {K::LnPower, 8},
          {K::NegPower, 116},
          {K::Reciprocal, 1}}},
        {4,
         {{K::Identity, 1},
          {K::IntPower, 53},
          {K::AbsPower, 207},
          {K::NegPower, 116},
          {K::Reciprocal, 1}}},
        {5,
         {{K::Identity, 1},
          {K::IntPower, 4},
          {K::AbsPower, 161},
          {K::NegPower, 69},
          {K::Reciprocal, 1}}},
    };
    for (const Count& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << c.option);
        std::map<K, int> got;
        // The maps are compared whole, so a kind missing from a case must also be missing from the
        // rows.
        for (const BaseFuncRow& row : FamilyRows(c.option)->rows) ++got[row.kind];
        EXPECT_EQ(got, c.counts);
    }
}

// What the range rule relies on: the negative codes may see any x in -100..100, codes 0..B any
// real x, and only the codes after B need x > 0 or x != 0.
TEST(Families, LayoutThatTheRangeRuleReliesOn) {
    for (const Bounds& b : kBounds) {
        SCOPED_TRACE(testing::Message() << "family " << b.option);
        const FamilyTable* t = FamilyRows(b.option);
        EXPECT_EQ(t->row(b.absLast)->kind, K::AbsPower);
        for (int32_t k = b.first; k <= b.last; ++k) {
            const BaseFuncRow& row = *t->row(k);
            SCOPED_TRACE(testing::Message() << "code " << k);
            if (k < 0) {
                // In families 1 and 4 the negative codes are whole powers of at least 21;
                // elsewhere they are exponential powers and constant bases.
                if (b.option == 1 || b.option == 4)
                    EXPECT_TRUE(row.kind == K::IntPower && row.value >= 21);
                else
                    EXPECT_TRUE(row.kind == K::ExpPower || row.kind == K::ConstBase);
            } else if (k <= b.absLast) {
                // Kinds defined for every real x: identity, powers of |x|, trigonometric rows, and
                // whole powers above 1.
                const bool everyX = row.kind == K::Identity || row.kind == K::AbsPower ||
                                    row.kind == K::TrigRow ||
                                    (row.kind == K::IntPower && row.value > 1);
                EXPECT_TRUE(everyX);
            } else {
                // Kinds that need x > 0 or x != 0: logarithms, negative exponents and the
                // reciprocal.
                const bool restricted = row.kind == K::LnPower || row.kind == K::NegPower ||
                                        row.kind == K::Reciprocal ||
                                        (row.kind == K::IntPower && row.value < 0);
                EXPECT_TRUE(restricted);
            }
            // AbsPower exponents are positive, so 0 gives 0. NegPower exponents are negative and
            // never whole, and IntPower exponents are whole and never 0 or 1.
            if (row.kind == K::AbsPower) {
                EXPECT_GT(row.value, 0);
            }
            if (row.kind == K::NegPower) {
                EXPECT_LT(row.value, 0);
                EXPECT_NE(row.value, std::trunc(row.value));
            }
            if (row.kind == K::IntPower) {
                EXPECT_EQ(row.value, std::trunc(row.value));
                EXPECT_TRUE(row.value != 0 && row.value != 1);
            }
        }
    }
}

TEST(Families, SharedRows) {
    // Rows count as shared only when kind, param text, constant bits and, for trigonometric rows,
    // the function all agree.
    auto same = [](int32_t a, int32_t b, int32_t k) {
        const BaseFuncRow& x = *FamilyRows(a)->row(k);
        const BaseFuncRow& y = *FamilyRows(b)->row(k);
        return x.kind == y.kind && x.param == y.param && SameBits(x.value, y.value) &&
               (x.kind != K::TrigRow || x.trig == y.trig);
    };
    // x, x^2, ..., x^6 in families 0 to 4, so an equation of codes 0..5 means the same there;
    // x, x^2, x^3 in all six.
    for (int32_t f = 1; f <= 4; ++f)
        for (int32_t k = 0; k <= 5; ++k) EXPECT_TRUE(same(0, f, k)) << f << " " << k;
    for (int32_t k = 0; k <= 2; ++k) EXPECT_TRUE(same(0, 5, k)) << k;
    // Family 5's code 3 is x^(1/3), not x^4.
    EXPECT_FALSE(same(0, 5, 3));

    // Family 3 is family 2 but for the trigonometric rows 19..25.
    for (int32_t k = -16; k <= 361; ++k) EXPECT_EQ(same(2, 3, k), k < 19 || k > 25) << k;

    // Family 4: -16..19 of family 1, and 0..15, 26..226, 235..361 of family 2.
    for (int32_t k = -16; k <= 19; ++k) EXPECT_TRUE(same(1, 4, k)) << k;
    for (int32_t k = -16; k <= 361; ++k) {
        // Codes 16..25 are roots of different sets, and 227..234 are logarithms in 2 but whole
        // powers in 4.
        const bool shared = (k >= 0 && k <= 15) || (k >= 26 && k <= 226) || k >= 235;
        EXPECT_EQ(same(2, 4, k), shared) << k;
    }
}

// Rows that name the same function give the same bits at every x.
TEST(Families, SameValuePairs) {
    struct Pair {
        int32_t option, a, b;
        const char* textA;
        const char* textB;
    };
    const Pair pairs[] = {
        {0, 12, 27, "x1^0.25", "x1^(1/4)"},
        {1, 78, 85, "x1^-3/2", "x1^-6/4"},
        {1, 96, 106, "x1^-2/3", "x1^-6/9"},
        {1, 109, 112, "x1^-8/9", "x1^-8/9"},
        {2, 236, 255, "x1^(-1/4)", "x1^-0.25"},
        {2, 1, 147, "x1^2", "x1^2"},
        {2, 3, 187, "x1^4", "x1^4"},
        {3, 236, 255, "x1^(-1/4)", "x1^-0.25"},
        {3, 1, 147, "x1^2", "x1^2"},
        {4, 236, 255, "x1^(-1/4)", "x1^-0.25"},
        {4, 1, 147, "x1^2", "x1^2"},
        {4, 3, 187, "x1^4", "x1^4"},
        {5, 165, 176, "x1^(-1/4)", "x1^-0.25"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(testing::Message()
                     << "family " << p.option << " codes " << p.a << ", " << p.b);
        auto s = MakeSession(p.option);
        // Includes 0, 1e6 and infinity. SameValue lets two NaN results pass as equal.
        for (Real x : {0.0L, 0.3L, 1.0L, 2.0L, 7.5L, 16.0L, 1e6L, kInf}) {
            EXPECT_TRUE(SameValue(BaseFuncValue(*s, p.a, x), BaseFuncValue(*s, p.b, x)))
                << static_cast<double>(x);
        }
        EXPECT_EQ(BaseFuncText(*s, p.a, "x1"), p.textA);
        EXPECT_EQ(BaseFuncText(*s, p.b, "x1"), p.textB);
    }
    // The even powers of |x| agree with the integer powers also below zero.
    for (int32_t option : {2, 3, 4}) {
        auto s = MakeSession(option);
        for (Real x : {-0.5L, -3.0L}) {
            // For even powers, x^n and |x|^n agree below zero too. The odd powers at codes 2 and
            // 167 do not; ExpectDetailedFamilyCommonCases checks that.
            EXPECT_EQ(BaseFuncValue(*s, 1, x), BaseFuncValue(*s, 147, x));
            EXPECT_EQ(BaseFuncValue(*s, 3, x), BaseFuncValue(*s, 187, x));
        }
    }
}

// A fraction row and a decimal row of the same number differ in the last bits.
TEST(Families, FractionAndDecimalOfOneNumberDiffer) {
    struct Pair {
        int32_t option, fraction, decimal;
    };
    for (const Pair& p :
         {Pair{0, 7, 31}, Pair{2, 17, 50}, Pair{3, 17, 50}, Pair{4, 21, 50}, Pair{5, 5, 38}}) {
        SCOPED_TRACE(testing::Message() << "family " << p.option);
        const FamilyTable* t = FamilyRows(p.option);
        // f is the widened double quotient and d the Real nearest 0.2.
        const Real f = t->row(p.fraction)->value, d = t->row(p.decimal)->value;
        EXPECT_EQ(t->row(p.fraction)->param, "1/5");
        EXPECT_EQ(t->row(p.decimal)->param, "0.2");
        EXPECT_NE(f, d);
        // The double nearest 0.2 lies about 1.1e-17 above it, while the Real nearest is far
        // closer, so f - d is about 1.1e-17.
        EXPECT_NEAR(static_cast<double>(f - d), 1.1e-17, 0.1e-17);
    }
    // At x = 10^6 (family 3 codes 17 and 50).
    auto s = MakeSession(3);
    // 1e6^0.2 is about 15.849. Raising the exponent by 1.1e-17 multiplies it by about 1 + 1.1e-17
    // * ln 1e6, adding roughly 2.4e-15, the gap between the two literals.
    EXPECT_NEAR(static_cast<double>(BaseFuncValue(*s, 17, 1e6L) - 15.8489319246111373L), 0, 2e-16);
    EXPECT_NEAR(static_cast<double>(BaseFuncValue(*s, 50, 1e6L) - 15.8489319246111349L), 0, 2e-16);
    EXPECT_GT(BaseFuncValue(*s, 17, 1e6L), BaseFuncValue(*s, 50, 1e6L));
}

// ---- Display texts of sample codes, for a column named x1 ----

struct TextCase {
    int32_t option, code;
    const char* text;
    // Checked against the row's kind in AbsoluteFormsOnlyOnAbsPowerRowsAndNoBlanks.
    bool absForm;  // gets bars round the name while the column minimum is negative
};
const TextCase kTexts[] = {
    // family 1
    {1, -16, "x1^42", false},
    {1, -10, "x1^30", false},
    {1, -9, "x1^29", false},
    {1, -1, "x1^21", false},
    {1, 0, "x1", false},
    {1, 1, "x1^2", false},
    {1, 19, "x1^20", false},
    {1, 20, "x1^1/3", true},
    {1, 23, "x1^2/3", true},
    {1, 33, "x1^1/10", true},
    {1, 36, "x1^7/9", true},
    {1, 39, "x1^8/9", true},
    {1, 40, "x1^1/2", true},
    {1, 51, "x1^3/10", true},
    {1, 58, "x1^9/8", true},
    {1, 59, "x1^-1", false},
    {1, 73, "x1^-15", false},
    {1, 74, "x1^-1/2", false},
    {1, 78, "x1^-3/2", false},
    {1, 85, "x1^-6/4", false},
    {1, 92, "x1^-9/8", false},
    {1, 93, "x1^-1/3", false},
    {1, 96, "x1^-2/3", false},
    {1, 106, "x1^-6/9", false},
    {1, 108, "x1^-7/5", false},
    {1, 109, "x1^-8/9", false},
    {1, 110, "x1^-8/3", false},
    {1, 112, "x1^-8/9", false},
    // family 2
    {2, -16, "2^x1", false},
    {2, -15, "exp(x1)^-4", false},
    {2, -12, "exp(x1)^-1", false},
    {2, -11, "exp(x1)^5", false},
    {2, -8, "exp(x1)^2", false},
    {2, -7, "exp(x1)", false},
    {2, -6, "(1/7)^(x1)", false},
    {2, -1, "(1/2)^(x1)", false},
    {2, 0, "x1", false},
    {2, 1, "x1^2", false},
    {2, 15, "x1^16", false},
    {2, 16, "x1^(1/3)", true},
    {2, 25, "x1^(1/21)", true},
    {2, 26, "x1^(1/2)", true},
    {2, 30, "x1^(1/12)", true},
    {2, 31, "x1^0.01", true},
    {2, 40, "x1^0.1", true},
    {2, 50, "x1^0.2", true},
    {2, 54, "x1^0.24", true},
    {2, 55, "x1^0.26", true},
    {2, 59, "x1^0.3", true},
    {2, 78, "x1^0.49", true},
    {2, 79, "x1^0.51", true},
    {2, 127, "x1^0.99", true},
    {2, 128, "x1^1.05", true},
    {2, 129, "x1^1.1", true},
    {2, 134, "x1^1.35", true},
    {2, 146, "x1^1.95", true},
    {2, 147, "x1^2", true},
    {2, 148, "x1^2.05", true},
    {2, 160, "x1^2.65", true},
    {2, 167, "x1^3", true},
    {2, 187, "x1^4", true},
    {2, 207, "x1^5", true},
    {2, 226, "x1^5.95", true},
    {2, 227, "ln(x1)", false},
    {2, 228, "(ln(x1))^2", false},
    {2, 234, "(ln(x1))^8", false},
    {2, 235, "x1^(-1/2)", false},
    {2, 239, "x1^(-1/12)", false},
    {2, 240, "x1^-1", false},
    {2, 241, "x1^-2", false},
    {2, 250, "x1^-11", false},
    {2, 251, "x1^-0.05", false},
    {2, 255, "x1^-0.25", false},
    {2, 259, "x1^-0.45", false},
    {2, 260, "x1^-0.55", false},
    {2, 268, "x1^-0.95", false},
    {2, 269, "x1^-1.05", false},
    {2, 274, "x1^-1.3", false},
    {2, 275, "x1^-1.4", false},
    {2, 286, "x1^-1.95", false},
    {2, 287, "x1^-2.05", false},
    {2, 298, "x1^-2.6", false},
    {2, 299, "x1^-2.7", false},
    {2, 304, "x1^-2.95", false},
    {2, 305, "x1^-3.05", false},
    {2, 323, "x1^-3.95", false},
    {2, 324, "x1^-4.05", false},
    {2, 342, "x1^-4.95", false},
    {2, 343, "x1^-5.05", false},
    {2, 361, "x1^-5.95", false},
    // family 3
    {3, -16, "2^x1", false},
    {3, -7, "exp(x1)", false},
    {3, 16, "x1^(1/3)", true},
    {3, 18, "x1^(1/7)", true},
    {3, 19, "sin(x1)", false},
    {3, 20, "cos(x1)", false},
    {3, 21, "sinh(x1)", false},
    {3, 22, "cosh(x1)", false},
    {3, 23, "sin(x1)*sin(x1)", false},
    {3, 24, "cos(x1)*cos(x1)", false},
    {3, 25, "tanh(x1)", false},
    {3, 26, "x1^(1/2)", true},
    {3, 147, "x1^2", true},
    {3, 227, "ln(x1)", false},
    {3, 361, "x1^-5.95", false},
    // family 4
    {4, -16, "x1^42", false},
    {4, -10, "x1^30", false},
    {4, -9, "x1^29", false},
    {4, -1, "x1^21", false},
    {4, 15, "x1^16", false},
    {4, 16, "x1^17", false},
    {4, 19, "x1^20", false},
    {4, 20, "x1^(1/3)", true},
    {4, 25, "x1^(1/13)", true},
    {4, 26, "x1^(1/2)", true},
    {4, 31, "x1^0.01", true},
    {4, 147, "x1^2", true},
    {4, 226, "x1^5.95", true},
    {4, 227, "x1^-12", false},
    {4, 234, "x1^-19", false},
    {4, 235, "x1^(-1/2)", false},
    {4, 240, "x1^-1", false},
    {4, 255, "x1^-0.25", false},
    {4, 361, "x1^-5.95", false},
    // family 5
    {5, 0, "x1", false},
    {5, 1, "x1^2", false},
    {5, 2, "x1^3", false},
    {5, 3, "x1^(1/3)", true},
    {5, 4, "x1^(2/3)", true},
    {5, 5, "x1^(1/5)", true},
    {5, 13, "x1^(1/21)", true},
    {5, 14, "x1^(1/2)", true},
    {5, 18, "x1^(1/12)", true},
    {5, 19, "x1^0.01", true},
    {5, 38, "x1^0.2", true},
    {5, 42, "x1^0.24", true},
    {5, 43, "x1^0.26", true},
    {5, 66, "x1^0.49", true},
    {5, 67, "x1^0.51", true},
    {5, 115, "x1^0.99", true},
    {5, 116, "x1^1.05", true},
    {5, 122, "x1^1.35", true},
    {5, 134, "x1^1.95", true},
    {5, 135, "x1^2.05", true},
    {5, 147, "x1^2.65", true},
    {5, 153, "x1^2.95", true},
    {5, 154, "x1^3.05", true},
    {5, 163, "x1^3.5", true},
    {5, 164, "x1^(-1/2)", false},
    {5, 165, "x1^(-1/4)", false},
    {5, 168, "x1^(-1/12)", false},
    {5, 169, "x1^-1", false},
    {5, 170, "x1^-2", false},
    {5, 171, "x1^-3", false},
    {5, 172, "x1^-0.05", false},
    {5, 176, "x1^-0.25", false},
    {5, 180, "x1^-0.45", false},
    {5, 181, "x1^-0.55", false},
    {5, 189, "x1^-0.95", false},
    {5, 190, "x1^-1.05", false},
    {5, 195, "x1^-1.3", false},
    {5, 196, "x1^-1.4", false},
    {5, 207, "x1^-1.95", false},
    {5, 208, "x1^-2.05", false},
    {5, 219, "x1^-2.6", false},
    {5, 220, "x1^-2.7", false},
    {5, 225, "x1^-2.95", false},
    {5, 226, "x1^-3.05", false},
    {5, 235, "x1^-3.5", false},
};

TEST(Families, DisplayTextsOfSampleCodes) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(testing::Message() << "family " << c.option << " code " << c.code);
        auto s = MakeSession(c.option);
        // 1, 0, -0 and NaN minima all give the plain text. Only the negative minima below turn on
        // bars.
        for (Real min : {1.0L, 0.0L, -0.0L, kNaN}) {
            s->Model.TextVarMin = min;
            EXPECT_EQ(BaseFuncText(*s, c.code, "x1"), c.text);
        }
        // substr(2) drops the leading "x1", so "x1^0.2" becomes "|x1|^0.2".
        const std::string below = c.absForm ? "|x1|" + std::string(c.text).substr(2) : c.text;
        // Even the tiniest negative minimum and -inf count as below zero.
        for (Real min : {-1.0L, -1e-300L, -kInf}) {
            s->Model.TextVarMin = min;
            EXPECT_EQ(BaseFuncText(*s, c.code, "x1"), below);
        }
    }
}

// Only the AbsPower rows take bars, and no text of any family holds a blank.
TEST(Families, AbsoluteFormsOnlyOnAbsPowerRowsAndNoBlanks) {
    for (const Bounds& b : kBounds) {
        auto s = MakeSession(b.option);
        for (int32_t k = b.first; k <= b.last; ++k) {
            s->Model.TextVarMin = 1;
            const std::string plain = BaseFuncText(*s, k, "x1");
            s->Model.TextVarMin = -1;
            const std::string below = BaseFuncText(*s, k, "x1");
            const bool abs = FamilyRows(b.option)->row(k)->kind == K::AbsPower;
            EXPECT_EQ(below, abs ? "|x1|" + plain.substr(2) : plain) << b.option << " " << k;
            // No text of any code holds a blank.
            EXPECT_EQ(plain.find(' '), std::string::npos) << b.option << " " << k;
            if (abs) {
                // Every AbsPower text starts with the name followed by ^, so the substr(2) rewrite
                // always replaces the name.
                EXPECT_EQ(plain.substr(0, 3), "x1^");
            }
        }
    }
}

// ---- Edge cases of each family ----

struct Eval {
    // Owns its own session; operator() is the value dispatch.
    std::unique_ptr<Session> s;
    explicit Eval(int32_t option) : s(MakeSession(option)) {}
    Real operator()(int32_t k, Real x) const { return BaseFuncValue(*s, k, x); }
    // TextVarMin lives on the session behind the pointer, so this const method can set it. The
    // session keeps the last min for later calls.
    std::string text(int32_t k, Real min = 1) const {
        s->Model.TextVarMin = min;
        return BaseFuncText(*s, k, "x1");
    }
};

// The double nearest 1/3 puts the cube root of 8 about 7.7e-17 below 2, on either side of 0.
void ExpectCubeRootOfEight(const Eval& v, int32_t k) {
    // The sign of x is dropped for these rows, so -8 and 8 give the same value.
    EXPECT_EQ(v(k, 8), v(k, -8));
    EXPECT_LT(v(k, 8), 2);
    EXPECT_NEAR(static_cast<double>(2 - v(k, 8)), 7.7e-17, 0.1e-17);
}

TEST(Families, CodeZeroIsTheIdentityEverywhere) {
    for (int32_t option = 0; option <= 5; ++option) {
        const Eval v(option);
        // Code 0 returns x bit for bit, keeping -0, both infinities, NaN and a value near the
        // bottom of the range.
        for (Real x : {1.25L, -3.5L, -0.0L, kInf, -kInf, kNaN, 1e-4940L})
            EXPECT_TRUE(SameBits(v(0, x), x)) << option;
        EXPECT_EQ(v.text(0, -1), "x1");
        EXPECT_EQ(v.text(0, 1), "x1");
    }
}

TEST(Families, NaNGivesNaNForEveryCode) {
    for (const Bounds& b : kBounds) {
        const Eval v(b.option);
        // Every code of every family, including the trigonometric and logarithm rows, must turn
        // NaN into NaN.
        for (int32_t k = b.first; k <= b.last; ++k)
            EXPECT_TRUE(std::isnan(v(k, kNaN))) << b.option << " " << k;
    }
}

TEST(Family1, EdgeCases) {
    const Eval v(1);
    // Code -16 is x^42: 2^42 = 4398046511104, and (-1)^42 = 1. Code -1 is x^21, so (-1)^21 = -1.
    EXPECT_EQ(v(-16, 2), 4398046511104.0L);
    EXPECT_EQ(v(-16, -1), 1);
    EXPECT_EQ(v(-1, -1), -1);
    // Code 59 is x^-1: 4 gives 0.25 and 0 gives infinity. Code 40 is |x|^(1/2) and code 74 is
    // x^(-1/2).
    EXPECT_EQ(v(59, 4), 0.25L);
    EXPECT_EQ(v(59, 0), kInf);
    EXPECT_EQ(v.text(59), "x1^-1");
    EXPECT_EQ(v(40, -4), v(40, 4));
    EXPECT_EQ(v(40, 0), 0);
    EXPECT_TRUE(std::isnan(v(74, -4)));
    EXPECT_EQ(v(74, 0), kInf);
    ExpectCubeRootOfEight(v, 20);
    // Bare fractions keep no parentheses in the barred form either.
    EXPECT_EQ(v.text(20, -1), "|x1|^1/3");
    EXPECT_EQ(v.text(33, -1), "|x1|^1/10");
    EXPECT_EQ(v.text(58, -1), "|x1|^9/8");
    EXPECT_EQ(v.text(1, -1), "x1^2");
    EXPECT_EQ(v.text(59, -1), "x1^-1");
    EXPECT_EQ(v.text(74, -1), "x1^-1/2");
    EXPECT_EQ(v.text(20, 0), "x1^1/3");
    EXPECT_EQ(v.text(20, kNaN), "x1^1/3");
    EXPECT_EQ(v.text(112), "x1^-8/9");
    // 1/x is a whole power here: the power function's reciprocal, not a division row.
    EXPECT_EQ(FamilyRows(1)->row(59)->kind, K::IntPower);
    // Through the power function, -0 to the power -1 gives -inf, as in PowerExt's rules.
    EXPECT_EQ(v(59, -0.0L), -kInf);
    // The rows with no negative twin.
    EXPECT_NEAR(static_cast<double>(v(51, 1024)), std::pow(1024.0, 0.3), 1e-14);
    EXPECT_EQ(v.text(33), "x1^1/10");
    EXPECT_EQ(v.text(36), "x1^7/9");
}

// Shared by families 2, 3 and 4. Family 4 skips the first block because its negative codes are
// whole powers, not constant bases or exponential powers.
void ExpectDetailedFamilyCommonCases(int32_t option) {
    const Eval v(option);
    if (option != 4) {
        // Code -16 is 2^x, so 3 gives 8, and code -1 is (1/2)^x, so -2 gives 4. Codes -12 and -15
        // are exponential powers, so 0 gives 1, and code -7 at 1 is exp(1) as a widened double.
        EXPECT_EQ(v(-16, 3), 8);
        EXPECT_EQ(v(-1, -2), 4);
        EXPECT_EQ(v(-12, 0), 1);
        EXPECT_EQ(v(-15, 0), 1);
        EXPECT_EQ(v(-7, 1), 2.718281828459045090795598298427648842334747314453125L);
        EXPECT_EQ(v(-1, 3), 0.125L);
    }
    // Code 1 is x^2 and code 147 is |x|^2, both 9 at -3. The odd powers differ: x^3 gives -8 and
    // |x|^3 gives 8 at -2, and x^5 gives -32 against |x|^5's 32.
    EXPECT_EQ(v(1, -3), v(147, -3));
    EXPECT_EQ(v(1, -3), 9);
    EXPECT_EQ(v(2, -2), -8);
    EXPECT_EQ(v(167, -2), 8);
    EXPECT_EQ(v(4, -2), -32);
    EXPECT_EQ(v(207, -2), 32);
    EXPECT_EQ(v(4, -1), -1);
    EXPECT_EQ(v(207, -1), 1);
    EXPECT_EQ(v.text(1, -1), "x1^2");
    EXPECT_EQ(v.text(147, -1), "|x1|^2");
    EXPECT_EQ(v.text(147, 1), "x1^2");
    // Code 236 is the fraction -1/4 and code 255 the decimal -0.25. Both are dyadic and so exact,
    // giving the same bits, and 16^-0.25 = 0.5.
    EXPECT_EQ(v(236, 16), v(255, 16));
    EXPECT_NEAR(static_cast<double>(v(236, 16)), 0.5, 1e-18);
    EXPECT_EQ(v.text(236), "x1^(-1/4)");
    EXPECT_EQ(v.text(255), "x1^-0.25");
    // Code 26 is |x|^(1/2), so -4 gives 2. Code 235 is x^(-1/2): NaN at -4 and infinity at 0.
    EXPECT_NEAR(static_cast<double>(v(26, -4)), 2, 1e-18);
    EXPECT_TRUE(std::isnan(v(235, -4)));
    EXPECT_EQ(v(235, 0), kInf);
    // Code 240 divides and code 241 is x^-2.
    EXPECT_EQ(v(240, 4), 0.25L);
    EXPECT_EQ(v(240, 0), kInf);
    EXPECT_EQ(v(241, 2), 0.25L);
    EXPECT_EQ(v.text(226, -1), "|x1|^5.95");
    EXPECT_EQ(v.text(235, -1), "x1^(-1/2)");
    EXPECT_EQ(v.text(251, -1), "x1^-0.05");
    EXPECT_EQ(v.text(361), "x1^-5.95");
    // Code 361 is x^-5.95, which is 1 at x = 1.
    EXPECT_EQ(v(361, 1), 1);
    // Codes -17 and 362 lie just outside the family.
    EXPECT_TRUE(std::isnan(v(-17, 2)));
    EXPECT_TRUE(std::isnan(v(362, 2)));
    EXPECT_EQ(v.text(-17), "");
    EXPECT_EQ(v.text(362), "");
}

TEST(Family2, EdgeCases) {
    ExpectDetailedFamilyCommonCases(2);
    const Eval v(2);
    ExpectCubeRootOfEight(v, 16);
    EXPECT_EQ(v(3, -2), v(187, -2));
    // Code 227 is ln(x) and code 228 its square: 0 at 1, -inf and +inf at 0, NaN below zero.
    EXPECT_EQ(v(227, 1), 0);
    EXPECT_EQ(v(228, 1), 0);
    EXPECT_EQ(v(227, 0), -kInf);
    EXPECT_EQ(v(228, 0), kInf);
    EXPECT_TRUE(std::isnan(v(227, -1)));
    EXPECT_EQ(v.text(16, -1), "|x1|^(1/3)");
    EXPECT_EQ(v.text(16, 0), "x1^(1/3)");
    EXPECT_EQ(v.text(16, kNaN), "x1^(1/3)");
}

TEST(Family3, EdgeCases) {
    ExpectDetailedFamilyCommonCases(3);
    const Eval v(3);
    // sin and sin*sin give 0 at 0; cos and cos*cos give 1. tanh reaches exactly ±1 at ±1000.
    EXPECT_EQ(v(19, 0), 0);
    EXPECT_EQ(v(20, 0), 1);
    EXPECT_EQ(v(23, 0), 0);
    EXPECT_EQ(v(24, 0), 1);
    EXPECT_EQ(v(25, 1000), 1);
    EXPECT_EQ(v(25, -1000), -1);
    // volatile keeps sin(1) from being folded at compile time, so the expected value comes from
    // the same library call. The square is taken in double, then widened.
    volatile double one = 1.0;
    const double sin1 = std::sin(one);
    EXPECT_EQ(v(23, 1), static_cast<Real>(sin1 * sin1));
    EXPECT_EQ(static_cast<double>(v(23, 1)), 0.7080734182735712);
    // sinh and cosh of ±720 overflow a double to infinity; cosh is even, so -720 also gives +inf.
    EXPECT_EQ(v(21, 720), kInf);
    EXPECT_EQ(v(22, 720), kInf);
    EXPECT_EQ(v(21, -720), -kInf);
    EXPECT_EQ(v(22, -720), kInf);
    // sin and cos of infinity are NaN, while tanh of infinity is 1.
    for (int32_t k : {19, 20, 23, 24}) EXPECT_TRUE(std::isnan(v(k, kInf))) << k;
    EXPECT_EQ(v(25, kInf), 1);
    // Code -12 is exp(x)^-1. exp(710) exceeds the largest double, which lies near e^709.78, so it
    // is infinity, and its -1 power is 0.
    EXPECT_EQ(v(-12, 710), 0);
    // The argument goes through a double: an extended x between two doubles gives their value.
    // (volatile: the compiler's own constant folding may round differently from the library)
    volatile double tenth = 0.1, two = 2.0;
    EXPECT_EQ(v(19, 0.1L), static_cast<Real>(std::sin(tenth)));
    EXPECT_EQ(v(21, 2), static_cast<Real>(std::sinh(two)));
    EXPECT_EQ(v(22, 2), static_cast<Real>(std::cosh(two)));
    EXPECT_EQ(v(24, 2), static_cast<Real>(std::cos(two) * std::cos(two)));
    ExpectCubeRootOfEight(v, 16);
    EXPECT_EQ(v(227, 1), 0);
    EXPECT_EQ(v(228, 0), kInf);
    EXPECT_TRUE(std::isnan(v(227, -1)));
    // Trigonometric rows never take bars, whatever the minimum.
    for (Real min : {-1.0L, 1.0L}) {
        EXPECT_EQ(v.text(19, min), "sin(x1)");
        EXPECT_EQ(v.text(23, min), "sin(x1)*sin(x1)");
    }
    EXPECT_EQ(v.text(16, -1), "|x1|^(1/3)");
    // A minimum of -0 is not below zero, so there are no bars.
    EXPECT_EQ(v.text(16, -0.0L), "x1^(1/3)");
}

TEST(Family4, EdgeCases) {
    ExpectDetailedFamilyCommonCases(4);
    const Eval v(4);
    // Code -9 is x^29, so (-1)^29 = -1; code -10 is x^30, so (-1)^30 = 1.
    EXPECT_EQ(v(-16, 2), 4398046511104.0L);
    EXPECT_EQ(v(-9, -1), -1);
    EXPECT_EQ(v(-10, -1), 1);
    ExpectCubeRootOfEight(v, 20);
    // Code 227 is x^-12: 2^-12 = 0.000244140625. Code 228 is x^-13, so -1 gives -1.
    EXPECT_EQ(v(227, 2), 0.000244140625L);
    EXPECT_EQ(v(228, -1), -1);
    EXPECT_EQ(v.text(20, -1), "|x1|^(1/3)");
    // In family 4, code 19 is the whole power x^20, so it takes no bars.
    EXPECT_EQ(v.text(19, -1), "x1^20");
    EXPECT_EQ(v.text(227, -1), "x1^-12");
    EXPECT_EQ(v.text(20, 0), "x1^(1/3)");
    EXPECT_EQ(v.text(20, kNaN), "x1^(1/3)");
}

TEST(Family5, EdgeCases) {
    const Eval v(5);
    EXPECT_EQ(v(1, -3), 9);
    EXPECT_EQ(v(2, -2), -8);
    EXPECT_NEAR(static_cast<double>(v(14, -4)), 2, 1e-18);
    EXPECT_TRUE(std::isnan(v(164, -4)));
    ExpectCubeRootOfEight(v, 3);
    // Every code from 1 to 163 has a positive exponent, so 0 gives 0.
    for (int32_t k = 1; k <= 163; ++k) EXPECT_EQ(v(k, 0), 0) << k;
    // Code 165 is the fraction -1/4 and code 176 the decimal -0.25; both give 0.5 at 16.
    EXPECT_EQ(v(165, 16), v(176, 16));
    EXPECT_NEAR(static_cast<double>(v(165, 16)), 0.5, 1e-18);
    EXPECT_EQ(v(169, 4), 0.25L);
    EXPECT_EQ(v(169, 0), kInf);
    EXPECT_EQ(v(170, 2), 0.25L);
    // Code 171 is x^-3: (-2)^-3 = -0.125.
    EXPECT_EQ(v(171, -2), -0.125L);
    EXPECT_EQ(v.text(3, -1), "|x1|^(1/3)");
    EXPECT_EQ(v.text(18, -1), "|x1|^(1/12)");
    EXPECT_EQ(v.text(19, -1), "|x1|^0.01");
    EXPECT_EQ(v.text(163, -1), "|x1|^3.5");
    EXPECT_EQ(v.text(1, -1), "x1^2");
    EXPECT_EQ(v.text(164, -1), "x1^(-1/2)");
    EXPECT_EQ(v.text(169, -1), "x1^-1");
    EXPECT_EQ(v.text(170, -1), "x1^-2");
    EXPECT_EQ(v.text(172, -1), "x1^-0.05");
    EXPECT_EQ(v.text(3, 0), "x1^(1/3)");
    EXPECT_EQ(v.text(3, kNaN), "x1^(1/3)");
    EXPECT_EQ(v.text(235), "x1^-3.5");
    // Codes -1 and 236 lie just outside 0..235.
    EXPECT_TRUE(std::isnan(v(-1, 2)));
    EXPECT_TRUE(std::isnan(v(236, 2)));
    EXPECT_EQ(v.text(-1), "");
    EXPECT_EQ(v.text(236), "");
    // The fraction exponents are doubles widened (3FFD AAAAAAAAAAAAA800 for 1/3).
    EXPECT_EQ(FamilyRows(5)->row(3)->value,
              0.333333333333333314829616256247390992939472198486328125L);
    // Code 19 holds 0.01 as strtold reads it. Its two fields are compared with fixed patterns.
    const Real hundredth = FamilyRows(5)->row(19)->value;
    uint64_t significand;
    uint16_t signExponent;
    std::memcpy(&significand, &hundredth, 8);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&hundredth) + 8, 2);
    EXPECT_EQ(signExponent, 0x3FF8);
    EXPECT_EQ(significand, 0xA3D70A3D70A3D70Au);
}

// The net effect of the range rule with each family's D, B and C.
TEST(BaseFuncRange, EveryFamilysBounds) {
    for (const Bounds& b : kBounds) {
        SCOPED_TRACE(testing::Message() << "family " << b.option);
        struct Case {
            Real lo, hi;
            int32_t first, last;
        };
        // The same rule as Family0Rules, traced with each family's ends. For example, a minimum of
        // 1 with a maximum of 1000 admits the positive-only codes, but not the negative codes,
        // which need a maximum of at most 100.
        const Case cases[] = {
            {0.5L, 50, b.first, b.last}, {0, 50, b.first, b.absLast},     {0, 1000, 0, b.absLast},
            {-5, 5, b.first, b.absLast}, {-200, 50, 0, b.absLast},        {2, 200, 0, b.last},
            {1, 1000, 0, b.last},        {-100, 100, b.first, b.absLast},
        };
        auto s = MakeSession(b.option);
        for (const Case& c : cases) {
            s->Data.ColMin[2] = c.lo;
            s->Data.ColMax[2] = c.hi;
            // Prefilled with 999, so a range left untouched shows up as a failure.
            CodeRange range{999, 999};
            BaseFuncRange(*s, 2, range);
            EXPECT_EQ(range.First, c.first) << static_cast<double>(c.lo);
            EXPECT_EQ(range.Last, c.last) << static_cast<double>(c.lo);
        }
    }
}

// A column evaluator gives the dispatch's bits for every code of every family.
TEST(BaseFuncEvaluator, MatchesDispatchForEveryFamily) {
    const std::vector<Real> xs = {-3, -0.0L, 0, 0.7L, 1, 2.5L, 40};
    std::vector<Real> out(xs.size());
    for (const Bounds& b : kBounds) {
        auto s = MakeSession(b.option);
        BaseFuncEvaluator eval(*s);
        for (int32_t k = b.first; k <= b.last; ++k) {
            // Every code of each family is covered, including -0 and 0 and points below, at and
            // above 1.
            eval.Column(k, xs, out);
            for (size_t i = 0; i < xs.size(); ++i)
                EXPECT_TRUE(SameValue(out[i], BaseFuncValue(*s, k, xs[i]))) << b.option << " " << k;
        }
    }
}

}  // namespace
}  // namespace velmora
