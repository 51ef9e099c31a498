// A full frame on the software GL this runs on: 500 lit boxes seen by a main camera and a
// picture-in-picture one, under a screen of UI. Offscreen at 1280x720; the time per frame includes
// waiting for the GPU. The argument sets how finely the boxes are split: 1 gives 12 to 108 triangles a
// box, 3 gives 108 to 300, 5 gives 300 to 588. Budget: 8 ms per frame and at most 40 UI draw calls.
// Then a street scene: 60 skinned bodies (about 1,500 triangles and 20 bones each, posed anew every
// frame) among 20,000 triangles of street, one camera at 1280x720. Budget: 12 ms per frame.
// Then the same on the game's own street: Port Calder from the shooting position with 60 of the game's
// bodies walking along it (near and far meshes as each body picks), and the target's picture-in-picture
// camera close on one of them, at 1280x720.
// LONGSHOT_BENCH_SCREENSHOTS=DIR writes each street scene's picture to DIR as a PNG named after the
// benchmark, to compare builds by eye: the frame before the timed ones, the same in every run.
#include "bench/RenderCounters.h"
#include "content/bodies/Body.h"
#include "content/streets/Streets.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/Render.h"
#include "engine/render/Visibility.h"
#include "engine/ui/DrawList.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace engine;

// A box of side 1 whose faces are split into segments x segments quads.
std::shared_ptr<Mesh> SubdividedBox(int segments, Vec3 size) {
    // Each face gets its own (segments + 1) squared vertices, because corners shared between faces
    // could not carry a different normal for each. A box has 12 * segments * segments triangles:
    // 12 for 1, 48 for 2, 108 for 3. segments must be at least 1, as 0 would divide zero by zero
    // in a and b.
    auto m = std::make_shared<Mesh>();
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (Vec3 n : normals) {
        // u only has to be perpendicular to n, so the faces that look up or down cannot use the Y
        // axis. With v = n x u, u x v comes back to n, and the index order below relies on that.
        Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        Vec3 v = glm::cross(n, u);
        // All six faces append to the same arrays, so a face's indices must be offset by the
        // vertices already there.
        auto first = static_cast<std::uint32_t>(m->Positions.size());
        for (int j = 0; j <= segments; ++j)
            for (int i = 0; i <= segments; ++i) {
                float a = static_cast<float>(i) / static_cast<float>(segments) * 2 - 1;
                float b = static_cast<float>(j) / static_cast<float>(segments) * 2 - 1;
                // a and b run from -1 to 1, so the factor 0.5 gives a box of side 1 centred on the
                // origin before size stretches each axis. The faces stay axis-aligned, so the
                // normals need no correction for an uneven size.
                m->Positions.push_back((n + u * a + v * b) * 0.5f * size);
                m->Normals.push_back(n);
                m->Colors.push_back({1, 1 - 0.2f * (b + 1) * 0.5f, 1, 1});
            }
        auto row = static_cast<std::uint32_t>(segments + 1);
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j)
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
                // k + 1 is one step along u and k + row one step along v, so both triangles run
                // counter-clockwise seen from outside the box.
                std::uint32_t k = first + j * row + i;
                m->Indices.insert(m->Indices.end(), {k, k + 1, k + row + 1, k, k + row + 1, k + row});
            }
    }
    return m;
}

// A UI like a game screen's: panels, buttons and lines of small glyph quads from one atlas, with a
// clipped scrolling list. About sixty quads in a handful of commands.
struct SyntheticUi {
    // The textured commands in List hold the address of this Atlas, so a copy of the struct would
    // still point at the original's texture.
    Texture Atlas;
    UiDrawList List;

