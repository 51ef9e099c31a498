// The desktop window offscreen: a new size reaches the renderer, the input and the canvases in the frame
// it came in, the window keeps a smallest size, and full screen where the surface cannot have it.
#include "tests/engine/render/RenderTestSupport.h"

#include "engine/core/Log.h"
#include "tests/engine/core/AllocationCount.h"
#include "engine/ui/UiSystem.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

using testing_render::MakeMaterial;
using testing_render::MakeQuadAt;
using testing_render::Near;
using testing_render::Rgb;

class WindowOffscreenTest : public testing_render::OffscreenTest {
protected:
    // Larger than the window's smallest size (800x450), so that it can shrink within the surface that
    // offscreen windows keep at the size they were made with.
    static constexpr int W = 800, H = 600;

    void SetUp() override {
        OpenWindow(W, H);
        if (!platform_) return;
        AttachRenderer();
        if (!renderer_) return;
        UiSystem* ui = engine_.AddSystem<UiSystem>();
        renderer_->SetUiSource([ui](Engine& e, Vec2 px) { return ui->BuildDrawList(e, px); });
        window_ = SDL_GL_GetCurrentWindow();
        ASSERT_NE(window_, nullptr);
    }

    // Pumps the window's events and draws one frame, then reads it back at the size it was drawn.
    void PumpAndDraw() {
        platform_->PumpEvents(engine_);
        engine_.Step(1.0 / 60.0);
        ASSERT_TRUE(renderer_->ReadPixels(pixels_, drawnWidth_, drawnHeight_));
    }
    Rgb Pixel(int x, int y) const { // from the bottom-left
        size_t i = (static_cast<size_t>(drawnHeight_ - 1 - y) * static_cast<size_t>(drawnWidth_) +
                    static_cast<size_t>(x)) *
                   4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    // Length of the run of `color` through the point along x (or y).
    int Run(int x, int y, bool alongX, Rgb color) const {
        int n = 0;
        for (int i = 0; i < (alongX ? drawnWidth_ : drawnHeight_); ++i)
            n += Near(alongX ? Pixel(i, y) : Pixel(x, i), color, 10) ? 1 : 0;
        return n;
    }

    SDL_Window* window_ = nullptr;
    int drawnWidth_ = 0, drawnHeight_ = 0;
};

TEST_F(WindowOffscreenTest, ANewSizeReachesTheRendererTheInputTheCanvasesAndTheCamerasInTheFrameItCameIn) {
    // A square in the world, seen from 10 units, and a red marker in the screen's top-right corner.
    AddCamera({0, 0, 0}, {0, 0, 1, 1});
    AddMesh(MakeQuadAt(-1, -1, 1, 1, 10), MakeMaterial({0, 1, 0, 1}));
    GameObject* canvasObject = engine_.CreateObject("Canvas");
    canvasObject->AddComponent<RectTransform>();
    auto* canvas = canvasObject->AddComponent<Canvas>();
    canvas->ReferenceResolution = {1280, 720};
    canvas->MatchWidthOrHeight = 1; // scaled by the height
    GameObject* marker = engine_.CreateObject("Marker", canvasObject);
    marker->AddComponent<RectTransform>()->SetAnchored({1, 1}, {0, 0}, {96, 96}, {1, 1});
    marker->AddComponent<Image>()->Color = {1, 0, 0, 1};

    PumpAndDraw();
    ASSERT_EQ(drawnWidth_, W);
    ASSERT_EQ(drawnHeight_, H);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 600.0f / 720);

