// The six rifles of the catalogue and the bullet, modelled by code. Every rifle shares one frame of
// reference: the pistol grip at the origin, the bore along +Z at BoreY, the butt behind at negative z.
// Each part is one mesh with its finishes in the vertex colours (and, for wood, texture coordinates
// into the grain), drawn with a lit white material of its own, so the weapons screen can tint one
// part without touching the others.
#include "content/rifles/Rifles.h"

#include "content/rifles/RifleGeometry.h"
#include "engine/geometry/MeshRenderer.h"

#include <array>
#include <cmath>
#include <map>

namespace content::rifles {
namespace {

using namespace geometry;

// The order here has to match the strings in PartNames(): MakeRifleModel pairs mesh p with name p
// by index alone, so a part inserted in one list and not the other would put meshes under the
// wrong names. PartCount stays last because it sizes the arrays in Parts.
enum Part { Muzzle, Ammo, Body, Grip, Scope, Clip, PartCount };

// Finishes.
const Finish Blued{{0.15f, 0.16f, 0.18f}, 0.04f, 1.2f};
const Finish Steel{{0.52f, 0.53f, 0.55f}, 0.04f, 0.9f};
const Finish Black{{0.095f, 0.098f, 0.105f}, 0.05f, 1.3f};
const Finish Parkerized{{0.17f, 0.175f, 0.185f}, 0.05f, 0.6f};
const Finish Matte{{0.11f, 0.11f, 0.115f}, 0.08f, 0.25f};
const Finish Rubber{{0.05f, 0.05f, 0.052f}, 0.08f, 0.1f};
// Near-black and used for openings that are not cut at all: ports, vents, slots and flutes are
// thin boxes in this finish laid just proud of a solid surface.
const Finish Hole{{0.015f, 0.015f, 0.017f}, 0.0f, 0.0f};
// The last flag is set on the two woods alone; the other finishes leave it at its default.
const Finish Wood{{0.47f, 0.23f, 0.12f}, 0.08f, 0.35f, true};
const Finish DarkWood{{0.26f, 0.13f, 0.07f}, 0.08f, 0.25f, true};
const Finish ScoutGrey{{0.37f, 0.38f, 0.39f}, 0.07f, 0.2f};
const Finish M24Green{{0.17f, 0.22f, 0.15f}, 0.22f, 0.2f};
const Finish Olive{{0.25f, 0.27f, 0.18f}, 0.06f, 0.3f};
const Finish Tan{{0.55f, 0.47f, 0.35f}, 0.07f, 0.25f};
const Finish Brass{{0.68f, 0.50f, 0.22f}, 0.04f, 0.6f};
const Finish Copper{{0.62f, 0.32f, 0.18f}, 0.04f, 0.6f};
const Finish Glass{{0.07f, 0.20f, 0.30f}, 0.03f, 2.5f};
const Finish RedGlass{{0.30f, 0.09f, 0.16f}, 0.03f, 2.0f};

// Much of the geometry is written in absolute heights that already assume this value, such as the
// receiver outlines passed to Extrude. Changing it moves barrels, muzzle devices and bolts but
// leaves those outlines where they are.
constexpr float BoreY = 0.055f;

// One mesh and one builder per part, filled by a rifle function. Builders is declared after
// Meshes, so it is destroyed first and no builder outlives the mesh it was made on.
struct Parts {
    std::array<std::shared_ptr<engine::Mesh>, PartCount> Meshes;
    std::array<std::unique_ptr<Builder>, PartCount> Builders;
    Parts() {
        for (int p = 0; p < PartCount; ++p) {
            // Each mesh lives on the heap under shared ownership, so the reference given to its
            // builder stays valid, and the mesh can be handed out after this object is gone.
            Meshes[static_cast<std::size_t>(p)] = std::make_shared<engine::Mesh>();
            Builders[static_cast<std::size_t>(p)] = std::make_unique<Builder>(*Meshes[static_cast<std::size_t>(p)]);
        }
    }
    // The index is not checked, so PartCount itself must not be passed.
    Builder& operator[](Part p) { return *Builders[static_cast<std::size_t>(p)]; }
};

// Shapes shared by several rifles.

// A round along `axis` from `base`, `length` long: brass case with rim and shoulder, copper bullet.
void Round(Builder& b, Vec3 base, Vec3 axis, float length, int sides = 12, float fat = 1, bool detailed = true) {
    // Lathe points are pairs of radius and distance along the axis. Here distances are fractions
    // of the length, while radii are also multiplied by `fat`, so a round can be shortened and
    // keep its calibre. With length 0.1 and fat 1 the widest radius is 0.013.
    const float L = length, w = fat;
    // The reference direction must not be parallel to the axis, or the lathe would have no
    // sideways direction to start from. A round along +Z takes Y; an upright one, as in the M24's
    // holder, has y = 1 and takes X. The 0.9 test expects a unit axis.
    const Vec3 ref = std::abs(axis.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    // The simple form drops the groove above the rim and most of the points in the bullet's curve.
    // The rounds mounted on rifles use it; BulletMesh takes the detailed one.
    if (!detailed) {
        b.Lathe(base, axis, ref,
                {{0, 0}, {0.13f * L * w, 0}, {0.12f * L * w, 0.47f * L}, {0.075f * L * w, 0.56f * L}, {0.075f * L * w, 0.64f * L}},
                sides, Brass);
        // The bullet starts at 0.62 of the length, inside the case neck that ends at 0.64, and is
        // slightly thinner than it (0.074 against 0.075). The overlap closes the joint without the
        // two surfaces coinciding.
        b.Lathe(base, axis, ref, {{0.074f * L * w, 0.62f * L}, {0.06f * L * w, 0.80f * L}, {0.03f * L * w, 0.93f * L}, {0, L}},
                sides, Copper, 60);
        return;
    }
    b.Lathe(base, axis, ref,
            {{0, 0},
             {0.125f * L * w, 0},
             {0.13f * L * w, 0.01f * L},
             {0.13f * L * w, 0.03f * L},
             {0.105f * L * w, 0.04f * L},
             {0.105f * L * w, 0.055f * L},
             {0.125f * L * w, 0.07f * L},
             {0.12f * L * w, 0.47f * L},
             {0.085f * L * w, 0.54f * L},
             {0.075f * L * w, 0.56f * L},
             {0.075f * L * w, 0.64f * L}},
            sides, Brass);
    // The radius shrinks faster and faster towards the tip and ends at 0 exactly at `length`,
    // which closes the nose.
    b.Lathe(base, axis, ref,
            {{0.074f * L * w, 0.62f * L},
             {0.074f * L * w, 0.70f * L},
             {0.068f * L * w, 0.77f * L},
             {0.055f * L * w, 0.85f * L},
             {0.036f * L * w, 0.925f * L},
             {0.022f * L * w, 0.968f * L},
             {0.010f * L * w, 0.992f * L},
             {0, L}},
            sides, Copper, 60);
}

// The barrel from z0 to z1, tapering, with its bore showing at the end.
void Barrel(Builder& b, float z0, float z1, float r0, float r1, const Finish& f, int sides = 18) {
    // The profile starts on the axis to close the rear, tapers from r0 to r1, bevels the last
    // 0.004, then turns back inward to form a blind recess 0.03 deep with 0.38 of the muzzle
    // radius. With r1 = 0.0095 the bore shows a radius of about 0.0036. The barrel must be longer
    // than 0.03 for the recess to fit inside.
    b.Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
            {{0, z0}, {r0, z0}, {r1, z1 - 0.004f}, {r1 - 0.002f, z1}, {r1 * 0.38f, z1}, {r1 * 0.38f, z1 - 0.03f},
             {0, z1 - 0.03f}},
            sides, f, 30);
}

// Dark flutes along a barrel: thin strips just proud of its surface.
void Flutes(Builder& b, float z0, float z1, float radius, int count) {
    for (int k = 0; k < count; ++k) {
        // The half step turns the pattern so that no flute lies at angle 0, straight out to the
        // right. With six flutes they fall at 30, 90, 150 degrees and so on, which puts one on
        // top.
        const float a = 2 * Pi * (static_cast<float>(k) + 0.5f) / static_cast<float>(count);
        // The local frame has X pointing outward from the bore, Y along the circumference and Z
        // along the barrel. The same box in local coordinates therefore lands on the surface at
        // whatever angle is set.
        b.place.Origin = {0, BoreY, 0};
        b.place.X = {std::cos(a), std::sin(a), 0};
        b.place.Y = {-std::sin(a), std::cos(a), 0};
        b.place.Z = {0, 0, 1};
        // The strip is sunk 0.002 into the barrel and rises 0.0004 above `radius`, so it does not
        // share a surface with it. It stays straight while the barrel tapers, so `radius` has to
        // suit the whole span from z0 to z1.
        b.Box({radius - 0.002f, -0.0022f, z0}, {radius + 0.0004f, 0.0022f, z1}, 0, Hole);
    }
    // The builder is shared by later calls for the same part. Without this reset the shapes that
    // follow would be laid out in the frame of the last flute.
    b.place = {};
}

// Slots or ports around a muzzle device: `count` around, dark, from z0 to z1 at the given radius.
void Ports(Builder& b, float z0, float z1, float radius, int count, float width, float offsetDegrees = 0) {
    for (int k = 0; k < count; ++k) {
        // Angles start at +X, the rifle's right, and turn towards the top. Unlike Flutes there is
        // no half step: a count of 2 gives right and left, 5 with an offset of 90 puts the first
        // port on top, and 4 with an offset of 45 gives the diagonals.
        const float a = 2 * Pi * static_cast<float>(k) / static_cast<float>(count) + offsetDegrees * Pi / 180;
        b.place.Origin = {0, BoreY, 0};
        b.place.X = {std::cos(a), std::sin(a), 0};
        b.place.Y = {-std::sin(a), std::cos(a), 0};
        b.place.Z = {0, 0, 1};
        b.Box({radius - 0.003f, -width * 0.5f, z0}, {radius + 0.0006f, width * 0.5f, z1}, 0, Hole);
    }
    // Back to the plain frame, for the same reason as in Flutes: the caller goes on using this
    // builder in rifle coordinates.
    b.place = {};
}

// The pistol grip around the origin, raked back, with finger grooves.
void PistolGrip(Builder& b, const Finish& f, float halfWidth = 0.016f, float rake = 1) {
    // Outline points for Extrude are (z, y) in the default frame, and the two numbers after them
    // are the extent in x. A Vec2's x is therefore the position along the rifle.
    std::vector<Vec2> p{{0.034f, 0.022f},  {0.026f, -0.008f}, {0.022f, -0.022f}, {0.024f, -0.033f},
                        {0.016f, -0.047f}, {0.016f, -0.060f}, {0.008f, -0.073f}, {0.008f, -0.086f},
                        {0.002f, -0.100f}, {-0.006f, -0.114f}, {-0.032f, -0.122f}, {-0.056f, -0.118f},
                        {-0.064f, -0.104f}, {-0.058f, -0.070f}, {-0.048f, -0.030f}, {-0.040f, 0.000f},
                        {-0.036f, 0.022f}};
    // A shear that shifts each point in proportion to its height. A rake of 1 changes nothing; a
    // smaller one brings the bottom forward and makes the grip more upright. At 0.65 the point at
    // y = -0.122 moves by -0.35 * -0.122 * 0.5, about 0.021 forward, while points above y = 0 move
    // slightly back.
    for (Vec2& v : p)
        v.x += (rake - 1) * v.y * 0.5f;
    b.Extrude(p, -halfWidth, halfWidth, 0.006f, f, 40, 2);
}

// The trigger guard in front of the grip, and the trigger.
void TriggerGuard(Builder& b, const Finish& guard, float z0 = 0.028f, float z1 = 0.118f, float bottom = -0.042f) {
    // The guard is one bent strip of this thickness. Its outline runs forward along the outside,
    // up the front to y = 0.022, then returns along the inside. It is open at the rear and the
    // top, where the grip and the receiver or stock close the loop.
    const float t = 0.008f;
    b.Extrude({{z0, bottom},
               {z1 - 0.02f, bottom},
               {z1 - 0.004f, bottom + 0.012f},
               {z1, bottom + 0.03f},
               {z1, 0.022f},
               {z1 - t, 0.022f},
               {z1 - t, bottom + 0.03f},
               {z1 - t - 0.004f, bottom + t + 0.006f},
               {z1 - 0.022f, bottom + t},
               {z0, bottom + t}},
              -0.006f, 0.006f, 0.002f, guard, 30);
    // The trigger hangs just ahead of the middle of the guard; the defaults give 0.077. Its
    // heights are fixed and its tip reaches y = -0.021, so `bottom` plus the strip's thickness
    // must stay below that. The default leaves a gap of 0.013, and the Barrett's lower guard only
    // widens it.
    const float tz = (z0 + z1) * 0.5f + 0.004f;
    b.Extrude({{tz, 0.022f},
               {tz - 0.006f, 0.004f},
               {tz - 0.006f, -0.010f},
               {tz - 0.001f, -0.021f},
               {tz + 0.004f, -0.018f},
               {tz + 0.001f, -0.006f},
               {tz + 0.005f, 0.022f}},
              -0.003f, 0.003f, 0.001f, Steel, 40);
}

// A flat-topped rail with its cross slots from z0 to z1, its top at `top`.
void Rail(Builder& b, float z0, float z1, float top, const Finish& f, float halfWidth = 0.011f) {
    // The foot is narrower than the toothed strip above it, which gives the rail its overhanging
    // edges. It reaches down to top - 0.012; on the Steyr that is 0.077, exactly the top of the
    // round receiver.
    b.Box({-halfWidth * 0.8f, top - 0.012f, z0}, {halfWidth * 0.8f, top - 0.004f, z1}, 0.001f, f);
    // The outline goes forward along the underside from z0 to z1, and the teeth then come back
    // from z1 towards z0, so the points form one closed loop. Adding the teeth in the other
    // direction would make it cross itself.
    std::vector<Vec2> comb{{z0, top - 0.004f}, {z1, top - 0.004f}};
    const float pitch = 0.014f, slot = 0.006f;
    std::vector<Vec2> teeth;
    // Each pass adds a tooth 0.008 long and a slot 0.006 long, working backward. A tooth is added
    // only if its rear end stays more than 0.002 in front of z0. From -0.055 to 0.16 the first
    // tooth starts at 0.157 and 15 fit.
    for (float z = z1 - 0.003f; z - pitch + slot > z0 + 0.002f; z -= pitch) {
        teeth.push_back({z, top});
        teeth.push_back({z - pitch + slot, top});
        // The slot floor lies 0.003 below the top and the strip's underside 0.004 below it, so a
        // web 0.001 thick joins the teeth.
        teeth.push_back({z - pitch + slot, top - 0.003f});
        teeth.push_back({z - pitch, top - 0.003f});
    }
    comb.insert(comb.end(), teeth.begin(), teeth.end());
    b.Extrude(comb, -halfWidth, halfWidth, 0, f);
}

// Measurements for TelescopicSight. Each rifle overrides what differs and keeps the rest;
// PlainRifle sets no more than the height and the ring base. Positions along the rifle are z
// values in rifle coordinates, not offsets from the scope.
struct ScopeLook {
    float Y = 0.15f;      // height of the scope's axis
    float Eye = -0.12f;   // rear end
    float Front = 0.22f;  // objective end
    float Tube = 0.0127f; // tube radius
    // Outer radius of the eyepiece; the lens and its rim are fractions of it.
    float Ocular = 0.019f;
    float Objective = 0.024f;
    float Turret = 1;      // size of the turrets
    // A height that has to agree with the top of the rail or base built separately in the Body
    // part, since nothing links the two. It must lie below the tube.
    float RingBase = 0.09f; // what the rings stand on
    // The z centres of the two rings.
    float Ring0 = -0.02f, Ring1 = 0.11f;
    // The Dragunov switches these off and builds a rubber eyecup behind the eyepiece instead.
    bool Caps = true;
    bool SideFocus = false;
    bool GoldRing = false; // the maker's ring behind the eyepiece
    // Borrowed pointers to finishes, not owned. Those used here are constants of this file, so
    // they outlast the call.
    const Finish* Body = &Black;
    const Finish* Lens = &Glass;
};

// A telescopic sight: eyepiece, power ring, turrets, objective bell, tinted glass at both ends, rings
// and lens caps.
void TelescopicSight(Builder& b, const ScopeLook& s) {
    const Vec3 o{0, s.Y, 0}, z{0, 0, 1}, up{0, 1, 0};
    // The eyepiece section takes a fixed 0.135 behind the tube and the bell a fixed 0.10 in front,
    // so Front - Eye must exceed 0.235 or the profile doubles back. The defaults span 0.34 and
    // leave a straight tube from 0.015 to 0.12.
    const float e = s.Eye, f = s.Front, t = s.Tube, oc = s.Ocular, ob = s.Objective;
    const int sides = 18;
    // The profile begins inside the eyepiece rim, runs along the outside and ends inside the
    // objective rim. Both ends stay open here, and the two lenses below fill them.
    b.Lathe(o, z, up,
            {{oc * 0.78f, e + 0.010f},
             {oc * 0.78f, e},
             {oc, e},
             {oc, e + 0.055f},
             {t * 1.28f, e + 0.085f},
             {t * 1.32f, e + 0.090f},
             {t * 1.32f, e + 0.122f},
             {t, e + 0.135f},
             {t, f - 0.10f},
             {ob * 0.98f, f - 0.045f},
             {ob, f - 0.040f},
             {ob, f},
             {ob * 0.86f, f},
             {ob * 0.86f, f - 0.010f}},
            sides, *s.Body, 28);
    // The band is a hair wider than the eyepiece and lies within its straight section, which ends
    // at Eye + 0.055. Further forward the eyepiece narrows and the band would float.
    if (s.GoldRing)
        b.Lathe(o, z, up, {{oc * 1.005f, e + 0.047f}, {oc * 1.005f, e + 0.052f}}, sides, Brass);
    // Glass: the objective slightly domed and the eyepiece, set back in their rims.
    b.Lathe(o, z, up, {{ob * 0.87f, f - 0.010f}, {0, f - 0.005f}}, sides, *s.Lens, 60);
    // The points run from centre to rim, like the rear face in Barrel, because this lens looks
    // backward; the objective runs from rim to centre like a front face. Both lenses are slightly
    // wider than the opening, so no gap shows at the edge.
    b.Lathe(o, z, up, {{0, e + 0.004f}, {oc * 0.79f, e + 0.009f}}, sides, *s.Lens, 60);
    // Elevation turret on top, windage on the right, focus on the left for the larger scopes.
    const float mid = (e + 0.135f + f - 0.10f) * 0.5f, tr = 0.012f * s.Turret, th = 0.022f * s.Turret;
    // The turret base starts half a tube radius from the axis, inside the tube, so the curved
    // surface leaves no gap under it. It stands at `mid`, the middle of the straight section.
    b.Cylinder({0, s.Y + t * 0.5f, mid}, {0, s.Y + t + th * 0.45f, mid}, tr * 1.15f, 14, *s.Body);
    // The cap starts at 0.40 of the turret height, below the top of the base at 0.45, and so
    // overlaps it. It ends at 1.02 of that height above the tube, about 0.022 with the default
    // size.
    b.Lathe({0, s.Y + t + th * 0.40f, mid}, up, {0, 0, 1},
            {{tr, 0}, {tr, th * 0.55f}, {tr * 0.9f, th * 0.62f}, {0, th * 0.62f}}, 14, Matte, 20);
    // The windage turret repeats the elevation turret along +X, shorter and a little narrower.
    b.Cylinder({t * 0.5f, s.Y, mid}, {t + th * 0.40f, s.Y, mid}, tr * 1.05f, 14, *s.Body);
    b.Lathe({t + th * 0.35f, s.Y, mid}, {1, 0, 0}, {0, 1, 0},
            {{tr * 0.9f, 0}, {tr * 0.9f, th * 0.45f}, {tr * 0.8f, th * 0.5f}, {0, th * 0.5f}}, 14, Matte, 20);
    // A third turret towards -X with a wide, thin wheel at its end. Its radius is 1.9 times the
    // turret's, about 0.026 at the AWM's size of 1.15.
    if (s.SideFocus) {
        b.Cylinder({-t * 0.5f, s.Y, mid}, {-(t + th * 0.45f), s.Y, mid}, tr * 1.05f, 14, *s.Body);
        b.Cylinder({-(t + th * 0.4f), s.Y, mid}, {-(t + th * 0.4f) - 0.006f, s.Y, mid}, tr * 1.9f, 18, Matte);
    }
    // Rings and their bases down to the rail.
    for (float rz : {s.Ring0, s.Ring1}) {
        // The sleeve wraps the tube with a wall 0.0045 thick and needs no inner face, as the tube
        // fills it.
        b.Lathe({0, s.Y, 0}, z, up, {{t, rz - 0.011f}, {t + 0.0045f, rz - 0.011f}, {t + 0.0045f, rz + 0.011f}, {t, rz + 0.011f}},
                16, Black);
        // The foot rises from RingBase to 0.6 of a tube radius below the axis. It therefore ends
        // inside the tube and joins it whatever the scope's height.
        b.Extrude({{rz - 0.013f, s.RingBase},
                   {rz + 0.013f, s.RingBase},
                   {rz + 0.011f, s.Y - t * 0.6f},
                   {rz - 0.011f, s.Y - t * 0.6f}},
                  -0.012f, 0.012f, 0.002f, Black);
        b.Cylinder({0.012f, s.RingBase + 0.008f, rz}, {0.02f, s.RingBase + 0.008f, rz}, 0.004f, 8, Steel);
        // Lugs on both sides at axis height. They stick out 0.008 from the tube, beyond the 0.0045
        // of the ring, so 0.0035 of each shows.
        b.Box({t, s.Y - 0.004f, rz - 0.006f}, {t + 0.008f, s.Y + 0.004f, rz + 0.006f}, 0, Black);
        b.Box({-t - 0.008f, s.Y - 0.004f, rz - 0.006f}, {-t, s.Y + 0.004f, rz + 0.006f}, 0, Black);
    }
    // The caps have to stay the last thing built: anything added below this line would be missing
    // from a scope without them.
    if (!s.Caps) return;
    // Flip caps, open: the objective's thrown back over the bell, the eyepiece's folded down under it.
    {
        const float a = 35 * Pi / 180;
        const Vec3 hinge{0, s.Y + ob + 0.003f, f + 0.004f};
        const Vec3 normal{0, std::cos(a), std::sin(a)};
        // The disc's centre lies 1.02 objective radii from the hinge, up by sin 35 and back by cos
        // 35, about 0.57 and 0.82 of that distance. `normal` is perpendicular to this direction,
        // so the disc lies flat along it. With a disc radius of 1.04, the hinge falls just within
        // its edge.
        const Vec3 centre = hinge + Vec3(0, std::sin(a), -std::cos(a)) * (ob * 1.02f);
        b.Cylinder(centre - normal * 0.003f, centre + normal * 0.003f, ob * 1.04f, 16, Matte);
        b.Box({-0.006f, hinge.y - 0.006f, f - 0.006f}, {0.006f, hinge.y + 0.002f, f + 0.008f}, 0.001f, Matte);
    }
    {
        const float a = 12 * Pi / 180;
        const Vec3 hinge{0, s.Y - oc - 0.004f, e - 0.004f};
        const Vec3 normal{0, std::cos(a), std::sin(a)};
        // The same construction from a hinge below the eyepiece: the direction is mostly forward
        // and a little down, so the open cap lies under the eyepiece at 12 degrees.
        const Vec3 centre = hinge + Vec3(0, -std::sin(a), std::cos(a)) * (oc * 1.02f);
        b.Cylinder(centre - normal * 0.0025f, centre + normal * 0.0025f, oc * 1.02f, 16, Matte);
        b.Box({-0.005f, hinge.y - 0.002f, e - 0.008f}, {0.005f, hinge.y + 0.006f, e + 0.004f}, 0.001f, Matte);
    }
}

// A bolt: the shroud at the receiver's rear, the body in the ejection port and the handle down to the
// right with its knob; a round in the port.
void Bolt(Builder& b, float zRear, float zHandle, float portZ0, float portZ1, float receiverHalf, float knob,
          bool tacticalKnob, float roundLength) {
    // zRear is the rear face of the receiver. The shroud sticks out 0.03 behind it and runs 0.004
    // inside, which hides its open front end.
    b.Lathe({0, BoreY + 0.006f, 0}, {0, 0, 1}, {0, 1, 0},
            {{0, zRear - 0.03f}, {0.010f, zRear - 0.03f}, {0.014f, zRear - 0.024f}, {0.014f, zRear + 0.004f}},
            16, Blued, 40);
    // Only a sliver of this cylinder is meant to be seen: its centre is 0.010 inside the
    // receiver's side and its radius is 0.0105, so it passes receiverHalf by 0.0005.
    b.Cylinder({receiverHalf - 0.010f, BoreY + 0.016f, portZ0}, {receiverHalf - 0.010f, BoreY + 0.016f, portZ0 + 0.02f},
               0.0105f, 14, Steel);
    const Vec3 root{receiverHalf - 0.002f, BoreY + 0.012f, zHandle};
    // The handle goes out, down and slightly back by a fixed offset, about 0.071 long on each
    // rifle that uses it. Since the offset is never zero, normalizing it below is well defined.
    const Vec3 tip = root + Vec3(0.055f, -0.040f, -0.022f);
    b.Cylinder(root, tip, 0.0048f, 10, Steel);
    b.Cylinder(root - Vec3(0.004f, 0, 0), root + Vec3(0.006f, 0, 0), 0.009f, 12, Steel);
    // The tactical knob is a cylinder in line with the handle, from 0.012 before the tip to 0.014
    // past it; the other is a ball centred on the tip. `knob` is the radius in both cases.
    if (tacticalKnob)
        b.Cylinder(tip - glm::normalize(tip - root) * 0.012f, tip + glm::normalize(tip - root) * 0.014f, knob, 14,
                   Black, 0.003f);
    else
        b.Sphere(tip, knob, 12, 6, Blued);
    // The round is cut to the port's length less 0.004, and the ratio passed as `fat` restores the
    // thickness of the full one. For the AWM, 0.072 is cut to 0.066 with a ratio of about 1.09, so
    // the case keeps the radius of a 0.072 round. The port must be longer than 0.004, or the
    // length would be zero or negative.
    Round(b, {receiverHalf - 0.004f, BoreY + 0.003f, portZ0 + 0.012f}, {0, 0, 1}, std::min(roundLength, portZ1 - portZ0 - 0.004f), 12,
          roundLength / std::min(roundLength, portZ1 - portZ0 - 0.004f), false);
}

// A box magazine from z0 to z1 below `top`, reaching `bottom`, leaning forward by `lean`, with a base
// plate and ribs.
void Magazine(Builder& b, float z0, float z1, float top, float bottom, float lean, float halfWidth,
              const Finish& f, const Finish& plate, float curve = 0) {
    std::vector<Vec2> p;
    // A straight magazine needs just its end points; a curved one is approximated by six segments.
    const int steps = curve > 0 ? 6 : 1;
    for (int k = 0; k <= steps; ++k) { // the front, from top to bottom
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        // `lean` shifts the outline in proportion to depth and `curve` with its square, so the
        // sides start almost straight and bend more towards the bottom.
        p.push_back({z1 + lean * t + curve * t * t, top + (bottom - top) * t});
    }
    for (int k = steps; k >= 0; --k) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        // The rear edge runs back up to close the outline and curves 1.3 times as much as the
        // front, which narrows the magazine downward. On the Dragunov the depth goes from 0.077 at
        // the top to 0.071 at the bottom.
        p.push_back({z0 + lean * t + curve * t * t * 1.3f, top + (bottom - top) * t});
    }
    b.Extrude(p, -halfWidth, halfWidth, 0.003f, f, 25);
    // The bottom corners again, from the formulas above at t = 1. A change to the outline has to
    // be repeated here, or the base plate slides off the magazine.
    const float bz0 = z0 + lean + curve * 1.3f, bz1 = z1 + lean + curve;
    b.Box({-halfWidth - 0.002f, bottom - 0.008f, std::min(bz0, bz1) - 0.004f},
          {halfWidth + 0.002f, bottom + 0.002f, std::max(bz0, bz1) + 0.004f}, 0.002f, plate);
    for (float s : {-1.0f, 1.0f}) { // a rib down each side
        const float zr = (z0 + z1) * 0.5f;
        // The ends are chosen per side so that x0 stays below x1. Simply multiplying by s would
        // swap them on the left.
        const float x0 = s > 0 ? halfWidth - 0.001f : -halfWidth - 0.002f, x1 = s > 0 ? halfWidth + 0.002f : -halfWidth + 0.001f;
        // The rib stops at 80 percent of the depth. It is straight even on a curved magazine, so
        // its lower end is moved by an approximation of the bend: 0.0224 for the Dragunov.
        b.Extrude({{zr - 0.006f, top - 0.01f},
                   {zr + 0.006f, top - 0.01f},
                   {zr + 0.006f + (lean + curve * 0.6f) * 0.8f, top + (bottom - top) * 0.8f},
                   {zr - 0.006f + (lean + curve * 0.6f) * 0.8f, top + (bottom - top) * 0.8f}},
                  x0, x1, 0, f);
    }
}

// Rifles.

void Dragunov(Parts& r) {
    // Muzzle: the long slim barrel, gas block, front sight and the slotted flash hider.
    Barrel(r[Muzzle], 0.24f, 0.885f, 0.0125f, 0.0095f, Blued);
    r[Muzzle].Cylinder({0, BoreY, 0.50f}, {0, BoreY, 0.54f}, 0.016f, 16, Blued, 0.002f);
    // The gas tube runs above the barrel and ends inside the z range of the gas block. Much of it
    // is hidden in the wooden hand guard built in the Grip part.
    r[Muzzle].Cylinder({0, BoreY + 0.022f, 0.24f}, {0, BoreY + 0.022f, 0.53f}, 0.0075f, 12, Blued);
    r[Muzzle].Box({-0.007f, BoreY, 0.79f}, {0.007f, BoreY + 0.024f, 0.815f}, 0.002f, Blued);
    r[Muzzle].Box({-0.0015f, BoreY + 0.024f, 0.80f}, {0.0015f, BoreY + 0.036f, 0.805f}, 0, Blued);
    r[Muzzle].Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
                    {{0.010f, 0.875f}, {0.0135f, 0.88f}, {0.0135f, 0.955f}, {0.0125f, 0.96f}, {0.008f, 0.96f},
                     {0.008f, 0.93f}},
                    18, Blued, 30);
    // Five slots, the first on top because of the 90 degree offset. They use the radius of the
    // flash hider's straight section and stay within its length.
    Ports(r[Muzzle], 0.895f, 0.95f, 0.0135f, 5, 0.0035f, 90);

