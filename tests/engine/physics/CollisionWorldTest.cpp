/*
 * Casts rays at small hand-built scenes and compares distance, point, normal and hit order with
 * numbers worked out by hand. The fixture gives each of its tests a fresh engine with one
 * collision world; helpers place objects in it and turn query results into object names, so an
 * expectation reads as a list of names. Most tests change something between two queries and expect
 * the second to see it, with no call to refresh the world; a mesh edited in place is the exception
 * and has to be marked. Destroying is completed by stepping a frame, so loops that reuse the scene
 * destroy their objects and step before the next case.
 */
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/geometry/Mesh.h"
#include "engine/physics/Physics.h"
#include "tests/engine/core/AllocationCount.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

// Allowed error in world units for distances. The hand-worked limits elsewhere keep clear of it:
// the maximum-distance cases, for instance, sit 0.1 to either side of a face.
constexpr float Tolerance = 1e-3f;

// An axis-aligned box of triangles, added to `mesh`.
void AddBox(Mesh& mesh, Vec3 center, Vec3 half) {
    // Index of this box's first corner. A second box added to the same mesh starts at 8, and
    // without the offset its triangles would be drawn between the first box's corners.
    auto base = static_cast<std::uint32_t>(mesh.Positions.size());
    // The bits of i choose the corner: bit 0 the sign of x, bit 1 of y, bit 2 of z. Corner 5
    // (binary 101) is at (+, -, +). The face table below depends on this numbering.
    for (int i = 0; i < 8; ++i)
        mesh.Positions.push_back(center + half * Vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
    // One row for each face, its corners in order around the edge and wound so that the cross
    // product of the first two edges points outward. Row 0 holds corners 0, 2, 3, 1, the face at
    // -z: (0, 1, 0) x (1, 1, 0) = (0, 0, -1).
    const std::uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Each quad is cut along the diagonal from its first to its third corner, giving 12 triangles
    // and 36 indices a box.
    for (auto& f : faces)
        for (std::uint32_t i : {f[0], f[1], f[2], f[0], f[2], f[3]})
            mesh.Indices.push_back(base + i);
}

std::shared_ptr<Mesh> BoxMesh(Vec3 center, Vec3 half) {
    auto mesh = std::make_shared<Mesh>();
    AddBox(*mesh, center, half);
    return mesh;
}

// Shared scene for the tests below. Objects made through the helpers belong to the engine, so the
// raw pointers they return are good only until the object is destroyed and a frame is stepped, or
// the fixture ends.
class CollisionWorldTest : public ::testing::Test {
protected:
    // The initialiser uses engine_, which is therefore declared before world_: members are
    // initialised in the order of their declaration, whatever order is written here.
    CollisionWorldTest() : world_(*engine_.AddSystem<CollisionWorld>()) {}

    // Places the object in world space even when it has a parent: a child made at (3, 0, 7) under
    // a parent standing at (3, 0, 7) coincides with it rather than landing twice as far out. The
    // position is set once, so a later move of the parent carries the child along.
    GameObject* Object(const char* name, Vec3 position, int layer = Layers::Default,
                       GameObject* parent = nullptr) {
        GameObject* o = engine_.CreateObject(name, parent);
        o->SetPosition(position);
        o->Layer = layer;
        return o;
    }
    BoxCollider* Box(const char* name, Vec3 position, Vec3 size = Vec3(1), int layer = Layers::Default) {
        auto* c = Object(name, position, layer)->AddComponent<BoxCollider>();
        c->Size = size;
        return c;
    }
    // Names of every object hit, nearest first.
    std::vector<std::string> HitNames(Vec3 origin, Vec3 dir, float maxDistance = CollisionWorld::Infinity,
                                      std::uint32_t mask = Layers::AllLayers) {
        std::vector<RaycastHit> hits;
        world_.RaycastAll(origin, dir, hits, maxDistance, mask);
        std::vector<std::string> names;
        // The hit's object is tested before its name is read because it is a handle that turns
        // null once the object is gone; a stale hit then shows up as a name no test expects,
        // instead of a crash.
        for (auto& h : hits)
            names.push_back(h.Object ? h.Object->Name : "<gone>");
        return names;
    }
    // Name of the closest object hit, or an empty string for a miss. An object with an empty name
    // could not be told from a miss, so every object a test looks for needs a name.
    std::string Nearest(Vec3 origin, Vec3 dir, float maxDistance = CollisionWorld::Infinity,
                        std::uint32_t mask = Layers::AllLayers) {
        RaycastHit hit;
        return world_.Raycast(origin, dir, hit, maxDistance, mask) ? hit.Object->Name : "";
    }

    Engine engine_;
    CollisionWorld& world_;
};

using Names = std::vector<std::string>;

// Each case stands alone at the world's origin. Distances are from the ray's origin to the surface
// in world units, and the normal is the outward one where the ray goes in.
TEST_F(CollisionWorldTest, EachShapeIsHitOnItsSurfaceWithItsNormal) {
    struct Case {
        const char* Name;
        std::function<Collider*(GameObject*)> Make;
        Vec3 Origin, Dir;
        float Distance;
        Vec3 Normal;
    };
    const Case cases[] = {
        {"box",
         [](GameObject* o) {
             // Size holds full edge lengths, so the front face is at z = -3 and a ray from z = -10
             // travels 7.
             auto* c = o->AddComponent<BoxCollider>();
             c->Size = {2, 4, 6};
             return c;
         },
         {0, 0, -10},
         {0, 0, 1},
         7,
         {0, 0, -1}},
        {"box from the side",
         [](GameObject* o) {
             // Half of the x edge is 1, so the hit is at 10 - 1 = 9. The ray's height of 1.5 is
             // still on the face, which reaches up to y = 2; reading the sizes in another order
             // would move the face.
             auto* c = o->AddComponent<BoxCollider>();
             c->Size = {2, 4, 6};
             return c;
         },
         {10, 1.5f, 0},
         {-1, 0, 0},
         9,
         {1, 0, 0}},
        {"box off centre",
         [](GameObject* o) {
             // The default box has edges of 1. Centred at z = 2 its front face is at 1.5, and 10 +
             // 1.5 = 11.5.
             auto* c = o->AddComponent<BoxCollider>();
             c->Center = {0, 0, 2};
             return c;
         },
         {0, 0, -10},
         {0, 0, 1},
         11.5f,
         {0, 0, -1}},
        {"sphere",
         [](GameObject* o) {
             // This case's direction has length 2. The distance is still 10 - 1.5 = 8.5 units, not
             // the 4.25 multiples of the given vector that would reach the surface.
             auto* c = o->AddComponent<SphereCollider>();
             c->Radius = 1.5f;
             return c;
         },
         {0, 0, -10},
         {0, 0, 2},
         8.5f,
         {0, 0, -1}},
        {"sphere from above",
         [](GameObject* o) {
             auto* c = o->AddComponent<SphereCollider>();
             c->Radius = 1.5f;
             return c;
         },
         {0, 20, 0},
         {0, -1, 0},
         18.5f,
         {0, 1, 0}},
        {"capsule side",
         [](GameObject* o) {
             // Height counts the caps: with height 3 and radius 0.5 the straight part runs from y
             // = -1 to 1. A ray at y = 0.6 meets that part, at 10 - 0.5 = 9.5, with a level
             // normal.
             auto* c = o->AddComponent<CapsuleCollider>();
             c->Radius = 0.5f;
             c->Height = 3;
             return c;
         },
         {0, 0.6f, -10},
         {0, 0, 1},
         9.5f,
         {0, 0, -1}},
        {"capsule cap",
         [](GameObject* o) {
             // At y = 1.3 the ray is 0.3 above the upper cap's centre at y = 1. The sphere there
             // is sqrt(0.25 - 0.09) = 0.4 deep, so the hit is at 10 - 0.4 = 9.6 and the normal is
             // (0, 0.3, -0.4) / 0.5.
             auto* c = o->AddComponent<CapsuleCollider>();
             c->Radius = 0.5f;
             c->Height = 3;
             return c;
         },
         {0, 1.3f, -10},
         {0, 0, 1},
         9.6f,
         {0, 0.6f, -0.8f}},
        {"capsule top",
         [](GameObject* o) {
             auto* c = o->AddComponent<CapsuleCollider>();
             c->Radius = 0.5f;
             c->Height = 3;
             return c;
         },
         {0, 10, 0},
         {0, -1, 0},
         8.5f,
         {0, 1, 0}},
        {"capsule lying along X",
         [](GameObject* o) {
             // A quarter turn about Z lays the capsule's Y axis along world X. The straight part
             // spans x from -1 to 1, so at x = 0.9 the ray still meets the side, one default
             // radius of 0.5 above the axis.
             o->SetEulerAngles({0, 0, 90});
             auto* c = o->AddComponent<CapsuleCollider>();
             c->Height = 3;
             return c;
         },
         {0.9f, 10, 0},
         {0, -1, 0},
         9.5f,
         {0, 1, 0}},
        {"capsule lying along X, its end",
         [](GameObject* o) {
             // At x = -1.3 the ray is 0.3 beyond the cap's centre at x = -1, the same 3-4-5
             // triangle as in the upright cap case: height 0.4, distance 9.6, normal (-0.3, 0.4,
             // 0) / 0.5.
             o->SetEulerAngles({0, 0, 90});
             auto* c = o->AddComponent<CapsuleCollider>();
             c->Height = 3;
             return c;
         },
         {-1.3f, 10, 0},
         {0, -1, 0},
         9.6f,
         {-0.6f, 0.8f, 0}},
        {"box turned 45 degrees",
         [](GameObject* o) {
             // The turned box shows the ray an edge at z = -sqrt(0.5), straight ahead at x = 0.
             // Its faces fall back one unit for each unit aside, so at x = 0.2 the hit is 0.2
             // later, on the face leaning toward +X. Aiming beside the edge leaves only one
             // possible normal.
             o->SetEulerAngles({0, 45, 0});
             return o->AddComponent<BoxCollider>();
         },
         {0.2f, 0, -10},
         {0, 0, 1},
         10 - std::sqrt(0.5f) + 0.2f,
         {std::sqrt(0.5f), 0, -std::sqrt(0.5f)}},
        {"capsule centred",
         [](GameObject* o) {
             auto* c = o->AddComponent<CapsuleCollider>();
             c->Center = {0, 1, 0};
             c->Height = 2;
             return c;
         },
         {0, 10, 0},
         {0, -1, 0},
         8,
         {0, 1, 0}},
        {"mesh",
         [](GameObject* o) {
             // The box is placed by its vertices, one unit above the object, so this also checks
             // that a mesh is hit where its vertices are and not around the object's origin.
             auto* c = o->AddComponent<MeshCollider>();
             c->SetMesh(BoxMesh({0, 1, 0}, {1, 1, 1}));
             return c;
         },
         {0, 1, -10},
         {0, 0, 1},
         9,
         {0, 0, -1}},
        {"mesh from behind",
         [](GameObject* o) {
             auto* c = o->AddComponent<MeshCollider>();
             c->SetMesh(BoxMesh({0, 1, 0}, {1, 1, 1}));
             return c;
         },
         {0, 1, 10},
         {0, 0, -1},
         9,
         {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameObject* o = Object(c.Name, {0, 0, 0});
        Collider* collider = c.Make(o);
        RaycastHit hit;
        ASSERT_TRUE(world_.Raycast(c.Origin, c.Dir, hit));
        EXPECT_NEAR(hit.Distance, c.Distance, Tolerance);
        // Built from the expected distance, not the reported one, so a wrong distance cannot hide
        // behind a point that agrees with it. The direction is normalised because one case passes
        // a longer vector.
        Vec3 point = c.Origin + glm::normalize(c.Dir) * c.Distance;
        EXPECT_NEAR(glm::distance(hit.Point, point), 0, Tolerance);
        EXPECT_NEAR(glm::distance(hit.Normal, c.Normal), 0, 1e-2f);
        EXPECT_EQ(hit.Collider.Get(), collider);
        EXPECT_EQ(hit.Object.Get(), o);
        o->SetActive(false); // out of the way of the next case
    }
}

TEST_F(CollisionWorldTest, NearestHitIsTheClosestAndEveryHitIsSortedByDistance) {
    // Made far to near, so creation order is not distance order.
    Box("far", {0, 0, 30});
    Box("middle", {0, 0, 20});
    Box("near", {0, 0, 10});
    Box("aside", {5, 0, 15});
    EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}), "near");
    EXPECT_EQ(HitNames({0, 0, 0}, {0, 0, 1}), (Names{"near", "middle", "far"}));
    EXPECT_EQ(Nearest({0, 0, 40}, {0, 0, -1}), "far");
    EXPECT_EQ(HitNames({0, 0, 40}, {0, 0, -1}), (Names{"far", "middle", "near"}));

    std::vector<RaycastHit> hits;
    // The direction has length 5, yet the distances stay in world units: the front faces are at 10
    // - 0.5, 20 - 0.5 and 30 - 0.5. The box at x = 5 is off the line and must not be counted.
    ASSERT_EQ(world_.RaycastAll({0, 0, 0}, {0, 0, 5}, hits), 3u);
    EXPECT_NEAR(hits[0].Distance, 9.5f, Tolerance);
    EXPECT_NEAR(hits[1].Distance, 19.5f, Tolerance);
    EXPECT_NEAR(hits[2].Distance, 29.5f, Tolerance);
}

