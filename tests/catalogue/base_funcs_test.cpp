// The base-function catalogue: storage of the row constants, the power function, every row of
// family 0 against an independent reference, the range rule and the dispatch.
#include "catalogue/base_funcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/user_formulas.h"

namespace velmora {
namespace {

using K = BaseFuncKind;

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kInf = std::numeric_limits<Real>::infinity();

// Builds a heap session for one search option. TextVarMin starts at 1 so the plain, bar-free texts
// come out. Tests that lower it set it again before each call they check.
std::unique_ptr<Session> MakeSession(int32_t option) {
    auto s = std::make_unique<Session>();
    s->Settings.SearchOption = option;
    s->Model.TextVarMin = 1;
    return s;
}

// The 80 bits of an extended value: significand, then sign-and-exponent.
struct Bits {
    uint64_t significand;
    uint16_t signExponent;
};
// Copies the first 8 bytes into the significand and the next 2 into the sign-and-exponent field.
// The expected bit patterns in StorageRuleBitPatterns can then be compared field by field.
Bits BitsOf(Real v) {
    Bits b{};
    std::memcpy(&b.significand, &v, 8);
    std::memcpy(&b.signExponent, reinterpret_cast<const char*>(&v) + 8, 2);
    return b;
}
// Compares only the 10 value bytes, so bytes after them cannot make equal values differ. Unlike
// ==, it tells -0 from 0, and it counts two NaNs as equal only if their bits match.
bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

// How the test itself derives a row's constant from the number the table writes.
enum class Store { None, Whole, Exact, Decimal, Fraction };
// A table constant written as num/den, plus the Store rule that turns it into a Real. den is 1 for
// Whole and for None.
struct Param {
    Store store;
    int64_t num;
    int64_t den;
};
// None gives 0 through Expected, and the rows that use it skip the constant check altogether.
constexpr Param None() { return {Store::None, 0, 1}; }
constexpr Param W(int64_t n) { return {Store::Whole, n, 1}; }
constexpr Param X(int64_t n, int64_t d) { return {Store::Exact, n, d}; }     // dyadic
constexpr Param D(int64_t n, int64_t d) { return {Store::Decimal, n, d}; }   // d a power of ten
constexpr Param F(int64_t n, int64_t d) { return {Store::Fraction, n, d}; }  // double quotient

// Whole converts the integer. Exact divides in Real, which is exact because den is a power of two.
// Fraction divides in double and widens the rounded quotient, so F(1,3) carries the double nearest
// 1/3 rather than the Real nearest it. Decimal goes through text so the C library does the
// rounding.
Real Expected(const Param& p) {
    switch (p.store) {
        case Store::None:
            return 0;
        case Store::Whole:
            return static_cast<Real>(p.num);
        case Store::Exact:
            return static_cast<Real>(p.num) / static_cast<Real>(p.den);
        case Store::Fraction:
            return static_cast<Real>(static_cast<double>(p.num) / static_cast<double>(p.den));
        case Store::Decimal: {
            // The C library's correctly rounded conversion of the decimal literal.
            int places = 0;
            // places counts the zeros of den: den 100 gives 2 and den 10 gives 1. den must be a
            // power of ten for the padding below to line up.
            for (int64_t d = p.den; d > 1; d /= 10) ++places;
            const int64_t a = p.num < 0 ? -p.num : p.num;
            // The sign is taken off first, so the remainder is never negative. It is then
            // left-padded to places digits. D(5,100) gives remainder "5", padded to "05", and the
            // text "0.05". D(-2,10) gives "-0.2".
            std::string frac = std::to_string(a % p.den);
            frac.insert(0, static_cast<size_t>(places) - frac.size(), '0');
            const std::string text =
                (p.num < 0 ? "-" : "") + std::to_string(a / p.den) + "." + frac;
            // strtold reads the decimal text, so the constant is the library's correctly rounded
            // value rather than a quotient of two rounded numbers.
            return std::strtold(text.c_str(), nullptr);
        }
    }
    return kNaN;
}

// One documented row: the code, its plain text for a column named x1, the kind the catalogue must
// report, and the constant as a Param.
struct Row0 {
    int32_t code;
    const char* text;  // for the column name x1, plain form
    K kind;
    Param param;
};

// Family 0, every code, as the catalogue documents it.
const Row0 kFamily0[] = {
    {-16, "exp(x1)^-2", K::ExpPower, W(-2)},
    {-15, "exp(x1)^-1.5", K::ExpPower, X(-3, 2)},
    {-14, "exp(x1)^-1", K::ExpPower, W(-1)},
    {-13, "exp(x1)^-0.5", K::ExpPower, X(-1, 2)},
    {-12, "exp(x1)^-0.1", K::ExpPower, D(-1, 10)},
    {-11, "exp(x1)^2", K::ExpPower, W(2)},
    {-10, "exp(x1)^1.5", K::ExpPower, X(3, 2)},
    {-9, "exp(x1)", K::ExpPower, W(1)},
    {-8, "exp(x1)^0.5", K::ExpPower, X(1, 2)},
    {-7, "exp(x1)^0.1", K::ExpPower, D(1, 10)},
    {-6, "(1/7)^(x1)", K::ConstBase, F(1, 7)},
    {-5, "(1/6)^(x1)", K::ConstBase, F(1, 6)},
    {-4, "(1/5)^(x1)", K::ConstBase, F(1, 5)},
    {-3, "(1/4)^(x1)", K::ConstBase, X(1, 4)},
    {-2, "(1/3)^(x1)", K::ConstBase, F(1, 3)},
    {-1, "(1/2)^(x1)", K::ConstBase, X(1, 2)},
    {0, "x1", K::Identity, None()},
    {1, "x1^2", K::IntPower, W(2)},
    {2, "x1^3", K::IntPower, W(3)},
    {3, "x1^4", K::IntPower, W(4)},
    {4, "x1^5", K::IntPower, W(5)},
    {5, "x1^6", K::IntPower, W(6)},
    {6, "x1^(1/3)", K::AbsPower, F(1, 3)},
    {7, "x1^(1/5)", K::AbsPower, F(1, 5)},
    {8, "x1^(1/7)", K::AbsPower, F(1, 7)},
    {9, "x1^(1/9)", K::AbsPower, F(1, 9)},
    {10, "x1^0.05", K::AbsPower, D(5, 100)},
    {11, "x1^0.15", K::AbsPower, D(15, 100)},
    {12, "x1^0.25", K::AbsPower, X(1, 4)},
    {13, "x1^0.35", K::AbsPower, D(35, 100)},
    {14, "x1^0.45", K::AbsPower, D(45, 100)},
    {15, "x1^0.55", K::AbsPower, D(55, 100)},
    {16, "x1^0.65", K::AbsPower, D(65, 100)},
    {17, "x1^0.75", K::AbsPower, X(3, 4)},
    {18, "x1^0.85", K::AbsPower, D(85, 100)},
    {19, "x1^0.95", K::AbsPower, D(95, 100)},
    {20, "x1^1.05", K::AbsPower, D(105, 100)},
    {21, "x1^1.15", K::AbsPower, D(115, 100)},
    {22, "x1^1.25", K::AbsPower, X(5, 4)},
    {23, "x1^1.35", K::AbsPower, D(135, 100)},
    {24, "x1^1.45", K::AbsPower, D(145, 100)},
    {25, "x1^1.55", K::AbsPower, D(155, 100)},
    {26, "x1^(1/2)", K::AbsPower, X(1, 2)},
    {27, "x1^(1/4)", K::AbsPower, X(1, 4)},
    {28, "x1^(1/6)", K::AbsPower, F(1, 6)},
    {29, "x1^(1/8)", K::AbsPower, X(1, 8)},
    {30, "x1^0.1", K::AbsPower, D(1, 10)},
    {31, "x1^0.2", K::AbsPower, D(2, 10)},
    {32, "x1^0.3", K::AbsPower, D(3, 10)},
    {33, "x1^0.4", K::AbsPower, D(4, 10)},
    {34, "x1^0.6", K::AbsPower, D(6, 10)},
    {35, "x1^0.7", K::AbsPower, D(7, 10)},
    {36, "x1^0.8", K::AbsPower, D(8, 10)},
    {37, "x1^0.9", K::AbsPower, D(9, 10)},
    {38, "x1^1.1", K::AbsPower, D(11, 10)},
    {39, "x1^1.2", K::AbsPower, D(12, 10)},
    {40, "x1^1.3", K::AbsPower, D(13, 10)},
    {41, "x1^1.4", K::AbsPower, D(14, 10)},
    {42, "x1^1.5", K::AbsPower, X(3, 2)},
    {43, "x1^1.6", K::AbsPower, D(16, 10)},
    {44, "x1^1.7", K::AbsPower, D(17, 10)},
    {45, "x1^1.8", K::AbsPower, D(18, 10)},
    {46, "x1^1.9", K::AbsPower, D(19, 10)},
    {47, "x1^2.1", K::AbsPower, D(21, 10)},
    {48, "x1^2.2", K::AbsPower, D(22, 10)},
    {49, "x1^2.3", K::AbsPower, D(23, 10)},
    {50, "x1^2.4", K::AbsPower, D(24, 10)},
    {51, "x1^2.5", K::AbsPower, X(5, 2)},
    {52, "x1^2.6", K::AbsPower, D(26, 10)},
    {53, "x1^2.7", K::AbsPower, D(27, 10)},
    {54, "x1^2.8", K::AbsPower, D(28, 10)},
    {55, "x1^2.9", K::AbsPower, D(29, 10)},
    {56, "x1^3.1", K::AbsPower, D(31, 10)},
    {57, "x1^3.2", K::AbsPower, D(32, 10)},
    {58, "x1^3.3", K::AbsPower, D(33, 10)},
    {59, "x1^3.4", K::AbsPower, D(34, 10)},
    {60, "x1^3.5", K::AbsPower, X(7, 2)},
    {61, "x1^3.6", K::AbsPower, D(36, 10)},
    {62, "x1^3.7", K::AbsPower, D(37, 10)},
    {63, "x1^3.8", K::AbsPower, D(38, 10)},
    {64, "x1^3.9", K::AbsPower, D(39, 10)},
    {65, "x1^4.1", K::AbsPower, D(41, 10)},
    {66, "x1^4.2", K::AbsPower, D(42, 10)},
    {67, "x1^4.3", K::AbsPower, D(43, 10)},
    {68, "x1^4.4", K::AbsPower, D(44, 10)},
    {69, "x1^4.5", K::AbsPower, X(9, 2)},
    {70, "x1^4.6", K::AbsPower, D(46, 10)},
    {71, "x1^4.7", K::AbsPower, D(47, 10)},
    {72, "x1^4.8", K::AbsPower, D(48, 10)},
    {73, "x1^4.9", K::AbsPower, D(49, 10)},
    {74, "x1^5.1", K::AbsPower, D(51, 10)},
    {75, "x1^5.2", K::AbsPower, D(52, 10)},
    {76, "x1^5.3", K::AbsPower, D(53, 10)},
    {77, "x1^5.4", K::AbsPower, D(54, 10)},
    {78, "x1^5.5", K::AbsPower, X(11, 2)},
    {79, "x1^5.6", K::AbsPower, D(56, 10)},
    {80, "ln(x1)", K::LnPower, W(1)},
    {81, "(ln(x1))^2", K::LnPower, W(2)},
    {82, "(ln(x1))^3", K::LnPower, W(3)},
    {83, "(ln(x1))^4", K::LnPower, W(4)},
    {84, "(ln(x1))^5", K::LnPower, W(5)},
    {85, "(ln(x1))^6", K::LnPower, W(6)},
    {86, "(ln(x1))^7", K::LnPower, W(7)},
    {87, "(ln(x1))^8", K::LnPower, W(8)},
    {88, "x1^(-1/2)", K::NegPower, X(-1, 2)},
    {89, "x1^(-1/4)", K::NegPower, X(-1, 4)},
    {90, "x1^(-1/6)", K::NegPower, F(-1, 6)},
    {91, "x1^(-1/8)", K::NegPower, X(-1, 8)},
    {92, "x1^(-1/10)", K::NegPower, F(-1, 10)},
    {93, "x1^(-1/12)", K::NegPower, F(-1, 12)},
    {94, "x1^-1", K::Reciprocal, None()},
    {95, "x1^-2", K::IntPower, W(-2)},
    {96, "x1^-3", K::IntPower, W(-3)},
    {97, "x1^-4", K::IntPower, W(-4)},
    {98, "x1^-5", K::IntPower, W(-5)},
    {99, "x1^-6", K::IntPower, W(-6)},
    {100, "x1^-7", K::IntPower, W(-7)},
    {101, "x1^-8", K::IntPower, W(-8)},
    {102, "x1^-9", K::IntPower, W(-9)},
    {103, "x1^-10", K::IntPower, W(-10)},
    {104, "x1^-11", K::IntPower, W(-11)},
    {105, "x1^-0.2", K::NegPower, D(-2, 10)},
    {106, "x1^-0.3", K::NegPower, D(-3, 10)},
    {107, "x1^-0.4", K::NegPower, D(-4, 10)},
    {108, "x1^-0.6", K::NegPower, D(-6, 10)},
    {109, "x1^-0.7", K::NegPower, D(-7, 10)},
    {110, "x1^-0.8", K::NegPower, D(-8, 10)},
    {111, "x1^-0.9", K::NegPower, D(-9, 10)},
    {112, "x1^-1.1", K::NegPower, D(-11, 10)},
    {113, "x1^-1.2", K::NegPower, D(-12, 10)},
    {114, "x1^-1.3", K::NegPower, D(-13, 10)},
    {115, "x1^-1.4", K::NegPower, D(-14, 10)},
    {116, "x1^-1.5", K::NegPower, X(-3, 2)},
    {117, "x1^-1.6", K::NegPower, D(-16, 10)},
    {118, "x1^-1.7", K::NegPower, D(-17, 10)},
    {119, "x1^-1.8", K::NegPower, D(-18, 10)},
    {120, "x1^-1.9", K::NegPower, D(-19, 10)},
    {121, "x1^-2.5", K::NegPower, X(-5, 2)},
    {122, "x1^-3.5", K::NegPower, X(-7, 2)},
    {123, "x1^-4.5", K::NegPower, X(-9, 2)},
    {124, "x1^-5.5", K::NegPower, X(-11, 2)},
};

// The value recomputed another way than the catalogue does it.
Real Reference(K kind, Real p, Real x) {
    // p is the constant Expected derived, not the catalogue's own value. So a wrong table constant
    // fails the bit check, while a wrong formula fails here. TrigRow does not occur in family 0
    // and falls through to NaN.
    switch (kind) {
        case K::Identity:
            return x;
        case K::IntPower: {
            // Plain repeated multiplication: exact at the test points (powers of two and of -4).
            const auto n = static_cast<int>(p);
            Real r = 1;
            for (int i = 0; i < std::abs(n); ++i) r *= x;
            return n < 0 ? 1 / r : r;
        }
        case K::AbsPower:
            // The absolute value makes x = -4 give the same result as x = 4.
            return std::pow(std::fabs(x), p);
        case K::NegPower:
            // x keeps its sign here. A negative x with a non-whole exponent gives NaN, and x = 0
            // with a negative exponent gives infinity.
            return std::pow(x, p);
        case K::Reciprocal:
            return 1 / x;
        case K::LnPower: {
            // log(x) is multiplied by itself p times. At x = 1 every power is 0. At x = 0 the log
            // is -inf, so odd powers stay -inf and even powers turn +inf. A negative x gives NaN
            // throughout.
            const Real l = std::log(x);
            Real r = 1;
            for (int i = 0; i < static_cast<int>(p); ++i) r *= l;
            return r;
        }
        case K::ExpPower:
            // exp is taken in double and widened before the power, the same way the catalogue
            // computes it (EdgeCases pins exp(1) to the widened double).
            return std::pow(static_cast<Real>(std::exp(static_cast<double>(x))), p);
        case K::ConstBase:
            // The constant is raised to the power x: p = 1/2 at x = -4 gives 16.
            return std::pow(p, x);
        case K::TrigRow:
            break;
    }
    return kNaN;
}

// These kinds have references that are exact at the test points, so they are compared with ==. All
// other kinds get the relative bound in ExpectValue.
bool ExactKind(K kind) {
    return kind == K::Identity || kind == K::IntPower || kind == K::Reciprocal;
}

void ExpectValue(Real actual, Real reference, bool exact) {
    // A NaN reference can only be matched by a NaN result, since == never holds for NaN.
    if (std::isnan(reference)) {
        EXPECT_TRUE(std::isnan(actual)) << static_cast<double>(actual);
    } else if (exact || std::isinf(reference) || reference == 0) {
        // Infinities and zero are compared exactly: for a matching infinity, actual - reference
        // would be NaN and fail the bound.
        EXPECT_TRUE(actual == reference)
            << static_cast<double>(actual) << " vs " << static_cast<double>(reference);
    } else {
        // The relative bound is 1e-17 of |reference|; a reference of 2 allows a difference of
        // 2e-17.
        EXPECT_LE(std::fabs(actual - reference), 1e-17L * std::fabs(reference))
            << static_cast<double>(actual) << " vs " << static_cast<double>(reference);
    }
}

// Codes -16 to 124 make 141 rows. absLast 79 is the last code before the logarithm, reciprocal and
// negative-power rows, which begin at 80.
TEST(Family0, TableShape) {
    const FamilyTable* t = FamilyRows(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->first, -16);
    EXPECT_EQ(t->absLast, 79);
    EXPECT_EQ(t->last, 124);
    EXPECT_FALSE(t->bareFractions);
    EXPECT_EQ(t->rows.size(), 141u);
    ASSERT_EQ(std::size(kFamily0), 141u);
    // The list must run in code order without gaps, so kFamily0[i] always holds code -16 + i.
    for (size_t i = 0; i < std::size(kFamily0); ++i) EXPECT_EQ(kFamily0[i].code, -16 + int(i));
    // row() gives null just outside both ends of the family.
    EXPECT_EQ(t->row(-17), nullptr);
    EXPECT_EQ(t->row(125), nullptr);
}

TEST(Family0, EveryRowTextConstantAndValue) {
    auto s = MakeSession(0);
    const FamilyTable* t = FamilyRows(0);
    ASSERT_NE(t, nullptr);
    for (const Row0& r : kFamily0) {
        SCOPED_TRACE(testing::Message() << "code " << r.code << " " << r.text);
        const BaseFuncRow* row = t->row(r.code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, r.kind);
        const Real p = Expected(r.param);
        if (r.param.store != Store::None) {
            // Compared by bits, not ==, so a constant off in its last bit fails, for example the
            // Real nearest 1/3 in place of the widened double. Only rows with a constant are
            // checked.
            EXPECT_TRUE(SameBits(row->value, p));
        }

        // Reset on every pass, because the check below leaves TextVarMin at -1.
        s->Model.TextVarMin = 1;
        EXPECT_EQ(BaseFuncText(*s, r.code, "x1"), r.text);
        // The absolute form puts bars round the name of the AbsPower rows only.
        const std::string absForm =
            r.kind == K::AbsPower ? "|x1|" + std::string(r.text).substr(2) : r.text;
        // substr(2) drops the leading "x1", so code 12's "x1^0.25" becomes "|x1|^0.25".
        s->Model.TextVarMin = -1;
        EXPECT_EQ(BaseFuncText(*s, r.code, "x1"), absForm);

        // Powers of two keep the IntPower products exact, -4 covers the negative side, and 0 hits
        // the poles and the logarithm's infinities.
        for (Real x : {0.5L, 2.0L, 8.0L, -4.0L, 0.0L}) {
            SCOPED_TRACE(testing::Message() << "x = " << static_cast<double>(x));
            ExpectValue(BaseFuncValue(*s, r.code, x), Reference(r.kind, p, x), ExactKind(r.kind));
        }
    }
}

// Codes just past either end and both int32 extremes must give NaN and empty text. So must options
// -1 and 7, which have no family table.
TEST(Family0, OutsideTheRangeGivesNothing) {
    auto s = MakeSession(0);
    for (int32_t k : {-17, 125, INT32_MIN, INT32_MAX}) {
        EXPECT_TRUE(std::isnan(BaseFuncValue(*s, k, 2)));
        EXPECT_EQ(BaseFuncText(*s, k, "x1"), "");
    }
    for (int32_t option : {-1, 7}) {
        auto other = MakeSession(option);
        EXPECT_TRUE(std::isnan(BaseFuncValue(*other, 0, 2)));
        EXPECT_EQ(BaseFuncText(*other, 0, "x1"), "");
        EXPECT_EQ(FamilyRows(option), nullptr);
    }
}

// Fraction texts take the double quotient widened, decimal texts the Real nearest the decimal. The
// exact bit patterns tell the two rules apart.
TEST(ParamValue, StorageRuleBitPatterns) {
    struct Case {
        const char* text;
        uint16_t signExponent;
        uint64_t significand;
    };
    const Case cases[] = {
        {"1/3", 0x3FFD, 0xAAAAAAAAAAAAA800u},  // the double nearest 1/3, widened
        {"1/5", 0x3FFC, 0xCCCCCCCCCCCCD000u},
        {"0.1", 0x3FFB, 0xCCCCCCCCCCCCCCCDu},  // the extended value nearest 0.1
        {"0.2", 0x3FFC, 0xCCCCCCCCCCCCCCCDu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Bits b = BitsOf(ParamValue(c.text));
        EXPECT_EQ(b.signExponent, c.signExponent);
        EXPECT_EQ(b.significand, c.significand);
    }
    // The rows carry the same constants.
    const FamilyTable* t = FamilyRows(0);
    // In kFamily0, codes 6 and 7 hold 1/3 and 1/5, and codes 30 and 31 hold 0.1 and 0.2.
    EXPECT_TRUE(SameBits(t->row(6)->value, ParamValue("1/3")));
    EXPECT_TRUE(SameBits(t->row(7)->value, ParamValue("1/5")));
    EXPECT_TRUE(SameBits(t->row(30)->value, ParamValue("0.1")));
    EXPECT_TRUE(SameBits(t->row(31)->value, ParamValue("0.2")));
}

// Accepted: an optional leading minus, digits, then either one fraction bar or one point, with
// digits on both sides. "-6/4" is -1.5, and "-1/12" divides in double. Rejected: empty text, a
// lone sign, letters, a point or bar at either end, two bars, an exponent, a blank, a plus sign,
// and the 20-digit whole number.
TEST(ParamValue, Texts) {
    EXPECT_EQ(ParamValue("2"), 2);
    EXPECT_EQ(ParamValue("-11"), -11);
    EXPECT_EQ(ParamValue("-6/4"), -1.5L);
    EXPECT_EQ(ParamValue("-1/12"), static_cast<Real>(-1.0 / 12.0));
    EXPECT_EQ(ParamValue("5.95"), std::strtold("5.95", nullptr));
    EXPECT_EQ(ParamValue("-0.05"), std::strtold("-0.05", nullptr));
    EXPECT_EQ(ParamValue("1234567890.123456789"), std::strtold("1234567890.123456789", nullptr));
    for (const char* bad : {"", "-", "abc", "1.", ".5", "1/", "/3", "1/3/4", "1e5", " 1", "+1",
                            "12345678901234567890"})
        EXPECT_TRUE(std::isnan(ParamValue(bad))) << bad;
}

TEST(PowerExt, Rules) {
    struct Case {
        Real b, e, expected;
    };
    // third is the widened double nearest 1/3. -8 to that power is NaN, not -2, because a negative
    // base with a non-whole exponent gives NaN.
    const Real third = static_cast<Real>(1.0 / 3.0);
    // A zero exponent gives 1 even for NaN and infinite bases. Zero to a negative power is
    // infinite, negative only for -0 and an odd exponent. The largest 32-bit exponents overflow to
    // infinity or underflow to 0.
    const Case cases[] = {
        {0, 0, 1},
        {kNaN, 0, 1},
        {kInf, 0, 1},
        {-kInf, 0, 1},
        {0, 2, 0},
        {-0.0L, 3, 0},
        {0, 0.5L, 0},
        {0, -1, kInf},
        {-0.0L, -1, -kInf},
        {-0.0L, -2, kInf},
        {0, -0.5L, kInf},
        {2, 10, 1024},
        {2, -2, 0.25L},
        {-2, 3, -8},
        {-2, -3, -0.125L},
        {1.5L, 3, 3.375L},
        {-8, third, kNaN},
        {kNaN, 2, kNaN},
        {2, kNaN, kNaN},
        {2, 2147483647.0L, kInf},
        {2, -2147483647.0L, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<double>(c.b) << " ^ " << static_cast<double>(c.e));
        const Real v = PowerExt(c.b, c.e);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_TRUE(v == c.expected && std::signbit(v) == std::signbit(c.expected))
                << static_cast<double>(v);
        // The rule with the base's logarithm supplied gives the very same value.
        const Real w = PowerRule(c.e).WithLog(c.b, std::log(c.b));
        // WithLog, fed log(b), must give the same 10 bytes as PowerExt. A negative or NaN base
        // makes that log NaN, so both sides being NaN also passes.
        EXPECT_TRUE(std::memcmp(&v, &w, 10) == 0 || (std::isnan(v) && std::isnan(w)));
    }
    // Beyond the 32-bit exponents the logarithm path takes over.
    EXPECT_EQ(PowerExt(1, 4294967296.0L), 1);
    // 0.5 is not whole, so the result is exp(e * log b) computed in Real.
    EXPECT_EQ(PowerExt(2, 0.5L), std::exp(0.5L * std::log(2.0L)));
}

TEST(Family0, EdgeCases) {
    auto s = MakeSession(0);
    // Shorthand for the dispatch on the option-0 session.
    auto v = [&](int32_t k, Real x) { return BaseFuncValue(*s, k, x); };

    // Code 0 is x bit for bit.
    for (Real x : {1.25L, -0.0L, kInf, -kInf, kNaN, -kNaN, 1e-4940L})
        EXPECT_TRUE(SameBits(v(0, x), x));
    // The identity has no parameter, so its text is the bare name.
    EXPECT_EQ(BaseFuncText(*s, 0, "x1"), "x1");

    // exp(x) is a double widened, not the extended value nearest e.
    EXPECT_EQ(v(-9, 1), static_cast<Real>(std::exp(1.0)));
    // This literal is the exact value of the widened double, and the next is closer to e. Only the
    // first equals what code -9 gives at 1.
    EXPECT_EQ(v(-9, 1), 2.718281828459045090795598298427648842334747314453125L);
    EXPECT_NE(v(-9, 1), 2.718281828459045235360287471352662498L);
    // Code -16 is exp(x)^-2, so x = 0 gives 1^-2 = 1.
    EXPECT_EQ(v(-16, 0), 1);

    // Constant bases.
    EXPECT_EQ(v(-1, 3), 0.125L);
    EXPECT_EQ(v(-1, -2), 4);
    for (int32_t k = -6; k <= -1; ++k) EXPECT_EQ(v(k, 0), 1);

    // 0.25 and 1/4 hold the same constant; 1/5 and 0.2 do not.
    for (Real x : {0.3L, 2.0L, 7.5L, -3.0L, 0.0L}) EXPECT_TRUE(SameBits(v(12, x), v(27, x)));
    EXPECT_EQ(BaseFuncText(*s, 12, "x1"), "x1^0.25");
    EXPECT_EQ(BaseFuncText(*s, 27, "x1"), "x1^(1/4)");
    // The double nearest 1/5 lies about 1.1e-17 above 0.2. So 32 to that power is 2 * 32^1.1e-17,
    // about 2 * (1 + 1.1e-17 * ln 32), or 2 + 7.7e-17. Code 31 carries the Real nearest 0.2 and
    // stays within 1e-18.
    EXPECT_NEAR(static_cast<double>(v(7, 32) - 2), 7.7e-17, 0.1e-17);
    EXPECT_LT(std::fabs(v(31, 32) - 2), 1e-18L);
    EXPECT_NE(v(7, 32), v(31, 32));

    // The cube root of 8 through the double nearest 1/3, on either side of zero.
    EXPECT_EQ(v(6, 8), v(6, -8));
    EXPECT_LT(v(6, 8), 2);
    EXPECT_NEAR(static_cast<double>(2 - v(6, 8)), 7.7e-17, 0.1e-17);

    // Code 2 is the whole power x^3 and keeps the sign. Code 26 is |x|^(1/2), so -4 and 4 agree
    // and 0 gives 0.
    EXPECT_EQ(v(2, -2), -8);
    EXPECT_EQ(v(26, -4), v(26, 4));
    EXPECT_EQ(v(26, 0), 0);
    // Code 88 is x^(-1/2) without the absolute value: NaN below zero, infinity at zero.
    EXPECT_TRUE(std::isnan(v(88, -4)));
    EXPECT_EQ(v(88, 0), kInf);

    // Codes 80 and 81 are ln(x) and its square: 0 at x = 1. At x = 0 the log's -inf stays negative
    // for the odd power and turns positive for the even one.
    EXPECT_EQ(v(80, 1), 0);
    EXPECT_EQ(v(81, 1), 0);
    EXPECT_EQ(v(80, 0), -kInf);
    EXPECT_EQ(v(81, 0), kInf);
    for (int32_t k = 80; k <= 87; ++k) EXPECT_TRUE(std::isnan(v(k, -1))) << k;

    // Code 94 divides, code 95 is the whole power -2. The division keeps the sign of zero, so -0
    // gives -inf.
    EXPECT_EQ(v(94, 4), 0.25L);
    EXPECT_EQ(v(95, 2), 0.25L);
    EXPECT_EQ(v(94, 0), kInf);
    EXPECT_EQ(v(94, -0.0L), -kInf);

    EXPECT_EQ(BaseFuncText(*s, 124, "x1"), "x1^-5.5");
}

// Bars appear only on AbsPower rows, and only while TextVarMin is below zero. Codes 1, 88 and 105
// keep their plain text either way.
TEST(Family0, AbsoluteForms) {
    auto s = MakeSession(0);
    struct Case {
        int32_t code;
        const char* below;  // TextVarMin = -1
        const char* plain;
    };
    const Case cases[] = {
        {6, "|x1|^(1/3)", "x1^(1/3)"}, {10, "|x1|^0.05", "x1^0.05"}, {26, "|x1|^(1/2)", "x1^(1/2)"},
        {79, "|x1|^5.6", "x1^5.6"},    {1, "x1^2", "x1^2"},          {88, "x1^(-1/2)", "x1^(-1/2)"},
        {105, "x1^-0.2", "x1^-0.2"},
    };
    for (const Case& c : cases) {
        s->Model.TextVarMin = -1;
        EXPECT_EQ(BaseFuncText(*s, c.code, "x1"), c.below);
        // Neither -0 nor a NaN minimum counts as below zero, so both give the plain form, like 0
        // and 3.
        for (Real min : {0.0L, -0.0L, kNaN, 3.0L}) {
            s->Model.TextVarMin = min;
            EXPECT_EQ(BaseFuncText(*s, c.code, "x1"), c.plain);
        }
    }
}

// Traced from the cases below. A minimum above 1e-30 admits codes after 79, which need x > 0. A
// minimum of at least -100 together with a maximum of at most 100 admits the negative codes. A
// minimum below -100 gives 0..79 even with a NaN maximum. Any other NaN bound leaves the range as
// passed in.
TEST(BaseFuncRange, Family0Rules) {
    struct Case {
        Real lo, hi;
        int32_t first, last;
    };
    // A range still at 999 afterwards shows that BaseFuncRange left it untouched.
    constexpr int32_t kKeep = 999;  // the range passed in
    const Case cases[] = {
        {0.5L, 50, -16, 124},
        {0, 50, -16, 79},
        {0, 1000, 0, 79},
        {-5, 5, -16, 79},
        {-200, 50, 0, 79},
        {-200, 1000, 0, 79},
        {-200, kNaN, 0, 79},
        {2, 200, 0, 124},
        // boundaries
        {0.5L, 100, -16, 124},
        {0.5L, std::nextafter(100.0L, kInf), 0, 124},
        {1e-30L, 50, -16, 79},
        {1e-30L, 1000, 0, 79},
        {std::nextafter(1e-30L, kInf), 50, -16, 124},
        {-100, 100, -16, 79},
        {-100, 101, 0, 79},
        {std::nextafter(-100.0L, -kInf), 50, 0, 79},
        {-0.0L, 50, -16, 79},
        {-0.0L, 1000, 0, 79},
        // no verdict
        {kNaN, 50, kKeep, kKeep},
        {kNaN, kNaN, kKeep, kKeep},
        {5, kNaN, kKeep, kKeep},
        {-5, kNaN, kKeep, kKeep},
    };
    auto s = MakeSession(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "min " << static_cast<double>(c.lo) << " max "
                                        << static_cast<double>(c.hi));
        // Column 3 is arbitrary: BaseFuncRange reads the bounds of whichever column index it is
        // given.
        s->Data.ColMin[3] = c.lo;
        s->Data.ColMax[3] = c.hi;
        CodeRange range{kKeep, kKeep};
        BaseFuncRange(*s, 3, range);
        EXPECT_EQ(range.First, c.first);
        EXPECT_EQ(range.Last, c.last);
    }
}

TEST(OptionSix, DispatchAndRange) {
    auto s = MakeSession(6);
    InitUserFunctionSlots(s->UserFunctions);
    const int32_t top = ClampedUserFuncTop(s->UserFunctions);

    // Under option 6 the range is 0..top whatever the minimum, and the -16..124 passed in is
    // overwritten.
    for (Real lo : {-500.0L, -1.0L, 0.0L, 5.0L}) {
        s->Data.ColMin[1] = lo;
        s->Data.ColMax[1] = 1000;
        CodeRange range{-16, 124};
        BaseFuncRange(*s, 1, range);
        EXPECT_EQ(range.First, 0);
        EXPECT_EQ(range.Last, top);
    }
    // Last follows a raised UserFuncTop.
    s->UserFunctions.UserFuncTop = 405;
    CodeRange range;
    BaseFuncRange(*s, 1, range);
    EXPECT_EQ(range.Last, 405);
    s->UserFunctions.UserFuncTop = 10;

    // Code 1's slot, as InitUserFunctionSlots fills it, gives 9 at x = 3.
    EXPECT_EQ(BaseFuncValue(*s, 1, 3), 9);
    EXPECT_EQ(BaseFuncText(*s, 0, "x1"), "x1");
    // -1 and top + 1 lie outside 0..top and give NaN and empty text.
    for (int32_t k : {-1, top + 1}) {
        EXPECT_TRUE(std::isnan(BaseFuncValue(*s, k, 3)));
        EXPECT_EQ(BaseFuncText(*s, k, "x1"), "");
    }

    BaseFuncEvaluator eval(*s);
    // Prepare is called for code 2 before Value reads code 2. Column below is called for code 1
    // with no Prepare of its own.
    eval.Prepare(2);
    EXPECT_EQ(eval.Value(2, 2), 8);
    EXPECT_TRUE(std::isnan(eval.Value(top + 1, 2)));
    const std::vector<Real> xs = {1, 2, 3};
    std::vector<Real> out(3);
    // out is sized to xs beforehand, and Column writes one value per x.
    eval.Column(1, xs, out);
    EXPECT_EQ(out, (std::vector<Real>{1, 4, 9}));
}

// Each piece as it was handed on.
class PieceList final : public TextSink {
  public:
    // Each piece is kept apart, so a test can check both the joined text and where the cuts fall.
    void Write(std::string_view piece) override { pieces.emplace_back(piece); }
    std::string Whole() const {
        std::string all;
        for (const std::string& p : pieces) all += p;
        return all;
    }
    std::vector<std::string> pieces;
};

// The text handed on in pieces is BaseFuncText whole, for every code of every option (and the
// codes just outside), on either side of zero. A user formula hands the name on as a piece of its
// own at each q, so a formula of many q's over a long name is never made whole.
TEST(BaseFuncText, PiecesMakeTheWholeText) {
    // The name is not x1 and contains a two-byte UTF-8 letter, so no text can pass by spelling a
    // fixed name.
    const std::string name = "Temp_\u05d0";
    // Option 6 has no family table, so k spans the user slots 0..11, with 11 being the formula set
    // above. Each range runs one code past both ends, covering codes whose text is empty.
    for (int32_t option = 0; option <= 6; ++option) {
        auto s = MakeSession(option);
        InitUserFunctionSlots(s->UserFunctions);
        s->UserFunctions.UserFuncs[11] = "q+q*sin(q)-q_1+2";
        s->UserFunctions.UserFuncTop = 11;
        const FamilyTable* family = FamilyRows(option);
        const int32_t first = family ? family->first : 0;
        const int32_t last = family ? family->last : 11;
        for (const Real textVarMin : {1.0L, -1.0L})
            for (int32_t k = first - 1; k <= last + 1; ++k) {
                SCOPED_TRACE(testing::Message() << "option " << option << " code " << k);
                s->Model.TextVarMin = textVarMin;
                PieceList out;
                WriteBaseFuncText(*s, k, name, out);
                EXPECT_EQ(out.Whole(), BaseFuncText(*s, k, name));
            }
    }
    auto s = MakeSession(6);
    s->UserFunctions.UserFuncs[11] = "q+q*sin(q)-q_1+2";
    s->UserFunctions.UserFuncTop = 11;
    PieceList out;
    WriteBaseFuncText(*s, 11, name, out);
    // Each bare q becomes the name as a piece of its own, and the text between is handed on in
    // runs. "q_1" stays literal text, not a q.
    EXPECT_EQ(out.pieces, (std::vector<std::string>{name, "+", name, "*sin(", name, ")-q_1+2"}));
}

// Codes -17 and 125 lie just outside family 0, so the evaluator must give NaN wherever the
// dispatch does. Value must also agree with Column bit for bit.
TEST(BaseFuncEvaluator, MatchesDispatchForFamily0) {
    auto s = MakeSession(0);
    BaseFuncEvaluator eval(*s);
    // Both -0 and 0 are included, so SameBits catches any difference in the sign of zero.
    const std::vector<Real> xs = {-3, -0.0L, 0, 0.7L, 1, 2.5L, 40};
    std::vector<Real> out(xs.size());
    for (int32_t k = -17; k <= 125; ++k) {
        eval.Column(k, xs, out);
        for (size_t i = 0; i < xs.size(); ++i) {
            const Real expected = BaseFuncValue(*s, k, xs[i]);
            EXPECT_TRUE(SameBits(out[i], expected) || (std::isnan(out[i]) && std::isnan(expected)))
                << "code " << k << " x " << static_cast<double>(xs[i]);
            EXPECT_TRUE(SameBits(eval.Value(k, xs[i]), out[i]) ||
                        (std::isnan(out[i]) && std::isnan(eval.Value(k, xs[i]))));
        }
    }
}

}  // namespace
}  // namespace velmora
