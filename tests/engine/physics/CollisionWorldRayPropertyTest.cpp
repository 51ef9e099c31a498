// The collision world's rays checked against exact geometry. Random boxes, slanted boxes, spheres,
// capsules and box-shaped meshes, each at the end of a chain of three objects (random turns, places and
// scales, the middle one stretched along one axis), are cast at from every side. Every hit lies on its
// shape's surface where the ray enters it, facing the ray with the surface's normal; every shape a ray
// enters is hit; the nearest hit is the first of all the hits. The geometry is the test's own: each
// shape's world matrix composed in double from the local transforms, its surface distance worked out
// in the shape's frame.
#include "engine/core/Engine.h"
#include "engine/geometry/Mesh.h"
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace engine {
namespace {

using DVec3 = glm::dvec3;
using DMat3 = glm::dmat3;
using DMat4 = glm::dmat4;

// Seeded, and the same on every standard library: std::mt19937's numbers are specified, the
// distributions' are not.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    float Uniform(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(static_cast<double>(engine_()) / 4294967296.0);
    }
    int Below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    Vec3 InCube(float half) { return {Uniform(-half, half), Uniform(-half, half), Uniform(-half, half)}; }
    Vec3 Direction() {
        for (;;) {
            Vec3 v = InCube(1);
            float length = glm::length(v);
            if (length > 0.1f && length <= 1) return v / length;
        }
    }
    Quat Turn() { return Math::FromEuler(Uniform(0, 360), Uniform(0, 360), Uniform(0, 360)); }
    // One of the 24 turns that take every axis onto an axis.
    Quat QuarterTurns() {
        return Math::FromEuler(90.0f * static_cast<float>(Below(4)), 90.0f * static_cast<float>(Below(4)),
                               90.0f * static_cast<float>(Below(4)));
    }

private:
    std::mt19937 engine_;
};

// A slanted box is turned freely under its stretched parent, so its world matrix is sheared: the
// collider's box is then the parallelepiped that matrix makes of it. Every other shape is turned only
// about the stretched axis and by quarter turns, so its world matrix is a rotation times a scale along
// its own axes, and the shape stays exactly a box, sphere or capsule. A mesh box is turned inside its
// mesh, so its faces are slanted to the axes its scale stretches: it too is a parallelepiped in the
// world, and its normals lean with the scale.
enum class Kind { Box, SlantedBox, Sphere, Capsule, MeshBox };
constexpr Kind Kinds[] = {Kind::Box, Kind::SlantedBox, Kind::Sphere, Kind::Capsule, Kind::MeshBox};

const char* Name(Kind k) {
    switch (k) {
    case Kind::Box:
        return "box";
    case Kind::SlantedBox:
        return "slanted box";
    case Kind::Sphere:
        return "sphere";
    case Kind::Capsule:
        return "capsule";
    case Kind::MeshBox:
        return "mesh box";
    }
    return "?";
}

DMat4 ExactWorld(const GameObject* o) {
    DMat4 m(1.0);
    for (; o; o = o->Parent()) {
        const glm::dquat q = glm::normalize(glm::dquat(o->LocalRotation()));
        DMat4 local = DMat4(glm::mat3_cast(q));
        const DVec3 s(o->LocalScale());
        for (int a = 0; a < 3; ++a)
            local[a] *= s[a];
        local[3] = glm::dvec4(DVec3(o->LocalPosition()), 1.0);
        m = local * m;
    }
    return m;
}

// One collider and its exact shape in the world.
struct Solid {
    Kind Type;
    GameObject *Top, *Middle, *Leaf;
    Collider* Owner;
    Vec3 Center{0, 0, 0};    // in the leaf's own units (a mesh's vertices sit around it)
    Vec3 Size{1, 1, 1};      // box: edge lengths; sphere: radius in x; capsule: radius, height
    Quat Inside{1, 0, 0, 0}; // mesh box: its turn inside the mesh

