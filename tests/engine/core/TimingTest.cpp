// Delayed calls and timed routines: what clock each counts, when each runs, and when each ends.
#include "EngineTestSupport.h"
#include "engine/core/Log.h"

#include <gmock/gmock.h>
#include <ostream>

namespace engine::testing_core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Serves where a test needs a behaviour but no lifecycle lines in the journal, and gives the calls
// by member pointer something to count.
class Ticker : public Behaviour {
public:
    int Ticks = 0;
    void Tick() { ++Ticks; }
};

// Tests of Invoke and its relatives. The expected lines rest on sixty steps to a second and on
// frame 1 being the first step, so a call due after 0.5 s at scale 1 is noted as "@30".
class DelayedCalls : public EngineTest {
protected:
    // A behaviour that notes nothing itself, so the journal holds only the calls.
    Behaviour* Quiet(const std::string& name) { return engine_.CreateObject(name)->AddComponent<Ticker>(); }
    // Notes "<name>@<frame>" each time it runs.
    std::function<void()> Note(std::string name) {
        // The frame is read when the call runs, not when it is requested. The name is copied
        // because the function outlives this one.
        return [this, name] { journal_.Add(name + "@" + std::to_string(engine_.Time().Frame)); };
    }
};

TEST_F(DelayedCalls, AnInvokeRunsOnceWhenItsDelayOfGameTimeHasPassed) {
    Behaviour* p = Quiet("p");
    p->Invoke("shot", 0.5f, Note("shot"));
    EXPECT_TRUE(p->IsInvoking("shot"));
    // 0.5 s is 30 frames, so one frame is still missing here.
    engine_.StepFrames(29);
    EXPECT_THAT(journal_.Lines(), IsEmpty());
    // Goes on to frame 60, where a call that wrongly repeated would leave a second note.
    engine_.StepFrames(31);
    EXPECT_THAT(journal_.Lines(), ElementsAre("shot@30"));
    EXPECT_FALSE(p->IsInvoking("shot"));
}

TEST_F(DelayedCalls, DueCallsRunInDueOrderAndTiesInRequestOrder) {
    Behaviour* p = Quiet("p");
    Behaviour* q = Quiet("q");
    p->Invoke("late", 0.2f, Note("late"));
    q->Invoke("tieA", 0.3f, Note("tieA"));
    p->Invoke("early", 0.1f, Note("early"));
    p->Invoke("tieB", 0.3f, Note("tieB"));
    q->Invoke("tieC", 0.3f, Note("tieC"));
    engine_.Step(1.0 / 3); // everything falls due in this one step
    // Due time decides first, so early (0.1) precedes late (0.2) although it was requested after
    // it. The three ties at 0.3 belong to two behaviours in turn, so request order counts across
    // behaviours and not within each one.
    EXPECT_THAT(journal_.Lines(), ElementsAre("early@1", "late@1", "tieA@1", "tieB@1", "tieC@1"));
}

TEST_F(DelayedCalls, ARepeatingCallKeepsItsRequestOrderInTiesWithLaterRequests) {
    Behaviour* p = Quiet("p");
    p->InvokeRepeating("repeat", 0.25f, 0.25f, Note("repeat"));
    p->Invoke("single", 0.5f, Note("single"));
    // The repeat is due at 0.25 and again at 0.25 + 0.25 = 0.5. It keeps the place of its original
    // request, so its second run still precedes the single call. Steps of 0.25 are exact in
    // binary, which makes this a true tie.
    engine_.StepFrames(2, 0.25); // the repeat's second run and the single call both fall due at 0.5
    EXPECT_THAT(journal_.Lines(), ElementsAre("repeat@1", "repeat@2", "single@2"));
}

// With no delay, the second call is due as soon as it is requested, but the round under way does
// not pick it up. Otherwise a call that requested itself again without delay would keep one step
// running forever.
TEST_F(DelayedCalls, ACallRequestedWhileDelayedCallsRunWaitsForALaterStep) {
    Behaviour* p = Quiet("p");
    p->Invoke("first", 0, [&] {
        journal_.Add("first");
        p->Invoke("second", 0, Note("second"));
    });
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("first"));
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("first", "second@2"));
}

