// The desktop window's full screen: F11 switches it, the choice is stored when it is made and taken up at
// the next start, and a stored value the game cannot use is neither followed nor lost.
#include "app/App.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "engine/input/Input.h"
#include "engine/prefs/SqliteKeyValueStore.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

using engine::Key;
using engine::RawInputEvent;

// A window the test looks into: whether it is full screen, and whether it can be.
class WindowPlatform : public engine::Platform {
public:
    // The test owns this and the platform only refers to it, so it has to outlive the game. The
    // tests declare the window before the game, which is then destroyed first.
    struct State {
        bool FullScreen = false;
        bool CanGoFullScreen = true;
        int Requests = 0; // SetFullScreen calls
    };
    explicit WindowPlatform(State& state) : state_(state) {}
    // The engine gets a pointer to a member of this platform, so the platform must live as long as
    // the engine may draw.
    void Attach(engine::Engine& engine) override { engine.SetRenderer(&renderer_); }
    bool PumpEvents(engine::Engine&) override { return true; }
    void Present() override {}
    bool Screenshot(const std::filesystem::path&, std::string&) override { return false; }
    // Counts the request before it may refuse, so a test can tell a refused switch (Requests 1,
    // FullScreen unchanged) from one that was never asked for.
    bool SetFullScreen(bool on) override {
        ++state_.Requests;
        if (!state_.CanGoFullScreen) return false;
        state_.FullScreen = on;
        return true;
    }
    bool FullScreen() const override { return state_.FullScreen; }

private:
    struct Renderer : engine::FrameRenderer {
        void Render(engine::Engine&) override {}
    };
    State& state_;
    Renderer renderer_;
};

class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Application::Reset();
        // The process id keeps test runs side by side out of each other's folder, and the test's
        // name separates the tests within one run. A parameterised test's name has a slash in it,
        // so its folder is nested.
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("longshot-window-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
    }
    // The locals of the test body are already gone here, so a game it started has been destroyed
    // before its folder is deleted.
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        engine::Application::Reset();
    }

    // A game on the test's window, keeping its preferences in the test's folder.
    std::unique_ptr<app::App> Start(WindowPlatform::State& window) {
        app::Options o;
        o.DataDir = dir_;
        auto game = std::make_unique<app::App>(o);
        // The window must be in place before Start, because a stored choice has been applied to it
        // by the time Start returns.
        game->UsePlatform(std::make_unique<WindowPlatform>(window));
        // EXPECT and not ASSERT: the latter returns without a value, which this function cannot
        // do.
        EXPECT_TRUE(game->Start());
        return game;
    }
    // F11 down in one frame and up in the next.
    static void PressF11(app::App& game) {
        // Each event gets a step of its own, so that the press and the release fall in separate
        // frames. One call is one whole press and leaves the key up, ready for the next.
        RawInputEvent down{RawInputEvent::Type::KeyDown};
        down.KeyCode = Key::F11;
        game.GetEngine().Input().Queue(down);
        game.StepFixed();
        RawInputEvent up{RawInputEvent::Type::KeyUp};
        up.KeyCode = Key::F11;
        game.GetEngine().Input().Queue(up);
        game.StepFixed();
    }
    // Writes the store as an earlier run (or a hand) left it.
    void Seed(const std::function<void(engine::KeyValueStore&)>& write) {
        // Call this before Start. It writes through the store directly, so it can leave types and
        // values that a press of F11 does not store. The file name must be the one the game opens
        // in its data folder, or the seeded value would go unseen.
        auto store = engine::SqliteKeyValueStore::Open(dir_ / "prefs.sqlite3");
        write(*store);
        store->Save();
    }

    std::filesystem::path dir_;
};

TEST_F(AppWindowTest, F11SwitchesFullScreenOnceAPressAndStoresTheChoiceAtOnce) {
    WindowPlatform::State window;
    auto game = Start(window);
    engine::KeyValueStore& prefs = game->GetEngine().Prefs();
    EXPECT_FALSE(window.FullScreen);
    EXPECT_EQ(window.Requests, 0) << "nothing stored: the window stays as it opened";

    // Spelled out and not done with PressF11, which would release the key: the key has to stay
    // down through the three further frames below.
    RawInputEvent down{RawInputEvent::Type::KeyDown};
    down.KeyCode = Key::F11;
    game->GetEngine().Input().Queue(down);
    game->StepFixed();
    EXPECT_TRUE(window.FullScreen);
    // The fallback of -1 is neither choice, so a key that was never stored cannot pass for 0 or 1.
    EXPECT_EQ(prefs.GetInt(app::App::FullScreenKey, -1), 1);
    for (int i = 0; i < 3; ++i)
        game->StepFixed(); // held down: still one press
    EXPECT_TRUE(window.FullScreen);
    EXPECT_EQ(window.Requests, 1);

    RawInputEvent up{RawInputEvent::Type::KeyUp};
    up.KeyCode = Key::F11;
    game->GetEngine().Input().Queue(up);
    game->StepFixed();
    // The release above is what makes this a new press. It turns the window back, and the stored 1
    // becomes 0.
    PressF11(*game);
    EXPECT_FALSE(window.FullScreen);
    EXPECT_EQ(prefs.GetInt(app::App::FullScreenKey, -1), 0);
}

