#include "app/Driver.h"

#include "app/App.h"
#include "engine/app/Application.h"
#include "engine/prefs/KeyValueStore.h"
#include "engine/ui/Widgets.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <istream>
#include <ostream>

namespace app {
namespace {
bool ParseFloat(const std::string& s, double& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}
bool ParseInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Longer spans would overflow the frame count; no script needs more than a day of game time.
constexpr double MaxSeconds = 24 * 60 * 60;
// Far beyond any screen, and well inside what a float holds.
constexpr double MaxPixels = 1e6;

bool ParseSeconds(const std::string& s, double& out) {
    return ParseFloat(s, out) && out >= 0 && out <= MaxSeconds;
}
bool ParsePixel(const std::string& s, double& out) {
    return ParseFloat(s, out) && std::abs(out) <= MaxPixels;
}
} // namespace

Driver::Driver(App& app, std::ostream& out, std::ostream& err) : app_(app), out_(out), err_(err) {}

bool Driver::Tokenize(const std::string& line, std::vector<std::string>& words, std::string& why) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) c = line[i++];
                word += c;
            }
            if (!closed) {
                why = "unclosed quote";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return true;
}

std::string Driver::PrefText(const engine::KeyValueStore& store, const std::string& key) {
    if (!store.HasKey(key)) return "<none>";
    // A read of another type returns the default, so two different defaults tell the type apart.
    if (store.GetInt(key, 0) == store.GetInt(key, 1)) return std::to_string(store.GetInt(key));
    if (store.GetFloat(key, 0) == store.GetFloat(key, 1)) {
        char buf[64];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, store.GetFloat(key));
        return ec == std::errc() ? std::string(buf, p) : "?";
    }
    return store.GetString(key);
}

void Driver::Frames(int n) {
    for (int i = 0; i < n && !QuitSeen(); ++i)
        app_.StepFixed();
}

bool Driver::QuitSeen() {
    return engine::Application::QuitRequested() || app_.GetEngine().IsShutDown();
}

