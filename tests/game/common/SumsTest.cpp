#include "game/common/Sums.h"

#include <climits>
#include <gtest/gtest.h>

namespace game {
namespace {

TEST(Sums, HoldAtTheEndsOfIntInsteadOfWrappingRound) {
    struct Case {
        int A, B, Sum, Difference;
    };
    const Case cases[] = {
        {2, 3, 5, -1},
        {2147483600, 205, INT_MAX, 2147483395}, // a win's coins on a rich wallet
        {2147483640, 10, INT_MAX, 2147483630},  // and its diamonds
        {INT_MAX, INT_MAX, INT_MAX, 0},
        {INT_MIN, -1, INT_MIN, INT_MIN + 1},
        {5, INT_MIN, INT_MIN + 5, INT_MAX}, // a negative price in a broken catalogue
        {INT_MIN, INT_MAX, -1, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.A) + " and " + std::to_string(c.B));
        EXPECT_EQ(SaturatingAdd(c.A, c.B), c.Sum);
        EXPECT_EQ(SaturatingSub(c.A, c.B), c.Difference);
    }
    static_assert(Saturate(std::int64_t{1} << 40) == INT_MAX);
    static_assert(Saturate(-(std::int64_t{1} << 40)) == INT_MIN);
}

} // namespace
} // namespace game
