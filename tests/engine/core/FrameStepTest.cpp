// The order of the parts of one frame step, and the clocks it advances.
#include "EngineTestSupport.h"
#include "engine/input/Input.h"

#include <cmath>
#include <gmock/gmock.h>
#include <ostream>

namespace engine::testing_core {
namespace {

using ::testing::ElementsAre;

// Checks the order in which one engine step runs its parts, and how the step moves the clocks.
// Probes, a system and a renderer add lines to one shared journal, and a test steps the engine and
// compares the lines with the expected sequence. Lines from the setup land in the same journal, so
// the ordering test clears it just before the step it examines. The clock tests need no journal:
// they set a time scale, step a number of frames and read the engine's time.
class FrameStep : public EngineTest {};

// The note is written on resuming, so it marks where in a step waiting routines are continued. The
// coroutine holds a reference to the probe, which must still exist at that point.
Routine NoteAfterOneFrame(Probe& p) {
    co_await NextFrame();
    p.Note("routine");
}

// Notes each call of its hooks.
class SystemProbe : public EngineSystem {
public:
    explicit SystemProbe(Journal& journal) : journal_(journal) {}
    void AfterInput(Engine&) override { journal_.Add("system:after input"); }
    void Simulate(Engine&) override { journal_.Add("system:simulate"); }
    void BeforeRender(Engine&) override { journal_.Add("system:before render"); }

private:
    Journal& journal_;
};

TEST_F(FrameStep, RunsInputStartsUpdatesDelayedCallsRoutinesSystemsDestructionSceneLoadThenRender) {
    // The builder of "New" notes its own run and then makes a probe, so the load shows up as two
    // neighbouring lines, "scene built" and "new:Create".
    engine_.SetBuildList({{0, "Old", {}}, {1, "New", [&](Engine&) {
                                               journal_.Add("scene built");
                                               MakeProbe("new");
                                           }}});
    engine_.LoadSceneNow(0);
    RenderProbe renderer(journal_);
    engine_.SetRenderer(&renderer);
    engine_.AddSystem<SystemProbe>(journal_);

    // "old" goes with its scene; "doomed" is kept through loads but destroyed by hand, and is younger
    // than "old", so its OnDestroy coming first shows that destruction runs before the scene load.
    MakeProbe("old");
    Probe* keeper = MakeProbe("keeper");
    engine_.DontDestroyOnLoad(keeper->Object());
    Probe* doomed = MakeProbe("doomed");
    engine_.DontDestroyOnLoad(doomed->Object());
    // Gets the first Start of these three probes out of the way, so that in the examined step only
    // the starter still has one due.
    engine_.Step(Frame);

    Probe* starter = MakeProbe("starter");
    engine_.DontDestroyOnLoad(starter->Object());
    starter->OnStartDo = [&](Probe& self) {
        // The key event is queued before the step, so seeing it here proves that input is
        // processed ahead of the starts.
        self.Note(engine_.Input().GetKeyDown(Key::Back) ? "back down" : "no input yet");
    };
    // The keeper is older than the doomed probe and updates first, so the mark is already set when
    // the doomed one's turn comes and it gets no update. Clearing the hook keeps the second step
    // from asking for another load.
    keeper->OnUpdateDo = [&](Probe& self) {
        engine_.Destroy(doomed->Object());
        engine_.LoadScene("New");
        self.OnUpdateDo = nullptr;
    };
    // A delay of 0 does not mean at once: the journal is cleared after this call, yet the line
    // appears, behind the updates of the next step.
    keeper->Invoke("delayed", 0, [&] { journal_.Add("delayed call"); });
    keeper->StartRoutine(NoteAfterOneFrame(*keeper));
    engine_.Input().Queue({RawInputEvent::Type::KeyDown, 0, {}, Key::Back});
    journal_.Clear();

    EXPECT_FALSE(engine_.Step(Frame)) << "a step that builds a scene draws no frame";
    EXPECT_THAT(journal_.Lines(),
                ElementsAre("system:after input",                            // 1
                            "starter:Start", "starter:back down",            // 2
                            "old:Update", "keeper:Update", "starter:Update", // 3 (doomed is marked)
                            "delayed call",                                  // 4
                            "keeper:routine",                                // 5
                            "system:simulate",                               // 6
                            "doomed:Destroy",                                // 7
                            "old:Destroy", "scene built", "new:Create",      // 8
                            "system:before render"));                        // 9, not drawn yet
    EXPECT_EQ(engine_.ActiveSceneName(), "New");

    journal_.Clear();
    // The scene built by the last step is now drawn. Its probe gets its Start first and, being the
    // youngest, its update last; the starter's Start is not repeated.
    EXPECT_TRUE(engine_.Step(Frame));
    EXPECT_THAT(journal_.Lines(),
                ElementsAre("system:after input", "new:Start", "keeper:Update", "starter:Update",
                            "new:Update", "system:simulate", "system:before render", "render"));
}

// A stand-in for a navigation system: moves every mover towards its target at 1 unit a second.
class Mover : public Behaviour {
public:
    Vec3 Target{0, 0, 0};
};
class MoverSystem : public EngineSystem {
public:
    void Simulate(Engine& engine) override {
        for (auto& o : engine.Objects())
            if (Mover* m = o->GetComponent<Mover>(); m && !m->IsDestroying()) {
                Vec3 to = m->Target - o->Position();
                float step = engine.Time().DeltaTime;
                // Landing on the target when it is within one step avoids overshooting, and also
                // keeps normalize away from a zero vector. With 0.1 left and a step of 0.25 the
                // mover goes straight to the target.
                o->SetPosition(glm::length(to) <= step ? m->Target
                                                       : o->Position() + glm::normalize(to) * step);
            }
    }
};

// Whether the camera is older or younger than the body it follows, in OnUpdate it sees where the
// simulation put the body at the end of the previous step, and what the frame step's behaviours asked
// for (here from a delayed call) is simulated in the same step.
TEST_F(FrameStep, SimulationRunsAfterBehavioursSoAFollowerNeverLagsWhateverItsCreationOrder) {
    engine_.AddSystem<MoverSystem>();
    Probe* olderCamera = MakeProbe("olderCamera");
    Mover* body = engine_.CreateObject("body")->AddComponent<Mover>();
    Probe* youngerCamera = MakeProbe("youngerCamera");
    std::vector<float> bodyAtRender;
    RenderProbe renderer(journal_);
    renderer.OnRender = [&](Engine&) { bodyAtRender.push_back(body->Object()->Position().x); };
    engine_.SetRenderer(&renderer);
    for (Probe* camera : {olderCamera, youngerCamera})
        camera->OnUpdateDo = [body](Probe& self) { self.Object()->SetPosition(body->Object()->Position()); };
    body->Invoke("go", 0, [body] { body->Target = Vec3(10, 0, 0); });

    const double step = 0.25;
    // At 1 unit a second the body stands at 0.25, 0.5 and 0.75 after the three simulations. The
    // cameras' third update runs before the third simulation, so both copy 0.5, while the
    // renderer, coming later, already sees 0.75.
    engine_.StepFrames(3, step);
    EXPECT_FLOAT_EQ(body->Object()->Position().x, 0.75f); // moving from the first step on
    EXPECT_FLOAT_EQ(olderCamera->Object()->Position().x, 0.5f);
    EXPECT_FLOAT_EQ(youngerCamera->Object()->Position().x, 0.5f);
    EXPECT_EQ(bodyAtRender, (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

TEST_F(FrameStep, WithoutARendererTheStepStillRuns) {
    Probe* p = MakeProbe("p");
    // The return value tells whether a frame was drawn, not whether the step ran: the updates and
    // the frame number below still advance.
    EXPECT_FALSE(engine_.Step(Frame)) << "nothing drawn";
    engine_.StepFrames(2);
    EXPECT_EQ(p->Updates, 3);
    EXPECT_EQ(engine_.Time().Frame, 3u);
}

// ---------------------------------------------------------------------------------------------------------
// Clocks

struct ClockCase {
    const char* Name;
    double RealDelta;
    float Scale;
    // The two expected values of one frame: this one after the cap and the scale, the next after
    // the cap alone.
    float DeltaTime;
    float UnscaledDeltaTime;
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.Name; }
};

class Clocks : public EngineTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(Clocks, FrameTimeIsTheCappedRealTimeTimesTheScale) {
    const ClockCase& c = GetParam();
    engine_.SetTimeScale(c.Scale);
    engine_.StepFrames(4, c.RealDelta);
    EXPECT_FLOAT_EQ(engine_.Time().DeltaTime, c.DeltaTime);
    EXPECT_FLOAT_EQ(engine_.Time().UnscaledDeltaTime, c.UnscaledDeltaTime);
    EXPECT_NEAR(engine_.Time().GameTime, 4.0 * c.DeltaTime, 1e-6);
    EXPECT_EQ(engine_.Time().Frame, 4u);
}

// The cap comes before the scale. A stall of 2 s is cut to 1/3 s and at half speed gives 1/6 s;
// scaling first would give 1 s and then a capped 1/3 s.
INSTANTIATE_TEST_SUITE_P(Cases, Clocks,
                         ::testing::Values(ClockCase{"Normal", 1.0 / 60, 1, 1.0f / 60, 1.0f / 60},
                                           ClockCase{"HalfSpeed", 1.0 / 60, 0.5f, 0.5f / 60, 1.0f / 60},
                                           ClockCase{"DoubleSpeed", 0.1, 2, 0.2f, 0.1f},
                                           ClockCase{"Frozen", 1.0 / 60, 0, 0, 1.0f / 60},
                                           ClockCase{"StallIsCapped", 2.0, 1, 1.0f / 3, 1.0f / 3},
                                           ClockCase{"StallIsCappedBeforeScaling", 2.0, 0.5f, 1.0f / 6,
                                                     1.0f / 3},
                                           ClockCase{"NegativeCountsAsNothing", -1.0, 1, 0, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FrameStep, GameTimeSumsScaledFrameTimesWhileRealTimeIgnoresTheScale) {
    engine_.StepFrames(30); // 0.5 s at scale 1
    engine_.SetTimeScale(0.5f);
    engine_.StepFrames(60); // 1 s real, 0.5 s game
    engine_.SetTimeScale(0);
    engine_.StepFrames(60); // 1 s real, nothing in game
    EXPECT_NEAR(engine_.Time().GameTime, 1.0, 1e-4);
    EXPECT_NEAR(engine_.Time().RealTime, 2.5, 1e-9);
    // Frozen frames still count: 30 + 60 + 60 = 150.
    EXPECT_EQ(engine_.Time().Frame, 150u);
}

TEST_F(FrameStep, ANegativeTimeScaleIsClampedToZero) {
    engine_.SetTimeScale(-2);
    // The clamp happens when the scale is set, so the stored value already reads 0 before a frame
    // is stepped.
    EXPECT_EQ(engine_.Time().Scale, 0);
    engine_.StepFrames(5);
    EXPECT_EQ(engine_.Time().GameTime, 0);
}

TEST_F(FrameStep, AdvanceStepsWholeFixedFrames) {
    engine_.Advance(1.0);
    EXPECT_EQ(engine_.Time().Frame, 60u);
    // The second argument is the length of a frame: 0.1 s in frames of 0.05 s adds 2 to the 60
    // frames of the first call.
    engine_.Advance(0.1, 0.05);
    EXPECT_EQ(engine_.Time().Frame, 62u);
    EXPECT_NEAR(engine_.Time().RealTime, 1.1, 1e-9);
}

TEST_F(FrameStep, TimeFunctionsReadTheEngineThatIsStepping) {
    Probe* p = MakeProbe("p");
    p->OnUpdateDo = [&](Probe& self) {
        // A real 0.1 s at half speed is 0.05 s, and times 600 that is 30; rounding to a whole
        // number keeps float error out of the text. The first update reads frame 1, so the counter
        // moves before the updates run.
        self.Note(std::to_string(Time::FrameCount()) + " " +
                  std::to_string(std::lround(Time::DeltaTime() * 600)));
    };
    engine_.SetTimeScale(0.5f);
    engine_.StepFrames(2, 0.1);
    EXPECT_THAT(journal_.Lines(),
                ElementsAre("p:Create", "p:Start", "p:Update", "p:1 30", "p:Update", "p:2 30"));
}

} // namespace
} // namespace engine::testing_core
