// Port Calder, the harbour district: a street running north (+Z) from the player's roof to the quay,
// the fish market opening on the right, an alley on the left, and the harbour beyond the far end.
// Everything static is merged per material, then cut into chunks on a grid for drawing; solid things get box
// colliders of their own on the "Shootable" layer, and obstacles on walkable ground are cut out of it so the
// navigation mesh walks around them.
#include "content/streets/StreetMesh.h"
#include "content/streets/Streets.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Render.h"
#include "engine/render/Visibility.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace content {
namespace streets {
namespace {

using engine::GameObject;

constexpr float Pi = 3.14159265358979f;
constexpr float Kerb = 0.15f;
// Side of the ground's grid cells the merged meshes are drawn in (units): big enough that the street
// stays a few dozen draws, small enough that a view down the street or the target camera's close view
// skips most of them.
constexpr float ChunkCell = 24;

Vec4 Rgb(float r, float g, float b) {
    return {r, g, b, 1};
}
// Alpha is passed through unscaled, so darkening a colour does not make it translucent.
Vec4 Shade(Vec4 c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}
Vec4 Mix(Vec4 a, Vec4 b, float t) {
    return a + (b - a) * t;
}

// The harbour town's walls: ochre, brick, teal, cream, grey-blue and their neighbours.
const Vec4 WallColours[] = {Rgb(0.82f, 0.62f, 0.34f), Rgb(0.93f, 0.88f, 0.76f), Rgb(0.36f, 0.58f, 0.58f),
                            Rgb(0.56f, 0.63f, 0.70f), Rgb(0.88f, 0.66f, 0.55f), Rgb(0.92f, 0.80f, 0.52f),
                            Rgb(0.80f, 0.80f, 0.76f), Rgb(0.70f, 0.52f, 0.40f)};
const Vec4 ShutterColours[] = {Rgb(0.20f, 0.42f, 0.40f), Rgb(0.55f, 0.22f, 0.18f), Rgb(0.22f, 0.30f, 0.45f),
                               Rgb(0.35f, 0.45f, 0.25f)};
const Vec4 SignColours[] = {Rgb(0.12f, 0.30f, 0.52f), Rgb(0.62f, 0.14f, 0.12f), Rgb(0.12f, 0.40f, 0.32f),
                            Rgb(0.20f, 0.20f, 0.22f), Rgb(0.78f, 0.52f, 0.12f), Rgb(0.45f, 0.18f, 0.40f)};
const Vec4 AwningColours[] = {Rgb(0.70f, 0.15f, 0.12f), Rgb(0.14f, 0.38f, 0.55f), Rgb(0.16f, 0.45f, 0.30f),
                              Rgb(0.85f, 0.60f, 0.12f), Rgb(0.35f, 0.30f, 0.28f)};
const Vec4 Cream = Rgb(0.94f, 0.92f, 0.86f);
const Vec4 Stone = Rgb(0.74f, 0.72f, 0.67f);
const Vec4 DarkMetal = Rgb(0.16f, 0.17f, 0.18f);
const Vec4 Paint = Rgb(0.90f, 0.90f, 0.86f);
const Vec4 Yellow = Rgb(0.92f, 0.74f, 0.18f);

// A wall's own frame: `along` runs across its face, `out` points away from it into the street.
struct Frame {
    Vec3 Origin;
    Vec3 Along;
    Vec3 Out;
    // Turns wall coordinates into world ones. For a wall with Origin (9, 0, 20), Along +Z and Out
    // -X, At(2, 1, 0.05) gives (8.95, 1, 22): two units along, one up, and just clear of the
    // plaster.
    Vec3 At(float a, float y, float o) const { return Origin + Along * a + Vec3(0, y, 0) + Out * o; }
};

// Faces of a box given in a wall's frame.
enum LocalFace : unsigned { Front = 1, Top = 2, Bottom = 4, Ends = 8, Back = 16 };

// Expects a unit vector along one axis. Whatever passes none of the five tests comes out as NegZ,
// a zero vector included, so a slanted wall frame would silently pick the wrong face.
unsigned FaceBit(Vec3 d) {
    if (d.x > 0.5f) return PosX;
    if (d.x < -0.5f) return NegX;
    if (d.y > 0.5f) return PosY;
    if (d.y < -0.5f) return NegY;
    if (d.z > 0.5f) return PosZ;
    return NegZ;
}

// Built by position in Buildings(), so the order of the fields matters. Storeys sets where the
// windows go and Hi.y where the cornice and roof go; the two are kept in step by taking Hi.y from
// HeightOf(Storeys), which for 3 storeys is 4 + 2 * 3.2 + 0.6 = 11.
struct Building {
    Vec3 Lo, Hi; // footprint and height
    int Storeys = 3;
    std::uint32_t Seed = 0;
    unsigned Facades = 0; // the world faces that get windows
    unsigned Shops = 0;   // of those, the ones with shopfronts on the ground floor
};

class PortCalderBuilder {
public:
    // The parent for colliders is made here because every later step may call Solid(). It is left
    // at its default transform, so collider positions and mesh coordinates share one space.
    PortCalderBuilder(engine::Engine& e, GameObject* root) : e_(e), root_(root) {
        solids_ = e_.CreateObject("Solids", root_);
    }

    // Props() has to come before Ground(): it fills holes_ and the road paint, and Ground() reads
    // both. An obstacle added after Ground() would still stop shots but leave unbroken walkable
    // floor beneath it. Finish() comes last and hands the filled meshes to their renderers.
    void Build() {
        Props();
        Buildings();
        Ground();
        Harbour();
        Sky();
        Finish();
    }

private:
    // --- meshes and objects -------------------------------------------------------------------------
    std::shared_ptr<engine::Mesh> roadMesh_ = std::make_shared<engine::Mesh>();
    std::shared_ptr<engine::Mesh> paveMesh_ = std::make_shared<engine::Mesh>();
    std::shared_ptr<engine::Mesh> plasterMesh_ = std::make_shared<engine::Mesh>();
    std::shared_ptr<engine::Mesh> brickMesh_ = std::make_shared<engine::Mesh>();
    std::shared_ptr<engine::Mesh> glassMesh_ = std::make_shared<engine::Mesh>();
    std::shared_ptr<engine::Mesh> propsMesh_ = std::make_shared<engine::Mesh>();
    std::shared_ptr<engine::Mesh> skyMesh_ = std::make_shared<engine::Mesh>();
    std::shared_ptr<engine::Mesh> cloudMesh_ = std::make_shared<engine::Mesh>();
    // Members are initialised in the order they are declared, and each builder binds to the mesh
    // its pointer holds. Moving this line above the mesh pointers would dereference pointers that
    // are not set yet.
    MeshBuilder road_{*roadMesh_}, pave_{*paveMesh_}, plaster_{*plasterMesh_}, brick_{*brickMesh_},
        glass_{*glassMesh_}, props_{*propsMesh_}, sky_{*skyMesh_}, clouds_{*cloudMesh_};

    engine::Engine& e_;
    GameObject* root_;
    GameObject* solids_ = nullptr;
    std::vector<Rect> holes_;     // obstacles standing on walkable ground
    std::vector<Rect> roadPaint_; // painted marks, cut out of the asphalt and laid in their colours
    // Runs parallel to roadPaint_: entry i is the colour of rectangle i. The paint lambda in
    // Props() pushes to both together, and Ground() relies on equal lengths.
    std::vector<Vec4> roadPaintColour_;

    // A solid thing a shot stops at.
    GameObject* Solid(const char* name, Vec3 lo, Vec3 hi) {
        GameObject* o = e_.CreateObject(name, solids_);
        o->Layer = engine::Layers::Shootable;
        o->SetLocalPosition((lo + hi) * 0.5f);
        auto* box = o->AddComponent<engine::BoxCollider>();
        box->Size = hi - lo;
        return o;
    }
    // A solid thing whose drawn walls and roof close its whole box, so nothing behind it shows through.
    void ClosedSolid(const char* name, Vec3 lo, Vec3 hi) {
        Solid(name, lo, hi)->AddComponent<engine::Occluder>()->Size = hi - lo;
    }
    // A solid thing standing on walkable ground: walkers go around it.
    void Obstacle(const char* name, Vec3 lo, Vec3 hi, float margin = 0) {
        Solid(name, lo, hi);
        holes_.push_back({lo.x - margin, lo.z - margin, hi.x + margin, hi.z + margin});
    }

    // Draws a box given in wall coordinates and turns the wanted local faces into world ones. The
    // default leaves out the back, which lies against the wall, and the underside; pieces seen
    // from below or behind ask for those by name. The result is an axis-aligned box, so this works
    // only for walls along X or Z.
    void LBox(MeshBuilder& b, const Frame& f, float a0, float y0, float o0, float a1, float y1, float o1,
              Vec4 colour, unsigned local = Front | Top | Ends, float uvMetres = 0) {
        const Vec3 p = f.At(a0, y0, o0), q = f.At(a1, y1, o1);
        unsigned faces = 0;
        if (local & Front) faces |= FaceBit(f.Out);
        if (local & Back) faces |= FaceBit(-f.Out);
        if (local & Top) faces |= PosY;
        // The two corners are sorted afterwards, because a wall facing -X or -Z has its outward
        // offset running toward smaller coordinates.
        if (local & Bottom) faces |= NegY;
        if (local & Ends) faces |= FaceBit(f.Along) | FaceBit(-f.Along);
        b.Box(glm::min(p, q), glm::max(p, q), colour, faces, uvMetres);
    }
    // A flat pane at distance o from the wall. Callers keep o above zero so the pane does not
    // share a plane with the plaster and flicker. Walls facing -X and +X use the same Along but
    // opposite Out, so the corner order alone does not tell which way the pane looks; f.Out is
    // passed to say so.
    void LQuad(MeshBuilder& b, const Frame& f, float a0, float y0, float a1, float y1, float o, Vec4 colour) {
        b.Quad(f.At(a0, y0, o), f.At(a0, y1, o), f.At(a1, y1, o), f.At(a1, y0, o), f.Out, colour);
    }

    // --- buildings -----------------------------------------------------------------------------------
    static float HeightOf(int storeys) { return 4.0f + static_cast<float>(storeys - 1) * 3.2f + 0.6f; }