// OnUpdate runs before the step's delayed calls, so this request is there in time for them. That
// is the difference from a request made by a delayed call.
TEST_F(DelayedCalls, ACallRequestedInOnUpdateWithNoDelayRunsInTheSameStep) {
    Probe* p = MakeProbe("p");
    p->OnUpdateDo = [&](Probe& self) {
        self.Invoke("now", 0, Note("now"));
        self.OnUpdateDo = nullptr;
    };
    journal_.Clear();
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("p:Start", "p:Update", "now@1"));
}

TEST_F(DelayedCalls, InvokeRepeatingRunsAfterItsDelayThenEveryRate) {
    Behaviour* p = Quiet("p");
    p->InvokeRepeating("tick", 0.5f, 0.25f, Note("tick"));
    engine_.StepFrames(80);
    // The first run is at 0.5 s, frame 30, then one every 0.25 s, or 15 frames. The next would be
    // frame 90, beyond the 80 stepped.
    EXPECT_THAT(journal_.Lines(), ElementsAre("tick@30", "tick@45", "tick@60", "tick@75"));
    EXPECT_TRUE(p->IsInvoking("tick"));
}

TEST_F(DelayedCalls, ARepeatingCallWithNoRateRunsOncePerStep) {
    Behaviour* p = Quiet("p");
    p->InvokeRepeating("each", 0, 0, Note("each"));
    engine_.StepFrames(3);
    // A rate of 0 leaves the call due again at once, yet it gets one run per step and does not
    // loop within one.
    EXPECT_THAT(journal_.Lines(), ElementsAre("each@1", "each@2", "each@3"));
}

TEST_F(DelayedCalls, CancelInvokeByNameStopsOnlyThatNameAndWithoutANameStopsAll) {
    Behaviour* p = Quiet("p");
    Behaviour* other = Quiet("other");
    p->InvokeRepeating("a", 0, 0.1f, Note("a"));
    p->Invoke("b", 0.05f, Note("b"));
    p->Invoke("b", 0.5f, Note("b"));
    p->Invoke("c", 0.5f, Note("c"));
    other->Invoke("b", 0.5f, Note("other b"));
    // Removes both calls named "b" of this behaviour, the one at 0.05 s and the one at 0.5 s, and
    // leaves the call of the same name on the other behaviour.
    p->CancelInvoke("b");
    EXPECT_FALSE(p->IsInvoking("b"));
    EXPECT_TRUE(other->IsInvoking("b"));
    EXPECT_TRUE(p->IsInvoking("a"));
    engine_.StepFrames(7);
    // Repeats count from the due time, not from the frame that ran them: due at 0 and run in frame
    // 1, then due at 0.1 s, which is frame 6 and not 7. The cancelled "b" would have shown at
    // frame 3.
    EXPECT_THAT(journal_.Lines(), ElementsAre("a@1", "a@6"));
    p->CancelInvoke();
    EXPECT_FALSE(p->IsInvoking());
    EXPECT_TRUE(other->IsInvoking());
    engine_.StepFrames(60);
    // "c" was also due at frame 30, and its absence shows that the call without a name took it
    // away too.
    EXPECT_THAT(journal_.Lines(), ElementsAre("a@1", "a@6", "other b@30"));
    EXPECT_FALSE(other->IsInvoking());
}

// The call is cancelled while it is running, so it must not be queued again when it returns. Ten
// steps give just three runs.
TEST_F(DelayedCalls, ARepeatingCallCanCancelItselfFromItsOwnOperation) {
    Behaviour* p = Quiet("p");
    int runs = 0;
    p->InvokeRepeating("thrice", 0, 0, [&] {
        if (++runs == 3) p->CancelInvoke("thrice");
    });
    engine_.StepFrames(10);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(p->IsInvoking("thrice"));
}