    // The world shape, from Measure.
    DVec3 Origin{0};
    DMat3 Axes{1.0};   // boxes: from the centre to the middle of each face; capsule: column 1 its axis
    DMat3 ToCube{1.0}; // boxes: the inverse of Axes, into the cube from -1 to 1
    double Radius = 0; // sphere, capsule
    double Half = 0;   // capsule: from its centre to a cap's centre
    double Reach = 0;  // no point of the shape is farther from Origin

    // Signed distance from the surface (negative inside). Exact for all but the parallelepipeds (the
    // slanted box, the mesh box), where it is the distance to the nearest face's plane: exact inside
    // and over the faces, smaller than the true one only outside near an edge.
    double Distance(DVec3 x) const {
        const DVec3 d = x - Origin;
        switch (Type) {
        case Kind::Sphere:
            return glm::length(d) - Radius;
        case Kind::Capsule: {
            const DVec3 axis = Axes[1];
            const double along = std::clamp(glm::dot(d, axis), -Half, Half);
            return glm::length(d - axis * along) - Radius;
        }
        case Kind::Box: {
            // In the box's orthonormal frame, in world units.
            DVec3 q;
            for (int a = 0; a < 3; ++a) {
                const double half = glm::length(Axes[a]);
                q[a] = std::abs(glm::dot(d, Axes[a] / half)) - half;
            }
            const DVec3 out = glm::max(q, DVec3(0));
            return glm::length(out) + std::min(std::max({q.x, q.y, q.z}), 0.0);
        }
        case Kind::SlantedBox:
        case Kind::MeshBox: {
            double worst = -1e300;
            for (int a = 0; a < 3; ++a)
                worst = std::max(worst, FacePlane(d, a));
            return worst;
        }
        }
        return 0;
    }
    // Outward normal at a surface point x; `clear` is false within a millimetre of an edge of a box,
    // where the normal is ambiguous.
    DVec3 Normal(DVec3 x, bool& clear) const {
        const DVec3 d = x - Origin;
        clear = true;
        if (Type == Kind::Sphere) return glm::normalize(d);
        if (Type == Kind::Capsule) {
            const DVec3 axis = Axes[1];
            return glm::normalize(d - axis * std::clamp(glm::dot(d, axis), -Half, Half));
        }
        int face = 0;
        double best = -1e300, second = -1e300;
        for (int a = 0; a < 3; ++a) {
            const double plane = FacePlane(d, a);
            if (plane > best) {
                second = best;
                best = plane;
                face = a;
            } else {
                second = std::max(second, plane);
            }
        }
        clear = second < best - 1e-3;
        const DVec3 row(ToCube[0][face], ToCube[1][face], ToCube[2][face]);
        const double side = glm::dot(row, d) < 0 ? -1.0 : 1.0;
        return glm::normalize(row) * side;
    }
    // Signed world distance from the plane of the face of `axis` on the side of d.
    double FacePlane(DVec3 d, int axis) const {
        const DVec3 row(ToCube[0][axis], ToCube[1][axis], ToCube[2][axis]);
        return (std::abs(glm::dot(row, d)) - 1.0) / glm::length(row);
    }
};

std::shared_ptr<Mesh> BoxMesh(Vec3 center, Vec3 half, Quat turn) {
    auto mesh = std::make_shared<Mesh>();
    for (int i = 0; i < 8; ++i)
        mesh->Positions.push_back(center +
                                  turn * (half * Vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1)));
    const std::uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (auto& f : faces)
        for (std::uint32_t i : {f[0], f[1], f[2], f[0], f[2], f[3]})
            mesh->Indices.push_back(i);
    return mesh;
}

