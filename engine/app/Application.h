// Process-wide application services: identity, quitting, handing web addresses to the system,
// network reachability, the frame rate target, the local clock and the data folder.
#pragma once

#include "engine/app/LocalDateTime.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// One process has one application, so every member is static. All functions are safe to call from
// any thread. The Set* hooks replace the parts that touch the system (browser, clock, network,
// folders) for tests and command-line flags; Reset() puts every one of them back.
class Application {
public:
    Application() = delete;

    static constexpr std::string_view DefaultIdentifier = "com.longshot.sniper";
    static std::string Identifier();
    // An empty identifier is refused with a warning and the current one kept.
    static void SetIdentifier(std::string_view identifier);

    // Hands an http:// or https:// address (with a host, without control characters) to the
    // opener: the hook when one is set, otherwise the system's browser through SDL. Anything else
    // is refused with a warning. Returns true when the address was handed on (without a hook: the
    // system accepted it, an error is logged otherwise); it never waits for the browser.
    static bool OpenURL(std::string_view url);
    // Replaces the real opener (headless runs, tests); nullptr restores it. The hook is called
    // on the thread calling OpenURL, with the address exactly as given.
    static void SetUrlOpener(std::function<void(const std::string&)> opener);

    // Asks the main loop to end after the current frame.
    static void Quit();
    static bool QuitRequested();
    static void ResetQuit();

    // True when some non-loopback interface is up and running with an IPv4 or IPv6 address that
    // is not link-local (Os::AnyInterfaceReachable). Queries the system on every call (unless
    // overridden): not per frame.
    static bool NetworkReachable();
    // Forces the answer (tests, --offline); nullopt goes back to asking the system.
    static void SetNetworkOverride(std::optional<bool> reachable);

    static constexpr int UnlimitedFrameRate = -1;
    // Frames per second the main loop aims for; zero or negative means unlimited (vsync).
    static void SetTargetFrameRate(int framesPerSecond);
    static int TargetFrameRate();

    // LocalDateTime::Now(), or the test clock when one is set.
    static LocalDateTime LocalNow();
    static std::string LocalNowText();
    // nullptr restores the device clock.
    static void SetClock(std::function<LocalDateTime()> clock);

    // Where saves and settings live: the override if set, else $XDG_DATA_HOME/longshot when that
    // is an absolute path, else $HOME/.local/share/longshot (home from the user database when
    // HOME is unset). Read from the environment on each call; never created here.
    static std::filesystem::path DataDirectory();
    // The --data-dir flag; an empty path removes the override.
    static void SetDataDirectory(std::filesystem::path directory);

    // Every setting and hook back to its default, including the quit request.
    static void Reset();
};

} // namespace engine