TEST_F(DelayedCalls, TimeScaleZeroFreezesThemUntilTimeRunsAgain) {
    Behaviour* p = Quiet("p");
    p->Invoke("later", 0.25f, Note("later"));
    engine_.StepFrames(6); // 0.1 s
    engine_.SetTimeScale(0);
    engine_.StepFrames(120);
    EXPECT_THAT(journal_.Lines(), IsEmpty());
    engine_.SetTimeScale(1);
    engine_.StepFrames(8);
    EXPECT_THAT(journal_.Lines(), IsEmpty());
    engine_.StepFrames(1);
    // 0.25 s needs 15 frames of moving time. Six passed before the freeze, 120 frozen ones count
    // for nothing, and eight more make 14 at frame 134, so the call runs at frame 135.
    EXPECT_THAT(journal_.Lines(), ElementsAre("later@135"));
}

// A call with no delay still counts game time: requested outside a step or inside one, single or
// repeating, it waits while the scale is 0 and runs once time moves again.
TEST_F(DelayedCalls, CallsWithNoDelayWaitWhileTheTimeScaleIsZero) {
    Probe* p = MakeProbe("p");
    // Takes up frame 1, so the five frozen steps are frames 2 to 6 and the clock moves again in
    // frame 7.
    engine_.Step(Frame);
    engine_.SetTimeScale(0);
    p->Invoke("between steps", 0, Note("between steps"));
    p->InvokeRepeating("each", 0, 0, Note("each"));
    // Makes its request inside a frozen step. Such a request would run in the same step if time
    // were moving.
    p->OnUpdateDo = [&](Probe& self) {
        self.Invoke("in update", 0, Note("in update"));
        self.OnUpdateDo = nullptr;
    };
    engine_.StepFrames(5);
    EXPECT_THAT(journal_.Containing("@"), IsEmpty());
    engine_.SetTimeScale(1);
    engine_.StepFrames(2);
    // All three run in the first moving step, in the order they were requested, and the repeating
    // one runs again in the next.
    EXPECT_THAT(journal_.Containing("@"), ElementsAre("between steps@7", "each@7", "in update@7", "each@8"));
    // A repeating call that has run stops again with the clock.
    engine_.SetTimeScale(0);
    engine_.StepFrames(3);
    EXPECT_THAT(journal_.Containing("@"), ElementsAre("between steps@7", "each@7", "in update@7", "each@8"));
}

TEST_F(DelayedCalls, ADestroyedBehavioursCallsNeverRun) {
    Probe* p = MakeProbe("p");
    p->Invoke("once", 0.5f, Note("once"));
    p->InvokeRepeating("again", 0.1f, 0.1f, Note("again"));
    engine_.StepFrames(10);
    EXPECT_THAT(journal_.Containing("@"), ElementsAre("again@6"));
    engine_.Destroy(p->Object());
    // Goes on to frame 70, past frame 30 where "once" was due and past several more turns of
    // "again".
    engine_.StepFrames(60);
    EXPECT_THAT(journal_.Containing("@"), ElementsAre("again@6"));
    EXPECT_THAT(journal_.Only("Destroy"), ElementsAre("p:Destroy"));
}

TEST_F(DelayedCalls, AMemberOperationCanBeInvokedByPointer) {
    Ticker* t = engine_.CreateObject("t")->AddComponent<Ticker>();
    t->InvokeRepeating("tick", 0, 0.5f, &Ticker::Tick);
    t->Invoke("tick once", 0.25f, &Ticker::Tick);
    // Covers a whole second, including a call due exactly at its end. The repeat gives three ticks
    // and the single call one.
    engine_.Advance(1.0);
    EXPECT_EQ(t->Ticks, 4); // 0, 0.25, 0.5, 1.0
}

// ---------------------------------------------------------------------------------------------------------
// Timed routines

// Taken by value, it lives in the routine's frame and notes into the journal when that frame is freed,
// however the routine ends (even one that never ran).
class FrameWatch {
public:
    explicit FrameWatch(Journal& into) : into_(&into) {}
    // A coroutine moves its by-value parameters into its frame, and the caller's argument is then
    // destroyed. Emptying the source keeps that early destruction silent, so each watch leaves one
    // note.
    FrameWatch(FrameWatch&& other) noexcept : into_(std::exchange(other.into_, nullptr)) {}
    // Assigning over a watch would lose the note it still owes.
    FrameWatch& operator=(FrameWatch&&) = delete;
    ~FrameWatch() {
        if (into_) into_->Add("frame freed");
    }

private:
    // Null once the watch has been moved from.
    Journal* into_;
};