    // Body: the receiver with its dust cover and the skeleton stock of laminated wood.
    Builder& b = r[Body];
    b.Extrude({{-0.08f, 0.020f}, {0.24f, 0.020f}, {0.24f, 0.076f}, {0.215f, 0.084f}, {-0.03f, 0.088f},
               {-0.07f, 0.082f}, {-0.08f, 0.070f}},
              -0.021f, 0.021f, 0.004f, Blued, 25);
    // Straddles the receiver's right face at x = 0.021, showing 0.0005 of dark surface.
    b.Box({0.0205f, 0.052f, 0.035f}, {0.0215f, 0.076f, 0.165f}, 0, Hole); // ejection port
    // The long safety lever on the right, the rear sight block on top.
    b.Extrude({{0.005f, 0.040f}, {0.125f, 0.046f}, {0.13f, 0.036f}, {0.03f, 0.030f}, {0.005f, 0.032f}}, 0.0205f, 0.0235f,
              0.001f, Blued);
    b.Box({-0.010f, 0.084f, 0.205f}, {0.010f, 0.094f, 0.235f}, 0.002f, Blued);
    // The openings of the stock are not holes in an outline. The upper arm, the butt and the lower
    // strut are separate solids that overlap at their ends and leave the space between them free.
    b.Extrude({{-0.08f, 0.078f}, {-0.08f, 0.036f}, {-0.36f, 0.012f}, {-0.40f, 0.016f}, {-0.40f, 0.052f},
               {-0.30f, 0.062f}, {-0.16f, 0.072f}},
              -0.017f, 0.017f, 0.007f, Wood, 30, 2);
    b.Extrude({{-0.435f, 0.064f}, {-0.372f, 0.062f}, {-0.362f, 0.030f}, {-0.36f, -0.10f}, {-0.368f, -0.150f},
               {-0.435f, -0.168f}},
              -0.020f, 0.020f, 0.008f, Wood, 30, 2);
    b.Extrude({{-0.372f, -0.150f}, {-0.05f, -0.122f}, {-0.045f, -0.094f}, {-0.362f, -0.112f}}, -0.016f, 0.016f,
              0.006f, Wood, 30, 2);
    // The cheek piece is wider than the arm under it, 0.021 against 0.017, and sinks into it, so
    // it covers the arm's upper edge.
    b.Extrude({{-0.34f, 0.052f}, {-0.15f, 0.072f}, {-0.15f, 0.094f}, {-0.17f, 0.100f}, {-0.32f, 0.086f},
               {-0.345f, 0.075f}},
              -0.021f, 0.021f, 0.007f, DarkWood, 35, 2);
    b.Extrude({{-0.452f, 0.066f}, {-0.434f, 0.066f}, {-0.434f, -0.170f}, {-0.452f, -0.166f}}, -0.021f, 0.021f,
              0.004f, Rubber);

