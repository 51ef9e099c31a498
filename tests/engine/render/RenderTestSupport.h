// Shared by the renderer and platform tests: an engine drawn by the SDL platform offscreen, pixel
// reads in screen coordinates, and small meshes and materials.
#pragma once

#include "engine/core/Engine.h"
#include "engine/platform/Platform.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/Render.h"
#include "engine/ui/UiSystem.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace engine::testing_render {

// The GL flavour a parameterised render test runs on, named so in the test's name.
enum class Api { Core, Gles };
inline void PrintTo(Api api, std::ostream* os) {
    *os << (api == Api::Core ? "GL 3.3 core" : "GLES 3.0");
}

struct Rgb {
    int R = 0, G = 0, B = 0;
    friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
        return os << "(" << c.R << ", " << c.G << ", " << c.B << ")";
    }
};

inline Rgb ToRgb(Vec3 c) {
    auto b = [](float v) { return static_cast<int>(Math::Clamp01(v) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b)};
}

inline ::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 3) {
    if (std::abs(actual.R - expected.R) <= tolerance && std::abs(actual.G - expected.G) <= tolerance &&
        std::abs(actual.B - expected.B) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

// A quad across x0..x1, y0..y1 at depth z whose front faces a camera looking along +Z (corners
// clockwise from there). The normal is given apart, so lighting can be tested on its own.
inline std::shared_ptr<Mesh> MakeQuadAt(float x0, float y0, float x1, float y1, float z,
                                        Vec3 normal = {0, 0, -1}) {
    auto m = std::make_shared<Mesh>();
    m->Positions = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    m->Normals = {normal, normal, normal, normal};
    m->UVs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->Indices = {0, 3, 2, 0, 2, 1};
    return m;
}

// A cube of side `size` centred on its origin, fronts outwards.
inline std::shared_ptr<Mesh> MakeCube(float size) {
    auto m = std::make_shared<Mesh>();
    float h = size / 2;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (Vec3 n : normals) {
        Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        Vec3 v = glm::cross(n, u);
        auto first = static_cast<std::uint32_t>(m->Positions.size());
        for (Vec2 s : {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)}) {
            m->Positions.push_back((n + u * s.x + v * s.y) * h);
            m->Normals.push_back(n);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            m->Indices.push_back(first + i);
    }
    return m;
}

inline std::shared_ptr<Material> MakeMaterial(Vec4 color, bool lit = false, bool transparent = false) {
    auto m = std::make_shared<Material>();
    m->Color = color;
    m->Lit = lit;
    m->Transparent = transparent;
    return m;
}

// An engine drawn into a small offscreen framebuffer by the SDL platform.
class OffscreenTest : public ::testing::Test {
protected:
    static constexpr int Width = 320;
    static constexpr int Height = 240;

    // True: draw with an OpenGL ES 3.0 context instead of desktop GL.
    virtual bool UseGles() const { return false; }

    void SetUp() override {
        OpenWindow(Width, Height);
        if (!platform_) return;
        AttachRenderer();
        if (!renderer_) return;
        ASSERT_EQ(renderer_->IsGles(), UseGles()) << renderer_->Description();
    }

    // Opens the offscreen window (platform_ stays empty when the test failed or was skipped: no GL at
    // all). A fixture of another size calls it from its own SetUp, adds the engine systems it wants, then
    // AttachRenderer.
    void OpenWindow(int width, int height) {
        // The sanitized pass with leak detection runs without GL (its exit-time scan crashes over Mesa's
        // threads): a test that would make a context there is missing from the "gl" label's filter.
        if (std::getenv("LONGSHOT_TESTS_WITHOUT_GL"))
            FAIL() << "this test makes a GL context: add its suite to LONGSHOT_GL_TESTS in CMakeLists.txt";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // Every picture starts from the default light and fog, whatever scene an earlier test built.
        saved_ = WorldRenderSettings();
        WorldRenderSettings() = RenderSettings{};
        PlatformOptions options;
        options.Width = width;
        options.Height = height;
        options.Audio = false;
        options.Vsync = false;
        options.OnlyGles = UseGles();
        std::string error;
        platform_ = CreateSdlPlatform(options, error);
        if (!platform_) GTEST_SKIP() << "No GL is available at all, so nothing can be drawn: " << error;
    }
    // The engine drawn by the window's renderer (renderer_ stays empty on a failure).
    void AttachRenderer() {
        platform_->Attach(engine_);
        renderer_ = dynamic_cast<GlRenderer*>(engine_.Renderer());
        ASSERT_NE(renderer_, nullptr) << "the SDL platform draws with a GlRenderer";
    }
    // The game's UI drawn over the cameras, as the game's own window does.
    UiSystem* AttachUi() {
        UiSystem* ui = engine_.AddSystem<UiSystem>();
        renderer_->SetUiSource([ui](Engine& e, Vec2 px) { return ui->BuildDrawList(e, px); });
        return ui;
    }
    // Reads the last frame back (a window of width x height) and, with LONGSHOT_WRITE_SCREENSHOTS=1,
    // writes it as the PNG `file` below the source tree, where the pictures of the tests are kept (an
    // empty `file`: nothing written).
    void Capture(int width, int height, const std::string& file) {
        int w = 0, h = 0;
        ASSERT_TRUE(renderer_->ReadPixels(pixels_, w, h));
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        const char* write = std::getenv("LONGSHOT_WRITE_SCREENSHOTS");
        if (!file.empty() && write && std::string(write) == "1") {
            platform_->Present();
            std::string error;
            ASSERT_TRUE(platform_->Screenshot(std::filesystem::path(LONGSHOT_SOURCE_DIR) / file, error))
                << error;
        }
    }

    void TearDown() override { WorldRenderSettings() = saved_; }

    GameObject* AddCamera(Vec3 position, Vec4 background, ViewRect viewport = {}, float depth = 0) {
        GameObject* o = engine_.CreateObject("camera");
        o->SetPosition(position);
        auto* cam = o->AddComponent<Camera>();
        cam->Background = background;
        cam->Viewport = viewport;
        cam->Depth = depth;
        return o;
    }

    MeshRenderer* AddMesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material, Vec3 position = {},
                          int layer = 0) {
        GameObject* o = engine_.CreateObject("mesh");
        o->SetPosition(position);
        o->Layer = layer;
        auto* r = o->AddComponent<MeshRenderer>();
        r->MeshData = std::move(mesh);
        r->MaterialData = std::move(material);
        return r;
    }

    // Steps one frame (which renders it) and reads the picture back.
    void Frame() {
        engine_.Step(1.0 / 60.0);
        int w = 0, h = 0;
        ASSERT_TRUE(renderer_->ReadPixels(pixels_, w, h));
        ASSERT_EQ(w, Width);
        ASSERT_EQ(h, Height);
    }

    // The pixel at x, y counted from the bottom-left corner.
    Rgb At(int x, int y) const {
        size_t i = (static_cast<size_t>(Height - 1 - y) * Width + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }

    // Declared before the engine, so the engine (which draws with the platform's renderer) goes first.
    std::unique_ptr<Platform> platform_;
    Engine engine_;
    GlRenderer* renderer_ = nullptr;
    std::vector<std::uint8_t> pixels_;
    RenderSettings saved_;
};

} // namespace engine::testing_render
