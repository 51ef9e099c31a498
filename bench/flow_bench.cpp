// Mission-flow budgets with stand-in bodies (one bone, agent, Citizen): the play scene's set-up of a level
// (instantiation, the navigation mesh built cold, the checks of every marker) and a frame of play with 60
// walking civilians and a target (behaviours and agents). Run with --benchmark_repetitions=5 for medians.
#include "tests/game/gameplay/FlowTestSupport.h"

#include <benchmark/benchmark.h>

namespace {

using namespace game;
using namespace game::testing_flow;

// 60 civilians in three rows at the near end, walking to the two far corners; a speaking target.
LevelLayout CrowdLevel() {
    LevelLayout layout;
    layout.Spawns = {{-18, 0, 18}, {18, 0, 18}};
    layout.Initials.clear();
    for (int i = 0; i < 60; ++i)
        layout.Initials.push_back({-18 + (i % 20) * 1.8f, 0, -18 + static_cast<float>(i / 20) * 1.5f});
    layout.Targets = {{{{{0, 0, -5}, Enums::Action::Spawn}, {{0, 0, -5}, Enums::Action::Speak}}, 0}};
    return layout;
}

void BM_PlaySceneSetUpColdNavMesh(benchmark::State& state) {
    engine::Engine e;
    Scene scene;
    const FlowServices s = CreateFlowServices(e, scene, nullptr);
    RegisterLevel(e, GameController::LevelPath(*s.Levels), CrowdLevel());
    for (auto _ : state) {
        engine::NavigationSystem::ClearMemoryCache();
        e.LoadSceneNow(0);
        e.Step(Frame); // the start steps: target bodies, palette, the first civilians
        if (scene.Controller->Refused()) state.SkipWithError("refused");
    }
    engine::Resources::ClearOverrides();
}
BENCHMARK(BM_PlaySceneSetUpColdNavMesh)->Unit(benchmark::kMillisecond);

void BM_PlayFrame60Walkers(benchmark::State& state) {
    engine::Engine e;
    Scene scene;
    const FlowServices s = CreateFlowServices(e, scene, nullptr);
    RegisterLevel(e, GameController::LevelPath(*s.Levels), CrowdLevel());
    e.LoadSceneNow(0);
    scene.Screen->StartGame();
    scene.Zoom->SetValue(3);
    e.StepFrames(30, Frame);
    for (auto _ : state)
        e.Step(Frame);
    state.counters["bodies"] = static_cast<double>(e.FindObjectsWithTag(CitizenTag).size() + 1);
    engine::Resources::ClearOverrides();
}
// 10 s of play: every civilian is still on its way (36 units at 1.5 a second).
BENCHMARK(BM_PlayFrame60Walkers)->Unit(benchmark::kMicrosecond)->Iterations(600);

} // namespace
