// The renderer set up in the background: a worker thread borrows the GL context for the UI program and
// a first UI draw, the first use takes it back, and what it draws is what a renderer set up at once
// draws. A context the worker cannot bind is set up by the thread that waits.
#include "engine/ui/DrawList.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "tests/engine/render/RenderTestSupport.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

using testing_render::MakeMaterial;
using testing_render::MakeQuadAt;
using testing_render::Near;
using testing_render::Rgb;

constexpr int W = 320, H = 240;

// What a first frame drew and counted.
struct FirstFrame {
    std::vector<std::uint8_t> Pixels;
    RenderStats Stats;
    bool OnWorker = false;
};

// A camera, a lit quad, and a canvas with a panel, a ring and a line of text (glyphs from the atlas):
// every program and texture a start's frames use.
void BuildScene(Engine& engine) {
    GameObject* camera = engine.CreateObject("camera");
    camera->AddComponent<Camera>()->Background = {0.1f, 0.2f, 0.3f, 1};
    auto* quad = engine.CreateObject("quad")->AddComponent<MeshRenderer>();
    quad->MeshData = MakeQuadAt(-1, -1, 1, 1, 5);
    quad->MaterialData = MakeMaterial({0.9f, 0.5f, 0.1f, 1}, true);

    GameObject* canvasObject = engine.CreateObject("Canvas");
    canvasObject->AddComponent<RectTransform>();
    canvasObject->AddComponent<Canvas>();
    GameObject* panel = engine.CreateObject("Panel", canvasObject);
    panel->AddComponent<RectTransform>()->SetAnchored({0, 0}, {40, 40}, {400, 200}, {0, 0});
    panel->AddComponent<Image>()->Color = {0.2f, 0.8f, 0.3f, 0.7f};
    GameObject* ring = engine.CreateObject("Ring", canvasObject);
    ring->AddComponent<RectTransform>()->SetAnchored({1, 1}, {-40, -40}, {200, 200}, {1, 1});
    auto* r = ring->AddComponent<Image>();
    r->Shape = ImageShape::Ring;
    r->RingThickness = 12;
    GameObject* label = engine.CreateObject("Label", canvasObject);
    label->AddComponent<RectTransform>()->SetAnchored({0.5f, 0.5f}, {0, 0}, {1000, 120}, {0.5f, 0.5f});
    auto* text = label->AddComponent<Text>();
    text->SetText("One shot, 42%");
    text->FontSize = 64;
    text->Bold = true;
}

using testing_render::Api;

class GlRendererSetUpOffscreenTest : public ::testing::TestWithParam<Api> {
protected:
    void SetUp() override {
        if (std::getenv("LONGSHOT_TESTS_WITHOUT_GL"))
            FAIL() << "this test makes a GL context: add its suite to LONGSHOT_GL_TESTS in CMakeLists.txt";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }

    // The first frame of BuildScene's scene in a window whose renderer is set up at once or in the
    // background; false (with a skip) when there is no GL at all.
    bool Draw(bool background, FirstFrame& frame) {
        PlatformOptions options;
        options.Width = W;
        options.Height = H;
        options.Audio = false;
        options.Vsync = false;
        options.OnlyGles = GetParam() == Api::Gles;
        options.RendererSetUpInBackground = background;
        std::string error;
        std::unique_ptr<Platform> platform = CreateSdlPlatform(options, error);
        if (!platform) {
            skipped_ = "No GL is available at all, so nothing can be drawn: " + error;
            return false;
        }
        {
            Engine engine; // after its platform, so it goes first
            platform->Attach(engine);
            auto* renderer = dynamic_cast<GlRenderer*>(engine.Renderer());
            EXPECT_EQ(renderer->IsGles(), GetParam() == Api::Gles) << renderer->Description();
            UiSystem* ui = engine.AddSystem<UiSystem>();
            renderer->SetUiSource([ui](Engine& e, Vec2 px) { return ui->BuildDrawList(e, px); });
            BuildScene(engine);
            engine.Step(1.0 / 60.0);
            int w = 0, h = 0;
            EXPECT_TRUE(renderer->ReadPixels(frame.Pixels, w, h));
            EXPECT_EQ(w, W);
            EXPECT_EQ(h, H);
            frame.Stats = renderer->LastFrameStats();
            frame.OnWorker = renderer->SetUpOnWorker();
        }
        return true;
    }

