// The body's meshes, made of tubes and ellipsoids skinned to the bones they follow. Shapes are given in
// the bind pose (standing, arms hanging slightly away from the hips), in the body's own frame.
#include "content/bodies/BodyModel.h"
#include "engine/core/Math.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace content::bodies {
namespace {

using engine::Vec3;
using engine::Vec4;

// Builds the skeleton and, against it, separate skinned meshes for clothes and flesh, each in a
// detailed or a far version. A mesh starts from Start, is filled by a Builder that appends tubes
// and domes to one shared BodyMeshParts, and ends with Finish, which needs the geometry complete.
// Limb rings get their places from the skeleton through Joint, while torso, neck and head use
// fixed heights that must be changed together with the bone offsets. Pieces are separate surfaces
// that overlap or share a ring's place and weights at the joints, which is what keeps them
// together when the bones move.
constexpr float Pi = 3.14159265358979f;

// Unused slots keep index 0 with weight 0, so they name the root bone but add nothing from it.
struct Weights {
    std::array<std::uint8_t, 4> Index{0, 0, 0, 0};
    Vec4 Value{0, 0, 0, 0};
};

// Packs the positive weights into the slots in the order given and scales them to sum to 1.
// Entries after the fourth kept one are dropped, and the total counts only what was kept. At least
// one weight must be positive, because the total is the divisor.
Weights Weigh(std::initializer_list<std::pair<int, float>> bones) {
    Weights w;
    float total = 0;
    int slot = 0;
    for (auto [bone, weight] : bones) {
        if (slot == 4 || weight <= 0) continue;
        w.Index[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(bone);
        w.Value[slot] = weight;
        total += weight;
        ++slot;
    }
    w.Value /= total;
    return w;
}

// Blends two bones: all `a` at t = 0, all `b` at t = 1.
Weights Blend(int a, int b, float t) {
    // Values of t past either end count as that end, so callers may pass an unclamped ratio.
    // Blend(Hips, upper, 0.8) gives 0.2 to the hips and 0.8 to the leg.
    t = std::clamp(t, 0.0f, 1.0f);
    if (t <= 0) return Weigh({{a, 1}});
    if (t >= 1) return Weigh({{b, 1}});
    return Weigh({{a, 1 - t}, {b, t}});
}

// Appends shapes to a BodyMeshParts it does not own. That object must outlive the builder and
// already have its BindMesh, as Start provides.
class Builder {
public:
    explicit Builder(BodyMeshParts& out) : out_(out) {}

    // Positions, colours, bone indices, bone weights and regions are parallel arrays, so a vertex
    // must be added here and nowhere else to keep them aligned. The returned index is the one
    // triangles use.
    std::uint32_t Vertex(Vec3 p, const Weights& w, float shade, Region region) {
        auto& m = *out_.Skin.BindMesh;
        m.Positions.push_back(p);
        m.Colors.push_back({shade, shade, shade, 1});
        out_.Skin.BoneIndices.push_back(w.Index);
        out_.Skin.BoneWeights.push_back(w.Value);
        out_.Regions.push_back(region);
        return static_cast<std::uint32_t>(m.Positions.size() - 1);
    }

    // A triangle whose front faces `outward` (the engine's front: cross(b - a, c - a)).
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 outward) {
        const auto& p = out_.Skin.BindMesh->Positions;
        const Vec3 n = glm::cross(p[b] - p[a], p[c] - p[a]);
        auto& i = out_.Skin.BindMesh->Indices;
        // The winding is chosen from the geometry, so callers may pass corners in either order and
        // need not care whether the tube's axes are right- or left-handed. What they must get
        // right is `outward`.
        if (glm::dot(n, outward) >= 0)
            i.insert(i.end(), {a, b, c});
        else
            i.insert(i.end(), {a, c, b});
    }

    struct Ring {
        Vec3 Centre;
        float RadiusU, RadiusW; // half sizes along the tube's two cross axes
        Weights W;
    };

    // A tube through rings (each a `sides`-gon in the plane of u and w), capped where asked.
    void Tube(const std::vector<Ring>& rings, Vec3 u, Vec3 w, int sides, float shade, Region region,
              bool capStart, bool capEnd) {
        // Index of each ring's first vertex. A ring's vertices are appended in one run, so corner
        // s of ring k is first[k] + s.
        std::vector<std::uint32_t> first;
        for (const Ring& r : rings) {
            first.push_back(Vertex(r.Centre + u * r.RadiusU, r.W, shade, region));
            // The last corner stops one step short of a full turn, so no vertex is doubled at the
            // seam; the faces wrap back to corner 0 instead.
            for (int s = 1; s < sides; ++s) {
                const float a = 2 * Pi * static_cast<float>(s) / static_cast<float>(sides);
                Vertex(r.Centre + u * (r.RadiusU * std::cos(a)) + w * (r.RadiusW * std::sin(a)), r.W, shade,
                       region);
            }
        }
        // This refers to the vector itself, not to its elements, so it stays valid when the caps
        // append more vertices below.
        const auto& p = out_.Skin.BindMesh->Positions;
        for (std::size_t k = 0; k + 1 < rings.size(); ++k) {
            // The middle of the segment's axis. From there, the direction to a triangle's centroid
            // points out of the tube, which is the hint Triangle needs.
            const Vec3 mid = (rings[k].Centre + rings[k + 1].Centre) * 0.5f;
            for (int s = 0; s < sides; ++s) {
                // Wraps the last face to the first corner: with 12 sides, s = 11 joins corner 0.
                const auto s1 = static_cast<std::uint32_t>((s + 1) % sides);
                const std::uint32_t a = first[k] + static_cast<std::uint32_t>(s), b = first[k] + s1;
                const std::uint32_t c = first[k + 1] + static_cast<std::uint32_t>(s), d = first[k + 1] + s1;
                // Each quad between two rings is split along the diagonal a-d.
                Triangle(a, b, d, (p[a] + p[b] + p[d]) / 3.0f - mid);
                Triangle(a, d, c, (p[a] + p[d] + p[c]) / 3.0f - mid);
            }
        }
        // Closes an end with a fan around one extra vertex, pushed out by a quarter of RadiusW so
        // the end bulges slightly. The detailed shirt's top ring has RadiusW 0.055, so its cap
        // peaks about 0.014 above it. The rim reuses the ring's own vertices.
        auto cap = [&](std::size_t k, Vec3 outward) {
            const std::uint32_t centre =
                Vertex(rings[k].Centre + outward * 0.25f * rings[k].RadiusW, rings[k].W, shade, region);
            for (int s = 0; s < sides; ++s)
                Triangle(first[k] + static_cast<std::uint32_t>(s),
                         first[k] + static_cast<std::uint32_t>((s + 1) % sides), centre, outward);
        };
        // Outward is the direction away from the neighbouring ring, so a capped tube needs at
        // least two rings, and the two at a capped end must have different centres.
        if (capStart) cap(0, glm::normalize(rings.front().Centre - rings[1].Centre));
        if (capEnd)
            cap(rings.size() - 1, glm::normalize(rings.back().Centre - rings[rings.size() - 2].Centre));
    }

    // An ellipsoid around `centre` from its top down to the polar angle `reach(azimuth)` (azimuth 0 at
    // +Z, the face), closed at the bottom when `reach` is pi everywhere.
    template <class Reach>
    void Dome(Vec3 centre, Vec3 radii, int sides, int rings, Reach reach, const Weights& w, float shade,
              Region region) {
        const std::uint32_t top = Vertex(centre + Vec3(0, radii.y, 0), w, shade, region);
        std::vector<std::uint32_t> first;
        // The shape counts as closed only if the reach is pi at each sampled azimuth; the small
        // tolerance absorbs float rounding.
        bool closed = true;
        for (int s = 0; s < sides; ++s)
            closed =
                closed && reach(2 * Pi * static_cast<float>(s) / static_cast<float>(sides)) >= Pi - 1e-4f;
        // In a closed shape the last ring would shrink to a point at the pole, so it is left out
        // and a single bottom vertex takes its place. With 9 rings that leaves 8, at 20 to 160
        // degrees. At least one ring must remain, since the top fan reads first[0].
        const int open = closed ? rings - 1 : rings;
        for (int k = 1; k <= open; ++k) {
            first.push_back(static_cast<std::uint32_t>(out_.Skin.BindMesh->Positions.size()));
            for (int s = 0; s < sides; ++s) {
                const float az = 2 * Pi * static_cast<float>(s) / static_cast<float>(sides);
                // The reach is divided evenly for each azimuth, so rings tilt gradually towards an
                // uneven rim. For a reach of 62 degrees in front and 112 behind with 5 rings, the
                // first ring lies at 12.4 and 22.4 degrees.
                const float polar = reach(az) * static_cast<float>(k) / static_cast<float>(rings);
                Vertex(centre + Vec3(radii.x * std::sin(polar) * std::sin(az), radii.y * std::cos(polar),
                                     radii.z * std::sin(polar) * std::cos(az)),
                       w, shade, region);
            }
        }
        const auto& p = out_.Skin.BindMesh->Positions;
        // An ellipsoid is convex, so the direction from its centre to a triangle's centroid always
        // points outward.
        auto around = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            Triangle(a, b, c, (p[a] + p[b] + p[c]) / 3.0f - centre);
        };
        for (int s = 0; s < sides; ++s)
            around(top, first[0] + static_cast<std::uint32_t>(s),
                   first[0] + static_cast<std::uint32_t>((s + 1) % sides));
        for (std::size_t k = 0; k + 1 < first.size(); ++k)
            for (int s = 0; s < sides; ++s) {
                const auto s0 = static_cast<std::uint32_t>(s),
                           s1 = static_cast<std::uint32_t>((s + 1) % sides);
                around(first[k] + s0, first[k] + s1, first[k + 1] + s1);
                around(first[k] + s0, first[k + 1] + s1, first[k + 1] + s0);
            }
        if (closed) {
            const std::uint32_t bottom = Vertex(centre - Vec3(0, radii.y, 0), w, shade, region);
            for (int s = 0; s < sides; ++s)
                around(bottom, first.back() + static_cast<std::uint32_t>(s),
                       first.back() + static_cast<std::uint32_t>((s + 1) % sides));
        }
    }

private:
    BodyMeshParts& out_;
};

