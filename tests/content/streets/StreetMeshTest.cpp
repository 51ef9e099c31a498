// Cutting a merged mesh into the cells of the ground's grid: every triangle lands in exactly one chunk,
// the one its centroid lies in, whole (also when it straddles a cell's edge), with its own attributes.
#include "content/streets/StreetMesh.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace content::streets {
namespace {

// A flat triangle on the ground around (x, z), a little over half a unit across, coloured by its id.
void AddTriangle(engine::Mesh& m, float x, float z, float id) {
    const auto base = static_cast<std::uint32_t>(m.Positions.size());
    for (Vec3 p : {Vec3(x - 0.3f, 0, z - 0.3f), Vec3(x, 0, z + 0.3f), Vec3(x + 0.3f, 0, z - 0.3f)}) {
        m.Positions.push_back(p);
        m.Normals.push_back({0, 1, 0});
        m.Colors.push_back({id, 0, 0, 1});
        m.UVs.push_back({p.x, p.z});
    }
    m.Indices.insert(m.Indices.end(), {base, base + 1, base + 2});
}

TEST(StreetMesh, SplitIntoCellsPutsEachTriangleWholeInTheCellOfItsCentroid) {
    struct Case {
        float X, Z;
        int CellX, CellZ; // of a grid of 10-unit cells
    } cases[] = {
        {1, 1, 0, 0},     {2, 8, 0, 0},    {15, 1, 1, 0}, {-3, 4, -1, 0},
        {4, -12, 0, -2},  {9.9f, 5, 0, 0}, // straddles the edge at x = 10: two corners over it, the centroid
                                           // short of it
        {10.1f, 5, 1, 0},                  // and just over
    };
    engine::Mesh merged;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        AddTriangle(merged, cases[i].X, cases[i].Z, static_cast<float>(i));
    // Shared corners: a quad of two triangles across cells keeps each triangle's own copy of them.
    merged.Positions.push_back({20, 0, 20});
    merged.Positions.push_back({20, 0, 31});
    merged.Positions.push_back({31, 0, 20});
    merged.Positions.push_back({31, 0, 31});
    for (int k = 0; k < 4; ++k) {
        merged.Normals.push_back({0, 1, 0});
        merged.Colors.push_back({100.0f + static_cast<float>(k), 0, 0, 1});
        merged.UVs.push_back({0, 0});
    }
    const auto q = static_cast<std::uint32_t>(merged.Positions.size() - 4);
    merged.Indices.insert(merged.Indices.end(), {q, q + 1, q + 2, q + 1, q + 3, q + 2});

    const auto chunks = SplitIntoCells(merged, 10);
    std::size_t triangles = 0;
    std::vector<int> seen(std::size(cases), 0);
    for (const auto& chunk : chunks) {
        ASSERT_FALSE(chunk->Indices.empty()) << "a chunk is made only for a cell with triangles";
        ASSERT_EQ(chunk->Normals.size(), chunk->Positions.size());
        ASSERT_EQ(chunk->Colors.size(), chunk->Positions.size());
        ASSERT_EQ(chunk->UVs.size(), chunk->Positions.size());
        int cellX = 0, cellZ = 0;
        for (std::size_t t = 0; t + 2 < chunk->Indices.size(); t += 3) {
            const Vec3 a = chunk->Positions[chunk->Indices[t]], b = chunk->Positions[chunk->Indices[t + 1]],
                       c = chunk->Positions[chunk->Indices[t + 2]];
            const Vec3 centroid = (a + b + c) / 3.0f;
            const int cx = static_cast<int>(std::floor(centroid.x / 10)),
                      cz = static_cast<int>(std::floor(centroid.z / 10));
            if (t == 0) cellX = cx, cellZ = cz;
            EXPECT_EQ(cx, cellX) << "one chunk, one cell";
            EXPECT_EQ(cz, cellZ);
            const float id = chunk->Colors[chunk->Indices[t]].r;
            if (id >= 100) continue; // the quad's
            const Case& want = cases[static_cast<std::size_t>(id)];
            ++seen[static_cast<std::size_t>(id)];
            EXPECT_EQ(cx, want.CellX) << want.X << "," << want.Z;
            EXPECT_EQ(cz, want.CellZ) << want.X << "," << want.Z;
            // Whole and wound as before: the corners in their order.
            EXPECT_EQ(a, Vec3(want.X - 0.3f, 0, want.Z - 0.3f));
            EXPECT_EQ(b, Vec3(want.X, 0, want.Z + 0.3f));
            EXPECT_EQ(c, Vec3(want.X + 0.3f, 0, want.Z - 0.3f));
            EXPECT_EQ(chunk->UVs[chunk->Indices[t + 1]], engine::Vec2(want.X, want.Z + 0.3f));
        }
        triangles += chunk->Indices.size() / 3;
    }
    EXPECT_EQ(triangles, merged.Indices.size() / 3) << "none lost, none doubled";
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], 1) << "triangle " << i;
    // Cells (0,0), (1,0), (-1,0), (0,-2), and (2,2), which holds both halves of the quad.
    EXPECT_EQ(chunks.size(), 5u);
}

} // namespace
} // namespace content::streets
