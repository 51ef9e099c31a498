// Triangles on the CPU, shared by everything that needs shapes: the renderer draws them, the collision
// world and the navigation-mesh builder read them, skinned meshes bind and bake them.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace engine {

// Triangles on the CPU. Positions are required; normals, colours and texture coordinates are optional
// (missing normals read as up, colours as white, texture coordinates as 0). A triangle's front is the
// side from which its corners run clockwise (the left-handed convention); only fronts are drawn unless
// the material is two-sided. A dynamic mesh changes often (skinned bodies): bump Version after editing
// and the renderer re-uploads it into the same buffers. The renderer keeps its copy while a shared_ptr
// owner of the mesh lives.
struct Mesh {
    std::vector<Vec3> Positions;
    std::vector<Vec3> Normals;
    std::vector<Vec4> Colors;
    std::vector<Vec2> UVs;
    std::vector<std::uint32_t> Indices; // triangles; empty: every three positions make one
    bool Dynamic = false;
    std::uint64_t Version = 1;
    void MarkChanged() { ++Version; }
    // Smooth normals: each vertex gets the area-weighted average of its triangles' normals, facing
    // the side from which the triangle's corners run clockwise (the left-handed front).
    void RecalculateNormals();
    // Bounds in the mesh's own space; zero for an empty mesh.
    Vec3 BoundsMin() const;
    Vec3 BoundsMax() const;
};

} // namespace engine
