#include "data/settings_rules.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(MinCoefValueForIndex, TenToMinusIndexPlusOne) {
    const double want[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(MinCoefValueForIndex(i), want[i]) << i;
    EXPECT_EQ(MinCoefValueForIndex(-3), 1e-1);
    EXPECT_EQ(MinCoefValueForIndex(12), 1e-10);
}

TEST(SetSearchOption, APowerOnlyLimitInForceFollowsTheOption) {
    struct Case {
        int32_t limitBefore;
        int32_t option;
        int32_t limitAfter;
    };
    const Case cases[] = {
        {5, 5, 2},  // set under option 0..4: family 5 would draw roots at codes 3..5
        {2, 0, 5},  // set under option 5
        {2, 5, 2},   {5, 4, 5}, {5, 6, 5}, {-1, 5, -1},  // off stays off
        {-1, 0, -1}, {9, 3, 5},                          // an odd stored limit is set as OK sets it
    };
    for (const Case& c : cases) {
        SearchSettings set;
        set.PowerOnlyCodeLimit = c.limitBefore;
        SetSearchOption(set, c.option);
        EXPECT_EQ(set.SearchOption, c.option);
        EXPECT_EQ(set.PowerOnlyCodeLimit, c.limitAfter) << c.limitBefore << " " << c.option;
    }
}

}  // namespace
}  // namespace velmora
