#include "engine/app/Application.h"

#include "engine/core/Log.h"
#include "engine/platform/Os.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace engine {
namespace {
struct State {
    std::string Identifier{Application::DefaultIdentifier};
    std::function<void(const std::string&)> UrlOpener;
    std::optional<bool> NetworkOverride;
    int TargetFrameRate = Application::UnlimitedFrameRate;
    std::function<LocalDateTime()> Clock;
    std::filesystem::path DataDirectoryOverride;
};

// Function-local statics: other translation units may use Application during static initialisation.
std::mutex& StateMutex() {
    static std::mutex m;
    return m;
}
State& Shared() {
    static State s;
    return s;
}
std::atomic<bool> quitRequested{false};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// C0 controls and DEL as bytes, C1 controls as their UTF-8 encoding (C2 80..C2 9F).
bool HasControlCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool IsOpenableUrl(std::string_view url) {
    size_t schemeLength = 0;
    if (StartsWithNoCase(url, "https://"))
        schemeLength = 8;
    else if (StartsWithNoCase(url, "http://"))
        schemeLength = 7;
    else
        return false;
    // A host must follow: "http://" or "http:///path" would be read by browsers as something else.
    if (url.size() == schemeLength || url[schemeLength] == '/') return false;
    return !HasControlCharacter(url);
}

// The refused address goes into the log, which must not carry its control characters.
std::string Printable(std::string_view text) {
    constexpr size_t MaxShown = 200;
    std::string out;
    for (size_t i = 0; i < text.size() && i < MaxShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            static constexpr char Hex[] = "0123456789abcdef";
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > MaxShown) out += "...";
    return out;
}

} // namespace

std::string Application::Identifier() {
    std::lock_guard lock(StateMutex());
    return Shared().Identifier;
}

void Application::SetIdentifier(std::string_view identifier) {
    if (identifier.empty()) {
        Log::Warning("Application", "an empty identifier was refused");
        return;
    }
    std::lock_guard lock(StateMutex());
    Shared().Identifier = identifier;
}

bool Application::OpenURL(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("Application", "refused to open '" + Printable(url) +
                                        "': only http:// and https:// addresses are opened");
        return false;
    }
    std::function<void(const std::string&)> opener;
    {
        std::lock_guard lock(StateMutex());
        opener = Shared().UrlOpener;
    }
    // Called outside the lock so the hook may use Application itself.
    if (opener) {
        opener(std::string(url));
        return true;
    }
    // SDL hands the address to the system's opener as one argument, no shell involved (xdg-open on
    // Linux desktops, an intent on Android), and returns without waiting for the browser.
    const std::string address(url);
    if (SDL_OpenURL(address.c_str()) != 0) {
        Log::Error("Application", "could not open '" + Printable(url) + "': " + SDL_GetError());
        return false;
    }
    return true;
}

void Application::SetUrlOpener(std::function<void(const std::string&)> opener) {
    std::lock_guard lock(StateMutex());
    Shared().UrlOpener = std::move(opener);
}

void Application::Quit() {
    quitRequested.store(true);
}
bool Application::QuitRequested() {
    return quitRequested.load();
}
void Application::ResetQuit() {
    quitRequested.store(false);
}

bool Application::NetworkReachable() {
    {
        std::lock_guard lock(StateMutex());
        if (Shared().NetworkOverride) return *Shared().NetworkOverride;
    }
    std::string error;
    const std::optional<bool> reachable = Os::NetworkReachable(error);
    if (!reachable) {
        Log::Warning("Application", "cannot list network interfaces: " + error);
        return false;
    }
    return *reachable;
}

void Application::SetNetworkOverride(std::optional<bool> reachable) {
    std::lock_guard lock(StateMutex());
    Shared().NetworkOverride = reachable;
}

void Application::SetTargetFrameRate(int framesPerSecond) {
    std::lock_guard lock(StateMutex());
    Shared().TargetFrameRate = framesPerSecond > 0 ? framesPerSecond : UnlimitedFrameRate;
}

int Application::TargetFrameRate() {
    std::lock_guard lock(StateMutex());
    return Shared().TargetFrameRate;
}

LocalDateTime Application::LocalNow() {
    std::function<LocalDateTime()> clock;
    {
        std::lock_guard lock(StateMutex());
        clock = Shared().Clock;
    }
    return clock ? clock() : LocalDateTime::Now();
}

std::string Application::LocalNowText() {
    return LocalNow().ToText();
}

void Application::SetClock(std::function<LocalDateTime()> clock) {
    std::lock_guard lock(StateMutex());
    Shared().Clock = std::move(clock);
}

std::filesystem::path Application::DataDirectory() {
    {
        std::lock_guard lock(StateMutex());
        if (!Shared().DataDirectoryOverride.empty()) return Shared().DataDirectoryOverride;
    }
    // Relative values are to be ignored: they would move with the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        return std::filesystem::path(xdg) / "longshot";
    std::optional<std::filesystem::path> home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0')
        home = std::filesystem::path(env);
    else
        home = Os::HomeFromUserDatabase();
    if (!home) {
        Log::Warning("Application", "no home folder known, keeping data in the working directory");
        return std::filesystem::path("longshot");
    }
    return *home / ".local" / "share" / "longshot";
}

void Application::SetDataDirectory(std::filesystem::path directory) {
    std::lock_guard lock(StateMutex());
    Shared().DataDirectoryOverride = std::move(directory);
}

void Application::Reset() {
    // The old hooks are destroyed after unlocking, in case what they captured calls back in.
    State previous;
    {
        std::lock_guard lock(StateMutex());
        std::swap(previous, Shared());
    }
    quitRequested.store(false);
}

} // namespace engine