// Random local transforms for a shape's chain: the top object anywhere, turned, uniformly scaled; the
// middle one turned and stretched along its X; the leaf turned (only as its kind allows) and scaled.
void Place(Dice& dice, Solid& s) {
    const float top = dice.Uniform(0.6f, 1.4f);
    s.Top->SetLocalPosition(dice.InCube(5));
    s.Top->SetLocalRotation(dice.Turn());
    s.Top->SetLocalScale(Vec3(top));
    const float across = dice.Uniform(0.5f, 2);
    s.Middle->SetLocalPosition(dice.InCube(1));
    s.Middle->SetLocalRotation(dice.Turn());
    s.Middle->SetLocalScale({dice.Uniform(0.5f, 2), across, across});
    s.Leaf->SetLocalPosition(dice.InCube(0.5f));
    s.Leaf->SetLocalRotation(s.Type == Kind::SlantedBox
                                 ? dice.Turn()
                                 : Math::AngleAxis(dice.Uniform(0, 360), {1, 0, 0}) * dice.QuarterTurns());
    s.Leaf->SetLocalScale({dice.Uniform(0.5f, 1.5f), dice.Uniform(0.5f, 1.5f), dice.Uniform(0.5f, 1.5f)});
}

// The exact world shape of a solid from its chain. False (with the reason) when a shape that should be
// a rotation times a scale is not.
::testing::AssertionResult Measure(Solid& s) {
    const DMat4 world = ExactWorld(s.Leaf);
    const DMat3 linear(world);
    const DVec3 scale(glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2]));
    s.Origin = DVec3(world * glm::dvec4(DVec3(s.Center), 1.0));
    if (s.Type != Kind::SlantedBox)
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                if (std::abs(glm::dot(linear[a] / scale[a], linear[b] / scale[b])) > 1e-5)
                    return ::testing::AssertionFailure() << Name(s.Type) << "'s world matrix is sheared";
    switch (s.Type) {
    case Kind::Box:
    case Kind::SlantedBox:
    case Kind::MeshBox: {
        const DMat3 inside = glm::mat3_cast(glm::normalize(glm::dquat(s.Inside)));
        for (int a = 0; a < 3; ++a)
            s.Axes[a] = linear * inside[a] * (0.5 * static_cast<double>(s.Size[a]));
        s.ToCube = glm::inverse(s.Axes);
        s.Reach = glm::length(s.Axes[0]) + glm::length(s.Axes[1]) + glm::length(s.Axes[2]);
        break;
    }
    case Kind::Sphere:
        s.Radius = s.Size.x * std::max({scale.x, scale.y, scale.z});
        s.Reach = s.Radius;
        break;
    case Kind::Capsule:
        s.Radius = s.Size.x * std::max(scale.x, scale.z);
        s.Half = std::max(0.0, s.Size.y * scale.y * 0.5 - s.Radius);
        s.Axes[1] = linear[1] / scale.y;
        s.Reach = s.Half + s.Radius;
        break;
    }
    return ::testing::AssertionSuccess();
}

Solid MakeSolid(Engine& engine, Dice& dice, Kind kind) {
    Solid s{kind, nullptr, nullptr, nullptr, nullptr};
    s.Top = engine.CreateObject("top");
    s.Middle = engine.CreateObject("middle", s.Top);
    s.Leaf = engine.CreateObject(Name(kind), s.Middle);
    Place(dice, s);
    s.Center = dice.InCube(0.3f);
    switch (kind) {
    case Kind::Box:
    case Kind::SlantedBox: {
        auto* c = s.Leaf->AddComponent<BoxCollider>();
        s.Size = c->Size = {dice.Uniform(0.3f, 2), dice.Uniform(0.3f, 2), dice.Uniform(0.3f, 2)};
        c->Center = s.Center;
        s.Owner = c;
        break;
    }
    case Kind::MeshBox: {
        auto* c = s.Leaf->AddComponent<MeshCollider>();
        s.Size = {dice.Uniform(0.3f, 2), dice.Uniform(0.3f, 2), dice.Uniform(0.3f, 2)};
        s.Inside = dice.Turn();
        c->SetMesh(BoxMesh(s.Center, s.Size * 0.5f, s.Inside));
        s.Owner = c;
        break;
    }
    case Kind::Sphere: {
        auto* c = s.Leaf->AddComponent<SphereCollider>();
        c->Radius = dice.Uniform(0.2f, 1);
        c->Center = s.Center;
        s.Size = {c->Radius, 0, 0};
        s.Owner = c;
        break;
    }
    case Kind::Capsule: {
        auto* c = s.Leaf->AddComponent<CapsuleCollider>();
        c->Radius = dice.Uniform(0.15f, 0.6f);
        c->Height = dice.Uniform(0.2f, 3); // some lower than twice the radius: a sphere
        c->Center = s.Center;
        s.Size = {c->Radius, c->Height, 0};
        s.Owner = c;
        break;
    }
    }
    return s;
}

