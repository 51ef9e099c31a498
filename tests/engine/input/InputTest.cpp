// Input as the game sees it in a frame: touches and their phases, keys and axes, fed as raw events.
#include "engine/input/Input.h"

#include "engine/core/Engine.h"

#include <gmock/gmock.h>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace engine {
namespace {

using T = RawInputEvent::Type;
using ::testing::ElementsAre;

// The fields are filled by position, so their order must match RawInputEvent. Key::Back only fills
// the key's place in a finger event.
RawInputEvent Finger(T type, int finger, Vec2 at) {
    return {type, finger, at, Key::Back};
}
// Finger 0 and the zero position only fill their places in a key event.
RawInputEvent KeyEvent(T type, Key key) {
    return {type, 0, {}, key};
}

// What a behaviour reads in its OnUpdate.
class InputReader : public Behaviour {
public:
    // One entry for each OnUpdate, an empty string for a frame without touches, so the index is
    // the number of the frame since the reader was made.
    std::vector<std::string> Frames;
    void OnUpdate() override {
        std::string line;
        // Each touch adds its finger, its phase and a closing space, as in "0:Moved 1:Began ".
        // Expected strings must keep that last space.
        for (const Touch& t : Input().Touches())
            line += std::to_string(t.FingerId) + ":" + PhaseName(t.Phase) + " ";
        Frames.push_back(line);
    }
    // Static, so that GameReads can name phases without a reader. The switch has no default, which
    // lets a compiler warn when a phase is added and not named here.
    static const char* PhaseName(TouchPhase p) {
        switch (p) {
        case TouchPhase::Began:
            return "Began";
        case TouchPhase::Moved:
            return "Moved";
        case TouchPhase::Stationary:
            return "Stationary";
        case TouchPhase::Ended:
            return "Ended";
        case TouchPhase::Canceled:
            return "Canceled";
        }
        return "?";
    }
};

// Drives a whole engine rather than a bare InputState, because queued events take effect only as
// part of a step.
class InputFrames : public ::testing::Test {
protected:
    void Step() { engine_.Step(1.0 / 60); }
    void Queue(const RawInputEvent& e) { engine_.Input().Queue(e); }
    InputState& In() { return engine_.Input(); }

