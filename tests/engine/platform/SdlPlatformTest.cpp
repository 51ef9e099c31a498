// The SDL platform offscreen: its events as the engine's input, window state and screenshots. Events
// are pushed into SDL's queue as the system would deliver them.
#include "tests/engine/render/RenderTestSupport.h"

#include <SDL2/SDL.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace engine {
namespace {

using testing_render::MakeMaterial;
using testing_render::MakeQuadAt;
using testing_render::Near;

// Each Push helper zeroes an SDL_Event, fills in the fields its test is about and queues it. The
// engine sees nothing until the platform pumps the queue, so several pushes before one pump arrive
// in the same frame.
class SdlPlatformTest : public testing_render::OffscreenTest {
protected:
    // SDL copies the event into its queue, so a local one will do. It returns 1 when the event was
    // queued, 0 when a filter dropped it and a negative number on failure.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    static void PushMouseButton(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    static void PushMouseMotion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    // SDL gives finger positions as fractions of the window, 0 to 1, with y counted from the top.
    static void PushFinger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        Push(e);
    }
    static void PushKey(Uint32 type, SDL_Scancode code, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat ? 1 : 0;
        Push(e);
    }
    static void PushWindow(SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        Push(e);
    }

    // Pumps the events into the engine and steps a frame, so the input state shows them.
    bool PumpAndStep() {
        // The pump goes before the step so that the frame works with these events. The result is
        // the pump's own: false once the window is asked to close.
        bool open = platform_->PumpEvents(engine_);
        engine_.Step(1.0 / 60.0);
        return open;
    }

    // Returns null when no touch has that number, so the tests assert on it before reading a
    // field. The pointer is to an element of the touch list, so it is looked up again after each
    // step and not kept.
    const Touch* Finger(int id) {
        for (const Touch& t : engine_.Input().Touches())
            if (t.FingerId == id) return &t;
        return nullptr;
    }
};

TEST_F(SdlPlatformTest, TheLeftMouseButtonIsFingerZeroInPixelsFromTheBottomLeft) {
    PushMouseMotion(5, 5); // not held: no touch
    PushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1);
    PumpAndStep();
    EXPECT_EQ(engine_.Input().TouchCount(), 0);

    PushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    PumpAndStep();
    ASSERT_NE(Finger(0), nullptr);
    EXPECT_EQ(Finger(0)->Phase, TouchPhase::Began);
    // SDL counts rows from the top and the engine from the bottom, so row 20 becomes Height - 1 -
    // 20.
    EXPECT_EQ(Finger(0)->Position, Vec2(10, Height - 1 - 20));

    PushMouseMotion(30, 40);
    PumpAndStep();
    ASSERT_NE(Finger(0), nullptr);
    EXPECT_EQ(Finger(0)->Phase, TouchPhase::Moved);
    // From (10, 20) to (30, 40) in SDL's coordinates is 20 to the right and 20 down, and down is
    // negative with y going up.
    EXPECT_EQ(Finger(0)->DeltaPosition, Vec2(20, -20));

    PushMouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 40);
    PumpAndStep();
    ASSERT_NE(Finger(0), nullptr);
    EXPECT_EQ(Finger(0)->Phase, TouchPhase::Ended);
    // An ended touch is still listed in the frame it ends, so the count is 1 here and not 0.
    EXPECT_EQ(engine_.Input().TouchCount(), 1);
}