    void Buildings() {
        // Both sides of the street, broken by the plaza (right, z 60..90) and the alley (left, z 95..101).
        Row(-1, -12, 95, 1);
        Row(-1, 101, 170, 2);
        Row(1, -12, 60, 3);
        Row(1, 90, 170, 4);

        // The fish market's hall closes the plaza; the alley ends at a warehouse wall.
        AddBuilding({{26, 0, 60}, {36, HeightOf(3), 90}, 3, 901, NegX, NegX});
        AddBuilding({{-40, 0, 93}, {-26, HeightOf(4), 103}, 4, 902, PosX, 0});

        // The player's building across the near end; its roof is the shooting position's floor.
        PlayerBuilding();

        // Lower blocks behind the fronts, seen over the roofs.
        for (int side : {-1, 1}) {
            float z = -30;
            std::uint32_t seed = side > 0 ? 500u : 600u;
            while (z < 178) {
                const float depth = 10 + std::floor(Hash01(seed) * 12);
                const float h = 8 + std::floor(Hash01(seed + 1) * 16);
                const float x0 = 30.5f, x1 = 30.5f + 12 + Hash01(seed + 2) * 14;
                const Vec3 lo = side > 0 ? Vec3(x0, 0, z) : Vec3(-x1, 0, z);
                const Vec3 hi = side > 0 ? Vec3(x1, h, z + depth) : Vec3(-x0, h, z + depth);
                const Vec4 wall = Shade(WallColours[seed % 8], 0.85f);
                plaster_.Box(lo, hi, wall, NoBottom & ~PosY, 4);
                plaster_.Box({lo.x, h, lo.z}, {hi.x, h + 0.01f, hi.z}, Rgb(0.42f, 0.40f, 0.38f), PosY, 3);
                ClosedSolid("Block", lo, hi);
                z += depth + 0.5f;
                seed += 7;
            }
        }
    }

    // Fills one side from z0 to exactly z1 with buildings side by side. Widths are read from a
    // table starting at a place set by the seed, and storeys come from a hash, so a row looks the
    // same on each run.
    void Row(int side, float z0, float z1, std::uint32_t seed) {
        const float widths[] = {12, 9, 14, 10, 16, 8, 11, 13};
        float z = z0;
        int i = 0;
        float previousHeight = 0;
        // The small tolerance stops a rounding error in the summed widths from adding a paper-thin
        // building at the end.
        while (z < z1 - 0.01f) {
            float w = widths[(seed * 3 + static_cast<std::uint32_t>(i)) % 8];
            // This also catches a width that would overshoot, since the remainder is then
            // negative. Row 3 runs from -12 to 60 in widths 9, 14, 10, 16 and 8, reaching 45; the
            // next, 11, would leave 4 units, so that building takes all 15 instead.
            if (z1 - (z + w) < 7) w = z1 - z; // no sliver at the end of a row
            // The hash gives 3 to 7 storeys; the min below covers a hash of exactly 1, which would
            // otherwise make 8.
            const int storeys = 3 + static_cast<int>(Hash01(seed * 31 + static_cast<std::uint32_t>(i)) * 5);
            const float h = HeightOf(std::min(storeys, 7));
            Building b;
            b.Lo = side > 0 ? Vec3(9, 0, z) : Vec3(-30, 0, z);
            b.Hi = side > 0 ? Vec3(30, h, z + w) : Vec3(-9, h, z + w);
            b.Storeys = std::min(storeys, 7);
            // Rows have seeds 1 to 4, so buildings number from 100, 200, 300 and 400 and share no
            // seed while a row has under a hundred of them.
            b.Seed = seed * 100 + static_cast<std::uint32_t>(i);
            // The street face gets both windows and shops. The tests that follow add only to
            // Facades, so walls onto the plaza and the alley have windows above a plain ground
            // floor. Their comparisons allow 0.01 because z is a running sum.
            b.Facades = b.Shops = side > 0 ? NegX : PosX;
            // Walls onto the plaza and the alley have windows too.
            if (side > 0 && std::abs(z + w - 60) < 0.01f) b.Facades |= PosZ;
            if (side > 0 && std::abs(z - 90) < 0.01f) b.Facades |= NegZ;
            if (side < 0 && std::abs(z + w - 95) < 0.01f) b.Facades |= PosZ;
            if (side < 0 && std::abs(z - 101) < 0.01f) b.Facades |= NegZ;
            AddBuilding(b);
            // Where this building stands above the one before it, its side wall toward the player is
            // seen down the street: windows on the part near the front.
            if (i > 0 && h > previousHeight + 1)
                SideWindows(b, previousHeight, seed * 100 + static_cast<std::uint32_t>(i));
            // Must follow the comparison above, which still needs the neighbour's height. The
            // first building has no neighbour and is skipped there by i > 0.
            previousHeight = h;
            z += w;
            ++i;
        }
    }

    // Puts up to three columns of windows on the wall facing -Z, toward the player, on storeys
    // that rise above the neighbour in front, whose roof height is fromY.
    void SideWindows(const Building& b, float fromY, std::uint32_t s) {
        const Frame f{{b.Lo.x, 0, b.Lo.z}, {1, 0, 0}, {0, 0, -1}};
        // Columns are measured from the street. On a building 21 wide the first sits at 2 on the
        // right-hand side, but at 21 - 2 = 19 on the left, where the street front is at the high
        // x.
        const bool frontAtStart = b.Lo.x > 0; // the right-hand side's front is at its low x
        const float width = b.Hi.x - b.Lo.x;
        const Vec4 trim = Rgb(0.88f, 0.86f, 0.80f);
        for (int k = 1; k < b.Storeys; ++k) {
            const float y0 = 4.0f + static_cast<float>(k - 1) * 3.2f + 0.9f;
            // Skips storeys hidden by the neighbour. Behind an 11-unit neighbour, storey 2 has its
            // sill at 8.1 and is left out; storey 4, at 14.5, gets its windows.
            if (y0 < fromY + 0.3f) continue;
            for (int c = 0; c < 3; ++c) {
                const float fromFront = 2.0f + static_cast<float>(c) * 2.8f;
                const float mid = frontAtStart ? fromFront : width - fromFront;
                const float lit = Hash01(s * 37 + static_cast<std::uint32_t>(k * 5 + c));
                const Vec4 tint = lit < 0.15f ? Rgb(1.0f, 0.86f, 0.62f) : Rgb(0.9f, 0.92f, 0.95f);
                LQuad(glass_, f, mid - 0.55f, y0, mid + 0.55f, y0 + 1.6f, 0.05f, tint);
                LBox(props_, f, mid - 0.65f, y0 - 0.12f, 0, mid + 0.65f, y0, 0.12f, trim, Front | Top);
            }
        }
    }

    void AddBuilding(const Building& b) {
        const float h = b.Hi.y;
        const std::uint32_t s = b.Seed;
        const bool isBrick = Hash01(s * 7 + 1) < 0.25f;
        const Vec4 wall = isBrick ? Mix(Rgb(1, 0.95f, 0.9f), Rgb(0.85f, 0.85f, 0.85f), Hash01(s + 9))
                                  : WallColours[static_cast<std::size_t>(Hash01(s * 7 + 2) * 8) % 8];
        MeshBuilder& walls = isBrick ? brick_ : plaster_;
        walls.Box(b.Lo, b.Hi, wall, NoBottom & ~PosY, isBrick ? 2.0f : 4.0f);
        ClosedSolid("Building", b.Lo, b.Hi);

        for (unsigned face : {NegX, PosX, NegZ, PosZ}) {
            if (!(b.Facades & face)) continue;
            Frame f;
            float width = 0;
            switch (face) {
            case NegX:
                f = {{b.Lo.x, 0, b.Lo.z}, {0, 0, 1}, {-1, 0, 0}};
                width = b.Hi.z - b.Lo.z;
                break;
            case PosX:
                f = {{b.Hi.x, 0, b.Lo.z}, {0, 0, 1}, {1, 0, 0}};
                width = b.Hi.z - b.Lo.z;
                break;
            case NegZ:
                f = {{b.Lo.x, 0, b.Lo.z}, {1, 0, 0}, {0, 0, -1}};
                width = b.Hi.x - b.Lo.x;
                break;
            default:
                f = {{b.Lo.x, 0, b.Hi.z}, {1, 0, 0}, {0, 0, 1}};
                width = b.Hi.x - b.Lo.x;
                break;
            }
            Facade(f, width, h, b.Storeys, s + face * 1000, wall, (b.Shops & face) != 0, isBrick);
        }
        Roof(b, wall, isBrick ? brick_ : plaster_, isBrick);
    }

