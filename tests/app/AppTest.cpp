#include "app/App.h"

#include "content/audio/Sounds.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The process id in the name keeps test processes that run side by side apart. Leftovers are
// deleted but the folder is not created: a test that writes files there itself calls
// create_directories first.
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
        // The inner block destroys the App before sqlite opens the same file, so the row read
        // below is what one step and the destructor left on disk.
        app::App game(o);
        ASSERT_TRUE(game.Start());
        EXPECT_EQ(game.GetEngine().ActiveSceneNumber(), 0);
        EXPECT_EQ(game.GetEngine().BuildList().size(), 6u);
        const char* names[] = {"SplashScreen", "MainMenu", "WeaponScreen", "MissionScreen", "PlayScene"};
        // Scene 0 is the loading scene, so names[i] has number i + 1: "SplashScreen" is 1 and
        // "PlayScene" 5, which makes the six entries of the build list.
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
    // The text belongs to the statement and is gone once that is finalized, so both columns are
    // checked before the clean-up.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "int");
    EXPECT_EQ(sqlite3_column_int(st, 1), 42);
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
    engine::Application::Reset();
}

// A first start's managers write their defaults as they read them, at the scene's build and in the first
// frame's start steps. They are a new player's defaults, so the first frame does not wait for the disk: the
// frame's thread makes no sync, while the file made beside the start takes all of them in one commit (two
// WAL syncs: its header and its frames) rather than one per key, which the next save waits for.
TEST(App, AFirstStartWritesItsDefaultsInOneCommitThatTheFirstFrameDoesNotWaitFor) {
    engine::Application::Reset();
    auto dir = FreshDir("app-one-commit");
    app::Options o;
    o.Headless = true;
    o.DataDir = dir;
    {
        using Vfs = engine::testing_prefs::ForwardingVfs;
        const std::thread::id framesThread = std::this_thread::get_id();
        std::atomic<int> walSyncs = 0, framesThreadSyncs = 0;
        Vfs vfs("longshot-app-syncs", [&](const Vfs::Call& call) {
            if (call.What != Vfs::Op::Sync) return;
            if (call.Wal) ++walSyncs;
            if (std::this_thread::get_id() == framesThread) ++framesThreadSyncs;
        });
        app::App game(o);
        ASSERT_TRUE(game.Start());
        game.StepFixed();
        EXPECT_EQ(framesThreadSyncs, 0);
        ASSERT_TRUE(game.GetEngine().Prefs().CanSave());
        game.GetEngine().Prefs().Save();
        EXPECT_LE(walSyncs, 2);
        const auto rows = engine::testing_prefs::Query(dir / "prefs.sqlite3", "SELECT count(*) FROM prefs");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_GT(std::stoi(rows[0][0]), 3) << "the start wrote fewer defaults than it does today";
        EXPECT_EQ(std::stoi(rows[0][0]), static_cast<int>(game.GetEngine().Prefs().Keys().size()));
    }
    std::filesystem::remove_all(dir);
    engine::Application::Reset();
}

// A platform the test drives: it says when the game is away, and counts frames shown and waits.
class AwayPlatform : public engine::Platform {
public:
    // Owned by the test and only referred to by the platform, which the App takes over. It must
    // outlive the App, so the test declares it first.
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
    // Returns at once, so the test never really sleeps; the longest wait asked for is kept to be
    // compared with the App's limit.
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
    // Must stay declared after counts_: members are initialised in the order of declaration, and
    // this one is built from that reference.
    Renderer renderer_{counts_};
};

struct PauseProbe : engine::Behaviour {
    std::vector<std::string>* Notes = nullptr;
    int Updates = 0;
    void OnUpdate() override { ++Updates; }
    // Notes is not checked for null, so it has to be set before the first change of the pause
    // state.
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
    // The frame number is remembered here because game time must stand still while the game is
    // away.
    std::uint64_t frame = game.GetEngine().Time().Frame;

    counts.Away = true;
    for (int i = 0; i < 3; ++i)
        game.StepFixed();
    // Three frames away give one "pause": behaviours hear of the change, not of each frame.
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
    // Still the 3 waits from before: a frame with the game in front does not sleep.
    EXPECT_EQ(counts.Waits, 3);
    game.Stop();
    engine::Application::Reset();
}

