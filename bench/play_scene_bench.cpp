// The play scene's templates, headless (the scene's whole load is PlaySceneLoad in play_overlay_bench.cpp
// and PlaySceneLoadToFirstFrame in play_bench.cpp):
// - CitizenBody: one instance of "Citizen/tall-l" (cold caches are the body kit's, built once per
//   process) and its destruction: the cost of each civilian the set-up spawns.
// - BloodSplash: one splash made (its parts and their own materials) and destroyed, with the frame
//   step that frees it: what a hit adds to its frame when blood is on.
// Run with --benchmark_filter='CitizenBody|BloodSplash' and read the medians.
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
