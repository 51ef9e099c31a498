// The play scene's own share of its load and of a shot's aftermath, headless:
// - PlaySceneBuild: one load of "PlayScene" (the old one destroyed, the rig with one rifle model per
//   catalogue rifle, the cameras, the HUD, the play screen's objects built) and the frame step that
//   starts it, without the level and its street (the mission set-up's part). Part of the 300 ms budget
//   from the load request to the first frame.
// - CitizenBody: one instance of "Citizen/tall-l" (cold caches are the body kit's, built once per
//   process) and its destruction: the cost of each civilian the set-up spawns.
// - BloodSplash: one splash made (its parts and their own materials) and destroyed, with the frame
//   step that frees it: what a hit adds to its frame when blood is on.
// Run with --benchmark_filter='PlayScene|CitizenBody|BloodSplash' and read the medians.
#include "content/Scenes.h"
#include "content/play/PlayTemplates.h"
#include "content/scenes/LaunchScenes.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/ui/UiSystem.h"

#include <benchmark/benchmark.h>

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

void PlaySceneBuild(benchmark::State& state) {
    Log::SetPrintLevel(LogLevel::Error);
    Game game;
    for (auto _ : state) {
        game.E.LoadSceneNow(content::PlayScene);
        game.E.Step(1.0 / 60);
    }
    Log::SetPrintLevel(LogLevel::Info);
}
BENCHMARK(PlaySceneBuild)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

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

} // namespace
