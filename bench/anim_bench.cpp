// Skeletal animation on the frame loop and the pose bake of a hit test.
// - AnimFrame: 200 bodies of 20 bones, each with an animator (walk and run clips with keys on
//   every bone, some bodies cross-fading at any time) and a skinned renderer; one engine step, which is
//   the animation system's Simulate and the engine's empty step. Budget: 0.5 ms a frame.
// - AnimPoseBake (cold, warm): one pose bake of a 1,440-triangle, 20-bone body with four weights a vertex,
// into a new
//   mesh with the caches flushed (as a shot meets it) and into a reused mesh. Part of a 1 ms budget
//   with the mesh collider's rebuild and one ray cast.
// Run with --benchmark_filter=Anim and read the medians.
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Engine.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;

std::shared_ptr<Skeleton> HumanSkeleton() {
    auto s = std::make_shared<Skeleton>();
    int hips = s->AddBone("Hips", -1, {0, 1, 0});
    int spine = s->AddBone("Spine", hips, {0, 0.12f, 0});
    int spine2 = s->AddBone("Spine2", spine, {0, 0.15f, 0});
    int chest = s->AddBone("Chest", spine2, {0, 0.15f, 0});
    int neck = s->AddBone("Neck", chest, {0, 0.12f, 0});
    s->AddBone("Head", neck, {0, 0.1f, 0});
    for (float side : {-1.0f, 1.0f}) {
        const char* l = side < 0 ? "L" : "R";
        int shoulder = s->AddBone(std::string("Shoulder") + l, chest, {side * 0.08f, 0.08f, 0});
        int upper = s->AddBone(std::string("UpperArm") + l, shoulder, {side * 0.1f, 0, 0});
        int fore = s->AddBone(std::string("ForeArm") + l, upper, {side * 0.28f, 0, 0});
        s->AddBone(std::string("Hand") + l, fore, {side * 0.25f, 0, 0});
        int thigh = s->AddBone(std::string("Thigh") + l, hips, {side * 0.1f, -0.05f, 0});
        int shin = s->AddBone(std::string("Shin") + l, thigh, {0, -0.45f, 0});
        s->AddBone(std::string("Foot") + l, shin, {0, -0.45f, 0.05f});
    }
    return s;
}

// Five keys on every bone and a bobbing root.
std::shared_ptr<AnimationClip> Gait(const Skeleton& skeleton, const char* name, float length, float swing) {
    auto clip = std::make_shared<AnimationClip>();
    clip->Name = name;
    clip->Length = length;
    for (std::size_t b = 0; b < skeleton.Count(); ++b)
        for (int k = 0; k < 5; ++k) {
            const float phase = static_cast<float>(k) / 5.0f;
            const float a = swing * std::sin(phase * 2 * Math::Pi + static_cast<float>(b));
            clip->AddRotationKey(skeleton.Bones()[b].Name, phase * length,
                                 Math::FromEuler(a, a * 0.3f, a * 0.1f));
        }
    for (int k = 0; k < 4; ++k)
        clip->AddRootHeightKey(static_cast<float>(k) * length / 4, 1.0f + 0.03f * static_cast<float>(k % 2));
    return clip;
}

std::shared_ptr<AnimatorController> BodyController(const Skeleton& skeleton) {
    auto c = std::make_shared<AnimatorController>();
    c->AddParameter("Walk", true);
    c->AddParameter("Escape");
    const int walk = c->AddState("walk", Gait(skeleton, "walk", 1.1f, 30));
    const int run = c->AddState("run", Gait(skeleton, "run", 0.7f, 45));
    c->AddTransition(walk, run, {{"Escape", true}}, 0.25f);
    c->AddTransition(run, walk, {{"Escape", false}}, 0.25f);
    return c;
}