bool Driver::Execute(const std::string& rawLine, std::string& why) {
    std::string line = rawLine;
    if (size_t hash = line.find('#'); hash != std::string::npos) {
        // A '#' inside quotes is text, not a comment.
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line.resize(i);
                break;
            }
        }
    }
    std::vector<std::string> w;
    if (!Tokenize(line, w, why)) return false;
    if (w.empty()) return true;
    const std::string& cmd = w[0];
    engine::Engine& e = app_.GetEngine();
    auto args = [&](size_t n) {
        if (w.size() == n + 1) return true;
        why = cmd + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
        return false;
    };
    auto object = [&](const std::string& path) -> engine::GameObject* {
        engine::GameObject* o = e.FindByPath(path);
        if (!o) why = "no object at " + path;
        return o;
    };
    // Screen pixels from the top-left, as in a screenshot; the engine counts from the bottom-left.
    auto screen = [&](double x, double y) {
        return engine::Vec2(static_cast<float>(x), e.Input().ScreenSize().y - static_cast<float>(y));
    };
    using Raw = engine::RawInputEvent;

    if (cmd == "frames") {
        int n = 0;
        if (!args(1)) return false;
        if (!ParseInt(w[1], n) || n < 0) {
            why = "frames wants a whole number of frames";
            return false;
        }
        Frames(n);
        return true;
    }
    if (cmd == "wait") {
        double s = 0;
        if (!args(1)) return false;
        if (!ParseSeconds(w[1], s)) {
            why = "wait wants seconds from 0 to 86400 (a day)";
            return false;
        }
        Frames(static_cast<int>(std::ceil(s / App::FixedStep - 1e-9)));
        return true;
    }
    if (cmd == "press") {
        if (!args(1)) return false;
        engine::GameObject* o = object(w[1]);
        if (!o) return false;
        if (!o->ActiveInHierarchy()) {
            why = w[1] + " is inactive";
            return false;
        }
        auto* b = o->GetComponent<engine::Button>();
        if (!b) {
            why = w[1] + " is not a button";
            return false;
        }
        if (!b->Interactable) {
            why = w[1] + " is not interactable";
            return false;
        }
        b->Press();
        Frames(1);
        return true;
    }
    if (cmd == "tap") {
        double x, y;
        if (!args(2)) return false;
        if (!ParsePixel(w[1], x) || !ParsePixel(w[2], y)) {
            why = "tap wants X Y in pixels";
            return false;
        }
        e.Input().Queue({Raw::Type::FingerDown, 0, screen(x, y)});
        Frames(1);
        e.Input().Queue({Raw::Type::FingerUp, 0, screen(x, y)});
        Frames(1);
        return true;
    }
    if (cmd == "drag") {
        double v[5];
        if (!args(5)) return false;
        for (int i = 0; i < 5; ++i)
            if (!(i == 4 ? ParseSeconds : ParsePixel)(w[static_cast<size_t>(i) + 1], v[i])) {
                why = "drag wants X1 Y1 X2 Y2 SECONDS, seconds from 0 to 86400 (a day)";
                return false;
            }
        int steps = std::max(1, static_cast<int>(std::lround(v[4] / App::FixedStep)));
        e.Input().Queue({Raw::Type::FingerDown, 0, screen(v[0], v[1])});
        Frames(1);
        for (int i = 1; i <= steps; ++i) {
            double t = static_cast<double>(i) / steps;
            e.Input().Queue(
                {Raw::Type::FingerMove, 0, screen(v[0] + (v[2] - v[0]) * t, v[1] + (v[3] - v[1]) * t)});
            Frames(1);
        }
        e.Input().Queue({Raw::Type::FingerUp, 0, screen(v[2], v[3])});
        Frames(1);
        return true;
    }
    if (cmd == "key") {
        if (!args(1)) return false;
        if (w[1] != "back") {
            why = "unknown key " + w[1] + " (known: back)";
            return false;
        }
        e.Input().Queue({Raw::Type::KeyDown, 0, {}, engine::Key::Back});
        Frames(1);
        e.Input().Queue({Raw::Type::KeyUp, 0, {}, engine::Key::Back});
        Frames(1);
        return true;
    }
    if (cmd == "text" || cmd == "expect-text") {
        if (!args(cmd == "text" ? 1 : 2)) return false;
        engine::GameObject* o = object(w[1]);
        if (!o) return false;
        auto* t = o->GetComponent<engine::Text>();
        if (!t) {
            why = w[1] + " has no text";
            return false;
        }
        if (cmd == "text") {
            out_ << t->GetText() << "\n";
            return true;
        }
        if (t->GetText() != w[2]) {
            why = w[1] + " shows \"" + t->GetText() + "\", expected \"" + w[2] + "\"";
            return false;
        }
        return true;
    }
    if (cmd == "active" || cmd == "inactive") {
        if (!args(1)) return false;
        engine::GameObject* o = object(w[1]);
        if (!o) return false;
        bool want = cmd == "active";
        if (o->ActiveInHierarchy() != want) {
            why = w[1] + (want ? " is inactive" : " is active");
            return false;
        }
        out_ << w[1] << (want ? " active" : " inactive") << "\n";
        return true;
    }
    if (cmd == "pref" || cmd == "expect-pref") {
        if (!args(cmd == "pref" ? 1 : 2)) return false;
        std::string value = PrefText(e.Prefs(), w[1]);
        if (cmd == "pref") {
            out_ << value << "\n";
            return true;
        }
        if (value != w[2]) {
            why = "pref " + w[1] + " is \"" + value + "\", expected \"" + w[2] + "\"";
            return false;
        }
        return true;
    }
    if (cmd == "scene") {
        if (!args(0)) return false;
        out_ << e.ActiveSceneNumber() << " " << e.ActiveSceneName() << "\n";
        return true;
    }
    if (cmd == "expect-scene") {
        if (!args(1)) return false;
        int n = -1;
        bool match = ParseInt(w[1], n) ? n == e.ActiveSceneNumber() : w[1] == e.ActiveSceneName();
        if (!match) {
            why = "scene is " + std::to_string(e.ActiveSceneNumber()) + " " + e.ActiveSceneName() +
                  ", expected " + w[1];
            return false;
        }
        return true;
    }
    if (cmd == "screenshot") {
        if (!args(1)) return false;
        engine::Platform* p = app_.GetPlatform();
        if (!p) {
            why = "screenshot: no renderer runs (headless)";
            return false;
        }
        return p->Screenshot(w[1], why);
    }
    why = "unknown command " + cmd;
    return false;
}

int Driver::Run(std::istream& script) {
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        if (QuitSeen()) {
            out_ << "the game quit before line " << number << "\n";
            return 0;
        }
        std::string why;
        if (!Execute(line, why)) {
            err_ << "line " << number << ": " << why << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace app
