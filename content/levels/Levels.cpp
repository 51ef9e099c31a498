// Level layout files: resources/Levels/<city>/<group>/<mission>.json, registered as the template
// "Levels/<city>/<group>/<mission>". World units (1 unit = 1 metre), Y up, +X right, +Z forward, angles
// in degrees. One JSON object; every member below is required unless it says otherwise, members not
// listed are refused (a misspelt "Candie" must not pass silently), and no key may appear twice in one
// object.
//
// clang-format off
//   {
//     "Street": "Streets/0",                the city's street template ("Streets/..."), built under the level
//     "PlayerPos": {                        the shooting position
//       "Position": [0, 16.6, -13],
//       "Angles": [8, 0, 0],                the initial view (pitch, yaw, roll)
//       "Limits": {"Left": 45, "Right": 45, "Up": 12, "Down": 40}    integers, 0..180 degrees
//     },
//     "Startpos": [7, 0.15, -6],            where target bodies wait, inactive, before their Spawn step
//     "Spawn": [[-7, 0.15, -6], ...],       civilians appear at and walk to these; at least one
//     "InitialS": [[-6.5, 0.15, 18], ...],  optional: one civilian stands at each when the mission begins
//     "Palette": [[242, 196, 40], ...],     clothing colours, RGB integers 0..255; each target takes its
//                                           own, civilians wear the rest
//     "Targets": [{                         at least one
//       "MaterialIndex": 0,                 the target's colour in Palette
//       "Route": [                          its steps, in order; the first is a Spawn step
//         {"Type": "Spawn", "Position": [7, 0.15, 22]},
//         {"Type": "Walk",  "Position": [7, 0.15, 40]},
//         {"Type": "Wait",  "Position": [7, 0.15, 40], "Time": 3, "CanDie": false},
//         {"Type": "Run",   "Position": [7, 0.15, 140]}
//       ]
//     }]
//   }
// clang-format on
//
// A step: "Type" is one of Spawn (appear there), Walk, Run (go there), Wait (stand idle for "Time"
// seconds, 0..3600; "Time" belongs to Wait steps only), Speak (stay in this step until a shot or death:
// nothing after it is taken but the flight to the last marker, so give it CanDie true);
// "Position" is the marker's place; "CanDie" (optional, default true) whether the target may be killed
// while this is its current step. The last marker is also where a target flees after a shot.
//
// Rules besides the shape: coordinates are finite and within 10000 units; the palette has more colours
// than there are targets (civilians need one), every MaterialIndex lies in it and no two targets share
// one. Bounds keep a hostile file harmless: at most 256 KiB, 8 levels of nesting, 64 Spawn and 64
// InitialS points, 8 targets, 64 steps per route, 32 colours. A file that breaks any rule is refused
// whole: the template logs "Levels/0/0/3.json: target 2: MaterialIndex 9 is outside the palette of 6" as
// an error and builds nothing, and the play scene goes back to the mission screen.

#include "content/levels/Levels.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/geometry/Material.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerLook.h"
#include "game/gameplay/TargetScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

namespace content::levels {
namespace {

using nlohmann::json;

// The first broken rule; thrown inside the reader only, caught by ReadLevel.
struct Refusal {
    std::string What;
};

[[noreturn]] void Refuse(const std::string& where, const std::string& what) {
    throw Refusal{where.empty() ? what : where + ": " + what};
}

std::string Quoted(std::string_view text) {
    // Names from the file are shown shortened and printable, so a hostile key cannot flood the log.
    std::string out = "'";
    for (char c : text.substr(0, 40))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (text.size() > 40) out += "...";
    return out + "'";
}

// "an array", "a string"..., as the errors name what they found.
std::string KindOf(const json& value) {
    if (value.is_null()) return "null";
    const std::string name = value.type_name();
    return (name == "array" || name == "object" ? "an " : "a ") + name;
}

// An object's members: each must be one of `allowed`.
void OnlyMembers(const json& object, const std::string& where,
                 std::initializer_list<std::string_view> allowed) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
            Refuse(where, "unknown field " + Quoted(it.key()));
}

const json& Member(const json& object, const std::string& where, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) Refuse(where, std::string("missing field '") + key + "'");
    return *it;
}