TEST_F(AppWindowTest, TheStoredChoiceIsTakenUpAtTheNextStart) {
    {
        // Each run gets a fresh window that opens windowed, so only the preferences in the test's
        // folder can carry the choice from one run to the next.
        WindowPlatform::State window;
        auto game = Start(window);
        PressF11(*game);
        ASSERT_TRUE(window.FullScreen);
        game->Stop();
    }
    {
        WindowPlatform::State window;
        auto game = Start(window);
        EXPECT_TRUE(window.FullScreen) << "full screen from the start";
        // The second run starts from a stored 1, so this press switches the window off and stores
        // 0 for the third run.
        PressF11(*game);
        ASSERT_FALSE(window.FullScreen);
        game->Stop();
    }
    WindowPlatform::State window;
    auto game = Start(window);
    EXPECT_FALSE(window.FullScreen);
    // A stored 0 matches the window as it opens, so the platform is not asked at all.
    EXPECT_EQ(window.Requests, 0);
}

TEST_F(AppWindowTest, AWindowThatCannotGoFullScreenStoresNoChoice) {
    WindowPlatform::State window;
    window.CanGoFullScreen = false;
    auto game = Start(window);
    PressF11(*game);
    // The press did reach the platform, once, and was refused. That makes the missing key below a
    // result of the refusal and not of a press that went unnoticed.
    EXPECT_EQ(window.Requests, 1);
    EXPECT_FALSE(window.FullScreen);
    EXPECT_FALSE(game->GetEngine().Prefs().HasKey(app::App::FullScreenKey));
}

TEST_F(AppWindowTest, AHeadlessRunHasNoWindowToSwitch) {
    // Makes its own options instead of calling Start, which would hand the game a window.
    app::Options o;
    o.Headless = true;
    o.InMemoryPrefs = true;
    app::App game(o);
    ASSERT_TRUE(game.Start());
    PressF11(game);
    EXPECT_FALSE(game.GetEngine().Prefs().HasKey(app::App::FullScreenKey));
}

// Values under the key that are no choice of this game, and the text each is kept aside as.
struct BadValueCase {
    const char* Name;
    std::function<void(engine::KeyValueStore&)> Write;
    const char* KeptAs;
    // GoogleTest finds this by argument lookup and prints the case's name; without it a failure
    // would show the raw bytes of the struct.
    friend void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.Name; }
};

class AppWindowBadValue : public AppWindowTest, public ::testing::WithParamInterface<BadValueCase> {};

// With "Seven", the stored 7 causes no request at start and stays under its key. The first F11
// then moves it to the ".unreadable" key as the text "7" and stores 1 in its place.
TEST_P(AppWindowBadValue, IsNotFollowedAtStartAndIsKeptAsideBeforeTheNextChoiceReplacesIt) {
    Seed(GetParam().Write);
    WindowPlatform::State window;
    auto game = Start(window);
    EXPECT_FALSE(window.FullScreen);
    EXPECT_EQ(window.Requests, 0) << "the window opens as a window";
    engine::KeyValueStore& prefs = game->GetEngine().Prefs();
    EXPECT_FALSE(prefs.HasKey(std::string(app::App::FullScreenKey) + ".unreadable")) << "nothing moved yet";

    PressF11(*game);
    EXPECT_TRUE(window.FullScreen);
    EXPECT_EQ(prefs.GetInt(app::App::FullScreenKey, -1), 1);
    EXPECT_EQ(prefs.GetString(std::string(app::App::FullScreenKey) + ".unreadable"), GetParam().KeptAs);
}

// OneAsText and Float both look like 1 but are not stored as an integer, so they show that the
// type counts as well as the value. The names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppWindowBadValue,
    ::testing::Values(
        BadValueCase{"Text", [](engine::KeyValueStore& s) { s.SetString(app::App::FullScreenKey, "yes"); },
                     "yes"},
        BadValueCase{"OneAsText", [](engine::KeyValueStore& s) { s.SetString(app::App::FullScreenKey, "1"); },
                     "1"},
        BadValueCase{"Seven", [](engine::KeyValueStore& s) { s.SetInt(app::App::FullScreenKey, 7); }, "7"},
        BadValueCase{"MinusOne", [](engine::KeyValueStore& s) { s.SetInt(app::App::FullScreenKey, -1); }, "-1"},
        BadValueCase{"Float", [](engine::KeyValueStore& s) { s.SetFloat(app::App::FullScreenKey, 1.0f); },
                     "1"}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) { return std::string(info.param.Name); });

} // namespace
