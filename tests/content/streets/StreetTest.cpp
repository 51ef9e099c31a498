// Port Calder's street as the play scene gets it: built from its template, within its triangle budget,
// walkable where the missions walk people (and around its obstacles), and solid where a shot must stop.
#include "content/streets/Streets.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/render/Render.h"
#include "tests/engine/core/AllocationCount.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace content::streets {
namespace {

using engine::Vec3;
namespace pc = port_calder;

constexpr std::size_t MaxChunks = 320;

std::size_t Triangles(const engine::MeshRenderer& r) {
    const engine::Mesh& m = *r.MeshData;
    return m.Indices.empty() ? m.Positions.size() / 3 : m.Indices.size() / 3;
}

class StreetTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = engine::WorldRenderSettings();
        engine::NavigationSystem::ClearMemoryCache();
        world_ = engine_.AddSystem<engine::CollisionWorld>();
        nav_ = engine_.AddSystem<engine::NavigationSystem>();
        RegisterStreets(engine_);
        street_ = engine_.Instantiate("Streets/0");
    }
    void TearDown() override { engine::WorldRenderSettings() = saved_; }

    engine::RenderSettings saved_;
    engine::Engine engine_;
    engine::CollisionWorld* world_ = nullptr;
    engine::NavigationSystem* nav_ = nullptr;
    engine::GameObject* street_ = nullptr;
};

TEST_F(StreetTest, TheTemplateBuildsTheStreetWithItsSunAndSetsTheWorldsLight) {
    ASSERT_NE(street_, nullptr);
    EXPECT_EQ(street_->Name, "Streets/0");
    auto* sun = street_->GetComponentInChildren<engine::DirectionalLight>();
    ASSERT_NE(sun, nullptr);
    // Late afternoon: low, warm (more red than blue), travelling down and toward +X.
    const Vec3 way = sun->Object()->Forward();
    EXPECT_LT(way.y, -0.3f);
    EXPECT_GT(way.y, -0.8f);
    EXPECT_GT(sun->Color.r, sun->Color.b + 0.2f);

    const engine::RenderSettings& world = engine::WorldRenderSettings();
    EXPECT_TRUE(world.Fog);
    // No fog on the near street, the quay (about 190 units away) still readable, the far shore hazy.
    EXPECT_GE(world.FogStart, 40);
    EXPECT_GT(world.FogEnd, 350);
    EXPECT_LT(world.FogEnd, 700);
    EXPECT_NE(world.FogColor, saved_.FogColor) << "the fog matches the street's own sky";
}

// The merged meshes stay on renderers that do not draw (navigation reads the walkable ones); the chunks
// cut from them draw.
TEST_F(StreetTest, TrianglesStayWithinTheBudgetAndTheDrawsAreFew) {
    std::size_t all = 0, walkable = 0, merged = 0, chunks = 0;
    for (auto* r : street_->GetComponentsInChildren<engine::MeshRenderer>()) {
        ASSERT_NE(r->MeshData, nullptr);
        ASSERT_NE(r->MaterialData, nullptr);
        const engine::Mesh& m = *r->MeshData;
        for (std::uint32_t i : m.Indices)
            ASSERT_LT(i, m.Positions.size()) << r->Object()->Name;
        if (r->Object()->GetComponent<engine::NavWalkable>()) walkable += Triangles(*r);
        if (r->Enabled) {
            all += Triangles(*r);
            chunks += r->Object()->Parent() != street_;
        } else {
            ++merged;
        }
    }
    EXPECT_GE(all, 15000u);
    EXPECT_LE(all, 25000u);
    EXPECT_GT(walkable, 0u);
    EXPECT_LE(walkable, 10000u);
    EXPECT_LE(merged, 20u) << "the static meshes are merged per material";
    EXPECT_GT(chunks, merged) << "and drawn in chunks";
    EXPECT_LE(chunks, MaxChunks) << "chunks few enough that a camera's draws stay few";
}

// A triangle as its three corners with every attribute, so two meshes can be compared as sets.
using Corner = std::array<float, 12>;
using Triangle = std::array<Corner, 3>;

