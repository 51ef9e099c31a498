// Ray casts of a shot. Budgets: a coarse RaycastAll through a crowd of 200 capsules <= 50 us; one exact
// hit test of a body (its pose copied into a new mesh of about 1,500 triangles, the mesh collider fed
// it, one ray cast) <= 1 ms. Run with --benchmark_repetitions=5 for medians. A shot comes after frames
// of other work, so each case is also measured with the caches emptied first ("Cold"), and, for the
// crowd, after a frame that read every object's transform (as drawing them does) but nothing else. The
// crowd's shot is also measured in Port Calder itself, through the play scene's walking bodies.
#include "bench/PortCalderBench.h"
#include "content/streets/Streets.h"
#include "engine/core/Engine.h"
#include "engine/geometry/Mesh.h"
#include "engine/physics/Physics.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using engine::Vec3;

// Pushes a few dozen megabytes through the caches, as the frames between two shots do.
void EvictCaches() {
    static std::vector<std::uint8_t> junk(64u << 20);
    for (size_t i = 0; i < junk.size(); i += 64)
        junk[i] = std::uint8_t(junk[i] + 1);
    benchmark::ClobberMemory();
}

// 200 bodies on a street 12 units wide and 120 long, in a fixed scatter.
std::vector<engine::GameObject*> MakeCrowd(engine::Engine& e) {
    std::vector<engine::GameObject*> crowd;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 200; ++i) {
        engine::GameObject* o = e.CreateObject("citizen");
        o->Tag = "Citizen";
        o->Layer = engine::Layers::PossibleTarget;
        o->SetPosition({next() * 12 - 6, 0, next() * 120});
        o->SetEulerAngles({0, next() * 360, 0});
        auto* c = o->AddComponent<engine::CapsuleCollider>();
        c->Center = {0, 0.9f, 0};
        c->Radius = 0.35f;
        c->Height = 1.8f;
        crowd.push_back(o);
    }
    return crowd;
}

// A shot at chest height down the length of the street, through every body near its middle line
// (a dozen or so: the worst case; a sniper's shot from a roof meets one or two).
enum class Caches {
    Warm,      // shot after shot
    FrameWarm, // after a frame that touched everything else, but drew the crowd (read its transforms)
    Cold,      // after everything was pushed out of every cache
};

// The street around the crowd, as a level has it: 300 boxes (fronts, kerbs, lamps) on Default, and on
// each body a child holding its exact mesh collider on Shootable, disabled outside a hit test. The
// coarse shot skips both, but still looks at each.
void Furnish(engine::Engine& e, const std::vector<engine::GameObject*>& crowd) {
    for (int i = 0; i < 300; ++i) {
        engine::GameObject* o = e.CreateObject("street");
        o->SetPosition({i % 2 ? -9.0f : 9.0f, 2, float(i) * 0.5f});
        o->AddComponent<engine::BoxCollider>()->Size = {2, 4, 0.5f};
    }
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->Positions = {{-0.2f, 0, 0}, {-0.2f, 1.8f, 0}, {0.2f, 1.8f, 0}, {0.2f, 0, 0}};
    mesh->Indices = {0, 1, 2, 0, 2, 3};
    for (engine::GameObject* body : crowd) {
        engine::GameObject* exact = e.CreateObject("exact", body);
        exact->Layer = engine::Layers::Shootable;
        auto* c = exact->AddComponent<engine::MeshCollider>();
        c->SetMesh(mesh);
        c->Enabled = false;
    }
}

