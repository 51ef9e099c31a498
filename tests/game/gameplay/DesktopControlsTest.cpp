// The play screen's desktop controls: what Space, the wheel and Escape ask for in each state of play,
// and what they do to the play screen and its zoom slider frame by frame.
#include "game/gameplay/DesktopControls.h"

#include "tests/engine/core/AllocationCount.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace game {
namespace {

using engine::Key;
using engine::RawInputEvent;
using Outcome = PlayScreenController::Outcome;
using T = RawInputEvent::Type;

// The two middle fields stay zero and empty, because these tests differ only in the event type and
// the key.
RawInputEvent KeyEvent(T type, Key key) {
    return {type, 0, {}, key};
}
// Positive notches turn the wheel up and negative ones down; fractions such as 0.5 are used too.
RawInputEvent Wheel(float notches) {
    RawInputEvent e{T::Scroll};
    e.Scroll = notches;
    return e;
}

// The first three values after Name are what Read is given, the last three what it must ask for.
struct ReadCase {
    const char* Name;
    bool Started, BulletCam;
    Outcome Settled;
    bool Fire, Pause;
    float Zoom;
    // GoogleTest finds this friend through the argument's type and prints the case's name instead
    // of its raw bytes.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }
};

class DesktopControlsRead : public ::testing::TestWithParam<ReadCase> {};

// Space, Escape and two wheel notches up, all in one frame.
TEST_P(DesktopControlsRead, ActsOnlyWhileTheMissionIsPlayed) {
    engine::InputState in;
    in.Queue(KeyEvent(T::KeyDown, Key::Space));
    in.Queue(KeyEvent(T::KeyDown, Key::Back));
    in.Queue(Wheel(2));
    // The three events are queued first, so that this one frame takes them all in before Read
    // looks at the input.
    in.BeginFrame();
    const ReadCase& c = GetParam();
    // Read is called without an object and gets the state of play as plain arguments, so this test
    // needs no engine and no play screen.
    DesktopControls::Request r = DesktopControls::Read(in, c.Started, c.BulletCam, c.Settled);
    EXPECT_EQ(r.Fire, c.Fire);
    EXPECT_EQ(r.Pause, c.Pause);
    EXPECT_EQ(r.ZoomNotches, c.Zoom);
}

// Playing is the one row that asks for anything. BulletCameraBeforeTheOutcome shows that the
// camera flag blocks input by itself, and the AfterAFailure and AfterTheWin rows show the same for
// a settled outcome. Briefing and Paused pass equal arguments: to Read, both are simply a game
// that is not started.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopControlsRead,
    ::testing::Values(ReadCase{"Playing", true, false, Outcome::None, true, true, 2},
                      ReadCase{"Briefing", false, false, Outcome::None, false, false, 0},
                      ReadCase{"BulletCamera", true, true, Outcome::Won, false, false, 0},
                      ReadCase{"BulletCameraBeforeTheOutcome", true, true, Outcome::None, false, false, 0},
                      ReadCase{"AfterAFailure", true, false, Outcome::Failed, false, false, 0},
                      ReadCase{"AfterTheWin", true, false, Outcome::Won, false, false, 0},
                      ReadCase{"Paused", false, false, Outcome::None, false, false, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Counts the play screen's operations instead of running them.
class CountingControls : public DesktopControls {
public:
    int Fired = 0;
    int Paused = 0;

protected:
    // The base class still decides when to act; only the action is replaced, so no test needs a
    // weapon or a pause menu.
    void Fire() override { ++Fired; }
    void Pause() override { ++Paused; }
};

class DesktopControlsFrames : public ::testing::Test {
protected:
    void SetUp() override {
        screen.IsGameStarted = true;
        engine::GameObject* sliderObject = engine_.CreateObject("ZoomSlider");
        slider = sliderObject->AddComponent<engine::Slider>();
        slider->MinValue = 1;
        slider->MaxValue = 5.5f;
        slider->SetValue(1);
        // Listening starts after the starting value is set, so changes holds only what happens
        // later.
        slider->OnValueChanged.Subscribe([this](float v) { changes.push_back(v); });
        screen.ZoomSlider = slider;
        controls = engine_.CreateObject("PlayScreenController")->AddComponent<CountingControls>();
        controls->PlayScreen = &screen;
        // One frame without input goes by first, so the first event of a test does not share a
        // frame with start-up work.
        Step();
    }
    void Step() { engine_.Step(1.0 / 60); }
    void Queue(const RawInputEvent& e) { engine_.Input().Queue(e); }

    engine::Engine engine_;
    // The play screen's state, set by hand: none of its own steps run.
    PlayScreenController screen;
    engine::Slider* slider = nullptr;
    CountingControls* controls = nullptr;
    std::vector<float> changes;
};

TEST_F(DesktopControlsFrames, SpaceFiresOncePerPress) {
    Queue(KeyEvent(T::KeyDown, Key::Space));
    Step();
    EXPECT_EQ(controls->Fired, 1);
    Queue(KeyEvent(T::KeyDown, Key::Space)); // the system's key repeat
    Step();
    Step();
    EXPECT_EQ(controls->Fired, 1) << "holding Space is one shot";
    Queue(KeyEvent(T::KeyUp, Key::Space));
    Step();
    // Press and release arrive within the same frame and must still count as a shot, which brings
    // the total to 2.
    Queue(KeyEvent(T::KeyDown, Key::Space));
    Queue(KeyEvent(T::KeyUp, Key::Space));
    Step();
    EXPECT_EQ(controls->Fired, 2);
    EXPECT_EQ(controls->Paused, 0);
}

TEST_F(DesktopControlsFrames, TheWheelMovesTheZoomSliderHalfAStepANotchWithinItsRange) {
    struct Turn {
        float Notches;
        float Value;
    };
    // The value carries over from turn to turn. From 1, one notch gives 1.5 and three more give
    // 3.0; ten notches from 2.5 would reach 7.5 and stop at 5.5, and twenty down would reach -4.5
    // and stop at 1. All values are halves or quarters, which a float holds exactly, so the list
    // of changes can be compared with plain equality.
    const Turn turns[] = {{1, 1.5f}, {3, 3.0f},   {-1, 2.5f},   {10, 5.5f},
                          {1, 5.5f}, {-20, 1.0f}, {0.5f, 1.25f}};
    for (const Turn& t : turns) {
        Queue(Wheel(t.Notches));
        Step();
        EXPECT_FLOAT_EQ(slider->Value(), t.Value) << t.Notches << " notches";
    }
    // Every change reached the slider's listeners (the play screen's zoom); a turn past the end, none.
    EXPECT_EQ(changes, (std::vector<float>{1.5f, 3.0f, 2.5f, 5.5f, 1.0f, 1.25f}));
}

TEST_F(DesktopControlsFrames, AnOwnSliderTakesThePlaceOfThePlayScreens) {
    engine::Slider* own = engine_.CreateObject("Own")->AddComponent<engine::Slider>();
    own->MinValue = 1;
    own->MaxValue = 3;
    own->SetValue(2);
    // The fixture has already stepped once, so the controls must look at this field while frames
    // run, not just at the start.
    controls->ZoomSlider = own;
    Queue(Wheel(-1));
    Step();
    EXPECT_FLOAT_EQ(own->Value(), 1.5f);
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f);
}

TEST_F(DesktopControlsFrames, EscapePausesOnlyWhilePlaying) {
    // The release gets its own frame, so the next call counts as a new press.
    auto escape = [&] {
        Queue(KeyEvent(T::KeyDown, Key::Back));
        Step();
        Queue(KeyEvent(T::KeyUp, Key::Back));
        Step();
    };
    screen.IsGameStarted = false; // the briefing, or paused already
    escape();
    EXPECT_EQ(controls->Paused, 0);
    screen.IsGameStarted = true;
    screen.BulletCamActive = true;
    escape();
    EXPECT_EQ(controls->Paused, 0) << "not during the bullet camera";
    screen.BulletCamActive = false;
    // The count is 1 and not 3: presses made while pausing was blocked are dropped, not kept for
    // later.
    escape();
    EXPECT_EQ(controls->Paused, 1);
    // Pause only counts here and leaves IsGameStarted true, so a second press can pause again. The
    // key then stays down for two frames and adds just one.
    Queue(KeyEvent(T::KeyDown, Key::Back));
    Step();
    Step();
    EXPECT_EQ(controls->Paused, 2) << "one pause per press";
    EXPECT_EQ(controls->Fired, 0);
}

TEST_F(DesktopControlsFrames, NothingMovesBeforeTheGameStarts) {
    screen.IsGameStarted = false;
    Queue(KeyEvent(T::KeyDown, Key::Space));
    Queue(Wheel(2));
    Step();
    EXPECT_EQ(controls->Fired, 0);
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f);
}

TEST_F(DesktopControlsFrames, PlayingFramesAllocateNothing) {
    // Warm up: the slider's first change and the queue's storage.
    Queue(Wheel(1));
    Step();
    Queue(KeyEvent(T::KeyDown, Key::Space));
    Step();
    Queue(KeyEvent(T::KeyUp, Key::Space));
    Step();
    // The loop adds at most 30 changes to the one already stored, so the test's own listener never
    // has to grow the vector while allocations are counted.
    changes.reserve(64);
    engine::testing_core::AllocationCount count;
    for (int i = 0; i < 30; ++i) {
        // Even rounds turn down to 1 and odd rounds back up to 1.5, so the slider really changes
        // in each frame. Space goes down in the 15 odd rounds, which with the warm-up shot makes
        // 16.
        Queue(Wheel(i % 2 ? 1.0f : -1.0f));
        Queue(KeyEvent(i % 2 ? T::KeyDown : T::KeyUp, Key::Space));
        Step();
    }
    EXPECT_EQ(count.Stop(), 0u);
    EXPECT_EQ(controls->Fired, 16);
}

} // namespace
} // namespace game
