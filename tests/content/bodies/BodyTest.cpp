// The human body: its meshes and skeleton, the head-shot line on its own frame, the animator on the four
// flags, feet that match the speeds of walking and running, falls that end on the ground, the far mesh
// beyond its distance, and a walking body that allocates nothing once steady.
#include "content/bodies/Body.h"

#include "content/bodies/BodyModel.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/input/Input.h"
#include "engine/physics/CollisionWorld.h"
#include "tests/engine/core/AllocationCount.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace content::bodies {
namespace {

using engine::Vec3;

constexpr double Frame = 1.0 / 60.0;
// The game's head-shot test on a hit point in the body's own frame.
constexpr float HeadShotLine = 1.65f;

std::size_t Triangles(const engine::SkinData& s) {
    return s.BindMesh->Indices.size() / 3;
}

struct Scene {
    engine::Engine Engine;
    engine::GameObject* Body = nullptr;
    BodyDetail* Detail = nullptr;
    engine::CollisionWorld* World = nullptr;
    Scene() {
        Engine.AddSystem<engine::AnimationSystem>();
        World = Engine.AddSystem<engine::CollisionWorld>();
        auto material = std::make_shared<engine::Material>();
        material->Color = {0.8f, 0.1f, 0.1f, 1};
        Body = MakeBody(Engine, {1, 2, 0, material});
        Detail = Body->GetComponent<BodyDetail>();
    }
    engine::Animator& Anim() { return *Detail->AnimatorC; }
    engine::GameObject& BoneNamed(const char* name) {
        for (const auto& b : Detail->Clothes->Bones)
            if (b && b->Name == name) return *b;
        ADD_FAILURE() << "no bone " << name;
        return *Body;
    }
};

// Nearest crossing of a ray with a mesh (any side), as a distance along the normalised direction.
std::optional<float> Cast(const engine::Mesh& m, Vec3 origin, Vec3 dir) {
    std::optional<float> best;
    for (std::size_t i = 0; i + 2 < m.Indices.size(); i += 3) {
        const Vec3 a = m.Positions[m.Indices[i]], b = m.Positions[m.Indices[i + 1]],
                   c = m.Positions[m.Indices[i + 2]];
        const Vec3 e1 = b - a, e2 = c - a, p = glm::cross(dir, e2);
        const float det = glm::dot(e1, p);
        if (std::abs(det) < 1e-9f) continue;
        const Vec3 s = origin - a;
        const float u = glm::dot(s, p) / det;
        const Vec3 q = glm::cross(s, e1);
        const float v = glm::dot(dir, q) / det, t = glm::dot(e2, q) / det;
        if (u < 0 || v < 0 || u + v > 1 || t <= 0) continue;
        if (!best || t < *best) best = t;
    }
    return best;
}

TEST(Body, MeshesHaveTheirTriangleBudgetsOnTheNineteenBoneSkeleton) {
    const BodyKit& kit = Kit();
    EXPECT_EQ(kit.SkeletonData->Count(), 19u);
    EXPECT_EQ(kit.SkeletonData->IndexOf("Hips"), 0) << "the root the animator lifts";
    const BodyLook look{};
    struct Case {
        const char* Name;
        std::size_t Triangles, Min, Max;
    } cases[] = {
        {"near", Triangles(*kit.NearClothes) + Triangles(*kit.NearFlesh(look)), 1000, 1500},
        {"far", Triangles(*kit.FarClothes) + Triangles(*kit.FarFlesh(look)), 250, 360},
    };
    for (const Case& c : cases) {
        EXPECT_GE(c.Triangles, c.Min) << c.Name;
        EXPECT_LE(c.Triangles, c.Max) << c.Name;
    }
}

TEST(Body, EveryVertexOfEverySkinIsWeightedToBonesOfTheSkeleton) {
    const BodyKit& kit = Kit();
    const BodyLook look{3, 1, 2, nullptr};
    for (const auto& skin : {kit.NearClothes, kit.FarClothes, kit.NearFlesh(look), kit.FarFlesh(look)}) {
        const std::size_t n = skin->BindMesh->Positions.size();
        ASSERT_EQ(skin->BoneWeights.size(), n);
        ASSERT_EQ(skin->BoneIndices.size(), n);
        ASSERT_EQ(skin->InverseBindPoses.size(), kit.SkeletonData->Count());
        ASSERT_EQ(skin->BindMesh->Normals.size(), n);
        for (std::size_t v = 0; v < n; ++v) {
            const engine::Vec4 w = skin->BoneWeights[v];
            ASSERT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-5f) << "vertex " << v;
            for (int s = 0; s < 4; ++s) {
                ASSERT_GE(w[s], 0.0f);
                ASSERT_LT(skin->BoneIndices[v][static_cast<std::size_t>(s)], kit.SkeletonData->Count());
            }
        }
    }
}