// In a fresh process, since the game's clips are made once per process: a headless start to its
// first frame synthesises none of them.
TEST(AppDeathTest, AHeadlessStartSynthesisesNoSound) {
    // The style is a global flag of the test library, so it is remembered here and put back for
    // the tests that follow.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // re-executed, so nothing is inherited
    // Runs in the child and reports by exit code: 3 when the game does not start, 1 when any of
    // the three clips was made, 0 when none was. _Exit ends the child at once, without running
    // destructors, so the code is the whole answer.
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
    // A result of 0 means the binary ended normally with exit code 0. A failed line gives a wait
    // status instead, which is why the second run is read through WEXITSTATUS.
    EXPECT_EQ(std::system((base + (dir / "ok.script").string() + " > " + (dir / "out").string()).c_str()), 0);
    std::ifstream out(dir / "out");
    std::stringstream text;
    text << out.rdbuf();
    // Of the three script lines only "scene" prints; "frames" and an expectation that holds are
    // silent.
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
    // Runs a shell command with its standard output sent to a file and returns that text. A
    // variable written before the command, as in "NAME=1 command", is set for that one run only.
    auto output = [&](const std::string& command) {
        EXPECT_EQ(std::system((command + " > " + (dir / "out").string()).c_str()), 0) << command;
        std::ifstream in(dir / "out");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The run has three frames but the line comes once. The value counts too: with 0 nothing is
    // printed.
    EXPECT_EQ(output("LONGSHOT_REPORT_FIRST_FRAME=1 " + run), "first frame\n");
    EXPECT_EQ(output("LONGSHOT_REPORT_FIRST_FRAME=0 " + run), "");
    // run already holds "--frames 3", so these two cases rely on the later "--frames 0" taking its
    // place.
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

// Every library the program is linked with is loaded and relocated before main, at every start. Those its
// first frame has no use for are opened at run time instead, when first needed: the preferences' SQLite
// (by the thread that makes or opens the file), the HTTP client's curl, the glyph atlas's SDL_ttf. The
// dynamic loader lists what a start loads without running the program.
TEST(App, TheGameBinaryLoadsNoLibraryAtExecThatItsFirstFrameCanDoWithout) {
    auto dir = FreshDir("loaded-at-exec");
    std::filesystem::create_directories(dir);
    const std::string command =
        "LD_TRACE_LOADED_OBJECTS=1 " + std::string(LONGSHOT_BINARY) + " > " + (dir / "libraries").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string loaded = FileText(dir / "libraries");
    ASSERT_NE(loaded.find("libSDL2-2.0.so"), std::string::npos) << "no list of libraries:\n" << loaded;
    for (const char* library : {"libsqlite3.so", "libcurl", "libSDL2_ttf", "libSDL2_mixer", "libepoxy"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " is loaded at exec:\n" << loaded;
    std::filesystem::remove_all(dir);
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

// The stored value under `key`, as text, or none.
std::optional<std::string> StoredValue(const std::filesystem::path& file, const char* key) {
    sqlite3* db = nullptr;
    std::optional<std::string> value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key=?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW)
                value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

// A stop signal in the middle of a script's long wait ends the run at the next frame, in the same order
// as a quit outside a script: the quit handlers, every object destroyed (the campaign manager saves the
// progress as it goes), the store saved. The run fails, since the script did not reach its end. The
// timeouts only catch a game that never stops: the wait alone would last minutes.
TEST(App, AStopSignalDuringAScriptQuitsTheGameInOrder) {
    using namespace std::chrono_literals;
    auto dir = FreshDir("signal");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "long.script") << "wait 0.2\nlanguage 3\npref LevelSaveData\nwait 86400\nscene\n";
    const std::string data = (dir / "data").string(), script = (dir / "long.script").string(),
                      errFile = (dir / "err").string();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const char* argv[] = {LONGSHOT_BINARY, "--headless", "--offline",    "--data-dir",
                          data.c_str(),    "--script",   script.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, LONGSHOT_BINARY, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ASSERT_EQ(spawned, 0);

    // Once the value printed before the wait has come, the game is in the wait.
    std::string printed;
    for (auto until = std::chrono::steady_clock::now() + 120s;
         printed.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until;) {
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char chunk[256];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        printed.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(printed, "<none>\n") << "before the wait, nothing had saved the progress yet";

    kill(pid, SIGTERM);
    int status = 0;
    bool exited = false;
    for (auto until = std::chrono::steady_clock::now() + 30s;
         !exited && std::chrono::steady_clock::now() < until;) {
        exited = waitpid(pid, &status, WNOHANG) == pid;
        if (!exited) std::this_thread::sleep_for(10ms);
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    ASSERT_TRUE(exited) << "the game still ran 30 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    // The signal comes as the game prints line 3 or while it waits on line 4: it stops at either.
    const std::string err = FileText(errFile);
    EXPECT_TRUE(err.find("line 4: stopped by SIGTERM\n") != std::string::npos ||
                err.find("line 3: stopped by SIGTERM\n") != std::string::npos)
        << err;
    const auto prefs = dir / "data" / "prefs.sqlite3";
    EXPECT_EQ(StoredValue(prefs, "Language"), "3");
    const auto progress = StoredValue(prefs, "LevelSaveData");
    ASSERT_TRUE(progress) << "the campaign manager was not destroyed in order";
    EXPECT_EQ(progress->rfind("{\"Cities\":", 0), 0u) << *progress;
    std::filesystem::remove_all(dir);
}

} // namespace