    // Windows, sills, shutters, balconies, the ground floor and the cornice of one wall.
    void Facade(const Frame& f, float width, float h, int storeys, std::uint32_t s, Vec4 wall, bool shops,
                bool isBrick) {
        const Vec4 trim = isBrick ? Rgb(0.86f, 0.84f, 0.78f) : Mix(wall, Cream, 0.6f);
        const Vec4 shutter = ShutterColours[static_cast<std::size_t>(Hash01(s + 3) * 4) % 4];
        const bool shutters = !isBrick && Hash01(s + 4) < 0.5f;
        const bool balconies = Hash01(s + 5) < 0.55f;
        // One window column for about every 2.7 units, but at least one. A wall 12 wide gives 11.2
        // / 2.7, so 4 columns 3 units apart. A window with both shutters takes 2.45, which is why
        // the spacing should not go lower.
        const int columns = std::max(1, static_cast<int>((width - 0.8f) / 2.7f));
        const float step = width / static_cast<float>(columns);
        // The window narrows only on a wall whose column spacing is below 2.35, leaving 1.1 of
        // wall between panes.
        const float winW = std::min(1.25f, step - 1.1f), winH = 1.75f;

        // Plinth, the band over the ground floor, and the cornice under the roof.
        LBox(props_, f, 0, 0, 0, width, 0.6f, 0.05f, Shade(Stone, 0.8f), Front | Top);
        LBox(props_, f, 0, 3.95f, 0, width, 4.2f, 0.14f, trim, Front | Top);
        // Juts out 0.38 and runs 0.1 past both ends. The underside is drawn as well, because a
        // cornice above the viewer shows it.
        LBox(props_, f, -0.1f, h - 0.55f, 0, width + 0.1f, h - 0.2f, 0.38f, trim,
             Front | Top | Bottom | Ends);

        // Starts at 1 because the ground floor is handled after the loop. Floor k begins at 4 + (k
        // - 1) * 3.2, the same spacing HeightOf() uses; changing one without the other would push
        // windows through the cornice.
        for (int k = 1; k < storeys; ++k) {
            const float base = 4.0f + static_cast<float>(k - 1) * 3.2f;
            // Balconies go on the first and third upper floors and on the top one if that is
            // higher than the second. Six storeys give floors 1, 3 and 5; three storeys give floor
            // 1 alone.
            const bool balconyFloor = balconies && (k == 1 || k == 3 || (k == storeys - 1 && k > 2));
            for (int c = 0; c < columns; ++c) {
                const float mid = step * (static_cast<float>(c) + 0.5f);
                const float a0 = mid - winW / 2, a1 = mid + winW / 2;
                // Floors are 17 seeds apart, so no two windows of a wall share one while it has at
                // most 17 columns. The longest wall here, the market hall's 30 units, has 10.
                const std::uint32_t ws = s * 131 + static_cast<std::uint32_t>(k * 17 + c);
                // One draw serves twice: below 0.12 the window glows warm, otherwise the same
                // number sets how bright the cool pane is.
                const float lit = Hash01(ws);
                const Vec4 tint =
                    lit < 0.12f ? Rgb(1.0f, 0.86f, 0.62f) : Mix(Rgb(0.85f, 0.88f, 0.92f), Rgb(1, 1, 1), lit);
                // With three or more columns, every other one gets a balcony: floor 1 of a
                // four-column wall has them at columns 1 and 3, counting from 0. The rest of that
                // floor has ordinary windows.
                const bool balcony = balconyFloor && (columns < 3 || c % 2 == (k % 2));
                if (balcony) {
                    // A glazed door onto a balcony with a railing.
                    LQuad(glass_, f, a0, base + 0.2f, a1, base + 2.45f, 0.05f, tint);
                    LBox(props_, f, a0 - 0.1f, base + 2.45f, 0, a1 + 0.1f, base + 2.6f, 0.1f, trim,
                         Front | Bottom);
                    // The balcony: a slab on the wall with a solid balustrade round it.
                    const float b0 = a0 - 0.45f, b1 = a1 + 0.45f, depth = 0.85f, rail = base + 1.0f;
                    const Vec4 panel = Shade(trim, 0.92f);
                    // The slab has no top face, as the dark floor laid 0.01 higher at the end of
                    // this block covers it.
                    LBox(props_, f, b0, base, 0, b1, base + 0.16f, depth, trim, Front | Bottom | Ends);
                    // The front panel needs its back face too, because the balustrade is open
                    // above and its inner side can be seen from the roofs. The two side panels
                    // stop where this one begins, so the corners are not drawn twice.
                    LBox(props_, f, b0, base + 0.16f, depth - 0.08f, b1, rail, depth, panel,
                         Front | Top | Ends | Back);
                    LBox(props_, f, b0, base + 0.16f, 0, b0 + 0.08f, rail, depth - 0.08f, panel, Top | Ends);
                    LBox(props_, f, b1 - 0.08f, base + 0.16f, 0, b1, rail, depth - 0.08f, panel, Top | Ends);
                    LBox(props_, f, b0 + 0.08f, base + 0.16f, 0, b1 - 0.08f, base + 0.17f, depth - 0.08f,
                         Shade(Stone, 0.7f), Top);
                } else {
                    const float y0 = base + 0.9f;
                    LQuad(glass_, f, a0, y0, a1, y0 + winH, 0.05f, tint);
                    LBox(props_, f, a0 - 0.12f, y0 - 0.14f, 0, a1 + 0.12f, y0, 0.14f, trim, Front | Top);
                    LBox(props_, f, a0 - 0.08f, y0 + winH, 0, a1 + 0.08f, y0 + winH + 0.16f, 0.07f, trim,
                         Front);
                    if (shutters) {
                        // The shutters leave 0.04 beside the pane and end 0.6 from it, which the
                        // column spacing allows for.
                        LBox(props_, f, a0 - 0.6f, y0, 0, a0 - 0.04f, y0 + winH, 0.05f, shutter, Front);
                        LBox(props_, f, a1 + 0.04f, y0, 0, a1 + 0.6f, y0 + winH, 0.05f, shutter, Front);
                    }
                }
            }
        }

        if (shops) {
            ShopFronts(f, width, s);
        } else {
            // A plain ground floor: a door in the middle and windows either side.
            const float mid = width / 2;
            LBox(props_, f, mid - 0.65f, 0, 0, mid + 0.65f, 2.5f, 0.06f, Shade(ShutterColours[s % 4], 0.7f),
                 Front);
            LBox(props_, f, mid - 0.8f, 2.5f, 0, mid + 0.8f, 2.7f, 0.1f, trim, Front | Top);
            // Windows step outward from the door while their centre stays more than 0.6 from the
            // wall's end. On a wall 21 wide the door is at 10.5 and the windows on this side at
            // 7.3, 4.1 and 0.9, the last one's edge 0.35 from the corner.
            for (float a = mid - 3.2f; a > 0.6f; a -= 3.2f)
                LQuad(glass_, f, a - 0.55f, 1.2f, a + 0.55f, 2.8f, 0.05f, Rgb(0.8f, 0.82f, 0.85f));
            for (float a = mid + 3.2f; a < width - 0.6f; a += 3.2f)
                LQuad(glass_, f, a - 0.55f, 1.2f, a + 0.55f, 2.8f, 0.05f, Rgb(0.8f, 0.82f, 0.85f));
        }
    }

    // Divides the ground floor into equal bays as near 6.5 wide as the wall allows: 12 units make
    // two bays of 6, and the player's 28 make four of 7. Each bay has its own seed, so
    // neighbouring shops differ in colour, door side and sign.
    void ShopFronts(const Frame& f, float width, std::uint32_t s) {
        const int bays = std::max(1, static_cast<int>(std::lround(width / 6.5f)));
        const float bay = width / static_cast<float>(bays);
        for (int i = 0; i < bays; ++i) {
            const std::uint32_t bs = s * 17 + static_cast<std::uint32_t>(i);
            const float a0 = bay * static_cast<float>(i) + 0.35f,
                        a1 = bay * static_cast<float>(i + 1) - 0.35f;
            const Vec4 sign = SignColours[static_cast<std::size_t>(Hash01(bs) * 6) % 6];
            const bool doorLeft = Hash01(bs + 1) < 0.5f;
            // The door takes 1.3 units at one side and the shop window the rest. In a 6-unit bay
            // from 0, a0 is 0.35 and a1 is 5.65: a door at the low end spans 0.55 to 1.85 and the
            // window 2.0 to 5.5; at the other end they are 4.15 to 5.45 and 0.5 to 4.0.
            const float d0 = doorLeft ? a0 + 0.2f : a1 - 1.5f, d1 = d0 + 1.3f;
            const float g0 = doorLeft ? d1 + 0.15f : a0 + 0.15f, g1 = doorLeft ? a1 - 0.15f : d0 - 0.15f;
            // Door, shop window over a low stall riser, and the frame around them in the sign's colour.
            LBox(props_, f, d0, 0, 0, d1, 2.6f, 0.04f, Shade(sign, 0.6f), Front);
            LQuad(glass_, f, d0 + 0.2f, 1.4f, d1 - 0.2f, 2.4f, 0.06f, Rgb(0.85f, 0.85f, 0.85f));
            // A bay too narrow for both keeps its door and drops the window, whose width could
            // otherwise be tiny or negative.
            if (g1 - g0 > 0.5f) {
                LBox(props_, f, g0, 0, 0, g1, 0.7f, 0.08f, Shade(sign, 0.75f), Front | Top);
                LQuad(glass_, f, g0, 0.7f, g1, 3.0f, 0.05f, Rgb(1.0f, 0.96f, 0.88f));
            }
            LBox(props_, f, a0 - 0.2f, 0, 0, a0, 3.2f, 0.1f, Shade(sign, 0.7f), Front | Ends);
            LBox(props_, f, a1, 0, 0, a1 + 0.2f, 3.2f, 0.1f, Shade(sign, 0.7f), Front | Ends);
            // The sign board, its lighter panel and a line of lettering.
            LBox(props_, f, a0 - 0.2f, 3.2f, 0, a1 + 0.2f, 3.9f, 0.16f, sign, Front | Top | Bottom | Ends);
            // Keeps the lettering half a unit inside the shopfront at either end, however large
            // the random width comes out.
            const float letters = std::min(a1 - a0 - 1.0f, 1.6f + Hash01(bs + 2) * 2.5f);
            const float mid = (a0 + a1) / 2;
            const Vec4 ink = Hash01(bs + 3) < 0.5f ? Cream : Yellow;
            // Lettering 2.4 wide gives 5 blocks in slots of 0.48, each filling 0.7 of its slot so
            // gaps remain. The clamp holds short signs at 3 blocks and long ones at 6.
            const int count = std::clamp(static_cast<int>(letters / 0.42f), 3, 6);
            for (int l = 0; l < count; ++l) {
                const float x =
                    mid - letters / 2 + letters * static_cast<float>(l) / static_cast<float>(count);
                const float tall = (l == 0) ? 0.46f : 0.34f;
                LBox(props_, f, x, 3.55f - tall / 2, 0.16f, x + letters / static_cast<float>(count) * 0.7f,
                     3.55f + tall / 2, 0.19f, ink, Front);
            }
            // The awning starts 0.18 from the wall, just in front of the sign board's 0.16, so the
            // two do not cut into each other.
            if (Hash01(bs + 4) < 0.7f) Awning(f, a0 - 0.1f, a1 + 0.1f, AwningColours[bs % 5]);
        }
    }

    // A striped canvas awning sloping out over the pavement, with a valance hanging from its edge.
    void Awning(const Frame& f, float a0, float a1, Vec4 colour) {
        // The stripe width is adjusted to fill the length exactly: 5.5 units make 7 stripes of
        // about 0.79. At least two are kept so the canvas still shows both colours.
        const int stripes = std::max(2, static_cast<int>((a1 - a0) / 0.75f));
        const float w = (a1 - a0) / static_cast<float>(stripes);
        const Vec3 facing = glm::normalize(f.Out * 0.5f + Vec3(0, 1, 0));
        for (int i = 0; i < stripes; ++i) {
            const float s0 = a0 + w * static_cast<float>(i), s1 = s0 + w;
            const Vec4 c = i % 2 ? Cream : colour;
            props_.Quad(f.At(s0, 3.15f, 0.18f), f.At(s0, 2.55f, 1.6f), f.At(s1, 2.55f, 1.6f),
                        f.At(s1, 3.15f, 0.18f), facing, c);
            props_.Quad(f.At(s0, 2.55f, 1.6f), f.At(s0, 2.3f, 1.6f), f.At(s1, 2.3f, 1.6f),
                        f.At(s1, 2.55f, 1.6f), f.Out, Shade(c, 0.9f));
        }
    }