// Hit points on the standing body (after a second of idling), expressed in the body's frame as the
// shot's exact test reads them: the face and the back of the head and the neck's top are head shots,
// the shoulders are not. The body stands turned and away from the origin, so the frame matters.
TEST(Body, TheHeadShotLineSeparatesHeadAndNeckTopFromTheShoulders) {
    Scene s;
    s.Body->SetPosition({4, 0, -3});
    s.Body->SetEulerAngles({0, 130, 0});
    s.Engine.Advance(1.0, Frame);
    engine::Mesh baked;
    s.Detail->BakePose(baked);
    const Vec3 top = baked.BoundsMax();
    EXPECT_GT(top.y, 1.75f);
    EXPECT_LT(top.y, 1.9f) << "about 1.8 units tall";
    EXPECT_NEAR(baked.BoundsMin().y, 0.0f, 0.02f) << "feet on the ground of the body";

    struct Case {
        const char* Name;
        Vec3 Origin, Direction; // in the body's own frame
        bool HeadShot, FromBehind;
    } cases[] = {
        {"face", {0, 1.73f, 3}, {0, 0, -1}, true, false},
        {"back of the head", {0, 1.73f, -3}, {0, 0, 1}, true, true},
        {"top of the neck, from behind", {0, 1.665f, -3}, {0, 0, 1}, true, true},
        {"top of the head", {0, 3, 0.01f}, {0, -1, 0}, true, false},
        {"left shoulder", {-0.17f, 3, 0}, {0, -1, 0}, false, false},
        {"right shoulder", {0.17f, 3, 0}, {0, -1, 0}, false, false},
        {"chest", {0, 1.35f, 3}, {0, 0, -1}, false, false},
    };
    const engine::Mat4 toWorld = s.Body->LocalToWorld();
    const engine::Mat4 toBody = glm::inverse(toWorld);
    for (const Case& c : cases) {
        // Cast in the world, then read the point back in the body's frame.
        const Vec3 worldOrigin = Vec3(toWorld * engine::Vec4(c.Origin, 1));
        const Vec3 worldDir = glm::normalize(Vec3(toWorld * engine::Vec4(c.Direction, 0)));
        engine::Mesh world = baked;
        for (Vec3& p : world.Positions)
            p = Vec3(toWorld * engine::Vec4(p, 1));
        const auto t = Cast(world, worldOrigin, worldDir);
        ASSERT_TRUE(t) << c.Name << " misses the body";
        const Vec3 local = Vec3(toBody * engine::Vec4(worldOrigin + worldDir * *t, 1));
        EXPECT_EQ(local.y > HeadShotLine, c.HeadShot) << c.Name << " at height " << local.y;
        if (c.Direction.y == 0) {
            EXPECT_EQ(local.z < 0, c.FromBehind) << c.Name;
        }
    }
}

