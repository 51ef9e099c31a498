// The play scene as a player meets it, on the game itself (app::App with the shipped content), for the
// first mission of the first city:
// - PlaySceneLoadToFirstFrame/<cache>: from the load request of "PlayScene" to its first frame shown,
//   offscreen at 1280x720 (software GL): the old scene destroyed, the scene, its level and street
//   built, the navigation mesh built or read, the bodies made, the first step run and drawn.
//   "NoCache" starts from a data folder with no navigation mesh cached and an empty memory cache (the
//   first play on a device); "DiskCache" from the cache file a first play left (every later launch).
//   The first repetition also pays what a process makes once (the bodies' and rifles' meshes).
// - PlaySceneFrame: one frame of play with 60 bodies walking, the scope up (zoom 4) and the target's
//   picture-in-picture camera on: input, the whole step and the present, offscreen at 1280x720.
// - PlaySceneLogic: the same frame's step without drawing (headless): behaviours, agents, animators,
//   palettes, delayed calls.
// Read the medians of the repetitions.
#include "app/App.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/nav/Navigation.h"
#include "game/campaign/LevelsManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayScreenController.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path BenchFolder(const char* what) {
    return fs::temp_directory_path() / ("longshot-bench-play-" + std::string(what) + "-" + std::to_string(::getpid()));
}

// The game started and left on its main menu, the first mission selected; none (and the benchmark
// skipped) when it cannot start.
std::unique_ptr<app::App> StartGame(benchmark::State& state, bool headless, const fs::path& data) {
    if (!headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::Application::Reset();
    app::Options o;
    o.Headless = headless;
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
    game::LevelsManager* levels = game::LevelsManager::Instance.Get();
    if (!levels || levels->Cities.empty()) {
        state.SkipWithError("no campaign");
        return nullptr;
    }
    game::City* city = levels->Cities.front().get();
    levels->SetActiveCity(city);
    levels->SetActiveMissionGroup(city->MissionGroups.front().get());
    levels->SetActiveMission(city->MissionGroups.front()->Missions.front().get());
    return game;
}

// Frames until the requested scene is built and its first frame drawn.
void LoadPlayScene(app::App& game) {
    engine::Engine& e = game.GetEngine();
    const std::uint64_t loads = e.SceneLoadCount();
    e.LoadScene("PlayScene");
    while (e.SceneLoadCount() == loads)
        game.StepFixed();
    game.StepFixed(); // its first step, drawn
}

void PlaySceneLoadToFirstFrame(benchmark::State& state, bool diskCache) {
    engine::Log::SetPrintLevel(engine::LogLevel::Error);
    const fs::path data = BenchFolder(diskCache ? "disk" : "none");
    fs::remove_all(data);
    std::unique_ptr<app::App> game = StartGame(state, false, data);
    if (!game) return;
    if (diskCache) {
        LoadPlayScene(*game); // leaves the cache file
        game->GetEngine().LoadScene("MainMenu");
        for (int i = 0; i < 3; ++i)
            game->StepFixed();
    }
    for (auto _ : state) {
        state.PauseTiming();
        engine::NavigationSystem::ClearMemoryCache();
        if (!diskCache) fs::remove_all(data / "navmesh-cache");
        state.ResumeTiming();
        LoadPlayScene(*game);
        state.PauseTiming();
        game->GetEngine().LoadScene("MainMenu");
        for (int i = 0; i < 3; ++i)
            game->StepFixed();
        state.ResumeTiming();
    }
    game.reset();
    fs::remove_all(data);
    engine::Log::SetPrintLevel(engine::LogLevel::Info);
}
BENCHMARK_CAPTURE(PlaySceneLoadToFirstFrame, NoCache, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10);
BENCHMARK_CAPTURE(PlaySceneLoadToFirstFrame, DiskCache, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10);

size_t Bodies(const engine::Engine& e) {
    return e.FindObjectsWithTag("Citizen").size() + e.FindObjectsWithTag("Target").size();
}

// Civilians who reach their destination leave the street: new ones along it keep the crowd at 60.
void TopUp(engine::Engine& e, game::GameController& controller) {
    static size_t placed = 0;
    for (size_t bodies = Bodies(e); bodies < 60; ++bodies, ++placed) {
        engine::GameObject* spawn = controller.SpawnPoints[placed % controller.SpawnPoints.size()].Get();
        engine::Vec3 p = spawn->Position();
        p.z = 10 + float(placed % 15) * 10;
        controller.CreateCitizen(p);
    }
}

// Play under way: started, scope up at zoom 4, the crowd filled to 60 bodies (the targets included)
// and walking for two seconds.
bool SetUpPlay(benchmark::State& state, app::App& game) {
    LoadPlayScene(game);
    engine::Engine& e = game.GetEngine();
    auto* screen = e.FindObjectOfType<game::PlayScreenController>();
    auto* controller = e.FindObjectOfType<game::GameController>();
    if (!screen || !controller || controller->SpawnPoints.empty()) {
        state.SkipWithError("no play screen");
        return false;
    }
    screen->StartGame();
    if (screen->ZoomSlider) screen->ZoomSlider->SetValue(4);
    TopUp(e, *controller);
    for (int i = 0; i < 120; ++i)
        game.StepFixed();
    return true;
}

void PlaySceneFrame(benchmark::State& state, bool headless) {
    engine::Log::SetPrintLevel(engine::LogLevel::Error);
    const fs::path data = BenchFolder(headless ? "logic" : "frame");
    fs::remove_all(data);
    std::unique_ptr<app::App> game = StartGame(state, headless, data);
    if (!game || !SetUpPlay(state, *game)) return;
    engine::Engine& e = game->GetEngine();
    auto* controller = e.FindObjectOfType<game::GameController>();
    double bodies = 0;
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 30 == 0) {
            state.PauseTiming();
            TopUp(e, *controller);
            state.ResumeTiming();
        }
        if (headless)
            e.Step(app::App::FixedStep);
        else
            game->StepFixed();
        bodies += double(Bodies(e));
    }
    state.counters["bodies"] = bodies / double(frame);
    game.reset();
    fs::remove_all(data);
    engine::Log::SetPrintLevel(engine::LogLevel::Info);
}
BENCHMARK_CAPTURE(PlaySceneFrame, Offscreen1280x720, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(5);
BENCHMARK_CAPTURE(PlaySceneFrame, LogicOnly, true)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600)
    ->Repetitions(5);

} // namespace
