#include "data/drawn_name.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

const std::string kFsi = "\u2068", kLri = "\u2066", kRli = "\u2067", kPdi = "\u2069";
const std::string kEllipsis = "\u2026";
const std::string kHebrew = "\u05D8\u05DE\u05E4\u05E8\u05D8\u05D5\u05E8\u05D4";  // 8 letters
const std::string kArabic = "\u062F\u0631\u062C\u0629";

TEST(SetsDirection, FindsRightToLeftLettersAndDirectionMarks) {
    struct Case {
        std::string text;
        bool sets;
    };
    const Case cases[] = {
        {"", false},
        {"Temperature (C)", false},
        {"Temp\xC3\xA9rature", false},
        {"\xE6\xB8\xA9\xE5\xBA\xA6", false},  // CJK
        {"\xD0\x9F\xD1\x80\xD0\xB8", false},  // Cyrillic
        {kHebrew, true},
        {"pH " + kArabic, true},
        {"x\u202Ey", true},          // a right-to-left override
        {"x\u200Fy", true},          // a right-to-left mark
        {"x" + kPdi, true},          // a lone closing isolate
        {"\xD7", false},             // a lead byte with nothing after it
        {"\xD7\x41\xD7\x90", true},  // a broken sequence, then alef
    };
    for (const Case& c : cases) EXPECT_EQ(SetsDirection(c.text), c.sets) << c.text;
}

TEST(DrawnNameText, CutsAndIsolatesOnlyWhatNeedsIt) {
    const std::string longLatin(100, 'L');
    std::string longHebrew;
    for (int i = 0; i < 10; ++i) longHebrew += kHebrew;  // 80 letters
    std::string first64;
    for (int i = 0; i < 8; ++i) first64 += kHebrew;
    struct Case {
        std::string name;
        size_t chars;
        std::string drawn;
    };
    const Case cases[] = {
        {"pressure", kDrawnNameChars, "pressure"},
        {longLatin, kDrawnNameChars, std::string(64, 'L') + kEllipsis},
        {kHebrew, kDrawnNameChars, kFsi + kHebrew + kPdi},
        {longHebrew, kDrawnNameChars, kFsi + first64 + kEllipsis + kPdi},
        {"pH " + kArabic, 3, "pH " + kEllipsis},  // the cut leaves no right-to-left letter
        // Whole texts (files, copies) gain nothing.
        {kHebrew, kWholeNames, kHebrew},
        {longHebrew, kWholeNames, longHebrew},
        // Isolates of the name's own are balanced inside its run.
        {"a" + kPdi + kHebrew, kDrawnNameChars, kFsi + kFsi + "a" + kPdi + kHebrew + kPdi},
        {kRli + kHebrew, kDrawnNameChars, kFsi + kRli + kHebrew + kPdi + kPdi},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawnNameText(c.name, c.chars), c.drawn) << c.name;
    EXPECT_EQ(IsolatedText(kHebrew + " = a0", true), kLri + kHebrew + " = a0" + kPdi);
    EXPECT_TRUE(DrawnAsItStands("pressure", kDrawnNameChars));
    EXPECT_FALSE(DrawnAsItStands(kHebrew, kDrawnNameChars));
    EXPECT_TRUE(DrawnAsItStands(longHebrew, kWholeNames));
}

}  // namespace
}  // namespace velmora