    // Grip: the grip strut of the stock, the trigger guard, and the vented wooden hand guard.
    PistolGrip(r[Grip], Wood, 0.017f, 0.85f);
    TriggerGuard(r[Grip], Blued);
    r[Grip].Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
                  {{0.024f, 0.238f}, {0.030f, 0.255f}, {0.031f, 0.47f}, {0.026f, 0.495f}, {0.014f, 0.495f}}, 16,
                  Wood, 30);
    for (float s : {-1.0f, 1.0f})
        for (int k = 0; k < 3; ++k) {
            const float z = 0.30f + 0.05f * static_cast<float>(k);
            // The vents straddle the hand guard's surface. As in Magazine, the x limits are picked
            // by side to keep the smaller one first.
            r[Grip].Box({s > 0 ? 0.027f : -0.0315f, BoreY - 0.003f, z}, {s > 0 ? 0.0315f : -0.027f, BoreY + 0.009f, z + 0.028f},
                        0, Hole);
        }
    r[Grip].Cylinder({0, BoreY, 0.495f}, {0, BoreY, 0.51f}, 0.027f, 16, Blued, 0.002f);

    // Scope: the side-mounted sight with its long rubber eyecup.
    ScopeLook s;
    s.Y = 0.150f;
    s.Eye = -0.10f;
    s.Front = 0.17f;
    s.Tube = 0.0125f;
    s.Ocular = 0.017f;
    s.Objective = 0.020f;
    s.Turret = 0.85f;
    // Close to the top of the receiver, as this rifle has no rail built for the scope.
    s.RingBase = 0.086f;
    s.Ring0 = 0.0f;
    s.Ring1 = 0.09f;
    s.Caps = false;
    TelescopicSight(r[Scope], s);
    // The eyecup starts at z = -0.095, just inside the eyepiece whose rear end is at -0.10, and
    // widens behind it. The z values are absolute, so moving Eye means moving these too.
    r[Scope].Lathe({0, s.Y, 0}, {0, 0, 1}, {0, 1, 0},
                   {{0.013f, -0.095f}, {0.019f, -0.12f}, {0.024f, -0.16f}, {0.024f, -0.17f}, {0.018f, -0.17f},
                    {0.016f, -0.15f}},
                   20, Rubber, 40);
    r[Scope].Box({-0.032f, 0.030f, -0.01f}, {-0.022f, 0.135f, 0.10f}, 0.003f, Black);
    r[Scope].Cylinder({-0.036f, 0.09f, 0.045f}, {-0.031f, 0.09f, 0.045f}, 0.009f, 12, Steel, 0.001f);

    // Clip: the curved ten-round magazine.
    Magazine(r[Clip], 0.128f, 0.205f, 0.022f, -0.125f, 0.016f, 0.017f, Matte, Black, 0.02f);

    // Ammo: the charging handle, the bolt carrier in the port and a round on it.
    r[Ammo].Box({0.019f, 0.054f, 0.045f}, {0.0225f, 0.074f, 0.17f}, 0.001f, Steel);
    // The handle's rod and knob overlap by 0.006 in x. They belong to the Ammo part along with the
    // round, so tinting that part colours them as well.
    r[Ammo].Cylinder({0.021f, 0.063f, 0.15f}, {0.042f, 0.063f, 0.15f}, 0.0045f, 10, Steel);
    r[Ammo].Cylinder({0.036f, 0.063f, 0.15f}, {0.046f, 0.063f, 0.15f}, 0.0075f, 12, Blued, 0.002f);
    Round(r[Ammo], {0.008f, 0.080f, 0.06f}, {0, 0, 1}, 0.066f, 12, 1, false);
}