    // Closes the top of a building: gravel, a parapet with coping, and then either a tiled roof or
    // flat-roof equipment. The wall's own builder is passed in so that the parapet and gables
    // match the wall below in material and texture.
    void Roof(const Building& b, Vec4 wall, MeshBuilder& walls, bool isBrick) {
        const float h = b.Hi.y, t = 0.3f, ph = 0.9f;
        const Vec3 lo = b.Lo, hi = b.Hi;
        const Vec4 coping = Shade(Stone, 0.95f);
        const Vec4 gravel = Rgb(0.46f, 0.45f, 0.43f);
        plaster_.Box({lo.x, h - 0.01f, lo.z}, {hi.x, h, hi.z}, gravel, PosY, 3);
        // The parapet round the roof's edge, capped with stone.
        const float uv = isBrick ? 2.0f : 4.0f;
        // The parapets along the two z edges run the full width and the other two fit between
        // them, so no corner is drawn twice. Their tops are left out because the coping covers
        // them.
        walls.Box({lo.x, h, lo.z}, {hi.x, h + ph, lo.z + t}, wall, NoBottom & ~PosY, uv);
        walls.Box({lo.x, h, hi.z - t}, {hi.x, h + ph, hi.z}, wall, NoBottom & ~PosY, uv);
        walls.Box({lo.x, h, lo.z + t}, {lo.x + t, h + ph, hi.z - t}, wall, NoBottom & ~PosY, uv);
        walls.Box({hi.x - t, h, lo.z + t}, {hi.x, h + ph, hi.z - t}, wall, NoBottom & ~PosY, uv);
        props_.Box({lo.x - 0.04f, h + ph, lo.z - 0.04f}, {hi.x + 0.04f, h + ph + 0.1f, lo.z + t + 0.04f},
                   coping);
        props_.Box({lo.x - 0.04f, h + ph, hi.z - t - 0.04f}, {hi.x + 0.04f, h + ph + 0.1f, hi.z + 0.04f},
                   coping);
        props_.Box({lo.x - 0.04f, h + ph, lo.z + t}, {lo.x + t + 0.04f, h + ph + 0.1f, hi.z - t}, coping);
        props_.Box({hi.x - t - 0.04f, h + ph, lo.z + t}, {hi.x + 0.04f, h + ph + 0.1f, hi.z - t}, coping);

        const std::uint32_t s = b.Seed;
        const float cx = (lo.x + hi.x) / 2, cz = (lo.z + hi.z) / 2;
        if (Hash01(s + 11) < 0.45f) {
            // A tiled roof behind the parapet, its ridge along the street.
            const Vec4 tiles = Mix(Rgb(0.70f, 0.34f, 0.22f), Rgb(0.58f, 0.30f, 0.24f), Hash01(s + 12));
            const float x0 = lo.x + t, x1 = hi.x - t, z0 = lo.z + t, z1 = hi.z - t;
            // A fifth of the width, capped so wide buildings do not get towering roofs: the front
            // rows are 20.4 inside the parapet, which would make 4.08 and is held to 3.5; the
            // hall, 9.4 inside, rises 1.88.
            const float ridge = h + std::min(3.5f, (x1 - x0) * 0.2f);
            // Each slope in courses of tiles, alternately a little darker, under a ridge of capping tiles.
            constexpr int Courses = 7;
            for (float eave : {x0, x1}) {
                // The normal leans away from the ridge, toward -X on the low side and +X on the
                // high side.
                const Vec3 up{eave < cx ? -1.0f : 1.0f, 1, 0};
                for (int k = 0; k < Courses; ++k) {
                    // Each course covers a seventh of the way from the eave to the ridge. The eave
                    // begins 0.3 above the roof, below the parapet's 0.9, so its lower edge stays
                    // hidden from the street.
                    const float t0 = static_cast<float>(k) / Courses,
                                t1 = static_cast<float>(k + 1) / Courses;
                    const float xa = eave + (cx - eave) * t0, xb = eave + (cx - eave) * t1;
                    const float ya = h + 0.3f + (ridge - h - 0.3f) * t0,
                                yb = h + 0.3f + (ridge - h - 0.3f) * t1;
                    props_.Quad({xa, ya, z0}, {xb, yb, z0}, {xb, yb, z1}, {xa, ya, z1}, up,
                                Shade(tiles, k % 2 ? 0.88f : 1.0f));
                }
            }
            props_.Box({cx - 0.18f, ridge - 0.1f, z0}, {cx + 0.18f, ridge + 0.12f, z1}, Shade(tiles, 0.75f));
            // Fills the open triangle at each end of the tiled roof, in the wall's own colour.
            walls.Triangle({x0, h + 0.3f, z0}, {cx, ridge, z0}, {x1, h + 0.3f, z0}, {0, 0, -1}, wall);
            walls.Triangle({x0, h + 0.3f, z1}, {cx, ridge, z1}, {x1, h + 0.3f, z1}, {0, 0, 1}, wall);
            const float chimney = cx + (Hash01(s + 13) - 0.5f) * (x1 - x0) * 0.5f;
            // The chimney starts at the flat roof and passes through the tiles, so it leaves no
            // gap wherever along the slope it lands, and it always ends one unit above the ridge.
            props_.Box({chimney - 0.4f, h, cz - 0.4f}, {chimney + 0.4f, ridge + 1.0f, cz + 0.4f},
                       Shade(wall, 0.8f));
        } else {
            // A flat roof with a stair house, a water tank and a vent.
            const float sx = lo.x + 1.5f + Hash01(s + 14) * std::max(0.0f, hi.x - lo.x - 6.0f);
            const float sz = lo.z + 1.0f + Hash01(s + 15) * std::max(0.0f, hi.z - lo.z - 4.5f);
            walls.Box({sx, h, sz}, {sx + 2.6f, h + 2.5f, sz + 2.4f}, Shade(wall, 0.9f), NoBottom, uv);
            props_.Box({sx - 0.1f, h + 2.5f, sz - 0.1f}, {sx + 2.7f, h + 2.65f, sz + 2.5f}, coping);
            const float tx = cx + (Hash01(s + 16) - 0.5f) * 4, tz = cz + (Hash01(s + 17) - 0.5f) * 3;
            props_.Box({tx - 1.0f, h, tz - 1.0f}, {tx + 1.0f, h + 1.8f, tz + 1.0f}, Rgb(0.55f, 0.57f, 0.58f));
            props_.Box({lo.x + 3.5f, h, cz + 1.5f}, {lo.x + 4.7f, h + 0.9f, cz + 2.4f},
                       Rgb(0.70f, 0.71f, 0.70f));
        }
    }

    void PlayerBuilding() {
        const Vec3 lo{-14, 0, -32}, hi{14, 15, -12};
        const Vec4 wall = Rgb(0.90f, 0.84f, 0.70f);
        plaster_.Box(lo, hi, wall, NoBottom & ~PosY, 4);
        ClosedSolid("PlayerBuilding", lo, hi);
        Frame f{{-14, 0, -12}, {1, 0, 0}, {0, 0, 1}};
        Facade(f, 28, 15, 4, 77, wall, true, false);
        const Vec4 roof = Rgb(0.50f, 0.48f, 0.45f);
        plaster_.Box({lo.x, 14.99f, lo.z}, {hi.x, 15, hi.z}, roof, PosY, 3);
        // The parapet the player stands behind, waist high, with its coping.
        const float t = 0.35f, top = 15.75f;
        plaster_.Box({lo.x, 15, hi.z - t}, {hi.x, top, hi.z}, wall, NoBottom & ~PosY, 4);
        plaster_.Box({lo.x, 15, lo.z}, {hi.x, top, lo.z + t}, wall, NoBottom & ~PosY, 4);
        plaster_.Box({lo.x, 15, lo.z + t}, {lo.x + t, top, hi.z - t}, wall, NoBottom & ~PosY, 4);
        plaster_.Box({hi.x - t, 15, lo.z + t}, {hi.x, top, hi.z - t}, wall, NoBottom & ~PosY, 4);
        props_.Box({lo.x - 0.05f, top, hi.z - t - 0.05f}, {hi.x + 0.05f, top + 0.1f, hi.z + 0.05f}, Stone);
        // What stands on the roof behind the player.
        props_.Box({-9, 15, -28}, {-5.5f, 17.6f, -24}, Rgb(0.72f, 0.68f, 0.60f));
        props_.Box({5, 15, -26}, {7, 16.1f, -23}, Rgb(0.66f, 0.67f, 0.68f));
    }

