#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "game/screens/PayExit.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace game {
namespace {

// Six empty scenes under the game's names, and the exit popup's behaviour on an object of its own.
class ExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        std::vector<SceneInfo> list;
        const char* names[] = {"Loading",      "SplashScreen",  "MainMenu",
                               "WeaponScreen", "MissionScreen", "PlayScene"};
        for (int i = 0; i < 6; ++i)
            list.push_back({i, names[i], [this](Engine& en) { MakePopup(en); }});
        e.SetBuildList(list);
    }
    void TearDown() override { Application::Reset(); }

    void MakePopup(Engine& en) {
        GameObject* popup = en.CreateObject("ExitPopup");
        exit = popup->AddComponent<PayExit>();
        exit->Exitfalse = popup;
    }
    bool Shown() const { return exit->Exitfalse && exit->Exitfalse->ActiveSelf(); }

    Engine e;
    PayExit* exit = nullptr;
};

TEST_F(ExitTest, YesStepsBackOneSceneByNumberAndQuitsOnlyOnTheMainMenu) {
    struct Case {
        int From;
        int To; // the scene after the press
        bool Quits;
    };
    const Case cases[] = {{5, 4, false}, {4, 3, false}, {3, 2, false},
                          {2, 2, true},  {1, 1, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("from scene " + std::to_string(c.From));
        Application::ResetQuit();
        e.LoadSceneNow(c.From);
        e.Step(1.0 / 60);
        e.SetTimeScale(0); // paused, as the play scene pauses
        exit->YesClick();
        EXPECT_EQ(e.ActiveSceneNumber(), c.From) << "the load waits for the end of the step";
        e.Step(1.0 / 60);
        EXPECT_EQ(e.ActiveSceneNumber(), c.To);
        EXPECT_EQ(Application::QuitRequested(), c.Quits);
        const bool stepped = c.To != c.From;
        EXPECT_FLOAT_EQ(e.Time().Scale, stepped ? 1.0f : 0.0f);
    }
}

TEST_F(ExitTest, APressStepsOnceFromTheSceneCurrentAtThePress) {
    e.LoadSceneNow(5);
    e.Step(1.0 / 60);
    // The step asks for scene 4; a second press in the same frame still reads the play scene, so the
    // chain never skips the mission screen.
    exit->YesClick();
    exit->YesClick();
    e.Step(1.0 / 60);
    EXPECT_EQ(e.ActiveSceneNumber(), 4);
    exit->YesClick();
    e.Step(1.0 / 60);
    EXPECT_EQ(e.ActiveSceneNumber(), 3);
}

TEST_F(ExitTest, TheBackKeysReleaseAndNoHideThePopupAndStayInTheScene) {
    e.LoadSceneNow(2);
    e.Step(1.0 / 60);
    exit->Show();
    e.Step(1.0 / 60);
    e.Step(1.0 / 60);
    ASSERT_TRUE(Shown());

    // Held down, it stays; released, it goes.
    e.Input().Queue({RawInputEvent::Type::KeyDown, 0, {}, Key::Back});
    e.Step(1.0 / 60);
    EXPECT_TRUE(Shown());
    e.Input().Queue({RawInputEvent::Type::KeyUp, 0, {}, Key::Back});
    e.Step(1.0 / 60);
    EXPECT_FALSE(Shown());

    exit->Show();
    e.Step(1.0 / 60);
    EXPECT_TRUE(Shown());
    exit->NoClick();
    EXPECT_FALSE(Shown());
    e.Step(1.0 / 60);
    EXPECT_EQ(e.ActiveSceneNumber(), 2);
    EXPECT_FALSE(Application::QuitRequested());
}

} // namespace
} // namespace game
