/*
 * Derives smooth vertex normals and bounding corners from a mesh's triangles and positions.
 */
#include "engine/geometry/Mesh.h"

#include <glm/geometric.hpp>

namespace engine {

void Mesh::RecalculateNormals() {
    Normals.assign(Positions.size(), Vec3(0));
    auto corner = [&](size_t i) -> size_t { return Indices.empty() ? i : Indices[i]; };
    size_t count = Indices.empty() ? Positions.size() : Indices.size();
    for (size_t t = 0; t + 2 < count; t += 3) {
        size_t a = corner(t), b = corner(t + 1), c = corner(t + 2);
        // A triangle with an index past the positions is skipped whole.
        if (a >= Positions.size() || b >= Positions.size() || c >= Positions.size()) continue;
        // Unnormalised, so larger triangles weigh more.
        Vec3 n = glm::cross(Positions[b] - Positions[a], Positions[c] - Positions[a]);
        Normals[a] += n;
        Normals[b] += n;
        Normals[c] += n;
    }
    for (Vec3& n : Normals) {
        float len = glm::length(n);
        // A vertex that no triangle uses, or whose normals cancel out, would divide by zero; it
        // points up instead.
        n = len > 1e-20f ? n / len : Math::Up();
    }
}

Vec3 Mesh::BoundsMin() const {
    if (Positions.empty()) return Vec3(0);
    // Starting from zero instead would give a mesh spanning x 5 to 8 a minimum of 0.
    Vec3 m = Positions[0];
    for (const Vec3& p : Positions)
        m = glm::min(m, p);
    return m;
}

Vec3 Mesh::BoundsMax() const {
    if (Positions.empty()) return Vec3(0);
    Vec3 m = Positions[0];
    for (const Vec3& p : Positions)
        m = glm::max(m, p);
    return m;
}

} // namespace engine