    // --- street furniture ----------------------------------------------------------------------------
    void Props() {
        // Street lamps near both kerbs, clear of the crosswalks, the café and the shelter.
        for (float z : {4.0f, 22.0f, 48.0f, 66.0f, 84.0f, 108.0f, 126.0f, 146.0f, 163.0f})
            Lamp(-5.75f, z, 1);
        // No lamps between 57 and 93, which leaves the opening to the plaza free.
        for (float z : {4.0f, 22.0f, 48.0f, 57.0f, 93.0f, 108.0f, 126.0f, 141.0f, 163.0f})
            Lamp(5.75f, z, -1);

        // Bollards: across the road's dead end, and along the kerb in front of the market.
        for (float x : {-3.6f, -1.2f, 1.2f, 3.6f})
            Bollard(x, -9.4f, 0);
        // Seven bollards from z 62 to 86. They stand on the pavement, so their base is the kerb
        // height, while the ones across the road start at 0.
        for (float z = 62; z < 90; z += 4)
            Bollard(5.55f, z, Kerb);

        // Parked cars along the right kerb, and the taxi in its rank.
        const Vec4 cars[] = {Rgb(0.62f, 0.12f, 0.10f), Rgb(0.16f, 0.22f, 0.38f), Rgb(0.70f, 0.72f, 0.74f),
                             Rgb(0.20f, 0.36f, 0.28f), Rgb(0.90f, 0.88f, 0.84f)};
        int n = 0;
        // The z given is the car's rear, and the car reaches 4.2 further: the one at 111.5 ends at
        // 115.7, short of the crosswalk's first line at 117.2.
        for (float z : {8.0f, 27.0f, 99.0f, 111.5f})
            Car(3.8f, z, cars[n++ % 5], false);
        Car(-3.8f, 52.0f, cars[4], false);
        Car(3.8f, 151.0f, Yellow, true);

        Cafe();
        TramStop();
        Market();
        Alley();

        // Road paint: the centre line, the crosswalks, the taxi bay and the tram's rails.
        auto paint = [&](float x0, float z0, float x1, float z1, Vec4 c) {
            roadPaint_.push_back({x0, z0, x1, z1});
            roadPaintColour_.push_back(c);
        };
        for (float cross : {40.0f, 120.0f}) {
            for (float x = -4.5f; x < 4.4f; x += 1.0f)
                paint(x, cross - 2, x + 0.5f, cross + 2, Paint);
            paint(-5, cross - 2.8f, 5, cross - 2.5f, Paint);
            paint(-5, cross + 2.5f, 5, cross + 2.8f, Paint);
        }
        // True when a dash stays more than its own end away from the three units either side of
        // each crosswalk. The dash from 32 to 35.5 passes, and the one from 40 to 43.5 is dropped
        // because it would cross the stripes.
        auto outsideCrossings = [](float z0, float z1) {
            for (float cross : {40.0f, 120.0f})
                if (z1 > cross - 3 && z0 < cross + 3) return false;
            return true;
        };
        for (float z = -8; z < 168; z += 8)
            if (outsideCrossings(z, z + 3.5f)) paint(-0.07f, z, 0.07f, z + 3.5f, Paint);
        // The taxi bay: a yellow box on the road by the right kerb with its word.
        paint(2.6f, 145, 4.9f, 145.15f, Yellow);
        paint(2.6f, 159.85f, 4.9f, 160, Yellow);
        // The side line runs between the two end lines and not over them, so the corners are
        // painted once.
        paint(2.6f, 145.15f, 2.75f, 159.85f, Yellow);
        for (float z = 146.5f; z < 149.5f; z += 0.75f)
            paint(3.2f, z, 4.4f, z + 0.3f, Yellow);
        // Rails in the left lane, the whole length, broken only by the crosswalks' paint.
        for (float x : {-3.45f, -1.95f}) {
            // Each rail is laid in pieces that skip the crosswalk's stripes and both of its edge
            // lines. At the crossing at 40 it stops at 37.2, fills 37.5 to 38 and 42 to 42.5, and
            // goes on from 42.8.
            float z = -10;
            for (float cross : {40.0f, 120.0f}) {
                paint(x, z, x + 0.09f, cross - 2.8f, Rgb(0.58f, 0.58f, 0.60f));
                paint(x, cross - 2.5f, x + 0.09f, cross - 2, Rgb(0.58f, 0.58f, 0.60f));
                paint(x, cross + 2, x + 0.09f, cross + 2.5f, Rgb(0.58f, 0.58f, 0.60f));
                z = cross + 2.8f;
            }
            paint(x, z, x + 0.09f, 170, Rgb(0.58f, 0.58f, 0.60f));
        }
    }

    void Lamp(float x, float z, int towardRoad) {
        const Vec4 green = Rgb(0.16f, 0.24f, 0.22f);
        props_.Box({x - 0.18f, Kerb, z - 0.18f}, {x + 0.18f, 0.7f, z + 0.18f}, green);
        props_.Box({x - 0.07f, 0.7f, z - 0.07f}, {x + 0.07f, 5.6f, z + 0.07f}, green);
        // towardRoad is 1 for lamps on the left and -1 on the right, so the arm ends at x -4.55 or
        // 4.55, over the road. The min and max below keep the arm's corners in order for either
        // sign.
        const float tip = x + static_cast<float>(towardRoad) * 1.2f;
        props_.Box({std::min(x, tip), 5.45f, z - 0.05f}, {std::max(x, tip), 5.55f, z + 0.05f}, green);
        props_.Box({tip - 0.3f, 5.25f, z - 0.2f}, {tip + 0.3f, 5.5f, z + 0.2f}, green);
        // The glowing pane hangs below the lamp's housing, so it is drawn with its underside, the
        // part seen from the street.
        props_.Box({tip - 0.26f, 5.2f, z - 0.16f}, {tip + 0.26f, 5.25f, z + 0.16f}, Rgb(1.0f, 0.93f, 0.72f),
                   AllFaces);
        // The hole in the ground is wider than the post: a smaller one would vanish in the mesh's sampling.
        Obstacle("Lamp", {x - 0.18f, Kerb, z - 0.18f}, {x + 0.18f, 5.6f, z + 0.18f}, 0.25f);
    }

    // y is the height of the ground it stands on. The hole around it is 0.74 wide, from a post of
    // 0.24 plus the margin on both sides.
    void Bollard(float x, float z, float y) {
        props_.Box({x - 0.12f, y, z - 0.12f}, {x + 0.12f, y + 0.85f, z + 0.12f}, DarkMetal);
        props_.Box({x - 0.14f, y + 0.65f, z - 0.14f}, {x + 0.14f, y + 0.72f, z + 0.14f},
                   Rgb(0.75f, 0.62f, 0.20f));
        Obstacle("Bollard", {x - 0.12f, y, z - 0.12f}, {x + 0.12f, y + 0.85f, z + 0.12f}, 0.25f);
    }

    // A small car along the kerb, nose toward +Z; the taxi has its roof sign.
    void Car(float x, float z, Vec4 body, bool taxi) {
        const float hw = 0.88f, len = 4.2f;
        const Vec4 glassC = Rgb(0.16f, 0.20f, 0.25f);
        props_.Box({x - hw, 0.3f, z}, {x + hw, 0.95f, z + len}, body);
        props_.Box({x - hw + 0.1f, 0.95f, z + 1.1f}, {x + hw - 0.1f, 1.5f, z + 3.1f}, glassC);
        props_.Box({x - hw + 0.12f, 1.5f, z + 1.25f}, {x + hw - 0.12f, 1.55f, z + 2.95f}, body);
        for (float wz : {z + 0.75f, z + len - 0.75f})
            for (float wx : {x - hw + 0.05f, x + hw - 0.35f})
                props_.Box({wx, 0, wz - 0.34f}, {wx + 0.3f, 0.62f, wz + 0.34f}, DarkMetal);
        // Lights are slabs 0.02 thick standing off the body, with just the outward face drawn.
        props_.Box({x - hw + 0.1f, 0.6f, z + len}, {x - hw + 0.45f, 0.78f, z + len + 0.02f},
                   Rgb(1, 0.96f, 0.8f), PosZ);
        props_.Box({x + hw - 0.45f, 0.6f, z + len}, {x + hw - 0.1f, 0.78f, z + len + 0.02f},
                   Rgb(1, 0.96f, 0.8f), PosZ);
        props_.Box({x - hw + 0.1f, 0.62f, z - 0.02f}, {x - hw + 0.4f, 0.76f, z}, Rgb(0.8f, 0.1f, 0.08f),
                   NegZ);
        props_.Box({x + hw - 0.4f, 0.62f, z - 0.02f}, {x + hw - 0.1f, 0.76f, z}, Rgb(0.8f, 0.1f, 0.08f),
                   NegZ);
        if (taxi) {
            props_.Box({x - 0.3f, 1.55f, z + 1.9f}, {x + 0.3f, 1.78f, z + 2.3f}, Rgb(0.95f, 0.95f, 0.9f));
            // Wider than the body by 0.005 on each side, so the dark band shows in front of the
            // paint.
            props_.Box({x - hw - 0.005f, 0.6f, z + 1.2f}, {x + hw + 0.005f, 0.72f, z + 3.0f}, DarkMetal,
                       PosX | NegX);
            // The rank's sign on the kerb.
            props_.Box({5.7f, Kerb, 143.9f}, {5.8f, 2.6f, 144.0f}, DarkMetal);
            props_.Box({5.35f, 2.1f, 143.88f}, {6.15f, 2.6f, 144.02f}, Yellow, AllFaces);
            Obstacle("TaxiSign", {5.7f, Kerb, 143.9f}, {5.8f, 2.6f, 144.0f}, 0.3f);
        }
        Obstacle(taxi ? "Taxi" : "Car", {x - hw, 0, z}, {x + hw, 1.55f, z + len});
    }

    // The café's tables by the building line on the left pavement, each under a parasol.
    void Cafe() {
        // One entry for each table position in the loop below; adding a table without a colour
        // would read past the end of the array.
        const Vec4 parasols[] = {Rgb(0.80f, 0.20f, 0.16f), Cream, Rgb(0.80f, 0.20f, 0.16f)};
        int i = 0;
        for (float z : {21.5f, 25.0f, 28.5f}) {
            const float x = -8.2f;
            const Vec4 wood = Rgb(0.42f, 0.28f, 0.18f);
            props_.Box({x - 0.45f, 0.72f, z - 0.45f}, {x + 0.45f, 0.78f, z + 0.45f}, Rgb(0.85f, 0.83f, 0.78f),
                       AllFaces);
            props_.Box({x - 0.04f, Kerb, z - 0.04f}, {x + 0.04f, 2.3f, z + 0.04f}, Rgb(0.85f, 0.85f, 0.8f));
            for (float dz : {-0.75f, 0.75f}) {
                props_.Box({x - 0.22f, 0.45f, z + dz - 0.2f}, {x + 0.22f, 0.5f, z + dz + 0.2f}, wood);
                props_.Box({x - 0.22f, Kerb, z + dz - 0.03f}, {x + 0.22f, 0.45f, z + dz + 0.03f}, DarkMetal,
                           PosX | NegX | PosZ | NegZ);
                // Puts the backrest on the chair's side away from the table, for chairs on either
                // side of it.
                const float back = z + dz + (dz > 0 ? 0.18f : -0.22f);
                props_.Box({x - 0.22f, 0.5f, back}, {x + 0.22f, 0.95f, back + 0.04f}, wood);
            }
            // The parasol: four sloping panels round the pole.
            const Vec3 top{x, 2.45f, z};
            const float r = 1.25f, y = 2.0f;
            const Vec3 c[4] = {{x - r, y, z - r}, {x - r, y, z + r}, {x + r, y, z + r}, {x + r, y, z - r}};
            for (int k = 0; k < 4; ++k) {
                const Vec3 a = c[k], b = c[(k + 1) % 4];
                // The panel's normal leans from the pole toward the middle of its edge: the first
                // panel, on the -X side, gets (-1.25, 2, 0). Alternate panels are shaded a little
                // so the folds stay visible.
                const Vec3 outward = (a + b) * 0.5f - Vec3(x, 0, z);
                props_.Triangle(a, top, b, Vec3(outward.x, 2.0f, outward.z),
                                Shade(parasols[i], k % 2 ? 1.0f : 0.9f));
            }
            // Covers the table and both chairs but stops at a height of 1, so shots pass through
            // the parasol and its upper pole.
            Obstacle("CafeTable", {x - 0.55f, Kerb, z - 1.0f}, {x + 0.55f, 1.0f, z + 1.0f}, 0.1f);
            ++i;
        }
    }

