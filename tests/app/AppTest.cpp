#include "app/App.h"

#include "content/audio/Sounds.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/prefs/KeyValueStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>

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

// A platform the test drives: it says when the game is away, and counts frames shown and waits.
class AwayPlatform : public engine::Platform {
public:
    struct Counts {
        int Rendered = 0, Presented = 0, Waits = 0;
        double LongestWait = 0;
        bool Away = false;
    };
    explicit AwayPlatform(Counts& counts) : counts_(counts) {}
    void Attach(engine::Engine& engine) override { engine.SetRenderer(&renderer_); }
    bool PumpEvents(engine::Engine&) override { return true; }
    void Present() override { ++counts_.Presented; }
    bool Screenshot(const std::filesystem::path&, std::string&) override { return false; }
    bool Paused() const override { return counts_.Away; }
    bool WaitEvents(double maxSeconds) override {
        ++counts_.Waits;
        counts_.LongestWait = std::max(counts_.LongestWait, maxSeconds);
        return false;
    }

private:
    struct Renderer : engine::FrameRenderer {
        explicit Renderer(Counts& c) : counts(c) {}
        void Render(engine::Engine&) override { ++counts.Rendered; }
        Counts& counts;
    };
    Counts& counts_;
    Renderer renderer_{counts_};
};

struct PauseProbe : engine::Behaviour {
    std::vector<std::string>* Notes = nullptr;
    int Updates = 0;
    void OnUpdate() override { ++Updates; }
    void OnApplicationPause(bool paused) override { Notes->push_back(paused ? "pause" : "resume"); }
};

TEST(App, WhileAwayTheGameNeitherStepsNorDrawsButSleepsAndItsBehavioursHearOfIt) {
    engine::Application::Reset();
    app::Options o;
    o.InMemoryPrefs = true;
    AwayPlatform::Counts counts;
    app::App game(o);
    game.UsePlatform(std::make_unique<AwayPlatform>(counts));
    ASSERT_TRUE(game.Start());
    std::vector<std::string> notes;
    engine::GameObject* object = game.GetEngine().CreateObject("Probe");
    game.GetEngine().DontDestroyOnLoad(object);
    auto* probe = object->AddComponent<PauseProbe>();
    probe->Notes = &notes;

    game.StepFixed();
    game.StepFixed();
    EXPECT_EQ(probe->Updates, 2);
    EXPECT_EQ(counts.Rendered, 2);
    EXPECT_EQ(counts.Presented, 2);
    std::uint64_t frame = game.GetEngine().Time().Frame;

    counts.Away = true;
    for (int i = 0; i < 3; ++i)
        game.StepFixed();
    EXPECT_EQ(notes, std::vector<std::string>{"pause"});
    EXPECT_EQ(probe->Updates, 2) << "no frame step while away";
    EXPECT_EQ(counts.Rendered, 2);
    EXPECT_EQ(counts.Presented, 2);
    EXPECT_EQ(game.GetEngine().Time().Frame, frame);
    EXPECT_EQ(counts.Waits, 3) << "each frame away sleeps";
    EXPECT_GT(counts.LongestWait, 0.0);
    EXPECT_LE(counts.LongestWait, app::App::PausedWait);

    counts.Away = false;
    game.StepFixed();
    EXPECT_EQ(notes, (std::vector<std::string>{"pause", "resume"}));
    EXPECT_EQ(probe->Updates, 3);
    EXPECT_EQ(counts.Rendered, 3);
    EXPECT_EQ(counts.Presented, 3);
    EXPECT_EQ(counts.Waits, 3);
    game.Stop();
    engine::Application::Reset();
}

// In a fresh process, since the game's clips are made once per process: a headless start to its
// first frame synthesises none of them.
TEST(AppDeathTest, AHeadlessStartSynthesisesNoSound) {
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // re-executed, so nothing is inherited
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
    GTEST_FLAG_SET(death_test_style, style);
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

// Start-up measurements rely on this line: once, after the first frame, and only when asked for.
TEST(App, TheGameBinarySaysWhenItsFirstFrameIsShownWhenAsked) {
    auto dir = FreshDir("first-frame");
    std::filesystem::create_directories(dir);
    std::string run =
        std::string(LONGSHOT_BINARY) + " --headless --frames 3 --data-dir " + (dir / "data").string();
    auto output = [&](const std::string& command) {
        EXPECT_EQ(std::system((command + " > " + (dir / "out").string()).c_str()), 0) << command;
        std::ifstream in(dir / "out");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_EQ(output("LONGSHOT_REPORT_FIRST_FRAME=1 " + run), "first frame\n");
    EXPECT_EQ(output("LONGSHOT_REPORT_FIRST_FRAME=0 " + run), "");
    EXPECT_EQ(output(run + " --frames 0"), "");
    EXPECT_EQ(output("LONGSHOT_REPORT_FIRST_FRAME=1 " + run + " --frames 0"), "") << "no frame, nothing said";
    std::filesystem::remove_all(dir);
}

std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A script read that fails (here an I/O error: the first page of a process's memory is never mapped) is
// a failed run, never a script that ran to its end.
TEST(App, TheGameBinaryFailsAScriptItCannotRead) {
    auto dir = FreshDir("unreadable-script");
    std::filesystem::create_directories(dir);
    const std::string command = std::string(LONGSHOT_BINARY) + " --headless --offline --data-dir " +
                                (dir / "data").string() + " --script /proc/self/mem 2> " +
                                (dir / "err").string();
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_NE(FileText(dir / "err").find("line 1: the script cannot be read"), std::string::npos)
        << FileText(dir / "err");
    std::filesystem::remove_all(dir);
}

} // namespace