std::vector<Triangle> TrianglesOf(const engine::Mesh& m) {
    std::vector<Triangle> out;
    auto corner = [&](std::uint32_t v) {
        const Vec3 p = m.Positions[v], n = m.Normals[v];
        const engine::Vec4 c = m.Colors[v];
        const engine::Vec2 uv = m.UVs[v];
        return Corner{p.x, p.y, p.z, n.x, n.y, n.z, c.r, c.g, c.b, c.a, uv.x, uv.y};
    };
    for (std::size_t i = 0; i + 2 < m.Indices.size(); i += 3)
        out.push_back({corner(m.Indices[i]), corner(m.Indices[i + 1]), corner(m.Indices[i + 2])});
    std::sort(out.begin(), out.end());
    return out;
}

// No triangle is lost or drawn twice by the cutting, nor changed (corners, winding, colours, texture
// coordinates); the chunks wear the merged mesh's material and sit where it does.
TEST_F(StreetTest, TheChunksHoldEveryTriangleOfTheirMergedMeshExactlyOnce) {
    int checked = 0;
    for (auto* whole : street_->GetComponentsInChildren<engine::MeshRenderer>()) {
        if (whole->Enabled) continue;
        SCOPED_TRACE(whole->Object()->Name);
        const engine::Mesh& m = *whole->MeshData;
        ASSERT_EQ(m.Normals.size(), m.Positions.size());
        ASSERT_EQ(m.Colors.size(), m.Positions.size());
        ASSERT_EQ(m.UVs.size(), m.Positions.size());
        std::vector<Triangle> drawn;
        for (engine::GameObject* child : whole->Object()->Children()) {
            auto* r = child->GetComponent<engine::MeshRenderer>();
            ASSERT_NE(r, nullptr);
            EXPECT_TRUE(r->Enabled);
            EXPECT_EQ(r->MaterialData, whole->MaterialData);
            EXPECT_EQ(child->LocalToWorld(), whole->Object()->LocalToWorld());
            for (const Triangle& t : TrianglesOf(*r->MeshData))
                drawn.push_back(t);
        }
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn.size(), TrianglesOf(m).size());
        EXPECT_TRUE(drawn == TrianglesOf(m));
        ++checked;
    }
    EXPECT_GE(checked, 6) << "road, pavements, walls, brick, windows and props";
}

TEST_F(StreetTest, EverySpawnPointLiesOnTheNavigationMesh) {
    ASSERT_TRUE(nav_->Build(engine_));
    for (const Vec3& p : pc::SpawnPoints) {
        SCOPED_TRACE(::testing::PrintToString(p));
        const auto on = nav_->NearestPoint(p, 0.2f, 0.3f);
        ASSERT_TRUE(on.has_value());
        EXPECT_NEAR(on->y, p.y, 0.15f);
    }
}

TEST_F(StreetTest, WalkersGetFromEverySpawnPointToEveryOther) {
    ASSERT_TRUE(nav_->Build(engine_));
    engine::GameObject* o = engine_.CreateObject("Walker");
    o->SetPosition(pc::SpawnPoints[0]);
    auto* agent = o->AddComponent<engine::NavMeshAgent>();
    agent->Speed = 8;
    agent->Acceleration = 24;
    agent->AngularSpeed = 720;
    constexpr double Step = 1.0 / 30.0;
    engine_.Step(Step);
    for (std::size_t i = 0; i < pc::SpawnPoints.size(); ++i)
        for (std::size_t j = 0; j < pc::SpawnPoints.size(); ++j) {
            if (i == j) continue;
            const Vec3 from = pc::SpawnPoints[i], to = pc::SpawnPoints[j];
            SCOPED_TRACE(::testing::PrintToString(from) + " to " + ::testing::PrintToString(to));
            ASSERT_TRUE(agent->Warp(from));
            ASSERT_TRUE(agent->SetDestination(to));
            bool arrived = false;
            for (int frame = 0; frame < 30 * 60 && !arrived; ++frame) {
                engine_.Step(Step);
                arrived = !agent->PathPending() && agent->RemainingDistance() <= agent->StoppingDistance;
            }
            ASSERT_TRUE(arrived);
            // The walk ended at the destination, not at the nearest point of some other island.
            const Vec3 at = o->Position();
            EXPECT_LT(std::hypot(at.x - to.x, at.z - to.z), 0.5f);
        }
}

