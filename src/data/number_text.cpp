/*
 * Turns Real values into report text without relying on the C locale. std::to_chars does all
 * rounding, and the code puts in the decimal separator it is given. FormatGeneral rounds once in
 * scientific form, then builds fixed or E notation from the digits and exponent; FormatStat and
 * CoefText are FormatGeneral with set digit counts.
 */
#include "data/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace velmora {

namespace {

// std::to_chars is independent of the C locale and rounds the exact binary value to nearest,
// ties to even.
std::string toChars(Real x, std::chars_format fmt, int precision) {
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, x, fmt, precision);
    return std::string(buf, res.ptr);
}

const char* nonFinite(Real x) {
    if (std::isnan(x)) return "Nan";
    if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
    return nullptr;
}

void stripFraction(std::string& frac) {
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
}

}  // namespace

// Example, digits 6: 0.000123 gives "1.23000e-04", mant "123000", e = -4, so fixed notation
// "0.000123"; 999999.6 gives e = 6, not below 6, so "1E6".
std::string FormatGeneral(Real x, int digits, char decimalSep) {
    if (const char* t = nonFinite(x)) return t;
    // This also catches -0, which the code below would write as "-0".
    if (x == 0) return "0";
    // "-d.ddddde+XX": the digits and the exponent after rounding, so 999999.6 becomes 1E6.
    const std::string sci = toChars(x, std::chars_format::scientific, digits - 1);
    const bool negative = sci[0] == '-';
    const size_t start = negative ? 1 : 0;
    const size_t ePos = sci.find('e');
    std::string mant;
    for (size_t i = start; i < ePos; ++i)
        if (sci[i] != '.') mant.push_back(sci[i]);
    const int e = std::atoi(sci.c_str() + ePos + 1);

    std::string out = negative ? "-" : "";
    if (e > -6 && e < digits) {
        std::string intPart, frac;
        if (e >= 0) {
            intPart = mant.substr(0, static_cast<size_t>(e) + 1);
            frac = mant.substr(static_cast<size_t>(e) + 1);
        } else {
            intPart = "0";
            // e = -1 adds no zeros: 0.5 has mant "500000" and becomes "0.5".
            frac = std::string(static_cast<size_t>(-e - 1), '0') + mant;
        }
        stripFraction(frac);
        out += intPart;
        if (!frac.empty()) {
            out += decimalSep;
            out += frac;
        }
    } else {
        std::string frac = mant.substr(1);
        stripFraction(frac);
        out += mant[0];
        if (!frac.empty()) {
            out += decimalSep;
            out += frac;
        }
        out += 'E';
        out += std::to_string(e);
    }
    return out;
}

std::string FormatStat(Real x, char decimalSep) { return FormatGeneral(x, 6, decimalSep); }

std::string FormatFixed(Real x, int decimals, char decimalSep) {
    if (const char* t = nonFinite(x)) return t;
    std::string s = toChars(x, std::chars_format::fixed, decimals);
    // A value that rounds to zero is written without a sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    for (char& c : s)
        if (c == '.') c = decimalSep;
    return s;
}

std::string CoefText(Real x, char decimalSep) {
    const std::string n = FormatGeneral(x, 15, decimalSep);
    // NaN fails this test and goes in parentheses; -0 passes and stays "0".
    if (x >= 0) return n;
    return " (" + n + ")";
}

}  // namespace velmora