void SteyrScout(Parts& r) {
    // The barrel begins at 0.15, inside the receiver that ends at 0.165, so its rear face is
    // hidden.
    Barrel(r[Muzzle], 0.15f, 0.705f, 0.0125f, 0.0105f, Black);
    r[Muzzle].Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
                    {{0.010f, 0.69f}, {0.0145f, 0.695f}, {0.0155f, 0.70f}, {0.0155f, 0.765f}, {0.014f, 0.772f},
                     {0.006f, 0.772f}, {0.006f, 0.75f}},
                    18, Black, 30);
    Ports(r[Muzzle], 0.715f, 0.735f, 0.0155f, 6, 0.006f);
    Ports(r[Muzzle], 0.742f, 0.760f, 0.0155f, 6, 0.006f);
    // Folding iron sight at the muzzle.
    r[Muzzle].Box({-0.006f, BoreY + 0.008f, 0.64f}, {0.006f, BoreY + 0.022f, 0.66f}, 0.002f, Black);

    Builder& b = r[Body];
    // A rounded receiver with a rail and the grey one-piece stock with a spare magazine in its butt.
    b.Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
            {{0, -0.07f}, {0.019f, -0.07f}, {0.022f, -0.064f}, {0.022f, 0.16f}, {0.015f, 0.165f}, {0, 0.165f}}, 20,
            Black, 40);
    // The rail's top at BoreY + 0.034 is the same value given to the scope as RingBase below.
    // Change both together.
    Rail(b, -0.055f, 0.16f, BoreY + 0.034f, Black);
    b.Box({0.0205f, BoreY, 0.01f}, {0.0225f, BoreY + 0.014f, 0.09f}, 0, Hole);
    b.Extrude({{-0.05f, 0.050f}, {-0.20f, 0.056f}, {-0.31f, 0.062f}, {-0.335f, 0.064f}, {-0.345f, 0.056f},
               {-0.345f, -0.100f}, {-0.33f, -0.108f}, {-0.26f, -0.085f}, {-0.19f, -0.066f}, {-0.12f, -0.056f},
               {-0.07f, -0.050f}, {-0.05f, -0.02f}},
              -0.019f, 0.019f, 0.009f, ScoutGrey, 30, 2);
    // The spacer overlaps the stock by 0.001 in z and meets the rubber pad at -0.352.
    b.Extrude({{-0.352f, 0.064f}, {-0.344f, 0.064f}, {-0.344f, -0.106f}, {-0.352f, -0.106f}}, -0.019f, 0.019f,
              0.002f, Matte); // the spacer
    b.Extrude({{-0.372f, 0.066f}, {-0.352f, 0.066f}, {-0.352f, -0.108f}, {-0.372f, -0.106f}}, -0.020f, 0.020f,
              0.005f, Rubber);
    b.Box({-0.0215f, -0.07f, -0.30f}, {-0.0185f, 0.0f, -0.22f}, 0.001f, Matte); // the spare magazine's door
    b.Extrude({{-0.05f, 0.050f}, {0.16f, 0.040f}, {0.16f, 0.016f}, {-0.05f, -0.02f}}, -0.023f, 0.023f, 0.008f,
              ScoutGrey, 30, 2);

    // Grip: the grip and the slim forend with its folded bipod legs.
    PistolGrip(r[Grip], ScoutGrey, 0.017f, 0.8f);
    TriggerGuard(r[Grip], Matte, 0.03f, 0.115f);
    // This forend starts at z = 0.16 with the same two heights, 0.040 and 0.016, at which the
    // body's middle section ends, so the stock looks continuous although its halves are in
    // different parts.
    r[Grip].Extrude({{0.16f, 0.040f}, {0.47f, 0.042f}, {0.49f, 0.034f}, {0.49f, 0.014f}, {0.47f, 0.006f},
                     {0.22f, -0.008f}, {0.17f, -0.02f}, {0.16f, 0.016f}},
                    -0.023f, 0.023f, 0.009f, ScoutGrey, 30, 2);
    for (float s : {-1.0f, 1.0f})
        r[Grip].Box({s * 0.012f - 0.003f, -0.012f, 0.24f}, {s * 0.012f + 0.003f, -0.006f, 0.46f}, 0.001f, Black);
    r[Grip].Box({-0.010f, -0.015f, 0.45f}, {0.010f, 0.006f, 0.475f}, 0.002f, Black);

    // Scope: the forward-mounted long-eye-relief scout scope.
    ScopeLook s;
    s.Y = 0.128f;
    s.Eye = 0.08f;
    s.Front = 0.36f;
    s.Tube = 0.0115f;
    s.Ocular = 0.016f;
    s.Objective = 0.017f;
    s.Turret = 0.8f;
    s.RingBase = BoreY + 0.034f;
    s.Ring0 = 0.11f;
    s.Ring1 = 0.15f;
    s.Body = &Black;
    TelescopicSight(r[Scope], s);

    Magazine(r[Clip], 0.126f, 0.186f, 0.02f, -0.058f, 0.004f, 0.016f, Black, ScoutGrey);

    // zRear and receiverHalf repeat the receiver's rear end and radius from the lathe above. If
    // they differed, the bolt would float or sink into it.
    Bolt(r[Ammo], -0.07f, -0.045f, 0.015f, 0.08f, 0.022f, 0.010f, false, 0.06f);
}

