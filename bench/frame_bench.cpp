// Cost of the frame step itself: behaviours whose OnUpdate does nothing, so what is measured is the
// engine's own walk over them. Budget: 30 ns per behaviour per frame.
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