class Routines : public EngineTest {};

// The loop has no exit, so a "frame freed" note means that the engine destroyed the frame from
// outside. The watch is unnamed but still lives in the frame. The journal and engine are kept as
// references and must outlive the routine.
Routine TickEveryFrame(Journal& journal, Engine& engine, FrameWatch) {
    for (;;) {
        co_await NextFrame();
        journal.Add("tick@" + std::to_string(engine.Time().Frame));
    }
}

TEST_F(Routines, ARoutineRunsAtOnceUpToItsFirstWaitThenInStepFiveOfTheFollowingSteps) {
    Probe* p = MakeProbe("p");
    engine_.StepFrames(2);
    journal_.Clear();
    RoutineId id = p->StartRoutine(TickEveryFrame(journal_, engine_, FrameWatch(journal_)));
    // 0 is the id of a routine that was refused, so a running one must have another.
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(p->IsRoutineRunning(id));
    // The routine has run up to its first wait, which comes before its first note. No "frame
    // freed" line either: the frame is held.
    EXPECT_THAT(journal_.Lines(), IsEmpty());
    engine_.StepFrames(2);
    // Started after frame 2, it resumes in frame 3, and in each step its turn comes after
    // OnUpdate.
    EXPECT_THAT(journal_.Lines(), ElementsAre("p:Update", "tick@3", "p:Update", "tick@4"));
}

// Leaves one note at the start and one after each wait, then ends by itself.
Routine NoteFrames(Journal& journal, Engine& engine, int waits) {
    journal.Add("begin@" + std::to_string(engine.Time().Frame));
    for (int i = 0; i < waits; ++i) {
        co_await NextFrame();
        journal.Add("resume@" + std::to_string(engine.Time().Frame));
    }
}

// The routine starts during OnUpdate of frame 3, and the routines' turn of that same step is still
// to come. That turn must pass it over, so the first resume is in frame 4.
TEST_F(Routines, NextFrameResumesInTheFollowingStepEvenWhenStartedInsideAStep) {
    Probe* p = MakeProbe("p");
    engine_.StepFrames(2);
    p->OnUpdateDo = [&](Probe& self) {
        self.StartRoutine(NoteFrames(journal_, engine_, 2));
        self.OnUpdateDo = nullptr;
    };
    journal_.Clear();
    engine_.StepFrames(4);
    EXPECT_EQ(journal_.Only("Update").size(), 4u);
    // Gathers the two kinds of note and leaves out the Update lines in between. The frame numbers
    // carry the order.
    std::vector<std::string> notes = journal_.StartingWith("begin");
    for (auto& l : journal_.StartingWith("resume"))
        notes.push_back(l);
    EXPECT_THAT(notes, ElementsAre("begin@3", "resume@4", "resume@5"));
}

enum class Clock { Game, Real };

// Waits once on the chosen clock and notes the frame in which the wait ended.
Routine WaitThenNote(Journal& journal, Engine& engine, Clock clock, float seconds) {
    if (clock == Clock::Game)
        co_await WaitSeconds(seconds);
    else
        co_await WaitRealSeconds(seconds);
    journal.Add("done@" + std::to_string(engine.Time().Frame));
}

struct WaitCase {
    const char* Name;
    Clock Counts;
    float Scale;
    const char* Expected; // "" for still waiting after 120 frames
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.Name; }
};

class Waits : public Routines, public ::testing::WithParamInterface<WaitCase> {};

// All cases wait 0.5 s and step 120 frames, twice the longest wait that can end.
TEST_P(Waits, CountTheirOwnClock) {
    const WaitCase& c = GetParam();
    Probe* p = MakeProbe("p");
    journal_.Clear();
    engine_.SetTimeScale(c.Scale);
    RoutineId id = p->StartRoutine(WaitThenNote(journal_, engine_, c.Counts, 0.5f));
    engine_.StepFrames(120);
    std::vector<std::string> expected;
    // An empty Expected leaves the list empty, which also tells the last check that the routine
    // should still be running.
    if (*c.Expected) expected.push_back(c.Expected);
    EXPECT_EQ(journal_.StartingWith("done"), expected);
    EXPECT_EQ(p->IsRoutineRunning(id), expected.empty());
}