void RemingtonM24(Parts& r) {
    Barrel(r[Muzzle], 0.16f, 0.84f, 0.0145f, 0.0125f, Black);
    r[Muzzle].Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
                    {{0.012f, 0.83f}, {0.0145f, 0.832f}, {0.0145f, 0.87f}, {0.0135f, 0.874f}, {0.005f, 0.874f},
                     {0.005f, 0.85f}},
                    18, Black, 30);
    // With a count of 2 and no offset, the ports face right and left.
    Ports(r[Muzzle], 0.845f, 0.865f, 0.0145f, 2, 0.012f);

    Builder& b = r[Body];
    // Round receiver, scope base, and the green buttstock with its spiderweb speckle.
    b.Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
            {{0, -0.06f}, {0.018f, -0.06f}, {0.021f, -0.054f}, {0.021f, 0.165f}, {0.017f, 0.17f}, {0, 0.17f}}, 20,
            Black, 40);
    // This base replaces a slotted rail. Its top at BoreY + 0.028 is the scope's RingBase.
    b.Box({-0.010f, BoreY + 0.018f, -0.045f}, {0.010f, BoreY + 0.028f, 0.15f}, 0.002f, Black);
    b.Box({0.0195f, BoreY + 0.000f, 0.01f}, {0.0218f, BoreY + 0.015f, 0.085f}, 0, Hole);
    b.Extrude({{-0.05f, 0.048f}, {-0.20f, 0.066f}, {-0.395f, 0.074f}, {-0.405f, 0.066f}, {-0.405f, -0.115f},
               {-0.39f, -0.125f}, {-0.25f, -0.085f}, {-0.11f, -0.045f}, {-0.06f, -0.03f}, {-0.04f, 0.02f}},
              -0.021f, 0.021f, 0.010f, M24Green, 28, 2);
    b.Extrude({{-0.425f, 0.076f}, {-0.404f, 0.074f}, {-0.404f, -0.125f}, {-0.425f, -0.13f}}, -0.022f, 0.022f,
              0.005f, Rubber);
    b.Cylinder({0, -0.085f, -0.33f}, {0, -0.110f, -0.33f}, 0.005f, 8, Steel);

    // Grip: the stock's wrist and its full forend, in the same green.
    Builder& g = r[Grip];
    // The smallest rake among the rifles, so the most upright grip; it merges into the stock's
    // wrist and the forend outline.
    PistolGrip(g, M24Green, 0.019f, 0.65f);
    TriggerGuard(g, Black, 0.03f, 0.11f);
    g.Extrude({{0.04f, 0.038f}, {0.56f, 0.042f}, {0.575f, 0.034f}, {0.575f, 0.012f}, {0.56f, 0.002f},
               {0.20f, -0.02f}, {0.13f, -0.024f}, {0.05f, -0.014f}, {0.025f, 0.0f}},
              -0.024f, 0.024f, 0.011f, M24Green, 28, 2);
    g.Box({-0.008f, -0.02f, 0.50f}, {0.008f, -0.004f, 0.52f}, 0.002f, Black);
    g.Cylinder({0, -0.02f, 0.51f}, {0, -0.03f, 0.51f}, 0.005f, 8, Steel);

    ScopeLook s;
    s.Y = 0.132f;
    s.Eye = -0.12f;
    s.Front = 0.23f;
    s.Tube = 0.0127f;
    s.Ocular = 0.019f;
    s.Objective = 0.023f;
    s.RingBase = BoreY + 0.028f;
    s.Ring0 = -0.02f;
    s.Ring1 = 0.12f;
    s.GoldRing = true;
    TelescopicSight(r[Scope], s);

    Magazine(r[Clip], 0.122f, 0.19f, 0.0f, -0.07f, 0.0f, 0.015f, Black, Steel);

    Bolt(r[Ammo], -0.06f, -0.040f, 0.015f, 0.085f, 0.021f, 0.0095f, false, 0.066f);
    // An ammunition holder on the left of the butt with five rounds.
    r[Ammo].Box({-0.0255f, -0.04f, -0.29f}, {-0.0205f, 0.03f, -0.19f}, 0.003f, Matte);
    // The rounds stand upright, 0.019 apart, from z = -0.282 to -0.206. A case is about 0.017
    // thick, so neighbours do not touch. Eight sides keep these small repeated shapes light.
    for (int k = 0; k < 5; ++k)
        Round(r[Ammo], {-0.027f, -0.035f, -0.282f + 0.019f * static_cast<float>(k)}, {0, 1, 0}, 0.066f, 8, 1, false);
}