    SDL_SetWindowSize(window_, 800, 450);
    PumpAndDraw();
    EXPECT_EQ(engine_.Input().ScreenSize(), Vec2(800, 450));
    EXPECT_EQ(renderer_->FramebufferSize(), Vec2(800, 450));
    EXPECT_EQ(canvas->PixelSize(), Vec2(800, 450));
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 450.0f / 720);
    ASSERT_EQ(drawnWidth_, 800);
    ASSERT_EQ(drawnHeight_, 450);
    // The marker sits in the new corner at the new scale: 96 units are 60 pixels.
    EXPECT_TRUE(Near(Pixel(799, 449), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(741, 391), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(737, 387), {0, 0, 255})) << "no larger than 60 pixels";
    // The camera's picture has the new shape: the square is square, not stretched.
    const int across = Run(0, 225, true, {0, 255, 0}), up = Run(400, 0, false, {0, 255, 0});
    EXPECT_GT(across, 20);
    EXPECT_NEAR(across, up, 1);
}

TEST_F(WindowOffscreenTest, AFrameOfTheWindowAtASteadySizeAllocatesNothing) {
    AddCamera({0, 0, 0}, {0, 0, 1, 1});
    SDL_SetWindowSize(window_, 800, 500);
    for (int i = 0; i < 3; ++i)
        PumpAndDraw();
    testing_core::AllocationCount count;
    for (int i = 0; i < 10; ++i) {
        platform_->PumpEvents(engine_);
        engine_.Step(1.0 / 60.0);
    }
    EXPECT_EQ(count.Stop(), 0u);
    EXPECT_EQ(renderer_->FramebufferSize(), Vec2(800, 500));
}

TEST_F(WindowOffscreenTest, TheWindowKeepsItsSmallestSize) {
    SDL_SetWindowSize(window_, 320, 200);
    PumpAndDraw();
    EXPECT_EQ(engine_.Input().ScreenSize(), Vec2(800, 450));
    EXPECT_EQ(renderer_->FramebufferSize(), Vec2(800, 450));
}

TEST_F(WindowOffscreenTest, ASizeThatChangedWithoutASizeEventIsFollowedAtTheNextPump) {
    // As a window moved to a screen of another pixel density: the drawable changes, no size event says so.
    SDL_SetWindowSize(window_, 800, 500);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    PumpAndDraw();
    EXPECT_EQ(engine_.Input().ScreenSize(), Vec2(800, 500));
    EXPECT_EQ(renderer_->FramebufferSize(), Vec2(800, 500));
    EXPECT_EQ(drawnHeight_, 500);
}

TEST_F(WindowOffscreenTest, AnOffscreenSurfaceRefusesFullScreenSayingSoOnceAndKeepsItsSize) {
    LogCapture log;
    EXPECT_TRUE(platform_->SetFullScreen(false)) << "it is a window already";
    EXPECT_FALSE(platform_->SetFullScreen(true));
    EXPECT_FALSE(platform_->SetFullScreen(true));
    EXPECT_FALSE(platform_->FullScreen());
    PumpAndDraw();
    EXPECT_EQ(engine_.Input().ScreenSize(), Vec2(W, H));
    EXPECT_EQ(drawnWidth_, W);
    size_t said = 0;
    for (const LogLine& line : log.Lines())
        said += line.Text.find("full screen") != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 1u) << "said once";
}

// A second window, asked for full screen from the start (the fixture's own checks that GL is there): the
// offscreen surface opens as a window of the size asked for.
TEST_F(WindowOffscreenTest, AWindowAskedFullScreenOffscreenOpensAtItsWindowedSize) {
    PlatformOptions options;
    options.Width = 640;
    options.Height = 360;
    options.FullScreen = true;
    options.Audio = false;
    options.Vsync = false;
    LogCapture log;
    std::string error;
    std::unique_ptr<Platform> platform = CreateSdlPlatform(options, error);
    ASSERT_NE(platform, nullptr) << error;
    Engine engine; // after its platform, so it goes first
    platform->Attach(engine);
    EXPECT_FALSE(platform->FullScreen());
    EXPECT_EQ(engine.Input().ScreenSize(), Vec2(640, 360));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "No full screen"));
}

} // namespace
} // namespace engine