std::string Field(const std::string& where, const char* key) {
    return where.empty() ? std::string(key) : where + ": " + key;
}

const json& ObjectAt(const json& object, const std::string& where, const char* key) {
    const json& value = Member(object, where, key);
    if (!value.is_object()) Refuse(Field(where, key), "is " + KindOf(value) + ", not an object");
    return value;
}

const json& ArrayAt(const json& object, const std::string& where, const char* key) {
    const json& value = Member(object, where, key);
    if (!value.is_array()) Refuse(Field(where, key), "is " + KindOf(value) + ", not an array");
    return value;
}

double Number(const json& value, const std::string& where) {
    if (!value.is_number()) Refuse(where, "is " + KindOf(value) + ", not a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) Refuse(where, "is not a finite number");
    return number;
}

std::int64_t Integer(const json& value, const std::string& where, std::int64_t low, std::int64_t high) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(high))
            Refuse(where, std::to_string(number) + " is outside " + std::to_string(low) + ".." +
                              std::to_string(high));
        return static_cast<std::int64_t>(number);
    }
    if (!value.is_number_integer()) Refuse(where, "is " + KindOf(value) + ", not an integer");
    const auto number = value.get<std::int64_t>();
    if (number < low || number > high)
        Refuse(where,
               std::to_string(number) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
    return number;
}

engine::Vec3 Point(const json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 3) Refuse(where, "is not a point [x, y, z]");
    engine::Vec3 point;
    for (int axis = 0; axis < 3; ++axis) {
        const double number = Number(value[static_cast<size_t>(axis)], where);
        if (std::abs(number) > MaxCoordinate) Refuse(where, "lies beyond 10000 units");
        point[axis] = static_cast<float>(number);
    }
    return point;
}

std::vector<engine::Vec3> Points(const json& list, const std::string& name) {
    if (list.size() > MaxPoints) Refuse(name, "more than " + std::to_string(MaxPoints) + " points");
    std::vector<engine::Vec3> points;
    for (size_t i = 0; i < list.size(); ++i)
        points.push_back(Point(list[i], name + " " + std::to_string(i)));
    return points;
}

std::optional<game::Enums::Action> ActionNamed(std::string_view name) {
    for (int i = 0; i < game::Enums::Count<game::Enums::Action>(); ++i) {
        const auto action = static_cast<game::Enums::Action>(i);
        if (game::Enums::Name(action) == name) return action;
    }
    return std::nullopt;
}

Step ReadStep(const json& value, const std::string& where) {
    if (!value.is_object()) Refuse(where, "is " + KindOf(value) + ", not an object");
    OnlyMembers(value, where, {"Type", "Position", "Time", "CanDie"});
    Step step;
    const json& type = Member(value, where, "Type");
    if (!type.is_string()) Refuse(Field(where, "Type"), "is " + KindOf(type) + ", not a string");
    const auto action = ActionNamed(type.get_ref<const std::string&>());
    if (!action)
        Refuse(where, "unknown step type " + Quoted(type.get_ref<const std::string&>()) +
                          " (Spawn, Walk, Run, Wait or Speak)");
    step.Type = *action;
    step.Position = Point(Member(value, where, "Position"), Field(where, "Position"));
    if (value.contains("Time")) {
        if (step.Type != game::Enums::Action::Wait) Refuse(where, "Time belongs to Wait steps only");
        const double time = Number(value["Time"], Field(where, "Time"));
        if (time < 0 || time > MaxWaitSeconds) Refuse(Field(where, "Time"), "is outside 0..3600 seconds");
        step.Time = static_cast<float>(time);
    } else if (step.Type == game::Enums::Action::Wait) {
        Refuse(where, "missing field 'Time' (a Wait step lasts Time seconds)");
    }
    if (value.contains("CanDie")) {
        const json& canDie = value["CanDie"];
        if (!canDie.is_boolean()) Refuse(Field(where, "CanDie"), "is " + KindOf(canDie) + ", not a boolean");
        step.CanDie = canDie.get<bool>();
    }
    return step;
}