    SyntheticUi() {
        Atlas.Width = 256;
        Atlas.Height = 256;
        Atlas.Rgba.assign(256 * 256 * 4, 255);
        // Every seventh texel is fully transparent and the rest opaque, so the atlas has both
        // kinds of alpha.
        for (size_t i = 0; i < Atlas.Rgba.size(); i += 4)
            Atlas.Rgba[i + 3] = static_cast<std::uint8_t>((i / 4) % 7 ? 255 : 0);
        std::uint32_t panel = PackColor({0.1f, 0.1f, 0.15f, 0.6f});
        std::uint32_t button = PackColor({0.9f, 0.6f, 0.1f, 1});
        std::uint32_t text = PackColor({1, 1, 1, 1});
        Quad({0, 0}, {1280, 64}, panel);    // bottom bar
        Quad({0, 656}, {1280, 720}, panel); // top bar
        Quad({40, 200}, {440, 600}, panel); // list panel
        for (int b = 0; b < 4; ++b)
            Quad({600.0f + 150.0f * b, 12}, {730.0f + 150.0f * b, 52}, button);
        // Takes in the seven plain quads so far, 42 indices. Anything that needs another texture
        // or clip state must be added after this call.
        Command(nullptr, false, {});
        Text({20, 676}, 12, text);  // title
        Text({980, 676}, 10, text); // money
        for (int b = 0; b < 4; ++b)
            Text({615.0f + 150.0f * b, 24}, 4, text);
        Command(&Atlas, false, {});
        for (int line = 0; line < 3; ++line)
            Text({60, 560.0f - 40.0f * line}, 4, text);
        // The rectangle is the list panel's corner and its extent: 40 + 400 = 440 and 200 + 400 =
        // 600. Only the twelve glyphs added since the last command fall under it.
        Command(&Atlas, true, {40, 200, 400, 400});
    }