// At half speed each frame adds 1/120 s of game time, so 0.5 s takes 60 frames; at scale 0 it is
// never reached. Real seconds ignore the scale and take 30 frames in all three cases.
INSTANTIATE_TEST_SUITE_P(Cases, Waits,
                         ::testing::Values(WaitCase{"GameSeconds", Clock::Game, 1, "done@30"},
                                           WaitCase{"GameSecondsAtHalfSpeed", Clock::Game, 0.5f, "done@60"},
                                           WaitCase{"GameSecondsFrozen", Clock::Game, 0, ""},
                                           WaitCase{"RealSeconds", Clock::Real, 1, "done@30"},
                                           WaitCase{"RealSecondsAtHalfSpeed", Clock::Real, 0.5f, "done@30"},
                                           WaitCase{"RealSecondsWhileFrozen", Clock::Real, 0, "done@30"}),
                         [](const auto& info) { return std::string(info.param.Name); });

Routine WaitForFlag(Journal& journal, Engine& engine, const bool& flag, int& tests) {
    // The condition reads the test's own flag by reference, so a change made between steps is seen
    // at the next test, and it counts how often it is asked.
    co_await WaitUntil([&] {
        ++tests;
        return flag;
    });
    journal.Add("released@" + std::to_string(engine.Time().Frame));
}

TEST_F(Routines, WaitUntilIsTestedOncePerStepFromTheNextStepOn) {
    Probe* p = MakeProbe("p");
    journal_.Clear();
    bool flag = false;
    int tests = 0;
    p->StartRoutine(WaitForFlag(journal_, engine_, flag, tests));
    // Starting the routine reaches the wait but does not ask the condition yet.
    EXPECT_EQ(tests, 0);
    engine_.StepFrames(3);
    EXPECT_EQ(tests, 3);
    flag = true;
    engine_.StepFrames(3);
    // The fourth test finds the flag set and releases the routine in frame 4. The two steps after
    // that ask nothing more.
    EXPECT_EQ(tests, 4);
    EXPECT_THAT(journal_.StartingWith("released"), ElementsAre("released@4"));
}

// Two waits, so a child begun before the first step ends in frame 2.
Routine Child(Journal& journal, Engine& engine) {
    journal.Add("child begins@" + std::to_string(engine.Time().Frame));
    co_await NextFrame();
    co_await NextFrame();
    journal.Add("child ends@" + std::to_string(engine.Time().Frame));
}

Routine Parent(Journal& journal, Engine& engine) {
    journal.Add("parent begins@" + std::to_string(engine.Time().Frame));
    // Awaiting the child runs it at once up to its own first wait, before control comes back to
    // whoever started the parent.
    co_await Child(journal, engine);
    journal.Add("parent resumes@" + std::to_string(engine.Time().Frame));
}

TEST_F(Routines, AwaitingAChildRoutineResumesTheParentAfterTheChildEnds) {
    GameObject* o = engine_.CreateObject("o");
    Ticker* t = o->AddComponent<Ticker>();
    t->StartRoutine(Parent(journal_, engine_));
    // Both notes are there before any step, hence frame 0.
    EXPECT_THAT(journal_.Lines(), ElementsAre("parent begins@0", "child begins@0"));
    engine_.StepFrames(5);
    ASSERT_EQ(journal_.Lines().size(), 4u);
    EXPECT_EQ(journal_.Lines()[2], "child ends@2");
    // Not before the child is over, and no later than the step after it.
    EXPECT_THAT(journal_.Lines()[3], ::testing::AnyOf("parent resumes@2", "parent resumes@3"));
}

Routine Instant(Journal& journal) {
    journal.Add("instant child");
    // Without a co_ keyword in its body this would be an ordinary function and not a routine.
    co_return;
}

Routine ParentOfInstant(Journal& journal, Engine& engine) {
    co_await Instant(journal);
    journal.Add("parent resumes@" + std::to_string(engine.Time().Frame));
}

