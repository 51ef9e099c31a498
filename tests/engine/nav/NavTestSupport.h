// Shared by the navigation tests and benchmarks: a street of ground tiles around building blocks, made of
// objects marked walkable, and the arrival test the game's walkers use.
#pragma once

#include "engine/core/Engine.h"
#include "engine/geometry/Mesh.h"
#include "engine/geometry/MeshRenderer.h"
#include "engine/nav/Navigation.h"

#include <memory>
#include <vector>

namespace engine::testing_nav {

// Axis-aligned rectangle on the ground, in world units.
struct Block {
    float MinX, MinZ, MaxX, MaxZ;
    float Height = 6;
    bool Contains(float x, float z) const { return x >= MinX && x < MaxX && z >= MinZ && z < MaxZ; }
};

// A quad seen from above with its front up (corners clockwise from above in the game's space).
inline void AddFloorQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    const auto base = static_cast<std::uint32_t>(m.Positions.size());
    m.Positions.insert(m.Positions.end(), {a, b, c, d});
    m.Indices.insert(m.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Ground of `width` by `depth` units centred on the origin in tiles of `tile` units, with no ground
// under the blocks.
inline std::shared_ptr<Mesh> StreetGround(float width, float depth, float tile,
                                          const std::vector<Block>& blocks) {
    auto m = std::make_shared<Mesh>();
    const int nx = static_cast<int>(width / tile), nz = static_cast<int>(depth / tile);
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k) {
            const float x0 = -width / 2 + i * tile, z0 = -depth / 2 + k * tile;
            bool under = false;
            for (const Block& b : blocks)
                under = under || b.Contains(x0 + tile / 2, z0 + tile / 2);
            if (under) continue;
            AddFloorQuad(*m, {x0, 0, z0}, {x0, 0, z0 + tile}, {x0 + tile, 0, z0 + tile}, {x0 + tile, 0, z0});
        }
    return m;
}

// A closed box: walls and a roof, the roof out of reach of anyone on the street.
inline std::shared_ptr<Mesh> BuildingMesh(const Block& b) {
    auto m = std::make_shared<Mesh>();
    const float h = b.Height;
    const Vec3 c[8] = {{b.MinX, 0, b.MinZ}, {b.MinX, 0, b.MaxZ}, {b.MaxX, 0, b.MaxZ}, {b.MaxX, 0, b.MinZ},
                       {b.MinX, h, b.MinZ}, {b.MinX, h, b.MaxZ}, {b.MaxX, h, b.MaxZ}, {b.MaxX, h, b.MinZ}};
    AddFloorQuad(*m, c[4], c[5], c[6], c[7]);
    AddFloorQuad(*m, c[0], c[4], c[7], c[3]);
    AddFloorQuad(*m, c[3], c[7], c[6], c[2]);
    AddFloorQuad(*m, c[2], c[6], c[5], c[1]);
    AddFloorQuad(*m, c[1], c[5], c[4], c[0]);
    return m;
}

inline GameObject* AddWalkable(Engine& e, const std::string& name, std::shared_ptr<Mesh> mesh) {
    GameObject* o = e.CreateObject(name);
    o->AddComponent<MeshRenderer>()->MeshData = std::move(mesh);
    o->AddComponent<NavWalkable>();
    return o;
}

// The street of the tests: 40 by 20 units, one block of 8 by 6 in the middle.
inline const Block TestBlock{-4, -3, 4, 3};
inline void MakeTestStreet(Engine& e) {
    AddWalkable(e, "Street", StreetGround(40, 20, 1, {TestBlock}));
    AddWalkable(e, "Block", BuildingMesh(TestBlock));
}

// What Citizen and TargetScript ask before they treat a walk as over.
inline bool Arrived(const NavMeshAgent& a) {
    if (a.PathPending()) return false;
    const Vec3 v = a.Velocity();
    return a.RemainingDistanceAtMost(a.StoppingDistance) && (!a.HasPath() || glm::dot(v, v) == 0.0f);
}

} // namespace engine::testing_nav
