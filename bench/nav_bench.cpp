// Navigation budgets on a street level: building its navigation mesh (about 10,000 walkable triangles)
// from scratch, from the cache folder and from this run's memory; and 200 agents walking it, each sent
// somewhere new when it arrives, as civilians are. On Port Calder's own mesh, the engine's crowd of 50,
// 200 and 800 beside Detour's crowd alone doing the same walks (same mesh, agent parameters, avoidance,
// destinations and steps; it answers arrival the same way): budget 1.1 x. Run with
// --benchmark_repetitions=5 for medians.
#include "bench/PortCalderBench.h"
#include "engine/core/Engine.h"
#include "engine/nav/Navigation.h"
#include "tests/engine/nav/NavTestSupport.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace engine;
using namespace engine::testing_nav;

constexpr double Frame = 1.0 / 60.0;

// 140 by 140 units: a five-by-five grid of 16-unit blocks with 10-unit streets between them, ground in
// 1.6-unit tiles.
std::vector<Block> StreetBlocks() {
    std::vector<Block> blocks;
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 5; ++k) {
            const float x = -70 + 10 + i * 26.0f, z = -70 + 10 + k * 26.0f;
            blocks.push_back({x, z, x + 16, z + 16, 8 + static_cast<float>((i + k) % 3) * 4});
        }
    return blocks;
}

void MakeStreetLevel(Engine& e) {
    const std::vector<Block> blocks = StreetBlocks();
    AddWalkable(e, "Street", StreetGround(140, 140, 1.6f, blocks));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        AddWalkable(e, "Block" + std::to_string(i), BuildingMesh(blocks[i]));
}

std::size_t WalkableTriangles(const Engine& e) {
    return NavigationSystem::CollectWalkable(e).Indices.size() / 3;
}

std::filesystem::path BenchFolder() {
    return std::filesystem::temp_directory_path() / ("longshot-navbench-" + std::to_string(getpid()));
}

void BM_NavMeshBuildStreet(benchmark::State& state) {
    Engine e;
    MakeStreetLevel(e);
    auto* nav = e.AddSystem<NavigationSystem>();
    for (auto _ : state) {
        NavigationSystem::ClearMemoryCache();
        if (!nav->Build(e) || nav->Source() != NavMeshSource::Built) state.SkipWithError("no build");
    }
    state.counters["triangles"] = static_cast<double>(WalkableTriangles(e));
    state.counters["polygons"] = nav->PolygonCount();
    state.counters["bytes"] = static_cast<double>(nav->MeshData().size());
}
BENCHMARK(BM_NavMeshBuildStreet)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NavMeshFromCacheFolder(benchmark::State& state) {
    const auto folder = BenchFolder();
    Engine e;
    MakeStreetLevel(e);
    auto* nav = e.AddSystem<NavigationSystem>();
    nav->SetCacheFolder(folder);
    NavigationSystem::ClearMemoryCache();
    nav->Build(e); // writes the file
    for (auto _ : state) {
        NavigationSystem::ClearMemoryCache(); // a new run: only the folder knows the mesh
        if (!nav->Build(e) || nav->Source() != NavMeshSource::DiskCache) state.SkipWithError("no cache hit");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_NavMeshFromCacheFolder)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_NavMeshFromMemory(benchmark::State& state) {
    Engine e;
    MakeStreetLevel(e);
    auto* nav = e.AddSystem<NavigationSystem>();
    nav->Build(e);
    for (auto _ : state)
        if (!nav->Build(e) || nav->Source() != NavMeshSource::MemoryCache)
            state.SkipWithError("no memory hit");
}
BENCHMARK(BM_NavMeshFromMemory)->Unit(benchmark::kMillisecond)->Iterations(20);

// Walks to a random street point, and on arrival picks the next one.
class Wanderer : public Behaviour {
public:
    const std::vector<Vec3>* Points = nullptr;
    std::mt19937* Random = nullptr;
    NavMeshAgent* Agent = nullptr;
    void OnUpdate() override {
        if (Arrived(*Agent)) Agent->SetDestination((*Points)[(*Random)() % Points->size()]);
    }
};

void BM_CrowdOf200WalkingTheStreet(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Engine e;
    MakeStreetLevel(e);
    auto* nav = e.AddSystem<NavigationSystem>();
    nav->Build(e);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-69, 69);
    std::vector<Vec3> points;
    while (points.size() < 400)
        if (auto p = nav->NearestPoint({coordinate(random), 0, coordinate(random)}, 0.5f, 1))
            points.push_back(*p);
    for (int i = 0; i < count; ++i) {
        GameObject* o = e.CreateObject("Citizen");
        o->SetPosition(points[static_cast<std::size_t>(i)]);
        auto* agent = o->AddComponent<NavMeshAgent>();
        agent->Speed = i % 4 == 0 ? 3.6f : 1.5f;
        agent->StoppingDistance = 0.5f;
        auto* w = o->AddComponent<Wanderer>();
        w->Points = &points;
        w->Random = &random;
        w->Agent = agent;
    }
    e.Advance(2.0, Frame); // paths planned, the crowd under way
    if (nav->ActiveAgentCount() != count) state.SkipWithError("not every agent joined the crowd");
    for (auto _ : state)
        e.Step(Frame);
    int walking = 0;
    for (auto& o : e.Objects())
        if (auto* a = o->GetComponent<NavMeshAgent>()) walking += a->HasPath();
    state.counters["walking"] = walking;
}
BENCHMARK(BM_CrowdOf200WalkingTheStreet)->Arg(200)->Unit(benchmark::kMillisecond);