TEST(Body, TheAnimatorFollowsTheFourFlagsAndAFallenBodyStaysDown) {
    struct Step {
        const char* Flags; // W: Walk, E: Escape, F: DeathF, B: DeathB; lowercase clears
        const char* State;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
    } cases[] = {
        {"walks, runs, walks again, stops",
         {{"", "Idle"}, {"W", "Walk"}, {"wE", "Run"}, {"We", "Walk"}, {"w", "Idle"}}},
        {"runs from standing, stops", {{"E", "Run"}, {"e", "Idle"}}},
        {"shot from behind while running falls forwards", {{"E", "Run"}, {"F", "FallForward"}}},
        {"shot from the front while walking falls backwards", {{"W", "Walk"}, {"B", "FallBackward"}}},
        {"shot while idle", {{"F", "FallForward"}}},
        {"a fallen body ignores every later flag",
         {{"B", "FallBackward"}, {"F", "FallBackward"}, {"WE", "FallBackward"}, {"wefb", "FallBackward"}}},
    };
    for (const Case& c : cases) {
        Scene s;
        s.Engine.StepFrames(2, Frame);
        for (const Step& step : c.Steps) {
            for (const char* f = step.Flags; *f; ++f) {
                const char up = static_cast<char>(std::toupper(*f));
                const char* name = up == 'W'   ? "Walk"
                                   : up == 'E' ? "Escape"
                                   : up == 'F' ? "DeathF"
                                               : "DeathB";
                s.Anim().SetBool(name, up == *f);
            }
            // Settled after a cross-fade, and staying there frame after frame.
            s.Engine.Advance(0.5, Frame);
            int elsewhere = 0;
            for (int frame = 0; frame < 61; ++frame) {
                s.Engine.Step(Frame);
                elsewhere += s.Anim().CurrentStateName() != step.State;
            }
            EXPECT_EQ(s.Anim().CurrentStateName(), step.State) << c.Name << " after \"" << step.Flags << "\"";
            EXPECT_EQ(elsewhere, 0) << c.Name << " after \"" << step.Flags << "\"";
        }
    }
}

// A body carried forward at the agent's speed: while a foot is planted its world position stays put,
// and in the body's frame it moves back at exactly that speed.
TEST(Body, PlantedFeetMatchTheWalkingAndRunningSpeeds) {
    struct Case {
        const char* Flag;
        GaitShape Gait;
        float Speed;
    } cases[] = {{"Walk", WalkGait, WalkSpeed}, {"Escape", RunGait, RunSpeed}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.Gait.Speed, c.Speed);
        Scene s;
        s.Anim().SetBool(c.Flag, true);
        float z = 0;
        auto step = [&] {
            z += c.Speed * static_cast<float>(Frame);
            s.Body->SetPosition({0, 0, z});
            s.Engine.Step(Frame);
        };
        for (int i = 0; i < 90; ++i)
            step();
        ASSERT_FALSE(s.Anim().IsInTransition());
        engine::GameObject& foot = s.BoneNamed("FootL");
        // Frames well inside the left foot's stance (the clip's first part).
        std::vector<Vec3> world, local;
        std::vector<float> times;
        for (int i = 0; i < 120; ++i) {
            step();
            const float phase = std::fmod(s.Anim().StateTime(), c.Gait.Cycle) / c.Gait.Cycle;
            if (phase < 0.1f * c.Gait.Stance || phase > 0.9f * c.Gait.Stance) {
                if (world.size() > 4) break;
                world.clear(), local.clear(), times.clear();
                continue;
            }
            world.push_back(foot.Position());
            local.push_back(foot.Position() - s.Body->Position());
            times.push_back(s.Anim().StateTime());
        }
        ASSERT_GT(world.size(), 4u) << c.Flag;
        float drift = 0;
        for (const Vec3& p : world)
            drift = std::max(drift, glm::length(p - world.front()));
        EXPECT_LT(drift, 0.03f) << c.Flag << ": a planted foot slides";
        const float speed = (local.front().z - local.back().z) / (times.back() - times.front());
        EXPECT_NEAR(speed, c.Speed, 0.05f * c.Speed) << c.Flag;
        EXPECT_NEAR(world.front().y, 0.08f, 0.01f)
            << c.Flag << ": the planted ankle is at its standing height";
    }
}

