// The level template on the play scene's load path (part of its 300 ms budget from the load request to the
// first frame): reading the mission's file and building its tree, with a street that builds one empty
// object so that only the level's own work is measured.
// - LevelReadAndBuild: one instantiation of "Levels/0/1/2" (the largest shipped level: two targets, twelve
//   civilians' points), file read from disk included, then the tree destroyed.
// - LevelRead: parsing and checking its text alone.
// Run with --benchmark_filter=Level and read the medians.
#include "content/levels/Levels.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"

// The resource folder is the default one: beside the program, else the source tree's.

#include <benchmark/benchmark.h>
#include <string>

namespace {

void RegisterEmptyStreet(engine::Engine& e) {
    e.RegisterTemplate("Streets/0", [](engine::Engine& engine, engine::GameObject* parent) {
        return engine.CreateObject("Street", parent);
    });
}

void LevelReadAndBuild(benchmark::State& state) {
    engine::Engine e;
    RegisterEmptyStreet(e);
    content::levels::RegisterLevels(e);
    for (auto _ : state) {
        engine::GameObject* level = e.Instantiate(engine::Template("Levels/0/1/2"));
        if (!level) {
            state.SkipWithError("the level did not build");
            break;
        }
        state.PauseTiming();
        e.Destroy(level);
        e.StepFrames(1);
        state.ResumeTiming();
    }
}
BENCHMARK(LevelReadAndBuild)->Unit(benchmark::kMicrosecond);

void LevelRead(benchmark::State& state) {
    const std::string text = *engine::Resources::LoadText("Levels/0/1/2");
    for (auto _ : state) {
        auto read = content::levels::ReadLevel(text);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(LevelRead)->Unit(benchmark::kMicrosecond);

} // namespace
