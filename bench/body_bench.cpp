// The human body on the frame loop and in a shot.
// - BodyFrame: 200 bodies walking, running or standing (some cross-fading), each moved along the
//   street by hand, a camera choosing their near or far meshes; one engine step (the bodies' detail
//   choice, their animators and bone palettes). Budget: 0.5 ms a frame for animators and palettes.
// - BodyShot (cold, warm): one body's pose baked into a new mesh, its exact collider fed that mesh and
//   one ray cast on Shootable; cold with the caches flushed, as a shot meets it. Budget: 1 ms.
// - BodyKitBuild: making the meshes, clips and controller bodies share (once, at the first body).
// Run with --benchmark_filter=Body and read the medians.
#include "content/bodies/Body.h"
#include "content/bodies/BodyModel.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/physics/CollisionWorld.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using namespace content::bodies;
using engine::Vec3;

void FlushCaches() {
    static std::vector<char> junk(32u << 20);
    for (std::size_t i = 0; i < junk.size(); i += 64)
        junk[i] = static_cast<char>(junk[i] + 1);
    benchmark::DoNotOptimize(junk.data());
}

void BodyFrame(benchmark::State& state) {
    engine::Engine engine;
    engine.AddSystem<engine::AnimationSystem>();
    engine::GameObject* cam = engine.CreateObject("camera");
    cam->Tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    std::vector<engine::GameObject*> bodies;
    for (int i = 0; i < 200; ++i) {
        engine::GameObject* b = MakeBody(engine, {i, i * 3, i, nullptr});
        b->SetPosition({static_cast<float>(i % 10) * 2 - 10, 0, 10.0f + static_cast<float>(i / 10) * 4});
        auto* a = b->GetComponent<BodyDetail>()->AnimatorC;
        a->SetBool(i % 3 == 1 ? "Escape" : "Walk", i % 5 != 0);
        bodies.push_back(b);
        engine.Step(1.0 / 60.0);
    }
    engine.StepFrames(30);
    int frame = 0;
    for (auto _ : state) {
        // Every frame a few bodies change what they do, so cross-fades are always under way.
        auto* a = bodies[static_cast<std::size_t>(frame % 200)]->GetComponent<BodyDetail>()->AnimatorC;
        a->SetBool("Escape", !a->GetBool("Escape"));
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            Vec3 p = bodies[i]->Position();
            p.z += 0.025f;
            bodies[i]->SetPosition(p);
        }
        engine.Step(1.0 / 60.0);
        ++frame;
    }
}
BENCHMARK(BodyFrame)->Unit(benchmark::kMicrosecond);

void BodyShot(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    engine::Engine engine;
    engine.AddSystem<engine::AnimationSystem>();
    auto* world = engine.AddSystem<engine::CollisionWorld>();
    engine::GameObject* body = MakeBody(engine, {}, nullptr);
    auto* detail = body->GetComponent<BodyDetail>();
    detail->AnimatorC->SetBool("Walk", true);
    engine.StepFrames(40);
    detail->Exact->Enabled = true;
    engine::RaycastHit hit;
    const std::uint32_t mask = engine::Layers::Bit(engine::Layers::Shootable);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            FlushCaches();
            state.ResumeTiming();
        }
        auto mesh = detail->UpdateExactCollider();
        benchmark::DoNotOptimize(world->Raycast({0, 1.3f, -10}, {0, 0, 1}, hit, 100, mask));
        benchmark::DoNotOptimize(mesh.get());
    }
}
BENCHMARK(BodyShot)->Arg(1)->Arg(0)->ArgName("cold")->Unit(benchmark::kMicrosecond);

// The first shot at a body: its exact collider has never had a mesh, so the tree is built, not refitted.
void BodyFirstShot(benchmark::State& state) {
    engine::Engine engine;
    engine.AddSystem<engine::AnimationSystem>();
    auto* world = engine.AddSystem<engine::CollisionWorld>();
    engine::RaycastHit hit;
    const std::uint32_t mask = engine::Layers::Bit(engine::Layers::Shootable);
    engine::GameObject* last = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        if (last) engine.Destroy(last);
        last = MakeBody(engine, {}, nullptr);
        last->GetComponent<BodyDetail>()->AnimatorC->SetBool("Walk", true);
        engine.StepFrames(3);
        auto* detail = last->GetComponent<BodyDetail>();
        detail->Exact->Enabled = true;
        FlushCaches();
        state.ResumeTiming();
        auto mesh = detail->UpdateExactCollider();
        benchmark::DoNotOptimize(world->Raycast({0, 1.3f, -10}, {0, 0, 1}, hit, 100, mask));
    }
}
BENCHMARK(BodyFirstShot)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BodyKitBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto skeleton = BuildSkeleton();
        auto clips = BuildClips(*skeleton);
        benchmark::DoNotOptimize(BuildController(clips).get());
        for (bool far : {false, true}) {
            benchmark::DoNotOptimize(BuildClothes(*skeleton, far).Skin.BindMesh.get());
            benchmark::DoNotOptimize(BuildFlesh(*skeleton, far).Skin.BindMesh.get());
        }
    }
}
BENCHMARK(BodyKitBuild)->Unit(benchmark::kMicrosecond);

} // namespace
