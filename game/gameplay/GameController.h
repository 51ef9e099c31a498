// Furnishes the play scene for the active mission: the level from its template ("Levels/<city>/<group>/
// <mission>"), the rifle rig on the shooting position, the target bodies, the palette split between
// targets and civilians, the first civilians and then one more every 5 seconds of game time.
#pragma once

#include "engine/core/Engine.h"
#include "engine/geometry/Material.h"
#include "game/flow/Tags.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
struct EyeVisibility;
class EyeVisibilityWork;
} // namespace engine

namespace game {

class LevelsManager;

inline constexpr const char* CitizenTemplate = "Citizen/tall-l";

// On a level's root object: the body palette the level asks for, which GameController takes in place of
// the scene's own Materials when it is there.
class LevelPalette : public engine::Behaviour {
public:
    std::vector<std::shared_ptr<engine::Material>> Materials; // content: the level reader's palette
};

class GameController : public engine::Behaviour {
public:
    static constexpr float SpawnInterval = 5; // seconds of game time
    // Crowd places beyond the level's targets and first civilians: one civilian comes every
    // SpawnInterval and walks at most a street's length (about two minutes at walking pace, so some
    // 24 at once); the rest is room for slow, long or blocked walks.
    static constexpr int CrowdMargin = 64;

    std::vector<engine::Ref<engine::GameObject>> SpawnPoints;        // creation: the level's SpawnTag points
    std::vector<engine::Ref<engine::GameObject>> InitialSpawnPoints; // creation: its InitialSpawnTag points
    std::vector<engine::Ref<engine::GameObject>> Targets; // start: the level's TargetDataTag objects
    engine::Ref<engine::GameObject> Player;    // creation: tag PlayerTag, the rifle rig placed on PlayerPos
    engine::Ref<engine::GameObject> PlayerPos; // creation: the level's one PlayerPosTag point
    // content: the scene's body palette; at creation the level's LevelPalette replaces it when there.
    std::vector<std::shared_ptr<engine::Material>> Materials;
    std::vector<std::shared_ptr<engine::Material>> CitizenMaterials; // start: what the targets left of it

    // The level path of the active mission, "Levels/" + city + "/" + group + "/" + mission; empty when
    // no mission is active.
    static std::string LevelPath(const LevelsManager& levels);

    // Creation: the level, the spawn points, the rig on "PlayerPos". A level that cannot be built (no
    // template at the path, no "Spawn", no or several "PlayerPos", a palette against its invariants) is
    // refused: the error names the path and the rule, the entry fee comes back (EnergyManager::
    // RefundEntryFee), LevelsManager::MissionRefused is set and the mission screen is loaded instead. A
    // level that stands settles the entry fee.
    void OnCreate() override;
    // Start: the target bodies, the palette split, the initial civilians, the spawn timer.
    void OnStart() override;

    // Until the player's eye's visibility is worked out: gives it to the cameras at the eye once it is.
    void OnUpdate() override;

    engine::GameObject* CreateCitizen(engine::Vec3 position);
    void Spawn();

    // Whether the level was refused (then nothing else runs).
    bool Refused() const { return refused_; }

    // The eye's visibility once the cameras have it; null while it is being worked out (they then draw
    // all they look at) or when the level has no main camera. WaitForEyeVisibility gives it to them now,
    // waiting for it if need be: for benches and tests that look at the settled view.
    const engine::EyeVisibility* EyeVisibilityGiven() const { return eyeVisibility_.get(); }
    void WaitForEyeVisibility();

    GameController();
    ~GameController() override;

private:
    void GiveEyeVisibility(std::shared_ptr<const engine::EyeVisibility> visibility);

    bool refused_ = false;
    std::unique_ptr<engine::EyeVisibilityWork> eyeWork_;
    std::shared_ptr<const engine::EyeVisibility> eyeVisibility_;
};

} // namespace game
