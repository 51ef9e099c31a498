// What the rifles cost where the player meets them: the play scene's load builds every catalogue look
// (cold, once per run) and the scope's overlay picture.
// - RifleLooksCold: the six catalogue looks built from nothing (what the first load of the play scene pays).
// - RifleModelsWarm: the six models made from the cached looks (what every later load pays).
// - ScopeOverlay: the 1024-pixel overlay picture.
// Run with --benchmark_filter=Rifle\|ScopeOverlay and read the medians.
#include "content/rifles/RifleGeometry.h"
#include "content/rifles/Rifles.h"

#include <benchmark/benchmark.h>

namespace {

const char* const Names[] = {"Dragunov SVD", "Steyr Scout", "Remington M24", "Accuracy AWM", "Barrett M82A1",
                             "CheyTac M200"};

void RifleLooksCold(benchmark::State& state) {
    for (auto _ : state)
        for (const char* name : Names)
            benchmark::DoNotOptimize(content::rifles::geometry::BuildRifleLook(name));
}
BENCHMARK(RifleLooksCold)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void RifleModelsWarm(benchmark::State& state) {
    engine::Engine engine;
    for (auto _ : state) {
        state.PauseTiming();
        for (engine::GameObject* root : engine.RootObjects())
            engine.Destroy(root);
        engine.Step(0);
        state.ResumeTiming();
        for (const char* name : Names)
            benchmark::DoNotOptimize(content::rifles::MakeRifleModel(engine, name, nullptr, 10));
    }
}
BENCHMARK(RifleModelsWarm)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void ScopeOverlay(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(content::rifles::ScopeOverlayTexture(1024));
}
BENCHMARK(ScopeOverlay)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
