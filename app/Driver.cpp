#include "app/Driver.h"

#include "app/App.h"
#include "engine/app/Application.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Widgets.h"
#include "game/campaign/LevelsManager.h"
#include "game/gameplay/PlayerLook.h"
#include "game/localisation/LanguageManager.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <istream>
#include <ostream>
#include <string_view>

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

// A path that begins with this matches an object at any depth by its name, or by the names of it and
// its nearest ancestors ("**/SucceedPanel/RestartBtn").
constexpr std::string_view AnyDepth = "**/";

// The names of an any-depth path after its "**/", outermost first; false when one is empty.
bool TailNames(std::string_view path, std::vector<std::string_view>& names) {
    names.clear();
    std::string_view rest = path.substr(AnyDepth.size());
    while (true) {
        size_t slash = rest.find('/');
        std::string_view name = rest.substr(0, slash);
        if (name.empty()) return false;
        names.push_back(name);
        if (slash == std::string_view::npos) return true;
        rest = rest.substr(slash + 1);
    }
}

bool EndsWithNames(const engine::GameObject* o, const std::vector<std::string_view>& names) {
    for (size_t i = names.size(); i-- > 0; o = o->Parent())
        if (!o || o->Name != names[i]) return false;
    return true;
}

// The one object a path names. A path from a root ("Canvas/Menu/PlayBtn") names active and inactive
// objects alike; an any-depth path matches among the active objects, or among all with `anyState`, and
// must match exactly one.
engine::GameObject* FindObject(const engine::Engine& e, const std::string& path, bool anyState,
                               std::string& why) {
    if (!path.starts_with(AnyDepth)) {
        engine::GameObject* o = e.FindByPath(path);
        if (!o) why = "no object at " + path;
        return o;
    }
    std::vector<std::string_view> names;
    if (!TailNames(path, names)) {
        why = "an empty name in " + path;
        return nullptr;
    }
    engine::GameObject* found = nullptr;
    std::vector<std::string> paths;
    int inactive = 0;
    for (const auto& o : e.Objects()) {
        if (o->IsDestroying() || !EndsWithNames(o.get(), names)) continue;
        if (!anyState && !o->ActiveInHierarchy()) {
            ++inactive;
            continue;
        }
        found = o.get();
        paths.push_back(o->Path());
    }
    const char* which = anyState ? "" : "active ";
    if (paths.empty()) {
        why = std::string("no ") + which + "object matches " + path;
        if (inactive)
            why += " (" + std::to_string(inactive) + " inactive " + (inactive == 1 ? "does" : "do") + ")";
        return nullptr;
    }
    if (paths.size() > 1) {
        why = path + " matches " + std::to_string(paths.size()) + " " + which + "objects:";
        for (size_t i = 0; i < paths.size() && i < 4; ++i)
            why += (i ? ", " : " ") + paths[i];
        if (paths.size() > 4) why += ", ...";
        return nullptr;
    }
    return found;
}

// The first object of the tree (this one included), depth first, with that name.
engine::GameObject* FindInTree(engine::GameObject* o, std::string_view name) {
    if (o->Name == name) return o;
    for (engine::GameObject* c : o->Children())
        if (!c->IsDestroying())
            if (engine::GameObject* f = FindInTree(c, name)) return f;
    return nullptr;
}

// How far above the origin of a body's "Head" bone, along the bone's up axis, the head's centre lies
// (the bone sits at the top of the neck).
constexpr float HeadCentreAbove = 0.095f;
// The barrel's ray must pass this close to the aimed point, units.
constexpr double AimTolerance = 1e-3;

