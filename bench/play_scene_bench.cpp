// The play scene's templates, headless (the scene's whole load is PlaySceneLoad in play_overlay_bench.cpp
// and PlaySceneLoadToFirstFrame in play_bench.cpp):
// - CitizenBody: one instance of "Citizen/tall-l" (cold caches are the body kit's, built once per
//   process) and its destruction: the cost of each civilian the set-up spawns.
// - BloodSplash: one splash made (its parts and their own materials) and destroyed, with the frame
//   step that frees it: what a hit adds to its frame when blood is on.
// Run with --benchmark_filter='CitizenBody|BloodSplash' and read the medians.
// - PlaySceneOpeningView: the first mission's view as the play scene opens (the briefing over the street
//   and the target's picture), drawn by the game offscreen at 1280x720: the time of a frame (the whole
//   step and the present) and what the renderer drew: triangles, meshes drawn and skipped as outside a
//   camera's view, 3D draw calls. Budget: at most half the triangles of the merged, unchunked street.
#include "app/App.h"
#include "bench/RenderCounters.h"
#include "content/Scenes.h"
#include "content/play/PlayTemplates.h"
#include "content/scenes/LaunchScenes.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/render/GlRenderer.h"
#include "engine/ui/UiSystem.h"
#include "game/campaign/LevelsManager.h"
#include "game/gameplay/GameController.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace engine;

struct Game {
    Engine E;
    Game() {
        Application::Reset();
        E.AddSystem<UiSystem>();
        E.AddSystem<CollisionWorld>();
        E.AddSystem<NavigationSystem>();
        E.AddSystem<AnimationSystem>();
        E.Input().SetScreenSize({1280, 720});
        content::RegisterAll(E);
        E.LoadSceneNow(content::LoadingScene); // the services object, which outlives every load
    }
    ~Game() { Application::Reset(); }
};

void CitizenBody(benchmark::State& state) {
    Game game;
    for (auto _ : state) {
        GameObject* body = game.E.Instantiate(content::play::CitizenTemplatePath);
        game.E.Destroy(body);
        game.E.Step(1.0 / 60);
    }
}
BENCHMARK(CitizenBody)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BloodSplash(benchmark::State& state) {
    Game game;
    // A root splash: the launch scenes move on while the benchmark steps, and a parent of theirs would go.
    for (auto _ : state) {
        game.E.Destroy(game.E.Instantiate(content::play::BloodTemplatePath));
        game.E.Step(1.0 / 60);
    }
}
BENCHMARK(BloodSplash)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void PlaySceneOpeningView(benchmark::State& state) {
    namespace fs = std::filesystem;
    Log::SetPrintLevel(LogLevel::Error);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path data =
        fs::temp_directory_path() / ("longshot-bench-opening-" + std::to_string(::getpid()));
    fs::remove_all(data);
    Application::Reset();
    app::Options o;
    o.DataDir = data;
    o.Width = 1280;
    o.Height = 720;
    auto game = std::make_unique<app::App>(o);
    if (!game->Start()) {
        state.SkipWithError("the game did not start");
        return;
    }
    Engine& e = game->GetEngine();
    for (int i = 0; i < 360 && e.ActiveSceneName() != "MainMenu"; ++i)
        game->StepFixed();
    game::LevelsManager* levels = game::LevelsManager::Instance.Get();
    game::City* city = levels && !levels->Cities.empty() ? levels->GetCityWithId(0) : nullptr;
    if (!city || city->MissionGroups.empty() || city->MissionGroups.front()->Missions.empty()) {
        state.SkipWithError("no first mission");
        return;
    }
    levels->SetActiveCity(city);
    levels->SetActiveMissionGroup(city->MissionGroups.front().get());
    levels->SetActiveMission(city->MissionGroups.front()->Missions.front().get());
    const std::uint64_t loads = e.SceneLoadCount();
    e.LoadScene("PlayScene");
    while (e.SceneLoadCount() == loads)
        game->StepFixed();
    // As the player first sees it: the scene's first half second (what a script's "frames 30" shows), by
    // when the eye's visibility, worked out beside the first frames, is in use.
    for (int i = 0; i < 30; ++i)
        game->StepFixed();
    if (auto* controller = e.FindObjectOfType<game::GameController>()) controller->WaitForEyeVisibility();
    auto* renderer = dynamic_cast<GlRenderer*>(e.Renderer());
    if (!renderer) {
        state.SkipWithError("no GL renderer");
        return;
    }
    for (auto _ : state)
        game->StepFixed();
    const RenderStats& stats = renderer->LastFrameStats();
    state.counters["cameras"] = stats.Cameras;
    bench_render::ReportDrawn(state, stats);
    game.reset();
    fs::remove_all(data);
    Log::SetPrintLevel(LogLevel::Info);
}
BENCHMARK(PlaySceneOpeningView)->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(5);

} // namespace