engine::Vec4 Colour(const json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 3) Refuse(where, "is not a colour [r, g, b]");
    engine::Vec4 colour{0, 0, 0, 1};
    for (int channel = 0; channel < 3; ++channel)
        colour[channel] =
            static_cast<float>(Integer(value[static_cast<size_t>(channel)], where, 0, 255)) / 255.0f;
    return colour;
}

LevelLayout ReadLayout(const json& doc) {
    if (!doc.is_object()) Refuse("", "the file holds " + KindOf(doc) + ", not an object");
    OnlyMembers(doc, "", {"Street", "PlayerPos", "Startpos", "Spawn", "InitialS", "Palette", "Targets"});
    LevelLayout layout;

    const json& street = Member(doc, "", "Street");
    if (!street.is_string() || street.get_ref<const std::string&>().empty())
        Refuse("Street", "is not a template path");
    // Only a street: a level named here would build itself without end.
    if (!street.get_ref<const std::string&>().starts_with("Streets/"))
        Refuse("Street",
               Quoted(street.get_ref<const std::string&>()) + " is not a street template (Streets/...)");
    layout.Street = street.get<std::string>();

    const json& player = ObjectAt(doc, "", "PlayerPos");
    OnlyMembers(player, "PlayerPos", {"Position", "Angles", "Limits"});
    layout.PlayerPosition = Point(Member(player, "PlayerPos", "Position"), "PlayerPos: Position");
    layout.PlayerAngles = Point(Member(player, "PlayerPos", "Angles"), "PlayerPos: Angles");
    const json& limits = ObjectAt(player, "PlayerPos", "Limits");
    OnlyMembers(limits, "PlayerPos: Limits", {"Left", "Right", "Up", "Down"});
    auto limit = [&](const char* key) {
        return static_cast<std::int32_t>(Integer(Member(limits, "PlayerPos: Limits", key),
                                                 std::string("PlayerPos: Limits: ") + key, 0, MaxLookLimit));
    };
    layout.Limits = {limit("Left"), limit("Right"), limit("Up"), limit("Down")};

    layout.Startpos = Point(Member(doc, "", "Startpos"), "Startpos");

    layout.Spawn = Points(ArrayAt(doc, "", "Spawn"), "Spawn");
    if (layout.Spawn.empty()) Refuse("", "no Spawn point (civilians need one to appear at)");
    if (doc.contains("InitialS")) layout.InitialS = Points(ArrayAt(doc, "", "InitialS"), "InitialS");

    const json& palette = ArrayAt(doc, "", "Palette");
    if (palette.size() > MaxColours)
        Refuse("Palette", "more than " + std::to_string(MaxColours) + " colours");
    for (size_t i = 0; i < palette.size(); ++i)
        layout.Palette.push_back(Colour(palette[i], "Palette " + std::to_string(i)));

    const json& targets = ArrayAt(doc, "", "Targets");
    if (targets.empty()) Refuse("", "no target");
    if (targets.size() > MaxTargets)
        Refuse("Targets", "more than " + std::to_string(MaxTargets) + " targets");
    for (size_t t = 0; t < targets.size(); ++t) {
        const std::string where = "target " + std::to_string(t);
        const json& target = targets[t];
        if (!target.is_object()) Refuse(where, "is " + KindOf(target) + ", not an object");
        OnlyMembers(target, where, {"MaterialIndex", "Route"});
        TargetLayout read;
        read.MaterialIndex = static_cast<std::int32_t>(
            Integer(Member(target, where, "MaterialIndex"), where + ": MaterialIndex", INT32_MIN, INT32_MAX));
        const json& route = ArrayAt(target, where, "Route");
        if (route.empty()) Refuse(where, "the route is empty (it starts with a Spawn step)");
        if (route.size() > MaxSteps) Refuse(where, "more than " + std::to_string(MaxSteps) + " steps");
        for (size_t s = 0; s < route.size(); ++s)
            read.Route.push_back(ReadStep(route[s], where + ": step " + std::to_string(s)));
        if (read.Route.front().Type != game::Enums::Action::Spawn)
            Refuse(where, "the route starts with a " +
                              std::string(game::Enums::Name(read.Route.front().Type)) +
                              " step, not a Spawn step");
        layout.Targets.push_back(std::move(read));
    }

    // The palette: each target wears a colour of its own, and one is left for the civilians.
    const auto colours = static_cast<std::int64_t>(layout.Palette.size());
    for (size_t t = 0; t < layout.Targets.size(); ++t) {
        const std::int32_t index = layout.Targets[t].MaterialIndex;
        if (index < 0 || index >= colours)
            Refuse("target " + std::to_string(t), "MaterialIndex " + std::to_string(index) +
                                                      " is outside the palette of " +
                                                      std::to_string(colours));
        for (size_t other = 0; other < t; ++other)
            if (layout.Targets[other].MaterialIndex == index)
                Refuse("target " + std::to_string(t), "MaterialIndex " + std::to_string(index) +
                                                          " is already target " + std::to_string(other) +
                                                          "'s");
    }
    if (layout.Palette.size() <= layout.Targets.size())
        Refuse("Palette", std::to_string(layout.Palette.size()) + " colours for " +
                              std::to_string(layout.Targets.size()) +
                              " targets: the palette needs more colours than targets, one for the civilians");
    return layout;
}

} // namespace