TEST_F(CollisionWorldTest, AMeshIsOneHitAtItsNearestTriangle) {
    auto mesh = std::make_shared<Mesh>();
    AddBox(*mesh, {0, 0, 5}, {1, 1, 1});
    AddBox(*mesh, {0, 0, 9}, {1, 1, 1}); // a second part of the same collider behind the first
    Object("mesh", {0, 0, 0})->AddComponent<MeshCollider>()->SetMesh(mesh);
    Box("box", {0, 0, 12});
    std::vector<RaycastHit> hits;
    // The ray crosses both parts of the mesh, at z = 4 to 6 and z = 8 to 10, but a collider yields
    // one hit in a query. Together with the box that makes two hits, not three.
    ASSERT_EQ(world_.RaycastAll({0, 0, 0}, {0, 0, 1}, hits), 2u);
    EXPECT_EQ(hits[0].Object->Name, "mesh");
    EXPECT_NEAR(hits[0].Distance, 4, Tolerance);
    EXPECT_EQ(hits[1].Object->Name, "box");
}

TEST_F(CollisionWorldTest, LayerMasksChooseWhatARayCanHit) {
    Box("default", {0, 0, 10}, Vec3(1), Layers::Default);
    Box("target", {0, 0, 20}, Vec3(1), Layers::PossibleTarget);
    Box("shootable", {0, 0, 30}, Vec3(1), Layers::Shootable);
    Box("ignored", {0, 0, 5}, Vec3(1), Layers::IgnoreRaycast);
    // A mask has 32 bits, one for each layer from 0 to 31, so layer 40 is matched by none of them,
    // not even AllLayers. Being the closest box, it would come first in every list if it were let
    // through.
    Box("outside", {0, 0, 2}, Vec3(1), 40); // a number no mask has
    struct Case {
        std::uint32_t Mask;
        Names Expected;
    };
    // The expected names run by distance, not by creation or layer number: the ignored box is made
    // fourth but stands closest at z = 5. A mask of 0, or one for a layer with no object, gives no
    // hits.
    const Case cases[] = {
        {Layers::AllLayers, {"ignored", "default", "target", "shootable"}},
        {Layers::DefaultRaycastLayers, {"default", "target", "shootable"}},
        {Layers::GetMask("PossibleTarget"), {"target"}},
        {Layers::GetMask("Shootable"), {"shootable"}},
        {Layers::GetMask("PossibleTarget", "Shootable"), {"target", "shootable"}},
        {Layers::GetMask("UI"), {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mask);
        EXPECT_EQ(HitNames({0, 0, 0}, {0, 0, 1}, CollisionWorld::Infinity, c.Mask), c.Expected);
        // The single-hit query has to filter by the same mask while it searches. Taking the
        // closest box first and testing its layer afterwards would lose the targets behind it.
        EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}, CollisionWorld::Infinity, c.Mask),
                  c.Expected.empty() ? "" : c.Expected.front());
    }
}

