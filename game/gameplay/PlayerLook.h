// Aiming: PlayerLook turns the rifle rig from drags and the keyboard axes within the level's limits
// (PlayerLookLimit, on "PlayerPos"), slower the more the scope magnifies; WeaponStability sways the aim;
// PlayerAnimations moves the rifle into its reload pose and back.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/flow/Tags.h"

#include <cstdint>
#include <limits>

namespace game {

class PlayScreenController;
class WeaponsManager;

// How far the view may turn from the initial facing, degrees. On the level's "PlayerPos" marker; content
// (the level reader) sets all four from the level's layout.
class PlayerLookLimit : public engine::Behaviour {
public:
    std::int32_t left = 0;  // content: degrees of yaw to the left
    std::int32_t right = 0; // content: degrees of yaw to the right
    std::int32_t up = 0;    // content: degrees of pitch upwards
    std::int32_t down = 0;  // content: degrees of pitch downwards
};

class PlayerLook : public engine::Behaviour {
public:
    static constexpr std::int32_t NoFinger = std::numeric_limits<std::int32_t>::min();

    engine::Ref<PlayScreenController> PlayScreenCtrl; // content: the play screen
    engine::Ref<engine::Slider> ZoomSlider;           // content: the zoom, read for the turn rate
    float PlayerYTargetAngle = 0; // state: degrees of wanted yaw from the initial facing, positive right
    float PlayerXTargetAngle = 0; // state: degrees of wanted pitch from the initial facing, positive down
    float OffsetX = 0;            // start: the rig's pitch, degrees
    float OffsetY = 0;            // start: the rig's yaw, degrees
    std::int32_t ZoomTouchId = NoFinger; // state: the finger on the zoom slider, which does not turn the view
    bool DontMove = false;               // state: the view holds still (the bullet camera runs)
    engine::Ref<PlayerLookLimit> PlayerLimit; // start: the one on "PlayerPos"

    void OnStart() override;
    void OnUpdate() override;
    void LockMove(bool p) { DontMove = p; }
    // Holds the wanted angles within PlayerLimit (no limit object: no limits).
    void ApplyLimits();
};

class WeaponStability : public engine::Behaviour {
public:
    engine::Vec3 StabilityPos{0, 0, 0}; // state: sway angles, degrees
    std::int32_t stabilityFactor = 0;   // start: the selected rifle's Stability

    void OnStart() override;
    void OnUpdate() override;
    // The sway divisor: stabilityFactor / 20 truncated, and 1 where that is below 1 (a stability under
    // 20 would divide by zero).
    std::int32_t Divisor() const;
};

class PlayerAnimations : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Weapon;  // start: tag WeaponTag
    engine::Ref<WeaponsManager> WeaponsMngr; // start: from the services object
    engine::Vec3 DefaultPos{0, 0, 0};        // start: the rifle's local position, world units
    engine::Vec3 DefaultRot{0, 0, 0};        // start: the rifle's local angles, degrees
    bool TweenToReloadPos = false;           // state: between Reload and ToNormal
    engine::Vec3 ReloadPos{0, 0, 0};         // start: the local position while reloading, world units
    engine::Vec3 ReloadRot{0, 0, 0};         // start: the local angles while reloading, degrees
    // default, content may tune: per game second, how fast the rifle closes on its pose.
    float CameraMoveSmooth = 8;

    void OnStart() override;
    void OnUpdate() override;
    void Reload();
    void ToNormal();
};

} // namespace game