// The deepest point of a ray p + t u, t in [0, end], into a solid: the least signed distance and where.
// The distance along a line is convex for a convex shape, so a golden-section search finds it.
struct Depth {
    double Least, At;
};
Depth Deepest(const Solid& s, DVec3 p, DVec3 u, double end) {
    const double g = (std::sqrt(5.0) - 1) / 2;
    double lo = 0, hi = end;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = s.Distance(p + u * x1), f2 = s.Distance(p + u * x2);
    for (int i = 0; i < 90; ++i) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = s.Distance(p + u * x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = s.Distance(p + u * x2);
        }
    }
    Depth best{f1, x1};
    for (double t : {0.0, end, x2})
        if (double f = s.Distance(p + u * t); f < best.Least) best = {f, t};
    return best;
}

// Whether the ray p + t u, t >= 0, comes within `margin` of the solid's bounding sphere.
bool Near(const Solid& s, DVec3 p, DVec3 u, double margin) {
    const double along = std::max(0.0, glm::dot(s.Origin - p, u));
    return glm::length(p + u * along - s.Origin) <= s.Reach + margin;
}

constexpr double Surface = 1e-4; // how far a hit may lie from the exact surface
constexpr double Enters = 1e-3;  // a ray that goes this deep into a shape must hit it
constexpr double Far = 200;      // the rays' longest reach here

struct Tally {
    int Rays = 0, Hits = 0, MustHit = 0, NormalsChecked = 0;
    std::map<Kind, int> HitsOf;
    int Failures = 0;
    std::ostringstream Report;
    void Fail(const std::string& what) {
        if (++Failures <= 12) Report << what << "\n";
    }
};

std::string Describe(int ray, const Solid& s, const char* what) {
    std::ostringstream out;
    out << "ray " << ray << ", " << Name(s.Type) << ": " << what;
    return out.str();
}