ReadResult ReadLevel(std::string_view text) {
    ReadResult result;
    try {
        if (text.size() > MaxFileBytes) Refuse("", "the file is larger than 256 KiB");
        // Duplicate keys: JSON would keep the last one silently; a level with two "PlayerPos" is broken.
        std::vector<std::set<std::string>> open;
        std::string duplicate;
        auto noteKeys = [&](int, json::parse_event_t event, json& parsed) {
            if (event == json::parse_event_t::object_start)
                open.emplace_back();
            else if (event == json::parse_event_t::object_end && !open.empty())
                open.pop_back();
            else if (event == json::parse_event_t::key && !open.empty() &&
                     !open.back().insert(parsed.get<std::string>()).second && duplicate.empty())
                duplicate = parsed.get<std::string>();
            return true;
        };
        engine::JsonFault fault;
        std::optional<json> doc = engine::ParseJson<json>(text, &fault, MaxNesting, noteKeys);
        if (!doc) Refuse("", fault.Text());
        if (!duplicate.empty()) Refuse("", "the key " + Quoted(duplicate) + " appears twice in one object");
        result.Layout = ReadLayout(*doc);
    } catch (const Refusal& refusal) {
        result.Layout.reset();
        result.Error = refusal.What;
    } catch (const std::exception& e) {
        // Nothing above should throw anything else; a file still must not crash the game.
        result.Layout.reset();
        result.Error = std::string("unreadable (") + e.what() + ")";
    }
    return result;
}