// Points well inside the obstacles on walkable ground are off the mesh; the lanes between them are on it.
TEST_F(StreetTest, StallsTablesTheShelterAndLampsAreObstaclesWithFreeLanesBetween) {
    ASSERT_TRUE(nav_->Build(engine_));
    int obstacles = 0;
    for (auto* box : street_->GetComponentsInChildren<engine::BoxCollider>()) {
        const std::string& name = box->Object()->Name;
        if (name != "Stall" && name != "CafeTable" && name != "TramShelter" && name != "Lamp") continue;
        ++obstacles;
        const Vec3 c = box->Object()->Position();
        EXPECT_FALSE(nav_->NearestPoint({c.x, 0.15f, c.z}, 0.05f, 0.5f).has_value())
            << name << " at " << c.x << ", " << c.z;
    }
    EXPECT_GE(obstacles, 8 + 3 + 1 + 10);

    const Vec3 lanes[] = {
        {10.2f, 0.15f, 75},    // between the pavement and the first column of stalls
        {16.0f, 0.15f, 66},    // between the two columns
        {13.0f, 0.15f, 67.2f}, // between two rows
        {18.0f, 0.15f, 75},    // the lane across the middle
        {22.5f, 0.15f, 86},    // behind the second column
        {-6.2f, 0.15f, 25},    // past the café's tables
        {-6.2f, 0.15f, 132},   // past the tram shelter
        {-17, 0.15f, 99},      // the alley past its bins
    };
    for (const Vec3& p : lanes) {
        const auto on = nav_->NearestPoint(p, 0.05f, 0.5f);
        EXPECT_TRUE(on.has_value()) << p.x << ", " << p.z;
    }
}

TEST_F(StreetTest, ShotsFromTheRoofStopAtTheBuildingFrontsAndProps) {
    struct Aim {
        const char* What;
        Vec3 Target;
        float FrontX; // NaN: any x
    };
    const Aim aims[] = {
        {"a right front near by", {9, 8, 30}, 9},
        {"a left front near by", {-9, 8, 30}, -9},
        {"a right front far off", {9, 4, 150}, 9},
        {"a left front far off", {-9, 4, 150}, -9},
        {"a left front by the alley", {-9, 5, 110}, -9},
        {"the market hall", {26, 6, 75}, NAN},
        {"a parked car", {3.8f, 0.8f, 10}, NAN},
        {"a stall at the plaza's edge", {11.5f, 1.5f, 64}, NAN},
    };
    for (const Aim& a : aims) {
        SCOPED_TRACE(a.What);
        engine::RaycastHit hit;
        const Vec3 dir = glm::normalize(a.Target - pc::PlayerPos);
        ASSERT_TRUE(world_->Raycast(pc::PlayerPos, dir, hit, 1000, engine::Layers::GetMask("Shootable")));
        ASSERT_TRUE(hit.Object);
        EXPECT_EQ(hit.Object->Layer, engine::Layers::Shootable);
        if (!std::isnan(a.FrontX)) {
            EXPECT_NEAR(hit.Point.x, a.FrontX, 0.01f);
        }
        EXPECT_LT(hit.Distance, glm::length(a.Target - pc::PlayerPos) + 0.5f);
    }
    // The shooting position itself is clear: nothing solid around the player's head.
    engine::RaycastHit hit;
    EXPECT_FALSE(world_->Raycast(pc::PlayerPos, {0, 0, 1}, hit, 9, engine::Layers::AllLayers));
    EXPECT_FALSE(
        world_->Raycast(pc::PlayerPos + Vec3(0, 5, 0), {0, -1, 0}, hit, 5, engine::Layers::AllLayers));
}

TEST_F(StreetTest, SteppingTheStreetAllocatesNothing) {
    ASSERT_TRUE(nav_->Build(engine_));
    engine_.StepFrames(5);
    engine::testing_core::AllocationCount count;
    engine_.StepFrames(60);
    EXPECT_EQ(count.Stop(), 0u);
}

} // namespace
} // namespace content::streets
