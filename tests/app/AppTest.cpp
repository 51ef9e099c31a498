#include "app/App.h"

#include "content/audio/Sounds.h"
#include "engine/app/Application.h"
#include "engine/prefs/KeyValueStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>

namespace {

std::filesystem::path FreshDir(const char* name) {
    auto dir = std::filesystem::path(testing::TempDir()) /
               ("longshot-" + std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

TEST(App, AHeadlessRunStartsInTheLoadingSceneAndKeepsItsStoreInTheDataFolder) {
    engine::Application::Reset();
    auto dir = FreshDir("app");
    app::Options o;
    o.Headless = true;
    o.DataDir = dir;
    {
        app::App game(o);
        ASSERT_TRUE(game.Start());
        EXPECT_EQ(game.GetEngine().ActiveSceneNumber(), 0);
        EXPECT_EQ(game.GetEngine().BuildList().size(), 6u);
        const char* names[] = {"SplashScreen", "MainMenu", "WeaponScreen", "MissionScreen", "PlayScene"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(game.GetEngine().SceneNumber(names[i]), i + 1) << names[i];
        game.GetEngine().Prefs().SetInt("Probe", 42);
        game.StepFixed();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "prefs.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT type, value FROM prefs WHERE key='Probe'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "int");
    EXPECT_EQ(sqlite3_column_int(st, 1), 42);
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
    engine::Application::Reset();
}

// In a fresh process, since the game's clips are made once per process: a headless start to its
// first frame synthesises none of them.
TEST(AppDeathTest, AHeadlessStartSynthesisesNoSound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        engine::Application::Reset();
        app::Options o;
        o.Headless = true;
        o.InMemoryPrefs = true;
        app::App game(o);
        if (!game.Start()) std::_Exit(3);
        game.StepFixed();
        game.Stop();
        bool made = content::Sounds::MenuTheme()->Ready() || content::Sounds::StreetAmbience()->Ready() ||
                    content::Sounds::RifleShot()->Ready();
        std::_Exit(made ? 1 : 0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST(App, TheGameBinaryRunsAScriptAndReportsAFailedLine) {
    auto dir = FreshDir("bin");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ok.script") << "scene\nframes 5\nexpect-scene 0\n";
    std::ofstream(dir / "bad.script") << "frames 1\nexpect-scene PlayScene\n";
    std::string game = LONGSHOT_BINARY;
    std::string base = game + " --headless --data-dir " + (dir / "data").string() + " --script ";
    EXPECT_EQ(std::system((base + (dir / "ok.script").string() + " > " + (dir / "out").string()).c_str()), 0);
    std::ifstream out(dir / "out");
    std::stringstream text;
    text << out.rdbuf();
    EXPECT_EQ(text.str(), "0 Loading\n");
    int rc = std::system((base + (dir / "bad.script").string() + " 2> " + (dir / "err").string()).c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    std::ifstream err(dir / "err");
    std::stringstream errText;
    errText << err.rdbuf();
    EXPECT_NE(errText.str().find("line 2: scene is 0 Loading, expected PlayScene"), std::string::npos)
        << errText.str();
    std::filesystem::remove_all(dir);
}

} // namespace
