// Cost of the frame step itself: behaviours whose OnUpdate does nothing, so what is measured is the
// engine's own walk over them. Budget: 30 ns per behaviour per frame. Then deep hierarchies read every
// frame (chains of 30 bones, still and animated), where the cost is the world transforms.
#include "engine/core/Engine.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

class Idle : public engine::Behaviour {
public:
    void OnUpdate() override {}
};

// Reports the time per behaviour per frame as "per_behaviour" (in seconds, so 4.2n reads 4.2 ns).
void ReportPerBehaviour(benchmark::State& state, int behaviours) {
    state.SetItemsProcessed(state.iterations() * behaviours);
    state.counters["per_behaviour"] = benchmark::Counter(
        behaviours, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FrameStepIdleBehaviours(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Engine e;
    for (int i = 0; i < count; ++i)
        e.CreateObject("idle")->AddComponent<Idle>();
    e.StepFrames(2); // every OnStart done
    if (e.BehaviourCount() != static_cast<size_t>(count)) state.SkipWithError("not every behaviour started");
    for (auto _ : state)
        e.Step(1.0 / 60);
    ReportPerBehaviour(state, count);
}
BENCHMARK(BM_FrameStepIdleBehaviours)->Arg(1000)->Arg(10000)->Arg(100000);

// The same crowd as children of a few hundred parents, with every tenth behaviour disabled and every
// hundredth object inactive: the checks the step makes per behaviour, not just the call.
void BM_FrameStepIdleBehavioursInAHierarchy(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Engine e;
    std::vector<engine::GameObject*> parents;
    for (int i = 0; i < count / 50; ++i)
        parents.push_back(e.CreateObject("group"));
    for (int i = 0; i < count; ++i) {
        engine::GameObject* o = e.CreateObject("idle", parents[static_cast<size_t>(i) % parents.size()]);
        Idle* b = o->AddComponent<Idle>();
        if (i % 10 == 0) b->SetEnabled(false);
        if (i % 100 == 1) o->SetActive(false);
    }
    e.StepFrames(2);
    for (auto _ : state)
        e.Step(1.0 / 60);
    ReportPerBehaviour(state, count);
}
BENCHMARK(BM_FrameStepIdleBehavioursInAHierarchy)->Arg(10000);

class Ticking : public engine::Behaviour {
public:
    void OnCreate() override {
        InvokeRepeating("tick", 0.1f, 0.1f, [this] { ++calls_; });
        StartRoutine(Loop());
    }

private:
    engine::Routine Loop() {
        for (;;) {
            co_await engine::NextFrame();
            co_await engine::WaitSeconds(0.05f);
        }
    }
    int calls_ = 0;
};

// 10,000 idle behaviours plus 100 with a repeating delayed call and a routine each.
void BM_FrameStepWithDelayedCallsAndRoutines(benchmark::State& state) {
    const int count = 10000;
    engine::Engine e;
    for (int i = 0; i < count; ++i)
        e.CreateObject("idle")->AddComponent<Idle>();
    for (int i = 0; i < 100; ++i)
        e.CreateObject("ticking")->AddComponent<Ticking>();
    e.StepFrames(2);
    for (auto _ : state)
        e.Step(1.0 / 60);
    ReportPerBehaviour(state, count + 100);
}
BENCHMARK(BM_FrameStepWithDelayedCallsAndRoutines);

} // namespace

namespace {

// A rig as skeletons and rifle rigs build them: a root and a chain of bones, each the child of the one
// before, a little offset and turned. What reads it every frame is what a bone palette and a muzzle do:
// the world matrix of every bone and the world position of the tip.
constexpr int RigBones = 30;

engine::GameObject* MakeChainRig(engine::Engine& e, std::vector<engine::GameObject*>& bones) {
    engine::GameObject* root = e.CreateObject("rig");
    engine::GameObject* at = root;
    for (int i = 0; i < RigBones; ++i) {
        at = e.CreateObject("bone", at);
        at->SetLocalPosition({0, 0.1f, 0.02f});
        at->SetLocalRotation(engine::Math::AngleAxis(3.0f, {1, 0, 0}));
        bones.push_back(at);
    }
    return root;
}

class RigReader : public engine::Behaviour {
public:
    std::vector<engine::GameObject*> Bones;
    engine::GameObject* Root = nullptr;
    bool Animate = false;
    float Checksum = 0;
    void OnUpdate() override {
        if (Animate) {
            // An animator pose: every bone turns a little, and the body walks.
            const float t = static_cast<float>(engine::Time::GameTime());
            Root->SetLocalPosition({t, 0, 0});
            for (size_t i = 0; i < Bones.size(); ++i)
                Bones[i]->SetLocalRotation(
                    engine::Math::AngleAxis(3.0f + t + static_cast<float>(i), {1, 0, 0}));
        }
        float sum = 0;
        for (engine::GameObject* b : Bones)
            sum += b->LocalToWorld()[3][1];
        sum += Bones.back()->Position().z + Bones.back()->Rotation().w;
        Checksum += sum;
    }
};

// Rigs read every frame; "per_bone" is the frame step's time per bone.
void RunChainRigs(benchmark::State& state, bool animate) {
    const int rigs = static_cast<int>(state.range(0));
    engine::Engine e;
    std::vector<RigReader*> readers;
    for (int r = 0; r < rigs; ++r) {
        std::vector<engine::GameObject*> bones;
        engine::GameObject* root = MakeChainRig(e, bones);
        auto* reader = e.CreateObject("reader")->AddComponent<RigReader>();
        reader->Bones = std::move(bones);
        reader->Root = root;
        reader->Animate = animate;
        readers.push_back(reader);
    }
    e.StepFrames(2);
    for (auto _ : state)
        e.Step(1.0 / 60);
    float checksum = 0;
    for (RigReader* r : readers)
        checksum += r->Checksum;
    benchmark::DoNotOptimize(checksum);
    state.counters["per_bone"] = benchmark::Counter(
        rigs * RigBones, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A still pose (a rifle rig at rest, a body standing): nothing changes between frames.
void BM_FrameStepReadingStillChainRigs(benchmark::State& state) {
    RunChainRigs(state, false);
}
BENCHMARK(BM_FrameStepReadingStillChainRigs)->Arg(20);

// A moving pose: every bone's local rotation and the root change each frame before the rig is read.
void BM_FrameStepReadingAnimatedChainRigs(benchmark::State& state) {
    RunChainRigs(state, true);
}
BENCHMARK(BM_FrameStepReadingAnimatedChainRigs)->Arg(20);

} // namespace
