// Meshes on the CPU: normals that face the left-handed front, and bounds.
#include "engine/geometry/Mesh.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

void ExpectNear(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Mesh, RecalculatedNormalsFaceTheSideWhereTheCornersRunClockwise) {
    // Seen from a camera looking along +Z (from z < 0), these corners run clockwise.
    Mesh m;
    m.Positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    m.RecalculateNormals();
    ASSERT_EQ(m.Normals.size(), 3u);
    for (Vec3 n : m.Normals)
        ExpectNear(n, {0, 0, -1}, 1e-6f);
}

TEST(Mesh, ASharedVertexAveragesItsTrianglesWeightedByArea) {
    // Two triangles meeting at vertex 0: a large one facing -Z and a small one facing -X.
    Mesh m;
    m.Positions = {{0, 0, 0}, {0, 3, 0}, {3, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    m.Indices = {0, 1, 2, 0, 3, 4};
    m.RecalculateNormals();
    Vec3 expected = glm::normalize(Vec3(-1, 0, -9));
    ExpectNear(m.Normals[0], expected, 1e-5f);
    ExpectNear(m.Normals[2], {0, 0, -1}, 1e-6f);
    ExpectNear(m.Normals[3], {-1, 0, 0}, 1e-6f);
}

TEST(Mesh, BoundsSpanEveryPositionAndAreZeroWhenEmpty) {
    Mesh m;
    ExpectNear(m.BoundsMin(), {0, 0, 0}, 0);
    ExpectNear(m.BoundsMax(), {0, 0, 0}, 0);
    m.Positions = {{1, -2, 3}, {-4, 5, 0.5f}, {2, 0, -6}};
    ExpectNear(m.BoundsMin(), {-4, -2, -6}, 0);
    ExpectNear(m.BoundsMax(), {2, 5, 3}, 0);
}

} // namespace
} // namespace engine