TEST(Body, FallsEndLyingOnTheGroundHeadFirstTheWayTheyFell) {
    struct Case {
        const char* Flag;
        float HeadSide; // +1: the head ends ahead of the body (+Z), -1 behind it
    } cases[] = {{"DeathF", 1}, {"DeathB", -1}};
    for (const Case& c : cases) {
        Scene s;
        s.Anim().SetBool("Walk", true);
        s.Engine.Advance(1.0, Frame);
        s.Anim().SetBool(c.Flag, true);
        s.Engine.Advance(2.0, Frame);
        engine::Mesh baked;
        s.Detail->BakePose(baked);
        EXPECT_NEAR(baked.BoundsMin().y, 0.0f, 0.04f) << c.Flag << ": lying on the ground, not in it";
        EXPECT_LT(baked.BoundsMax().y, 0.45f) << c.Flag << ": lying flat";
        EXPECT_GT(s.BoneNamed("Head").LocalToWorld()[3].z * c.HeadSide, 0.5f) << c.Flag;
    }
}

TEST(Body, TheFarMeshDrawsBeyondItsDistanceAndTheNearOneWithin) {
    struct Case {
        float Distance, FieldOfView;
        bool Far;
    } cases[] = {
        {10, 60, false}, {FarDistance - 3, 60, false}, {FarDistance + 3, 60, true}, {80, 60, true},
        {80, 15, false}, // seen through a zoomed view, a far body is big on the screen
    };
    for (const Case& c : cases) {
        Scene s;
        engine::GameObject* cam = s.Engine.CreateObject("camera");
        cam->Tag = "MainCamera";
        cam->AddComponent<engine::Camera>()->FieldOfView = c.FieldOfView;
        s.Body->SetPosition({0, 0, c.Distance});
        s.Engine.StepFrames(2, Frame);
        SCOPED_TRACE(::testing::Message() << c.Distance << " units, " << c.FieldOfView << " degrees");
        EXPECT_EQ(s.Detail->UsesFarMesh(), c.Far);
        EXPECT_EQ(s.Detail->Clothes->Object()->ActiveInHierarchy(), !c.Far);
        EXPECT_EQ(s.Detail->Flesh->Object()->ActiveInHierarchy(), !c.Far);
        EXPECT_EQ(s.Detail->FarClothes->Object()->ActiveInHierarchy(), c.Far);
        EXPECT_EQ(s.Detail->FarFlesh->Object()->ActiveInHierarchy(), c.Far);
        if (c.Far) {
            EXPECT_FALSE(s.Detail->FarClothes->Palette().empty()) << "the far mesh is posed";
        }
    }
}

