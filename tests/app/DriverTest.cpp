#include "app/Driver.h"

#include "app/App.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/prefs/MemoryKeyValueStore.h"
#include "engine/ui/Widgets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

using namespace engine;

namespace {

// Counts clicks and taps, and goes to scene 1 when its button is pressed.
class MenuProbe : public Behaviour {
public:
    int Clicks = 0;
    int TapsEnded = 0;
    Vec2 LastTouch{-1, -1};
    float DraggedX = 0;
    int BackReleases = 0;
    void OnUpdate() override {
        auto& in = engine::Input();
        for (auto& t : in.Touches()) {
            LastTouch = t.Position;
            DraggedX += t.DeltaPosition.x;
            if (t.Phase == TouchPhase::Ended) ++TapsEnded;
        }
        if (in.GetKeyUp(Key::Back)) ++BackReleases;
    }
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        app::Options o;
        o.Headless = true;
        o.InMemoryPrefs = true;
        o.Width = 800;
        o.Height = 600;
        game = std::make_unique<app::App>(o);
        game->Start();
        Engine& e = game->GetEngine();
        e.SetBuildList({{0, "Menu",
                         [this](Engine& en) {
                             GameObject* canvas = en.CreateObject("Canvas");
                             GameObject* menu = en.CreateObject("Menu", canvas);
                             probe = menu->AddComponent<MenuProbe>();
                             GameObject* play = en.CreateObject("PlayBtn", menu);
                             auto* b = play->AddComponent<Button>();
                             b->OnClick.Subscribe([this, &en] {
                                 ++probe->Clicks;
                                 en.LoadScene(1);
                             });
                             GameObject* locked = en.CreateObject("LockedBtn", menu);
                             locked->AddComponent<Button>()->Interactable = false;
                             GameObject* hidden = en.CreateObject("HiddenBtn", menu);
                             hidden->AddComponent<Button>();
                             hidden->SetActive(false);
                             en.CreateObject("Title", canvas)->AddComponent<Text>()->SetText("Long \"shot\"");
                         }},
                        {1, "Game", [](Engine& en) { en.CreateObject("World"); }}});
        e.LoadSceneNow(0);
    }
    void TearDown() override {
        game.reset();
        Application::Reset();
    }
    int Run(const std::string& script) {
        out.str("");
        err.str("");
        std::istringstream in(script);
        app::Driver d(*game, out, err);
        return d.Run(in);
    }
    std::unique_ptr<app::App> game;
    MenuProbe* probe = nullptr;
    std::ostringstream out, err;
};

TEST_F(DriverTest, AScriptRunsEndToEndAndPrintsWhatItReads) {
    game->GetEngine().Prefs().SetInt("UserCoin", 1200);
    game->GetEngine().Prefs().SetFloat("MusicVolume", 0.25f);
    game->GetEngine().Prefs().SetString("Name", "Viktor");
    int rc = Run("# a comment line\n"
                 "scene\n"
                 "text Canvas/Title   # trailing comment\n"
                 "expect-text Canvas/Title \"Long \\\"shot\\\"\"\n"
                 "pref UserCoin\n"
                 "pref MusicVolume\n"
                 "pref Name\n"
                 "pref Missing\n"
                 "expect-pref UserCoin \"1200\"\n"
                 "\n"
                 "press Canvas/Menu/PlayBtn\n"
                 "scene\n"
                 "expect-scene Game\n"
                 "expect-scene 1\n");
    EXPECT_EQ(rc, 0) << err.str();
    EXPECT_EQ(out.str(), "0 Menu\nLong \"shot\"\n1200\n0.25\nViktor\n<none>\n1 Game\n");
}