    std::string skipped_;
};

TEST_P(GlRendererSetUpOffscreenTest, AFirstFrameSetUpInTheBackgroundIsTheFrameOfARendererSetUpAtOnce) {
    FirstFrame atOnce, background;
    if (!Draw(false, atOnce)) GTEST_SKIP() << skipped_;
    ASSERT_TRUE(Draw(true, background));
    EXPECT_FALSE(atOnce.OnWorker);
    EXPECT_TRUE(background.OnWorker) << "the offscreen context can be bound on another thread";

    ASSERT_EQ(background.Pixels.size(), atOnce.Pixels.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < atOnce.Pixels.size(); ++i)
        if (background.Pixels[i] != atOnce.Pixels[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 % W << ", " << first / 4 / W
                             << " from the top";
    // The set-up's own draw is none of the first frame's.
    EXPECT_EQ(background.Stats.UiDrawCalls, atOnce.Stats.UiDrawCalls);
    EXPECT_EQ(background.Stats.DrawCalls3D, atOnce.Stats.DrawCalls3D);
    EXPECT_EQ(background.Stats.TextureUploads, atOnce.Stats.TextureUploads);
    EXPECT_EQ(background.Stats.MeshUploads, atOnce.Stats.MeshUploads);
    EXPECT_GT(atOnce.Stats.UiDrawCalls, 0);
    EXPECT_GT(atOnce.Stats.DrawCalls3D, 0);
}

INSTANTIATE_TEST_SUITE_P(BothApis, GlRendererSetUpOffscreenTest, ::testing::Values(Api::Core, Api::Gles));

// A GL 3.3 context of its own, made current on the test's thread, for renderers made directly.
class GlRendererLoanOffscreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("LONGSHOT_TESTS_WITHOUT_GL"))
            FAIL() << "this test makes a GL context: add its suite to LONGSHOT_GL_TESTS in CMakeLists.txt";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        videoUp_ = true;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window_ = SDL_CreateWindow("loan", 0, 0, W, H, SDL_WINDOW_OPENGL);
        if (window_) context_ = SDL_GL_CreateContext(window_);
        if (!context_) GTEST_SKIP() << "No GL 3.3 context: " << SDL_GetError();
        ASSERT_EQ(SDL_GL_MakeCurrent(window_, context_), 0) << SDL_GetError();
    }
    void TearDown() override {
        if (context_) {
            SDL_GL_MakeCurrent(window_, context_);
            SDL_GL_DeleteContext(context_);
        }
        if (window_) SDL_DestroyWindow(window_);
        if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A loan of the context that binds it on any thread, or on the test's thread alone.
    GlContextLoan Loan(bool workerMayBind) {
        GlContextLoan loan;
        const std::thread::id owner = std::this_thread::get_id();
        loan.Bind = [this, owner, workerMayBind] {
            if (!workerMayBind && std::this_thread::get_id() != owner) return false;
            return SDL_GL_MakeCurrent(window_, context_) == 0;
        };
        loan.Release = [this] { SDL_GL_MakeCurrent(window_, nullptr); };
        return loan;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool videoUp_ = false;
};

TEST_F(GlRendererLoanOffscreenTest,
       TheSetUpRunsOnTheWorkerWhereItCanBindTheContextAndOnTheWaitingThreadWhereNot) {
    struct Case {
        const char* Name;
        bool WorkerMayBind;
        bool StartedAhead; // the worker is made before the renderer, as the platform makes it
    };
    for (const Case& c : {Case{"a worker of its own binds the context", true, false},
                          Case{"a worker started ahead binds it", true, true},
                          Case{"the worker cannot bind it", false, false},
                          Case{"the worker started ahead cannot bind it", false, true}}) {
        SCOPED_TRACE(c.Name);
        const bool workerMayBind = c.WorkerMayBind;
        std::string error;
        std::unique_ptr<GlRenderer> renderer =
            GlRenderer::CreateInBackground(SDL_GL_GetProcAddress, Loan(workerMayBind), error,
                                           c.StartedAhead ? std::make_unique<GlSetUpWorker>() : nullptr);
        ASSERT_NE(renderer, nullptr) << error;
        EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr) << "let go of on the calling thread";

        // A red square in the middle of a cleared frame, drawn by the UI pass.
        UiDrawList list;
        const std::uint32_t red = PackColor({1, 0, 0, 1});
        list.Vertices = {{{110, 70}, {0, 0}, red},
                         {{210, 70}, {1, 0}, red},
                         {{210, 170}, {1, 1}, red},
                         {{110, 170}, {0, 1}, red}};
        list.Indices = {0, 1, 2, 0, 2, 3};
        list.Commands.push_back({nullptr, 0, 6, false, {}});
        renderer->SetUiSource([&list](Engine&, Vec2) { return &list; });
        renderer->SetFramebufferSize(W, H);
        Engine engine;
        engine.CreateObject("camera")->AddComponent<Camera>()->Background = {0, 0, 1, 1};
        engine.SetRenderer(renderer.get());
        engine.Step(1.0 / 60.0);

        EXPECT_EQ(SDL_GL_GetCurrentContext(), context_) << "back on the thread that drew";
        EXPECT_EQ(renderer->SetUpOnWorker(), workerMayBind);
        EXPECT_TRUE(renderer->WaitForSetUp());
        std::vector<std::uint8_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(renderer->ReadPixels(pixels, w, h));
        auto at = [&](int x, int yFromTop) {
            const std::uint8_t* p = &pixels[(static_cast<size_t>(yFromTop) * W + static_cast<size_t>(x)) * 4];
            return Rgb{p[0], p[1], p[2]};
        };
        EXPECT_TRUE(Near(at(160, 120), {255, 0, 0})) << "the square";
        EXPECT_TRUE(Near(at(20, 20), {0, 0, 255})) << "the camera's background";
        EXPECT_EQ(renderer->LastFrameStats().UiDrawCalls, 1);
        engine.SetRenderer(nullptr);
    }
}