    // The tram shelter: posts, a roof, a glazed back, a bench and a lit timetable board.
    void TramStop() {
        const float x0 = -8.9f, x1 = -7.3f, z0 = 128.5f, z1 = 135.5f;
        const Vec4 frame = Rgb(0.20f, 0.32f, 0.36f);
        // The last post is moved back by its own thickness of 0.1, here and in the x list, so its
        // outer side ends on the shelter's edge.
        for (float z : {z0, (z0 + z1) / 2, z1 - 0.1f})
            for (float x : {x0, x1 - 0.1f})
                props_.Box({x, Kerb, z}, {x + 0.1f, 2.6f, z + 0.1f}, frame);
        props_.Box({x0 - 0.1f, 2.6f, z0 - 0.2f}, {x1 + 0.25f, 2.8f, z1 + 0.2f}, frame, AllFaces);
        props_.Box({x0 + 0.02f, 0.4f, z0 + 0.1f}, {x0 + 0.08f, 2.5f, z1 - 0.1f}, Rgb(0.50f, 0.62f, 0.66f));
        props_.Box({x0 + 0.1f, 0.45f, z0 + 0.6f}, {x0 + 0.5f, 0.52f, z1 - 0.6f}, Rgb(0.45f, 0.30f, 0.20f));
        props_.Box({x0 + 0.1f, 0.8f, z1 - 0.14f}, {x1 - 0.1f, 2.3f, z1 - 0.08f}, Rgb(0.95f, 0.90f, 0.70f),
                   PosZ | NegZ);
        // The whole shelter is one block for walkers and shots, including the space under its
        // roof. Two units of pavement remain between its open side at -7.3 and the kerbstones at
        // -5.3.
        Obstacle("TramShelter", {x0 - 0.1f, Kerb, z0}, {x1, 2.8f, z1});
        // The stop's sign by the kerb.
        props_.Box({-5.8f, Kerb, 137.0f}, {-5.7f, 3.0f, 137.1f}, DarkMetal);
        props_.Box({-6.1f, 2.4f, 136.98f}, {-5.4f, 3.0f, 137.12f}, Rgb(0.15f, 0.45f, 0.30f), AllFaces);
        Obstacle("TramSign", {-5.8f, Kerb, 137.0f}, {-5.7f, 3.0f, 137.1f}, 0.3f);
    }

    // The fish market's stalls in two columns on the plaza, lanes of three units between them and a
    // wide lane across the middle.
    void Market() {
        const Vec4 canopies[] = {Rgb(0.16f, 0.36f, 0.60f), Rgb(0.72f, 0.18f, 0.14f), Rgb(0.18f, 0.50f, 0.42f),
                                 Rgb(0.86f, 0.62f, 0.16f)};
        // Counts across both columns. It picks the canopy colour, so both columns run through the
        // same four, and shifts the order of the fish on each stall.
        int i = 0;
        for (float x0 : {11.5f, 17.5f})
            for (float z0 : {63.0f, 69.0f, 78.5f, 84.5f}) {
                Stall(x0, z0, x0 + 3.0f, z0 + 2.4f, canopies[i % 4], static_cast<std::uint32_t>(i));
                ++i;
            }
        // Crates stacked by the hall.
        for (float z : {64.0f, 68.0f, 83.0f}) {
            props_.Box({24.6f, Kerb, z}, {25.8f, 0.75f, z + 1.2f}, Rgb(0.55f, 0.40f, 0.25f));
            props_.Box({24.8f, 0.75f, z + 0.1f}, {25.7f, 1.25f, z + 1.0f}, Rgb(0.30f, 0.45f, 0.62f));
            Obstacle("Crates", {24.6f, Kerb, z}, {25.8f, 1.25f, z + 1.2f});
        }
    }

    void Stall(float x0, float z0, float x1, float z1, Vec4 canopy, std::uint32_t seed) {
        const Vec4 wood = Rgb(0.50f, 0.36f, 0.24f);
        props_.Box({x0, Kerb, z0}, {x1, 0.95f, z1}, wood);
        // Crushed ice on the counter with the catch laid out on it.
        props_.Box({x0 + 0.1f, 0.95f, z0 + 0.1f}, {x1 - 0.1f, 1.02f, z1 - 0.1f}, Rgb(0.86f, 0.92f, 0.95f));
        const Vec4 fish[] = {Rgb(0.70f, 0.74f, 0.78f), Rgb(0.85f, 0.45f, 0.35f), Rgb(0.45f, 0.50f, 0.55f),
                             Rgb(0.92f, 0.62f, 0.40f)};
        for (int k = 0; k < 6; ++k) {
            // Three across and two deep at fixed distances, ending 2.65 and 1.7 from the stall's
            // corner. That fits the 3 by 2.4 stalls of Market(); a much smaller stall would have
            // fish hanging over its edge.
            const float fx = x0 + 0.35f + static_cast<float>(k % 3) * 0.85f;
            const float fz = z0 + 0.45f + static_cast<float>(k / 3) * 1.0f;
            props_.Box({fx, 1.02f, fz}, {fx + 0.6f, 1.1f, fz + 0.25f},
                       fish[(seed + static_cast<unsigned>(k)) % 4]);
        }
        for (float x : {x0, x1 - 0.08f})
            for (float z : {z0, z1 - 0.08f})
                props_.Box({x, 0.95f, z}, {x + 0.08f, 2.5f, z + 0.08f}, DarkMetal, PosX | NegX | PosZ | NegZ);
        // A striped canopy sloping to the front (the street side, -X).
        const int stripes = 5;
        // The canopy reaches 0.2 past each end: (2.4 + 0.4) / 5 makes stripes 0.56 wide.
        const float w = (z1 - z0 + 0.4f) / stripes;
        for (int k = 0; k < stripes; ++k) {
            const float s0 = z0 - 0.2f + w * static_cast<float>(k), s1 = s0 + w;
            const Vec4 c = k % 2 ? Cream : canopy;
            props_.Quad({x0 - 0.3f, 2.35f, s0}, {x0 - 0.3f, 2.35f, s1}, {x1 + 0.3f, 2.75f, s1},
                        {x1 + 0.3f, 2.75f, s0}, {0, 1, 0}, c);
            props_.Quad({x0 - 0.3f, 2.35f, s0}, {x0 - 0.3f, 2.05f, s0}, {x0 - 0.3f, 2.05f, s1},
                        {x0 - 0.3f, 2.35f, s1}, {-1, 0, 0}, Shade(c, 0.9f));
        }
        // The box rises to the canopy's back edge, so a shot through the open space above the
        // counter stops here as well.
        Obstacle("Stall", {x0, Kerb, z0}, {x1, 2.75f, z1});
    }

    void Alley() {
        const Vec4 bin = Rgb(0.22f, 0.36f, 0.26f);
        // The bins stand along the alley's wall at z 95 and reach out to 96, which leaves five of
        // its six units free to walk.
        for (float x : {-21.0f, -19.6f}) {
            props_.Box({x, Kerb, 95.15f}, {x + 1.1f, 1.2f, 96.0f}, bin);
            props_.Box({x - 0.03f, 1.2f, 95.12f}, {x + 1.13f, 1.28f, 96.03f}, Shade(bin, 0.8f), AllFaces);
            Obstacle("Bin", {x, Kerb, 95.15f}, {x + 1.1f, 1.28f, 96.0f});
        }
        props_.Box({-15.5f, Kerb, 95.1f}, {-13.3f, 1.45f, 96.4f}, Rgb(0.50f, 0.30f, 0.16f));
        Obstacle("Dumpster", {-15.5f, Kerb, 95.1f}, {-13.3f, 1.45f, 96.4f});
    }