TEST_F(DriverTest, TheFirstFailedCommandStopsTheScriptWithItsLineAndReason) {
    struct Case {
        std::string Script;
        std::string Why;
    };
    const Case cases[] = {
        {"frames 1\npress Canvas/Menu/Nothing\nscene\n", "line 2: no object at Canvas/Menu/Nothing"},
        {"press Canvas/Menu/HiddenBtn\n", "line 1: Canvas/Menu/HiddenBtn is inactive"},
        {"press Canvas/Menu/LockedBtn\n", "line 1: Canvas/Menu/LockedBtn is not interactable"},
        {"press Canvas/Title\n", "line 1: Canvas/Title is not a button"},
        {"expect-text Canvas/Title \"Short\"\n",
         "line 1: Canvas/Title shows \"Long \"shot\"\", expected \"Short\""},
        {"text Canvas/Menu\n", "line 1: Canvas/Menu has no text"},
        {"expect-pref UserCoin \"5\"\n", "line 1: pref UserCoin is \"<none>\", expected \"5\""},
        {"expect-scene Game\n", "line 1: scene is 0 Menu, expected Game"},
        {"inactive Canvas/Menu\n", "line 1: Canvas/Menu is active"},
        {"active Canvas/Menu/HiddenBtn\n", "line 1: Canvas/Menu/HiddenBtn is inactive"},
        {"screenshot shot.png\n", "line 1: screenshot: no renderer runs (headless)"},
        {"frames many\n", "line 1: frames wants a whole number of frames"},
        // Spans beyond a day would overflow the frame count; pixels far off screen, the float.
        {"frames 2\nwait 35791395\n", "line 2: wait wants seconds from 0 to 86400 (a day)"},
        {"wait 86400.1\n", "line 1: wait wants seconds from 0 to 86400 (a day)"},
        {"wait -0.5\n", "line 1: wait wants seconds from 0 to 86400 (a day)"},
        {"wait nan\n", "line 1: wait wants seconds from 0 to 86400 (a day)"},
        {"drag 0 0 10 10 1e12\n", "line 1: drag wants X1 Y1 X2 Y2 SECONDS, seconds from 0 to 86400 (a day)"},
        {"drag 0 0 10 10 -1\n", "line 1: drag wants X1 Y1 X2 Y2 SECONDS, seconds from 0 to 86400 (a day)"},
        {"drag 0 1e300 10 10 1\n", "line 1: drag wants X1 Y1 X2 Y2 SECONDS, seconds from 0 to 86400 (a day)"},
        {"tap 1e300 0\n", "line 1: tap wants X Y in pixels"},
        {"tap 1\n", "line 1: tap takes 2 arguments"},
        {"key home\n", "line 1: unknown key home (known: back)"},
        {"jump\n", "line 1: unknown command jump"},
        {"text \"Canvas/Title\n", "line 1: unclosed quote"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(Run(c.Script), 1) << c.Script;
        EXPECT_EQ(err.str(), c.Why + "\n") << c.Script;
        EXPECT_EQ(out.str().find("0 Menu"), std::string::npos) << "a later line ran: " << c.Script;
    }
}

TEST_F(DriverTest, WaitAdvancesGameTimeInFixedSteps) {
    ASSERT_EQ(Run("wait 0.5\n"), 0);
    EXPECT_EQ(game->GetEngine().Time().Frame, 30u);
    ASSERT_EQ(Run("frames 7\n"), 0);
    EXPECT_EQ(game->GetEngine().Time().Frame, 37u);
}

TEST_F(DriverTest, TapAndDragReachTheInputAsFingerZeroFromTheBottomLeft) {
    ASSERT_EQ(Run("tap 100 50\n"), 0) << err.str();
    EXPECT_EQ(probe->TapsEnded, 1);
    EXPECT_EQ(probe->LastTouch, Vec2(100, 550)); // 600 high: 50 from the top is 550 from the bottom
    ASSERT_EQ(Run("drag 100 300 400 300 0.5\n"), 0) << err.str();
    EXPECT_FLOAT_EQ(probe->DraggedX, 300.0f);
    EXPECT_EQ(probe->LastTouch, Vec2(400, 300));
    EXPECT_EQ(probe->TapsEnded, 2);
}

TEST_F(DriverTest, KeyBackIsReleasedOnce) {
    ASSERT_EQ(Run("key back\nframes 3\n"), 0);
    EXPECT_EQ(probe->BackReleases, 1);
}

TEST_F(DriverTest, AQuitEndsTheScriptSuccessfully) {
    Application::Quit();
    EXPECT_EQ(Run("frames 1\nexpect-scene Nowhere\n"), 0);
    EXPECT_NE(out.str().find("the game quit before line 1"), std::string::npos);
}

TEST(CommandLine, ParsesFlagsAndRejectsBadOnes) {
    std::string error;
    const char* good[] = {"longshot", "--headless", "--script",  "a.script", "--data-dir", "/tmp/x",
                          "--size",   "640x480",    "--offline", "--frames", "12"};
    auto o = app::ParseArgs(11, good, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->Headless);
    EXPECT_EQ(o->Script, "a.script");
    EXPECT_EQ(o->DataDir, "/tmp/x");
    EXPECT_EQ(o->Width, 640);
    EXPECT_EQ(o->Height, 480);
    EXPECT_TRUE(o->Offline);
    EXPECT_EQ(o->Frames, 12);

    auto defaults = app::ParseArgs(1, good, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->Width, 1280);
    EXPECT_EQ(defaults->Height, 720);

    const std::vector<std::vector<const char*>> bad = {{"longshot", "--size", "640"},
                                                       {"longshot", "--size", "0x480"},
                                                       {"longshot", "--script"},
                                                       {"longshot", "--frames", "-3"},
                                                       {"longshot", "--fly"}};
    for (auto& argv : bad) {
        error.clear();
        EXPECT_FALSE(app::ParseArgs(static_cast<int>(argv.size()), argv.data(), error)) << argv[1];
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, AnEmptyScriptOrDataDirAndAFolderAsScriptAreRefusedWithTheReason) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    struct Case {
        std::vector<const char*> Argv;
        std::string Error;
    };
    const Case cases[] = {
        {{"longshot", "--headless", "--script", ""}, "--script wants a script file, not an empty name"},
        {{"longshot", "--script", folder.c_str()}, "--script wants a script file, not the folder " + folder},
        {{"longshot", "--data-dir", "", "--headless"}, "--data-dir wants a folder, not an empty name"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(app::ParseArgs(static_cast<int>(c.Argv.size()), c.Argv.data(), error)) << c.Error;
        EXPECT_EQ(error, c.Error);
    }
}

TEST(CommandLine, TheGameExitsWithAnErrorWhenTheScriptIsAFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "longshot-driver-folder-script";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "scripts");
    const std::string command = std::string(LONGSHOT_BINARY) + " --headless --data-dir " +
                                (dir / "data").string() + " --script " + (dir / "scripts").string() + " 2> " +
                                (dir / "err").string();
    const int status = std::system(command.c_str());
    std::ifstream errFile(dir / "err");
    std::stringstream err;
    err << errFile.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    EXPECT_NE(err.str().find("--script wants a script file, not the folder"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "nothing ran, so nothing was stored";
    std::filesystem::remove_all(dir);
}

TEST(DriverPrefText, PrintsEachTypeAsStored) {
    MemoryKeyValueStore s;
    s.SetInt("i", -7);
    s.SetInt("one", 1);
    s.SetFloat("f", 1.0f);
    s.SetFloat("g", 0.1f);
    s.SetString("s", "12");
    s.SetString("empty", "");
    EXPECT_EQ(app::Driver::PrefText(s, "i"), "-7");
    EXPECT_EQ(app::Driver::PrefText(s, "one"), "1");
    EXPECT_EQ(app::Driver::PrefText(s, "f"), "1");
    EXPECT_EQ(app::Driver::PrefText(s, "g"), "0.1");
    EXPECT_EQ(app::Driver::PrefText(s, "s"), "12");
    EXPECT_EQ(app::Driver::PrefText(s, "empty"), "");
    EXPECT_EQ(app::Driver::PrefText(s, "nothing"), "<none>");
}

} // namespace
