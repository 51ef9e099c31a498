// The collision world of an engine: every collider of its scene objects, queried by ray casts. Bullet's
// collision world without dynamics does the work; nothing of it shows here. Add one per engine
// (engine.AddSystem<CollisionWorld>()); it holds the colliders of whatever scene is loaded, since a
// collider leaves it when it is destroyed with its object or scene. Main thread only.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace engine {

class Collider;

// One place where a ray met a collider, in world space.
struct RaycastHit {
    Vec3 Point{0, 0, 0};
    Vec3 Normal{0, 0, 0}; // unit length, facing the ray's side of the surface
    float Distance = 0;   // from the ray's origin, along its (normalised) direction
    Ref<engine::Collider> Collider;
    Ref<GameObject> Object; // the collider's object
};

class CollisionWorld : public EngineSystem {
public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    CollisionWorld();
    ~CollisionWorld() override;
    CollisionWorld(const CollisionWorld&) = delete;
    CollisionWorld& operator=(const CollisionWorld&) = delete;

    // The nearest hit of a ray from `origin` along `direction` (any length but zero) up to
    // `maxDistance`, against colliders on the layers of `mask`. False, `hit` untouched, when it hits
    // nothing. A ray that starts inside a box, sphere or capsule does not hit it; a mesh is a surface,
    // hit from either side.
    bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = Infinity,
                 std::uint32_t mask = Layers::DefaultRaycastLayers);
    // Every collider the ray meets (its nearest hit on each), nearest first (equal distances in creation
    // order of their objects); fills `hits` (cleared first, its storage reused, so a steady caller
    // allocates nothing) and returns their number.
    std::size_t RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& hits,
                           float maxDistance = Infinity, std::uint32_t mask = Layers::DefaultRaycastLayers);

    // Brings every collider a ray on the layers of `mask` could hit up to date with its object (queries
    // do it themselves, for what they test): only what moved, changed shape or got a new mesh.
    void SyncColliders(std::uint32_t mask = Layers::AllLayers);
    // Colliders this world holds (those of destroyed objects are gone; new ones count from the next
    // query or sync).
    std::size_t ColliderCount() const;

private:
    friend class Collider;
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace engine