TEST_F(CollisionWorldTest, ChangingAnObjectsLayerTakesEffectAtTheNextQuery) {
    BoxCollider* box = Box("box", {0, 0, 10}, Vec3(1), Layers::Default);
    const std::uint32_t targets = Layers::GetMask("PossibleTarget");
    EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}, 100, targets), "");
    // The layer is assigned directly, with no call that tells the world, so a layer remembered
    // from the query just above would give the old answer to both queries below.
    box->Object()->Layer = Layers::PossibleTarget;
    EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}, 100, targets), "box");
    EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}, 100, Layers::GetMask("Default")), "");
}

TEST_F(CollisionWorldTest, DisabledInactiveAndDestroyedCollidersAreNeverHit) {
    struct Case {
        const char* Name;
        std::function<void(Collider*)> Switch;
    };
    // The two destroy cases query before a frame is stepped, while the object still exists: a
    // collider has to stop being hit as soon as it is marked for destruction.
    const Case cases[] = {
        {"collider disabled", [](Collider* c) { c->Enabled = false; }},
        {"object inactive", [](Collider* c) { c->Object()->SetActive(false); }},
        {"parent inactive", [](Collider* c) { c->Object()->Parent()->SetActive(false); }},
        {"object destroyed this step", [this](Collider* c) { engine_.Destroy(c->Object()); }},
        {"collider destroyed this step", [this](Collider* c) { engine_.Destroy(c); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameObject* parent = Object("parent", {0, 0, 0});
        GameObject* o = Object("box", {0, 0, 10}, Layers::Default, parent);
        auto* box = o->AddComponent<BoxCollider>();
        EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}), "box");
        // Moved while it cannot be hit: once it can again, it is found where it is by then.
        c.Switch(box);
        // Still valid after Destroy, since the object goes only when the frame is stepped below.
        // The ray runs through the new place as well as the old one, so a hit at either would
        // show.
        o->SetPosition({0, 0, 20});
        EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}), "");
        EXPECT_TRUE(HitNames({0, 0, 0}, {0, 0, 1}).empty());
        // The parent takes the box with it, and the step completes the removal. In the last case
        // the collider was already destroyed, so removing both must not upset the world's count,
        // checked after the loop.
        engine_.Destroy(parent);
        engine_.StepFrames(1);
    }
    EXPECT_EQ(world_.ColliderCount(), 0u);

    auto* box = Box("again", {0, 0, 10});
    box->Enabled = false;
    EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}), "");
    // Moved while disabled, then enabled. A world that skips disabled colliders when it updates
    // positions has to catch up here, or it would report 9.5 instead of 20 - 0.5 = 19.5.
    box->Object()->SetPosition({0, 0, 20});
    box->Enabled = true;
    RaycastHit hit;
    ASSERT_TRUE(world_.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.Distance, 19.5f, Tolerance);
}