TEST_F(SdlPlatformTest, TouchFingersAreOneOnwardsAndAFreedNumberIsUsedAgain) {
    // SDL's finger ids can be any number. The engine's are handed out from 1 in order of arrival,
    // so 7001 becomes 1 and 7002 becomes 2, and 0 is left to the mouse.
    PushFinger(SDL_FINGERDOWN, 7001, 0.25f, 0.25f);
    PushFinger(SDL_FINGERDOWN, 7002, 0.5f, 1.0f);
    PumpAndStep();
    ASSERT_NE(Finger(1), nullptr);
    ASSERT_NE(Finger(2), nullptr);
    // A quarter of the way down is three quarters of the way up. Fractions are scaled by the full
    // height, without the mouse's - 1, so y = 1 lands on exactly 0.
    EXPECT_EQ(Finger(1)->Position, Vec2(Width * 0.25f, Height * 0.75f));
    EXPECT_EQ(Finger(2)->Position, Vec2(Width * 0.5f, 0));
    EXPECT_EQ(Finger(0), nullptr) << "touches do not pose as the mouse";

    PushFinger(SDL_FINGERUP, 7001, 0.25f, 0.25f);
    // The lift gets a step of its own, so number 1 is free again before 7003 goes down. Finger
    // 7002 stays held and must keep number 2.
    PumpAndStep();
    PushFinger(SDL_FINGERDOWN, 7003, 0.75f, 0.5f);
    PushFinger(SDL_FINGERMOTION, 7002, 0.5f, 0.5f);
    PumpAndStep();
    ASSERT_NE(Finger(1), nullptr);
    EXPECT_EQ(Finger(1)->Phase, TouchPhase::Began);
    EXPECT_EQ(Finger(1)->Position, Vec2(Width * 0.75f, Height * 0.5f));
    ASSERT_NE(Finger(2), nullptr);
    EXPECT_EQ(Finger(2)->Phase, TouchPhase::Moved);
}

// GoogleTest finds PrintTo by its argument's type and uses it to show the parameter, so a failure
// names the key instead of dumping the struct's bytes.
struct KeyCase {
    SDL_Scancode Code;
    Key Expected;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << SDL_GetScancodeName(c.Code); }
};

class SdlKeys : public SdlPlatformTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SdlKeys, GoDownOnceAndUpWithRepeatsIgnored) {
    PushKey(SDL_KEYDOWN, GetParam().Code);
    PumpAndStep();
    EXPECT_TRUE(engine_.Input().GetKeyDown(GetParam().Expected));
    // The key is still held in this frame, so GetKey stays true, but the repeat must not set
    // GetKeyDown a second time.
    PushKey(SDL_KEYDOWN, GetParam().Code, true);
    PumpAndStep();
    EXPECT_FALSE(engine_.Input().GetKeyDown(GetParam().Expected)) << "a repeat is no new press";
    EXPECT_TRUE(engine_.Input().GetKey(GetParam().Expected));
    PushKey(SDL_KEYUP, GetParam().Code);
    PumpAndStep();
    EXPECT_TRUE(engine_.Input().GetKeyUp(GetParam().Expected));
    EXPECT_FALSE(engine_.Input().GetKey(GetParam().Expected));
}

// Escape and the system's back key share Key::Back, so game code has one key to ask for.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdlKeys,
    ::testing::Values(KeyCase{SDL_SCANCODE_ESCAPE, Key::Back}, KeyCase{SDL_SCANCODE_AC_BACK, Key::Back},
                      KeyCase{SDL_SCANCODE_LEFT, Key::Left}, KeyCase{SDL_SCANCODE_RIGHT, Key::Right},
                      KeyCase{SDL_SCANCODE_UP, Key::Up}, KeyCase{SDL_SCANCODE_DOWN, Key::Down},
                      KeyCase{SDL_SCANCODE_A, Key::A}, KeyCase{SDL_SCANCODE_D, Key::D},
                      KeyCase{SDL_SCANCODE_W, Key::W}, KeyCase{SDL_SCANCODE_S, Key::S},
                      KeyCase{SDL_SCANCODE_BACKSPACE, Key::Backspace},
                      KeyCase{SDL_SCANCODE_RETURN, Key::Return}, KeyCase{SDL_SCANCODE_SPACE, Key::Space},
                      KeyCase{SDL_SCANCODE_F11, Key::F11}));

