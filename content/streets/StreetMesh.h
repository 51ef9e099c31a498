// What the street builders make their meshes with: boxes and quads appended to a mesh with vertex
// colours and texture coordinates, ground rectangles with holes cut for obstacles, and the few small
// textures the district is painted with.
#pragma once

#include "engine/core/Math.h"
#include "engine/geometry/Mesh.h"
#include "engine/geometry/Texture.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace content::streets {

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

// A rectangle on the ground, x0 < x1 and z0 < z1.
struct Rect {
    float X0, Z0, X1, Z1;
};

// Faces of a box, by the axis their outward normal points along.
enum BoxFace : unsigned {
    PosX = 1,
    NegX = 2,
    PosY = 4,
    NegY = 8,
    PosZ = 16,
    NegZ = 32,
    AllFaces = 63,
    NoBottom = AllFaces & ~NegY,
};

// Appends to one mesh. Every face gets its own corners (flat normals, one colour per face).
class MeshBuilder {
public:
    explicit MeshBuilder(engine::Mesh& mesh) : m_(mesh) {}

    // A quad through four corners in order around it; its front faces the side `facing` points to
    // (the winding is chosen to match), its normal is its plane's.
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 facing, const Vec4 (&colours)[4],
              const Vec2 (&uvs)[4] = UnitUVs);
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 facing, Vec4 colour, const Vec2 (&uvs)[4] = UnitUVs) {
        Quad(a, b, c, d, facing, {colour, colour, colour, colour}, uvs);
    }
    // A triangle whose front faces `facing`.
    void Triangle(Vec3 a, Vec3 b, Vec3 c, Vec3 facing, Vec4 colour);
    // An axis-aligned box. uvMetres > 0 maps texture coordinates from world metres (one repeat every
    // uvMetres along each face); 0 spans each face once.
    void Box(Vec3 min, Vec3 max, Vec4 colour, unsigned faces = NoBottom, float uvMetres = 0);
    // A floor (front up) over `area` at height y, minus the holes, with texture coordinates from world
    // metres. The area is cut in strips across z at the holes' edges, so a few holes cost a few quads.
    void Ground(Rect area, float y, Vec4 colour, std::span<const Rect> holes, float uvMetres);

    std::size_t Triangles() const { return m_.Indices.size() / 3; }
    engine::Mesh& Mesh() { return m_; }

    static constexpr Vec2 UnitUVs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

private:
    engine::Mesh& m_;
};

// Small textures, made once and shared. All are near white where they are plain, so vertex colours
// carry a surface's colour and the texture only its grain; the brick one carries its own reds.
std::shared_ptr<engine::Texture> AsphaltTexture();
std::shared_ptr<engine::Texture> PavingTexture();
std::shared_ptr<engine::Texture> PlasterTexture();
std::shared_ptr<engine::Texture> BrickTexture();
std::shared_ptr<engine::Texture> WindowTexture();

// A merged mesh cut into the cells of a square grid on the ground (x, z) of `cellSize` units, for
// drawing: each triangle goes to the cell its centroid lies in, whole and in its original order, with
// the vertices it uses (every attribute the mesh has). Cells that get no triangle make no chunk; the
// chunks come in the order of their cells (z, then x), so the same mesh always cuts the same way.
std::vector<std::shared_ptr<engine::Mesh>> SplitIntoCells(const engine::Mesh& mesh, float cellSize);

// A number in [0, 1) fixed by its seed: the same street at every load.
float Hash01(std::uint32_t seed);

} // namespace content::streets
