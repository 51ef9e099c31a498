// Ray casts against the collision world of the current engine, for game code. With no collision world
// in the engine they hit nothing (and say so once in the log).
#pragma once

#include "engine/core/Layers.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/CollisionWorld.h"

#include <cstdint>
#include <vector>

namespace engine::Physics {

constexpr float Infinity = CollisionWorld::Infinity;

// The nearest hit up to maxDistance on the layers of mask (see CollisionWorld::Raycast).
bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = Infinity,
             std::uint32_t mask = Layers::DefaultRaycastLayers);
bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = Infinity,
             std::uint32_t mask = Layers::DefaultRaycastLayers);
// Every hit, nearest first, into `hits` (reused storage); returns their number.
std::size_t RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& hits,
                       float maxDistance = Infinity, std::uint32_t mask = Layers::DefaultRaycastLayers);
// The same, in a new vector.
std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = Infinity,
                                   std::uint32_t mask = Layers::DefaultRaycastLayers);

} // namespace engine::Physics
