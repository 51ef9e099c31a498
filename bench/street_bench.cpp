// Port Calder's load budgets: building the street from its template (meshes, textures, colliders), its
// navigation mesh built fresh, from this run's memory and from the cache folder, and the first shot's
// ray (which syncs every collider into the collision world). Run with --benchmark_repetitions=5 for
// medians. The street's textures are made once per run; BM_StreetTemplateFirst is the build that pays
// for them, as the first load of the play scene does.
#include "bench/RenderCounters.h"
#include "content/streets/Streets.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/platform/Platform.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/Render.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace engine;

// Gives each benchmark a fresh engine with the street templates registered but no street in it;
// the caller instantiates "Streets/0" itself, so it decides whether that cost is timed. The
// pointers handed out through nav and world belong to the returned engine and must not be used
// after it is reset.
std::unique_ptr<Engine> StreetEngine(NavigationSystem** nav = nullptr, CollisionWorld** world = nullptr) {
    auto e = std::make_unique<Engine>();
    CollisionWorld* w = e->AddSystem<CollisionWorld>();
    NavigationSystem* n = e->AddSystem<NavigationSystem>();
    content::RegisterStreets(*e);
    if (nav) *nav = n;
    if (world) *world = w;
    return e;
}

// Registered ahead of the other street benchmarks because the library runs them in that order: an
// earlier street would already have made the textures.
void BM_StreetTemplateFirst(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto e = StreetEngine();
        state.ResumeTiming();
        benchmark::DoNotOptimize(e->Instantiate("Streets/0"));
        state.PauseTiming();
        // Destroyed while the clock is stopped; left to the end of the scope, the teardown would
        // run after ResumeTiming and be counted as load time.
        e.reset();
        state.ResumeTiming();
    }
}
// One iteration, since a second would find the textures made and pull the mean down.
BENCHMARK(BM_StreetTemplateFirst)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StreetTemplate(benchmark::State& state) {
    std::size_t triangles = 0, objects = 0, renderers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto e = StreetEngine();
        state.ResumeTiming();
        GameObject* street = e->Instantiate("Streets/0");
        state.PauseTiming();
        triangles = 0;
        renderers = 0;
        // What draws: the chunks, not the whole meshes kept for navigation.
        for (auto* r : street->GetComponentsInChildren<MeshRenderer>())
            if (r->Enabled) {
                triangles += r->MeshData->Indices.size() / 3;
                ++renderers;
            }
        objects = street->GetComponentsInChildren<Collider>().size();
        e.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["colliders"] = static_cast<double>(objects);
    state.counters["renderers"] = static_cast<double>(renderers);
}
BENCHMARK(BM_StreetTemplate)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StreetNavMeshBuilt(benchmark::State& state) {
    NavigationSystem* nav = nullptr;
    auto e = StreetEngine(&nav);
    e->Instantiate("Streets/0");
    for (auto _ : state) {
        // Without this, every pass after the first could be answered from memory. The check of
        // Source() below turns such a hit into an error instead of a flattering time.
        NavigationSystem::ClearMemoryCache();
        if (!nav->Build(*e) || nav->Source() != NavMeshSource::Built) state.SkipWithError("no build");
    }
    // Collected after the loop, so this second walk over the street stays out of the timing.
    state.counters["walkable_triangles"] =
        static_cast<double>(NavigationSystem::CollectWalkable(*e).Indices.size() / 3);
    state.counters["polygons"] = nav->PolygonCount();
}
BENCHMARK(BM_StreetNavMeshBuilt)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StreetNavMeshFromMemory(benchmark::State& state) {
    NavigationSystem* nav = nullptr;
    auto e = StreetEngine(&nav);
    e->Instantiate("Streets/0");
    NavigationSystem::ClearMemoryCache();
    // Fills the memory cache untimed, so that even the first timed Build can be a hit.
    nav->Build(*e);
    for (auto _ : state)
        if (!nav->Build(*e) || nav->Source() != NavMeshSource::MemoryCache)
            state.SkipWithError("no cache hit");
}
BENCHMARK(BM_StreetNavMeshFromMemory)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StreetNavMeshFromCacheFolder(benchmark::State& state) {
    // The process id keeps two runs at the same time from sharing, and deleting, one folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("longshot-streetbench-" + std::to_string(getpid()));
    NavigationSystem* nav = nullptr;
    auto e = StreetEngine(&nav);
    e->Instantiate("Streets/0");
    // Must precede the untimed Build below, which fills the folder the loop reads from.
    nav->SetCacheFolder(folder);
    NavigationSystem::ClearMemoryCache();
    nav->Build(*e); // writes the file
    for (auto _ : state) {
        NavigationSystem::ClearMemoryCache(); // a new run: only the folder knows the mesh
        if (!nav->Build(*e) || nav->Source() != NavMeshSource::DiskCache) state.SkipWithError("no cache hit");
    }
    std::error_code ec;
    // The error_code overload does not throw, so a failed clean-up cannot end the run.
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_StreetNavMeshFromCacheFolder)->Unit(benchmark::kMillisecond)->Iterations(20);

// Every pass needs a new engine: the first ray leaves the colliders synced, so a second ray in the
// same world would measure only the query.
void BM_StreetFirstShot(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        CollisionWorld* world = nullptr;
        auto e = StreetEngine(nullptr, &world);
        e->Instantiate("Streets/0");
        state.ResumeTiming();
        RaycastHit hit;
        const Vec3 from = content::streets::port_calder::PlayerPos;
        benchmark::DoNotOptimize(world->Raycast(from, glm::normalize(Vec3(9, 4, 60) - from), hit, 1000,
                                                Layers::GetMask("Shootable")));
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StreetFirstShot)->Unit(benchmark::kMillisecond)->Iterations(10);

// A frame of the street from the shooting position, offscreen at 1280x720 on the software GL here.
void BM_StreetRenderFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    PlatformOptions options;
    options.Audio = false;
    options.Vsync = false;
    std::string error;
    std::unique_ptr<Platform> platform = CreateSdlPlatform(options, error);
    if (!platform) {
        state.SkipWithError(("no GL: " + error).c_str());
        return;
    }
    auto e = StreetEngine();
    platform->Attach(*e);
    auto* renderer = dynamic_cast<GlRenderer*>(e->Renderer());
    e->Instantiate("Streets/0");
    GameObject* cam = e->CreateObject("MainCamera");
    cam->SetPosition(content::streets::port_calder::PlayerPos);
    cam->SetEulerAngles(content::streets::port_calder::PlayerAngles);
    cam->AddComponent<Camera>();
    auto frame = [&] {
        e->Step(1.0 / 60.0);
        renderer->Finish();
        platform->Present();
    };
    frame(); // uploads
    for (auto _ : state)
        frame();
    const RenderStats& stats = renderer->LastFrameStats();
    bench_render::ReportDrawn(state, stats);
    state.SetLabel(renderer->Description());
    e.reset(); // before the platform that owns its renderer
}
BENCHMARK(BM_StreetRenderFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace
