// A shot through the street.
// - Shot (mode 0 warm, 1 cold): PlayerShooting::Shoot along a line with three walking bodies on it: the
// coarse
//   ray cast, each body's pose baked into its exact collider and tested, the nearest struck, the panic.
//   The bodies walk on between shots, so every shot bakes a new pose; cold flushes the caches first, as
//   a shot meets them after a frame; mode 2 is the first shot at fresh bodies (their exact trees are
//   built, not refitted). Budget: 3 ms.
// Run with --benchmark_filter=Shot and read the medians.
#include "content/bodies/Body.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/physics/CollisionWorld.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/PlayerShooting.h"
#include "game/settings/SettingsManager.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

using engine::Vec3;

void FlushCaches() {
    static std::vector<char> junk(32u << 20);
    for (std::size_t i = 0; i < junk.size(); i += 64)
        junk[i] = static_cast<char>(junk[i] + 1);
    benchmark::DoNotOptimize(junk.data());
}

void Shot(benchmark::State& state) {
    // 0 warm, 1 cold caches, 2 the first shot at bodies never shot before (their exact trees built).
    const int mode = static_cast<int>(state.range(0));
    const bool cold = mode != 0;
    game::SettingsManager::IS_BLOOD_ACTIVE = false;
    engine::Engine engine;
    engine.AddSystem<engine::AnimationSystem>();
    engine.AddSystem<engine::CollisionWorld>();
    std::vector<engine::GameObject*> bodies;
    auto makeBodies = [&] {
        for (engine::GameObject* b : bodies)
            engine.Destroy(b);
        bodies.clear();
        for (int i = 0; i < 3; ++i) {
            engine::GameObject* body = content::bodies::MakeBody(engine, {i, i, i, nullptr});
            body->Tag = game::TargetTag;
            body->SetPosition({0, 0, 3.0f * static_cast<float>(i)});
            body->SetEulerAngles({0, 180, 0});
            auto* detail = body->GetComponent<content::bodies::BodyDetail>();
            detail->AnimatorC->SetBool("Walk", true);
            auto* citizen = body->AddComponent<game::Citizen>();
            citizen->SetEnabled(false);
            citizen->Health = 1 << 30;
            auto* updater = detail->Exact->Object()->AddComponent<game::MeshColliderUpdate>();
            updater->BakePose = [detail](engine::Mesh& out) { detail->BakePose(out); };
            updater->SetEnabled(false);
            bodies.push_back(body);
        }
    };
    makeBodies();
    engine::GameObject* barrel = engine.CreateObject("WeaponBarrel");
    barrel->SetPosition({0, 1.2f, -20});
    auto* shooting = barrel->AddComponent<game::PlayerShooting>();
    engine.StepFrames(40);
    int shots = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (mode == 2) {
            makeBodies();
            engine.StepFrames(10);
        }
        engine.Step(1.0 / 60.0); // the bodies walk on
        shooting->timer = 1;
        shooting->bullets.resize(1);
        shooting->SetBulletCount(1);
        if (cold) FlushCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(shooting->Shoot());
        shots += shooting->LastHits().size() == 3 ? 1 : 0;
    }
    // Share of the shots whose line crossed all three exact meshes (walking arms may swing clear).
    state.counters["AllThreeHit"] =
        benchmark::Counter(static_cast<double>(shots), benchmark::Counter::kAvgIterations);
}
BENCHMARK(Shot)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMicrosecond);

} // namespace
