// Level layouts: one JSON file per mission, resources/Levels/<city>/<group>/<mission>.json, read into the
// level template "Levels/<city>/<group>/<mission>" that GameController instantiates. The format and every
// rule a file must keep are described at the top of Levels.cpp.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "game/common/Enums.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace content::levels {

// Bounds a file is held to (larger files, deeper nesting or longer lists are refused, not read).
inline constexpr std::size_t MaxFileBytes = 256 * 1024;
inline constexpr int MaxNesting = 8;
inline constexpr float MaxCoordinate = 10000; // units, on every axis
inline constexpr float MaxWaitSeconds = 3600;
inline constexpr std::int32_t MaxLookLimit = 180; // degrees
inline constexpr std::size_t MaxPoints = 64;      // Spawn and InitialS points each
inline constexpr std::size_t MaxTargets = 8;
inline constexpr std::size_t MaxSteps = 64; // per route
inline constexpr std::size_t MaxColours = 32;

struct Step {
    game::Enums::Action Type = game::Enums::Action::Spawn;
    engine::Vec3 Position{0, 0, 0};
    float Time = 0; // Wait only
    bool CanDie = true;
};

struct TargetLayout {
    std::int32_t MaterialIndex = 0;
    std::vector<Step> Route;
};

struct LookLimits {
    std::int32_t Left = 0, Right = 0, Up = 0, Down = 0;
};

// A level as its file describes it, every rule checked.
struct LevelLayout {
    std::string Street; // template path, e.g. "Streets/0"
    engine::Vec3 PlayerPosition{0, 0, 0};
    engine::Vec3 PlayerAngles{0, 0, 0}; // degrees
    LookLimits Limits;
    engine::Vec3 Startpos{0, 0, 0};
    std::vector<engine::Vec3> Spawn;
    std::vector<engine::Vec3> InitialS;
    std::vector<engine::Vec4> Palette; // clothing colours, 0..1, alpha 1
    std::vector<TargetLayout> Targets;
};

// Either a layout, or the first rule the text breaks ("target 2: MaterialIndex 9 is outside the
// palette of 6"). Never throws, whatever the text.
struct ReadResult {
    std::optional<LevelLayout> Layout;
    std::string Error;
};
ReadResult ReadLevel(std::string_view text);

// Builds the level's tree under `parent` (null: a root object named `rootName`): the root with a
// game::LevelPalette, the street instance, "PlayerPos" (game::PlayerLookLimit), "Startpos", the "Spawn"
// and "InitialS" points, one "TargetData" object per target (game::TargetScript) with its step markers
// as children (game::TargetActionData). Null, with nothing left behind, when the street template is
// unknown or builds nothing; `file` names the level in that error.
engine::GameObject* BuildLevel(engine::Engine& engine, const LevelLayout& layout, const std::string& rootName,
                               std::string_view file, engine::GameObject* parent = nullptr);

// "Levels/<city>/<group>/<mission>", the ids in decimal.
std::string LevelResource(int city, int group, int mission);

// Registers the template `resource` ("Levels/0/0/3"): each instantiation reads the text resource of that
// name and builds it; a missing or broken text logs "<resource>.json: <rule>" as an error and builds
// nothing.
void RegisterLevel(engine::Engine& engine, const std::string& resource);

// The level resources shipped under the resource folder: "Levels/<c>/<g>/<m>" for every
// Levels/<c>/<g>/<m>.json whose three parts are ids (decimal, no leading zeros), in numeric order.
std::vector<std::string> ShippedLevels();

// RegisterLevel for each of ShippedLevels().
void RegisterLevels(engine::Engine& engine);

} // namespace content::levels