// Cross axes for the tubes: X and Z for those running up and down, X and Y for the shoes, which
// run along Z.
constexpr Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};

// Points of the bind pose, in the body's frame.
Vec3 Joint(const engine::Skeleton& skeleton, int bone) {
    // Adds offsets up the parent chain until the root's parent, -1. Rotations are not applied, so
    // this holds only while bones rest unrotated. The left knee comes to x = -0.095, y = 1.0 -
    // 0.06 - 0.44 = 0.5.
    Vec3 p{0, 0, 0};
    for (int b = bone; b >= 0; b = skeleton.Bones()[static_cast<std::size_t>(b)].Parent)
        p += skeleton.Bones()[static_cast<std::size_t>(b)].LocalPosition;
    return p;
}

BodyMeshParts Start() {
    BodyMeshParts parts;
    parts.Skin.BindMesh = std::make_shared<engine::Mesh>();
    return parts;
}

// Call once after the last shape: normals are computed from the finished triangles. The skeleton
// must be the one the shapes were placed with, or the skin would not rest in its bind pose.
void Finish(const engine::Skeleton& skeleton, BodyMeshParts& parts) {
    parts.Skin.BindMesh->RecalculateNormals();
    parts.Skin.InverseBindPoses = skeleton.InverseBindPoses();
}

} // namespace