void CastAndCheck(CollisionWorld& world, const std::vector<Solid>& solids, Dice& dice, Tally& tally) {
    const Vec3 target = dice.InCube(6);
    const Vec3 origin = target - dice.Direction() * 30.0f;
    const Vec3 dir = (target - origin) * dice.Uniform(0.05f, 3); // any length: the world normalises it
    const bool limited = dice.Below(4) == 0;
    const float maxDistance = limited ? dice.Uniform(20, 40) : CollisionWorld::Infinity;
    const int ray = tally.Rays++;
    const DVec3 p(origin), u = glm::normalize(DVec3(dir));
    const double end = limited ? std::min(static_cast<double>(maxDistance), Far) : Far;

    std::vector<RaycastHit> hits;
    world.RaycastAll(origin, dir, hits, maxDistance);
    std::vector<const Solid*> hitSolids;
    for (const RaycastHit& hit : hits) {
        const Solid* s = nullptr;
        for (const Solid& candidate : solids)
            if (candidate.Owner == hit.Collider.Get()) s = &candidate;
        if (!s) {
            tally.Fail("ray " + std::to_string(ray) + ": a hit names no collider of the scene");
            continue;
        }
        if (std::find(hitSolids.begin(), hitSolids.end(), s) != hitSolids.end())
            tally.Fail(Describe(ray, *s, "hit twice"));
        hitSolids.push_back(s);
        ++tally.Hits;
        ++tally.HitsOf[s->Type];
        if (hit.Object.Get() != s->Leaf) tally.Fail(Describe(ray, *s, "the hit names another object"));
        if (hit.Distance < 0 || hit.Distance > maxDistance)
            tally.Fail(Describe(ray, *s, "hit outside the ray's reach"));
        const DVec3 point = p + u * static_cast<double>(hit.Distance);
        if (glm::length(DVec3(hit.Point) - point) > Surface)
            tally.Fail(Describe(ray, *s, "the point is not at the distance along the ray"));
        const double off = s->Distance(point);
        if (std::abs(off) > Surface) {
            std::ostringstream why;
            why << "the hit at " << hit.Distance << " is " << off << " from the surface";
            tally.Fail(Describe(ray, *s, why.str().c_str()));
            continue;
        }
        // On the surface and before the deepest point: where the ray goes in, not where it comes out.
        const Depth whole = Deepest(*s, p, u, Far);
        if (static_cast<double>(hit.Distance) > whole.At + Surface && whole.Least < -Surface)
            tally.Fail(Describe(ray, *s, "hit where the ray leaves the shape"));
        bool clear = true;
        const DVec3 normal = s->Normal(point, clear);
        if (clear) {
            ++tally.NormalsChecked;
            if (glm::length(DVec3(hit.Normal) - normal) > 1e-3) {
                std::ostringstream why;
                why << "normal (" << hit.Normal.x << ", " << hit.Normal.y << ", " << hit.Normal.z
                    << "), not (" << normal.x << ", " << normal.y << ", " << normal.z << ")";
                tally.Fail(Describe(ray, *s, why.str().c_str()));
            }
        }
        if (glm::dot(DVec3(hit.Normal), u) >= 0) tally.Fail(Describe(ray, *s, "the normal faces away"));
    }
    for (const Solid& s : solids) {
        if (!Near(s, p, u, Enters)) continue;
        if (Deepest(s, p, u, end).Least > -Enters) continue;
        ++tally.MustHit;
        if (std::find(hitSolids.begin(), hitSolids.end(), &s) == hitSolids.end())
            tally.Fail(Describe(ray, s, "entered but missed"));
    }

    RaycastHit nearest;
    const bool any = world.Raycast(origin, dir, nearest, maxDistance);
    if (any != !hits.empty()) {
        tally.Fail("ray " + std::to_string(ray) + ": the nearest-hit query disagrees about hitting anything");
    } else if (any && (std::abs(nearest.Distance - hits[0].Distance) > 1e-5f ||
                       glm::length(nearest.Normal - hits[0].Normal) > 1e-5f)) {
        tally.Fail("ray " + std::to_string(ray) + ": the nearest hit is not the first of all hits");
    }
}

TEST(CollisionWorldRays, HitExactSurfacesWhereTheyEnterAndMissNothingTheyEnter) {
    Tally tally;
    for (std::uint32_t scene = 1; scene <= 4; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        Engine engine;
        CollisionWorld& world = *engine.AddSystem<CollisionWorld>();
        Dice dice(scene * 7919u);
        std::vector<Solid> solids;
        for (int i = 0; i < 40; ++i)
            solids.push_back(MakeSolid(engine, dice, Kinds[i % 5]));
        // Half the rays, then every chain placed anew: the world follows what moved.
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                for (Solid& s : solids)
                    Place(dice, s);
            for (Solid& s : solids)
                ASSERT_TRUE(Measure(s));
            for (int i = 0; i < 400; ++i)
                CastAndCheck(world, solids, dice, tally);
        }
    }
    EXPECT_EQ(tally.Failures, 0) << tally.Report.str();
    // Enough of every kind met, so the property says something.
    EXPECT_EQ(tally.Rays, 3200);
    EXPECT_GT(tally.MustHit, 2000);
    EXPECT_GT(tally.NormalsChecked, 2000);
    for (Kind k : Kinds)
        EXPECT_GT(tally.HitsOf[k], 200) << Name(k);
}

} // namespace
} // namespace engine
