// Sums of the player's balances (coins, diamonds, energy, prices): held at the ends of int instead of
// wrapping round, which for a signed int is undefined behaviour and would turn a rich wallet negative.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace game {

// v held to the range of int.
constexpr int Saturate(std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// a + b held to the range of int: every grant to a balance goes through here.
constexpr int SaturatingAdd(int a, int b) {
    return Saturate(std::int64_t{a} + b);
}

// a - b held to the range of int.
constexpr int SaturatingSub(int a, int b) {
    return Saturate(std::int64_t{a} - b);
}

} // namespace game
