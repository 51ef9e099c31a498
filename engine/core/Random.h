// The game's one source of random draws (who walks where, who wears what). Seeded from the system at
// first use, so every run differs; a scripted run seeds it with a fixed number, so that the same script
// meets the same street every time. Main thread only.
#pragma once

#include <cstdint>
#include <random>

namespace engine::Random {

using Generator = std::mt19937;

// The generator itself, for the standard distributions.
Generator& Source();
// Starts the sequence again from `seed`.
void Seed(std::uint32_t seed);
// Uniformly from minInclusive to maxExclusive - 1; minInclusive when the range is empty.
int Range(int minInclusive, int maxExclusive);

} // namespace engine::Random