engine::GameObject* BuildLevel(engine::Engine& engine, const LevelLayout& layout, const std::string& rootName,
                               std::string_view file, engine::GameObject* parent) {
    if (!engine.HasTemplate(layout.Street)) {
        engine::Log::Error("Levels", std::string(file) + ": Street " + Quoted(layout.Street) +
                                         " is not a known template");
        return nullptr;
    }
    engine::GameObject* root = engine.CreateObject(rootName, parent);
    auto* palette = root->AddComponent<game::LevelPalette>();
    for (const engine::Vec4& colour : layout.Palette) {
        auto material = std::make_shared<engine::Material>();
        material->Color = colour;
        material->Lit = true;
        palette->Materials.push_back(std::move(material));
    }

    if (!engine.Instantiate(engine::Template(layout.Street), root)) {
        engine::Log::Error("Levels",
                           std::string(file) + ": Street " + Quoted(layout.Street) + " built nothing");
        engine.Destroy(root);
        return nullptr;
    }

    auto point = [&](const std::string& name, const char* tag, engine::Vec3 position) {
        engine::GameObject* object = engine.CreateObject(name, root);
        object->Tag = tag;
        object->SetLocalPosition(position);
        return object;
    };

    engine::GameObject* player = point("PlayerPos", game::PlayerPosTag, layout.PlayerPosition);
    player->SetLocalEulerAngles(layout.PlayerAngles);
    auto* limits = player->AddComponent<game::PlayerLookLimit>();
    limits->left = layout.Limits.Left;
    limits->right = layout.Limits.Right;
    limits->up = layout.Limits.Up;
    limits->down = layout.Limits.Down;

    point("Startpos", game::StartposTag, layout.Startpos);
    for (size_t i = 0; i < layout.Spawn.size(); ++i)
        point("Spawn " + std::to_string(i), game::SpawnTag, layout.Spawn[i]);
    for (size_t i = 0; i < layout.InitialS.size(); ++i)
        point("InitialS " + std::to_string(i), game::InitialSpawnTag, layout.InitialS[i]);

    for (size_t t = 0; t < layout.Targets.size(); ++t) {
        const TargetLayout& target = layout.Targets[t];
        engine::GameObject* data = engine.CreateObject("Target " + std::to_string(t), root);
        data->Tag = game::TargetDataTag;
        auto* script = data->AddComponent<game::TargetScript>();
        script->MaterialIndex = target.MaterialIndex;
        for (size_t s = 0; s < target.Route.size(); ++s) {
            const Step& step = target.Route[s];
            engine::GameObject* marker = engine.CreateObject(
                "Step " + std::to_string(s) + " " + std::string(game::Enums::Name(step.Type)), data);
            marker->SetLocalPosition(step.Position);
            auto* action = marker->AddComponent<game::TargetActionData>();
            action->Type = step.Type;
            action->Time = step.Time;
            action->CanDie = step.CanDie;
            script->Route.emplace_back(marker);
        }
    }
    return root;
}

std::string LevelResource(int city, int group, int mission) {
    return "Levels/" + std::to_string(city) + "/" + std::to_string(group) + "/" + std::to_string(mission);
}

void RegisterLevel(engine::Engine& engine, const std::string& resource) {
    engine.RegisterTemplate(
        resource, [resource](engine::Engine& e, engine::GameObject* parent) -> engine::GameObject* {
            const std::string file = resource + ".json";
            std::string why;
            const auto text = engine::Resources::LoadText(resource, MaxFileBytes, &why);
            if (!text) {
                engine::Log::Error("Levels", file + ": " + (why.empty() ? "the level file is missing" : why));
                return nullptr;
            }
            ReadResult read = ReadLevel(*text);
            if (!read.Layout) {
                engine::Log::Error("Levels", file + ": " + read.Error);
                return nullptr;
            }
            // "Levels/0/0/3" -> "Level 0/0/3"
            return BuildLevel(e, *read.Layout, "Level " + resource.substr(resource.find('/') + 1), file,
                              parent);
        });
}

namespace {

// An id as the level paths write it: decimal digits, no leading zero (except "0" itself), within int.
std::optional<int> IdNamed(std::string_view text) {
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text.front() == '0') ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Sub-entries of `folder` named by an id (directories, or .json files when `files`), in numeric order.
std::vector<std::pair<int, std::filesystem::path>> IdEntries(const std::filesystem::path& folder,
                                                             bool files) {
    std::vector<std::pair<int, std::filesystem::path>> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        std::error_code kind;
        if (files) {
            if (path.extension() != ".json" || !it->is_regular_file(kind)) continue;
            if (auto id = IdNamed(path.stem().string())) found.emplace_back(*id, path);
        } else {
            if (!it->is_directory(kind)) continue;
            if (auto id = IdNamed(path.filename().string())) found.emplace_back(*id, path);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

std::vector<std::string> ShippedLevels() {
    std::vector<std::string> levels;
    for (const auto& [city, cityDir] : IdEntries(engine::Resources::Root() / "Levels", false))
        for (const auto& [group, groupDir] : IdEntries(cityDir, false))
            for (const auto& [mission, file] : IdEntries(groupDir, true))
                levels.push_back(LevelResource(city, group, mission));
    return levels;
}

void RegisterLevels(engine::Engine& engine) {
    for (const std::string& resource : ShippedLevels())
        RegisterLevel(engine, resource);
}

} // namespace content::levels
