/*
 * Carries out the script commands that drive the running game and holds the table describing them.
 * Driver::Execute finds a command's row by name, checks the argument count against the row's
 * syntax and calls its function with the driver and a CommandCall holding the arguments, so
 * functions may index required arguments without testing for them. They return true, or false
 * after leaving a reason in the CommandCall. Those that feed input or change scenes also step
 * frames through the driver. The table's syntax text is live data: argument limits, accepted
 * keywords and help all come from it.
 */
#include "app/DriverCommands.h"

#include "app/App.h"
#include "app/Driver.h"
#include "app/HelpText.h"
#include "engine/core/KeyValueStore.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Widgets.h"
#include "game/campaign/LevelsManager.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/PlayerLook.h"
#include "game/localisation/LanguageManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace app {
namespace {
// The whole word must be a finite number. from_chars stops at the first character it cannot use,
// so "1.5s" is caught by the end pointer, while "inf" and "nan", which it does accept, are caught
// by isfinite.
bool ParseFloat(const std::string& s, double& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}
// The same whole-word rule for integers; a value too large for an int fails through `ec`. "12x"
// returns false yet leaves 12 in `out`, so `out` means something only after true.
bool ParseInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Longer spans would overflow the frame count; no script needs more than a day of game time.
constexpr double MaxSeconds = 24 * 60 * 60;
// Far beyond any screen, and well inside what a float holds.
constexpr double MaxPixels = 1e6;

// The words of a syntax, split at spaces.
std::vector<std::string_view> SyntaxWords(std::string_view syntax) {
    // The views point into `syntax`, whose characters have to outlive them; the table's string
    // literals do.
    std::vector<std::string_view> words;
    while (!syntax.empty()) {
        const size_t space = syntax.find(' ');
        // A space at the very front adds no word, so leading or doubled spaces leave no empty
        // entries. "TARGET [head|body]" gives two words: the bar stays inside its word for OneOf
        // to split.
        if (space != 0) words.push_back(syntax.substr(0, space));
        if (space == std::string_view::npos) break;
        syntax.remove_prefix(space + 1);
    }
    return words;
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
    // Compares the last name with the object itself, then moves one parent up for each name before
    // it. Running out of parents while names remain is a mismatch, which the null test catches
    // before Name is read. Ancestors above the first name are not looked at.
    for (size_t i = names.size(); i-- > 0; o = o->Parent())
        if (!o || o->Name != names[i]) return false;
    return true;
}

// The one object a path names. A path from a root ("Canvas/Menu/PlayBtn") names active and inactive
// objects alike; an any-depth path matches among the active objects, or among all with `anyState`, and
// must match exactly one.
engine::GameObject* FindObject(const engine::Engine& e, const std::string& path, bool anyState,
                               std::string& why) {
    // Without the prefix the engine resolves the path, and neither the activity filter nor
    // `anyState` plays a part: callers that need an active object must check that themselves.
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
        // The scan goes on after a match, because a second one must become an error instead of
        // letting object order decide. Objects already being destroyed do not count, so a dying
        // namesake cannot make a path ambiguous.
        if (o->IsDestroying() || !EndsWithNames(o.get(), names)) continue;
        if (!anyState && !o->ActiveInHierarchy()) {
            // Counted for the message alone, which can then tell a hidden object from one that
            // does not exist.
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
    // The object is tested before its children, so a target that is itself named "Head" serves as
    // its own bone. A child being destroyed is skipped with everything below it.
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

// Signed difference b - a of angles in degrees, folded into (-180, 180].
double DeltaDegrees(double a, double b) {
    // fmod leaves d strictly between -360 and 360, so a single correction is enough: from 350 to
    // 10 it gives -340, which becomes 20. Exactly -180 becomes 180, so that a half turn has one
    // form. With a = 0 the function folds a single angle.
    double d = std::fmod(b - a, 360.0);
    if (d <= -180) d += 360;
    if (d > 180) d -= 360;
    return d;
}

engine::Engine& Game(Driver& d) {
    return d.GetApp().GetEngine();
}

// Screen pixels from the top-left, as in a screenshot; the engine counts from the bottom-left.
engine::Vec2 Screen(engine::Engine& e, double x, double y) {
    // On a screen 720 pixels high, y = 20 from the top becomes 700 from the bottom.
    return engine::Vec2(static_cast<float>(x), e.Input().ScreenSize().y - static_cast<float>(y));
}

using Raw = engine::RawInputEvent;

bool Frames(Driver& d, CommandCall& c) {
    int n = 0;
    // A negative count is refused, not taken as zero. Driver::Frames may step fewer frames when
    // the game quits; that is still success here, and Driver::Run deals with the quit.
    if (!c.Count(0, n)) return false;
    d.Frames(n);
    return true;
}

bool Wait(Driver& d, CommandCall& c) {
    double s = 0;
    if (!c.Seconds(0, s)) return false;
    // Rounds up to whole frames: 0.02 s is 1.2 steps and becomes 2 frames. The 1e-9 absorbs
    // division error, so a time meant as 6 steps but computed a hair above does not become 7. The
    // limit of a day in Seconds keeps the result at 5,184,000 or less, which an int holds.
    d.Frames(static_cast<int>(std::ceil(s / App::FixedStep - 1e-9)));
    return true;
}

bool Press(Driver& d, CommandCall& c) {
    engine::GameObject* o = FindObject(Game(d), c[0], false, c.Why());
    if (!o) return false;
    // A path from a root finds inactive objects too, so the state has to be checked here; an
    // any-depth path has already been filtered.
    if (!o->ActiveInHierarchy()) return c.Fail(c[0] + " is inactive");
    auto* b = o->GetComponent<engine::Button>();
    if (!b) return c.Fail(c[0] + " is not a button");
    if (!b->Interactable) return c.Fail(c[0] + " is not interactable");
    // The button is called directly, with no finger event and no screen position involved. The
    // frame stepped afterwards lets the game react before the next command looks at it.
    b->Press();
    d.Frames(1);
    return true;
}

bool Tap(Driver& d, CommandCall& c) {
    double x, y;
    if (!c.Pixel(0, x) || !c.Pixel(1, y)) return false;
    engine::Engine& e = Game(d);
    // Down and up go into separate frames, so the game gets a step in which the finger is held. A
    // tap therefore takes two frames.
    e.Input().Queue({Raw::Type::FingerDown, 0, Screen(e, x, y)});
    d.Frames(1);
    e.Input().Queue({Raw::Type::FingerUp, 0, Screen(e, x, y)});
    d.Frames(1);
    return true;
}

bool Drag(Driver& d, CommandCall& c) {
    double v[5];
    for (size_t i = 0; i < 5; ++i)
        if (!(i == 4 ? c.Seconds(i, v[i]) : c.Pixel(i, v[i]))) return false;
    engine::Engine& e = Game(d);
    // Half a second gives 30 moves, one a frame; with the frames for down and up the drag takes
    // 32. The minimum of one keeps a drag of 0 seconds from dividing by zero below and still moves
    // the finger to the end point.
    int steps = std::max(1, static_cast<int>(std::lround(v[4] / App::FixedStep)));
    e.Input().Queue({Raw::Type::FingerDown, 0, Screen(e, v[0], v[1])});
    d.Frames(1);
    for (int i = 1; i <= steps; ++i) {
        // Counting from 1 makes t exactly 1 at the last move, so the finger is already at the end
        // point when it is lifted. From x = 100 to 400 in 30 steps, each move adds 10 pixels.
        double t = static_cast<double>(i) / steps;
        e.Input().Queue(
            {Raw::Type::FingerMove, 0, Screen(e, v[0] + (v[2] - v[0]) * t, v[1] + (v[3] - v[1]) * t)});
        d.Frames(1);
    }
    e.Input().Queue({Raw::Type::FingerUp, 0, Screen(e, v[2], v[3])});
    d.Frames(1);
    return true;
}

bool KeyPress(Driver& d, CommandCall& c) {
    // OneOf takes the accepted words from the table's "back|space", so the choice below can treat
    // whatever is not "back" as Space. A key added to the syntax needs its own case there.
    if (!c.OneOf(0, "unknown key")) return false;
    const engine::Key key = c[0] == "back" ? engine::Key::Back : engine::Key::Space;
    engine::Engine& e = Game(d);
    e.Input().Queue({Raw::Type::KeyDown, 0, {}, key});
    d.Frames(1);
    e.Input().Queue({Raw::Type::KeyUp, 0, {}, key});
    d.Frames(1);
    return true;
}

// Whenever this returns null the reason is already set, by FindObject or by Fail, so the callers
// just return false.
engine::Text* TextAt(Driver& d, CommandCall& c) {
    engine::GameObject* o = FindObject(Game(d), c[0], false, c.Why());
    if (!o) return nullptr;
    auto* t = o->GetComponent<engine::Text>();
    if (!t) c.Fail(c[0] + " has no text");
    return t;
}

bool PrintText(Driver& d, CommandCall& c) {
    engine::Text* t = TextAt(d, c);
    if (!t) return false;
    d.Out() << t->GetText() << "\n";
    return true;
}

bool ExpectText(Driver& d, CommandCall& c) {
    engine::Text* t = TextAt(d, c);
    // An exact comparison, case and spaces included, of the text as it stands now: no frame is
    // stepped first.
    if (!t) return false;
    if (t->GetText() != c[1])
        return c.Fail(c[0] + " shows \"" + t->GetText() + "\", expected \"" + c[1] + "\"");
    return true;
}

bool ExpectActive(Driver& d, CommandCall& c, bool want) {
    // Whether an object is hidden is asked of all objects: "**/X" there names the one X there is.
    engine::GameObject* o = FindObject(Game(d), c[0], !want, c.Why());
    if (!o) return false;
    // An object that does not exist has already failed above, for `inactive` as well: absent is
    // not the same as hidden. A root path is found in either state, so the state is compared here.
    if (o->ActiveInHierarchy() != want) return c.Fail(c[0] + (want ? " is inactive" : " is active"));
    d.Out() << c[0] << (want ? " active" : " inactive") << "\n";
    return true;
}

bool Active(Driver& d, CommandCall& c) {
    return ExpectActive(d, c, true);
}

bool Inactive(Driver& d, CommandCall& c) {
    return ExpectActive(d, c, false);
}

bool Pref(Driver& d, CommandCall& c) {
    d.Out() << Driver::PrefText(Game(d).Prefs(), c[0]) << "\n";
    return true;
}

bool ExpectPref(Driver& d, CommandCall& c) {
    // The comparison is between printed forms, so an int 5 and a string "5" both satisfy an
    // expected "5".
    const std::string value = Driver::PrefText(Game(d).Prefs(), c[0]);
    if (value != c[1]) return c.Fail("pref " + c[0] + " is \"" + value + "\", expected \"" + c[1] + "\"");
    return true;
}

bool Scene(Driver& d, CommandCall&) {
    const engine::Engine& e = Game(d);
    d.Out() << e.ActiveSceneNumber() << " " << e.ActiveSceneName() << "\n";
    return true;
}

bool ExpectScene(Driver& d, CommandCall& c) {
    const engine::Engine& e = Game(d);
    int n = -1;
    // An argument that is wholly a number is compared as a scene number and never as a name;
    // anything else must equal the name exactly.
    const bool match = ParseInt(c[0], n) ? n == e.ActiveSceneNumber() : c[0] == e.ActiveSceneName();
    if (!match)
        return c.Fail("scene is " + std::to_string(e.ActiveSceneNumber()) + " " + e.ActiveSceneName() +
                      ", expected " + c[0]);
    return true;
}

bool Load(Driver& d, CommandCall& c) {
    engine::Engine& e = Game(d);
    int n = -1;
    // A failed parse may leave digits from the front of a name in n, so n is replaced outright by
    // the lookup. Either way the number must be in the build list before a load is requested.
    if (!ParseInt(c[0], n)) n = e.SceneNumber(c[0]);
    const auto& list = e.BuildList();
    if (std::none_of(list.begin(), list.end(), [n](const auto& info) { return info.Number == n; }))
        return c.Fail("no scene " + c[0]);
    // The load count is the proof of a load, because reloading the current scene would leave its
    // number unchanged. It has to be read before the request.
    const std::uint64_t loads = e.SceneLoadCount();
    e.LoadScene(n);
    d.Frames(1);
    // A quit during that frame is not a failed load; Driver::Run notices it and ends the script.
    if (d.QuitSeen()) return true;
    if (e.SceneLoadCount() == loads) return c.Fail("load: scene " + c[0] + " was not built");
    d.Frames(1); // its first step: every OnStart has run
    return true;
}

bool SelectMission(Driver&, CommandCall& c) {
    int ids[3];
    for (size_t i = 0; i < 3; ++i)
        if (!c.Int(i, ids[i])) return false;
    game::LevelsManager* levels = game::LevelsManager::Instance.Get();
    if (!levels) return c.Fail("select-mission: no campaign manager runs");
    // Every record is looked up before anything is selected, so a wrong id changes nothing.
    game::City* city = levels->GetCityWithId(ids[0]);
    if (!city) return c.Fail("select-mission: no city with id " + c[0]);
    game::MissionGroup* group = nullptr;
    // The first match wins if an id is repeated. Groups are sought only in the chosen city, and
    // missions only in the chosen group, so the same id elsewhere in the campaign does not
    // interfere.
    for (const auto& g : city->MissionGroups)
        if (!group && g->Id == ids[1]) group = g.get();
    if (!group) return c.Fail("select-mission: no group with id " + c[1] + " in city " + c[0]);
    game::Mission* mission = nullptr;
    for (const auto& m : group->Missions)
        if (!mission && m->Id == ids[2]) mission = m.get();
    if (!mission)
        return c.Fail("select-mission: no mission with id " + c[2] + " in group " + c[1] + " of city " +
                      c[0]);
    levels->SetActiveCity(city);
    levels->SetActiveMissionGroup(group);
    levels->SetActiveMission(mission);
    // Read back after all three calls, since a later one could disturb an earlier selection.
    if (levels->ActiveCity() != city || levels->ActiveMissionGroup() != group ||
        levels->ActiveMission() != mission)
        return c.Fail("select-mission: the selection did not hold (something answered it with another)");
    return true;
}

bool Language(Driver&, CommandCall& c) {
    int id = 0;
    if (!c.Int(0, id)) return false;
    game::LanguageManager* languages = game::LanguageManager::Instance.Get();
    if (!languages) return c.Fail("language: no language manager runs");
    // An id missing from the manager's list fails before anything is changed, so the current
    // language stays.
    if (std::none_of(languages->Languages.begin(), languages->Languages.end(),
                     [id](const game::Language& l) { return l.Id == id; }))
        return c.Fail("language: no language with id " + c[0]);
    // As the settings' language list does: the choice is made, stored and shown at once.
    languages->ChangeLanguage(id);
    return true;
}

// Turns the rifle rig so that the barrel's ray passes through the target's head or chest, within the
// level's limits, and records the angles in the PlayerLook so that the view holds still.
bool Aim(Driver& d, CommandCall& c) {
    // The part is optional, so it is checked only when given. Without it, or with "body", the aim
    // is at the chest.
    if (c.Size() == 2 && !c.OneOf(1, "aim: unknown part")) return false;
    const bool head = c.Size() == 2 && c[1] == "head";
    const std::string& targetName = c[0];
    engine::Engine& e = Game(d);
    engine::GameObject* rig = e.FindWithTag("Player");
    game::PlayerLook* look = rig ? rig->GetComponent<game::PlayerLook>() : nullptr;
    if (!look) return c.Fail("aim: no rifle rig (an active object tagged Player with a PlayerLook)");
    if (!look->HasStarted()) return c.Fail("aim: the rifle rig has not started yet (step a frame first)");
    engine::GameObject* barrel = e.FindWithTag(game::WeaponBarrelTag);
    // The solver below moves the barrel by the rig's rotation alone, which holds only for an
    // object carried under the rig.
    if (!barrel || !barrel->IsChildOf(rig) || barrel == rig)
        return c.Fail(std::string("aim: no active object tagged ") + game::WeaponBarrelTag +
                      " inside the rifle rig");
    engine::GameObject* target = nullptr;
    if (targetName.starts_with("tag:")) {
        // tag:NAME is the first living object with the tag, tag:NAME[N] the Nth (from 1), in creation order:
        // a target that was shot keeps its tag where it fell.
        std::string_view tag = std::string_view(targetName).substr(4);
        int nth = 1;
        if (const size_t open = tag.find('['); open != std::string_view::npos) {
            // For "tag:Enemy[2]" the tag part is "Enemy[2]", `open` is 5 and the length is 8 - 5 -
            // 2 = 1, giving "2". If the text ends at the opening bracket the subtraction wraps
            // round, substr cuts it to what is left, and the empty number is refused below.
            const std::string_view number = tag.substr(open + 1, tag.size() - open - 2);
            const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), nth);
            if (!tag.ends_with(']') || tag.size() < open + 2 || ec != std::errc() ||
                end != number.data() + number.size() || nth < 1)
                return c.Fail("aim: " + targetName + " wants a whole number from 1 in the brackets");
            tag = tag.substr(0, open);
        }
        int living = 0, tagged = 0;
        for (engine::GameObject* o : e.FindObjectsWithTag(tag)) {
            ++tagged;
            // Only a Citizen marked dead is passed over; a tagged object without that component
            // counts as living. With three tagged bodies of which the first is dead, [2] picks the
            // third.
            const game::Citizen* body = o->GetComponent<game::Citizen>();
            if (body && body->IsDead) continue;
            if (++living == nth) {
                target = o;
                break;
            }
        }
        const std::string name(tag);
        // Three different failures: nothing carries the tag, all that carry it are dead, or fewer
        // are living than the number asked for.
        if (!target && tagged == 0) return c.Fail("aim: no active object tagged " + name);
        if (!target && living == 0) return c.Fail("aim: every active object tagged " + name + " is dead");
        if (!target)
            return c.Fail("aim: " + std::to_string(living) + " living active object" +
                          (living == 1 ? "" : "s") + " tagged " + name + ", not " + std::to_string(nth));
    } else {
        std::string why;
        target = FindObject(e, targetName, false, why);
        if (!target) return c.Fail("aim: " + why);
        if (!target->ActiveInHierarchy()) return c.Fail("aim: " + targetName + " is inactive");
    }

    // The object's own position is the fallback when no bone of the wanted name lies under it.
    engine::Vec3 point = target->Position();
    if (engine::GameObject* bone = FindInTree(target, head ? "Head" : "Chest"))
        point = head ? bone->TransformPoint({0, HeadCentreAbove, 0}) : bone->Position();
    const glm::dvec3 p(point);

    // Where the barrel would be, and where it would point, with the rig turned to `to`: the rig turns
    // about its own place and carries everything under it, the sway's own turn included.
    const engine::Quat now = rig->Rotation();
    const glm::dvec3 pivot(rig->Position());
    // The barrel's place relative to the rig as it is turned now. `turned` returns the rotation
    // from this pose to a wanted one, so applying it to `offset` and `forward` gives the barrel's
    // new place and direction without moving anything in the scene.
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
    // The barrel sits away from the pivot, so turning the rig also shifts where the ray starts,
    // and one correction is not exact. Each pass recomputes the ray and corrects again; the cap
    // ends the search for a point that cannot be reached.
    for (int i = 0; i < 100; ++i) {
        const glm::dquat q = turned(pitch, yaw);
        const glm::dvec3 from = pivot + q * offset;
        const glm::dvec3 dir = glm::normalize(q * forward);
        const glm::dvec3 to = p - from;
        const double along = glm::dot(to, dir);
        // What remains of `to` after removing its part along the ray is the sideways distance from
        // the ray to the point. For a ray along z and `to` = (0.03, 0, 50), `along` is 50 and the
        // miss 0.03.
        miss = glm::length(to - along * dir);
        ahead = along > 0;
        // A point behind the barrel can have no sideways miss either, hence the test for ahead.
        // Stopping at a tenth of the tolerance leaves room below the limit that is applied after
        // the loop.
        if (ahead && miss < AimTolerance / 10) break;
        const glm::dvec3 want = glm::normalize(to);
        // Yaw is 0 along +z and 90 along +x. Pitch is positive downwards, hence the minus on y: a
        // direction with y = -0.5 has pitch 30. The clamp keeps rounding just past 1 from turning
        // asin into NaN.
        const double dYaw = DeltaDegrees(std::atan2(dir.x, dir.z) * engine::Math::Rad2Deg,
                                         std::atan2(want.x, want.z) * engine::Math::Rad2Deg);
        const double dPitch =
            (std::asin(std::clamp(-want.y, -1.0, 1.0)) - std::asin(std::clamp(-dir.y, -1.0, 1.0))) *
            engine::Math::Rad2Deg;
        yaw = static_cast<float>(DeltaDegrees(0, yaw + dYaw));
        pitch = static_cast<float>(DeltaDegrees(0, pitch + dPitch));
    }
    if (!ahead || miss >= AimTolerance)
        return c.Fail("aim: the barrel's ray cannot be brought within 1 mm of " + targetName);

    // The look's own limit comes first, then one on the object tagged PlayerPos. With neither, no
    // range is enforced.
    game::PlayerLookLimit* limit = look->PlayerLimit.Get();
    if (!limit)
        if (engine::GameObject* pos = e.FindWithTag("PlayerPos"))
            limit = pos->GetComponent<game::PlayerLookLimit>();
    // The four limits are sizes measured from the initial view, so left and up are negated: left
    // 30 and right 45 allow yaw from -30 to 45. The check comes before any write, so a refused aim
    // leaves the rig and the look as they were.
    if (limit && (yaw > static_cast<float>(limit->right) || yaw < -static_cast<float>(limit->left) ||
                  pitch > static_cast<float>(limit->down) || pitch < -static_cast<float>(limit->up)))
        return c.Fail("aim: " + targetName + " needs yaw " + Degrees(yaw) + " and pitch " + Degrees(pitch) +
                      " from the initial view; the level's limits allow yaw " + std::to_string(-limit->left) +
                      " to " + std::to_string(limit->right) + " and pitch " + std::to_string(-limit->up) +
                      " to " + std::to_string(limit->down));
    look->PlayerYTargetAngle = yaw;
    look->PlayerXTargetAngle = pitch;
    // The same sum of angle and offset as in `turned`, so the ray that was tested is the ray that
    // is set. No frame is stepped here.
    rig->SetRotation(engine::Math::FromEuler(look->PlayerXTargetAngle + look->OffsetX,
                                             look->PlayerYTargetAngle + look->OffsetY, 0));
    return true;
}

bool Screenshot(Driver& d, CommandCall& c) {
    engine::Platform* p = d.GetApp().GetPlatform();
    // A headless run opens no platform of its own, so there is nothing to take a picture from.
    if (!p) return c.Fail("screenshot: no renderer runs (headless)");
    return p->Screenshot(c[0], c.Why());
}

bool Help(Driver& d, CommandCall&) {
    d.Out() << DriverCommandHelp();
    return true;
}

// Has to agree with MaxSeconds, as does the text in the `drag` row, which spells the range out
// again.
constexpr std::string_view AWholeDay = "seconds from 0 to 86400 (a day)";

// Each row holds name, syntax, help, the "wants" text for a malformed argument, the "takes" text
// for a wrong count (empty: a plain count is printed) and the function. Spaces in the syntax
// separate arguments, a leading '[' marks an optional one and '|' separates keywords, so editing
// it changes what is accepted. Rows are printed by `help` in this order.
constexpr DriverCommand CommandTable[] = {
    {"frames", "N", "step N frames", "a whole number of frames", "", Frames},
    {"wait", "SECONDS", "step frames for that many seconds at 60 Hz (at most a day)", AWholeDay, "", Wait},
    {"press", "PATH", "click the active, interactable button at PATH, then step a frame", "", "", Press},
    {"tap", "X Y", "finger 0 down and up at screen pixels from the top-left", "X Y in pixels", "", Tap},
    {"drag", "X1 Y1 X2 Y2 SECONDS", "finger 0 from one point to the other over that time (at most a day)",
     "X1 Y1 X2 Y2 SECONDS, seconds from 0 to 86400 (a day)", "", Drag},
    {"key", "back|space", "press and release the back key or Space, a frame each", "", "", KeyPress},
    {"text", "PATH", "print the text widget's text", "", "", PrintText},
    {"expect-text", "PATH \"TEXT\"", "fail unless the text widget shows exactly TEXT", "", "", ExpectText},
    {"active", "PATH", "fail unless the object exists and is active in the hierarchy", "", "", Active},
    {"inactive", "PATH", "fail unless the object exists and is inactive in the hierarchy", "", "", Inactive},
    {"pref", "KEY", "print the stored value, or <none>", "", "", Pref},
    {"expect-pref", "KEY \"VALUE\"", "fail unless the stored value prints as VALUE (<none> for missing)", "",
     "", ExpectPref},
    {"scene", "", "print the current scene's number and name", "", "", Scene},
    {"expect-scene", "NAME|NUMBER", "fail unless that scene is current", "", "", ExpectScene},
    {"load", "NAME|NUMBER", "load that scene; return once it is built and has run its first step", "", "",
     Load},
    {"select-mission", "CITY GROUP MISSION",
     "select that mission in the campaign manager by the records' ids",
     "the whole-number ids CITY GROUP MISSION", "", SelectMission},
    {"language", "ID", "choose, store and show the language with that id",
     "the whole-number id of a language", "", Language},
    {"aim", "TARGET [head|body]",
     "turn the rifle rig so that the barrel's ray passes through the target (a PATH, or tag:NAME or "
     "tag:NAME[N], the first or Nth living object with that tag)",
     "", "a target and optionally head or body", Aim},
    {"screenshot", "FILE", "write the last frame as PNG (fails when no renderer runs)", "", "", Screenshot},
    {"help", "", "print this table of commands", "", "", Help},
};
} // namespace