void AccuracyAwm(Parts& r) {
    Barrel(r[Muzzle], 0.17f, 0.83f, 0.0145f, 0.012f, Black);
    Flutes(r[Muzzle], 0.50f, 0.78f, 0.0128f, 6);
    r[Muzzle].Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
                    {{0.012f, 0.82f}, {0.0185f, 0.824f}, {0.0195f, 0.83f}, {0.0195f, 0.895f}, {0.018f, 0.90f},
                     {0.007f, 0.90f}, {0.007f, 0.88f}},
                    20, Black, 30);
    // Three rows of right and left ports, each 0.012 long with 0.007 between them. The last ends
    // at 0.888, before the brake starts to narrow at 0.895.
    for (float z : {0.838f, 0.857f, 0.876f})
        Ports(r[Muzzle], z, z + 0.012f, 0.0195f, 2, 0.02f);

    Builder& b = r[Body];
    b.Extrude({{-0.07f, 0.024f}, {0.17f, 0.024f}, {0.17f, 0.080f}, {-0.06f, 0.086f}, {-0.07f, 0.078f}}, -0.022f,
              0.022f, 0.005f, Black, 25);
    Rail(b, -0.06f, 0.17f, BoreY + 0.043f, Black);
    b.Box({0.0215f, BoreY - 0.005f, 0.01f}, {0.0228f, BoreY + 0.016f, 0.085f}, 0, Hole);
    // The folding skeleton stock: hinge, comb with adjustable cheek piece, thumbhole and butt.
    b.Box({-0.024f, -0.01f, -0.10f}, {0.024f, 0.07f, -0.065f}, 0.005f, Black);
    b.Cylinder({0.024f, 0.03f, -0.082f}, {0.03f, 0.03f, -0.082f}, 0.008f, 12, Steel, 0.001f);
    // As on the Dragunov, the opening of the stock is the space left between separate overlapping
    // pieces: this arm, the butt, the lower strut and the piece hanging from the hinge block.
    b.Extrude({{-0.10f, 0.068f}, {-0.10f, 0.034f}, {-0.38f, 0.026f}, {-0.40f, 0.045f}, {-0.38f, 0.066f}}, -0.019f,
              0.019f, 0.007f, Olive, 30, 2);
    b.Extrude({{-0.35f, 0.070f}, {-0.15f, 0.072f}, {-0.15f, 0.094f}, {-0.17f, 0.102f}, {-0.34f, 0.098f},
               {-0.355f, 0.086f}},
              -0.020f, 0.020f, 0.007f, Olive, 35, 2);
    // Two posts join the arm to the cheek piece above it, bridging the gap that shows between
    // them.
    for (float z : {-0.31f, -0.19f})
        b.Cylinder({0, 0.06f, z}, {0, 0.075f, z}, 0.004f, 8, Steel);
    b.Extrude({{-0.40f, 0.065f}, {-0.375f, 0.06f}, {-0.37f, -0.02f}, {-0.38f, -0.14f}, {-0.41f, -0.15f},
               {-0.41f, 0.06f}},
              -0.020f, 0.020f, 0.007f, Olive, 30, 2);
    b.Extrude({{-0.38f, -0.14f}, {-0.10f, -0.10f}, {-0.06f, -0.11f}, {-0.06f, -0.085f}, {-0.37f, -0.105f}},
              -0.017f, 0.017f, 0.006f, Olive, 30, 2);
    b.Extrude({{-0.43f, 0.07f}, {-0.41f, 0.07f}, {-0.41f, -0.155f}, {-0.43f, -0.16f}}, -0.022f, 0.022f, 0.005f,
              Rubber);
    b.Extrude({{-0.10f, -0.01f}, {-0.065f, -0.01f}, {-0.06f, -0.09f}, {-0.10f, -0.10f}}, -0.017f, 0.017f, 0.005f,
              Black);

    Builder& g = r[Grip];
    PistolGrip(g, Olive, 0.017f, 0.9f);
    TriggerGuard(g, Black, 0.03f, 0.115f);
    // The chassis forend: flat olive sides with vents, a bipod stud under it.
    g.Extrude({{0.10f, 0.026f}, {0.17f, 0.026f}, {0.17f, 0.082f}, {0.46f, 0.080f}, {0.48f, 0.070f}, {0.48f, 0.020f},
               {0.46f, 0.008f}, {0.20f, 0.004f}, {0.17f, -0.012f}, {0.10f, -0.012f}},
              -0.026f, 0.026f, 0.008f, Olive, 30, 2);
    for (float s : {-1.0f, 1.0f})
        for (int k = 0; k < 4; ++k) {
            // Vents start at 0.22, 0.28, 0.34 and 0.40. Each is 0.04 long, so the last ends at
            // 0.44, short of the forend's sloping front.
            const float z = 0.22f + 0.06f * static_cast<float>(k);
            g.Box({s > 0 ? 0.0255f : -0.0275f, 0.04f, z}, {s > 0 ? 0.0275f : -0.0255f, 0.058f, z + 0.04f}, 0, Hole);
        }
    g.Box({-0.008f, -0.005f, 0.42f}, {0.008f, 0.008f, 0.45f}, 0.002f, Black);

    ScopeLook s;
    s.Y = 0.148f;
    s.Eye = -0.13f;
    s.Front = 0.25f;
    s.Tube = 0.0150f;
    s.Ocular = 0.021f;
    s.Objective = 0.027f;
    s.Turret = 1.15f;
    // Equal to the top of the rail above.
    s.RingBase = BoreY + 0.043f;
    s.Ring0 = -0.02f;
    s.Ring1 = 0.11f;
    s.SideFocus = true;
    TelescopicSight(r[Scope], s);

    Magazine(r[Clip], 0.126f, 0.20f, 0.02f, -0.085f, 0.006f, 0.017f, Black, Black);

    // The one rifle besides the CheyTac with the tactical knob. Its round is longer than the port
    // allows, so Bolt shortens it.
    Bolt(r[Ammo], -0.07f, -0.045f, 0.015f, 0.085f, 0.022f, 0.011f, true, 0.072f);
}