// The AddBone calls must follow the order of the Bone enum, because meshes and clips address bones
// by those values and reach the next joint of a limb with +1 and +2. Offsets are relative to the
// parent; down a leg they leave the ankle at 1.0 - 0.06 - 0.44 - 0.42 = 0.08 above the ground.
std::shared_ptr<engine::Skeleton> BuildSkeleton() {
    auto s = std::make_shared<engine::Skeleton>();
    s->AddBone("Hips", -1, {0, 1.0f, 0});
    s->AddBone("Spine", Hips, {0, 0.12f, 0});
    s->AddBone("Chest", Spine, {0, 0.16f, 0});
    s->AddBone("Neck", Chest, {0, 0.22f, 0});
    s->AddBone("Head", Neck, {0, 0.14f, 0});
    for (int side = 0; side < 2; ++side) {
        const float sx = side == 0 ? -1.0f : 1.0f; // left is -X
        const char* n = side == 0 ? "L" : "R";
        const int shoulder = s->AddBone(std::string("Shoulder") + n, Chest, {sx * 0.07f, 0.17f, 0});
        const int upper = s->AddBone(std::string("UpperArm") + n, shoulder, {sx * 0.12f, 0, 0});
        const int lower = s->AddBone(std::string("LowerArm") + n, upper, {sx * 0.04f, -0.285f, 0});
        s->AddBone(std::string("Hand") + n, lower, {sx * 0.035f, -0.255f, 0});
    }
    for (int side = 0; side < 2; ++side) {
        const float sx = side == 0 ? -1.0f : 1.0f;
        const char* n = side == 0 ? "L" : "R";
        const int upper = s->AddBone(std::string("UpperLeg") + n, Hips, {sx * 0.095f, -0.06f, 0});
        const int lower = s->AddBone(std::string("LowerLeg") + n, upper, {0, -0.44f, 0});
        s->AddBone(std::string("Foot") + n, lower, {0, -0.42f, 0});
    }
    return s;
}