    // Four vertices go round from lo and six indices split them along the lo-hi diagonal. The
    // default texture coordinates are for quads drawn without a texture.
    void Quad(Vec2 lo, Vec2 hi, std::uint32_t color, Vec2 uvLo = {0, 0}, Vec2 uvHi = {0, 0}) {
        auto first = static_cast<std::uint32_t>(List.Vertices.size());
        List.Vertices.push_back({lo, uvLo, color});
        List.Vertices.push_back({{hi.x, lo.y}, {uvHi.x, uvLo.y}, color});
        List.Vertices.push_back({hi, uvHi, color});
        List.Vertices.push_back({{lo.x, hi.y}, {uvLo.x, uvHi.y}, color});
        List.Indices.insert(List.Indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }

    // Glyphs are 12 wide and 14 apart. Each takes the next of 16 atlas cells in one row, 16 texels
    // wide in the 256 texel atlas, and starts again at the first cell after the sixteenth.
    void Text(Vec2 at, int glyphs, std::uint32_t color) {
        for (int g = 0; g < glyphs; ++g) {
            Vec2 lo{at.x + 14.0f * g, at.y};
            float u = static_cast<float>(g % 16) / 16.0f;
            Quad(lo, lo + Vec2(12, 20), color, {u, 0.5f}, {u + 1.0f / 16, 0.5f + 1.0f / 16});
        }
    }

    // Closes a batch: the command covers the indices added since the previous one, so quads come
    // first and their command after them. The constructor's three calls give index ranges 0 to 41,
    // 42 to 269 and 270 to 341, with no gap or overlap. Quads added after the last call would
    // belong to no command.
    void Command(const Texture* texture, bool clip, Vec4 rect) {
        std::uint32_t done =
            List.Commands.empty() ? 0 : List.Commands.back().FirstIndex + List.Commands.back().IndexCount;
        List.Commands.push_back(
            {texture, done, static_cast<std::uint32_t>(List.Indices.size()) - done, clip, rect});
    }

    size_t QuadCount() const { return List.Indices.size() / 6; }
};

// A 1280x720 offscreen window without vsync or audio, or none (the benchmark skipped with the reason).
std::unique_ptr<Platform> OpenOffscreen(benchmark::State& state) {
    // Must be set before the platform is created, since SDL picks its video driver when it
    // initialises. It replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    PlatformOptions options;
    options.Width = 1280;
    options.Height = 720;
    options.Audio = false;
    // With vsync on, a frame would wait for the display and the benchmark would measure the
    // refresh interval instead of the work.
    options.Vsync = false;
    std::string error;
    std::unique_ptr<Platform> platform = CreateSdlPlatform(options, error);
    if (!platform) state.SkipWithError(("no GL: " + error).c_str());
    return platform;
}

void SaveFrame(Platform& platform, const char* name) {
    const char* folder = std::getenv("LONGSHOT_BENCH_SCREENSHOTS");
    if (!folder || !*folder) return;
    std::string error;
    if (!platform.Screenshot(std::string(folder) + "/" + name + ".png", error))
        std::fprintf(stderr, "%s: no screenshot: %s\n", name, error.c_str());
}

void AddSun(Engine& engine) {
    GameObject* sun = engine.CreateObject("sun");
    sun->SetEulerAngles({50, 30, 0});
    sun->AddComponent<DirectionalLight>();
}

void BM_RenderFrame500LitMeshesTwoCamerasAndUi(benchmark::State& state) {
    std::unique_ptr<Platform> platform = OpenOffscreen(state);
    if (!platform) return;
    auto engine = std::make_unique<Engine>();
    platform->Attach(*engine);
    auto* renderer = dynamic_cast<GlRenderer*>(engine->Renderer());
    AddSun(*engine);

    GameObject* main = engine->CreateObject("main camera");
    main->SetPosition({0, 6, -10});
    main->SetEulerAngles({12, 0, 0});
    main->AddComponent<Camera>();
    GameObject* scope = engine->CreateObject("scope camera");
    scope->SetPosition({0, 4, -10});
    auto* pip = scope->AddComponent<Camera>();
    pip->FieldOfView = 15;
    pip->Viewport = {0.7f, 0.7f, 0.25f, 0.25f};
    pip->Depth = 1;

    std::vector<std::shared_ptr<Mesh>> meshes;
    for (int i = 0; i < 10; ++i)
        meshes.push_back(SubdividedBox(static_cast<int>(state.range(0)) + i % 3,
                                       {1.0f + 0.2f * i, 1.0f + 0.3f * (i % 4), 1.0f + 0.1f * i}));
    std::vector<std::shared_ptr<Material>> materials;
    for (int i = 0; i < 25; ++i) {
        auto m = std::make_shared<Material>();
        m->Color = {0.3f + 0.7f * (i % 5) / 4.0f, 0.3f + 0.7f * (i / 5) / 4.0f, 0.6f, 1};
        materials.push_back(m);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-0.8f, 0.8f);
    int triangles = 0;
    for (int i = 0; i < 500; ++i) {
        GameObject* o = engine->CreateObject("box");
        float x = (static_cast<float>(i % 25) - 12) * 3.0f + jitter(random);
        float z = 5.0f + static_cast<float>(i / 25) * 4.0f + jitter(random);
        o->SetPosition({x, 0, z});
        o->SetEulerAngles({0, 37.0f * static_cast<float>(i), 0});
        auto* r = o->AddComponent<MeshRenderer>();
        r->MeshData = meshes[static_cast<size_t>(i) % meshes.size()];
        r->MaterialData = materials[static_cast<size_t>(i * 7) % materials.size()];
        triangles += static_cast<int>(r->MeshData->Indices.size() / 3);
    }

    SyntheticUi ui;
    renderer->SetUiSource([&](Engine&, Vec2) { return &ui.List; });

    auto frame = [&] {
        engine->Step(1.0 / 60.0);
        renderer->Finish();
        platform->Present();
    };
    frame(); // uploads
    for (auto _ : state)
        frame();

    const RenderStats& stats = renderer->LastFrameStats();
    state.counters["ui_draw_calls"] = stats.UiDrawCalls;
    state.counters["ui_quads"] = static_cast<double>(ui.QuadCount());
    bench_render::ReportDrawn(state, stats);
    state.counters["scene_triangles"] = triangles;
    state.counters["triangles_per_box"] = triangles / 500.0;
    state.SetLabel(renderer->Description());
    engine.reset(); // before the platform that owns its renderer
}
BENCHMARK(BM_RenderFrame500LitMeshesTwoCamerasAndUi)
    ->Arg(1)
    ->Arg(3)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// A tube standing on its origin, 1.8 units tall: Rings rings of Sides vertices, closed at both ends,
// following a chain of Bones bones up its middle; each ring is shared between the two bones nearest it.
std::shared_ptr<SkinData> SyntheticBodySkin() {
    // 20 rings of 38 make 760 vertices, and the two end centres 762. The 19 bands give 1,444
    // triangles and the ends 76, so 1,520 in all.
    constexpr int Rings = 20, Sides = 38, Bones = 20;
    constexpr float Height = 1.8f, Radius = 0.22f;
    auto skin = std::make_shared<SkinData>();
    auto mesh = std::make_shared<Mesh>();
    const float boneLength = Height / Bones;
    // Keeps the mesh's and the skin's per-vertex arrays the same length; adding a vertex any other
    // way would shift the bone weights against the positions.
    auto addVertex = [&](Vec3 p, Vec3 n) {
        mesh->Positions.push_back(p);
        mesh->Normals.push_back(n);
        mesh->Colors.push_back({1, 0.9f - 0.3f * p.y / Height, 0.8f, 1});
        // Height measured in bones from the middle of the first one. At y = 0.9 this is 0.9 / 0.09
        // - 0.5 = 9.5, so bones 9 and 10 take half each. Below the first middle or above the last,
        // the clamp gives one bone the full weight.
        float along = std::clamp(p.y / boneLength - 0.5f, 0.0f, static_cast<float>(Bones - 1));
        // Stops at the last bone but one, so that lower + 1 is still a bone. At the top along is
        // 19, lower 18 and upper 1, which puts the full weight on bone 19.
        auto lower = static_cast<std::uint8_t>(std::min(static_cast<int>(along), Bones - 2));
        float upper = along - static_cast<float>(lower);
        skin->BoneIndices.push_back({lower, static_cast<std::uint8_t>(lower + 1), 0, 0});
        skin->BoneWeights.push_back({1 - upper, upper, 0, 0});
    };
    for (int r = 0; r < Rings; ++r) {
        float y = Height * static_cast<float>(r) / (Rings - 1);
        // The radius swings between 0.6 and 1 times Radius from ring to ring.
        float girth = Radius * (0.8f + 0.2f * std::sin(static_cast<float>(r) * 0.7f));
        for (int s = 0; s < Sides; ++s) {
            float a = 6.2831853f * static_cast<float>(s) / Sides;
            Vec3 n{std::sin(a), 0, std::cos(a)};
            addVertex({n.x * girth, y, n.z * girth}, n);
        }
    }
    for (std::uint32_t r = 0; r + 1 < Rings; ++r)
        for (std::uint32_t s = 0; s < Sides; ++s) {
            // The modulo joins side 37 back to side 0, so the tube closes without a second column
            // of vertices at the seam.
            std::uint32_t a = r * Sides + s, b = r * Sides + (s + 1) % Sides;
            mesh->Indices.insert(mesh->Indices.end(), {a, b, b + Sides, a, b + Sides, a + Sides});
        }
    for (int end = 0; end < 2; ++end) {
        auto centre = static_cast<std::uint32_t>(mesh->Positions.size());
        addVertex({0, end ? Height : 0, 0}, {0, end ? 1.0f : -1.0f, 0});
        std::uint32_t ring = end ? (Rings - 1) * Sides : 0;
        for (std::uint32_t s = 0; s < Sides; ++s) {
            std::uint32_t a = ring + s, b = ring + (s + 1) % Sides;
            if (end)
                mesh->Indices.insert(mesh->Indices.end(), {centre, b, a});
            else
                mesh->Indices.insert(mesh->Indices.end(), {centre, a, b});
        }
    }
    skin->BindMesh = mesh;
    // Bone b rests at the middle of its stretch, 0.09 * (b + 0.5) up. The bodies' bone objects
    // must be placed at the same heights, or the mesh would be deformed even when no bone is
    // turned.
    for (int b = 0; b < Bones; ++b)
        skin->InverseBindPoses.push_back(
            glm::inverse(glm::translate(Mat4(1), Vec3(0, boneLength * (static_cast<float>(b) + 0.5f), 0))));
    return skin;
}

void BM_RenderFrame60SkinnedBodiesOnAStreet(benchmark::State& state) {
    std::unique_ptr<Platform> platform = OpenOffscreen(state);
    if (!platform) return;
    auto engine = std::make_unique<Engine>();
    platform->Attach(*engine);
    auto* renderer = dynamic_cast<GlRenderer*>(engine->Renderer());
    AddSun(*engine);
    GameObject* eye = engine->CreateObject("camera");
    eye->SetPosition({0, 9, -6});
    eye->SetEulerAngles({14, 0, 0});
    eye->AddComponent<Camera>()->FieldOfView = 50;

    // The street: a ground, and buildings down both sides, split finely enough to make 20,000 triangles.
    int streetTriangles = 0;
    auto addStatic = [&](std::shared_ptr<Mesh> mesh, Vec3 position, Vec4 color) {
        GameObject* o = engine->CreateObject("street");
        o->SetPosition(position);
        auto* r = o->AddComponent<MeshRenderer>();
        r->MeshData = std::move(mesh);
        r->MaterialData = std::make_shared<Material>();
        r->MaterialData->Color = color;
        streetTriangles += static_cast<int>(r->MeshData->Indices.size() / 3);
    };
    addStatic(SubdividedBox(8, {30, 0.2f, 120}), {0, -0.1f, 50}, {0.45f, 0.45f, 0.48f, 1});
    for (int i = 0; streetTriangles < 20000; ++i) {
        float side = i % 2 ? 1.0f : -1.0f;
        float height = 6.0f + static_cast<float>(i % 5) * 2.5f;
        addStatic(SubdividedBox(6, {6, height, 7}),
                  {side * 12, height / 2, 4.0f + static_cast<float>(i / 2) * 7.5f},
                  {0.5f + 0.1f * static_cast<float>(i % 4), 0.45f, 0.4f, 1});
    }

    auto skin = SyntheticBodySkin();
    struct Body {
        SkinnedMeshRenderer* Renderer;
        std::vector<GameObject*> Bones;
        float Phase;
    };
    std::vector<Body> bodies;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-7, 7), along(6, 70), phase(0, 6.28f);
    for (int i = 0; i < 60; ++i) {
        GameObject* o = engine->CreateObject("body");
        o->SetPosition({across(random), 0, along(random)});
        o->SetEulerAngles({0, 37.0f * static_cast<float>(i), 0});
        Body b{o->AddComponent<SkinnedMeshRenderer>(), {}, phase(random)};
        b.Renderer->Skin = skin;
        b.Renderer->MaterialData = std::make_shared<Material>();
        b.Renderer->MaterialData->Color = {0.3f + 0.1f * static_cast<float>(i % 7), 0.4f, 0.6f, 1};
        GameObject* parent = o;
        for (size_t k = 0; k < skin->InverseBindPoses.size(); ++k) {
            GameObject* bone = engine->CreateObject("bone");
            bone->SetParent(parent, false);
            bone->SetLocalPosition({0, k == 0 ? 0.045f : 0.09f, 0});
            b.Bones.push_back(bone);
            parent = bone;
        }
        b.Renderer->Bones.assign(b.Bones.begin(), b.Bones.end());
        bodies.push_back(std::move(b));
    }