    Engine engine_;
};

TEST_F(InputFrames, QueuedEventsAreAppliedAtTheStartOfTheNextStepSoEveryBehaviourSeesThem) {
    InputReader* reader = engine_.CreateObject("reader")->AddComponent<InputReader>();
    Step();
    Queue(Finger(T::FingerDown, 0, {10, 20}));
    // Queueing alone changes nothing that can be read; the touch appears with the step below.
    EXPECT_EQ(In().TouchCount(), 0);
    Step();
    EXPECT_THAT(reader->Frames, ElementsAre("", "0:Began "));
}

TEST_F(InputFrames, ATouchGoesBeganThenStationaryOrMovedThenEndedAndIsGoneTheFrameAfter) {
    InputReader* reader = engine_.CreateObject("reader")->AddComponent<InputReader>();
    // Six steps follow, with a down, nothing, a move, nothing, an up and nothing. Each gives one
    // entry in the list at the end.
    Queue(Finger(T::FingerDown, 0, {10, 10}));
    Step();
    Step();
    Queue(Finger(T::FingerMove, 0, {14, 13}));
    Step();
    Step();
    Queue(Finger(T::FingerUp, 0, {14, 13}));
    Step();
    Step();
    EXPECT_THAT(reader->Frames,
                ElementsAre("0:Began ", "0:Stationary ", "0:Moved ", "0:Stationary ", "0:Ended ", ""));
}

TEST_F(InputFrames, DeltaPositionIsTheMovementSinceTheLastFrame) {
    Queue(Finger(T::FingerDown, 3, {100, 100}));
    Step();
    EXPECT_EQ(In().GetTouch(0).DeltaPosition, Vec2(0, 0));
    // Two moves in one frame give one delta, measured from the last frame's position: (110, 90) -
    // (100, 100) = (10, -10). Measured from the move before, it would be (5, -8).
    Queue(Finger(T::FingerMove, 3, {105, 98}));
    Queue(Finger(T::FingerMove, 3, {110, 90}));
    Step();
    ASSERT_EQ(In().TouchCount(), 1);
    // GetTouch takes an index into the current touches, not a finger id: finger 3 is found at
    // index 0.
    EXPECT_EQ(In().GetTouch(0).FingerId, 3);
    EXPECT_EQ(In().GetTouch(0).Position, Vec2(110, 90));
    EXPECT_EQ(In().GetTouch(0).DeltaPosition, Vec2(10, -10));
    Step();
    EXPECT_EQ(In().GetTouch(0).DeltaPosition, Vec2(0, 0));
    EXPECT_EQ(In().GetTouch(0).Phase, TouchPhase::Stationary);
    // The up event has a position of its own, so a touch can still move in the frame it ends: 111
    // - 110 = 1.
    Queue(Finger(T::FingerUp, 3, {111, 90}));
    Step();
    EXPECT_EQ(In().GetTouch(0).Phase, TouchPhase::Ended);
    EXPECT_EQ(In().GetTouch(0).DeltaPosition, Vec2(1, 0));
}

TEST_F(InputFrames, ATapWithinOneFrameStillBeginsBeforeItEnds) {
    InputReader* reader = engine_.CreateObject("reader")->AddComponent<InputReader>();
    // Both events are queued before one step, yet the end shows only in the second. Were both
    // applied at once, a behaviour would never see the touch begin.
    Queue(Finger(T::FingerDown, 0, {50, 50}));
    Queue(Finger(T::FingerUp, 0, {50, 50}));
    Step();
    Step();
    Step();
    EXPECT_THAT(reader->Frames, ElementsAre("0:Began ", "0:Ended ", ""));
}

TEST_F(InputFrames, FingersAreTrackedApartAndACanceledTouchIsGoneTheFrameAfter) {
    InputReader* reader = engine_.CreateObject("reader")->AddComponent<InputReader>();
    Queue(Finger(T::FingerDown, 0, {1, 1}));
    Step();
    // The new finger and the move of the old one fall in the same frame, and each touch has to get
    // its own phase.
    Queue(Finger(T::FingerDown, 1, {2, 2}));
    Queue(Finger(T::FingerMove, 0, {3, 3}));
    Step();
    Queue(Finger(T::FingerCancel, 0, {3, 3}));
    Step();
    Step();
    EXPECT_THAT(reader->Frames,
                ElementsAre("0:Began ", "0:Moved 1:Began ", "0:Canceled 1:Stationary ", "1:Stationary "));
}

TEST_F(InputFrames, EventsForAFingerThatIsNotDownAreIgnored) {
    // Neither event may create a touch, as no down came before them.
    Queue(Finger(T::FingerMove, 7, {1, 1}));
    Queue(Finger(T::FingerUp, 7, {1, 1}));
    Step();
    EXPECT_EQ(In().TouchCount(), 0);
    Queue(Finger(T::FingerDown, 7, {1, 1}));
    Queue(Finger(T::FingerDown, 7, {5, 5})); // a second down of a held finger
    Step();
    ASSERT_EQ(In().TouchCount(), 1);
    // Still the first down's position: the second down neither adds a touch nor moves the one
    // there is.
    EXPECT_EQ(In().GetTouch(0).Position, Vec2(1, 1));
}

TEST_F(InputFrames, TheBackKeyIsDownInItsFirstFrameHeldWhileDownAndUpInTheFrameItIsReleased) {
    struct KeyFrame {
        bool Down, Held, Up;
        // EXPECT_EQ needs this to compare whole frames, so a failure in one of the three flags is
        // caught together with the others.
        bool operator==(const KeyFrame&) const = default;
    };
    std::vector<KeyFrame> frames;
    auto read = [&] {
        // The order here must match the fields Down, Held, Up. All three are read after the step,
        // when its events have been applied.
        frames.push_back({In().GetKeyDown(Key::Back), In().GetKey(Key::Back), In().GetKeyUp(Key::Back)});
    };
    Queue(KeyEvent(T::KeyDown, Key::Back));
    Step();
    read();
    Queue(KeyEvent(T::KeyDown, Key::Back)); // repeat while held is not a new press
    Step();
    read();
    Queue(KeyEvent(T::KeyUp, Key::Back));
    Step();
    read();
    Step();
    read();
    ASSERT_EQ(frames.size(), 4u);
    // The press reads as both down and held in its first frame, while the release below reads as
    // up and no longer held.
    EXPECT_EQ(frames[0], (KeyFrame{true, true, false}));
    EXPECT_EQ(frames[1], (KeyFrame{false, true, false}));
    EXPECT_EQ(frames[2], (KeyFrame{false, false, true}));
    EXPECT_EQ(frames[3], (KeyFrame{false, false, false}));
}

// Unlike the end of a tap, a key's release is not put off to the next frame. Both edges read true
// at once, and the key is not held, since its last event was the release.
TEST_F(InputFrames, APressAndReleaseWithinOneFrameReadsDownAndUp) {
    Queue(KeyEvent(T::KeyDown, Key::Back));
    Queue(KeyEvent(T::KeyUp, Key::Back));
    Step();
    EXPECT_TRUE(In().GetKeyDown(Key::Back));
    EXPECT_TRUE(In().GetKeyUp(Key::Back));
    EXPECT_FALSE(In().GetKey(Key::Back));
}

TEST_F(InputFrames, SpaceIsDownOncePerPressAndAgainAfterARelease) {
    std::vector<bool> down;
    // One step and one reading, so entry n of the list belongs to the nth step: press, repeat, no
    // event, release, press.
    auto step = [&] {
        Step();
        down.push_back(In().GetKeyDown(Key::Space));
    };
    Queue(KeyEvent(T::KeyDown, Key::Space));
    step();
    Queue(KeyEvent(T::KeyDown, Key::Space)); // a repeat while held
    step();
    step();
    // No event came in this step, so the key stays held until its release is queued, not just
    // while repeats arrive.
    EXPECT_TRUE(In().GetKey(Key::Space));
    Queue(KeyEvent(T::KeyUp, Key::Space));
    step();
    EXPECT_TRUE(In().GetKeyUp(Key::Space));
    Queue(KeyEvent(T::KeyDown, Key::Space));
    step();
    EXPECT_THAT(down, ElementsAre(true, false, false, false, true));
    EXPECT_FALSE(In().GetKeyDown(Key::Back)) << "Space is a key of its own";
}

// Only the type and the notches are set; the other fields keep their defaults. Parts of a notch
// are allowed.
RawInputEvent Wheel(float notches) {
    RawInputEvent e{T::Scroll};
    e.Scroll = notches;
    return e;
}

TEST_F(InputFrames, TheWheelDeltaIsTheSumOfTheFramesNotchesAndZeroInAFrameWithout) {
    struct Frame {
        std::vector<float> Notches;
        float Delta;
    };
    // The frames run in order on one engine, so an empty one after a turn shows that the delta
    // starts again from zero. The fractions are exact in binary (0.25 + 0.5 = 0.75), which is why
    // plain equality will do. A NaN let into the sum would make the whole delta NaN and fail the
    // comparison.
    const Frame frames[] = {
        {{}, 0},
        {{1}, 1},
        {{}, 0},
        {{1, 1, 1}, 3},
        {{-1}, -1},
        {{0.25f, 0.5f}, 0.75f},
        {{1, -1}, 0},
        {{std::numeric_limits<float>::quiet_NaN(), 2}, 2}, // a broken event is dropped, not the frame
        {{}, 0},
    };
    int index = 0;
    for (const Frame& f : frames) {
        for (float n : f.Notches)
            Queue(Wheel(n));
        Step();
        EXPECT_EQ(In().ScrollDelta(), f.Delta) << "frame " << index;
        ++index;
    }
}

TEST_F(InputFrames, AWheelTurnIsNotHeldBackBehindATapOfTheSameFrame) {
    // The tap's end waits a frame so that it begins first; the wheel has no such order to keep.
    Queue(Finger(T::FingerDown, 0, {5, 5}));
    // This up is applied a step later than the down, although it was queued before the wheel
    // event. A queue that simply stopped at it would delay the wheel as well.
    Queue(Finger(T::FingerUp, 0, {5, 5}));
    Queue(Wheel(1));
    Step();
    EXPECT_EQ(In().ScrollDelta(), 1);
    ASSERT_EQ(In().TouchCount(), 1);
    EXPECT_EQ(In().GetTouch(0).Phase, TouchPhase::Began);
    Step();
    EXPECT_EQ(In().ScrollDelta(), 0);
    EXPECT_EQ(In().GetTouch(0).Phase, TouchPhase::Ended);
}

struct AxisCase {
    const char* Name;
    std::vector<Key> Held;
    float Horizontal;
    float Vertical;
    // Lets GoogleTest print the case's name in a failure instead of the bytes of the struct.
    friend void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.Name; }
};