std::size_t DriverCommand::MinArguments() const {
    // For `aim`, "TARGET [head|body]" has one word without a bracket, so at least one argument is
    // needed; MaxArguments counts both words and allows two.
    const auto words = SyntaxWords(Syntax);
    return static_cast<std::size_t>(
        std::count_if(words.begin(), words.end(), [](std::string_view w) { return !w.starts_with('['); }));
}

std::size_t DriverCommand::MaxArguments() const {
    return SyntaxWords(Syntax).size();
}

std::span<const DriverCommand> DriverCommands() {
    return CommandTable;
}

const DriverCommand* FindDriverCommand(std::string_view name) {
    // Names must match exactly, case included. The pointer leads into the constant table, so it
    // stays valid for the whole run.
    for (const DriverCommand& c : CommandTable)
        if (c.Name == name) return &c;
    return nullptr;
}

std::string DriverCommandHelp() {
    std::vector<std::pair<std::string, std::string_view>> rows;
    for (const DriverCommand& c : CommandTable) {
        std::string left(c.Name);
        if (!c.Syntax.empty()) left += " " + std::string(c.Syntax);
        // The help text is kept as a view of a table literal; only the left column is built and
        // owned here.
        rows.emplace_back(std::move(left), c.Help);
    }
    return HelpColumns(rows, "");
}