void BarrettM82(Parts& r) {
    // Muzzle: heavy fluted barrel and the big double-chamber brake.
    Barrel(r[Muzzle], 0.40f, 0.96f, 0.019f, 0.017f, Black, 20);
    Flutes(r[Muzzle], 0.45f, 0.91f, 0.018f, 8);
    Builder& m = r[Muzzle];
    // From here local X points up and local Y sideways, while Z stays along the bore. Extrude then
    // reads its points as (z, sideways) and gives the shape its height from the x range, which
    // suits an outline that is easiest to draw from above.
    m.place.Origin = {0, BoreY, 0};
    m.place.X = {0, 1, 0};
    m.place.Y = {1, 0, 0};
    // The brake seen from above: two arrow-shaped chambers, extruded through its height.
    for (float z0 : {0.952f, 1.012f}) {
        // Each chamber widens from 0.030 to 0.036 on either side and then closes in to 0.012. The
        // first ends at 1.004 and the second begins at 1.012, which leaves a gap where the central
        // tube shows.
        m.Extrude({{z0, -0.030f}, {z0 + 0.035f, -0.036f}, {z0 + 0.052f, -0.012f}, {z0 + 0.052f, 0.012f},
                   {z0 + 0.035f, 0.036f}, {z0, 0.030f}},
                  -0.022f, 0.022f, 0.004f, Black);
        // In this frame the second coordinate is sideways, so these two boxes are the vents on the
        // opposite flanks of the chamber.
        m.Box({-0.0224f, -0.037f, z0 + 0.012f}, {0.0224f, -0.030f, z0 + 0.032f}, 0, Hole);
        m.Box({-0.0224f, 0.030f, z0 + 0.012f}, {0.0224f, 0.037f, z0 + 0.032f}, 0, Hole);
    }
    // The tube below is given in rifle coordinates, so the turned frame has to end here.
    m.place = {};
    // Runs through both chambers and comes out at each end, joining them to each other and to the
    // barrel.
    m.Cylinder({0, BoreY, 0.942f}, {0, BoreY, 1.066f}, 0.0185f, 18, Black);

    Builder& b = r[Body];
    // Upper receiver: long and tall with the rail, its front holding the barrel.
    b.Extrude({{-0.40f, 0.030f}, {0.30f, 0.030f}, {0.40f, 0.036f}, {0.42f, 0.050f}, {0.42f, 0.090f}, {0.36f, 0.100f},
               {-0.35f, 0.108f}, {-0.40f, 0.098f}},
              -0.030f, 0.030f, 0.006f, Parkerized, 20);
    // Both sides get five holes, starting at z = 0.20 and 0.04 apart.
    for (int k = 0; k < 5; ++k) { // lightening holes in the front of the upper
        const float z = 0.20f + 0.04f * static_cast<float>(k);
        for (float s : {-1.0f, 1.0f})
            b.Box({s > 0 ? 0.0295f : -0.0310f, 0.055f, z}, {s > 0 ? 0.0310f : -0.0295f, 0.078f, z + 0.022f}, 0.002f, Hole);
    }
    // The top at 0.118 is repeated as RingBase for the scope.
    Rail(b, -0.14f, 0.28f, 0.118f, Black, 0.012f);
    // Lower receiver and buttstock with its recoil pad and monopod.
    b.Extrude({{-0.40f, 0.030f}, {0.16f, 0.030f}, {0.16f, -0.005f}, {0.05f, -0.010f}, {-0.08f, -0.020f},
               {-0.26f, -0.040f}, {-0.40f, -0.055f}},
              -0.027f, 0.027f, 0.006f, Matte, 20);
    b.Extrude({{-0.43f, 0.10f}, {-0.40f, 0.10f}, {-0.40f, -0.06f}, {-0.43f, -0.065f}}, -0.030f, 0.030f, 0.008f,
              Rubber);
    b.Cylinder({0, -0.04f, -0.32f}, {0, -0.115f, -0.32f}, 0.007f, 10, Steel);
    b.Cylinder({0, -0.115f, -0.32f}, {0, -0.125f, -0.32f}, 0.014f, 12, Rubber, 0.003f);
    b.Box({0.029f, 0.058f, -0.045f}, {0.0305f, 0.088f, 0.095f}, 0, Hole); // ejection port

    Builder& g = r[Grip];
    // PistolGrip draws around the origin, so moving the frame places the grip 0.04 further back
    // and 0.005 lower. The trigger guard takes rifle coordinates, hence the reset before it and
    // its own shifted range.
    g.place.Origin = {0, -0.005f, -0.04f};
    PistolGrip(g, Matte, 0.018f, 1.0f);
    g.place = {};
    TriggerGuard(g, Matte, -0.01f, 0.10f, -0.055f);
    // Bipod: a yoke under the front of the upper, legs splayed forward and down, with feet.
    g.Box({-0.02f, 0.012f, 0.37f}, {0.02f, 0.034f, 0.41f}, 0.004f, Black);
    for (float s : {-1.0f, 1.0f}) {
        // `s` mirrors the legs: they start 0.018 from the middle and end 0.085 out, 0.25 lower and
        // 0.08 further forward.
        const Vec3 top{s * 0.018f, 0.02f, 0.39f}, foot{s * 0.085f, -0.23f, 0.47f};
        g.Cylinder(top, foot, 0.0065f, 10, Black);
        // The collar lies between 45 and 50 percent of the way from top to foot, so it stays on
        // the leg if either end is moved.
        g.Cylinder(top + (foot - top) * 0.45f, top + (foot - top) * 0.5f, 0.009f, 10, Steel);
        g.Box({foot.x - 0.02f, foot.y - 0.008f, foot.z - 0.012f}, {foot.x + 0.02f, foot.y + 0.004f, foot.z + 0.012f},
              0.003f, Rubber);
    }

    ScopeLook s;
    s.Y = 0.168f;
    s.Eye = -0.16f;
    s.Front = 0.24f;
    s.Tube = 0.015f;
    s.Ocular = 0.021f;
    s.Objective = 0.028f;
    s.Turret = 1.15f;
    s.RingBase = 0.118f;
    s.Ring0 = -0.06f;
    s.Ring1 = 0.10f;
    TelescopicSight(r[Scope], s);

    Magazine(r[Clip], 0.10f, 0.19f, 0.0f, -0.105f, 0.004f, 0.024f, Black, Matte);

    // Ammo: the charging handle on the right and a .50 round by the port.
    r[Ammo].Box({0.029f, 0.040f, 0.12f}, {0.034f, 0.052f, 0.20f}, 0.002f, Steel);
    r[Ammo].Cylinder({0.031f, 0.046f, 0.185f}, {0.060f, 0.046f, 0.185f}, 0.006f, 12, Steel);
    r[Ammo].Cylinder({0.053f, 0.046f, 0.185f}, {0.066f, 0.046f, 0.185f}, 0.011f, 14, Matte, 0.003f);
    // The round sits near the receiver's side, and at a radius of about 0.0156 it stands out
    // roughly 0.01 past the wall at x = 0.030.
    Round(r[Ammo], {0.024f, 0.072f, -0.035f}, {0, 0, 1}, 0.12f, 14, 1, false);
}

void CheyTacM200(Parts& r) {
    Barrel(r[Muzzle], 0.20f, 0.90f, 0.0165f, 0.014f, Black, 16);
    Flutes(r[Muzzle], 0.56f, 0.87f, 0.0150f, 5);
    r[Muzzle].Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
                    {{0.013f, 0.885f}, {0.020f, 0.89f}, {0.024f, 0.90f}, {0.024f, 0.99f}, {0.022f, 0.998f},
                     {0.008f, 0.998f}, {0.008f, 0.97f}},
                    18, Black, 30);
    // Three rows 0.025 apart, from 0.915 to 0.98. The 45 degree offset puts the four ports of a
    // row on the diagonals.
    for (int k = 0; k < 3; ++k)
        Ports(r[Muzzle], 0.915f + 0.025f * static_cast<float>(k), 0.93f + 0.025f * static_cast<float>(k), 0.024f, 4,
              0.012f, 45);

    Builder& b = r[Body];
    b.Extrude({{-0.08f, 0.022f}, {0.20f, 0.022f}, {0.20f, 0.082f}, {-0.07f, 0.088f}, {-0.08f, 0.080f}}, -0.023f,
              0.023f, 0.005f, Black, 25);
    Rail(b, -0.07f, 0.24f, BoreY + 0.045f, Black);
    b.Box({0.0225f, BoreY - 0.005f, 0.02f}, {0.0238f, BoreY + 0.018f, 0.10f}, 0, Hole);
    // The tall skeletal stock: two rods to a tall butt plate and a high cheek riser.
    b.Box({-0.022f, -0.03f, -0.12f}, {0.022f, 0.08f, -0.08f}, 0.005f, Black);
    // The rods run from the block behind the receiver into the tan butt piece, which hides their
    // ends.
    for (float y : {0.058f, -0.012f})
        b.Cylinder({0, y, -0.12f}, {0, y, -0.46f}, 0.0095f, 10, Steel);
    b.Extrude({{-0.46f, 0.13f}, {-0.44f, 0.13f}, {-0.43f, 0.09f}, {-0.435f, -0.05f}, {-0.43f, -0.14f},
               {-0.46f, -0.16f}, {-0.475f, -0.14f}, {-0.475f, 0.11f}},
              -0.022f, 0.022f, 0.006f, Tan, 30, 2);
    b.Extrude({{-0.495f, 0.13f}, {-0.475f, 0.13f}, {-0.475f, -0.16f}, {-0.495f, -0.155f}}, -0.023f, 0.023f, 0.005f,
              Rubber);
    b.Extrude({{-0.42f, 0.075f}, {-0.17f, 0.08f}, {-0.16f, 0.112f}, {-0.18f, 0.122f}, {-0.40f, 0.12f},
               {-0.43f, 0.105f}},
              -0.019f, 0.019f, 0.007f, Tan, 35, 2);
    // Short posts that carry the cheek riser on the upper rod.
    for (float z : {-0.38f, -0.22f})
        b.Box({-0.004f, 0.062f, z - 0.004f}, {0.004f, 0.08f, z + 0.004f}, 0, Steel);
    b.Cylinder({0, -0.012f, -0.40f}, {0, -0.13f, -0.40f}, 0.006f, 8, Steel);

    Builder& g = r[Grip];
    PistolGrip(g, Matte, 0.017f, 0.9f);
    TriggerGuard(g, Black, 0.03f, 0.115f);
    // The free-floating tube hand guard with slots and the folded bipod under it.
    g.Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
            {{0.018f, 0.195f}, {0.030f, 0.20f}, {0.031f, 0.205f}, {0.031f, 0.58f}, {0.029f, 0.585f}, {0.017f, 0.585f}},
            16, Tan, 30);
    // Ports serves here as slots in the hand guard: it needs just a radius around the bore, and
    // 0.031 is that of the tube. With no offset the four slots face right, up, left and down.
    for (int k = 0; k < 3; ++k)
        Ports(g, 0.27f + 0.10f * static_cast<float>(k), 0.32f + 0.10f * static_cast<float>(k), 0.031f, 4, 0.012f);
    // The folded legs run parallel to the bore just below the hand guard, and the block after them
    // joins their front ends.
    for (float s : {-1.0f, 1.0f})
        g.Cylinder({s * 0.012f, BoreY - 0.036f, 0.26f}, {s * 0.012f, BoreY - 0.036f, 0.56f}, 0.005f, 8, Black);
    g.Box({-0.02f, BoreY - 0.045f, 0.55f}, {0.02f, BoreY - 0.025f, 0.575f}, 0.003f, Black);

    ScopeLook s;
    s.Y = 0.178f;
    s.Eye = -0.17f;
    s.Front = 0.35f;
    s.Tube = 0.0175f;
    s.Ocular = 0.024f;
    s.Objective = 0.040f;
    s.Turret = 1.35f;
    s.RingBase = BoreY + 0.045f;
    s.Ring0 = -0.03f;
    s.Ring1 = 0.14f;
    s.SideFocus = true;
    // The one scope that replaces the default lens finish.
    s.Lens = &RedGlass;
    TelescopicSight(r[Scope], s);

    Magazine(r[Clip], 0.126f, 0.205f, 0.02f, -0.085f, 0.004f, 0.018f, Black, Matte);

    // The round is cut from 0.09 to 0.076 to fit the port, with a `fat` of about 1.18 to keep its
    // thickness.
    Bolt(r[Ammo], -0.08f, -0.05f, 0.02f, 0.10f, 0.023f, 0.012f, true, 0.09f);
}