// Twelve-sided tubes, four rings a bone, every vertex on four bones (its own, its parent, the root, a
// neighbour): 1,440 triangles.
std::shared_ptr<SkinData> BodySkin(const Skeleton& skeleton) {
    auto skin = std::make_shared<SkinData>();
    skin->BindMesh = std::make_shared<Mesh>();
    skin->InverseBindPoses = skeleton.InverseBindPoses();
    const std::vector<Mat4> bind = skeleton.BindPoses();
    Mesh& m = *skin->BindMesh;
    const int sides = 12, rings = 4;
    for (std::size_t b = 0; b < skeleton.Count(); ++b) {
        const auto first = static_cast<std::uint32_t>(m.Positions.size());
        const int parent = std::max(skeleton.Bones()[b].Parent, 0);
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < sides; ++s) {
                const float a = static_cast<float>(s) / sides * 2 * Math::Pi;
                const Vec3 local(0.05f * std::cos(a), 0.04f * static_cast<float>(r), 0.05f * std::sin(a));
                m.Positions.push_back(Vec3(bind[b] * Vec4(local, 1)));
                m.Normals.push_back({std::cos(a), 0, std::sin(a)});
                m.Colors.push_back({1, 1, 1, 1});
                skin->BoneIndices.push_back({static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(parent),
                                             0, static_cast<std::uint8_t>((b + 1) % skeleton.Count())});
                skin->BoneWeights.push_back({0.6f, 0.25f, 0.1f, 0.05f});
            }
        for (int r = 0; r + 1 < rings; ++r)
            for (int s = 0; s < sides; ++s) {
                const auto i0 = first + static_cast<std::uint32_t>(r * sides + s);
                const auto i1 = first + static_cast<std::uint32_t>(r * sides + (s + 1) % sides);
                m.Indices.insert(m.Indices.end(), {i0, i0 + sides, i1, i1, i0 + sides, i1 + sides});
            }
    }
    return skin;
}

struct Street {
    explicit Street(int bodies) {
        engine.AddSystem<AnimationSystem>();
        skeleton = HumanSkeleton();
        controller = BodyController(*skeleton);
        skin = BodySkin(*skeleton);
        for (int i = 0; i < bodies; ++i) {
            GameObject* body = engine.CreateObject("Body");
            body->SetPosition({static_cast<float>(i % 20), 0, static_cast<float>(i / 20)});
            std::vector<GameObject*> bones = skeleton->Build(body);
            auto* animator = body->AddComponent<Animator>();
            animator->SkeletonData = skeleton;
            animator->Controller = controller;
            auto* renderer = body->AddComponent<SkinnedMeshRenderer>();
            renderer->Skin = skin;
            renderer->Bones.assign(bones.begin(), bones.end());
            animators.push_back(animator);
            renderers.push_back(renderer);
        }
    }
    Engine engine;
    std::shared_ptr<Skeleton> skeleton;
    std::shared_ptr<AnimatorController> controller;
    std::shared_ptr<SkinData> skin;
    std::vector<Animator*> animators;
    std::vector<SkinnedMeshRenderer*> renderers;
};

void AnimFrame(benchmark::State& state) {
    Street street(static_cast<int>(state.range(0)));
    street.engine.StepFrames(30);
    std::size_t frame = 0;
    for (auto _ : state) {
        // Every other frame one more body switches between walking and running: with fades of 15 frames,
        // seven or eight bodies are cross-fading at any time.
        Animator* a = street.animators[(frame * 7) % street.animators.size()];
        if (frame % 2 == 0) a->SetBool("Escape", !a->GetBool("Escape"));
        street.engine.Step(1.0 / 60.0);
        ++frame;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(AnimFrame)->Arg(200)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

// A bake as a shot meets it: caches flushed by other work, into a new mesh. A fixed count of
// iterations: each flush takes milliseconds that the timer does not see.
void AnimPoseBakeCold(benchmark::State& state) {
    Street street(1);
    street.engine.StepFrames(20);
    SkinnedMeshRenderer* renderer = street.renderers[0];
    std::vector<char> flush(32u << 20, 1);
    int sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < flush.size(); i += 64)
            sum += ++flush[i];
        state.ResumeTiming();
        auto mesh = std::make_shared<Mesh>();
        renderer->BakeMesh(*mesh);
        benchmark::DoNotOptimize(mesh->Positions.data());
    }
    benchmark::DoNotOptimize(sum);
    state.counters["triangles"] = static_cast<double>(street.skin->BindMesh->Indices.size() / 3);
}
BENCHMARK(AnimPoseBakeCold)->Iterations(300)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

void AnimPoseBakeWarm(benchmark::State& state) {
    Street street(1);
    street.engine.StepFrames(20);
    SkinnedMeshRenderer* renderer = street.renderers[0];
    Mesh mesh;
    renderer->BakeMesh(mesh);
    for (auto _ : state) {
        renderer->BakeMesh(mesh);
        benchmark::DoNotOptimize(mesh.Positions.data());
    }
}
BENCHMARK(AnimPoseBakeWarm)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace
