// Headless start of the game to its first frame: store opened, content registered, loading scene built,
// one frame stepped, then shut down (the shutdown is outside the timing).
#include "app/App.h"
#include "engine/app/Application.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

namespace {

void BM_HeadlessStartToFirstFrame(benchmark::State& state) {
    auto dir =
        std::filesystem::temp_directory_path() / ("longshot-bench-start-" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        app::Options o;
        o.Headless = true;
        o.DataDir = dir;
        state.ResumeTiming();
        {
            app::App game(o);
            game.Start();
            game.StepFixed();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
    engine::Application::Reset();
}
BENCHMARK(BM_HeadlessStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