std::string Degrees(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// An unknown command is quoted this far: enough to recognise a typo, never a whole line of junk.
constexpr std::size_t UnknownCommandBytes = 64;

enum class LineRead { Line, End, TooLong, Failed };

// The next line without its '\n', a character at a time, so that no line costs more than MaxLineBytes
// whatever the stream holds (a file of zeros has no line end). A stream that fails (an I/O error, no
// memory left) is Failed, never mistaken for the script's end.
LineRead ReadLine(std::istream& in, std::string& line) {
    line.clear();
    try {
        char c;
        while (in.get(c)) {
            if (c == '\n') return LineRead::Line;
            if (line.size() == Driver::MaxLineBytes) return LineRead::TooLong;
            line += c;
        }
    } catch (const std::exception&) {
        return LineRead::Failed;
    }
    if (in.bad()) return LineRead::Failed;
    return line.empty() ? LineRead::End : LineRead::Line;
}

std::string SignalName(int signal) {
    if (signal == SIGTERM) return "SIGTERM";
    if (signal == SIGINT) return "SIGINT";
    return "signal " + std::to_string(signal);
}

// Signed difference b - a of angles in degrees, folded into (-180, 180].
double DeltaDegrees(double a, double b) {
    double d = std::fmod(b - a, 360.0);
    if (d <= -180) d += 360;
    if (d > 180) d -= 360;
    return d;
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
    return engine::Application::QuitRequested() || App::StopSignal() != 0 || app_.GetEngine().IsShutDown();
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
    auto object = [&](const std::string& path, bool anyState = false) {
        return FindObject(e, path, anyState, why);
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
        engine::Key key;
        if (w[1] == "back")
            key = engine::Key::Back;
        else if (w[1] == "space")
            key = engine::Key::Space;
        else {
            why = "unknown key " + w[1] + " (known: back, space)";
            return false;
        }
        e.Input().Queue({Raw::Type::KeyDown, 0, {}, key});
        Frames(1);
        e.Input().Queue({Raw::Type::KeyUp, 0, {}, key});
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
        bool want = cmd == "active";
        // Whether an object is hidden is asked of all objects: "**/X" there names the one X there is.
        engine::GameObject* o = object(w[1], !want);
        if (!o) return false;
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
    if (cmd == "load") {
        if (!args(1)) return false;
        int n = -1;
        if (!ParseInt(w[1], n)) n = e.SceneNumber(w[1]);
        bool known = false;
        for (const auto& info : e.BuildList())
            known = known || info.Number == n;
        if (!known) {
            why = "no scene " + w[1];
            return false;
        }
        const std::uint64_t loads = e.SceneLoadCount();
        e.LoadScene(n);
        Frames(1);
        if (QuitSeen()) return true;
        if (e.SceneLoadCount() == loads) {
            why = "load: scene " + w[1] + " was not built";
            return false;
        }
        Frames(1); // its first step: every OnStart has run
        return true;
    }
    if (cmd == "select-mission") {
        int ids[3];
        if (!args(3)) return false;
        for (int i = 0; i < 3; ++i)
            if (!ParseInt(w[static_cast<size_t>(i) + 1], ids[i])) {
                why = "select-mission wants the whole-number ids CITY GROUP MISSION";
                return false;
            }
        game::LevelsManager* levels = game::LevelsManager::Instance.Get();
        if (!levels) {
            why = "select-mission: no campaign manager runs";
            return false;
        }
        // Every record is looked up before anything is selected, so a wrong id changes nothing.
        game::City* city = levels->GetCityWithId(ids[0]);
        if (!city) {
            why = "select-mission: no city with id " + w[1];
            return false;
        }
        game::MissionGroup* group = nullptr;
        for (const auto& g : city->MissionGroups)
            if (!group && g->Id == ids[1]) group = g.get();
        if (!group) {
            why = "select-mission: no group with id " + w[2] + " in city " + w[1];
            return false;
        }
        game::Mission* mission = nullptr;
        for (const auto& m : group->Missions)
            if (!mission && m->Id == ids[2]) mission = m.get();
        if (!mission) {
            why = "select-mission: no mission with id " + w[3] + " in group " + w[2] + " of city " + w[1];
            return false;
        }
        levels->SetActiveCity(city);
        levels->SetActiveMissionGroup(group);
        levels->SetActiveMission(mission);
        if (levels->ActiveCity() != city || levels->ActiveMissionGroup() != group ||
            levels->ActiveMission() != mission) {
            why = "select-mission: the selection did not hold (something answered it with another)";
            return false;
        }
        return true;
    }
    if (cmd == "language") {
        int id = 0;
        if (!args(1)) return false;
        if (!ParseInt(w[1], id)) {
            why = "language wants the whole-number id of a language";
            return false;
        }
        game::LanguageManager* languages = game::LanguageManager::Instance.Get();
        if (!languages) {
            why = "language: no language manager runs";
            return false;
        }
        if (std::none_of(languages->Languages.begin(), languages->Languages.end(),
                         [id](const game::Language& l) { return l.Id == id; })) {
            why = "language: no language with id " + w[1];
            return false;
        }
        // As the settings' language list does: the choice is made, stored and shown at once.
        languages->ChangeLanguage(id);
        return true;
    }
    if (cmd == "aim") {
        if (w.size() != 2 && w.size() != 3) {
            why = "aim takes a target and optionally head or body";
            return false;
        }
        const std::string part = w.size() == 3 ? w[2] : "body";
        if (part != "head" && part != "body") {
            why = "aim: unknown part " + part + " (known: head, body)";
            return false;
        }
        return Aim(w[1], part == "head", why);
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
    why = "unknown command " + engine::LogExcerpt(cmd, UnknownCommandBytes);
    return false;
}

bool Driver::Aim(const std::string& targetName, bool head, std::string& why) {
    engine::Engine& e = app_.GetEngine();
    engine::GameObject* rig = e.FindWithTag("Player");
    game::PlayerLook* look = rig ? rig->GetComponent<game::PlayerLook>() : nullptr;
    if (!look) {
        why = "aim: no rifle rig (an active object tagged Player with a PlayerLook)";
        return false;
    }
    if (!look->HasStarted()) {
        why = "aim: the rifle rig has not started yet (step a frame first)";
        return false;
    }
    engine::GameObject* barrel = e.FindWithTag(game::WeaponBarrelTag);
    if (!barrel || !barrel->IsChildOf(rig) || barrel == rig) {
        why = std::string("aim: no active object tagged ") + game::WeaponBarrelTag + " inside the rifle rig";
        return false;
    }
    engine::GameObject* target = nullptr;
    if (targetName.starts_with("tag:")) {
        target = e.FindWithTag(std::string_view(targetName).substr(4));
        if (!target) why = "aim: no active object tagged " + targetName.substr(4);
    } else {
        target = FindObject(e, targetName, false, why);
        if (target && !target->ActiveInHierarchy()) {
            why = "aim: " + targetName + " is inactive";
            target = nullptr;
        } else if (!target) {
            why = "aim: " + why;
        }
    }
    if (!target) return false;

    engine::Vec3 point = target->Position();
    if (engine::GameObject* bone = FindInTree(target, head ? "Head" : "Chest"))
        point = head ? bone->TransformPoint({0, HeadCentreAbove, 0}) : bone->Position();
    const glm::dvec3 p(point);

    // Where the barrel would be, and where it would point, with the rig turned to `to`: the rig turns
    // about its own place and carries everything under it, the sway's own turn included.
    const engine::Quat now = rig->Rotation();
    const glm::dvec3 pivot(rig->Position());
    const glm::dvec3 offset = glm::dvec3(barrel->Position()) - pivot;
    const glm::dvec3 forward(barrel->Forward());
    auto turned = [&](float pitch, float yaw) {
        return glm::dquat(engine::Math::FromEuler(pitch + look->OffsetX, yaw + look->OffsetY, 0) *
                          glm::inverse(now));
    };
    // The wanted angles are solved as PlayerLook holds them (from the initial view, the yaw in
    // (-180, 180]), so that the rotation it eases towards is exactly the one set here.
    float yaw = look->PlayerYTargetAngle, pitch = look->PlayerXTargetAngle;
    double miss = 0;
    bool ahead = false;
    for (int i = 0; i < 100; ++i) {
        const glm::dquat q = turned(pitch, yaw);
        const glm::dvec3 from = pivot + q * offset;
        const glm::dvec3 dir = glm::normalize(q * forward);
        const glm::dvec3 to = p - from;
        const double along = glm::dot(to, dir);
        miss = glm::length(to - along * dir);
        ahead = along > 0;
        if (ahead && miss < AimTolerance / 10) break;
        const glm::dvec3 want = glm::normalize(to);
        const double dYaw = DeltaDegrees(std::atan2(dir.x, dir.z) * engine::Math::Rad2Deg,
                                         std::atan2(want.x, want.z) * engine::Math::Rad2Deg);
        const double dPitch =
            (std::asin(std::clamp(-want.y, -1.0, 1.0)) - std::asin(std::clamp(-dir.y, -1.0, 1.0))) *
            engine::Math::Rad2Deg;
        yaw = static_cast<float>(DeltaDegrees(0, yaw + dYaw));
        pitch = static_cast<float>(DeltaDegrees(0, pitch + dPitch));
    }
    if (!ahead || miss >= AimTolerance) {
        why = "aim: the barrel's ray cannot be brought within 1 mm of " + targetName;
        return false;
    }

    game::PlayerLookLimit* limit = look->PlayerLimit.Get();
    if (!limit)
        if (engine::GameObject* pos = e.FindWithTag("PlayerPos"))
            limit = pos->GetComponent<game::PlayerLookLimit>();
    if (limit && (yaw > static_cast<float>(limit->right) || yaw < -static_cast<float>(limit->left) ||
                  pitch > static_cast<float>(limit->down) || pitch < -static_cast<float>(limit->up))) {
        why = "aim: " + targetName + " needs yaw " + Degrees(yaw) + " and pitch " + Degrees(pitch) +
              " from the initial view; the level's limits allow yaw " + std::to_string(-limit->left) +
              " to " + std::to_string(limit->right) + " and pitch " + std::to_string(-limit->up) + " to " +
              std::to_string(limit->down);
        return false;
    }
    look->PlayerYTargetAngle = yaw;
    look->PlayerXTargetAngle = pitch;
    rig->SetRotation(engine::Math::FromEuler(look->PlayerXTargetAngle + look->OffsetX,
                                             look->PlayerYTargetAngle + look->OffsetY, 0));
    return true;
}

int Driver::Run(std::istream& script) {
    std::string line;
    auto fail = [&](int number, const std::string& why) {
        err_ << "line " << number << ": " << why << "\n";
        return 1;
    };
    for (int number = 1;; ++number) {
        switch (ReadLine(script, line)) {
        case LineRead::Line:
            break;
        case LineRead::End:
            return 0;
        case LineRead::TooLong:
            return fail(number, "longer than " + std::to_string(MaxLineBytes) + " bytes");
        case LineRead::Failed:
            return fail(number, "the script cannot be read");
        }
        // Stopped from outside, the script has not run to its end: no success to report.
        if (const int signal = App::StopSignal()) return fail(number, "stopped by " + SignalName(signal));
        if (QuitSeen()) {
            out_ << "the game quit before line " << number << "\n";
            return 0;
        }
        std::string why;
        const bool done = Execute(line, why);
        // Whoever watches the run (a pipe is buffered whole) sees each line's output as it ran.
        out_.flush();
        if (!done) return fail(number, why);
        if (const int signal = App::StopSignal()) return fail(number, "stopped by " + SignalName(signal));
    }
}

} // namespace app
