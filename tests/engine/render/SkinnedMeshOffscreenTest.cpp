// Skinned mesh renderers drawn by the GL renderer offscreen: the bind pose looks exactly like the bind
// mesh drawn plainly, bones move what follows them, materials, layers and view culling apply, and a
// steady frame of posed bodies allocates nothing.
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "engine/render/internal/GlResources.h"
#include "tests/engine/core/AllocationCount.h"
#include "tests/engine/render/RenderTestSupport.h"

#include <algorithm>
#include <array>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <ostream>

namespace engine {
namespace {

using testing_render::MakeCube;
using testing_render::MakeMaterial;
using testing_render::Near;
using testing_render::Rgb;

using testing_render::Api;

// Two unit cubes stacked on the renderer's origin. The lower one (y 0..1) follows bone slot 0, the
// root at the origin; the upper one (y 1..2) is shared out in quarters between slots 1 and 2, two
// knees that both sit at y = 1, so it only moves rigidly when every one of its four weights counts.
std::shared_ptr<SkinData> MakeKneeSkin() {
    auto skin = std::make_shared<SkinData>();
    auto mesh = std::make_shared<Mesh>();
    for (std::uint8_t part = 0; part < 2; ++part) {
        auto cube = MakeCube(1);
        auto first = static_cast<std::uint32_t>(mesh->Positions.size());
        for (size_t i = 0; i < cube->Positions.size(); ++i) {
            mesh->Positions.push_back(cube->Positions[i] + Vec3(0, 0.5f + part, 0));
            mesh->Normals.push_back(cube->Normals[i]);
            mesh->Colors.push_back(part ? Vec4(0.8f, 1, 0.9f, 1) : Vec4(1));
            skin->BoneIndices.push_back(part ? std::array<std::uint8_t, 4>{1, 2, 1, 2}
                                             : std::array<std::uint8_t, 4>{0, 0, 0, 0});
            skin->BoneWeights.push_back(part ? Vec4(0.25f) : Vec4(1, 0, 0, 0));
        }
        for (std::uint32_t i : cube->Indices)
            mesh->Indices.push_back(first + i);
    }
    skin->BindMesh = mesh;
    const Mat4 knee = glm::inverse(glm::translate(Mat4(1), Vec3(0, 1, 0)));
    skin->InverseBindPoses = {Mat4(1), knee, knee};
    return skin;
}

class SkinnedMeshOffscreenTest : public testing_render::OffscreenTest,
                                 public ::testing::WithParamInterface<Api> {
protected:
    bool UseGles() const override { return GetParam() == Api::Gles; }

    struct Body {
        GameObject* Object;
        SkinnedMeshRenderer* Renderer;
        GameObject* Knees[2];
    };

    // A body in its bind pose (palette updated), its bones under its object.
    Body AddBody(std::shared_ptr<const SkinData> skin, std::shared_ptr<Material> material, Vec3 position = {},
                 int layer = 0) {
        Body b;
        b.Object = engine_.CreateObject("body");
        b.Object->SetPosition(position);
        b.Object->Layer = layer;
        GameObject* root = engine_.CreateObject("root");
        root->SetParent(b.Object, false);
        for (GameObject*& knee : b.Knees) {
            knee = engine_.CreateObject("knee");
            knee->SetParent(root, false);
            knee->SetLocalPosition({0, 1, 0});
        }
        b.Renderer = b.Object->AddComponent<SkinnedMeshRenderer>();
        b.Renderer->Skin = std::move(skin);
        b.Renderer->MaterialData = std::move(material);
        b.Renderer->Bones = {root, b.Knees[0], b.Knees[1]};
        b.Renderer->UpdatePalette();
        return b;
    }

    // Where the screen shows a point of the bind mesh once a rigid part has moved with `bone`.
    Vec3 OnScreen(const Camera& camera, const GameObject& bone, const Mat4& inverseBind,
                  Vec3 bindPoint) const {
        Vec3 world = Vec3(bone.LocalToWorld() * inverseBind * Vec4(bindPoint, 1));
        return camera.WorldToScreenPoint(world, {Width, Height});
    }

    Rgb AtScreen(Vec3 p) const { return At(static_cast<int>(p.x), static_cast<int>(p.y)); }

    Camera* AddFrontCamera() { return AddCamera({0, 1, -6}, {0, 0, 0, 1})->GetComponent<Camera>(); }

    // Draws the body skinned, then `plainMesh` on a MeshRenderer of the same object with the same
    // material, and expects the two pictures to be the same to within one step of each channel, with
    // the body covering part of them (the backdrops have little red; the bodies plenty).
    void ExpectPlainDrawMatchesSkinned(const Body& body, std::shared_ptr<Mesh> plainMesh) {
        Frame();
        const std::vector<std::uint8_t> skinned = pixels_;
        body.Renderer->Enabled = false;
        auto* plain = body.Object->AddComponent<MeshRenderer>();
        plain->MeshData = std::move(plainMesh);
        plain->MaterialData = body.Renderer->MaterialData;
        Frame();
        ASSERT_EQ(skinned.size(), pixels_.size());
        int differing = 0, worst = 0, covered = 0;
        for (size_t i = 0; i < pixels_.size(); ++i) {
            int d = std::abs(int(skinned[i]) - int(pixels_[i]));
            differing += d > 1;
            worst = std::max(worst, d);
        }
        for (size_t i = 0; i < pixels_.size(); i += 4)
            covered += pixels_[i] > 100;
        EXPECT_GT(covered, 500) << "the body covers part of the picture";
        EXPECT_EQ(differing, 0) << "largest difference " << worst;
    }
};

// Lit with sun, ambient light and fog; unlit and textured; transparent and two-sided over a backdrop.
TEST_P(SkinnedMeshOffscreenTest, InItsBindPoseASkinnedMeshDrawsExactlyLikeItsBindMeshOnAMeshRenderer) {
    RenderSettings& world = WorldRenderSettings();
    world.FogStart = 2;
    world.FogEnd = 20;
    engine_.CreateObject("sun")->AddComponent<DirectionalLight>()->Object()->SetEulerAngles({40, 30, 0});
    AddFrontCamera();
    AddMesh(MakeCube(6), MakeMaterial({0.2f, 0.3f, 0.9f, 1}, true), {0, 1, 5});
    auto texture = std::make_shared<Texture>();
    texture->Width = texture->Height = 2;
    texture->Smooth = false;
    texture->Rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto textured = MakeMaterial({1, 1, 1, 1});
    textured->MainTexture = texture;
    auto glass = MakeMaterial({1, 0.5f, 0, 0.5f}, true, true);
    glass->TwoSided = true;

    auto skin = MakeKneeSkin();
    skin->BindMesh->UVs.resize(skin->BindMesh->Positions.size());
    for (size_t i = 0; i < skin->BindMesh->UVs.size(); ++i)
        skin->BindMesh->UVs[i] = {static_cast<float>(i % 2), static_cast<float>((i / 2) % 2)};
    const std::shared_ptr<Material> materials[] = {MakeMaterial({1, 0.8f, 0.6f, 1}, true), textured, glass};
    for (const auto& material : materials) {
        Body body = AddBody(skin, material, {0.3f, -0.2f, 1});
        body.Object->SetEulerAngles({10, 35, 5});
        body.Object->SetLocalScale({1.2f, 0.9f, 1.1f});
        body.Renderer->UpdatePalette();
        Frame();
        EXPECT_EQ(renderer_->LastFrameStats().MeshesDrawn, 2);
        ExpectPlainDrawMatchesSkinned(body, skin->BindMesh);
        engine_.Destroy(body.Object);
        engine_.Step(1.0 / 60.0);
    }
}

TEST_P(SkinnedMeshOffscreenTest, BentKneesCarryTheUpperPartWhereTheyPutItAndANewPaletteIsUploadedOnce) {
    const Camera& camera = *AddFrontCamera();
    auto skin = MakeKneeSkin();
    Body body = AddBody(skin, MakeMaterial({1, 0, 0, 1}));
    Frame();
    const Vec3 top{0, 1.8f, 0}, lower{0, 0.3f, 0};
    const Mat4& kneeBind = skin->InverseBindPoses[1];
    EXPECT_TRUE(Near(AtScreen(OnScreen(camera, *body.Knees[0], kneeBind, top)), {204, 0, 0})) << "bind pose";

    for (GameObject* knee : body.Knees)
        knee->SetLocalEulerAngles({0, 0, 90});
    const Vec3 vacated = OnScreen(camera, *body.Object, Mat4(1), top);
    const Vec3 bent = OnScreen(camera, *body.Knees[0], kneeBind, top);
    ASSERT_GT(std::abs(bent.x - vacated.x), 20) << "the bend moves the top well aside on the screen";
    const std::uint64_t before = body.Renderer->PaletteVersion();
    body.Renderer->UpdatePalette();
    Frame();
    EXPECT_TRUE(Near(AtScreen(vacated), {0, 0, 0})) << "where the top was";
    EXPECT_TRUE(Near(AtScreen(bent), {204, 0, 0})) << "where the knees put it, every weight counted";
    EXPECT_TRUE(Near(AtScreen(OnScreen(camera, *body.Object, Mat4(1), lower)), {255, 0, 0})) << "lower part";
    EXPECT_EQ(renderer_->LastFrameStats().PaletteUploads, 1);

    // A frame whose palette did not change uploads it again only if something updated it meanwhile.
    const std::uint64_t seen = body.Renderer->PaletteVersion();
    EXPECT_NE(seen, before);
    Frame();
    EXPECT_EQ(renderer_->LastFrameStats().PaletteUploads, body.Renderer->PaletteVersion() != seen ? 1 : 0);
}

// Skins whose vertices follow at most two bones draw with a program that reads only two of each
// vertex's slots, so the weighted ones must reach it first wherever the skin put them; a skin with a
// vertex of three bones draws with the four-bone program. Each layout shares the upper cube out
// between the two knees, and only lands where the knees put it when every weight counts.
TEST_P(SkinnedMeshOffscreenTest, EveryWeightCountsWhicheverSlotsASkinPutsItsWeightsIn) {
    const Camera& camera = *AddFrontCamera();
    struct Layout {
        std::array<std::uint8_t, 4> Slots;
        Vec4 Weights;
    };
    const Layout layouts[] = {
        {{1, 2, 0, 0}, {0.5f, 0.5f, 0, 0}},    // the first two
        {{0, 1, 0, 2}, {0, 0.5f, 0, 0.5f}},    // the second and the fourth
        {{0, 0, 2, 1}, {0, 0, 0.7f, 0.3f}},    // the last two
        {{2, 0, 1, 2}, {0.2f, 0, 0.5f, 0.3f}}, // three bones
    };
    for (const Layout& layout : layouts) {
        auto skin = MakeKneeSkin();
        for (size_t v = 0; v < skin->BoneWeights.size(); ++v)
            if (skin->BindMesh->Positions[v].y > 1.5f || skin->BoneWeights[v].y != 0) {
                skin->BoneIndices[v] = layout.Slots;
                skin->BoneWeights[v] = layout.Weights;
            }
        Body body = AddBody(skin, MakeMaterial({1, 0, 0, 1}));
        for (GameObject* knee : body.Knees)
            knee->SetLocalEulerAngles({0, 0, 90});
        body.Renderer->UpdatePalette();
        Frame();
        const Vec3 top{0, 1.8f, 0};
        const Vec3 vacated = OnScreen(camera, *body.Object, Mat4(1), top);
        const Vec3 bent = OnScreen(camera, *body.Knees[0], skin->InverseBindPoses[1], top);
        ASSERT_GT(std::abs(bent.x - vacated.x), 20);
        EXPECT_TRUE(Near(AtScreen(bent), {204, 0, 0}))
            << "slots " << int(layout.Slots[0]) << int(layout.Slots[1]) << int(layout.Slots[2])
            << int(layout.Slots[3]);
        EXPECT_TRUE(Near(AtScreen(vacated), {0, 0, 0}));
        engine_.Destroy(body.Object);
        engine_.Step(1.0 / 60.0);
    }
}

// The CPU bake (what an exact mesh collider is fed) is the pose the GPU draws: a bent, turned and
// unevenly scaled body drawn skinned and its baked mesh drawn plainly at the same place give the same
// picture.
TEST_P(SkinnedMeshOffscreenTest, ABakedPoseDrawnPlainlyIsThePictureOfTheSkinnedDraw) {
    engine_.CreateObject("sun")->AddComponent<DirectionalLight>()->Object()->SetEulerAngles({40, 30, 0});
    AddFrontCamera();
    auto skin = MakeKneeSkin();
    const auto material = MakeMaterial({1, 0.8f, 0.6f, 1}, true);
    Body body = AddBody(skin, material, {0.2f, -0.3f, 1});
    body.Object->SetEulerAngles({5, 25, 0});
    body.Object->SetLocalScale({1.1f, 0.9f, 1});
    body.Knees[0]->SetLocalEulerAngles({0, 0, 50});
    body.Knees[1]->SetLocalEulerAngles({20, 0, 40});
    body.Renderer->UpdatePalette();
    auto baked = std::make_shared<Mesh>();
    body.Renderer->BakeMesh(*baked);
    ExpectPlainDrawMatchesSkinned(body, baked);
}

TEST_P(SkinnedMeshOffscreenTest, BodiesSharingASkinShareItsUploadAndEachMaterialChangeShows) {
    const Camera& camera = *AddFrontCamera();
    auto skin = MakeKneeSkin();
    auto red = MakeMaterial({1, 0, 0, 1});
    AddBody(skin, red, {-1.5f, 0, 0});
    Body right = AddBody(skin, red, {1.5f, 0, 0});
    Frame();
    const RenderStats& stats = renderer_->LastFrameStats();
    EXPECT_EQ(stats.MeshUploads, 1) << "one bind mesh for both";
    EXPECT_EQ(stats.PaletteUploads, 2) << "a palette each";
    EXPECT_EQ(stats.DrawCalls3D, 2);
    EXPECT_EQ(stats.Triangles, 2 * 24);
    const Vec3 l = camera.WorldToScreenPoint({-1.5f, 0.5f, 0}, {Width, Height});
    const Vec3 r = camera.WorldToScreenPoint({1.5f, 0.5f, 0}, {Width, Height});
    EXPECT_TRUE(Near(AtScreen(l), {255, 0, 0}));

    right.Renderer->MaterialData = MakeMaterial({0, 1, 0, 1}); // a body given its own colour
    red->Color = {0, 0, 1, 1};                                 // and a shared material recoloured
    Frame();
    EXPECT_TRUE(Near(AtScreen(l), {0, 0, 255}));
    EXPECT_TRUE(Near(AtScreen(r), {0, 255, 0}));
    EXPECT_EQ(renderer_->LastFrameStats().MeshUploads, 0);
}

TEST_P(SkinnedMeshOffscreenTest, LayersApplyAndCullingGoesByThePosedBodyNotItsBindPose) {
    Camera& camera = *AddFrontCamera();
    auto skin = MakeKneeSkin();
    auto material = MakeMaterial({1, 1, 0, 1});
    // Both far to the left, out of view in their bind pose; one body's knees reach 4 units right, into
    // view. Another stands behind the camera.
    Body reaching = AddBody(skin, material, {-7, 0, 0}, 3);
    for (GameObject* knee : reaching.Knees)
        knee->SetLocalPosition({4, 1, 0});
    reaching.Renderer->UpdatePalette();
    AddBody(skin, material, {-7, 0, 0}, 3);
    AddBody(skin, material, {0, 0, -10}, 3);
    const Vec3 reached = camera.WorldToScreenPoint({-3, 1.5f, 0}, {Width, Height});
    ASSERT_GT(reached.x, 5);

    struct Case {
        std::uint32_t Mask;
        bool Drawn;
    };
    for (Case c : {Case{1u << 3, true}, Case{~(1u << 3), false}}) {
        camera.CullingMask = c.Mask;
        Frame();
        const RenderStats& stats = renderer_->LastFrameStats();
        EXPECT_EQ(stats.MeshesDrawn, c.Drawn ? 1 : 0) << c.Mask;
        EXPECT_EQ(stats.MeshesCulled, c.Drawn ? 2 : 0) << c.Mask;
        EXPECT_TRUE(Near(AtScreen(reached), c.Drawn ? Rgb{204, 255, 0} : Rgb{0, 0, 0})) << c.Mask;
    }
}

// Each camera culls by its own view: what lies in it, or straddles one of its edges, is drawn; what lies
// wholly outside one of its planes (beside, behind, past the far clip, or under the view though a
// sphere around it would reach in) is not. One thing at a time, seen by a camera looking down +Z and by
// a second one, in a corner, looking back the other way.
TEST_P(SkinnedMeshOffscreenTest, EachCameraDrawsWhatIsInItsViewOrOnItsEdgeAndSkipsWhatIsWhollyOutside) {
    Camera& front = *AddFrontCamera(); // at (0, 1, -6); the left edge passes x = -4.6 at z = 0
    front.FarClip = 50;
    Camera& back =
        *AddCamera({0, 1, -6}, {0, 0, 0, 1}, {0.7f, 0.7f, 0.25f, 0.25f}, 1)->GetComponent<Camera>();
    back.Object()->SetEulerAngles({0, 180, 0});
    auto skin = MakeKneeSkin();
    auto material = MakeMaterial({1, 1, 0, 1});
    struct Case {
        const char* What;
        bool Body; // the knee skin, else a unit cube scaled by Scale
        Vec3 Position, Scale;
        bool Front, Back; // drawn by each
    };
    const Case cases[] = {
        {"a cube ahead", false, {0, 1, 0}, {1, 1, 1}, true, false},
        {"a cube behind the front camera", false, {0, 1, -12}, {1, 1, 1}, false, true},
        {"a cube across the left edge, its centre outside", false, {-5.2f, 1, 0}, {2, 2, 2}, true, false},
        {"a cube wholly beside the view", false, {-9, 1, 0}, {2, 2, 2}, false, false},
        {"a cube past the far clip", false, {0, 1, 60}, {2, 2, 2}, false, false},
        {"a long flat slab under the view", false, {0, -19, 24}, {40, 0.1f, 1}, false, false},
        {"a body across the left edge", true, {-5.2f, 0, 0}, {1, 1, 1}, true, false},
        {"a body wholly beside the view", true, {-9, 0, 0}, {1, 1, 1}, false, false},
        {"a body behind the front camera", true, {0, 0, -12}, {1, 1, 1}, false, true},
    };
    auto cube = MakeCube(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        GameObject* o = nullptr;
        if (c.Body) {
            o = AddBody(skin, material, c.Position).Object;
        } else {
            o = AddMesh(cube, material, c.Position)->Object();
            o->SetLocalScale(c.Scale);
        }
        for (Camera* only : {&front, &back}) {
            front.Enabled = only == &front;
            back.Enabled = only == &back;
            Frame();
            const bool drawn = only == &front ? c.Front : c.Back;
            const RenderStats& stats = renderer_->LastFrameStats();
            EXPECT_EQ(stats.MeshesDrawn, drawn ? 1 : 0) << (only == &front ? "front" : "back");
            EXPECT_EQ(stats.MeshesCulled, drawn ? 0 : 1) << (only == &front ? "front" : "back");
        }
        if (c.Front && c.Position.x < -5) {
            // What shows of it at the edge is really drawn.
            front.Enabled = true;
            back.Enabled = false;
            Frame();
            int lit = 0;
            for (int y = 0; y < Height; ++y)
                lit += At(1, y).R > 200;
            EXPECT_GT(lit, 5) << "its part inside the view shows along the left edge";
        }
        engine_.Destroy(o);
    }
}

TEST_P(SkinnedMeshOffscreenTest, ASkinWhoseBoneDataDoesNotFitItsMeshIsNotDrawnAndSaysWhy) {
    AddFrontCamera();
    auto material = MakeMaterial({1, 1, 1, 1});
    struct Case {
        const char* What;
        void (*Spoil)(SkinData&);
        const char* Logged;
    };
    const Case cases[] = {
        {"a weighted slot past the skin's slots", [](SkinData& s) { s.BoneIndices[30][1] = 3; },
         "bone slot 3 of 3"},
        {"weights missing for some vertices", [](SkinData& s) { s.BoneWeights.resize(40); },
         "for 40 of its 48"},
        {"more slots than a draw can use", [](SkinData& s) { s.InverseBindPoses.resize(65, Mat4(1)); },
         "65 bone"},
    };
    for (const Case& c : cases) {
        auto skin = MakeKneeSkin();
        c.Spoil(*skin);
        Body body = AddBody(skin, material);
        LogCapture log;
        Frame();
        EXPECT_EQ(renderer_->LastFrameStats().DrawCalls3D, 0) << c.What;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.Logged)) << c.What;
        Frame();
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << c.What << ": said once, not every frame";
        engine_.Destroy(body.Object);
    }
}