// The walkers of both Port Calder crowds: from the street's first points, one in four at a run, each
// stopping within half a unit of where it goes.
using bench_port_calder::StopWithin;
float WalkerSpeed(int i) {
    return i % 4 == 0 ? 3.6f : 1.5f;
}

// False, the bench skipped with the reason, when the street did not build or has fewer points than walkers.
bool StreetHoldsWalkers(benchmark::State& state, const bench_port_calder::Street& street, int count) {
    if (!street.Ok) {
        state.SkipWithError("Port Calder did not build");
        return false;
    }
    if (street.Points.size() < static_cast<std::size_t>(count)) {
        state.SkipWithError("fewer street points than walkers");
        return false;
    }
    return true;
}

void BM_EngineCrowdWalkingPortCalder(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench_port_calder::Street street = bench_port_calder::MakeStreet(count);
    if (!StreetHoldsWalkers(state, street, count)) return;
    Engine& e = *street.Engine;
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        GameObject* o = e.CreateObject("Citizen");
        o->SetPosition(street.Points[static_cast<std::size_t>(i)]);
        auto* agent = o->AddComponent<NavMeshAgent>();
        agent->Speed = WalkerSpeed(i);
        agent->StoppingDistance = StopWithin;
        auto* w = o->AddComponent<Wanderer>();
        w->Points = &street.Points;
        w->Random = &random;
        w->Agent = agent;
    }
    e.Advance(2.0, Frame); // paths planned, the crowd under way
    if (street.Nav->ActiveAgentCount() != count) state.SkipWithError("not every agent joined the crowd");
    for (auto _ : state)
        e.Step(Frame);
    int walking = 0;
    for (auto& o : e.Objects())
        if (auto* a = o->GetComponent<NavMeshAgent>()) walking += a->HasPath();
    state.counters["walking"] = walking;
}
BENCHMARK(BM_EngineCrowdWalkingPortCalder)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);

void BM_RawDetourCrowdWalkingPortCalder(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench_port_calder::Street street = bench_port_calder::MakeStreet(count);
    if (!StreetHoldsWalkers(state, street, count)) return;
    bench_port_calder::RawCrowd crowd(bench_port_calder::MeshBytes(street), count,
                                      street.Nav->Settings().AgentRadius);
    if (!crowd.Ok()) {
        state.SkipWithError("no raw crowd");
        return;
    }
    for (int i = 0; i < count; ++i)
        if (!crowd.Add(street.Points[static_cast<std::size_t>(i)], WalkerSpeed(i)))
            state.SkipWithError("not every agent joined the crowd");
    std::mt19937 random(7);
    for (int i = 0; i < 120; ++i)
        crowd.Step(static_cast<float>(Frame), street.Points, random);
    for (auto _ : state)
        crowd.Step(static_cast<float>(Frame), street.Points, random);
    state.counters["walking"] = crowd.Walking();
}
BENCHMARK(BM_RawDetourCrowdWalkingPortCalder)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);

} // namespace