// A set-up that cannot be done anywhere (here no thread can bind the context) says so once it is over,
// and draws nothing; one under way or done is no failure.
TEST_F(GlRendererLoanOffscreenTest, ASetUpThatFailsInTheBackgroundIsReportedOnceItIsOver) {
    for (bool anyoneMayBind : {true, false}) {
        SCOPED_TRACE(anyoneMayBind ? "the worker binds the context" : "nobody can bind it");
        std::string error;
        GlContextLoan loan = Loan(true);
        if (!anyoneMayBind) loan.Bind = [] { return false; };
        std::unique_ptr<GlRenderer> renderer =
            GlRenderer::CreateInBackground(SDL_GL_GetProcAddress, std::move(loan), error);
        ASSERT_NE(renderer, nullptr) << error;
        EXPECT_EQ(renderer->WaitForSetUp(), anyoneMayBind);
        EXPECT_EQ(renderer->SetUpFailed(), !anyoneMayBind);
        renderer.reset();
        SDL_GL_MakeCurrent(window_, context_);
    }
}

TEST_F(GlRendererLoanOffscreenTest, ARendererGoneBeforeItsSetUpWasWaitedForGivesTheContextBack) {
    std::string error;
    std::unique_ptr<GlRenderer> renderer =
        GlRenderer::CreateInBackground(SDL_GL_GetProcAddress, Loan(true), error);
    ASSERT_NE(renderer, nullptr) << error;
    renderer.reset();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), context_) << "current again on the thread that destroyed it";
    // A worker started ahead for a set-up that never comes (a window that could not be opened) ends.
    { GlSetUpWorker unused; }
}

} // namespace
} // namespace engine
