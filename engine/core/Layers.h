// The physics and render layers: a fixed table of 32 slots, a few of them named. An object's layer
// (GameObject::Layer) decides which ray casts can hit its colliders and which cameras draw it; both
// take a mask with bit n set for layer n.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace engine::Layers {

constexpr int Count = 32;

// The named slots. The first few follow the usual engine convention; the game's own start at 8.
constexpr int Default = 0;
constexpr int TransparentFX = 1;
constexpr int IgnoreRaycast = 2; // named "Ignore Raycast"
constexpr int Water = 4;
constexpr int UI = 5;
constexpr int PossibleTarget = 8; // coarse body colliders a shot tests first
constexpr int Shootable = 9;      // exact body meshes
constexpr int FirstPerson = 10;   // the rifle held in view, which the scope's camera does not draw
constexpr int ScopeOverlay = 11;  // the scope's tube and reticle, which only the scope's camera draws

// Every layer; and every layer but "Ignore Raycast", what a ray cast tests unless told otherwise.
constexpr std::uint32_t AllLayers = 0xffffffffu;
constexpr std::uint32_t DefaultRaycastLayers = ~(1u << IgnoreRaycast);

// The layer with that exact name, or -1 when no slot has it (an empty name included).
int NameToLayer(std::string_view name);
// The name of a layer; empty for an unnamed slot or a number outside 0..31.
std::string_view LayerToName(int layer);
// The bit of one layer; 0 for a number outside 0..31 (such a layer is in no mask).
constexpr std::uint32_t Bit(int layer) {
    return layer >= 0 && layer < Count ? 1u << layer : 0u;
}
// Mask of the named layers; unknown names add nothing.
std::uint32_t GetMask(std::initializer_list<std::string_view> names);
template <class... Names>
std::uint32_t GetMask(Names... names) {
    return GetMask({std::string_view(names)...});
}

} // namespace engine::Layers
