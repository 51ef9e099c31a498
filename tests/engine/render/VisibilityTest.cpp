// What an eye that stays put can see: a box wholly behind a wall is hidden, one seen past its edge, over
// its top or through a gap is kept, and walls side by side hide together; the scene's static meshes are
// looked at against its occluders, and a camera skips what is hidden only while it stands at the eye.
#include "engine/render/Visibility.h"

#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "tests/engine/render/RenderTestSupport.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace engine {
namespace {

using testing_render::MakeCube;
using testing_render::MakeMaterial;

TEST(VisibilityTest, ABoxIsHiddenOnlyWhenEveryLineOfSightToItIsBlocked) {
    // The eye at the origin looks along +Z at walls one unit thick at z 10..11.
    const WorldBox wall{{-5, -5, 10}, {5, 5, 11}};
    const WorldBox behind{{-1, -1, 20}, {1, 1, 22}};
    struct Case {
        const char* What;
        std::vector<WorldBox> Occluders;
        WorldBox Target;
        bool Hidden;
    };
    const Case cases[] = {
        {"wholly behind the wall", {wall}, behind, true},
        {"beside the wall, seen past its edge", {wall}, {{9, -1, 20}, {12, 1, 22}}, false},
        {"just inside the wall's shadow at its edge", {wall}, {{8, -1, 20}, {9, 1, 22}}, true},
        {"tall enough to be seen over its top", {wall}, {{-1, -1, 20}, {1, 14, 22}}, false},
        {"behind a gap between two walls",
         {{{-5, -5, 10}, {-0.3f, 5, 11}}, {{0.3f, -5, 10}, {5, 5, 11}}},
         behind,
         false},
        {"behind two walls that meet", {{{-5, -5, 10}, {0, 5, 11}}, {{0, -5, 10}, {5, 5, 11}}}, behind, true},
        {"behind two walls, each hiding only part of it",
         {{{-5, -5, 10}, {0, 5, 11}}, {{0, -5, 12}, {5, 5, 13}}},
         behind,
         true},
        {"drawn on the wall's own face", {wall}, {{-2, -2, 10}, {2, 2, 10.2f}}, false},
        {"in front of the wall", {wall}, {{-1, -1, 4}, {1, 1, 6}}, false},
        {"behind a box the eye stands in (its own post)", {{{-2, -2, -2}, {2, 2, 30}}}, behind, false},
        {"round the eye", {wall}, {{-1, -1, -1}, {1, 1, 1}}, false},
        {"with nothing to hide it", {}, behind, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<bool> hidden =
            HiddenFromEye(Vec3(0), std::vector<WorldBox>{c.Target}, c.Occluders, 1);
        ASSERT_EQ(hidden.size(), 1u);
        EXPECT_EQ(hidden[0], c.Hidden);
    }
}

TEST(VisibilityTest, AnEyeKeepsTheTrianglesWhoseFrontsFaceIt) {
    // A unit cube's twelve triangles (fronts outwards) seen from outside its corners, faces and edges.
    const auto cube = MakeCube(1);
    struct Case {
        const char* What;
        Vec3 Eye;
        Mat4 Model;
        size_t Kept; // triangles; 12 (all): no trimmed mesh
    };
    const Mat4 mirrored = glm::scale(Mat4(1), Vec3(-1, 1, 1));
    const Case cases[] = {
        {"before one face", {0, 0, -5}, Mat4(1), 2},
        {"off a corner: three faces", {4, 5, -6}, Mat4(1), 6},
        {"in the plane of a side: its edge-on triangles too", {0.5f, 0, -5}, Mat4(1), 4},
        {"a mirrored cube before one face", {-5, 0, 0}, mirrored, 2},
        {"a cube moved away past the eye", {0, 0, -5}, glm::translate(Mat4(1), Vec3(0, 0, -10)), 2},
        {"inside it: none face it", {0, 0, 0}, Mat4(1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::shared_ptr<Mesh> facing = FacingTriangles(*cube, c.Model, c.Eye);
        ASSERT_NE(facing, nullptr);
        EXPECT_EQ(facing->Indices.size() / 3, c.Kept);
        EXPECT_EQ(facing->Positions, cube->Positions) << "the same vertices";
        // Every kept triangle is one of the cube's own.
        for (size_t k = 0; k < facing->Indices.size(); k += 3) {
            bool found = false;
            for (size_t j = 0; j < cube->Indices.size() && !found; j += 3)
                found = std::equal(cube->Indices.begin() + static_cast<std::ptrdiff_t>(j),
                                   cube->Indices.begin() + static_cast<std::ptrdiff_t>(j + 3),
                                   facing->Indices.begin() + static_cast<std::ptrdiff_t>(k));
            EXPECT_TRUE(found);
        }
    }
}

// A wall with an occluder and, behind it, a static mesh and a moving one; a static mesh beside it.
class EyeVisibilityScene {
public:
    explicit EyeVisibilityScene(Engine& e) {
        Wall = e.CreateObject("wall");
        GameObject* wall = Wall;
        wall->SetPosition({0, 0, 10.5f});
        wall->AddComponent<Occluder>()->Size = {10, 10, 1};
        GameObject* street = e.CreateObject("street");
        street->AddComponent<StaticMeshes>();
        Hidden = Add(e, "behind", street, {0, 0, 21});
        Seen = Add(e, "beside", street, {10, 0, 21});
        Moving = Add(e, "walker", nullptr, {0, 0, 21});
    }
    static GameObject* Add(Engine& e, const char* name, GameObject* parent, Vec3 at) {
        GameObject* o = e.CreateObject(name, parent);
        o->SetPosition(at);
        auto* r = o->AddComponent<MeshRenderer>();
        r->MeshData = MakeCube(2);
        r->MaterialData = MakeMaterial({1, 0, 0, 1});
        return o;
    }
    GameObject *Wall, *Hidden, *Seen, *Moving;
};

TEST(VisibilityTest, TheSceneStaticMeshesAreLookedAtAgainstItsOccluders) {
    Engine e;
    EyeVisibilityScene scene(e);
    const auto visibility = ComputeEyeVisibility(e, Vec3(0));
    EXPECT_EQ(visibility->Candidates, 2) << "the static meshes alone";
    EXPECT_EQ(visibility->Hidden, std::vector<std::uint64_t>{scene.Hidden->Sequence()});
    EXPECT_TRUE(visibility->Hides(*scene.Hidden));
    EXPECT_FALSE(visibility->Hides(*scene.Seen));
    EXPECT_FALSE(visibility->Hides(*scene.Moving)) << "what moves is never hidden";

    // Without its occluder the wall hides nothing.
    e.Destroy(scene.Wall);
    e.Step(1.0 / 60);
    EXPECT_TRUE(ComputeEyeVisibility(e, Vec3(0))->Hidden.empty());
}

// Worked out on a thread of its own, the visibility is that of the scene as it was when the work was
// made: what changes or goes meanwhile (here the wall's box and the mesh behind it) changes nothing, and
// the meshes it reads stay alive for it.
TEST(VisibilityTest, WorkOnItsOwnThreadGivesTheVisibilityOfTheSceneAsItWasWhenMade) {
    Engine e;
    EyeVisibilityScene scene(e);
    const auto atOnce = ComputeEyeVisibility(e, Vec3(0));
    EyeVisibilityWork work(e, Vec3(0));
    e.Destroy(scene.Wall);
    e.Destroy(scene.Hidden);
    e.Step(1.0 / 60);
    const auto later = work.Wait();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->Candidates, atOnce->Candidates);
    EXPECT_EQ(later->Hidden, atOnce->Hidden);
    EXPECT_EQ(later->Hidden.size(), 1u);
    EXPECT_EQ(later->Trimmed.size(), atOnce->Trimmed.size());
    EXPECT_EQ(work.Poll(), later) << "once done, a poll gives the same";
}

TEST(VisibilityTest, ASeenMeshKeepsOnlyTheTrianglesALineOfSightReaches) {
    // The eye at the origin; a one-sided wall at z 10 facing it, x and y -5..5, drawn by a static mesh
    // (no occluder box: its own triangles block).
    struct Case {
        const char* What;
        std::shared_ptr<Mesh> Shape;
        bool TwoSided;
        size_t Kept; // triangles; 0: the object is hidden
    };
    auto quads = [](std::initializer_list<std::shared_ptr<Mesh>> parts) {
        auto m = std::make_shared<Mesh>();
        for (const auto& p : parts) {
            const auto base = static_cast<std::uint32_t>(m->Positions.size());
            m->Positions.insert(m->Positions.end(), p->Positions.begin(), p->Positions.end());
            m->Normals.insert(m->Normals.end(), p->Normals.begin(), p->Normals.end());
            for (std::uint32_t i : p->Indices)
                m->Indices.push_back(base + i);
        }
        return m;
    };
    auto cubeAt = [](Vec3 centre) {
        auto m = MakeCube(2);
        for (Vec3& p : m->Positions)
            p += centre;
        return m;
    };
    const Case cases[] = {
        {"a quad behind the wall goes, one beside it stays",
         quads({testing_render::MakeQuadAt(-1, -1, 1, 1, 20), testing_render::MakeQuadAt(9, -1, 11, 1, 20)}),
         false, 2},
        {"a quad wholly behind the wall, alone: the object is hidden",
         quads({testing_render::MakeQuadAt(-1, -1, 1, 1, 20)}), false, 0},
        {"a quad half behind the wall stays", quads({testing_render::MakeQuadAt(8, -1, 12, 1, 20)}), false,
         2},
        {"a two-sided cube before the wall keeps only the face towards the eye", cubeAt({0, 0, 5}), true, 2},
        {"a two-sided cube off to the side keeps the two faces the eye sees", cubeAt({8, 0, 5}), true, 4},
        {"a two-sided cube wholly behind the wall, in a box of the mesh beside it, goes",
         quads({cubeAt({0, 0, 20}), cubeAt({12, 0, 20})}), true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Engine e;
        GameObject* street = e.CreateObject("street");
        street->AddComponent<StaticMeshes>();
        GameObject* wall = e.CreateObject("wall", street);
        auto* w = wall->AddComponent<MeshRenderer>();
        w->MeshData = testing_render::MakeQuadAt(-5, -5, 5, 5, 10);
        w->MaterialData = MakeMaterial({1, 1, 1, 1});
        GameObject* target = e.CreateObject("target", street);
        auto* r = target->AddComponent<MeshRenderer>();
        r->MeshData = c.Shape;
        r->MaterialData = MakeMaterial({1, 0, 0, 1});
        r->MaterialData->TwoSided = c.TwoSided;
        const auto visibility = ComputeEyeVisibility(e, Vec3(0));
        const size_t all = c.Shape->Indices.size() / 3;
        if (c.Kept == 0) {
            EXPECT_TRUE(visibility->Hides(*target));
            continue;
        }
        EXPECT_FALSE(visibility->Hides(*target));
        const std::shared_ptr<Mesh>* trimmed = visibility->TrimmedFor(*target);
        EXPECT_EQ(trimmed ? (*trimmed)->Indices.size() / 3 : all, c.Kept);
        EXPECT_EQ(visibility->TrimmedFor(*wall), nullptr) << "the wall is seen whole";
    }
}

class EyeVisibilityOffscreenTest : public testing_render::OffscreenTest {};

TEST_F(EyeVisibilityOffscreenTest, ACameraSkipsWhatItsEyeCannotSeeOnlyWhileItStandsThere) {
    EyeVisibilityScene scene(engine_);
    Camera* camera = AddCamera({0, 0, 0}, {0, 0, 0, 1})->GetComponent<Camera>();
    camera->Visibility = ComputeEyeVisibility(engine_, Vec3(0));
    struct Case {
        const char* What;
        Vec3 Position;
        int Drawn, Occluded, Triangles;
    };
    // At the eye the static cube beside the wall turns two faces to it, but the wall's edge hides the
    // side one: two triangles are left; the walker draws all twelve.
    const Case cases[] = {
        {"at the eye: the mesh behind the wall is skipped, the one beside it trimmed", {0, 0, 0}, 2, 1, 14},
        {"a hair off the eye", {0.005f, 0, 0}, 2, 1, 14},
        {"a step off the eye: nothing is skipped or trimmed", {0.5f, 0, 0}, 3, 0, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        camera->Object()->SetPosition(c.Position);
        Frame();
        EXPECT_EQ(renderer_->LastFrameStats().MeshesDrawn, c.Drawn);
        EXPECT_EQ(renderer_->LastFrameStats().MeshesOccluded, c.Occluded);
        EXPECT_EQ(renderer_->LastFrameStats().Triangles, c.Triangles);
    }
    // Another camera at the eye without the visibility draws everything.
    camera->Object()->SetPosition(Vec3(0));
    camera->Visibility.reset();
    Frame();
    EXPECT_EQ(renderer_->LastFrameStats().MeshesDrawn, 3);
}

} // namespace
} // namespace engine