    // --- ground ----------------------------------------------------------------------------------------
    void Ground() {
        const Vec4 asphalt = Rgb(0.34f, 0.34f, 0.36f);
        const Vec4 flags = Rgb(0.70f, 0.68f, 0.64f);
        const Vec4 kerbStone = Rgb(0.80f, 0.79f, 0.76f);
        const Vec4 cobbles = Rgb(0.70f, 0.62f, 0.52f);

        // The road: asphalt with the paint cut out of it, then the paint in the holes it left.
        std::vector<Rect> roadHoles = holes_;
        roadHoles.insert(roadHoles.end(), roadPaint_.begin(), roadPaint_.end());
        road_.Ground({-5, -10, 5, 170}, 0, asphalt, roadHoles, 4);
        for (std::size_t i = 0; i < roadPaint_.size(); ++i)
            road_.Ground(roadPaint_[i], 0, roadPaintColour_[i], holes_, 4);

        // Pavements with their kerbstones and the kerbs' faces, the plaza's cobbles and the alley.
        for (int side : {-1, 1}) {
            const float s = static_cast<float>(side);
            // Both sides are written out because mirroring by the sign would swap the rectangle's
            // low and high x.
            const Rect inner = side > 0 ? Rect{5.3f, -10, 9, 170} : Rect{-9, -10, -5.3f, 170};
            const Rect kerb = side > 0 ? Rect{5, -10, 5.3f, 170} : Rect{-5.3f, -10, -5, 170};
            pave_.Ground(inner, Kerb, flags, holes_, 2);
            pave_.Ground(kerb, Kerb, kerbStone, holes_, 2);
            // The upright step from road to pavement, facing the road. The surfaces themselves are
            // flat and would leave an open slit 0.15 high along each side.
            pave_.Quad({5 * s, 0, -10}, {5 * s, Kerb, -10}, {5 * s, Kerb, 170}, {5 * s, 0, 170}, {-s, 0, 0},
                       Shade(kerbStone, 0.9f));
        }
        // Starts at x 9, where the pavement ends, and at the same height, so walkers can pass from
        // one to the other. The alley's paving joins the left pavement at -9 in the same way.
        pave_.Ground({9, 60, 26, 90}, Kerb, cobbles, holes_, 1.5f);
        pave_.Ground({-26, 95, -9, 101}, Kerb, Shade(flags, 0.8f), holes_, 2);

        // Under everything, so no seam ever shows the sky; and the paved end before the player's building.
        props_.Quad({-60, -0.03f, -40}, {-60, -0.03f, 177}, {60, -0.03f, 177}, {60, -0.03f, -40}, {0, 1, 0},
                    Rgb(0.28f, 0.28f, 0.29f));
        props_.Box({-9, 0, -12}, {9, Kerb, -10}, Shade(flags, 0.95f), PosY | PosZ);
        // Patches under the obstacles, where the walkable ground has holes.
        for (const Rect& h : holes_) {
            // A hole wholly inside the asphalt gets its patch at road height, any other at kerb
            // height. A car's hole from 2.92 to 4.68 counts as road; a lamp's from -6.18 to -5.32
            // does not.
            const bool onRoad = h.X0 > -5 && h.X1 < 5 && h.Z0 > -10 && h.Z1 < 170;
            props_.Quad({h.X0, onRoad ? 0.0f : Kerb, h.Z0}, {h.X0, onRoad ? 0.0f : Kerb, h.Z1},
                        {h.X1, onRoad ? 0.0f : Kerb, h.Z1}, {h.X1, onRoad ? 0.0f : Kerb, h.Z0}, {0, 1, 0},
                        onRoad ? Shade(asphalt, 0.8f) : Shade(flags, 0.9f));
        }
    }

    // --- beyond the street -----------------------------------------------------------------------------
    void Harbour() {
        // The quay at the street's far end, its edge and mooring bollards.
        props_.Box({-60, -1.6f, 170}, {60, Kerb, 178}, Rgb(0.62f, 0.60f, 0.56f), PosY | NegZ | PosZ);
        props_.Box({-60, Kerb, 177.4f}, {60, 0.35f, 178}, Rgb(0.78f, 0.76f, 0.70f));
        // A plain solid is enough here and for the mooring bollards: the walkable road and
        // pavements end at z 170, so there is no ground to cut.
        Solid("Quay", {-60, -1.6f, 170}, {60, Kerb, 178});
        for (float x = -26; x <= 26; x += 13) {
            props_.Box({x - 0.25f, Kerb, 176.6f}, {x + 0.25f, 0.75f, 177.1f}, DarkMetal);
            Solid("Bollard", {x - 0.25f, Kerb, 176.6f}, {x + 0.25f, 0.75f, 177.1f});
        }
        // Water out to the sky, and the land round the harbour beyond the blocks.
        const Vec4 nearWater = Rgb(0.16f, 0.34f, 0.40f), farWater = Rgb(0.36f, 0.50f, 0.54f);
        // Lies at -1, above the foot of the quay wall at -1.6, so no gap opens where they meet.
        // The colours follow the corners in order: near, far, far, near.
        props_.Quad({-800, -1.0f, 178}, {-800, -1.0f, 900}, {800, -1.0f, 900}, {800, -1.0f, 178}, {0, 1, 0},
                    {nearWater, farWater, farWater, nearWater});
        // Land on either side begins at x 60, where the sheet under the street ends, and lies
        // slightly lower than it.
        for (float s : {-1.0f, 1.0f})
            props_.Quad({60 * s, -0.05f, -400}, {60 * s, -0.05f, 178}, {800 * s, -0.05f, 178},
                        {800 * s, -0.05f, -400}, {0, 1, 0}, Rgb(0.40f, 0.38f, 0.36f));
        props_.Quad({-60, -0.05f, -400}, {-60, -0.05f, -40}, {60, -0.05f, -40}, {60, -0.05f, -400}, {0, 1, 0},
                    Rgb(0.40f, 0.38f, 0.36f));

        // Two fishing boats at the quay.
        Boat(-12, 183, Rgb(0.20f, 0.30f, 0.55f));
        Boat(15, 196, Rgb(0.65f, 0.20f, 0.15f));

        // The container pier across the water, with its stacks and two cranes.
        props_.Box({-140, -1.5f, 228}, {120, 1.0f, 250}, Rgb(0.58f, 0.57f, 0.55f), PosY | NegZ | NegX | PosX);
        const Vec4 boxes[] = {Rgb(0.70f, 0.22f, 0.14f), Rgb(0.15f, 0.35f, 0.60f), Rgb(0.85f, 0.60f, 0.15f),
                              Rgb(0.25f, 0.50f, 0.35f), Rgb(0.60f, 0.60f, 0.62f)};
        // 22 stacks at 10.5 spacing run from -120 to 106.6, inside the pier's ends, each one to
        // three containers high.
        for (int i = 0; i < 22; ++i) {
            const float x = -120 + static_cast<float>(i) * 10.5f;
            const int high = 1 + static_cast<int>(Hash01(700u + static_cast<unsigned>(i)) * 3);
            for (int k = 0; k < high; ++k)
                props_.Box({x, 1.0f + 2.6f * static_cast<float>(k), 238},
                           {x + 6.1f, 3.6f + 2.6f * static_cast<float>(k), 240.5f},
                           boxes[static_cast<std::size_t>(i * 3 + k) % 5]);
        }
        Crane(-16, 234, Rgb(0.78f, 0.24f, 0.14f));
        Crane(18, 238, Rgb(0.90f, 0.64f, 0.16f));

        // A low skyline on the far shore, grey-blue in the haze.
        for (int i = 0; i < 44; ++i) {
            // Each property has its own block of a hundred seeds and there are 44 buildings, so no
            // draw is used twice.
            const float x = -420 + static_cast<float>(i) * 19 + Hash01(800u + static_cast<unsigned>(i)) * 6;
            const float w = 9 + Hash01(900u + static_cast<unsigned>(i)) * 14;
            const float h = 5 + Hash01(1000u + static_cast<unsigned>(i)) * 20;
            const float z = 390 + Hash01(1100u + static_cast<unsigned>(i)) * 40;
            props_.Box({x, -1, z}, {x + w, h, z + 12},
                       Mix(Rgb(0.55f, 0.60f, 0.66f), Rgb(0.70f, 0.70f, 0.70f),
                           Hash01(1200u + static_cast<unsigned>(i))),
                       NegZ | PosY | NegX | PosX);
        }
        // Hills behind it.
        for (int i = 0; i < 7; ++i) {
            const float x0 = -420 + static_cast<float>(i) * 120, x1 = x0 + 120;
            const float h0 = 20 + Hash01(1300u + static_cast<unsigned>(i)) * 40;
            // Hill i takes its right height from seed 1301 + i, which is the left height of hill i
            // + 1, so the ridge joins up without steps.
            const float h1 = 20 + Hash01(1301u + static_cast<unsigned>(i)) * 40;
            props_.Quad({x0, -1, 470}, {x0, h0, 480}, {x1, h1, 480}, {x1, -1, 470}, {0, 0.3f, -1},
                        Rgb(0.50f, 0.56f, 0.58f));
        }
    }

    void Boat(float x, float z, Vec4 hull) {
        // x is the boat's middle and z its near end. The hull goes down to -1.4, below the water
        // at -1, so it sits in it. The collider ends at the cabin roof and leaves out the mast.
        props_.Box({x - 1.4f, -1.4f, z}, {x + 1.4f, 0.2f, z + 8}, hull, NoBottom);
        props_.Box({x - 1.4f, 0.2f, z}, {x + 1.4f, 0.35f, z + 8}, Cream);
        props_.Box({x - 0.9f, 0.35f, z + 4.5f}, {x + 0.9f, 2.1f, z + 6.8f}, Cream);
        props_.Box({x - 0.1f, 2.1f, z + 5.5f}, {x + 0.1f, 6.5f, z + 5.7f}, DarkMetal);
        Solid("Boat", {x - 1.4f, -1.4f, z}, {x + 1.4f, 2.1f, z + 8});
    }

    // A container crane: four legs, a portal beam, the machinery house and a boom reaching over the water.
    void Crane(float x, float z, Vec4 colour) {
        const float top = 26;
        // The legs stand on the pier, whose top is at y 1. The two long beams above them reach 30
        // units from z toward the street and 16 the other way.
        for (float dx : {-6.0f, 6.0f})
            for (float dz : {-5.0f, 5.0f})
                props_.Box({x + dx - 0.5f, 1, z + dz - 0.5f}, {x + dx + 0.5f, top, z + dz + 0.5f}, colour);
        for (float dz : {-5.0f, 5.0f})
            props_.Box({x - 6.5f, 17, z + dz - 0.6f}, {x + 6.5f, 18.2f, z + dz + 0.6f}, colour);
        for (float dx : {-6.0f, 6.0f})
            props_.Box({x + dx - 0.6f, top - 1.2f, z - 30}, {x + dx + 0.6f, top, z + 16}, colour, AllFaces);
        props_.Box({x - 6.6f, top, z + 4}, {x + 6.6f, top + 4, z + 12}, Rgb(0.88f, 0.88f, 0.84f), AllFaces);
        props_.Box({x - 1.5f, top - 4.0f, z - 8}, {x + 1.5f, top - 1.2f, z - 5}, Rgb(0.85f, 0.85f, 0.80f),
                   AllFaces);
        // The boom's stays up to an A-frame.
        props_.Box({x - 6.5f, top, z - 0.5f}, {x + 6.5f, top + 12, z + 0.5f}, colour,
                   PosX | NegX | PosZ | NegZ | PosY);
        for (float dx : {-6.0f, 6.0f})
            props_.Quad({x + dx - 0.2f, top + 12, z}, {x + dx + 0.2f, top + 12, z},
                        {x + dx + 0.2f, top, z - 28}, {x + dx - 0.2f, top, z - 28}, {0, 1, -0.4f}, DarkMetal);
    }

