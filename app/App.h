// The application: the engine with the game's content, the preferences store and the
// main loop, headless or on a platform backend.
#pragma once

#include "app/Flags.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "engine/platform/Platform.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class App {
public:
    explicit App(Options options);
    ~App();

    // Opens the store, registers the scenes and templates and builds the loading scene.
    bool Start();
    // Runs to the end: the script when one was given, otherwise until quit or a stop signal. Returns the
    // exit code.
    int Run(std::ostream& out, std::ostream& err);
    // Quit handlers, then every object destroyed, then the store closed. Runs once.
    void Stop();
    // The stop signal (SIGINT or SIGTERM) that has arrived since Run began, or 0. Every frame loop, a
    // script's included, ends at its next frame, and Run then stops the game as it does after a quit.
    static int StopSignal();

    // A platform to run on instead of the SDL window (tests); before Start, for a run that is not
    // headless.
    void UsePlatform(std::unique_ptr<engine::Platform> platform) { platform_ = std::move(platform); }

    // One fixed 60 Hz frame (headless and scripted runs). While the platform is paused, a frame neither
    // steps nor draws: it sleeps until the system has news (at most PausedWait).
    void StepFixed();
    engine::Engine& GetEngine() { return *engine_; }
    engine::Platform* GetPlatform() { return platform_.get(); }
    const Options& GetOptions() const { return options_; }
    static constexpr double FixedStep = 1.0 / 60.0;
    // Longest sleep of a paused frame, so that a quit request or a signal is seen soon.
    static constexpr double PausedWait = 0.1;
    // The preferences key that remembers the window's full screen (1) or windowed (0) state between runs;
    // F11 switches it on a platform with a window.
    static constexpr std::string_view FullScreenKey = "FullScreen";

private:
    // Frames until quit (or --frames). With LONGSHOT_REPORT_FIRST_FRAME set, writes "first frame" to
    // `out` once the first frame is shown.
    int RunLoop(std::ostream& out);
    // Input, one frame step, present; false when the window was closed. Going away and coming back
    // reach every behaviour as OnApplicationPause(true / false).
    bool Frame(double realDeltaSeconds);
    // F11: full screen or back to the window, and the choice stored when the window took it.
    void ToggleFullScreen();

    Options options_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::Platform> platform_;
    // The writes of the first scene's build and of the first frame's start steps (the managers' defaults
    // and repairs, one key at a time): held together from Start to the end of the first frame step, so
    // that they reach the file in one commit, and one sync, instead of one each. Nothing in them is the
    // player's own to lose.
    std::optional<engine::KeyValueStore::Scope> startWrites_;
    bool started_ = false;
    bool stopped_ = false;
    bool paused_ = false;
    bool failed_ = false; // the window could show nothing: the run ends as a failed start
};

} // namespace app
