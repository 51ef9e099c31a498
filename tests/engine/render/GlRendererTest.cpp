// The GL renderer drawing offscreen, checked pixel by pixel: cameras and their viewports, layers,
// light and fog, transparency, changing meshes and the UI pass.
#include "engine/render/internal/GlResources.h"
#include "engine/ui/DrawList.h"
#include "tests/engine/core/AllocationCount.h"
#include "tests/engine/render/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <ostream>

namespace engine {
namespace {

using testing_render::MakeCube;
using testing_render::MakeMaterial;
using testing_render::MakeQuadAt;
using testing_render::Near;
using testing_render::Rgb;
using testing_render::ToRgb;

using testing_render::Api;

// Every picture is drawn with desktop GL 3.3 core and with GLES 3.0, from the same shader sources.
class GlRendererTest : public testing_render::OffscreenTest, public ::testing::WithParamInterface<Api> {
protected:
    bool UseGles() const override { return GetParam() == Api::Gles; }
};

TEST_P(GlRendererTest, ASecondCameraWithAHigherDepthDrawsAPictureInPictureOfItsOwnLayers) {
    // Both cameras look at the same spot, where a red cube (layer 0) and a green one (layer 3) overlap:
    // only the layer masks tell what each camera shows.
    // Added first but deeper: depth, not creation order, decides who draws last.
    GameObject* pip = AddCamera({0, 0, -5}, {1, 1, 0, 1}, {0.7f, 0.7f, 0.25f, 0.25f}, 1);
    // The mask holds one bit per layer, so bit 3 alone lets this camera see the green cube and
    // nothing on layer 0.
    pip->GetComponent<Camera>()->CullingMask = 1u << 3;
    GameObject* main = AddCamera({0, 0, -5}, {0, 0, 1, 1});
    main->GetComponent<Camera>()->CullingMask = 1u << 0;
    AddMesh(MakeCube(2), MakeMaterial({1, 0, 0, 1}), {}, 0);
    AddMesh(MakeCube(2), MakeMaterial({0, 1, 0, 1}), {}, 3);
    Frame();

    // The inset spans x 224..304 and y 168..228 of the 320x240 screen.
    EXPECT_TRUE(Near(At(160, 120), {255, 0, 0})) << "main view centre: the red cube";
    EXPECT_TRUE(Near(At(10, 10), {0, 0, 255})) << "main view background";
    EXPECT_TRUE(Near(At(264, 198), {0, 255, 0})) << "inset centre: the green cube";
    EXPECT_TRUE(Near(At(227, 171), {255, 255, 0})) << "inset corner: its own background";
    // This probe and the next lie just outside the inset. They would turn yellow if the second
    // camera's clear covered the whole screen instead of its viewport.
    EXPECT_TRUE(Near(At(220, 198), {0, 0, 255})) << "left of the inset: the main view";
    EXPECT_TRUE(Near(At(264, 232), {0, 0, 255})) << "above the inset: the main view";
    EXPECT_EQ(renderer_->LastFrameStats().Cameras, 2);
    EXPECT_EQ(renderer_->LastFrameStats().DrawCalls3D, 2);
}

TEST_P(GlRendererTest, ACameraThatClearsOnlyDepthDrawsOverWhatEarlierCamerasLeft) {
    // With every layer but 5 in its mask, this camera cannot see the one mesh in the scene. It
    // contributes only its red background, so any green must come from the overlay.
    AddCamera({0, 0, -5}, {1, 0, 0, 1})->GetComponent<Camera>()->CullingMask = ~(1u << 5);
    GameObject* overlay = AddCamera({0, 0, -5}, {0, 0, 1, 1}, {}, 1);
    // The overlay still has blue as its clear colour. If this flag were ignored, the corner probe
    // would read blue instead of red.
    overlay->GetComponent<Camera>()->ClearColor = false;
    overlay->GetComponent<Camera>()->CullingMask = 1u << 5;
    AddMesh(MakeCube(2), MakeMaterial({0, 1, 0, 1}), {}, 5);
    Frame();
    EXPECT_TRUE(Near(At(160, 120), {0, 255, 0}));
    EXPECT_TRUE(Near(At(10, 10), {255, 0, 0})) << "the first camera's background stays";
}

TEST_P(GlRendererTest, LitMeshesTakeTheSunAndAmbientLightAndFarOnesFadeIntoTheFog) {
    RenderSettings& world = WorldRenderSettings();
    world.AmbientColor = {0.2f, 0.2f, 0.2f};
    world.Fog = true;
    world.FogColor = {0.2f, 0.8f, 0.4f};
    world.FogStart = 10;
    world.FogEnd = 50;
    // The light travels along +Z, straight onto faces that look back at the camera.
    auto* sun = engine_.CreateObject("sun")->AddComponent<DirectionalLight>();
    sun->Color = {0.5f, 0.5f, 0.5f};
    sun->Intensity = 1;
    AddCamera({0, 0, 0}, {0, 0, 0, 1});
    const Vec4 base{1, 0.5f, 0.25f, 1};
    // This quad and the next differ in their normals, not in which way their corners run, so the
    // one turned away is still drawn and shows what a surface gets when the sun adds nothing. Both
    // sit at depth 5, nearer than FogStart, so fog leaves their colours alone.
    AddMesh(MakeQuadAt(-3, 0.2f, -0.5f, 2, 5, {0, 0, -1}), MakeMaterial(base, true));  // facing the sun
    AddMesh(MakeQuadAt(-3, -2, -0.5f, -0.2f, 5, {0, 0, 1}), MakeMaterial(base, true)); // turned away
    AddMesh(MakeQuadAt(1, 1, 60, 50, 100), MakeMaterial(base, true));                  // far
    AddMesh(MakeQuadAt(1, -50, 60, -1, 100), MakeMaterial(base, false));               // far, unlit
    Frame();

    struct Probe {
        const char* What;
        int X, Y;
        Rgb Expected;
    };
    // Full sun adds 0.5 * 1 to the ambient 0.2, which gives the factor 0.7; the face turned away
    // keeps 0.2. At depth 100, well past FogEnd, a lit surface is entirely fog colour, while the
    // unlit quad beside it keeps its base colour.
    const Probe probes[] = {
        {"lit by sun and ambient", 87, 166, ToRgb(Vec3(base) * 0.7f)},
        {"ambient only", 87, 74, ToRgb(Vec3(base) * 0.2f)},
        {"far: all fog", 240, 180, ToRgb(world.FogColor)},
        {"unlit: its own colour, no fog", 240, 60, ToRgb(Vec3(base))},
        {"background: no fog", 160, 235, {0, 0, 0}},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(At(p.X, p.Y), p.Expected)) << p.What;
}

// Fog worked out at the corners and interpolated would be full everywhere, since each corner lies
// far beyond FogEnd. The near probe comes out clear only if fog is computed for each pixel.
TEST_P(GlRendererTest, FogGoesByDepthSoAGroundPolygonWithOnlyFarCornersIsClearNearTheCamera) {
    RenderSettings& world = WorldRenderSettings();
    world.FogColor = {0.2f, 0.8f, 0.4f};
    world.FogStart = 10;
    world.FogEnd = 50;
    AddCamera({0, 1, 0}, {0, 0, 0, 1});
    // Corners 700 m away, facing up: its fronts run clockwise seen from above.
    auto ground = MakeQuadAt(-500, -500, 500, 500, 0, {0, 1, 0});
    // Lays the upright quad flat by turning its y into z at height 0. The corner order still runs
    // clockwise, now as seen from above, so the camera 1 m up sees the front.
    for (Vec3& p : ground->Positions)
        p = {p.x, 0, p.y};
    const Vec4 base{1, 0.5f, 0.25f, 1};
    AddMesh(ground, MakeMaterial(base, true));
    Frame();
    EXPECT_TRUE(Near(At(160, 5), ToRgb(Vec3(base) * world.AmbientColor))) << "2 m ahead";
    EXPECT_TRUE(Near(At(160, 118), ToRgb(world.FogColor))) << "100 m ahead";
}

TEST_P(GlRendererTest, TransparentMeshesBlendFarToNearOverOpaqueOnesAndHideBehindThem) {
    AddCamera({0, 0, 0}, {0, 0, 0, 1});
    // The opaque red wall at depth 20 is what the near pair blends over, and it must hide the
    // transparent quad at depth 30 through the depth test.
    AddMesh(MakeQuadAt(-10, -10, 10, 10, 20), MakeMaterial({1, 0, 0, 1}));
    // Created near first, so only sorting can put the far one underneath.
    AddMesh(MakeQuadAt(-10, -10, 0, 10, 6), MakeMaterial({0, 1, 0, 0.5f}, false, true));
    AddMesh(MakeQuadAt(-10, -10, 0, 10, 7), MakeMaterial({0, 0, 1, 0.5f}, false, true));
    AddMesh(MakeQuadAt(0, -10, 10, 10, 30), MakeMaterial({0, 0, 1, 0.5f}, false, true)); // behind the red
    Frame();
    // Blue over red, then green over that: 0.5 green + 0.25 blue + 0.25 red.
    EXPECT_TRUE(Near(At(80, 120), {64, 128, 64}));
    EXPECT_TRUE(Near(At(200, 120), {255, 0, 0}));
}

TEST_P(GlRendererTest, AMeshWhoseVersionChangedIsDrawnWithItsNewGeometryAndAStaticOneIsUploadedOnce) {
    AddCamera({0, 0, 0}, {0, 0, 0, 1});
    auto moving = MakeQuadAt(-3, -1, -0.5f, 1, 5);
    moving->Dynamic = true;
    AddMesh(moving, MakeMaterial({1, 0, 0, 1}));
    AddMesh(MakeQuadAt(-1, 1.5f, 1, 2.5f, 5), MakeMaterial({0, 1, 0, 1}));
    Frame();
    EXPECT_TRUE(Near(At(80, 120), {255, 0, 0}));
    EXPECT_TRUE(Near(At(240, 120), {0, 0, 0}));
    EXPECT_EQ(renderer_->LastFrameStats().MeshUploads, 2);

    Frame();
    EXPECT_EQ(renderer_->LastFrameStats().MeshUploads, 0) << "nothing changed";

    // Moves the quad from x -3..-0.5 to 0.5..3, from the left half of the picture to the right, so
    // the two probes swap colours if the new positions reach the GPU.
    for (Vec3& p : moving->Positions)
        p.x += 3.5f;
    moving->Positions.push_back({1.75f, -2, 5}); // grows, too
    // Index 4 is the vertex just added after the quad's four. Both arrays are now longer than at
    // the first upload, so the renderer must cope with a mesh that outgrows its earlier data.
    moving->Indices.insert(moving->Indices.end(), {0, 1, 4});
    // The edits above write straight into the mesh's arrays; this call is what tells the renderer
    // that they changed.
    moving->MarkChanged();
    Frame();
    EXPECT_EQ(renderer_->LastFrameStats().MeshUploads, 1) << "only the changed mesh";
    EXPECT_TRUE(Near(At(80, 120), {0, 0, 0}));
    EXPECT_TRUE(Near(At(240, 120), {255, 0, 0}));
    EXPECT_TRUE(Near(At(232, 65), {255, 0, 0})) << "the added triangle";
    EXPECT_TRUE(Near(At(160, 190), {0, 255, 0})) << "the static mesh is still there";
}

TEST_P(GlRendererTest, BacksOfTrianglesAreDrawnOnlyWithATwoSidedMaterialAndMirroringKeepsFrontsInFront) {
    AddCamera({0, 0, 0}, {0, 0, 0, 1});
    auto front = MakeQuadAt(-3, -1, -0.5f, 1, 5);
    auto back = MakeQuadAt(0.5f, -1, 3, 1, 5);
    // Swapping the last two corners of both triangles reverses their winding, so the quad turns
    // its back to the camera without moving.
    std::swap(back->Indices[1], back->Indices[2]);
    std::swap(back->Indices[4], back->Indices[5]);
    auto twoSided = MakeMaterial({0, 1, 0, 1}, true);
    twoSided->TwoSided = true;
    AddMesh(front, MakeMaterial({1, 0, 0, 1}));
    MeshRenderer* r = AddMesh(back, MakeMaterial({0, 1, 0, 1}));
    // Mirrored across x = 0, so it lands top left with its corners running the other way on screen.
    AddMesh(MakeQuadAt(0.5f, 1.5f, 3, 2.5f, 5), MakeMaterial({0, 0, 1, 1}))
        ->Object()
        ->SetLocalScale({-1, 1, 1});
    Frame();
    EXPECT_TRUE(Near(At(80, 120), {255, 0, 0}));
    EXPECT_TRUE(Near(At(240, 120), {0, 0, 0})) << "a back is not drawn";
    EXPECT_TRUE(Near(At(80, 203), {0, 0, 255})) << "a mirrored front is";

    r->MaterialData = twoSided;
    Frame();
    // Lit from nowhere (no sun), so the back shows the default ambient light on green.
    EXPECT_TRUE(Near(At(240, 120), ToRgb(Vec3(0, 1, 0) * WorldRenderSettings().AmbientColor)));
    EXPECT_TRUE(Near(At(80, 120), {255, 0, 0}));
}

TEST_P(GlRendererTest, ObjectsSharingAMeshAndMaterialAreDrawnInOneCallAndThoseOutOfViewAreSkipped) {
    AddCamera({0, 0, 0}, {0, 0, 0, 1});
    auto cube = MakeCube(0.5f);
    auto red = MakeMaterial({1, 0, 0, 1}, true);
    auto blue = MakeMaterial({0, 0, 1, 1}, true);
    // Red and blue are separate materials that differ only in colour, yet the test expects a
    // single draw call for all six cubes. A change of base colour must therefore not split a
    // batch.
    for (int i = 0; i < 6; ++i)
        AddMesh(cube, i % 2 ? red : blue, {static_cast<float>(i) - 2.5f, 0, 8});
    AddMesh(cube, red, {0, 0, -8}); // behind the camera
    Frame();
    const RenderStats& stats = renderer_->LastFrameStats();
    EXPECT_EQ(stats.DrawCalls3D, 1);
    EXPECT_EQ(stats.MeshesDrawn, 6);
    EXPECT_EQ(stats.MeshesCulled, 1);
    // A cube has 12 triangles, so six give 72; the culled cube must not be counted.
    EXPECT_EQ(stats.Triangles, 6 * 12);
}

// Six pixels of UI over a dark camera picture: an untextured quad, a textured one and a clipped one.
// A start's first screens are UI over a camera's background: the mesh shaders, most of the compiling, wait
// for the first frame with a mesh, which draws it at once.
TEST_P(GlRendererTest, TheMeshShadersWaitForTheFirstFrameWithAMeshAndThatFrameDrawsIt) {
    AddCamera({0, 0, -5}, {0, 0, 1, 1});
    Frame();
    EXPECT_FALSE(renderer_->MeshShadersBuilt());
    EXPECT_TRUE(Near(At(160, 120), {0, 0, 255})) << "the background alone";
    AddMesh(MakeCube(2), MakeMaterial({1, 0, 0, 1}));
    Frame();
    EXPECT_TRUE(renderer_->MeshShadersBuilt());
    EXPECT_TRUE(Near(At(160, 120), {255, 0, 0})) << "the cube, in the frame that built its shader";
}

// A skinned body counts as soon as it is there, even before it is shown.
TEST_P(GlRendererTest, AHiddenSkinnedBodyHasTheMeshShadersBuilt) {
    AddCamera({0, 0, -5}, {0, 0, 1, 1});
    Frame();
    ASSERT_FALSE(renderer_->MeshShadersBuilt());
    engine_.CreateObject("body")->AddComponent<SkinnedMeshRenderer>()->Enabled = false;
    Frame();
    EXPECT_TRUE(renderer_->MeshShadersBuilt());
}

// Six pixels of UI over a dark camera picture: an untextured quad, a textured one and a clipped one.
TEST_P(GlRendererTest, TheUiIsDrawnInScreenPixelsOverTheCamerasWithItsTexturesAndClipRectangles) {
    AddCamera({0, 0, 0}, {0, 0, 0.25f, 1});
    // Rows top first: red, green / blue, white. Texture coordinates count from the bottom.
    auto texture = std::make_shared<Texture>();
    texture->Width = 2;
    texture->Height = 2;
    texture->Smooth = false;
    texture->Rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

    UiDrawList list;
    // Appends four corners, six indices and one command. Indices are offset by the vertices
    // already in the list, and the command records where its own run of indices starts.
    auto quad = [&](Vec2 lo, Vec2 hi, const Texture* tex, bool clip = false, Vec4 rect = {}) {
        auto first = static_cast<std::uint32_t>(list.Vertices.size());
        std::uint32_t white = PackColor({1, 1, 1, 1});
        list.Vertices.push_back({{lo.x, lo.y}, {0, 0}, white});
        list.Vertices.push_back({{hi.x, lo.y}, {1, 0}, white});
        list.Vertices.push_back({{hi.x, hi.y}, {1, 1}, white});
        list.Vertices.push_back({{lo.x, hi.y}, {0, 1}, white});
        auto at = static_cast<std::uint32_t>(list.Indices.size());
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            list.Indices.push_back(first + i);
        list.Commands.push_back({tex, at, 6, clip, rect});
    };
    quad({100, 50}, {200, 80}, nullptr);
    quad({20, 150}, {60, 190}, texture.get());
    // The clip rectangle is x, y, width, height: it spans x 220..260 and cuts off the right half
    // of a quad that reaches 300.
    quad({220, 150}, {300, 190}, nullptr, true, {220, 150, 40, 40});
    Vec2 seenScreen{0, 0};
    // The lambda holds references to locals and returns a pointer to the list, so both must
    // outlive every Frame call below.
    renderer_->SetUiSource([&](Engine&, Vec2 screen) {
        seenScreen = screen;
        return &list;
    });
    Frame();

    const Rgb background{0, 0, 64};
    // A quad from 100 to 200 covers pixels 100 to 199, and 50 to 80 covers rows 50 to 79. These
    // four probes catch an offset of a single pixel.
    EXPECT_TRUE(Near(At(100, 50), {255, 255, 255})) << "first pixel of the white quad";
    EXPECT_TRUE(Near(At(199, 79), {255, 255, 255})) << "last pixel of the white quad";
    EXPECT_TRUE(Near(At(99, 50), background));
    EXPECT_TRUE(Near(At(150, 80), background));
    EXPECT_TRUE(Near(At(30, 160), {0, 0, 255})) << "bottom-left texel";
    EXPECT_TRUE(Near(At(50, 180), {0, 255, 0})) << "top-right texel";
    EXPECT_TRUE(Near(At(240, 170), {255, 255, 255})) << "inside the clip rectangle";
    EXPECT_TRUE(Near(At(280, 170), background)) << "clipped away";
    EXPECT_EQ(seenScreen, Vec2(Width, Height));
    EXPECT_EQ(renderer_->LastFrameStats().UiDrawCalls, 3);

    // A changed texture is uploaded again.
    texture->Rgba[8] = 255; // blue texel turns magenta
    texture->MarkChanged();
    Frame();
    EXPECT_TRUE(Near(At(30, 160), {255, 0, 255}));
    EXPECT_EQ(renderer_->LastFrameStats().TextureUploads, 1);
}

TEST_P(GlRendererTest, NeighbouringUiCommandsWithTheSameTextureAndClipShareOneDrawCall) {
    UiDrawList list;
    std::uint32_t white = PackColor({1, 1, 1, 1});
    for (int q = 0; q < 4; ++q) {
        float x = 10.0f + 30.0f * static_cast<float>(q);
        auto first = static_cast<std::uint32_t>(list.Vertices.size());
        list.Vertices.push_back({{x, 10}, {0, 0}, white});
        list.Vertices.push_back({{x + 20, 10}, {0, 0}, white});
        list.Vertices.push_back({{x + 20, 30}, {0, 0}, white});
        // All four commands carry the same full-screen rectangle; only the clip flag of the last
        // one differs. That flag alone must be enough to end the shared draw call.
        list.Commands.push_back(
            {nullptr, static_cast<std::uint32_t>(list.Indices.size()), 3, q == 3, {0, 0, 320, 240}});
        list.Indices.insert(list.Indices.end(), {first, first + 1, first + 2});
    }
    renderer_->SetUiSource([&](Engine&, Vec2) { return &list; });
    Frame();
    EXPECT_EQ(renderer_->LastFrameStats().UiDrawCalls, 2) << "three unclipped in one, the clipped one apart";
    EXPECT_TRUE(Near(At(105, 12), {255, 255, 255}));
}

TEST_P(GlRendererTest, AFrameInTheSteadyStateAllocatesNothingEvenWhenADynamicMeshChanges) {
    AddCamera({0, 0, 0}, {0, 0, 0, 1});
    AddCamera({0, 0, 0}, {0, 0, 0, 1}, {0.7f, 0.7f, 0.25f, 0.25f}, 1);
    engine_.CreateObject("sun")->AddComponent<DirectionalLight>();
    auto texture = std::make_shared<Texture>();
    texture->Width = texture->Height = 1;
    texture->Rgba = {200, 100, 50, 255};
    auto textured = MakeMaterial({1, 1, 1, 1}, true);
    textured->MainTexture = texture;
    // Each pass makes its own cube mesh, so the cubes share no geometry. Seven of them (i = 0, 3,
    // ... 18) take the textured material and the other 13 are red, laid out in rows of five.
    for (int i = 0; i < 20; ++i)
        AddMesh(MakeCube(0.5f), i % 3 ? MakeMaterial({1, 0, 0, 1}, true) : textured,
                {static_cast<float>(i % 5) - 2, static_cast<float>(i / 5) - 2, 8});
    AddMesh(MakeQuadAt(-1, -1, 1, 1, 6), MakeMaterial({0, 0, 1, 0.5f}, true, true));
    auto skin = MakeCube(1);
    skin->Dynamic = true;
    AddMesh(skin, MakeMaterial({0, 1, 0, 1}, true), {0, 0, 4});
    UiDrawList list;
    list.Vertices = {
        {{0, 0}, {0, 0}, 0xffffffffu}, {{50, 0}, {1, 0}, 0xffffffffu}, {{50, 50}, {1, 1}, 0xffffffffu}};
    list.Indices = {0, 1, 2};
    list.Commands = {{texture.get(), 0, 3}};
    renderer_->SetUiSource([&](Engine&, Vec2) { return &list; });
    // Warm-up frames, so that first-time uploads and growing buffers are over before allocations
    // are counted.
    for (int i = 0; i < 3; ++i)
        Frame();

    skin->Positions[0].x += 0.1f;
    skin->MarkChanged();
    // Counting starts after the mesh edit and stops right after the step, so the zero covers one
    // whole engine step, including the upload of the changed mesh.
    testing_core::AllocationCount count;
    engine_.Step(1.0 / 60.0);
    EXPECT_EQ(count.Stop(), 0u);
    EXPECT_EQ(renderer_->LastFrameStats().MeshUploads, 1);
    EXPECT_GT(renderer_->LastFrameStats().DrawCalls3D, 3);
    EXPECT_EQ(renderer_->LastFrameStats().UiDrawCalls, 1);
}

// What a frame streams (the instance data, the UI's draw list, a dynamic mesh) goes into regions of
// storage that the frames take in turn: every frame shows its own data, neither an earlier frame's nor
// nothing, and once the regions are made a frame has the driver make no storage at all.
TEST_P(GlRendererTest, EachFrameDrawsWhatItStreamedAndASteadyFrameMakesNoGpuStorage) {
    const Camera& camera = *AddCamera({0, 0, 0}, {0, 0, 0, 1})->GetComponent<Camera>();
    MeshRenderer* cube = AddMesh(MakeCube(0.5f), MakeMaterial({1, 0, 0, 1}));
    auto quad = MakeQuadAt(-0.25f, -2.25f, 0.25f, -1.75f, 6);
    quad->Dynamic = true;
    AddMesh(quad, MakeMaterial({0, 1, 0, 1}));
    const std::vector<Vec3> quadCorners = quad->Positions;
    UiDrawList list;
    const std::uint32_t white = PackColor({1, 1, 1, 1});
    list.Indices = {0, 1, 2, 0, 2, 3};
    list.Commands = {{nullptr, 0, 6}};
    renderer_->SetUiSource([&](Engine&, Vec2) { return &list; });

    auto pixel = [&](Vec3 world) {
        Vec3 p = camera.WorldToScreenPoint(world, {Width, Height});
        return At(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // Each frame everything moves on by more than its own size.
    const int frames = 4 * static_cast<int>(gl::FramesInFlight);
    for (int f = 0; f < frames; ++f) {
        const float x = 0.6f * static_cast<float>(f - frames / 2);
        cube->Object()->SetPosition({x, 1.5f, 8});
        for (size_t i = 0; i < quadCorners.size(); ++i)
            quad->Positions[i] = quadCorners[i] + Vec3(x, 0, 0);
        quad->MarkChanged();
        const float left = 10.0f + 24.0f * static_cast<float>(f);
        list.Vertices = {{{left, 200}, {0, 0}, white},
                         {{left + 20, 200}, {0, 0}, white},
                         {{left + 20, 220}, {0, 0}, white},
                         {{left, 220}, {0, 0}, white}};
        Frame();

        EXPECT_TRUE(Near(pixel({x, 1.5f, 8}), {255, 0, 0})) << "the cube, frame " << f;
        EXPECT_TRUE(Near(pixel({x, -2, 6}), {0, 255, 0})) << "the dynamic quad, frame " << f;
        EXPECT_TRUE(Near(At(static_cast<int>(left) + 10, 210), {255, 255, 255})) << "the UI, frame " << f;
        if (f > 0) {
            EXPECT_TRUE(Near(pixel({x - 0.6f, 1.5f, 8}), {0, 0, 0})) << "where the cube was, frame " << f;
            EXPECT_TRUE(Near(pixel({x - 0.6f, -2, 6}), {0, 0, 0})) << "where the quad was, frame " << f;
            EXPECT_TRUE(Near(At(static_cast<int>(left) - 14, 210), {0, 0, 0}))
                << "where the UI was, frame " << f;
        }
        const RenderStats& stats = renderer_->LastFrameStats();
        EXPECT_EQ(stats.MeshUploads, f == 0 ? 2 : 1) << "frame " << f;
        if (f == 0) {
            EXPECT_GT(stats.GpuAllocations, 0) << "the first frame makes what every later one writes into";
            EXPECT_GT(stats.GpuAllocatedBytes, 0u);
        } else {
            EXPECT_EQ(stats.GpuAllocations, 0) << "frame " << f;
            EXPECT_EQ(stats.GpuAllocatedBytes, 0u) << "frame " << f;
        }
    }

    // A draw list longer than any before needs more room once, then none again.
    for (int q = 1; q < 400; ++q) {
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            list.Indices.push_back(static_cast<std::uint32_t>(list.Vertices.size()) + i);
        for (int k = 0; k < 4; ++k)
            list.Vertices.push_back(list.Vertices[static_cast<size_t>(k)]);
    }
    list.Commands = {{nullptr, 0, static_cast<std::uint32_t>(list.Indices.size())}};
    Frame();
    EXPECT_EQ(renderer_->LastFrameStats().GpuAllocations, 2) << "the vertex and index regions, made larger";
    for (int f = 0; f < static_cast<int>(gl::FramesInFlight) + 1; ++f) {
        Frame();
        EXPECT_EQ(renderer_->LastFrameStats().GpuAllocations, 0) << "frame " << f << " after the growth";
    }
}

// The renderer cannot tell a texture that is gone from one out of sight for a while (the glyph atlas
// while the bullet camera flies, a shut popup's pictures), so it keeps a texture's copy through
// TextureIdleFrames without a draw and frees it only after that.
TEST_P(GlRendererTest, ATextureOutOfSightForAWhileIsKeptAndOneLongUnusedIsFreed) {
    auto texture = std::make_shared<Texture>();
    texture->Width = texture->Height = 64;
    for (int i = 0; i < 64 * 64; ++i)
        texture->Rgba.insert(texture->Rgba.end(), {200, 200, 200, 255});
    UiDrawList list;
    const std::uint32_t white = PackColor({1, 1, 1, 1});
    list.Vertices = {{{10, 10}, {0, 0}, white}, {{50, 10}, {1, 0}, white}, {{50, 50}, {1, 1}, white}};
    list.Indices = {0, 1, 2};
    list.Commands = {{texture.get(), 0, 3}};
    bool shown = true;
    renderer_->SetUiSource([&](Engine&, Vec2) { return shown ? &list : nullptr; });
    Frame();
    ASSERT_EQ(renderer_->LastFrameStats().TextureUploads, 1);
    EXPECT_TRUE(Near(At(20, 15), {200, 200, 200}));

    auto hideFor = [&](std::uint64_t frames) {
        shown = false;
        for (std::uint64_t f = 0; f < frames; ++f)
            engine_.Step(1.0 / 60.0);
        shown = true;
        Frame();
    };
    hideFor(1200); // twenty seconds, longer than a bullet camera's flight
    EXPECT_EQ(renderer_->LastFrameStats().TextureUploads, 0);
    EXPECT_EQ(renderer_->LastFrameStats().GpuAllocations, 0);
    EXPECT_TRUE(Near(At(20, 15), {200, 200, 200}));

    hideFor(gl::TextureIdleFrames + 60); // past the wait, whenever the sweep comes
    EXPECT_EQ(renderer_->LastFrameStats().TextureUploads, 1) << "freed meanwhile, so uploaded again";
    EXPECT_TRUE(Near(At(20, 15), {200, 200, 200}));
}

// A picture that names the rows it changed gets only those rows sent: rows changed on the CPU but not
// named keep their old texels on the GPU, which is how the test tells a partial upload from a whole one.
// A copy older than the named range's start is sent whole.
TEST_P(GlRendererTest, APictureThatNamesItsChangedRowsHasOnlyThoseRowsUploaded) {
    auto texture = std::make_shared<Texture>();
    texture->Width = texture->Height = 64;
    texture->PartialUploads = true;
    texture->Rgba.resize(64 * 64 * 4);
    auto paintRows = [&](int begin, int end, Rgb c) {
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* p = &texture->Rgba[(static_cast<size_t>(y) * 64 + x) * 4];
                p[0] = static_cast<std::uint8_t>(c.R);
                p[1] = static_cast<std::uint8_t>(c.G);
                p[2] = static_cast<std::uint8_t>(c.B);
                p[3] = 255;
            }
    };
    paintRows(0, 64, {200, 200, 200});
    texture->MarkRowsChanged(0, 64);
    UiDrawList list;
    const std::uint32_t white = PackColor({1, 1, 1, 1});
    // A square that shows the whole picture: its first rows at one end, its last rows at the other.
    list.Vertices = {{{10, 10}, {0, 0}, white},
                     {{74, 10}, {1, 0}, white},
                     {{74, 74}, {1, 1}, white},
                     {{10, 74}, {0, 1}, white}};
    list.Indices = {0, 1, 2, 0, 2, 3};
    list.Commands = {{texture.get(), 0, 6}};
    renderer_->SetUiSource([&](Engine&, Vec2) { return &list; });
    Frame();
    ASSERT_EQ(renderer_->LastFrameStats().TextureUploads, 1);
    const Rgb nearEnd = At(42, 14), farEnd = At(42, 70);
    EXPECT_TRUE(Near(nearEnd, {200, 200, 200}));
    EXPECT_TRUE(Near(farEnd, {200, 200, 200}));

    // Rows 0..31 named red; rows 32..63 painted blue without a word.
    paintRows(0, 32, {255, 0, 0});
    paintRows(32, 64, {0, 0, 255});
    texture->MarkRowsChanged(0, 32);
    Frame();
    EXPECT_EQ(renderer_->LastFrameStats().TextureUploads, 1);
    const Rgb a = At(42, 14), b = At(42, 70);
    const bool redNear = Near(a, {255, 0, 0});
    EXPECT_TRUE(redNear != Near(b, {255, 0, 0})) << "one half shows the named red rows";
    EXPECT_TRUE(Near(redNear ? b : a, {200, 200, 200})) << "unnamed rows were sent";

    // A renderer whose copy predates the range (the range was emptied by another upload since)
    // takes the whole picture.
    texture->ChangedSince = texture->Version + 1;
    texture->MarkRowsChanged(0, 1);
    Frame();
    EXPECT_EQ(renderer_->LastFrameStats().TextureUploads, 1);
    EXPECT_TRUE(Near(redNear ? At(42, 70) : At(42, 14), {0, 0, 255}))
        << "an old copy was patched with a few rows";
}

INSTANTIATE_TEST_SUITE_P(Api, GlRendererTest, ::testing::Values(Api::Core, Api::Gles),
                         [](const ::testing::TestParamInfo<Api>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the PrintTo text with its spaces and dots cannot serve
                             // here.
                             return info.param == Api::Core ? "GlCore" : "Gles";
                         });

} // namespace
} // namespace engine