TEST_P(SkinnedMeshOffscreenTest, AFrameOfPosedBodiesInTheSteadyStateAllocatesNothing) {
    AddFrontCamera();
    AddCamera({0, 1, -6}, {0, 0, 0, 1}, {0.7f, 0.7f, 0.25f, 0.25f}, 1);
    engine_.CreateObject("sun")->AddComponent<DirectionalLight>();
    auto skin = MakeKneeSkin();
    std::vector<Body> bodies;
    for (int i = 0; i < 8; ++i)
        bodies.push_back(AddBody(skin, MakeMaterial({1, 0.2f * i, 0, i == 7 ? 0.5f : 1}, true, i == 7),
                                 {static_cast<float>(i) - 3.5f, 0, 2}));
    float angle = 0;
    auto pose = [&] {
        angle += 7;
        for (Body& b : bodies) {
            for (GameObject* knee : b.Knees)
                knee->SetLocalEulerAngles({0, 0, angle});
            b.Renderer->UpdatePalette();
        }
    };
    for (int i = 0; i < 3; ++i) {
        pose();
        Frame();
    }
    pose();
    testing_core::AllocationCount count;
    engine_.Step(1.0 / 60.0);
    EXPECT_EQ(count.Stop(), 0u);
    EXPECT_EQ(renderer_->LastFrameStats().PaletteUploads, 8);
    EXPECT_EQ(renderer_->LastFrameStats().MeshesDrawn, 8 + 8);
    // Nor does it have the driver make storage: each new pose goes into storage made for the first ones.
    for (unsigned f = 0; f <= gl::FramesInFlight; ++f) {
        pose();
        Frame();
        EXPECT_EQ(renderer_->LastFrameStats().PaletteUploads, 8);
        EXPECT_EQ(renderer_->LastFrameStats().GpuAllocations, 0) << "frame " << f;
        EXPECT_EQ(renderer_->LastFrameStats().GpuAllocatedBytes, 0u) << "frame " << f;
    }
}

