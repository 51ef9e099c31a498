// The weapons screen, offscreen at 1280x720 on the software GL here:
// - WeaponScreenLoad: a load of "WeaponScreen" from the main menu to its first drawn frame (the build,
//   the first step with every start, the draw and the GPU's finish). The counter cold_ms is the first
//   load of the run, which also builds the rifles' meshes and uploads them; run it alone to see it cold.
// - WeaponScreenFrame: a steady frame of the screen with the rifle turning, and the draw calls it makes.
// Run with --benchmark_filter=WeaponScreen and read the medians.
#include "content/Scenes.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/GlRenderer.h"
#include "engine/ui/UiSystem.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace engine;

struct DrawnGame {
    std::unique_ptr<Platform> Window;
    std::unique_ptr<Engine> E;
    GlRenderer* Renderer = nullptr;
    std::string Error;

    DrawnGame() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        PlatformOptions options;
        options.Width = 1280;
        options.Height = 720;
        options.Audio = false;
        options.Vsync = false;
        Window = CreateSdlPlatform(options, Error);
        if (!Window) return;
        Application::Reset();
        E = std::make_unique<Engine>();
        UiSystem* ui = E->AddSystem<UiSystem>();
        E->Input().SetScreenSize({1280, 720});
        Window->Attach(*E);
        Renderer = dynamic_cast<GlRenderer*>(E->Renderer());
        Renderer->SetUiSource([ui](Engine& e, Vec2 px) { return ui->BuildDrawList(e, px); });
        content::RegisterAll(*E);
        E->LoadSceneNow(content::LoadingScene);
        E->Step(1.0 / 60); // the services start and outlive the loads
        E->LoadSceneNow(content::MainMenu);
        Frame();
    }
    ~DrawnGame() {
        E.reset(); // before the window that owns its renderer
        Application::Reset();
    }
    void Frame() {
        E->Step(1.0 / 60);
        Renderer->Finish();
        Window->Present();
    }
    void LoadWeaponScreen() {
        E->LoadSceneNow(content::WeaponScreen);
        Frame();
    }
};

void WeaponScreenLoad(benchmark::State& state) {
    Log::SetPrintLevel(LogLevel::Error);
    DrawnGame game;
    if (!game.Window) {
        state.SkipWithError(("no GL: " + game.Error).c_str());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    game.LoadWeaponScreen();
    state.counters["cold_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state) {
        state.PauseTiming();
        game.E->LoadSceneNow(content::MainMenu);
        game.Frame();
        state.ResumeTiming();
        game.LoadWeaponScreen();
    }
    Log::SetPrintLevel(LogLevel::Info);
}
BENCHMARK(WeaponScreenLoad)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->UseRealTime();

void WeaponScreenFrame(benchmark::State& state) {
    Log::SetPrintLevel(LogLevel::Error);
    DrawnGame game;
    if (!game.Window) {
        state.SkipWithError(("no GL: " + game.Error).c_str());
        return;
    }
    game.LoadWeaponScreen();
    // The rifle turns: the right key held.
    RawInputEvent right{RawInputEvent::Type::KeyDown};
    right.KeyCode = Key::Right;
    game.E->Input().Queue(right);
    for (int i = 0; i < 10; ++i)
        game.Frame();
    for (auto _ : state)
        game.Frame();
    const RenderStats& stats = game.Renderer->LastFrameStats();
    state.counters["ui_draw_calls"] = stats.UiDrawCalls;
    state.counters["draw_calls_3d"] = stats.DrawCalls3D;
    state.counters["triangles"] = stats.Triangles;
    state.SetLabel(game.Renderer->Description());
    Log::SetPrintLevel(LogLevel::Info);
}
BENCHMARK(WeaponScreenFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->UseRealTime();

} // namespace
