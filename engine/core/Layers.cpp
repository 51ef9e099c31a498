/*
 * Translates between layer names and slot numbers by searching a table built at compile time, and
 * builds masks by passing each number found to Bit.
 */
#include "engine/core/Layers.h"

#include <array>

namespace engine::Layers {

namespace {

// Slots without a name are free for whatever the game needs next.
constexpr std::array<std::string_view, Count> Names = [] {
    std::array<std::string_view, Count> n{};
    n[Default] = "Default";
    n[TransparentFX] = "TransparentFX";
    n[IgnoreRaycast] = "Ignore Raycast";
    n[Water] = "Water";
    n[UI] = "UI";
    n[PossibleTarget] = "PossibleTarget";
    n[Shootable] = "Shootable";
    n[FirstPerson] = "FirstPerson";
    n[ScopeOverlay] = "ScopeOverlay";
    return n;
}();

} // namespace

int NameToLayer(std::string_view name) {
    // Unnamed slots hold an empty string, so without this test an empty name would match the first
    // of them, slot 3.
    if (name.empty()) return -1;
    for (int i = 0; i < Count; ++i)
        if (Names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string_view LayerToName(int layer) {
    return layer >= 0 && layer < Count ? Names[static_cast<size_t>(layer)] : std::string_view();
}

// An unknown name becomes -1, for which Bit gives 0; "Default" and "Water" together give 1 | 16 =
// 17.
std::uint32_t GetMask(std::initializer_list<std::string_view> names) {
    std::uint32_t mask = 0;
    for (std::string_view name : names)
        mask |= Bit(NameToLayer(name));
    return mask;
}

} // namespace engine::Layers