    // An unlit dome from below the horizon to the zenith: warm haze low down, deep blue overhead, warmer
    // toward the sun, which stands low in the west behind the player's left shoulder.
    void Sky() {
        // Near the middle of the street, so the dome looks much the same from either end.
        const Vec3 centre{0, 0, 80};
        // Small enough that a camera with a far clip of 700 anywhere on the street still sees all of it.
        const float radius = 560;
        // Rings in degrees, closer together near the horizon, where the colour changes fastest.
        // Colours are set at the rings and blended between them, so wide bands there would smear
        // the haze.
        const float elevations[] = {-30, -2, 3, 8, 15, 25, 38, 55, 72, 90};
        const int segments = 24;
        const Vec3 sunFrom = glm::normalize(Vec3(-0.71f, 0.35f, -0.41f));
        // Picks the colour for a unit direction by its elevation in degrees. At 4 it is halfway
        // from horizon to low, at 19 halfway from low to mid, and each range starts with the
        // colour the one before ended on, so no band shows. The clamp guards the arcsine against a
        // length slightly over 1.
        auto colourAt = [&](Vec3 dir) {
            const float e = std::asin(std::clamp(dir.y, -1.0f, 1.0f)) * 180 / Pi;
            const Vec4 horizon = Rgb(0.86f, 0.80f, 0.70f), low = Rgb(0.72f, 0.76f, 0.80f),
                       mid = Rgb(0.50f, 0.64f, 0.80f), high = Rgb(0.33f, 0.50f, 0.74f);
            Vec4 c = e <= 0   ? horizon
                     : e < 8  ? Mix(horizon, low, e / 8)
                     : e < 30 ? Mix(low, mid, (e - 8) / 22)
                              : Mix(mid, high, std::min(1.0f, (e - 30) / 60));
            // Warmth grows with the cube of the cosine to the sun and fades out by 60 degrees of
            // elevation. Directions facing away are cut to zero first, as an odd power would
            // otherwise turn them negative.
            const float glow =
                std::pow(std::max(0.0f, glm::dot(dir, sunFrom)), 3.0f) * std::max(0.0f, 1 - e / 60);
            return Mix(c, Rgb(0.98f, 0.78f, 0.52f), glow * 0.6f);
        };
        // Joins each ring to the next, so ten elevations make nine bands. In the top band both
        // upper corners meet at the zenith and the quads become triangles.
        for (std::size_t r = 0; r + 1 < std::size(elevations); ++r)
            for (int s = 0; s < segments; ++s) {
                auto dir = [&](float elevation, int seg) {
                    const float e = elevation * Pi / 180, a = static_cast<float>(seg) * 2 * Pi / segments;
                    return Vec3(std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a));
                };
                const Vec3 d[4] = {dir(elevations[r], s), dir(elevations[r + 1], s),
                                   dir(elevations[r + 1], s + 1), dir(elevations[r], s + 1)};
                const Vec3 mid = glm::normalize(d[0] + d[1] + d[2] + d[3]);
                // The normal is the reversed middle direction, because the dome is seen from
                // inside.
                sky_.Quad(centre + d[0] * radius, centre + d[1] * radius, centre + d[2] * radius,
                          centre + d[3] * radius, -mid,
                          {colourAt(d[0]), colourAt(d[1]), colourAt(d[2]), colourAt(d[3])});
            }
        Clouds(centre, radius);
    }

    // Soft, flat fair-weather clouds inside the dome: each a few overlapping puffs, opaque-ish in the
    // middle and fading to nothing at the rim.
    void Clouds(Vec3 centre, float radius) {
        auto dir = [](float elevation, float azimuth) {
            const float e = elevation * Pi / 180, a = azimuth * Pi / 180;
            return Vec3(std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a));
        };
        for (int c = 0; c < 14; ++c) {
            const auto k = static_cast<std::uint32_t>(c);
            // Clouds sit about 12 degrees apart from -80, with 0 along +Z, so they spread over the
            // part of the sky the player faces down the street.
            const float azimuth = -80 + static_cast<float>(c) * 12 + Hash01(1400u + k) * 8;
            const float elevation = 7 + Hash01(1500u + k) * 20;
            const int puffs = 3 + static_cast<int>(Hash01(1600u + k) * 3);
            for (int p = 0; p < puffs; ++p) {
                // A cloud has at most five puffs, so ten seeds for each cloud keep their draws
                // apart.
                const auto q = k * 10 + static_cast<std::uint32_t>(p);
                const Vec3 d = dir(elevation + (Hash01(1700u + q) - 0.5f) * 3,
                                   azimuth + (static_cast<float>(p) - static_cast<float>(puffs) / 2) * 2.2f);
                // Held 30 units inside the dome so the sky does not hide them.
                const Vec3 at = centre + d * (radius - 30);
                // Builds two axes across the line of sight, so each puff faces the dome's centre.
                // This needs a direction that is not straight up, and clouds stay below about 30
                // degrees.
                const Vec3 right = glm::normalize(glm::cross(Vec3(0, 1, 0), d));
                const Vec3 up = glm::cross(d, right);
                // Clouds higher up are made larger, by half at an elevation of 20; the height
                // below is about a quarter to a third of the width, which keeps them flat.
                const float w = (18 + Hash01(1800u + q) * 22) * (1 + elevation / 40);
                const float h = w * (0.22f + Hash01(1900u + q) * 0.12f);
                const Vec4 core{1.0f, 0.98f, 0.95f, 0.55f}, rim{0.98f, 0.94f, 0.90f, 0};
                constexpr int Sides = 8;
                for (int i = 0; i < Sides; ++i) {
                    const float a0 = static_cast<float>(i) * 2 * Pi / Sides,
                                a1 = static_cast<float>(i + 1) * 2 * Pi / Sides;
                    const Vec3 e0 = right * std::cos(a0) * w + up * std::sin(a0) * h;
                    const Vec3 e1 = right * std::cos(a1) * w + up * std::sin(a1) * h;
                    // Each eighth of a puff is an even inner triangle out to half the radius and
                    // an outer strip whose alpha falls from 0.55 to 0. Overlapping puffs add up to
                    // a denser middle.
                    clouds_.Triangle(at, at + e0 * 0.5f, at + e1 * 0.5f, -d, core);
                    clouds_.Quad(at + e0 * 0.5f, at + e0, at + e1, at + e1 * 0.5f, -d,
                                 {core, rim, rim, core});
                }
            }
        }
    }

    // --- objects -----------------------------------------------------------------------------------------
    GameObject* Renderer(const char* name, std::shared_ptr<engine::Mesh> mesh,
                         std::shared_ptr<engine::Texture> texture, bool lit = true, bool twoSided = false) {
        // Every call makes its own material, so a setting changed on one renderer, as Finish()
        // does for the clouds, leaves the others alone.
        GameObject* o = e_.CreateObject(name, root_);
        auto* r = o->AddComponent<engine::MeshRenderer>();
        r->MeshData = std::move(mesh);
        auto m = std::make_shared<engine::Material>();
        m->MainTexture = std::move(texture);
        m->Lit = lit;
        m->TwoSided = twoSided;
        r->MaterialData = std::move(m);
        return o;
    }

    // A merged mesh drawn in chunks, one per cell of the ground's grid, so a camera draws only the cells
    // it sees. The object keeps the whole mesh on a renderer that does not draw: what is walkable (the
    // navigation mesh, built from the whole, and cached by its bytes) does not depend on the cutting.
    GameObject* Chunked(const char* name, const std::shared_ptr<engine::Mesh>& mesh,
                        std::shared_ptr<engine::Texture> texture, bool lit = true, bool twoSided = false) {
        GameObject* whole = Renderer(name, mesh, texture, lit, twoSided);
        auto* renderer = whole->GetComponent<engine::MeshRenderer>();
        renderer->Enabled = false;
        for (std::shared_ptr<engine::Mesh>& chunk : SplitIntoCells(*mesh, ChunkCell)) {
            GameObject* o = e_.CreateObject(name, whole);
            auto* r = o->AddComponent<engine::MeshRenderer>();
            r->MeshData = std::move(chunk);
            r->MaterialData = renderer->MaterialData;
        }
        return whole;
    }

    void Finish() {
        Chunked("Road", roadMesh_, AsphaltTexture())->AddComponent<engine::NavWalkable>();
        Chunked("Pavements", paveMesh_, PavingTexture())->AddComponent<engine::NavWalkable>();
        Chunked("Walls", plasterMesh_, PlasterTexture());
        Chunked("BrickWalls", brickMesh_, BrickTexture());
        Chunked("Windows", glassMesh_, WindowTexture());
        Chunked("Props", propsMesh_, nullptr, true, true);
        // Around every camera, so always in view: one draw, after the street, of the pixels it leaves.
        Renderer("Sky", skyMesh_, nullptr, false)
            ->GetComponent<engine::MeshRenderer>()
            ->MaterialData->Backdrop = true;
        Renderer("Clouds", cloudMesh_, nullptr, false)
            ->GetComponent<engine::MeshRenderer>()
            ->MaterialData->Transparent = true;

        // Late afternoon: the sun low in the west, warm, lighting the right-hand fronts.
        GameObject* sun = e_.CreateObject("Sun", root_);
        sun->SetEulerAngles({30, 60, 0});
        auto* light = sun->AddComponent<engine::DirectionalLight>();
        light->Color = {1.0f, 0.84f, 0.64f};
        light->Intensity = 0.85f;

        engine::RenderSettings& world = engine::WorldRenderSettings();
        world.AmbientColor = {0.50f, 0.52f, 0.58f};
        world.Fog = true;
        world.FogColor = {0.86f, 0.80f, 0.70f}; // the sky's horizon
        world.FogStart = 60;
        world.FogEnd = 480;
    }
};

} // namespace

GameObject* BuildPortCalder(engine::Engine& engine, GameObject* parent) {
    GameObject* root = engine.CreateObject("Streets/0", parent);
    // Nothing of the street moves: an eye's visibility may hide its meshes.
    root->AddComponent<engine::StaticMeshes>();
    PortCalderBuilder(engine, root).Build();
    return root;
}

} // namespace streets

void RegisterStreets(engine::Engine& engine) {
    // Nothing is built here. The street is made when the template's function runs, with the engine
    // and parent it is given, and each run fills new meshes.
    engine.RegisterTemplate("Streets/0", [](engine::Engine& e, engine::GameObject* parent) {
        return streets::BuildPortCalder(e, parent);
    });
}

} // namespace content