TEST_F(SdlPlatformTest, WheelNotchesReachTheInputUpAsPositiveForTheFrameTheyCameIn) {
    // Push is static, so the lambda needs no capture.
    auto wheel = [](int y, float precise, Uint32 direction, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.which = which;
        e.wheel.y = y;
        e.wheel.preciseY = precise;
        e.wheel.direction = direction;
        Push(e);
    };
    wheel(1, 1.0f, SDL_MOUSEWHEEL_NORMAL);
    wheel(1, 1.0f, SDL_MOUSEWHEEL_NORMAL);
    PumpAndStep();
    // Notches that come in the same frame add up, and the next frame starts again from 0.
    EXPECT_EQ(engine_.Input().ScrollDelta(), 2);
    PumpAndStep();
    EXPECT_EQ(engine_.Input().ScrollDelta(), 0);
    wheel(1, 1.0f, SDL_MOUSEWHEEL_FLIPPED); // natural scrolling reports the turn reversed
    PumpAndStep();
    EXPECT_EQ(engine_.Input().ScrollDelta(), -1);
    wheel(0, 0.5f, SDL_MOUSEWHEEL_NORMAL); // a touchpad's half notch
    // With a precise amount of 0 the whole notches in y count instead, here -1.
    wheel(-1, 0, SDL_MOUSEWHEEL_NORMAL);   // an event without the precise amount
    // SDL_TOUCH_MOUSEID marks mouse events that SDL makes out of touches, and these 3 notches must
    // not count. What is left is 0.5 - 1 = -0.5.
    wheel(3, 3.0f, SDL_MOUSEWHEEL_NORMAL, SDL_TOUCH_MOUSEID);
    PumpAndStep();
    EXPECT_EQ(engine_.Input().ScrollDelta(), -0.5f);
}

TEST_F(SdlPlatformTest, TypedTextReachesTheInput) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The last two bytes are one UTF-8 character, which must come through unsplit and unchanged.
    std::strcpy(e.text.text, "h\xc3\xa9");
    Push(e);
    PumpAndStep();
    EXPECT_EQ(engine_.Input().TypedText(), "h\xc3\xa9");
}

TEST_F(SdlPlatformTest, MinimisingPausesAndCancelsAHeldTouchRestoringResumes) {
    PushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);
    PumpAndStep();
    // No button-up is pushed, so the platform itself has to end the held touch. Canceled tells it
    // apart from a touch the player let go.
    PushWindow(SDL_WINDOWEVENT_MINIMIZED);
    PumpAndStep();
    EXPECT_TRUE(platform_->Paused());
    ASSERT_NE(Finger(0), nullptr);
    EXPECT_EQ(Finger(0)->Phase, TouchPhase::Canceled);
    PushWindow(SDL_WINDOWEVENT_RESTORED);
    PumpAndStep();
    EXPECT_FALSE(platform_->Paused());
}

// Window events and the app's background events, each followed by whether the game is away.
struct AwayCase {
    const char* Name;
    std::vector<std::pair<Uint32, bool>> Steps; // an SDL_WindowEventID, or an app event type
    friend void PrintTo(const AwayCase& c, std::ostream* os) { *os << c.Name; }
};

class SdlAway : public SdlPlatformTest, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(SdlAway, PausesWhileTheWindowIsMinimisedOrHiddenOrTheAppIsInTheBackground) {
    // The steps of a case act on the same platform, so each expectation depends on all the events
    // before it in the list.
    for (const auto& [what, paused] : GetParam().Steps) {
        // Window event ids are small numbers while SDL's event types start at 0x100 (SDL_QUIT), so
        // one number can stand for either kind without a clash.
        if (what >= SDL_FIRSTEVENT + 0x100) {
            SDL_Event e{};
            e.type = what;
            Push(e);
        } else {
            PushWindow(static_cast<SDL_WindowEventID>(what));
        }
        // There is no engine step here: the pump alone has to bring Paused() up to date.
        platform_->PumpEvents(engine_);
        EXPECT_EQ(platform_->Paused(), paused) << "after event " << what;
    }
}

// The reasons for being away count separately. A restored window is no longer minimised but may
// still be hidden, so HiddenThenRestored stays paused until SHOWN, which ends both. Neither a
// restored window nor WILLENTERFOREGROUND brings the app out of the background; DIDENTERFOREGROUND
// does. The lambda at the end turns Name into part of the test's name, so a Name may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdlAway,
    ::testing::Values(
        AwayCase{"MinimisedRestored", {{SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_RESTORED, false}}},
        AwayCase{"MinimisedMaximised",
                 {{SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_MAXIMIZED, false}}},
        AwayCase{"HiddenShown", {{SDL_WINDOWEVENT_HIDDEN, true}, {SDL_WINDOWEVENT_SHOWN, false}}},
        AwayCase{"HiddenThenRestoredStaysAwayUntilShown",
                 {{SDL_WINDOWEVENT_HIDDEN, true},
                  {SDL_WINDOWEVENT_RESTORED, true},
                  {SDL_WINDOWEVENT_SHOWN, false}}},
        AwayCase{"MinimisedThenShown", {{SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_SHOWN, false}}},
        AwayCase{"Background",
                 {{SDL_APP_WILLENTERBACKGROUND, true},
                  {SDL_APP_DIDENTERBACKGROUND, true},
                  {SDL_APP_WILLENTERFOREGROUND, true},
                  {SDL_APP_DIDENTERFOREGROUND, false}}},
        AwayCase{"BackgroundOutlastsARestoredWindow",
                 {{SDL_APP_WILLENTERBACKGROUND, true},
                  {SDL_WINDOWEVENT_RESTORED, true},
                  {SDL_APP_DIDENTERFOREGROUND, false}}}),
    [](const ::testing::TestParamInfo<AwayCase>& info) { return std::string(info.param.Name); });