BodyMeshParts BuildClothes(const engine::Skeleton& sk, bool far) {
    BodyMeshParts parts = Start();
    Builder b(parts);
    const int sides = far ? 6 : 12;
    // The shirt from the belt up, following hips, spine and chest by height, its shoulders the shoulder
    // bones.
    struct Section {
        float Y, HalfWidth, HalfDepth;
    };
    // Both versions start at 0.99 and end at 1.52, so the far shirt meets the trousers and neck at
    // the same heights with half the rings.
    const std::vector<Section> shirt =
        far ? std::vector<Section>{{0.99f, 0.165f, 0.108f},
                                   {1.2f, 0.155f, 0.1f},
                                   {1.42f, 0.18f, 0.105f},
                                   {1.52f, 0.08f, 0.06f}}
            : std::vector<Section>{{0.99f, 0.165f, 0.108f}, {1.08f, 0.155f, 0.1f},  {1.18f, 0.152f, 0.098f},
                                   {1.28f, 0.165f, 0.105f}, {1.37f, 0.178f, 0.11f}, {1.44f, 0.18f, 0.1f},
                                   {1.49f, 0.15f, 0.08f},   {1.52f, 0.07f, 0.055f}};
    // The bands join without a jump, since each blend starts on the bone the band below ends with.
    // At y = 1.08 the spine gets 0.02 / 0.12, about 0.17, and the hips the rest; at 1.28 the chest
    // gets 0.1 / 0.16 = 0.625.
    auto torsoWeights = [](float y) {
        if (y < 1.06f) return Weigh({{Hips, 1}});
        if (y < 1.18f) return Blend(Hips, Spine, (y - 1.06f) / 0.12f);
        if (y < 1.34f) return Blend(Spine, Chest, (y - 1.18f) / 0.16f);
        return Weigh({{Chest, 1}});
    };
    std::vector<Builder::Ring> rings;
    for (const Section& s : shirt)
        rings.push_back({{0, s.Y, 0}, s.HalfWidth, s.HalfDepth, torsoWeights(s.Y)});
    // The bottom stays open because the seat of the trousers rises to 1.03, overlapping the
    // shirt's lower edge at 0.99.
    b.Tube(rings, X, Z, sides, 1.0f, Region::Shirt, false, true);

    // Trousers: the seat, then both legs.
    constexpr float trousers = 0.72f; // darker than the shirt, in the same colour
    rings = far ? std::vector<Builder::Ring>{{{0, 0.88f, 0}, 0.12f, 0.085f, Weigh({{Hips, 1}})},
                                             {{0, 1.03f, 0}, 0.162f, 0.104f, Weigh({{Hips, 1}})}}
                : std::vector<Builder::Ring>{{{0, 0.88f, 0}, 0.12f, 0.085f, Weigh({{Hips, 1}})},
                                             {{0, 0.95f, 0}, 0.16f, 0.1f, Weigh({{Hips, 1}})},
                                             {{0, 1.03f, 0}, 0.162f, 0.104f, Weigh({{Hips, 1}})}};
    // Only the lower end is capped, between the legs; the upper end lies in the shirt's overlap.
    b.Tube(rings, X, Z, sides, trousers, Region::Trousers, true, false);
    const int legSides = far ? 6 : 10;
    for (int side = 0; side < 2; ++side) {
        const int upper = side == 0 ? UpperLegL : UpperLegR;
        const int lower = upper + 1, foot = upper + 2;
        const Vec3 hip = Joint(sk, upper), knee = Joint(sk, lower), ankle = Joint(sk, foot);
        if (far) {
            // Thigh and shin are separate tubes whose knee rings have the same place, size and
            // half-and-half weights, so they move as one and no gap opens when the knee bends. The
            // detailed legs below keep the same rule.
            b.Tube({{hip, 0.085f, 0.085f, Blend(Hips, upper, 0.8f)},
                    {knee, 0.06f, 0.06f, Blend(upper, lower, 0.5f)}},
                   X, Z, legSides, trousers, Region::Trousers, false, false);
            b.Tube({{knee, 0.06f, 0.06f, Blend(upper, lower, 0.5f)},
                    {ankle + Vec3(0, 0.02f, 0), 0.045f, 0.045f, Blend(lower, foot, 0.3f)}},
                   X, Z, legSides, trousers, Region::Trousers, false, false);
            continue;
        }
        auto along = [](Vec3 a, Vec3 c, float t) { return a + (c - a) * t; };
        // The top ring keeps a fifth of its weight on the hips, which softens the crease where the
        // leg leaves the seat.
        b.Tube({{hip, 0.085f, 0.085f, Blend(Hips, upper, 0.8f)},
                {along(hip, knee, 0.35f), 0.08f, 0.078f, Weigh({{upper, 1}})},
                {along(hip, knee, 0.75f), 0.066f, 0.064f, Weigh({{upper, 1}})},
                {knee, 0.06f, 0.06f, Blend(upper, lower, 0.5f)}},
               X, Z, legSides, trousers, Region::Trousers, false, false);
        // The last ring sits 0.02 above the ankle and follows the foot by 0.3, so the hem gives a
        // little when the foot turns.
        b.Tube({{knee, 0.06f, 0.06f, Blend(upper, lower, 0.5f)},
                {along(knee, ankle, 0.3f), 0.058f, 0.062f, Weigh({{lower, 1}})},
                {along(knee, ankle, 0.7f), 0.048f, 0.05f, Weigh({{lower, 1}})},
                {ankle + Vec3(0, 0.02f, 0), 0.045f, 0.045f, Blend(lower, foot, 0.3f)}},
               X, Z, legSides, trousers, Region::Trousers, false, false);
    }
    // Sleeves to the elbow.
    for (int side = 0; side < 2; ++side) {
        const int shoulder = side == 0 ? ShoulderL : ShoulderR;
        const int upper = shoulder + 1, lower = shoulder + 2;
        // The sleeve starts 0.02 above the arm joint, and its cap closes the top of the shoulder.
        const Vec3 top = Joint(sk, upper) + Vec3(0, 0.02f, 0), elbow = Joint(sk, lower);
        std::vector<Builder::Ring> sleeve{{top, 0.058f, 0.058f, Blend(shoulder, upper, 0.7f)}};
        if (!far) sleeve.push_back({top + (elbow - top) * 0.5f, 0.052f, 0.052f, Weigh({{upper, 1}})});
        // The cuff is wider than the forearm's first ring, 0.046 against 0.042, and both use the
        // same place and weights, so the skin stays inside the sleeve as the elbow bends.
        sleeve.push_back({elbow, 0.046f, 0.046f, Blend(upper, lower, 0.5f)});
        b.Tube(sleeve, X, Z, far ? 5 : 8, 1.0f, Region::Shirt, true, false);
    }
    Finish(sk, parts);
    return parts;
}