TEST_F(CollisionWorldTest, MaxDistanceEndsTheRay) {
    Box("near", {0, 0, 10});
    Box("far", {0, 0, 20});
    struct Case {
        float MaxDistance;
        Names Expected;
    };
    // The front faces are at 9.5 and 19.5, so 19.6 just reaches the second box and 19.4 just fails
    // to. Zero and negative limits give no hits instead of meaning no limit.
    const Case cases[] = {
        {CollisionWorld::Infinity, {"near", "far"}},
        {100000, {"near", "far"}},
        {19.6f, {"near", "far"}},
        {19.4f, {"near"}},
        {9.6f, {"near"}},
        {9.4f, {}},
        {0, {}},
        {-5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.MaxDistance);
        EXPECT_EQ(HitNames({0, 0, 0}, {0, 0, 1}, c.MaxDistance), c.Expected);
        EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}, c.MaxDistance), c.Expected.empty() ? "" : c.Expected.front());
    }
}

TEST_F(CollisionWorldTest, ARayFromInsideASolidShapeDoesNotHitItButAMeshIsASurface) {
    Box("box", {0, 0, 0}, Vec3(2));
    Object("sphere", {10, 0, 0})->AddComponent<SphereCollider>()->Radius = 1;
    Object("capsule", {20, 0, 0})->AddComponent<CapsuleCollider>();
    Object("mesh", {30, 0, 0})->AddComponent<MeshCollider>()->SetMesh(BoxMesh({0, 0, 0}, {1, 1, 1}));
    struct Case {
        float X;
        std::string Expected;
    };
    // Each ray starts inside its shape and runs 5 units along +Z, well past the far side. The
    // solids report nothing, neither at distance 0 nor where the ray leaves; the mesh is hit on
    // the inner side of its far wall at z = 1.
    for (const Case& c : {Case{0, ""}, Case{10, ""}, Case{20, ""}, Case{30, "mesh"}}) {
        SCOPED_TRACE(c.X);
        EXPECT_EQ(Nearest({c.X, 0.1f, 0}, {0, 0, 1}, 5), c.Expected);
    }
}

TEST_F(CollisionWorldTest, ARayWithNoDirectionHitsNothing) {
    Box("box", {0, 0, 0}, Vec3(10));
    // The box lies ahead on Z, but a zero vector cannot be normalised: dividing by its length
    // would give NaN. The queries must return a miss, not a hit at an undefined distance.
    EXPECT_EQ(Nearest({0, 0, -20}, {0, 0, 0}), "");
    EXPECT_TRUE(HitNames({0, 0, -20}, {0, 0, 0}).empty());
}