// A body whose pose changes every frame, while the frames before may still be drawing theirs: each
// frame shows its own pose, and a pose kept over frames stays shown.
TEST_P(SkinnedMeshOffscreenTest, EachFrameShowsThePoseItWasGivenThoughEarlierPosesAreStillAbout) {
    const Camera& camera = *AddFrontCamera();
    auto skin = MakeKneeSkin();
    Body body = AddBody(skin, MakeMaterial({1, 0, 0, 1}));
    const Mat4& kneeBind = skin->InverseBindPoses[1];
    const Vec3 top{0, 1.8f, 0};
    const Vec3 upright = OnScreen(camera, *body.Object, Mat4(1), top);
    for (GameObject* knee : body.Knees)
        knee->SetLocalEulerAngles({0, 0, 90});
    const Vec3 bent = OnScreen(camera, *body.Knees[0], kneeBind, top);
    ASSERT_GT(std::abs(bent.x - upright.x), 20);

    // Bent, upright, bent... then the last pose kept (no new palette) for a few frames.
    const int frames = 3 * static_cast<int>(gl::FramesInFlight) + 1;
    for (int f = 0; f < frames + 3; ++f) {
        const bool bend = std::min(f, frames - 1) % 2 == 0;
        if (f < frames) {
            for (GameObject* knee : body.Knees)
                knee->SetLocalEulerAngles({0, 0, bend ? 90.0f : 0.0f});
            body.Renderer->UpdatePalette();
        }
        Frame();
        EXPECT_EQ(renderer_->LastFrameStats().PaletteUploads, f < frames ? 1 : 0) << "frame " << f;
        EXPECT_TRUE(Near(AtScreen(bend ? bent : upright), {204, 0, 0})) << "frame " << f;
        EXPECT_TRUE(Near(AtScreen(bend ? upright : bent), {0, 0, 0})) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Api, SkinnedMeshOffscreenTest, ::testing::Values(Api::Core, Api::Gles),
                         [](const ::testing::TestParamInfo<Api>& info) {
                             return info.param == Api::Core ? "GlCore" : "Gles";
                         });

} // namespace
} // namespace engine
