// The mission screen as a player meets it, on the game itself (app::App with the shipped content),
// offscreen at 1280x720 (software GL):
// - MissionScreenLoadToFirstFrame/<Cold|Warm>: from the load request of "MissionScreen" (on the main
//   menu) to its first frame shown: the old scene destroyed, the screen and its first city map built, its
//   start run and the frame drawn; counters split it into the step that builds (build_ms) and the first
//   step, drawn (first_frame_ms). Cold is the first visit of a freshly started game, Warm a later one.
// - MissionScreenFrame/Rest: one frame of the screen at rest: input, the whole step, the present and the
//   software GL's work on it.
// - MissionScreenFrame/Sliding: one frame while maps slide (the city paged every 20 frames, so two or three
//   maps are alive).
// The counter "ui_draw_calls" is the UI pass's draw calls of the last frame drawn.
// Read the medians of the repetitions.
#include "app/App.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/GlRenderer.h"
#include "game/screens/MissionScreenController.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path BenchFolder(const char* what) {
    return fs::temp_directory_path() /
           ("longshot-bench-missions-" + std::string(what) + "-" + std::to_string(::getpid()));
}

std::unique_ptr<app::App> StartGame(benchmark::State& state, const fs::path& data) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::Application::Reset();
    app::Options o;
    o.DataDir = data;
    o.Width = 1280;
    o.Height = 720;
    auto game = std::make_unique<app::App>(o);
    if (!game->Start()) {
        state.SkipWithError("the game did not start");
        return nullptr;
    }
    for (int i = 0; i < 360 && game->GetEngine().ActiveSceneName() != "MainMenu"; ++i)
        game->StepFixed();
    return game;
}

int UiDrawCalls(engine::Engine& e) {
    auto* renderer = dynamic_cast<engine::GlRenderer*>(e.Renderer());
    return renderer ? renderer->LastFrameStats().UiDrawCalls : -1;
}

// Waits for the software GL to finish what it was given. The game's start runs hundreds of frames as
// fast as it can: unless the queue is drained first, the first frame that must wait for it (a new glyph
// in the atlas) would pay for all of them.
void Finish(engine::Engine& e) {
    if (auto* renderer = dynamic_cast<engine::GlRenderer*>(e.Renderer())) renderer->Finish();
}

// Milliseconds of the step that built the scene and of its first step, drawn.
struct LoadTimes {
    double Build = 0, FirstFrame = 0;
};
LoadTimes LoadMissionScreen(app::App& game) {
    using Clock = std::chrono::steady_clock;
    engine::Engine& e = game.GetEngine();
    const std::uint64_t loads = e.SceneLoadCount();
    e.LoadScene("MissionScreen");
    const auto t0 = Clock::now();
    while (e.SceneLoadCount() == loads)
        game.StepFixed();
    const auto t1 = Clock::now();
    game.StepFixed(); // its first step, drawn
    Finish(e);        // and shown
    const auto t2 = Clock::now();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            std::chrono::duration<double, std::milli>(t2 - t1).count()};
}

void BackToMainMenu(app::App& game) {
    game.GetEngine().LoadScene("MainMenu");
    for (int i = 0; i < 3; ++i)
        game.StepFixed();
    Finish(game.GetEngine());
}

// Cold: the first visit of a fresh game (each repetition starts one); warm: a later visit.
void MissionScreenLoadToFirstFrame(benchmark::State& state, bool warm) {
    engine::Log::SetPrintLevel(engine::LogLevel::Error);
    const fs::path data = BenchFolder(warm ? "warm" : "cold");
    fs::remove_all(data);
    std::unique_ptr<app::App> game = StartGame(state, data);
    if (!game) return;
    if (warm) LoadMissionScreen(*game);
    BackToMainMenu(*game);
    for (auto _ : state) {
        const LoadTimes t = LoadMissionScreen(*game);
        state.PauseTiming();
        state.counters["ui_draw_calls"] = UiDrawCalls(game->GetEngine());
        state.counters["build_ms"] = t.Build;
        state.counters["first_frame_ms"] = t.FirstFrame;
        BackToMainMenu(*game);
        state.ResumeTiming();
    }
    game.reset();
    fs::remove_all(data);
    engine::Log::SetPrintLevel(engine::LogLevel::Info);
}
BENCHMARK_CAPTURE(MissionScreenLoadToFirstFrame, Cold, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10);
BENCHMARK_CAPTURE(MissionScreenLoadToFirstFrame, Warm, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10);

void MissionScreenFrame(benchmark::State& state, bool sliding) {
    engine::Log::SetPrintLevel(engine::LogLevel::Error);
    const fs::path data = BenchFolder(sliding ? "slide" : "rest");
    fs::remove_all(data);
    std::unique_ptr<app::App> game = StartGame(state, data);
    if (!game) return;
    LoadMissionScreen(*game);
    engine::Engine& e = game->GetEngine();
    auto* screen = e.FindObjectOfType<game::MissionScreenController>();
    if (!screen) {
        state.SkipWithError("no mission screen");
        return;
    }
    for (int i = 0; i < 60; ++i)
        game->StepFixed();
    int frame = 0, most = 0;
    bool forward = true;
    for (auto _ : state) {
        if (sliding && ++frame % 20 == 0) {
            // Back and forth between the first and the second city.
            forward ? screen->NextCity() : screen->PreviousCity();
            forward = !forward;
        }
        game->StepFixed();
        Finish(e); // the frame's pixels done, not only handed to the driver
        most = std::max(most, UiDrawCalls(e));
    }
    state.counters["ui_draw_calls"] = most;
    game.reset();
    fs::remove_all(data);
    engine::Log::SetPrintLevel(engine::LogLevel::Info);
}
BENCHMARK_CAPTURE(MissionScreenFrame, Rest, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(5);
BENCHMARK_CAPTURE(MissionScreenFrame, Sliding, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(5);

} // namespace