// The choice goes by the body's height in pixels on the cameras that draw it: the field of view, the
// viewport's share of the screen and the screen's own height all count, a disabled camera or one whose
// mask leaves the body out does not, and the tallest view decides.
TEST(Body, TheFarMeshDrawsWhenEveryCameraThatDrawsTheBodyShowsItSmall) {
    struct View {
        float FieldOfView;
        bool Enabled = true;
        float ViewportHeight = 1;
        std::uint32_t Mask = 0xffffffffu;
    };
    struct Case {
        const char* What;
        float Distance, ScreenHeight;
        std::vector<View> Views;
        bool Far;
    };
    const std::uint32_t withoutBodies = ~engine::Layers::Bit(engine::Layers::PossibleTarget);
    const Case cases[] = {
        {"plain view, near", 30, 720, {{60}}, false},
        {"plain view, far", 60, 720, {{60}}, true},
        {"the scope up: the plain view off, the zoomed one on", 60, 720, {{60, false}, {15}}, false},
        {"the scope down again", 60, 720, {{60}, {15, false}}, true},
        {"a small picture-in-picture at the same distance", 30, 720, {{60, true, 0.25f}}, true},
        {"beside a full view that shows it big", 30, 720, {{60, true, 0.25f}, {60}}, false},
        {"a screen twice as tall", 60, 1440, {{60}}, false},
        {"a zoomed camera that does not draw bodies", 60, 720, {{60}, {15, true, 1, withoutBodies}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Scene s;
        s.Engine.Input().SetScreenSize({c.ScreenHeight * 16 / 9, c.ScreenHeight});
        for (const View& v : c.Views) {
            auto* camera = s.Engine.CreateObject("camera")->AddComponent<engine::Camera>();
            camera->FieldOfView = v.FieldOfView;
            camera->Enabled = v.Enabled;
            camera->Viewport.Height = v.ViewportHeight;
            camera->CullingMask = v.Mask;
        }
        s.Body->SetPosition({0, 0, c.Distance});
        s.Engine.StepFrames(2, Frame);
        EXPECT_EQ(s.Detail->UsesFarMesh(), c.Far);
        EXPECT_EQ(s.Detail->FarClothes->Object()->ActiveInHierarchy(), c.Far);
    }
}

// The height on the screen is the body's projected height: for a camera looking at it square on, the
// share of the viewport's pixels that 1.84 units take at that depth.
TEST(Body, AScreenHeightIsTheProjectedHeightOfTheBody) {
    engine::Engine e;
    engine::GameObject* o = e.CreateObject("camera");
    auto* camera = o->AddComponent<engine::Camera>();
    camera->FieldOfView = 40;
    camera->Viewport.Height = 0.5f;
    const Vec3 feet{0, -Height * 0.5f, 25};
    const Vec3 top = camera->WorldToScreenPoint(feet + Vec3(0, Height, 0), {1000, 800});
    const Vec3 bottom = camera->WorldToScreenPoint(feet, {1000, 800});
    EXPECT_NEAR(BodyDetail::ScreenHeightOn(*camera, feet, 800), top.y - bottom.y, 0.01f * (top.y - bottom.y));
    EXPECT_EQ(BodyDetail::ScreenHeightOn(*camera, {0, 0, -25}, 800), 0) << "behind the camera";
}

// With no camera yet a body keeps its detail, and finds the camera once there is one.
TEST(Body, TheSwitchWaitsForACameraHasHysteresisAndTheFarClothesWearTheBodysColour) {
    Scene s;
    s.Body->SetPosition({0, 0, 60});
    s.Engine.StepFrames(3, Frame);
    EXPECT_FALSE(s.Detail->UsesFarMesh());
    engine::GameObject* cam = s.Engine.CreateObject("camera");
    cam->Tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    s.Engine.StepFrames(31, Frame);
    ASSERT_TRUE(s.Detail->UsesFarMesh());
    auto blue = std::make_shared<engine::Material>();
    s.Detail->Clothes->MaterialData = blue; // what Citizen::SetMaterial does
    s.Engine.StepFrames(1, Frame);
    EXPECT_EQ(s.Detail->FarClothes->MaterialData, blue);
    s.Body->SetPosition({0, 0, FarDistance - 1});
    s.Engine.StepFrames(1, Frame);
    EXPECT_TRUE(s.Detail->UsesFarMesh()) << "inside the hysteresis the choice holds";
    s.Body->SetPosition({0, 0, FarDistance - 3});
    s.Engine.StepFrames(1, Frame);
    EXPECT_FALSE(s.Detail->UsesFarMesh());
}

TEST(Body, AWalkingBodyAllocatesNothingOnceSteadyNorDoesItsBake) {
    Scene s;
    engine::GameObject* cam = s.Engine.CreateObject("camera");
    cam->Tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    s.Anim().SetBool("Walk", true);
    float z = 10;
    auto walk = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            z += WalkSpeed * static_cast<float>(Frame);
            s.Body->SetPosition({0, 0, z});
            s.Engine.Step(Frame);
        }
    };
    engine::Mesh baked;
    walk(60);
    s.Detail->BakePose(baked);
    engine::testing_core::AllocationCount count;
    walk(120);
    s.Detail->BakePose(baked);
    EXPECT_EQ(count.Stop(), 0u);
}

} // namespace
} // namespace content::bodies

namespace content::bodies {
namespace {

// The shot's two stages on a standing body: the coarse capsule on PossibleTarget takes every ray near
// the body; the exact mesh on Shootable, fed the baked pose, takes only those that strike the person.
TEST(Body, ARayBetweenArmAndTorsoCrossesTheCapsuleButMissesTheBakedMesh) {
    Scene s;
    s.Body->SetPosition({2, 0, 5});
    s.Body->SetEulerAngles({0, 180, 0});
    s.Engine.Advance(1.0, Frame);
    EXPECT_EQ(s.Body->Layer, engine::Layers::PossibleTarget);
    ASSERT_NE(s.Detail->Exact, nullptr);
    EXPECT_EQ(s.Detail->Exact->Object()->Layer, engine::Layers::Shootable);
    EXPECT_FALSE(s.Detail->Exact->Enabled) << "no body carries an exact collider outside a hit test";

    struct Case {
        const char* Name;
        Vec3 Point; // in the body's frame, a ray along its forward axis passes through it
        bool Strikes;
    } cases[] = {
        {"between the left arm and the torso", {-0.175f, 1.1f, 0}, false},
        {"between the right arm and the torso", {0.175f, 1.1f, 0}, false},
        {"the chest", {0, 1.3f, 0}, true},
        {"the head", {0, 1.73f, 0}, true},
        {"the left forearm", {-0.235f, 1.05f, 0}, true},
    };
    const engine::Mat4 toWorld = s.Body->LocalToWorld();
    const Vec3 forward = glm::normalize(Vec3(toWorld * engine::Vec4(0, 0, 1, 0)));
    const std::uint32_t coarse = engine::Layers::Bit(engine::Layers::PossibleTarget);
    const std::uint32_t exact = engine::Layers::Bit(engine::Layers::Shootable);
    for (const Case& c : cases) {
        const Vec3 origin = Vec3(toWorld * engine::Vec4(c.Point, 1)) - forward * 5.0f;
        engine::RaycastHit hit;
        s.Detail->Exact->Enabled = false;
        ASSERT_TRUE(s.World->Raycast(origin, forward, hit, 100, coarse)) << c.Name << ": the capsule";
        EXPECT_EQ(hit.Object.Get(), s.Body) << c.Name;
        EXPECT_FALSE(s.World->Raycast(origin, forward, hit, 100, exact)) << c.Name << ": exact collider off";

        s.Detail->Coarse->Enabled = false;
        s.Detail->Exact->Enabled = true;
        s.Detail->UpdateExactCollider();
        EXPECT_EQ(s.World->Raycast(origin, forward, hit, 100, exact), c.Strikes) << c.Name;
        s.Detail->Coarse->Enabled = true;
    }
}

// The exact collider follows the pose it was last fed: the ray through a standing chest misses the
// body once it lies on the ground and the collider has been fed that pose. The body is far from the
// camera, so its detailed mesh is not drawn, and is baked in its current pose all the same.
TEST(Body, TheExactColliderTakesTheNewPoseWhenFedAgain) {
    Scene s;
    engine::GameObject* cam = s.Engine.CreateObject("camera");
    cam->Tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    cam->SetPosition({0, 10, -150});
    s.Engine.Advance(0.5, Frame);
    s.Detail->Exact->Enabled = true;
    s.Detail->UpdateExactCollider();
    const std::uint32_t exact = engine::Layers::Bit(engine::Layers::Shootable);
    const Vec3 origin{0, 1.3f, -5}, along{0, 0, 1};
    engine::RaycastHit hit;
    EXPECT_TRUE(s.World->Raycast(origin, along, hit, 100, exact));
    s.Detail->AnimatorC->SetBool("DeathB", true);
    s.Engine.Advance(2.0, Frame);
    EXPECT_TRUE(s.World->Raycast(origin, along, hit, 100, exact))
        << "fed nothing new, it keeps the standing pose";
    ASSERT_TRUE(s.Detail->UsesFarMesh());
    s.Detail->UpdateExactCollider();
    EXPECT_FALSE(s.World->Raycast(origin, along, hit, 100, exact));
    EXPECT_TRUE(s.World->Raycast({0, 1, -0.3f}, {0, -1, 0}, hit, 100, exact)) << "the body lies there";
}

} // namespace
} // namespace content::bodies