// Any rifle the catalogue gains before it has a look of its own: a plain black bolt-action.
void PlainRifle(Parts& r) {
    // The same steps as the rifles above with fewer shapes. It fills all six parts, so callers
    // need no special case for a name without a look.
    Barrel(r[Muzzle], 0.16f, 0.80f, 0.014f, 0.012f, Blued);
    r[Muzzle].Cylinder({0, BoreY, 0.79f}, {0, BoreY, 0.83f}, 0.015f, 18, Black, 0.002f);
    Builder& b = r[Body];
    b.Lathe({0, BoreY, 0}, {0, 0, 1}, {0, 1, 0},
            {{0, -0.06f}, {0.018f, -0.06f}, {0.021f, -0.054f}, {0.021f, 0.165f}, {0.017f, 0.17f}, {0, 0.17f}}, 20,
            Blued, 40);
    b.Box({-0.010f, BoreY + 0.018f, -0.045f}, {0.010f, BoreY + 0.028f, 0.15f}, 0.002f, Black);
    b.Extrude({{-0.05f, 0.048f}, {-0.39f, 0.07f}, {-0.40f, -0.12f}, {-0.11f, -0.045f}, {-0.04f, 0.02f}}, -0.021f,
              0.021f, 0.010f, Matte, 28);
    PistolGrip(r[Grip], Matte, 0.018f, 0.7f);
    TriggerGuard(r[Grip], Black, 0.03f, 0.11f);
    r[Grip].Extrude({{0.04f, 0.038f}, {0.52f, 0.04f}, {0.52f, 0.005f}, {0.13f, -0.022f}, {0.05f, -0.012f}, {0.025f, 0.0f}}, -0.023f,
                    0.023f, 0.010f, Matte, 28);
    ScopeLook s;
    s.Y = 0.132f;
    s.RingBase = BoreY + 0.028f;
    TelescopicSight(r[Scope], s);
    Magazine(r[Clip], 0.122f, 0.19f, 0.0f, -0.07f, 0.0f, 0.015f, Black, Steel);
    Bolt(r[Ammo], -0.06f, -0.040f, 0.015f, 0.085f, 0.021f, 0.0095f, false, 0.066f);
}

using PartMeshes = std::array<std::shared_ptr<engine::Mesh>, PartCount>;

} // namespace

// Builds new meshes on each call and never fails: the comparison is exact and case-sensitive, and
// a name that matches none gets the plain rifle. A new look needs its branch here and its name in
// IsCatalogueLook.
PartMeshes geometry::BuildRifleLook(std::string_view name) {
    Parts parts;
    if (name == "Dragunov SVD")
        Dragunov(parts);
    else if (name == "Steyr Scout")
        SteyrScout(parts);
    else if (name == "Remington M24")
        RemingtonM24(parts);
    else if (name == "Accuracy AWM")
        AccuracyAwm(parts);
    else if (name == "Barrett M82A1")
        BarrettM82(parts);
    else if (name == "CheyTac M200")
        CheyTacM200(parts);
    else
        PlainRifle(parts);
    // Copying the array copies the shared pointers, so the meshes survive when `parts` and its
    // builders are destroyed on return.
    return parts.Meshes;
}

namespace {

// Repeats the names tested in BuildRifleLook. A look missing from this list would still be drawn
// correctly, but LookOf would rebuild it for each model.
bool IsCatalogueLook(std::string_view name) {
    for (std::string_view n : {"Dragunov SVD", "Steyr Scout", "Remington M24", "Accuracy AWM", "Barrett M82A1",
                               "CheyTac M200"})
        if (n == name) return true;
    return false;
}

// Each catalogue look is built once; the models share its meshes (which nothing edits).
PartMeshes LookOf(std::string_view name) {
    // Other names are not stored, so the map holds at most the six catalogue looks however many
    // names are asked for. The price is a fresh set of meshes for each such model.
    if (!IsCatalogueLook(name)) return BuildRifleLook(name);
    // The transparent comparison lets find() take the string_view directly; a std::string is made
    // just when a look is first stored.
    static std::map<std::string, PartMeshes, std::less<>> looks;
    auto it = looks.find(name);
    if (it == looks.end()) it = looks.emplace(std::string(name), BuildRifleLook(name)).first;
    return it->second;
}

} // namespace

const std::vector<std::string>& PartNames() {
    // Indexed by Part, so the order is that of the enum. These are also the names of the child
    // objects in a rifle model.
    static const std::vector<std::string> names{"Muzzle", "Ammo", "Body", "Grip", "Scope", "Clip"};
    return names;
}

engine::GameObject* MakeRifleModel(engine::Engine& engine, std::string_view name, engine::GameObject* parent,
                                   int layer) {
    const PartMeshes meshes = LookOf(name);
    engine::GameObject* root = engine.CreateObject(std::string(name), parent);
    root->Layer = layer;
    // The same index picks the child's name and its mesh, so this list must not be longer than
    // PartCount.
    for (std::size_t p = 0; p < PartNames().size(); ++p) {
        engine::GameObject* part = engine.CreateObject(PartNames()[p], root);
        part->Layer = layer;
        auto* renderer = part->AddComponent<engine::MeshRenderer>();
        renderer->MeshData = meshes[p];
        // The mesh may be shared by several models, but the material is new for each part of each
        // model. Tinting one rifle's part therefore leaves other models untouched.
        renderer->MaterialData = std::make_shared<engine::Material>();
        // The grain texture is set just on parts whose mesh has grain, so the others keep a
        // material without it.
        if (HasGrain(*meshes[p])) renderer->MaterialData->MainTexture = GrainTexture();
    }
    return root;
}

void RegisterWeaponScreenTemplates(engine::Engine& engine, const std::vector<std::string>& rifleNames) {
    // The callback captures the name by value because it can run long after this loop, when the
    // reference and perhaps the caller's list are gone. It passes no layer, so the default of
    // MakeRifleModel's declaration applies.
    for (const std::string& name : rifleNames)
        engine.RegisterTemplate("WeaponScreenWeapons/" + name, [name](engine::Engine& e, engine::GameObject* parent) {
            return MakeRifleModel(e, name, parent);
        });
}

std::shared_ptr<engine::Mesh> BulletMesh() {
    // Built on the first call and shared by later ones, so a caller that edited it would change
    // every bullet.
    static const std::shared_ptr<engine::Mesh> mesh = [] {
        auto m = std::make_shared<engine::Mesh>();
        Builder b(*m);
        // Starting at -0.05 with a length of 0.1 centres the round on the origin, so it turns
        // about its middle with the tip towards +Z. It takes the detailed profile by default and
        // more sides than the rounds on the rifles.
        Round(b, {0, 0, -0.05f}, {0, 0, 1}, 0.1f, 20);
        return m;
    }();
    return mesh;
}

std::shared_ptr<engine::Material> BulletMaterial() {
    // A new material per call, so changing one bullet's leaves the rest alone. The brass and
    // copper come from the mesh's vertex colours.
    auto material = std::make_shared<engine::Material>();
    return material;
}

} // namespace content::rifles
