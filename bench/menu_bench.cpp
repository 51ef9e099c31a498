// The main menu's budgets, offscreen at 1280x720 on the GL here (software GL on the build machines):
// - MainMenuLoadCold: the first load of "MainMenu" in the process, from the request to its first drawn
//   frame (the build step, then the step that draws), after one frame of the loading scene, as the
//   player meets it.
// - MainMenuLoad: the same load once its text and shapes have been drawn before.
// - MainMenuFrame / MainMenuExitPopupFrame: a steady frame of the menu with its top bar, without and
//   with the exit popup open; "ui_draw_calls" is the renderer's count for the frame (budget 40).
// Run with --benchmark_filter=MainMenu and read the medians.
#include "content/Scenes.h"
#include "content/scenes/LaunchScenes.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/render/GlRenderer.h"
#include "engine/ui/UiSystem.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/MenuAds.h"
#include "game/screens/PayExit.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace engine;

// The game as it runs in its window: the services started in the loading scene, then the main menu.
struct MenuWindow {
    std::unique_ptr<Platform> Window;
    std::unique_ptr<Engine> E;
    GlRenderer* Renderer = nullptr;
    std::string Error;

    MenuWindow() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Application::Reset();
        game::MenuAds::ShowInterstitial = [] {};
        PlatformOptions options;
        options.Audio = false;
        options.Vsync = false;
        Window = CreateSdlPlatform(options, Error);
        if (!Window) return;
        E = std::make_unique<Engine>();
        UiSystem* ui = E->AddSystem<UiSystem>();
        Window->Attach(*E);
        Renderer = dynamic_cast<GlRenderer*>(E->Renderer());
        Renderer->SetUiSource([ui](Engine& e, Vec2 px) { return ui->BuildDrawList(e, px); });
        content::RegisterAll(*E);
        // The loading scene drawn once: it starts the services and draws the title the menu shares.
        E->LoadSceneNow(content::LoadingScene);
        E->Step(1.0 / 60);
        E->Step(1.0 / 60);
    }
    ~MenuWindow() {
        E.reset(); // before the platform that owns its renderer
        game::MenuAds::ShowInterstitial = nullptr;
        Application::Reset();
    }
    // The request, the step that builds the scene and the one that draws it first.
    void LoadToFirstFrame() {
        E->LoadScene(content::MainMenu);
        E->Step(1.0 / 60);
        E->Step(1.0 / 60);
        Renderer->Finish();
        Window->Present();
    }
    void Frame() {
        E->Step(1.0 / 60);
        Renderer->Finish();
        Window->Present();
    }
};

void MainMenuLoadCold(benchmark::State& state) {
    Log::SetPrintLevel(LogLevel::Error);
    for (auto _ : state) {
        state.PauseTiming();
        MenuWindow w;
        if (!w.Window) {
            state.SkipWithError(("no GL: " + w.Error).c_str());
            break;
        }
        state.ResumeTiming();
        w.LoadToFirstFrame();
        state.PauseTiming();
        state.counters["ui_draw_calls"] = w.Renderer->LastFrameStats().UiDrawCalls;
        state.ResumeTiming();
    }
    Log::SetPrintLevel(LogLevel::Info);
}
BENCHMARK(MainMenuLoadCold)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void MainMenuLoad(benchmark::State& state) {
    Log::SetPrintLevel(LogLevel::Error);
    MenuWindow w;
    if (!w.Window) {
        state.SkipWithError(("no GL: " + w.Error).c_str());
        return;
    }
    w.LoadToFirstFrame();
    for (auto _ : state)
        w.LoadToFirstFrame();
    Log::SetPrintLevel(LogLevel::Info);
}
BENCHMARK(MainMenuLoad)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void MenuFrame(benchmark::State& state, bool exitPopup) {
    Log::SetPrintLevel(LogLevel::Error);
    MenuWindow w;
    if (!w.Window) {
        state.SkipWithError(("no GL: " + w.Error).c_str());
        return;
    }
    w.LoadToFirstFrame();
    // A point short, so the top bar's timer ticks as it does for most players.
    game::EnergyManager::Instance->PlayGame();
    if (exitPopup) w.E->FindObjectOfType<game::PayExit>(true)->Show();
    for (int i = 0; i < 3; ++i)
        w.Frame();
    for (auto _ : state)
        w.Frame();
    state.counters["ui_draw_calls"] = w.Renderer->LastFrameStats().UiDrawCalls;
    state.SetLabel(w.Renderer->Description());
    Log::SetPrintLevel(LogLevel::Info);
}
void MainMenuFrame(benchmark::State& state) {
    MenuFrame(state, false);
}
void MainMenuExitPopupFrame(benchmark::State& state) {
    MenuFrame(state, true);
}
BENCHMARK(MainMenuFrame)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(MainMenuExitPopupFrame)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace
