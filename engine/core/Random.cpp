/*
 * Builds one generator on first use, which both Seed and Range reach through Source.
 */
#include "engine/core/Random.h"

namespace engine::Random {

Generator& Source() {
    static Generator generator{std::random_device{}()};
    return generator;
}

void Seed(std::uint32_t seed) {
    Source().seed(seed);
}

int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive + 1) return minInclusive;
    // The distribution includes both ends, so Range(0, 3) yields 0, 1 or 2.
    return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(Source());
}

} // namespace engine::Random