TEST_F(CollisionWorldTest, AMovedRotatedOrScaledObjectIsHitWhereItNowIs) {
    // A long thin box along X, at 10 units ahead.
    struct Case {
        const char* Name;
        std::function<void(GameObject*)> Change;
        Vec3 Origin, Dir;
        float Distance; // where the changed box is hit along the ray (< 0: it is not)
        Vec3 OldOrigin; // a ray that hit it before the change and misses now
    };
    // The bar starts out spanning x from -4 to 4 with its front face at z = 9.5. Each change puts
    // it somewhere the new ray finds it and takes it off the old one.
    const Case cases[] = {
        {"moved",
         [](GameObject* o) {
             o->SetPosition({0, 5, 10});
         },
         {0, 5, 0},
         {0, 0, 1},
         9.5f,
         {0, 0, 0}},
        {"turned about Y",
         [](GameObject* o) {
             // Turned about Y, the length of 8 lies along Z, from z = 6 to 14. The ray comes back
             // from z = 20 and meets it after 6; at x = 3 the bar is gone, being only 0.5 to
             // either side now.
             o->SetEulerAngles({0, 90, 0});
         },
         {0, 0, 20},
         {0, 0, -1},
         6,
         {3, 0, 0}},
        {"scaled",
         [](GameObject* o) {
             // The scale makes the bar 8 x 0.25 = 2 wide and 1 x 8 = 8 deep, so its front face is
             // at 10 - 4 = 6 and x = 3 is clear of it.
             o->SetLocalScale({0.25f, 1, 8});
         },
         {0, 0, 0},
         {0, 0, 1},
         6,
         {3, 0, 0}},
        {"moved far beyond where anything was",
         [](GameObject* o) {
             o->SetPosition({900, 0, 10});
         },
         {900, 0, 0},
         {0, 0, 1},
         9.5f,
         {0, 0, 0}},
        {"parent moved",
         [](GameObject* o) {
             o->Parent()->SetPosition({0, -5, 0});
         },
         {0, -5, 0},
         {0, 0, 1},
         9.5f,
         {0, 0, 0}},
        {"parent moved, the box read by someone else before the query",
         [](GameObject* o) {
             // The read below may already bring the object's world matrix up to date. A world that
             // judged movement only by whether that matrix is stale would then miss the move.
             o->Parent()->SetPosition({0, -5, 0});
             (void)o->LocalToWorld(); // as drawing it would
         },
         {0, -5, 0},
         {0, 0, 1},
         9.5f,
         {0, 0, 0}},
        {"moved under another parent",
         [](GameObject* o) {
             GameObject* other = o->GetEngine().CreateObject("other", o->Parent());
             other->SetPosition({0, 5, 0});
             // False keeps the local position of (0, 0, 10), so the bar jumps to y = 5 with its
             // new parent. Keeping the world position instead would leave it where the old ray
             // still hits.
             o->SetParent(other, false);
         },
         {0, 5, 0},
         {0, 0, 1},
         9.5f,
         {0, 0, 0}},
        {"parent scaled",
         [](GameObject* o) {
             // Halving the parent's X leaves the bar spanning x from -2 to 2: a ray at 1.5 hits
             // and one at 3 no longer does. The object's own transform is untouched.
             o->Parent()->SetLocalScale({0.5f, 1, 1});
         },
         {1.5f, 0, 0},
         {0, 0, 1},
         9.5f,
         {3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameObject* parent = Object("parent", {0, 0, 0});
        GameObject* o = Object("bar", {0, 0, 10}, Layers::Default, parent);
        o->AddComponent<BoxCollider>()->Size = {8, 1, 1};
        // Both old rays are tried before the change, because a case may name either as the one
        // that must miss afterwards. Without this a miss would prove nothing. The queries also let
        // the world settle on the old place.
        ASSERT_EQ(Nearest({3, 0, 0}, {0, 0, 1}), "bar");
        ASSERT_EQ(Nearest({0, 0, 0}, {0, 0, 1}), "bar");
        Vec3 boundsBefore = o->GetComponent<BoxCollider>()->BoundsMax();
        c.Change(o);
        RaycastHit hit;
        ASSERT_TRUE(world_.Raycast(c.Origin, c.Dir, hit));
        EXPECT_NEAR(hit.Distance, c.Distance, Tolerance);
        EXPECT_EQ(Nearest(c.OldOrigin, {0, 0, 1}), "");
        // The bounds must follow the change too, not only the exact shape: every case here moves
        // the far corner in at least one coordinate.
        EXPECT_NE(o->GetComponent<BoxCollider>()->BoundsMax(), boundsBefore);
        engine_.Destroy(parent);
        engine_.StepFrames(1);
    }
}

// A shape on a turned child of a stretched parent lies where the child's world matrix puts it: the
// stretch falls on whichever of the child's axes the turn brought along it, and with a turn of 45
// degrees the box is slanted (sheared) and still hit exactly, with its slanted face's normal.
TEST_F(CollisionWorldTest, AShapeUnderATurnedStretchedParentIsHitWhereItsWorldMatrixPutsIt) {
    struct Ray {
        Vec3 Origin, Dir;
        float Distance;
        Vec3 Normal;
    };
    struct Case {
        const char* What;
        Vec3 ParentScale, ChildAngles;
        std::function<void(GameObject*)> Make;
        std::vector<Ray> Rays;
    };
    // The 45-degree box has its face on x + y = sqrt(0.5) before the stretch and on x / 2 + y =
    // sqrt(0.5) after it. At y = 0.2 that is x = sqrt(2) - 0.4, so a ray from x = 10 travels 10.4
    // - sqrt(2), and the normal is along (1, 2, 0).
    const float slope = 1 / std::sqrt(5.0f); // (1, 2, 0) / |(1, 2, 0)|
    const Case cases[] = {
        {"a box turned a quarter: the stretch along X falls on its Z",
         {2, 1, 1},
         {0, 90, 0},
         [](GameObject* o) { o->AddComponent<BoxCollider>(); },
         {{{10, 0, 0}, {-1, 0, 0}, 9, {1, 0, 0}}, {{0, 0, 10}, {0, 0, -1}, 9.5f, {0, 0, 1}}}},
        {"a capsule laid along X: the stretch along Y widens it",
         {1, 2, 1},
         {0, 0, 90},
         [](GameObject* o) {
             // The capsule's own X lies along world Y, so the stretch doubles its radius from 0.5
             // to 1 and leaves its length of 4 alone. The rays meet the end at 10 - 2 = 8 and the
             // side at 10 - 1 = 9.
             auto* c = o->AddComponent<CapsuleCollider>();
             c->Height = 4;
         },
         {{{10, 0, 0}, {-1, 0, 0}, 8, {1, 0, 0}}, {{0, 10, 0}, {0, -1, 0}, 9, {0, 1, 0}}}},
        {"a box turned 45 degrees: slanted",
         {2, 1, 1},
         {0, 0, 45},
         [](GameObject* o) { o->AddComponent<BoxCollider>(); },
         {{{10, 0.2f, 0}, {-1, 0, 0}, 10.4f - std::sqrt(2.0f), {slope, 2 * slope, 0}},
          {{0, 0, 10}, {0, 0, -1}, 9.5f, {0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        GameObject* parent = Object("parent", {0, 0, 0});
        parent->SetLocalScale(c.ParentScale);
        GameObject* child = Object("child", {0, 0, 0}, Layers::Default, parent);
        child->SetLocalEulerAngles(c.ChildAngles);
        c.Make(child);
        for (const Ray& ray : c.Rays) {
            RaycastHit hit;
            ASSERT_TRUE(world_.Raycast(ray.Origin, ray.Dir, hit));
            EXPECT_NEAR(hit.Distance, ray.Distance, 1e-5f);
            EXPECT_NEAR(glm::distance(hit.Normal, ray.Normal), 0, 1e-5f);
        }
        engine_.Destroy(parent);
        engine_.StepFrames(1);
    }
}

TEST_F(CollisionWorldTest, ChangingAShapesOwnNumbersTakesEffectAtTheNextQuery) {
    auto* sphere = Object("sphere", {0, 0, 10})->AddComponent<SphereCollider>();
    // The default radius is too small to reach a ray one unit above the centre. The query also
    // makes the world take in the old shape before its numbers change.
    EXPECT_EQ(Nearest({0, 1, 0}, {0, 0, 1}), "");
    sphere->Radius = 2;
    RaycastHit hit;
    ASSERT_TRUE(world_.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.Distance, 8, Tolerance);
    // The centre moves to z = 10 + 5 = 15 while the radius stays 2, so the hit is at 13. Both
    // fields are plain assignments, with no notice to the world.
    sphere->Center = {0, 0, 5};
    ASSERT_TRUE(world_.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.Distance, 13, Tolerance);
}

// A quad facing -Z at z = 10, spanning x from x0 to x1 and y from -1 to 1.
std::shared_ptr<Mesh> Quad(float x0, float x1) {
    auto mesh = std::make_shared<Mesh>();
    mesh->Positions = {{x0, -1, 10}, {x0, 1, 10}, {x1, 1, 10}, {x1, -1, 10}};
    // Wound so that the cross product of the first two edges points to -Z when x0 < x1; with the
    // two swapped the quad would face +Z.
    mesh->Indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// A non-uniform scale tilts a surface's normal the other way: the slope x + y = 0 stretched twice along
// X is x / 2 + y = 0, whose normal is along (1, 2, 0), not along the stretched (2, 1, 0) or the unscaled
// (1, 1, 0).
TEST_F(CollisionWorldTest, AMeshsNormalIsTheScaledSurfacesNormal) {
    // The triangles are wound so that their own normal points down, along (-1, -1, 0). The rays
    // from above therefore also check that the reported normal is turned to face the ray.
    auto slope = std::make_shared<Mesh>();
    slope->Positions = {{-1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, 1, 1}};
    slope->Indices = {0, 1, 2, 0, 2, 3};
    const float a = 1 / std::sqrt(5.0f), b = 2 / std::sqrt(5.0f);
    struct Case {
        const char* What;
        Vec3 Angles;
        Vec3 Origin, Dir;
        float Distance;
        Vec3 Normal;
    };
    // Stretched, the slope is y = -x / 2. At x = 0.5 it is at y = -0.25: 10.25 from above, 9.75
    // from below. In the turned case world z = 0.5 is x = -0.5 along the slope, so y = 0.25 and
    // the distance from above is 9.75.
    const Case cases[] = {
        {"from above", {0, 0, 0}, {0.5f, 10, 0}, {0, -1, 0}, 10.25f, {a, b, 0}},
        {"from below", {0, 0, 0}, {0.5f, -10, 0}, {0, 1, 0}, 9.75f, {-a, -b, 0}},
        // Turned a quarter about Y: local X is world -Z.
        {"turned, from above", {0, 90, 0}, {0, 10, 0.5f}, {0, -1, 0}, 9.75f, {0, b, -a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        GameObject* o = Object("slope", {0, 0, 0});
        o->SetLocalEulerAngles(c.Angles);
        o->SetLocalScale({2, 1, 1});
        o->AddComponent<MeshCollider>()->SetMesh(slope);
        RaycastHit hit;
        ASSERT_TRUE(world_.Raycast(c.Origin, c.Dir, hit));
        EXPECT_NEAR(hit.Distance, c.Distance, 1e-4f);
        EXPECT_NEAR(glm::distance(hit.Normal, c.Normal), 0, 1e-5f);
        std::vector<RaycastHit> hits;
        ASSERT_EQ(world_.RaycastAll(c.Origin, c.Dir, hits), 1u);
        EXPECT_NEAR(glm::distance(hits[0].Normal, c.Normal), 0, 1e-5f);
        engine_.Destroy(o);
        engine_.StepFrames(1);
    }
}

TEST_F(CollisionWorldTest, AMeshColliderIsRebuiltForANewMesh) {
    auto* collider = Object("mesh", {0, 0, 0})->AddComponent<MeshCollider>();
    // The two rays run through the middle of the left quad (x from -1 to 0) and the right one (x
    // from 0 to 1), so each answer tells which mesh the collider currently holds.
    const Vec3 left{-0.5f, 0, 0}, right{0.5f, 0, 0}, ahead{0, 0, 1};
    EXPECT_EQ(Nearest(left, ahead), ""); // no mesh yet
    collider->SetMesh(Quad(-1, 0));
    EXPECT_EQ(Nearest(left, ahead), "mesh");
    EXPECT_EQ(Nearest(right, ahead), "");
    collider->SetMesh(nullptr);
    EXPECT_EQ(Nearest(left, ahead), "");
    collider->SetMesh(Quad(0, 1));
    EXPECT_EQ(Nearest(left, ahead), "");
    EXPECT_EQ(Nearest(right, ahead), "mesh");
    // None and then a new mesh before any query: only the last one counts.
    collider->SetMesh(nullptr);
    collider->SetMesh(Quad(-1, 0));
    EXPECT_EQ(Nearest(left, ahead), "mesh");
    EXPECT_EQ(Nearest(right, ahead), "");
    // As many vertices and indices as before, other triangles: both quads' corners, the right one's
    // triangles.
    auto both = Quad(-1, 0);
    auto other = Quad(0, 1);
    both->Positions.insert(both->Positions.end(), other->Positions.begin(), other->Positions.end());
    auto rightOnly = std::make_shared<Mesh>(*both);
    // Both meshes have eight vertices and six indices, so a rebuild decided by comparing counts
    // would keep the left quad's triangles and the next queries would fail.
    rightOnly->Indices = {4, 5, 6, 4, 6, 7};
    both->Indices = {0, 1, 2, 0, 2, 3};
    collider->SetMesh(both);
    EXPECT_EQ(Nearest(left, ahead), "mesh");
    collider->SetMesh(rightOnly);
    EXPECT_EQ(Nearest(left, ahead), "");
    EXPECT_EQ(Nearest(right, ahead), "mesh");
}

TEST_F(CollisionWorldTest, AMeshWhosePositionsChangedIsRefittedWhenMarked) {
    auto mesh = Quad(-1, 0);
    auto* collider = Object("mesh", {0, 0, 0})->AddComponent<MeshCollider>();
    collider->SetMesh(mesh);
    const Vec3 left{-0.5f, 0, 0}, right{0.5f, 0, 0}, ahead{0, 0, 1};
    EXPECT_EQ(Nearest(left, ahead), "mesh");
    // Edited in place (a new pose baked into the same mesh): the collider keeps its copy until told.
    for (Vec3& p : mesh->Positions)
        p.x += 1;
    // The mesh is shared with the collider, yet the vertex edit alone must not show: the quad is
    // still hit at x from -1 to 0 until it is marked.
    EXPECT_EQ(Nearest(left, ahead), "mesh");
    EXPECT_EQ(Nearest(right, ahead), "");
    collider->MarkMeshChanged();
    EXPECT_EQ(Nearest(left, ahead), "");
    EXPECT_EQ(Nearest(right, ahead), "mesh");
    // Moved further out than it ever was: the tree's bounds follow.
    for (Vec3& p : mesh->Positions)
        p += Vec3(20, 0, 30);
    collider->MarkMeshChanged();
    RaycastHit hit;
    // The quad now spans x from 20 to 21 at z = 10 + 30 = 40. Bounds left at their old size would
    // reject this ray before its triangles were tested.
    ASSERT_TRUE(world_.Raycast({20.5f, 0, 0}, ahead, hit));
    EXPECT_NEAR(hit.Distance, 40, Tolerance);
    // A different number of triangles: rebuilt.
    mesh->Positions.push_back({-1, -1, 10});
    mesh->Positions.push_back({-1, 1, 10});
    mesh->Positions.push_back({0, 1, 10});
    mesh->Indices.insert(mesh->Indices.end(), {4, 5, 6});
    collider->MarkMeshChanged();
    // The new triangle has corners (-1, -1), (-1, 1) and (0, 1) at z = 10. At y = 0.5 it spans x
    // from -1 to -0.25, so the ray at -0.9 goes through it, far from the moved quad.
    EXPECT_EQ(Nearest({-0.9f, 0.5f, 0}, ahead), "mesh");
}

TEST_F(CollisionWorldTest, AMeshWithIndicesOutOfRangeKeepsItsGoodTriangles) {
    auto mesh = Quad(-1, 0);
    // The quad has four vertices, so index 99 makes this third triangle unusable. Only that one
    // may be dropped, and reading a vertex for it would go past the end of the array.
    mesh->Indices.insert(mesh->Indices.end(), {0, 2, 99});
    // Capturing starts before the mesh is set and is read after the query, so the warning is
    // caught whether the triangles are checked on setting or at the first ray.
    LogCapture log;
    Object("mesh", {0, 0, 0})->AddComponent<MeshCollider>()->SetMesh(mesh);
    EXPECT_EQ(Nearest({-0.5f, 0, 0}, {0, 0, 1}), "mesh");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "dropped 1 triangles"));
}

TEST_F(CollisionWorldTest, AMeshColliderFollowsItsObjectsScaleAndTurn) {
    auto* collider = Object("mesh", {0, 0, 0})->AddComponent<MeshCollider>();
    collider->SetMesh(Quad(0, 1));
    GameObject* o = collider->Object();
    o->SetLocalScale({2, 1, 0.5f}); // the quad now spans x 0..2 at z = 5
    RaycastHit hit;
    ASSERT_TRUE(world_.Raycast({1.5f, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.Distance, 5, Tolerance);
    EXPECT_NEAR(glm::distance(hit.Normal, Vec3(0, 0, -1)), 0, 1e-3f);
    o->SetLocalScale(Vec3(1));
    o->SetEulerAngles({0, 180, 0}); // now at z = -10, spanning x -1..0
    ASSERT_TRUE(world_.Raycast({-0.5f, 0, 0}, {0, 0, -1}, hit));
    EXPECT_NEAR(hit.Distance, 10, Tolerance);
    EXPECT_NEAR(glm::distance(hit.Normal, Vec3(0, 0, 1)), 0, 1e-3f);
}

// A body made of two parts, torso and arm, with a thin gap between them: the coarse capsule around
// both is on PossibleTarget, the exact mesh on a child on Shootable.
TEST_F(CollisionWorldTest, ARayThroughTheGapCrossesTheCapsuleButMissesTheMesh) {
    GameObject* body = Object("body", {0, 0, 0}, Layers::PossibleTarget);
    auto* capsule = body->AddComponent<CapsuleCollider>();
    capsule->Center = {0, 0.9f, 0};
    capsule->Radius = 0.45f;
    capsule->Height = 1.8f;
    auto mesh = std::make_shared<Mesh>();
    AddBox(*mesh, {0, 0.9f, 0}, {0.2f, 0.9f, 0.15f});      // torso, x -0.2..0.2
    AddBox(*mesh, {0.3f, 1.1f, 0}, {0.05f, 0.35f, 0.05f}); // arm, x 0.25..0.35
    GameObject* exact = Object("exact", {0, 0, 0}, Layers::Shootable, body);
    exact->AddComponent<MeshCollider>()->SetMesh(mesh);

    // Each ray is cast twice, once for each mask, so the capsule and the mesh behind it are judged
    // apart. With one mask for both, the nearest hit would be the capsule, and the gap could not
    // be seen.
    const std::uint32_t coarse = Layers::GetMask("PossibleTarget"), shootable = Layers::GetMask("Shootable");
    struct Case {
        const char* Name;
        float X;
        bool HitsMesh;
    };
    const Case cases[] = {
        {"torso", 0.1f, true}, {"gap", 0.225f, false}, {"arm", 0.3f, true}, {"beside the arm", 0.4f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Height 1.2 lies in the straight part of the capsule (y from 0.45 to 1.35), where it is
        // 0.45 wide to each side, and within the arm (0.75 to 1.45). So x alone decides each case:
        // 0.225 falls between torso and arm, and 0.4 is past the arm but still inside the capsule.
        Vec3 origin{c.X, 1.2f, -50}, dir{0, 0, 1};
        EXPECT_EQ(Nearest(origin, dir, 100, coarse), "body");
        EXPECT_EQ(Nearest(origin, dir, 100, shootable), c.HitsMesh ? "exact" : "");
    }
}

TEST_F(CollisionWorldTest, HitPointsReadInTheBodysOwnFrame) {
    // A body 1.8 tall standing at (3, 0, 7), its capsule on PossibleTarget, its exact mesh a box.
    GameObject* body = Object("body", {3, 0, 7}, Layers::PossibleTarget);
    auto* capsule = body->AddComponent<CapsuleCollider>();
    capsule->Center = {0, 0.9f, 0};
    capsule->Radius = 0.3f;
    capsule->Height = 1.8f;
    // Given in world space, this places the child exactly on the body, so it turns about the same
    // upright axis when the yaw changes.
    GameObject* exact = Object("exact", {3, 0, 7}, Layers::Shootable, body);
    exact->AddComponent<MeshCollider>()->SetMesh(BoxMesh({0, 0.9f, 0}, {0.25f, 0.9f, 0.2f}));
    struct Case {
        const char* Name;
        float Yaw;    // the body's facing, degrees
        Vec3 From;    // the shooter, in world space
        float Height; // of the aim
        bool Back;    // the coarse hit is behind the body (local z < 0)
        bool Head;    // the exact hit is above 1.65
    };
    const Case cases[] = {
        {"front, head", 0, {3, 1.7f, 60}, 1.7f, false, true},
        {"front, shoulder", 0, {3, 1.6f, 60}, 1.6f, false, false},
        {"back, head", 0, {3, 1.7f, -60}, 1.7f, true, true},
        {"back, shoulder", 0, {3, 1.6f, -60}, 1.6f, true, false},
        {"turned round, from the front of the world", 180, {3, 1.7f, 60}, 1.7f, true, true},
        {"turned to the side", 90, {60, 1.2f, 7}, 1.2f, false, false},
        {"turned to the side, from the other", 90, {-60, 1.2f, 7}, 1.2f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        body->SetEulerAngles({0, c.Yaw, 0});
        // Shooter and target are at the same height, so the ray is level and every hit has the
        // aim's height. That is why the local y can be compared with it directly.
        Vec3 dir = glm::normalize(Vec3(3, c.Height, 7) - c.From);
        RaycastHit hit;
        // The static call is given no world and has to find the fixture's. The coarse mask keeps
        // the exact mesh out, and the second query does the reverse.
        ASSERT_TRUE(Physics::Raycast(c.From, dir, hit, 100000, Layers::GetMask("PossibleTarget")));
        Vec3 a = body->InverseTransformPoint(hit.Point);
        // The sign of local z tells front from back whatever the yaw. With a yaw of 90 the body's
        // +z points along world +X, so a shooter at x = 60 sees the front and one at x = -60 the
        // back.
        EXPECT_EQ(a.z < 0, c.Back) << a.z;
        EXPECT_NEAR(a.y, c.Height, Tolerance);
        ASSERT_TRUE(Physics::Raycast(c.From, dir, hit, 100000, Layers::GetMask("Shootable")));
        Vec3 b = body->InverseTransformPoint(hit.Point);
        EXPECT_EQ(b.y > 1.65f, c.Head) << b.y;
        Vec3 n = body->InverseTransformDirection(hit.Normal);
        // A level unit normal has |x| + |z| = 1 only along one of the body's axes; a slanted one
        // such as (0.6, 0, 0.8) would give 1.4.
        EXPECT_NEAR(std::abs(n.z) + std::abs(n.x), 1, 1e-3f); // a side of the box, not its top
    }
}

TEST_F(CollisionWorldTest, CollidersLeaveTheWorldWithTheirObjectsAndScenes) {
    engine_.SetBuildList({{0, "street",
                           [](Engine& e) {
                               for (int i = 0; i < 3; ++i) {
                                   GameObject* o = e.CreateObject("box" + std::to_string(i));
                                   o->SetPosition({0, 0, 10.0f + 10 * i});
                                   o->AddComponent<BoxCollider>();
                               }
                           }},
                          {1, "empty", [](Engine&) {}}});
    engine_.LoadSceneNow(0);
    GameObject* keeper = Box("kept", {0, 0, 50})->Object();
    // The kept box is made outside the scene's builder and marked to outlive it, so it is the one
    // collider that may remain after the empty scene is loaded.
    engine_.DontDestroyOnLoad(keeper);
    EXPECT_EQ(HitNames({0, 0, 0}, {0, 0, 1}), (Names{"box0", "box1", "box2", "kept"}));
    EXPECT_EQ(world_.ColliderCount(), 4u);

    engine_.Destroy(engine_.FindByPath("box1"));
    engine_.StepFrames(1);
    EXPECT_EQ(world_.ColliderCount(), 3u);
    EXPECT_EQ(HitNames({0, 0, 0}, {0, 0, 1}), (Names{"box0", "box2", "kept"}));

    engine_.LoadScene(1);
    // The load asked for by LoadScene is carried out by the step, unlike LoadSceneNow above. The
    // three-box scene's remaining colliders must be gone by the time it returns.
    engine_.StepFrames(1);
    EXPECT_EQ(world_.ColliderCount(), 1u);
    EXPECT_EQ(HitNames({0, 0, 0}, {0, 0, 1}), (Names{"kept"}));
    engine_.LoadScene(0);
    engine_.StepFrames(1);
    EXPECT_EQ(HitNames({0, 0, 0}, {0, 0, 1}), (Names{"box0", "box1", "box2", "kept"}));
    // Four again: three new boxes and the kept one. A larger count would mean that colliders of
    // the first load were still registered; the names alone would not show one that can no longer
    // be hit.
    EXPECT_EQ(world_.ColliderCount(), 4u);
}

TEST_F(CollisionWorldTest, HitsHeldAfterTheirColliderIsGoneReadAsEmpty) {
    Box("box", {0, 0, 10});
    RaycastHit hit;
    ASSERT_TRUE(world_.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    engine_.Destroy(hit.Object.Get());
    engine_.StepFrames(1);
    // Nothing has written to the hit since the query. Its references have to notice the
    // destruction themselves, so code that holds a hit over a frame can test it before use.
    EXPECT_TRUE(hit.Collider == nullptr);
    EXPECT_TRUE(hit.Object == nullptr);
}

TEST_F(CollisionWorldTest, CollidersMadeBeforeTheWorldJoinIt) {
    Engine other;
    GameObject* o = other.CreateObject("early");
    o->SetPosition({0, 0, 10});
    o->AddComponent<SphereCollider>();
    // A world of another engine does not take it.
    EXPECT_EQ(Nearest({0, 0, 0}, {0, 0, 1}), "");
    EXPECT_EQ(world_.ColliderCount(), 0u);
    // The collider existed before this world did, so the world has to collect what its engine
    // already holds; relying on colliders to register as they are created would leave it empty.
    auto* world = other.AddSystem<CollisionWorld>();
    RaycastHit hit;
    ASSERT_TRUE(world->Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.Object.Get(), o);
    EXPECT_EQ(world->ColliderCount(), 1u);
}

TEST_F(CollisionWorldTest, QueriesAllocateNothingInTheSteadyState) {
    // A crowd of capsules that all move between shots, and a mesh collider re-fed the same pose.
    std::vector<GameObject*> crowd;
    // Walkers stand in five columns, x from 0 to 4. The ray at x = 2 passes through one column
    // only, the radius being 0.4, and so crosses ten of the fifty at every shot.
    for (int i = 0; i < 50; ++i) {
        GameObject* o = Object("walker", {float(i % 5), 0, 5.0f + 2 * i}, Layers::PossibleTarget);
        auto* c = o->AddComponent<CapsuleCollider>();
        c->Center = {0, 0.9f, 0};
        c->Height = 1.8f;
        c->Radius = 0.4f;
        crowd.push_back(o);
    }
    auto mesh = BoxMesh({0, 0.9f, 0}, {0.3f, 0.9f, 0.2f});
    auto* exact = Object("exact", {0, 0, 3}, Layers::Shootable)->AddComponent<MeshCollider>();
    exact->SetMesh(mesh);
    std::vector<RaycastHit> hits;
    RaycastHit hit;
    // One frame's work: move the crowd, mark the unchanged mesh as changed so its refit runs too,
    // then query. The result objects live outside the lambda and are reused, since a new vector
    // for each shot would itself allocate. On each seventh frame the crowd's step is zero.
    auto shot = [&](int frame) {
        for (GameObject* o : crowd)
            o->Translate({0, 0, 0.01f * float(frame % 7)});
        exact->MarkMeshChanged();
        world_.RaycastAll({2, 1, -10}, {0, 0, 1}, hits, 100000, Layers::GetMask("PossibleTarget"));
        world_.Raycast({0, 1, -10}, {0, 0, 1}, hit, 100000, Layers::GetMask("Shootable"));
        Physics::RaycastAll({2, 1, -10}, {0, 0, 1}, hits, 100000, Layers::GetMask("PossibleTarget"));
    };
    // Warm-up: the first shots may allocate while the result vector and the world's own storage
    // grow to their working size. Counting starts only after them.
    for (int i = 0; i < 10; ++i)
        shot(i);
    ASSERT_FALSE(hits.empty());
    testing_core::AllocationCount count;
    for (int i = 10; i < 110; ++i)
        shot(i);
    // The count is stopped before the checks that follow, so nothing they allocate is included.
    // These then confirm that the counted shots really hit something.
    EXPECT_EQ(count.Stop(), 0u);
    EXPECT_FALSE(hits.empty());
    EXPECT_EQ(hit.Object->Name, "exact");
}

TEST(PhysicsWithoutAWorld, RayCastsHitNothingAndSaySoOnce) {
    Engine e;
    GameObject* o = e.CreateObject("box");
    o->AddComponent<BoxCollider>();
    LogCapture log;
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit));
    EXPECT_TRUE(Physics::RaycastAll({0, 0, -5}, {0, 0, 1}).empty());
    // Two queries are made, but at most one warning may result. None at all is accepted too, so
    // the test does not depend on whether an earlier query in the same process already gave it.
    EXPECT_LE(log.Count(LogLevel::Warning), 1u);
}

} // namespace
} // namespace engine
