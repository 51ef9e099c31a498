// The human body on the frame loop and in a shot.
// - BodyFrame: 200 bodies walking, running or standing (some cross-fading), each moved along the
//   street by hand, a camera choosing their near or far meshes; one engine step (the bodies' detail
//   choice, their animators and bone palettes). Budget: 0.5 ms a frame for animators and palettes.
// - BodyShot (cold, warm): one body's pose baked into a new mesh, its exact collider fed that mesh and
//   one ray cast on Shootable; cold with the caches flushed, as a shot meets it. Budget: 1 ms.
// - BodyKitBuild: making the meshes, clips and controller bodies share (once, at the first body).
// - BodyFrameWalkingPortCalder: the logic frame of 200 of the play scene's own citizen bodies walking
//   Port Calder (headless: agents, their behaviours, animators and palettes), beside
//   BodyRawCrowdAndPosesPortCalder: Detour's crowd alone doing the same walks plus the same 200
//   skeletons' clips sampled and skin matrices computed in plain arrays. Budget: 1.3 x.
// Run with --benchmark_filter=Body and read the medians.
#include "bench/PortCalderBench.h"
#include "content/bodies/Body.h"
#include "content/bodies/BodyModel.h"
#include "content/play/PlayTemplates.h"
#include "content/streets/Streets.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/physics/CollisionWorld.h"
#include "game/gameplay/Citizen.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>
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

constexpr double Frame = 1.0 / 60.0;
constexpr int Walkers = 200;

void BodyFrameWalkingPortCalder(benchmark::State& state) {
    bench_port_calder::Street street = bench_port_calder::MakeStreet(Walkers);
    if (!street.Ok) {
        state.SkipWithError("Port Calder did not build");
        return;
    }
    std::mt19937 random(7);
    engine::Engine& e = *street.Engine;
    bench_port_calder::AddWalkingCitizens(street, Walkers, random);
    e.Advance(2.0, Frame); // paths planned, the crowd under way, every animator in its gait
    if (street.Nav->ActiveAgentCount() != Walkers) state.SkipWithError("not every body joined the crowd");
    for (auto _ : state)
        e.Step(Frame);
    state.counters["skins"] = static_cast<double>(street.Anim->Skins().size());
}
BENCHMARK(BodyFrameWalkingPortCalder)->Unit(benchmark::kMicrosecond);

// One skeleton's pose and skin matrices in plain arrays: what the engine's animator and two drawn
// renderers of a body compute, without scene objects.
class RawPose {
public:
    RawPose(const engine::Skeleton& skeleton, const engine::AnimationClip& clip, const BodyKit& kit)
        : skeleton_(skeleton), clip_(clip), clothes_(kit.NearClothes->InverseBindPoses),
          flesh_(kit.NearFlesh({})->InverseBindPoses) {
        const auto& bones = skeleton.Bones();
        for (std::size_t b = 0; b < bones.size(); ++b) {
            int track = -1;
            for (std::size_t t = 0; t < clip.Tracks.size(); ++t)
                if (clip.Tracks[t].BoneName.empty() ? clip.Tracks[t].BoneIndex == static_cast<int>(b)
                                                    : clip.Tracks[t].BoneName == bones[b].Name)
                    track = static_cast<int>(t);
            tracks_.push_back(track);
        }
        model_.resize(bones.size());
        clothesPalette_.resize(clothes_.size());
        fleshPalette_.resize(flesh_.size());
    }
    void Step(float dt, const engine::Mat4& world) {
        time_ += dt;
        const float t = clip_.LocalTime(time_);
        const auto& bones = skeleton_.Bones();
        for (std::size_t b = 0; b < bones.size(); ++b) {
            const int track = tracks_[b];
            const engine::Quat q =
                track >= 0 ? clip_.SampleRotation(clip_.Tracks[static_cast<std::size_t>(track)], t)
                           : bones[b].LocalRotation;
            Vec3 p = bones[b].LocalPosition;
            if (b == 0) p.y = clip_.SampleRootHeight(t, p.y);
            engine::Mat4 local = glm::mat4_cast(q);
            local[3] = engine::Vec4(p, 1);
            model_[b] = bones[b].Parent < 0 ? world * local
                                            : model_[static_cast<std::size_t>(bones[b].Parent)] * local;
        }
        for (std::size_t i = 0; i < clothesPalette_.size() && i < model_.size(); ++i)
            clothesPalette_[i] = model_[i] * clothes_[i];
        for (std::size_t i = 0; i < fleshPalette_.size() && i < model_.size(); ++i)
            fleshPalette_[i] = model_[i] * flesh_[i];
        benchmark::DoNotOptimize(clothesPalette_.data());
        benchmark::DoNotOptimize(fleshPalette_.data());
    }

private:
    const engine::Skeleton& skeleton_;
    const engine::AnimationClip& clip_;
    const std::vector<engine::Mat4>& clothes_;
    const std::vector<engine::Mat4>& flesh_;
    std::vector<int> tracks_;
    std::vector<engine::Mat4> model_, clothesPalette_, fleshPalette_;
    float time_ = 0;
};

void BodyRawCrowdAndPosesPortCalder(benchmark::State& state) {
    bench_port_calder::Street street = bench_port_calder::MakeStreet(Walkers);
    if (!street.Ok) {
        state.SkipWithError("Port Calder did not build");
        return;
    }
    bench_port_calder::RawCrowd crowd(bench_port_calder::MeshBytes(street), Walkers,
                                      street.Nav->Settings().AgentRadius);
    const BodyKit& kit = Kit();
    const auto walkClip = kit.Clip("Walk"), runClip = kit.Clip("Run");
    if (!crowd.Ok() || !walkClip || !runClip) {
        state.SkipWithError("no raw crowd or no gait clips");
        return;
    }
    std::vector<RawPose> poses;
    poses.reserve(Walkers);
    for (int i = 0; i < Walkers; ++i) {
        const bool runs = i % 4 == 0;
        if (!crowd.Add(street.Points[static_cast<std::size_t>(i)], runs ? 3.6f : 1.5f))
            state.SkipWithError("not every agent joined the crowd");
        poses.emplace_back(*kit.SkeletonData, runs ? *runClip : *walkClip, kit);
    }
    std::mt19937 random(7);
    const auto dt = static_cast<float>(Frame);
    for (int i = 0; i < 120; ++i)
        crowd.Step(dt, street.Points, random);
    for (auto _ : state) {
        crowd.Step(dt, street.Points, random);
        for (int i = 0; i < Walkers; ++i) {
            const float* at = crowd.Position(i);
            poses[static_cast<std::size_t>(i)].Step(
                dt, glm::translate(engine::Mat4(1.0f), Vec3(at[0], at[1], at[2])));
        }
    }
}
BENCHMARK(BodyRawCrowdAndPosesPortCalder)->Unit(benchmark::kMicrosecond);

} // namespace