    float t = 0;
    auto pose = [&] {
        t += 1.0f / 60;
        for (Body& b : bodies) {
            for (size_t k = 0; k < b.Bones.size(); ++k)
                b.Bones[k]->SetLocalEulerAngles({4 * std::sin(t * 5 + b.Phase + static_cast<float>(k) * 0.3f),
                                                 0, 3 * std::cos(t * 4 + b.Phase)});
            b.Renderer->UpdatePalette();
        }
    };
    auto frame = [&] {
        pose();
        engine->Step(1.0 / 60.0);
        renderer->Finish();
        platform->Present();
    };
    frame(); // uploads
    SaveFrame(*platform, "BM_RenderFrame60SkinnedBodiesOnAStreet");
    for (auto _ : state)
        frame();

    const RenderStats& stats = renderer->LastFrameStats();
    bench_render::ReportDrawn(state, stats);
    state.counters["street_triangles"] = streetTriangles;
    state.counters["body_triangles"] = static_cast<double>(skin->BindMesh->Indices.size() / 3);
    state.counters["body_bones"] = static_cast<double>(skin->InverseBindPoses.size());
    state.SetLabel(renderer->Description());
    engine.reset(); // before the platform that owns its renderer
}
BENCHMARK(BM_RenderFrame60SkinnedBodiesOnAStreet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_RenderFrame60BodiesOnPortCalder(benchmark::State& state) {
    std::unique_ptr<Platform> platform = OpenOffscreen(state);
    if (!platform) return;
    const RenderSettings savedWorld = WorldRenderSettings();
    auto engine = std::make_unique<Engine>();
    engine->AddSystem<AnimationSystem>();
    platform->Attach(*engine);
    engine->Input().SetScreenSize({1280, 720});
    auto* renderer = dynamic_cast<GlRenderer*>(engine->Renderer());
    content::RegisterStreets(*engine);
    engine->Instantiate("Streets/0");
    namespace pc = content::streets::port_calder;
    GameObject* eye = engine->CreateObject("MainCamera");
    eye->Tag = "MainCamera";
    eye->SetPosition(pc::PlayerPos);
    eye->SetEulerAngles(pc::PlayerAngles);
    auto* main = eye->AddComponent<Camera>();
    main->FarClip = 700;
    // As the level's set-up does: what the street hides from the player's eye is skipped.
    main->Visibility = ComputeEyeVisibility(*engine, eye->Position());

    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-7, 7), along(5, 165), turn(0, 360);
    GameObject* first = nullptr;
    for (int i = 0; i < 60; ++i) {
        auto clothes = std::make_shared<Material>();
        clothes->Color = {0.3f + 0.1f * static_cast<float>(i % 7), 0.4f, 0.6f, 1};
        GameObject* body = content::bodies::MakeBody(*engine, {i, i * 3, i * 5, clothes});
        body->SetPosition({across(random), 0.15f, along(random)});
        body->SetEulerAngles({0, turn(random), 0});
        body->GetComponent<Animator>()->SetBool("Walk", true);
        if (!first) first = body;
    }
    // The target's picture: 2.3 units before the body, 1 up, looking back at it.
    GameObject* pipEye = engine->CreateObject("TargetCam");
    pipEye->SetPosition(first->Position() + first->Forward() * 2.3f + Vec3(0, 1, 0));
    pipEye->SetEulerAngles(first->EulerAngles() + Vec3(0, 180, 0));
    auto* pip = pipEye->AddComponent<Camera>();
    pip->FieldOfView = 46;
    pip->FarClip = 700;
    pip->Viewport = {0.70f, 0.70f, 0.28f, 0.28f};
    pip->Depth = 10;

    auto frame = [&] {
        engine->Step(1.0 / 60.0);
        renderer->Finish();
        platform->Present();
    };
    for (int i = 0; i < 30; ++i)
        frame(); // uploads, and every body settled on its mesh
    SaveFrame(*platform, "BM_RenderFrame60BodiesOnPortCalder");
    for (auto _ : state)
        frame();

    const RenderStats& stats = renderer->LastFrameStats();
    bench_render::ReportDrawn(state, stats);
    state.SetLabel(renderer->Description());
    engine.reset(); // before the platform that owns its renderer
    WorldRenderSettings() = savedWorld;
}
BENCHMARK(BM_RenderFrame60BodiesOnPortCalder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
