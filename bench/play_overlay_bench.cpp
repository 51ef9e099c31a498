// What the scope's overlay costs a load of the play scene, headless:
// - PlaySceneLoad: one load of "PlayScene" on the first mission of the first city (the services
//   started, the level and its street built by the mission set-up) and the frame step that starts it.
//   The overlay's reticle picture is made by the first load of the run only; every later load reuses it.
// - ScopeOverlayBuild: the overlay itself (its quads, materials and fitter) under a camera, and its
//   destruction, once its picture exists.
// Run with --benchmark_filter='PlaySceneLoad|ScopeOverlayBuild' and read the medians.
#include "content/Scenes.h"
#include "content/play/ScopeOverlay.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/render/Render.h"
#include "engine/ui/UiSystem.h"
#include "game/campaign/LevelsManager.h"
#include "game/gameplay/PlayScreenController.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

struct StartedGame {
    Engine E;
    bool Ready = false;
    StartedGame() {
        Application::Reset();
        E.AddSystem<UiSystem>();
        E.AddSystem<CollisionWorld>();
        E.AddSystem<NavigationSystem>();
        E.AddSystem<AnimationSystem>();
        E.Input().SetScreenSize({1280, 720});
        content::RegisterAll(E);
        E.LoadSceneNow(content::LoadingScene);
        // The services outlive the loads once they have started.
        E.Step(1.0 / 60);
        E.Step(1.0 / 60);
        game::LevelsManager* levels = game::LevelsManager::Instance.Get();
        game::City* city = levels ? levels->GetCityWithId(0) : nullptr;
        if (!city || city->MissionGroups.empty() || city->MissionGroups.front()->Missions.empty()) return;
        levels->SetActiveCity(city);
        levels->SetActiveMissionGroup(city->MissionGroups.front().get());
        levels->SetActiveMission(city->MissionGroups.front()->Missions.front().get());
        Ready = true;
    }
    ~StartedGame() { Application::Reset(); }
};

void PlaySceneLoad(benchmark::State& state) {
    Log::SetPrintLevel(LogLevel::Error);
    StartedGame game;
    if (!game.Ready) state.SkipWithError("no first mission");
    for (auto _ : state) {
        game.E.LoadSceneNow(content::PlayScene);
        game.E.Step(1.0 / 60);
        if (!game.E.FindWithTag(game::PlayScreenControllerTag)) {
            state.SkipWithError("the level was refused");
            break;
        }
    }
    Log::SetPrintLevel(LogLevel::Info);
}
BENCHMARK(PlaySceneLoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void ScopeOverlayBuild(benchmark::State& state) {
    Engine e;
    Camera* scope = e.CreateObject("scope")->AddComponent<Camera>();
    content::play::ScopeOverlayPicture();
    for (auto _ : state) {
        GameObject* overlay = content::play::BuildScopeOverlay(e, scope);
        e.Destroy(overlay);
        e.Destroy(e.FindByPath("ScopeOverlayFit"));
        e.Step(1.0 / 60);
    }
}
BENCHMARK(ScopeOverlayBuild)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
