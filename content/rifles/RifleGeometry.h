// The shapes the rifle models and the bullet are built from (used by content/rifles only).
#pragma once

#include "engine/core/Math.h"
#include "engine/geometry/Mesh.h"
#include "engine/geometry/Texture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace content::rifles::geometry {

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

constexpr float Pi = 3.14159265358979f;

// A surface finish: its colour, how much it varies from vertex to vertex, and how much light its
// upward faces catch (metal and glass more than wood or rubber).
struct Finish {
    Vec3 Colour{0.5f, 0.5f, 0.5f};
    float Noise = 0.05f;
    float Sheen = 0.15f;
    bool Grain = false; // takes the wood grain of GrainTexture()
    Vec3 Shade(Vec3 position, Vec3 normal) const;
};

// Where the next shapes go: their local axes and origin in the mesh's space.
struct Placement {
    Vec3 Origin{0, 0, 0};
    Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
};

class Builder {
public:
    explicit Builder(engine::Mesh& mesh) : mesh_(mesh) {}

    Placement place;

    std::uint32_t Vertex(Vec3 local, Vec3 normal, const Finish& finish);
    // A triangle whose front faces `outward` (a local direction).
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 outward);

    // A solid of revolution around `axis` through `origin`: each profile point is (radius, distance
    // along the axis). Going along +axis outwards faces away from the axis; a profile that runs back
    // at a smaller radius makes an inner bore. Smooth around; along the profile, corners sharper
    // than `hardDegrees` stay sharp.
    void Lathe(Vec3 origin, Vec3 axis, Vec3 reference, const std::vector<Vec2>& profile, int sides,
               const Finish& finish, float hardDegrees = 35);
    // A side profile (points as (z, y)) extruded across x0..x1 with bevelled edges of `bevel` (a flat
    // chamfer, or rounded in `roundSteps` steps); corners of the profile gentler than `smoothDegrees`
    // are shaded round.
    void Extrude(std::vector<Vec2> profile, float x0, float x1, float bevel, const Finish& finish,
                 float smoothDegrees = 0, int roundSteps = 1);
    void Box(Vec3 min, Vec3 max, float bevel, const Finish& finish);
    void Cylinder(Vec3 from, Vec3 to, float radius, int sides, const Finish& finish, float chamfer = 0);
    void Sphere(Vec3 centre, float radius, int sides, int rings, const Finish& finish);

private:
    engine::Mesh& mesh_;
};

// Wood grain along +Z for the finishes that ask for it, white where the others' texture coordinates
// point (every vertex of a mesh gets coordinates, so grained and plain finishes share one material).
std::shared_ptr<engine::Texture> GrainTexture();
// True when some vertex of the mesh takes the grain.
bool HasGrain(const engine::Mesh& mesh);

// The six part meshes of a rifle's look, built afresh (the models share one cached build of each).
std::array<std::shared_ptr<engine::Mesh>, 6> BuildRifleLook(std::string_view name);

} // namespace content::rifles::geometry