void CoarseShot(benchmark::State& state, bool walking, Caches caches = Caches::Warm, bool furnished = false) {
    engine::Engine e;
    e.AddSystem<engine::CollisionWorld>();
    std::vector<engine::GameObject*> crowd = MakeCrowd(e);
    if (furnished) Furnish(e, crowd);
    const std::uint32_t mask = engine::Layers::GetMask("PossibleTarget");
    const Vec3 muzzle{0.1f, 1.3f, -30};
    const Vec3 dir = glm::normalize(Vec3(-0.1f, 1.2f, 150) - muzzle);
    std::vector<engine::RaycastHit> hits;
    engine::Physics::RaycastAll(muzzle, dir, hits, 100000, mask);
    size_t total = 0;
    int frame = 0;
    for (auto _ : state) {
        if (walking || caches != Caches::Warm) {
            // Every body took a step since the last shot: each is brought up to date by the query.
            state.PauseTiming();
            float step = (++frame % 2 ? 1.0f : -1.0f) * 0.025f;
            if (walking)
                for (engine::GameObject* o : crowd)
                    o->Translate({0, 0, step});
            if (caches != Caches::Warm) EvictCaches();
            if (caches == Caches::FrameWarm)
                for (auto& o : e.Objects())
                    benchmark::DoNotOptimize(o->LocalToWorld());
            state.ResumeTiming();
        }
        total += engine::Physics::RaycastAll(muzzle, dir, hits, 100000, mask);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = benchmark::Counter(double(total) / double(state.iterations()));
}

void BM_CoarseRaycastAllThroughACrowdOf200(benchmark::State& state) {
    CoarseShot(state, false);
}
BENCHMARK(BM_CoarseRaycastAllThroughACrowdOf200)->Unit(benchmark::kMicrosecond);

void BM_CoarseRaycastAllThroughAWalkingCrowdOf200(benchmark::State& state) {
    CoarseShot(state, true);
}
BENCHMARK(BM_CoarseRaycastAllThroughAWalkingCrowdOf200)->Unit(benchmark::kMicrosecond);

void BM_CoarseRaycastAllThroughAStillCrowdOf200Cold(benchmark::State& state) {
    CoarseShot(state, false, Caches::Cold);
}
BENCHMARK(BM_CoarseRaycastAllThroughAStillCrowdOf200Cold)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_CoarseRaycastAllThroughAWalkingCrowdOf200AfterAFrame(benchmark::State& state) {
    CoarseShot(state, true, Caches::FrameWarm);
}
BENCHMARK(BM_CoarseRaycastAllThroughAWalkingCrowdOf200AfterAFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

void BM_CoarseRaycastAllThroughAWalkingCrowdOf200InAStreet(benchmark::State& state) {
    CoarseShot(state, true, Caches::Warm, true);
}
BENCHMARK(BM_CoarseRaycastAllThroughAWalkingCrowdOf200InAStreet)->Unit(benchmark::kMicrosecond);

void BM_CoarseRaycastAllThroughAWalkingCrowdOf200InAStreetAfterAFrame(benchmark::State& state) {
    CoarseShot(state, true, Caches::FrameWarm, true);
}
BENCHMARK(BM_CoarseRaycastAllThroughAWalkingCrowdOf200InAStreetAfterAFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

void BM_CoarseRaycastAllThroughAWalkingCrowdOf200Cold(benchmark::State& state) {
    CoarseShot(state, true, Caches::Cold);
}
BENCHMARK(BM_CoarseRaycastAllThroughAWalkingCrowdOf200Cold)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The shot as the game meets it: Port Calder's own street and colliders, 200 of the play scene's citizen
// bodies walking it (their crowd, animators and palettes stepping a frame between shots), the coarse
// RaycastAll on PossibleTarget from the shooting position at the chest of one body after another, with
// the caches emptied after that frame. Budget: 50 us.
void BM_CoarseRaycastAllThroughAWalkingCrowdOf200InPortCalderCold(benchmark::State& state) {
    bench_port_calder::Street street = bench_port_calder::MakeStreet(200);
    if (!street.Ok) {
        state.SkipWithError("Port Calder did not build");
        return;
    }
    std::mt19937 random(7);
    const std::vector<engine::GameObject*> bodies =
        bench_port_calder::AddWalkingCitizens(street, 200, random);
    street.Engine->Advance(2.0, 1.0 / 60.0);
    const std::uint32_t mask = engine::Layers::GetMask("PossibleTarget");
    const Vec3 muzzle = content::streets::port_calder::PlayerPos;
    std::vector<engine::RaycastHit> hits;
    size_t total = 0, aimed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        street.Engine->Step(1.0 / 60.0);
        const Vec3 chest = bodies[aimed++ % bodies.size()]->Position() + Vec3(0, 1.3f, 0);
        EvictCaches();
        state.ResumeTiming();
        total += engine::Physics::RaycastAll(muzzle, glm::normalize(chest - muzzle), hits, 100000, mask);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = benchmark::Counter(double(total) / double(state.iterations()));
}
BENCHMARK(BM_CoarseRaycastAllThroughAWalkingCrowdOf200InPortCalderCold)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

// A closed body-like mesh 1.8 units tall: rings of a stretched sphere, 26 bands of 30 quads less the
// poles' degenerate halves, 1,500 triangles.
std::shared_ptr<engine::Mesh> BodyMesh() {
    auto mesh = std::make_shared<engine::Mesh>();
    const int rings = 26, segments = 30;
    for (int r = 0; r <= rings; ++r) {
        float v = float(r) / rings;
        float phi = v * engine::Math::Pi;
        for (int s = 0; s < segments; ++s) {
            float theta = float(s) / segments * 2 * engine::Math::Pi;
            float radius = std::sin(phi) * (0.25f + 0.05f * std::sin(6 * phi));
            mesh->Positions.push_back(
                {radius * std::cos(theta), 0.9f - 0.9f * std::cos(phi), radius * std::sin(theta) * 0.7f});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            auto a = std::uint32_t(r * segments + s), b = std::uint32_t(r * segments + (s + 1) % segments);
            auto c = a + segments, d = b + segments;
            if (r > 0) mesh->Indices.insert(mesh->Indices.end(), {a, c, b});
            if (r < rings - 1) mesh->Indices.insert(mesh->Indices.end(), {b, c, d});
        }
    return mesh;
}

enum class Feed {
    FirstShot, // the body's first hit test: its tree is built from nothing
    ShotAgain, // a new pose of a body hit before: the same triangles, so the tree is refitted
    InPlace,   // the pose baked into the same mesh, marked changed
};

// The exact stage of a shot for one body: "bake" (a plain copy of the posed vertices, the stand-in for
// the skinned bake) into a new mesh, the collider set to none and then to it, one ray cast.
void ExactShot(benchmark::State& state, Feed feed, bool cold) {
    engine::Engine e;
    e.AddSystem<engine::CollisionWorld>();
    std::shared_ptr<engine::Mesh> pose = BodyMesh();
    // The same triangles listed from the other end: a mesh the collider has not seen, for FirstShot.
    std::vector<std::uint32_t> reversed(pose->Indices.rbegin(), pose->Indices.rend());
    engine::GameObject* body = e.CreateObject("body");
    body->SetPosition({0, 0, 40});
    engine::GameObject* exact = e.CreateObject("exact", body);
    exact->Layer = engine::Layers::Shootable;
    auto* collider = exact->AddComponent<engine::MeshCollider>();
    auto baked = std::make_shared<engine::Mesh>(*pose);
    collider->SetMesh(baked);
    const std::uint32_t mask = engine::Layers::GetMask("Shootable");
    const Vec3 muzzle{0, 20, -30};
    const Vec3 dir = glm::normalize(Vec3(0, 1.2f, 40) - muzzle);
    engine::RaycastHit hit;
    engine::Physics::Raycast(muzzle, dir, hit, 100000, mask);
    int hits = 0, frame = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            EvictCaches();
            state.ResumeTiming();
        }
        ++frame;
        float sway = (frame % 2 ? 1.0f : -1.0f) * 0.01f;
        if (feed == Feed::InPlace) {
            for (size_t i = 0; i < pose->Positions.size(); ++i)
                baked->Positions[i] = pose->Positions[i] + Vec3(sway * pose->Positions[i].y, 0, 0);
            collider->MarkMeshChanged();
        } else {
            auto mesh = std::make_shared<engine::Mesh>();
            mesh->Positions.resize(pose->Positions.size());
            for (size_t i = 0; i < pose->Positions.size(); ++i)
                mesh->Positions[i] = pose->Positions[i] + Vec3(sway * pose->Positions[i].y, 0, 0);
            mesh->Indices = feed == Feed::FirstShot && frame % 2 ? reversed : pose->Indices;
            collider->SetMesh(nullptr);
            collider->SetMesh(std::move(mesh));
        }
        hits += engine::Physics::Raycast(muzzle, dir, hit, 100000, mask);
    }
    if (hits != int(state.iterations())) state.SkipWithError("the exact ray missed the body");
    state.counters["triangles"] = double(pose->Indices.size() / 3);
}

void BM_ExactHitTestFirstShotAtABody(benchmark::State& state) {
    ExactShot(state, Feed::FirstShot, false);
}
BENCHMARK(BM_ExactHitTestFirstShotAtABody)->Unit(benchmark::kMicrosecond);

void BM_ExactHitTestFirstShotAtABodyCold(benchmark::State& state) {
    ExactShot(state, Feed::FirstShot, true);
}
BENCHMARK(BM_ExactHitTestFirstShotAtABodyCold)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_ExactHitTestBodyShotAgain(benchmark::State& state) {
    ExactShot(state, Feed::ShotAgain, false);
}
BENCHMARK(BM_ExactHitTestBodyShotAgain)->Unit(benchmark::kMicrosecond);

void BM_ExactHitTestBodyShotAgainCold(benchmark::State& state) {
    ExactShot(state, Feed::ShotAgain, true);
}
BENCHMARK(BM_ExactHitTestBodyShotAgainCold)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_ExactHitTestPoseBakedInPlace(benchmark::State& state) {
    ExactShot(state, Feed::InPlace, false);
}
BENCHMARK(BM_ExactHitTestPoseBakedInPlace)->Unit(benchmark::kMicrosecond);

} // namespace
