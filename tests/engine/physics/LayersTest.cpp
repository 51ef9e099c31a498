/*
 * Checks the lookups between layer names and numbers in both directions, what they answer when
 * nothing matches, and the bit masks built from names, in which layer n is bit n.
 */
#include "engine/core/Layers.h"

#include <gtest/gtest.h>
#include <string>

namespace engine {
namespace {

TEST(LayersTest, NamesAndNumbersReadBothWays) {
    struct Case {
        std::string Name;
        int Layer;
    };
    const Case cases[] = {{"Default", 0}, {"TransparentFX", 1},  {"Ignore Raycast", 2}, {"Water", 4},
                          {"UI", 5},      {"PossibleTarget", 8}, {"Shootable", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Layers::NameToLayer(c.Name), c.Layer);
        EXPECT_EQ(Layers::LayerToName(c.Layer), c.Name);
    }
    EXPECT_EQ(Layers::PossibleTarget, Layers::NameToLayer("PossibleTarget"));
    EXPECT_EQ(Layers::Shootable, Layers::NameToLayer("Shootable"));
}

TEST(LayersTest, UnknownNamesAndNumbersAreNoLayer) {
    for (const char* name : {"", "shootable", "Nothing", "Shootable "})
        EXPECT_EQ(Layers::NameToLayer(name), -1) << name;
    // 3 and 31 are within 0 to 31 but have no name, while -1, 32 and 1000 are outside it.
    for (int layer : {-1, 3, 31, 32, 1000})
        EXPECT_EQ(Layers::LayerToName(layer), "") << layer;
}

TEST(LayersTest, MaskHasABitPerNamedLayerAndNoneForUnknownNames) {
    EXPECT_EQ(Layers::GetMask("Default"), 1u);
    EXPECT_EQ(Layers::GetMask("PossibleTarget"), 1u << 8);
    EXPECT_EQ(Layers::GetMask("Shootable", "UI"), (1u << 9) | (1u << 5));
    EXPECT_EQ(Layers::GetMask({"Water", "nope", "Default"}), (1u << 4) | 1u);
    EXPECT_EQ(Layers::GetMask("nope"), 0u);
    // Shifting a 32-bit one by 32 or by a negative count is undefined in C++, so these must give
    // 0.
    EXPECT_EQ(Layers::Bit(32), 0u);
    EXPECT_EQ(Layers::Bit(-1), 0u);
    // Together the two checks say that the default mask is AllLayers less bit 2.
    EXPECT_EQ(Layers::DefaultRaycastLayers & Layers::GetMask("Ignore Raycast"), 0u);
    EXPECT_EQ(Layers::DefaultRaycastLayers | Layers::GetMask("Ignore Raycast"), Layers::AllLayers);
}

} // namespace
} // namespace engine