// The child is already over when the parent starts to wait for it, so no later end of the child
// can wake the parent. It must still be resumed, here in the first step.
TEST_F(Routines, AChildThatEndsWithoutWaitingStillResumesItsParent) {
    Ticker* t = engine_.CreateObject("o")->AddComponent<Ticker>();
    t->StartRoutine(ParentOfInstant(journal_, engine_));
    engine_.StepFrames(3);
    EXPECT_THAT(journal_.Lines(), ElementsAre("instant child", "parent resumes@1"));
}

// Builds a chain by recursion: depth 2 awaits depth 1, that awaits depth 0, and that awaits the
// ticking routine. The innermost alone holds a watch, so its note shows that a stop reached the
// far end.
Routine AwaitForever(Journal& journal, Engine& engine, int depth) {
    if (depth > 0)
        co_await AwaitForever(journal, engine, depth - 1);
    else
        co_await TickEveryFrame(journal, engine, FrameWatch(journal));
}

// Where the outermost routine of a parent → child → grandchild chain is stopped (the grandchild ticks).
struct ChainStopCase {
    const char* Name;
    bool FromOnUpdate; // inside a step, before the routines' turn; otherwise between steps
    friend void PrintTo(const ChainStopCase& c, std::ostream* os) { *os << c.Name; }
};

class StoppingAParent : public Routines, public ::testing::WithParamInterface<ChainStopCase> {};