// The neck tube needs no caps: its lower end at 1.47 is inside the shirt, which closes at 1.52,
// and its upper end at 1.70 is inside the head.
BodyMeshParts BuildFlesh(const engine::Skeleton& sk, bool far) {
    BodyMeshParts parts = Start();
    Builder b(parts);
    // Neck into the head.
    b.Tube({{{0, 1.47f, 0}, 0.048f, 0.05f, Blend(Chest, Neck, 0.6f)},
            {{0, 1.70f, 0.005f}, 0.045f, 0.048f, Blend(Neck, Head, 0.5f)}},
           X, Z, far ? 6 : 8, 1.0f, Region::Skin, false, false);
    // Head and the hair over its top and back: low over the neck behind, high on the forehead.
    const Vec3 headCentre{0, 1.735f, 0.01f};
    const Weights head = Weigh({{Head, 1}});
    // A reach of pi at every azimuth takes Dome's closed path, giving a whole ellipsoid.
    b.Dome(
        headCentre, {0.088f, 0.1f, 0.1f}, far ? 6 : 12, far ? 4 : 9, [](float) { return Pi; }, head, 1.0f,
        Region::Skin);
    auto hairline = [](float az) {
        const float back = 0.5f - 0.5f * std::cos(az); // 0 at the face, 1 behind
        const float side = std::abs(std::sin(az));
        // Degrees down from the crown: 62 at the face, 62 + 25 + 9 = 96 at the sides and 112
        // behind. The side term fades towards the back so it does not lower the hair there twice.
        return (62.0f + 50.0f * back + 18.0f * side * (1 - back)) * Pi / 180.0f;
    };
    // The shell is wider and deeper than the head and raised by 0.004, which keeps it off the
    // skin. Its reach stays below pi, so Dome leaves the rim open.
    b.Dome(headCentre + Vec3(0, 0.004f, -0.004f), {0.095f, 0.1f, 0.106f}, far ? 6 : 12, far ? 2 : 5, hairline,
           head, 1.0f, Region::Hair);
    // Forearms and hands (the far mesh makes them one tube).
    for (int side = 0; side < 2; ++side) {
        const float sx = side == 0 ? -1.0f : 1.0f;
        const int upper = side == 0 ? UpperArmL : UpperArmR;
        const int lower = upper + 1, hand = upper + 2;
        const Vec3 elbow = Joint(sk, lower), wrist = Joint(sk, hand);
        const Vec3 tip = wrist + Vec3(sx * 0.02f, -0.17f, 0.01f);
        if (far) {
            b.Tube({{elbow, 0.042f, 0.042f, Blend(upper, lower, 0.5f)},
                    {wrist, 0.03f, 0.038f, Blend(lower, hand, 0.5f)},
                    {tip, 0.02f, 0.03f, Weigh({{hand, 1}})}},
                   X, Z, 5, 1.0f, Region::Skin, false, true);
            continue;
        }
        b.Tube({{elbow, 0.042f, 0.042f, Blend(upper, lower, 0.5f)},
                {elbow + (wrist - elbow) * 0.35f, 0.04f, 0.04f, Weigh({{lower, 1}})},
                {elbow + (wrist - elbow) * 0.75f, 0.034f, 0.034f, Weigh({{lower, 1}})},
                {wrist, 0.03f, 0.032f, Blend(lower, hand, 0.4f)}},
               X, Z, 8, 1.0f, Region::Skin, false, false);
        // The hand starts 0.01 above the wrist to overlap the open end of the forearm. It is thin
        // along X and broad along Z, so the palm faces the hip, and it follows the hand bone
        // alone.
        b.Tube({{wrist + Vec3(0, 0.01f, 0), 0.022f, 0.038f, Weigh({{hand, 1}})},
                {wrist + (tip - wrist) * 0.5f, 0.022f, 0.046f, Weigh({{hand, 1}})},
                {tip, 0.016f, 0.032f, Weigh({{hand, 1}})}},
               X, Z, 6, 1.0f, Region::Skin, false, true);
    }
    // Shoes from heel to toe, low at the toe.
    for (int side = 0; side < 2; ++side) {
        const int foot = side == 0 ? FootL : FootR;
        const Vec3 ankle = Joint(sk, foot);
        const Weights w = Weigh({{foot, 1}});
        // Heights are measured from the ground, not from the ankle. With RadiusW equal to
        // halfHeight the ring's lowest point is 0.002 up; the detailed toe, 0.028 against 0.026,
        // lifts to 0.004. Six-sided far rings have no corner straight down, so they end a little
        // higher.
        auto at = [&](float z, float halfHeight) { return Vec3(ankle.x, halfHeight + 0.002f, z); };
        std::vector<Builder::Ring> shoe =
            far ? std::vector<Builder::Ring>{{at(-0.06f, 0.055f), 0.045f, 0.055f, w},
                                             {at(0.06f, 0.05f), 0.05f, 0.05f, w},
                                             {at(0.19f, 0.03f), 0.04f, 0.03f, w}}
                : std::vector<Builder::Ring>{{at(-0.06f, 0.055f), 0.042f, 0.055f, w},
                                             {at(-0.03f, 0.058f), 0.047f, 0.058f, w},
                                             {at(0.06f, 0.048f), 0.052f, 0.048f, w},
                                             {at(0.15f, 0.035f), 0.048f, 0.035f, w},
                                             {at(0.19f, 0.028f), 0.036f, 0.026f, w}};
        b.Tube(shoe, X, Y, far ? 6 : 8, 1.0f, Region::Shoes, true, true);
    }
    Finish(sk, parts);
    return parts;
}

} // namespace content::bodies