bool CommandCall::Wanted() {
    // Returns false so that a parser can end in `|| Wanted()` and set the message only on failure:
    // `frames x` gives "frames wants a whole number of frames".
    why_ = std::string(command_.Name) + " wants " + std::string(command_.Wants);
    return false;
}

bool CommandCall::Int(std::size_t i, int& out) {
    return ParseInt(arguments_[i], out) || Wanted();
}

bool CommandCall::Count(std::size_t i, int& out) {
    return (ParseInt(arguments_[i], out) && out >= 0) || Wanted();
}

bool CommandCall::Seconds(std::size_t i, double& out) {
    // The range is tested only after a successful parse, so `out` is never judged on a failed one.
    // Both ends are allowed: 0 and 86400 pass.
    return (ParseFloat(arguments_[i], out) && out >= 0 && out <= MaxSeconds) || Wanted();
}

bool CommandCall::Pixel(std::size_t i, double& out) {
    // Negative pixels are accepted, so a finger can start or end off the screen.
    return (ParseFloat(arguments_[i], out) && std::abs(out) <= MaxPixels) || Wanted();
}

bool CommandCall::OneOf(std::size_t i, std::string_view unknown) {
    const auto syntax = SyntaxWords(command_.Syntax);
    // The argument's position picks the syntax word that lists its choices, so arguments and
    // syntax words have to stay in the same order.
    std::string_view choices = i < syntax.size() ? syntax[i] : std::string_view();
    // An optional argument's brackets are not part of its keywords: "[head|body]" becomes
    // "head|body".
    if (choices.starts_with('[') && choices.ends_with(']')) choices = choices.substr(1, choices.size() - 2);
    std::string known;
    while (true) {
        const size_t bar = choices.find('|');
        const std::string_view word = choices.substr(0, bar);
        if (arguments_[i] == word) return true;
        // Collected while searching, so that the message can list every choice: `key enter` ends
        // as "unknown key enter (known: back, space)".
        known += (known.empty() ? "" : ", ") + std::string(word);
        if (bar == std::string_view::npos) break;
        choices.remove_prefix(bar + 1);
    }
    return Fail(std::string(unknown) + " " + arguments_[i] + " (known: " + known + ")");
}

bool CommandCall::Fail(std::string why) {
    // A later reason replaces an earlier one. Driver::Run prints what is left here after the line
    // number.
    why_ = std::move(why);
    return false;
}

} // namespace app