TEST_P(StoppingAParent, StopsTheChildItAwaitsAndThatChildsChild) {
    Probe* p = MakeProbe("p");
    // Just the outermost id is known to the test, so whatever happens to the inner routines has to
    // come from stopping this one.
    RoutineId parent = p->StartRoutine(AwaitForever(journal_, engine_, 2));
    engine_.StepFrames(2);
    ASSERT_THAT(journal_.StartingWith("tick"), ElementsAre("tick@1", "tick@2"));
    if (GetParam().FromOnUpdate) {
        // OnUpdate comes before the routines' turn in frame 3, so a tick@3 would mean that the
        // stop took effect too late.
        p->OnUpdateDo = [parent](Probe& self) {
            self.StopRoutine(parent);
            self.OnUpdateDo = nullptr;
        };
    } else {
        p->StopRoutine(parent);
        // Between steps the whole chain is freed before StopRoutine returns.
        EXPECT_THAT(journal_.StartingWith("frame"), ElementsAre("frame freed"));
    }
    engine_.StepFrames(3);
    EXPECT_FALSE(p->IsRoutineRunning(parent));
    // Checked again after three steps, so that a frame freed later or a second time would show.
    EXPECT_THAT(journal_.StartingWith("frame"), ElementsAre("frame freed"));
    EXPECT_THAT(journal_.StartingWith("tick"), ElementsAre("tick@1", "tick@2"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppingAParent,
                         ::testing::Values(ChainStopCase{"BetweenSteps", false},
                                           ChainStopCase{"FromOnUpdate", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Ways a routine's behaviour can stop being able to run it.
struct EndCase {
    const char* Name;
    std::function<void(Engine&, Probe*)> End;
    bool FreedAtOnce; // deactivation ends routines at once; destruction at the end of the step
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.Name; }
};

class RoutineEnds : public Routines, public ::testing::WithParamInterface<EndCase> {};

// Runs an endless routine, ends it in one of several ways, and checks that its frame is freed
// exactly once and that it does not tick on. The probe sits under a parent so that a case can also
// act on the parent.
TEST_P(RoutineEnds, TheRoutineStopsAndItsFrameIsFreed) {
    const EndCase& c = GetParam();
    GameObject* parent = engine_.CreateObject("parent");
    Probe* p = MakeProbe("p", parent);
    RoutineId id = p->StartRoutine(TickEveryFrame(journal_, engine_, FrameWatch(journal_)));
    engine_.StepFrames(2);
    journal_.Clear();
    c.End(engine_, p);
    if (c.FreedAtOnce) {
        // The journal was cleared just before, so this note is the direct result of ending the
        // routine and not of a later step.
        EXPECT_THAT(journal_.Lines(), ElementsAre("frame freed"));
    }
    engine_.StepFrames(5);
    EXPECT_THAT(journal_.StartingWith("frame"), ElementsAre("frame freed"));
    // A destroyed behaviour may still run its routine in the step it was destroyed in, never after.
    if (c.FreedAtOnce) {
        EXPECT_THAT(journal_.StartingWith("tick"), IsEmpty());
    } else {
        EXPECT_THAT(journal_.StartingWith("tick"), ::testing::AnyOf(IsEmpty(), ElementsAre("tick@3")));
    }
    // The probe may be touched here because these cases leave it alive. In the others it was
    // destroyed during the steps above.
    if (c.FreedAtOnce) {
        EXPECT_FALSE(p->IsRoutineRunning(id));
        // Coming back does not bring the routine back.
        p->Object()->SetParent(parent);
        // Together with the move back to the parent and the activation that follows, this undoes
        // each of the deactivating cases, so the object is active again whichever one ran.
        parent->SetActive(true);
        p->Object()->SetActive(true);
        engine_.StepFrames(2);
        EXPECT_FALSE(p->IsRoutineRunning(id));
        EXPECT_THAT(journal_.StartingWith("tick"), IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoutineEnds,
    ::testing::Values(
        EndCase{"ObjectDestroyed", [](Engine& e, Probe* p) { e.Destroy(p->Object()); }, false},
        EndCase{"BehaviourDestroyed", [](Engine& e, Probe* p) { e.Destroy(p); }, false},
        EndCase{"ParentDestroyed", [](Engine& e, Probe* p) { e.Destroy(p->Object()->Parent()); }, false},
        EndCase{"ObjectDeactivated", [](Engine&, Probe* p) { p->Object()->SetActive(false); }, true},
        EndCase{"ParentDeactivated", [](Engine&, Probe* p) { p->Object()->Parent()->SetActive(false); },
                true},
        EndCase{"MovedUnderAnInactiveParent",
                [](Engine& e, Probe* p) {
                    GameObject* shelf = e.CreateObject("shelf");
                    // The shelf is inactive before the move, so it is the change of parent that
                    // makes the probe's object inactive; its own active flag is not touched.
                    shelf->SetActive(false);
                    p->Object()->SetParent(shelf);
                },
                true},
        EndCase{"StoppedByHand", [](Engine&, Probe* p) { p->StopAllRoutines(); }, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Unlike deactivating the object, disabling the behaviour takes away its Start and Update but
// leaves its routines ticking, so the journal holds nothing but ticks.
TEST_F(Routines, DisablingTheBehaviourDoesNotStopItsRoutines) {
    Probe* p = MakeProbe("p");
    p->StartRoutine(TickEveryFrame(journal_, engine_, FrameWatch(journal_)));
    p->SetEnabled(false);
    journal_.Clear();
    engine_.StepFrames(2);
    EXPECT_THAT(journal_.Lines(), ElementsAre("tick@1", "tick@2"));
}

// The id is taken by reference because it does not exist until StartRoutine has returned, which is
// after this routine was created. It is read only after the first wait, when the caller has stored
// it.
Routine StopsItself(Journal& journal, Probe& p, const RoutineId& id, FrameWatch) {
    co_await NextFrame();
    journal.Add("stopping");
    // The routine's own frame is in use at this point, so it cannot be freed yet. The stop takes
    // effect at the next wait, and the lines up to there still run.
    p.StopRoutine(id);
    journal.Add("runs on to its next wait");
    co_await NextFrame();
    journal.Add("never");
}

TEST_F(Routines, StopRoutineFromInsideTheRoutineItselfIsSafe) {
    Probe* p = MakeProbe("p");
    journal_.Clear();
    RoutineId id = 0;
    // The routine refers to this same variable, so the assignment hands it its real id. A copy
    // would have stayed 0.
    id = p->StartRoutine(StopsItself(journal_, *p, id, FrameWatch(journal_)));
    engine_.StepFrames(3);
    // The probe itself is not affected and updates in all three steps.
    EXPECT_EQ(journal_.Only("Update").size(), 3u);
    EXPECT_THAT(journal_.StartingWith("stopping"), ElementsAre("stopping"));
    EXPECT_THAT(journal_.StartingWith("runs on"), ElementsAre("runs on to its next wait"));
    EXPECT_THAT(journal_.StartingWith("frame"), ElementsAre("frame freed"));
    EXPECT_THAT(journal_.StartingWith("never"), IsEmpty());
    EXPECT_FALSE(p->IsRoutineRunning(id));
}

Routine StopsItselfFromItsCondition(Journal& journal, Probe& p, const RoutineId& id, FrameWatch) {
    int tests = 0;
    // The captures refer to things kept in the routine's frame, among them the local counter. The
    // frame therefore has to outlive the condition that is stopping it.
    co_await WaitUntil([&journal, &p, &id, &tests] {
        p.StopRoutine(id);
        // The condition still runs after the stop and reads what it captured.
        journal.Add("condition tested " + std::to_string(++tests));
        // Says that the wait is over, yet the routine is not resumed: the stop made during the
        // test wins.
        return true;
    });
    journal.Add("never");
}

TEST_F(Routines, StopRoutineFromInsideItsWaitUntilConditionIsSafe) {
    Probe* p = MakeProbe("p");
    journal_.Clear();
    RoutineId id = 0;
    id = p->StartRoutine(StopsItselfFromItsCondition(journal_, *p, id, FrameWatch(journal_)));
    engine_.StepFrames(3);
    // A stopped routine's condition is not asked again in the later steps.
    EXPECT_THAT(journal_.StartingWith("condition"), ElementsAre("condition tested 1"));
    EXPECT_THAT(journal_.StartingWith("frame"), ElementsAre("frame freed"));
    EXPECT_THAT(journal_.StartingWith("never"), IsEmpty());
    EXPECT_FALSE(p->IsRoutineRunning(id));
}

Routine DeactivatesItsObject(Journal& journal, Probe& p, FrameWatch) {
    co_await NextFrame();
    // Ends the object's routines, this one included, while it is running. As with a stop from
    // inside, it goes on to its next wait.
    p.Object()->SetActive(false);
    journal.Add("deactivated");
    co_await NextFrame();
    journal.Add("never");
}

TEST_F(Routines, ARoutineThatDeactivatesItsOwnObjectEndsAtItsNextWait) {
    Probe* p = MakeProbe("p");
    journal_.Clear();
    p->StartRoutine(DeactivatesItsObject(journal_, *p, FrameWatch(journal_)));
    engine_.StepFrames(3);
    // The frame is freed after the routine's last note, and the two further steps add nothing
    // because the object is inactive.
    EXPECT_THAT(journal_.Lines(), ElementsAre("p:Start", "p:Update", "deactivated", "frame freed"));
}

// The frame already exists when StartRoutine refuses it, since calling the coroutine made it, so
// the refusal must also free it.
TEST_F(Routines, StartingOnAnInactiveObjectIsRefusedWithAWarning) {
    LogCapture log;
    GameObject* o = engine_.CreateObject("sleeper");
    Ticker* t = o->AddComponent<Ticker>();
    o->SetActive(false);
    RoutineId id = t->StartRoutine(TickEveryFrame(journal_, engine_, FrameWatch(journal_)));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "sleeper"));
    // The refused routine's frame is not kept around.
    EXPECT_THAT(journal_.Lines(), ElementsAre("frame freed"));
    o->SetActive(true);
    // The object is active again for these steps, and still no tick comes: a refused routine is
    // not kept for later.
    engine_.StepFrames(2);
    EXPECT_THAT(journal_.Lines(), ElementsAre("frame freed"));
}

TEST_F(Routines, ShutdownFreesEveryRoutineFrame) {
    Probe* p = MakeProbe("p");
    p->StartRoutine(TickEveryFrame(journal_, engine_, FrameWatch(journal_)));
    p->StartRoutine(TickEveryFrame(journal_, engine_, FrameWatch(journal_)));
    engine_.Step(Frame);
    journal_.Clear();
    // Shut down by hand while the journal is still there to take the notes, since both endless
    // routines are still waiting at this point.
    engine_.Shutdown();
    // One note for each routine; the filter leaves aside other lines that shutting down may write.
    EXPECT_THAT(journal_.StartingWith("frame"), ElementsAre("frame freed", "frame freed"));
}

} // namespace
} // namespace engine::testing_core