TEST_F(SdlPlatformTest, WaitingForEventsSleepsUntilOneIsQueuedAndLeavesItThere) {
    // Empties the queue first, since events left from opening the window would end the wait at
    // once.
    platform_->PumpEvents(engine_);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform_->WaitEvents(0.05));
    // The limit is a little under the 50 ms asked for, which leaves room for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45)) << "it slept";
    // An event that comes after a wait that found nothing reaches the very next pump.

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    // The 5 seconds are an upper limit; with an event already queued the wait has no need to
    // sleep.
    EXPECT_TRUE(platform_->WaitEvents(5));
    PumpAndStep();
    EXPECT_TRUE(engine_.Input().GetKeyDown(Key::A)) << "the event is still there for the pump";
}

TEST_F(SdlPlatformTest, ANewWindowSizeBecomesTheScreenSizeAndClosingEndsTheLoop) {
    EXPECT_EQ(engine_.Input().ScreenSize(), Vec2(Width, Height));
    // The fixture's GL context is current on this thread, so SDL can name the window it belongs
    // to.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 400, 300);
    // One pump must carry the new size to both the input and the renderer, or touches and picture
    // would disagree for a frame.
    EXPECT_TRUE(PumpAndStep());
    EXPECT_EQ(engine_.Input().ScreenSize(), Vec2(400, 300));
    EXPECT_EQ(renderer_->FramebufferSize(), Vec2(400, 300));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    EXPECT_FALSE(platform_->PumpEvents(engine_));
}

TEST_F(SdlPlatformTest, AScreenshotIsThePresentedFrameAsAPng) {
    AddCamera({0, 0, 0}, {0, 0, 1, 1});
    AddMesh(MakeQuadAt(-10, -10, 0, 10, 5), MakeMaterial({1, 0, 0, 1})); // the left half
    engine_.Step(1.0 / 60.0);
    platform_->Present();
    // The process id keeps test runs that go on at the same time from writing to the same file.
    std::filesystem::path file = std::filesystem::path(::testing::TempDir()) /
                                 ("longshot-screenshot-" + std::to_string(getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(platform_->Screenshot(file, error)) << error;
    int w = 0, h = 0, channels = 0;
    // The 4 asks for RGBA whatever the file holds, so a pixel is four bytes in the lookups below;
    // channels receives the file's own count.
    unsigned char* png = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    // Removed before the checks, as a failed ASSERT leaves the test at once and would leave the
    // file behind.
    std::filesystem::remove(file);
    ASSERT_NE(png, nullptr) << stbi_failure_reason();
    ASSERT_EQ(w, Width);
    ASSERT_EQ(h, Height);
    auto at = [&](int x, int yFromTop) {
        // stb_image puts the top row first, so y counts from the top here, unlike the engine's
        // touch positions.
        const unsigned char* p = png + (static_cast<size_t>(yFromTop) * Width + static_cast<size_t>(x)) * 4;
        return testing_render::Rgb{p[0], p[1], p[2]};
    };
    // The quad ends at x = 0, the middle of the picture: column 40 shows its red and column 280
    // the camera's blue background.
    EXPECT_TRUE(Near(at(40, 10), {255, 0, 0}));
    EXPECT_TRUE(Near(at(280, 10), {0, 0, 255}));
    EXPECT_EQ(png[3], 255) << "opaque";
    stbi_image_free(png);

    // A folder that does not exist makes the write fail, and the message must name the path.
    EXPECT_FALSE(platform_->Screenshot("/nonexistent-folder/shot.png", error));
    EXPECT_NE(error.find("/nonexistent-folder/shot.png"), std::string::npos) << error;
}

} // namespace
} // namespace engine
