// The cities' streets: one template per city Id ("Streets/<Id>"), each a whole district built by code —
// walkable ground for the walkers' navigation mesh, building fronts and props that stop a bullet, the
// view beyond the street, its sun, and the world's ambient light and fog, set when it is instantiated.
#pragma once

#include "engine/core/Math.h"

#include <array>

namespace engine {
class Engine;
class GameObject;
} // namespace engine

namespace content {

// Registers "Streets/0" (Port Calder, the harbour district) on the engine.
void RegisterStreets(engine::Engine& engine);

namespace streets {

// Where things are in Port Calder, for the level files, the play scene and the tests.
namespace port_calder {
// The shooting position on the roof of the building across the near end, and its starting angles.
inline constexpr engine::Vec3 PlayerPos{0, 16.6f, -13};
inline constexpr engine::Vec3 PlayerAngles{8, 0, 0};
// Points on the walkable ground the missions start their walkers at.
inline constexpr std::array<engine::Vec3, 6> SpawnPoints{
    {{-7, 0.15f, -6}, {7, 0.15f, -6}, {-7, 0.15f, 166}, {7, 0.15f, 166}, {-24, 0.15f, 98}, {24, 0.15f, 75}}};
} // namespace port_calder

// Builds Port Calder under `parent` (none: at the scene's root) and sets the world's render settings
// for it; returns the street's root object, "Streets/0".
engine::GameObject* BuildPortCalder(engine::Engine& engine, engine::GameObject* parent);

} // namespace streets
} // namespace content
