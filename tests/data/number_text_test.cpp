#include "data/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

struct Case {
    long double x;
    const char* text;
};

TEST(FormatStat, GeneralNumberText) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    const Case cases[] = {
        {0.123456789L, "0.123457"},
        {123456.4L, "123456"},
        {999999.6L, "1E6"},
        {1234567.0L, "1.23457E6"},
        {0.00001234L, "0.00001234"},
        {0.000001234L, "1.234E-6"},
        {-2.5L, "-2.5"},
        {0.0L, "0"},
        {-0.0L, "0"},
        {1.5e-7L, "1.5E-7"},
        {1.0L, "1"},
        {100.0L, "100"},
        {-0.000012345678L, "-0.0000123457"},
        {99999.95L, "100000"},  // the binary value lies just above the tie: carries to 1E5
        {999999.4L, "999999"},
        {1e-5L, "0.00001"},
        {9.999996e-6L, "0.00001"},  // rounds up across the boundary: exponent -5 again
        {1e6L, "1E6"},
        {-1e100L, "-1E100"},
        {0.5L, "0.5"},
        {2.5e-6L, "2.5E-6"},
        {nan, "Nan"},
        {inf, "+Inf"},
        {-inf, "-Inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatStat(c.x), c.text) << static_cast<double>(c.x);
}

TEST(FormatStat, TiesRoundToEven) {
    // Exact binary ties at the sixth digit.
    EXPECT_EQ(FormatStat(1.000005L * 1), FormatStat(1.000005L));  // not a tie in binary: stable
    EXPECT_EQ(FormatStat(0.1234565L), "0.123457");                // binary value lies above the tie
    EXPECT_EQ(FormatStat(1000002.5L), "1E6");                     // 1.00000|25E6: below the tie
    EXPECT_EQ(FormatStat(1234565.0L), "1.23456E6");               // exact tie: to even
    EXPECT_EQ(FormatStat(1234575.0L), "1.23458E6");               // exact tie: to even
}

TEST(FormatStat, DecimalSeparator) {
    EXPECT_EQ(FormatStat(-2.5L, ','), "-2,5");
    EXPECT_EQ(FormatStat(1234567.0L, ','), "1,23457E6");
    EXPECT_EQ(FormatStat(0.00001234L, ','), "0,00001234");
}

TEST(FormatFixed, Patterns) {
    EXPECT_EQ(FormatFixed(1.005L, 2), "1.00");  // binary value just below 1.005
    EXPECT_EQ(FormatFixed(0.125L, 2), "0.12");  // exact tie, to even
    EXPECT_EQ(FormatFixed(-3.14159L, 2), "-3.14");
    EXPECT_EQ(FormatFixed(-0.001L, 2), "0.00");
    EXPECT_EQ(FormatFixed(12.0L, 3, ','), "12,000");
    EXPECT_EQ(FormatFixed(std::nanl(""), 2), "Nan");
}

TEST(CoefText, FifteenDigitsAndParentheses) {
    const Case cases[] = {
        {1.5L, "1.5"},
        {0.0L, "0"},
        {-0.25L, " (-0.25)"},
        {0.0000015L, "1.5E-6"},
        {1.23456789012345678e17L, "1.23456789012346E17"},
        {-2e-7L, " (-2E-7)"},
        {std::numeric_limits<long double>::quiet_NaN(), " (Nan)"},
        {std::numeric_limits<long double>::infinity(), "+Inf"},
        {123456789012345.0L, "123456789012345"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {0.1L, "0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(CoefText(c.x), c.text) << static_cast<double>(c.x);
}

}  // namespace
}  // namespace velmora