class Axes : public ::testing::TestWithParam<AxisCase> {};

// The keys go down in a single frame, so their order of arrival is not what decides the axis.
TEST_P(Axes, ReadFromTheHeldKeys) {
    Engine engine;
    for (Key k : GetParam().Held)
        engine.Input().Queue(KeyEvent(T::KeyDown, k));
    engine.Step(1.0 / 60);
    EXPECT_EQ(engine.Input().GetAxisRaw("Horizontal"), GetParam().Horizontal);
    EXPECT_EQ(engine.Input().GetAxisRaw("Vertical"), GetParam().Vertical);
    // An axis name that these keys do not drive reads as zero, whichever of them are held.
    EXPECT_EQ(engine.Input().GetAxisRaw("Mouse X"), 0);
}

// Two keys for the same direction do not add up: A with Left is -1, not -2. Opposite keys cancel,
// so A with D is 0. The axes are independent, so D with S gives 1 and -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Axes,
    ::testing::Values(AxisCase{"Nothing", {}, 0, 0}, AxisCase{"A", {Key::A}, -1, 0},
                      AxisCase{"Left", {Key::Left}, -1, 0}, AxisCase{"D", {Key::D}, 1, 0},
                      AxisCase{"Right", {Key::Right}, 1, 0}, AxisCase{"AAndLeft", {Key::A, Key::Left}, -1, 0},
                      AxisCase{"AAndD", {Key::A, Key::D}, 0, 0}, AxisCase{"W", {Key::W}, 0, 1},
                      AxisCase{"Up", {Key::Up}, 0, 1}, AxisCase{"S", {Key::S}, 0, -1},
                      AxisCase{"Down", {Key::Down}, 0, -1}, AxisCase{"DAndS", {Key::D, Key::S}, 1, -1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(InputFrames, AnAxisFallsBackToZeroWhenItsKeyIsReleased) {
    Queue(KeyEvent(T::KeyDown, Key::D));
    Step();
    Queue(KeyEvent(T::KeyUp, Key::D));
    Step();
    EXPECT_EQ(In().GetAxisRaw("Horizontal"), 0);
}

// The first three events are applied by a step and the next two are still queued when Reset is
// called, so both kinds of state are covered.
TEST_F(InputFrames, ResetForgetsTouchesKeysAndQueuedEvents) {
    Queue(Finger(T::FingerDown, 0, {1, 1}));
    Queue(KeyEvent(T::KeyDown, Key::W));
    Queue(Wheel(2));
    Step();
    Queue(Finger(T::FingerDown, 1, {1, 1}));
    Queue(Wheel(1));
    In().Reset();
    EXPECT_EQ(In().ScrollDelta(), 0);
    // This step would bring finger 1 and a notch of the wheel if the queue had survived the reset.
    Step();
    EXPECT_EQ(In().ScrollDelta(), 0);
    EXPECT_EQ(In().TouchCount(), 0);
    EXPECT_FALSE(In().GetKey(Key::W));
    EXPECT_EQ(In().GetAxisRaw("Vertical"), 0);
}

TEST_F(InputFrames, EventsQueuedDuringAFrameWaitForTheNextOne) {
    class Tapper : public Behaviour {
    public:
        void OnUpdate() override {
            // The frame count is already 1 during the first step. The touch queued here must not
            // show in the count read on the next line, nor to other behaviours later in this
            // frame, so the first entry is 0 and the second is 1.
            if (Time::FrameCount() == 1) Input().Queue(Finger(T::FingerDown, 2, {0, 0}));
            Seen.push_back(Input().TouchCount());
        }
        std::vector<int> Seen;
    };
    Tapper* tapper = engine_.CreateObject("tapper")->AddComponent<Tapper>();
    Step();
    Step();
    EXPECT_THAT(tapper->Seen, ElementsAre(0, 1));
}

// ---------------------------------------------------------------------------------------------------------
// An overlay over the game (a full-screen ad, the store's dialog) takes the input

// What the game reads in a frame, in a few words: its touches, the back key, the horizontal axis,
// typing and the wheel. Empty when it reads nothing.
std::string GameReads(const InputState& in) {
    std::string seen;
    auto add = [&](const std::string& part) { seen += (seen.empty() ? "" : " ") + part; };
    for (const Touch& t : in.Touches())
        add(std::to_string(t.FingerId) + ":" + InputReader::PhaseName(t.Phase));
    std::string back;
    if (in.GetKeyDown(Key::Back)) back += "down,";
    if (in.GetKey(Key::Back)) back += "held,";
    if (in.GetKeyUp(Key::Back)) back += "up,";
    // Each flag ends with a comma, and the last one is cut off: "down,held," becomes
    // "back:down,held".
    if (!back.empty()) add("back:" + back.substr(0, back.size() - 1));
    if (in.GetAxisRaw("Horizontal") != 0)
        add("h:" + std::to_string(static_cast<int>(in.GetAxisRaw("Horizontal"))));
    if (!in.TypedText().empty()) add("text:" + in.TypedText());
    // The cast drops fractions, so half a notch would show as "wheel:0". The cases below use whole
    // notches.
    if (in.ScrollDelta() != 0) add("wheel:" + std::to_string(static_cast<int>(in.ScrollDelta())));
    return seen;
}

// Stays means no change in this frame, whether or not an overlay is up.
enum class Overlay { Stays, Comes, Goes };

struct OverlayFrame {
    Overlay Change; // made by a behaviour that runs before the game's reader, as an ad is shown or closed
    // Queued before the frame's step, so they are applied before the change is made. A finger that
    // goes down in the frame the overlay comes is already a touch when the overlay takes the
    // input.
    std::vector<RawInputEvent> Events;
    // The exact result of GameReads expected in this frame.
    const char* GameReads;
};

struct OverlayCase {
    const char* Name;
    std::vector<OverlayFrame> Frames;
    friend void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.Name; }
};

class OverlayInput : public ::testing::TestWithParam<OverlayCase> {};

// The overlay has the input from the moment it comes: nothing reaches the game while it is up, and what
// went down under it stays its own until lifted, even once it has gone.
TEST_P(OverlayInput, NothingReachesTheGameWhileItIsUpNorLaterFromWhatWentDownUnderIt) {
    class Changer : public Behaviour {
    public:
        std::vector<Overlay> Changes;
        void OnUpdate() override {
            // The frame count is 1 in the first step, so entry 0 belongs to it. The list needs an
            // entry for each step, or this reads past its end.
            const Overlay change = Changes[static_cast<size_t>(Time::FrameCount() - 1)];
            if (change == Overlay::Comes) Input().TakeForOverlay();
            if (change == Overlay::Goes) Input().GiveBack();
        }
    };
    class Reader : public Behaviour {
    public:
        std::vector<std::string> Frames;
        void OnUpdate() override { Frames.push_back(GameReads(Input())); }
    };
    Engine engine;
    // Made before the reader so that its OnUpdate runs first, and the reader sees a change in the
    // same frame it is made.
    auto* changer = engine.CreateObject("overlay")->AddComponent<Changer>();
    auto* reader = engine.CreateObject("game")->AddComponent<Reader>();
    std::vector<std::string> expected;
    // All the changes are stored before the first step, as the changer looks its own up by frame
    // number.
    for (const OverlayFrame& f : GetParam().Frames) {
        changer->Changes.push_back(f.Change);
        expected.emplace_back(f.GameReads);
    }
    for (const OverlayFrame& f : GetParam().Frames) {
        for (const RawInputEvent& e : f.Events)
            engine.Input().Queue(e);
        engine.Step(1.0 / 60);
    }
    EXPECT_EQ(reader->Frames, expected);
    // Holds only if a case has as many Goes as Comes, so each case has to close what it opens.
    EXPECT_FALSE(engine.Input().TakenByOverlay());
}

RawInputEvent Typed(const char* text) {
    RawInputEvent e{T::Text};
    e.Text = text;
    return e;
}

const Vec2 At{100, 100};
using O = Overlay;

// A press and its release belong together: in TheBackKeyPressedUnderItAndReleasedAfter the release
// comes when the overlay has gone, and the game still reads nothing until a new press. A press the
// game had already seen is taken from it too, without an up or an end being reported. Overlays
// nest: in TwoOverlaysOneOverTheOther the input comes back after the second Goes, not the first.
// The last frame of each case shows that fresh input reaches the game again.
INSTANTIATE_TEST_SUITE_P(
    , OverlayInput,
    ::testing::Values(
        OverlayCase{"ATapUnderTheOverlay",
                    {{O::Comes, {Finger(T::FingerDown, 0, At)}, ""},
                     {O::Stays, {Finger(T::FingerUp, 0, At)}, ""},
                     {O::Goes, {}, ""},
                     {O::Stays, {Finger(T::FingerDown, 0, At)}, "0:Began"}}},
        OverlayCase{"TheTapThatClosedItEndsAfterItWent",
                    {{O::Comes, {Finger(T::FingerDown, 0, At)}, ""},
                     {O::Goes, {Finger(T::FingerUp, 0, At)}, ""},
                     {O::Stays, {}, ""},
                     {O::Stays, {Finger(T::FingerDown, 0, At)}, "0:Began"}}},
        OverlayCase{"ATouchOfTheGameWhenItCameIsGoneTillLifted",
                    {{O::Stays, {Finger(T::FingerDown, 0, At)}, "0:Began"},
                     {O::Comes, {Finger(T::FingerMove, 0, {150, 100})}, ""},
                     {O::Goes, {}, ""},
                     {O::Stays, {Finger(T::FingerUp, 0, At)}, ""},
                     {O::Stays, {Finger(T::FingerDown, 0, At)}, "0:Began"}}},
        OverlayCase{"TheBackKeyPressedUnderItAndReleasedAfter",
                    {{O::Comes, {KeyEvent(T::KeyDown, Key::Back)}, ""},
                     {O::Goes, {}, ""},
                     {O::Stays, {KeyEvent(T::KeyUp, Key::Back)}, ""},
                     {O::Stays, {KeyEvent(T::KeyDown, Key::Back)}, "back:down,held"}}},
        OverlayCase{
            "TheBackKeyTheGameHeldWhenItCame",
            {{O::Stays, {KeyEvent(T::KeyDown, Key::Back)}, "back:down,held"},
             {O::Comes, {}, ""},
             {O::Goes, {KeyEvent(T::KeyUp, Key::Back)}, ""},
             {O::Stays, {KeyEvent(T::KeyDown, Key::Back), KeyEvent(T::KeyUp, Key::Back)}, "back:down,up"}}},
        OverlayCase{"AxesTypingAndTheWheel",
                    {{O::Comes, {KeyEvent(T::KeyDown, Key::D), Typed("x"), Wheel(1)}, ""},
                     {O::Goes, {Typed("z"), Wheel(1)}, ""}, // the frame it goes in is still its own
                     {O::Stays, {KeyEvent(T::KeyUp, Key::D)}, ""},
                     {O::Stays, {KeyEvent(T::KeyDown, Key::D), Typed("y"), Wheel(2)}, "h:1 text:y wheel:2"}}},
        OverlayCase{
            "TwoOverlaysOneOverTheOther",
            {{O::Comes, {}, ""},
             {O::Comes, {}, ""},
             {O::Goes, {KeyEvent(T::KeyDown, Key::Back), KeyEvent(T::KeyUp, Key::Back)}, ""},
             {O::Goes, {}, ""},
             {O::Stays, {KeyEvent(T::KeyDown, Key::Back), KeyEvent(T::KeyUp, Key::Back)}, "back:down,up"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace engine
