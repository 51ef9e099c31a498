// The game's random source: repeatable from a seed, within its bounds, every value reachable.
#include "engine/core/Random.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace engine {
namespace {

std::vector<int> Draws(int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Random::Range(0, 1000));
    return out;
}

TEST(RandomTest, TheSameSeedDrawsTheSameSequence) {
    Random::Seed(42);
    const std::vector<int> first = Draws(50);
    Random::Seed(42);
    EXPECT_EQ(Draws(50), first);
    Random::Seed(43);
    EXPECT_NE(Draws(50), first);
}

TEST(RandomTest, RangesHoldTheirBoundsAndReachEveryValue) {
    Random::Seed(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = Random::Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 7u);
    // An empty or one-value range gives its lower end.
    for (auto [low, high] : {std::pair{5, 5}, std::pair{5, 6}, std::pair{5, 2}})
        EXPECT_EQ(Random::Range(low, high), low) << low << ".." << high;
}

} // namespace
} // namespace engine
