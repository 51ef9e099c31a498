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

// How far the view may turn from the initial facing, degrees.
class PlayerLookLimit : public engine::Behaviour {
public:
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t up = 0;
    std::int32_t down = 0;
};

class PlayerLook : public engine::Behaviour {
public:
    static constexpr std::int32_t NoFinger = std::numeric_limits<std::int32_t>::min();

    engine::Ref<PlayScreenController> PlayScreenCtrl; // scene setting
    engine::Ref<engine::Slider> ZoomSlider;           // scene setting
    float PlayerYTargetAngle = 0; // wanted yaw from the initial facing, positive to the right
    float PlayerXTargetAngle = 0; // wanted pitch from the initial facing, positive downwards
    float OffsetX = 0;            // start: the rig's pitch
    float OffsetY = 0;            // start: the rig's yaw
    std::int32_t ZoomTouchId = NoFinger;
    bool DontMove = false;
    engine::Ref<PlayerLookLimit> PlayerLimit; // start: the one on "PlayerPos"

    void OnStart() override;
    void OnUpdate() override;
    void LockMove(bool p) { DontMove = p; }
    // Holds the wanted angles within PlayerLimit (no limit object: no limits).
    void ApplyLimits();
};

class WeaponStability : public engine::Behaviour {
public:
    engine::Vec3 StabilityPos{0, 0, 0}; // sway angles, degrees
    std::int32_t stabilityFactor = 0;   // start: the selected rifle's Stability

    void OnStart() override;
    void OnUpdate() override;
    // The sway divisor: stabilityFactor / 20 truncated, and 1 where that is below 1 (a stability under
    // 20 would divide by zero).
    std::int32_t Divisor() const;
};

class PlayerAnimations : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Weapon; // start: tag "Weapon"
    engine::Ref<WeaponsManager> WeaponsMngr;
    engine::Vec3 DefaultPos{0, 0, 0};
    engine::Vec3 DefaultRot{0, 0, 0};
    bool TweenToReloadPos = false;
    engine::Vec3 ReloadPos{0, 0, 0};
    engine::Vec3 ReloadRot{0, 0, 0};
    float CameraMoveSmooth = 8;

    void OnStart() override;
    void OnUpdate() override;
    void Reload();
    void ToNormal();
};

} // namespace game
