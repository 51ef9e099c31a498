/*
 * Moves the aim and the rifle in three separate layers. PlayerLook gathers axis and finger input
 * into wanted angles, limits them and eases its object towards them in real time, but only while
 * the play screen says play runs. WeaponStability writes a small sway over its own object's local
 * angles, and PlayerAnimations blends the tagged weapon between its rest and reload poses; both
 * follow game time and stop with the world. The selected rifle sets the size of the sway and the
 * length of the reload pose.
 */
#include "game/gameplay/PlayerLook.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "game/armory/WeaponsManager.h"
#include "game/flow/Tags.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayScreenController.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// Input speed is divided by the zoom value, so aiming gets finer in the scope: a full axis held
// for 0.5 s turns 100 degrees at 1 and 25 at 4.
constexpr float AxisSpeed = 200; // degrees a second at magnification 1
// Ten pixels in a frame of 0.02 s turn 0.8 degrees at magnification 1.
constexpr float DragSpeed = 4;   // degrees per pixel and second at magnification 1
constexpr float LookEasing = 3;  // share of the way to the wanted angles per second
constexpr float ZoomZone = 0.2f; // left share of the screen where the zoom finger lands

// Prefers the services object and falls back to the global instance. The result may still be null,
// so callers test it.
WeaponsManager* FindWeapons() {
    if (engine::GameObject* services = engine::FindWithTag(ServicesTag))
        if (auto* weapons = services->GetComponent<WeaponsManager>()) return weapons;
    return WeaponsManager::Instance.Get();
}

} // namespace

void PlayerLook::OnStart() {
    engine::Vec3 angles = Object()->EulerAngles();
    // The starting attitude becomes the zero point: the wanted angles, and so the limits, are
    // measured from it.
    OffsetX = angles.x;
    OffsetY = angles.y;
    // Optional: without this object or its component the view turns without limits.
    if (engine::GameObject* pos = engine::FindWithTag(PlayerPosTag))
        PlayerLimit = pos->GetComponent<PlayerLookLimit>();
}

// All four limits are amounts counted from the start attitude: left 30 and right 45 keep the turn
// between -30 and 45. Holding the wanted angles, not the rotation, means a drag past the edge
// stores nothing, and dragging back answers at once.
void PlayerLook::ApplyLimits() {
    if (!PlayerLimit) return;
    const PlayerLookLimit& limit = *PlayerLimit;
    if (PlayerYTargetAngle > static_cast<float>(limit.right))
        PlayerYTargetAngle = static_cast<float>(limit.right);
    if (PlayerYTargetAngle < -static_cast<float>(limit.left))
        PlayerYTargetAngle = -static_cast<float>(limit.left);
    if (PlayerXTargetAngle > static_cast<float>(limit.down))
        PlayerXTargetAngle = static_cast<float>(limit.down);
    if (PlayerXTargetAngle < -static_cast<float>(limit.up))
        PlayerXTargetAngle = -static_cast<float>(limit.up);
}

void PlayerLook::OnUpdate() {
    // The wanted angles survive a stop, so the view carries on from the same aim.
    if (!PlayScreenCtrl || !PlayScreenCtrl->IsGameStarted || DontMove) return;
    // The view answers the finger in real time, so it keeps working while the world is slowed.
    const float dt = engine::Time::UnscaledDeltaTime();
    const float v = ZoomSlider ? ZoomSlider->Value() : 1.0f;
    const engine::InputState& input = engine::Input();

    const float horizontal = input.GetAxisRaw("Horizontal");
    const float vertical = input.GetAxisRaw("Vertical");
    if (horizontal != 0 || vertical != 0) {
        PlayerYTargetAngle += horizontal * AxisSpeed * dt / v;
        // Negative because a smaller X angle looks up.
        PlayerXTargetAngle += vertical * -AxisSpeed * dt / v;
    }

    const float zoomZone = ZoomZone * input.ScreenSize().x;
    for (const engine::Touch& touch : input.Touches()) {
        // On a screen 1000 pixels wide, a touch that begins left of 200 becomes the zoom finger.
        // It is known by its id afterwards, so it does not turn the view even when it slides out
        // of the zone.
        if (touch.Phase == engine::TouchPhase::Began && touch.Position.x < zoomZone)
            ZoomTouchId = touch.FingerId;
        if (touch.Phase == engine::TouchPhase::Moved && touch.FingerId != ZoomTouchId) {
            PlayerYTargetAngle += touch.DeltaPosition.x * DragSpeed * dt / v;
            PlayerXTargetAngle += touch.DeltaPosition.y * -DragSpeed * dt / v;
        }
        // A cancelled touch keeps the zoom finger: only a lifted one lets it go.
        if (touch.Phase == engine::TouchPhase::Ended && touch.FingerId == ZoomTouchId) ZoomTouchId = NoFinger;
    }

    ApplyLimits();

    const engine::Quat wanted =
        engine::Math::FromEuler(PlayerXTargetAngle + OffsetX, PlayerYTargetAngle + OffsetY, 0);
    // At 0.02 s this covers 6% of the way. The cap at 1 keeps a frame longer than a third of a
    // second from turning past the wanted aim.
    Object()->SetRotation(engine::Math::Nlerp(Object()->Rotation(), wanted, std::min(1.0f, LookEasing * dt)));
}

// --- Sway ------------------------------------------------------------------------------------------

void WeaponStability::OnStart() {
    WeaponsManager* weapons = FindWeapons();
    if (weapons && weapons->SelectedWeapon)
        stabilityFactor = weapons->SelectedWeapon->Stability();
    else
        engine::Log::Warning("PlayerLook",
                             "WeaponStability: no selected rifle, the aim sways at full amplitude");
}

std::int32_t WeaponStability::Divisor() const {
    // Whole steps of 20: a stability of 50 gives 2 and 100 gives 5. Below 20 the division gives 0,
    // and the floor of 1 prevents dividing the sway by zero.
    return std::max<std::int32_t>(1, stabilityFactor / 20);
}

void WeaponStability::OnUpdate() {
    // Game time: the sway stops with the world.
    const double t = engine::Time::GameTime();
    const float d = static_cast<float>(Divisor());
    // Up to 1 degree up and down and half a degree sideways, both divided by the rifle's
    // steadiness. The unequal rates make the aim wander, repeating only after about 63 seconds.
    StabilityPos.x = static_cast<float>(std::sin(2 * t)) / d;
    StabilityPos.y = 0.5f * static_cast<float>(std::sin(1.3 * t)) / d;
    Object()->SetLocalEulerAngles(StabilityPos);
}

// --- Reload pose -----------------------------------------------------------------------------------

void PlayerAnimations::OnStart() {
    WeaponsMngr = FindWeapons();
    Weapon = engine::FindWithTag(WeaponTag);
    if (!Weapon) {
        engine::Log::Warning("PlayerLook",
                             "PlayerAnimations: no object tagged Weapon, the rifle keeps its pose");
        return;
    }
    // The rest pose is taken from the scene before anything moves the weapon; the reload pose is
    // an offset from it.
    DefaultPos = Weapon->LocalPosition();
    DefaultRot = Weapon->LocalEulerAngles();
    ReloadPos = DefaultPos + engine::Vec3(0.04f, 0, -0.42f);
    // 345 degrees about z is the same attitude as -15.
    ReloadRot = DefaultRot + engine::Vec3(6.7f, -28, 345);
}

void PlayerAnimations::OnUpdate() {
    if (!Weapon) return;
    // A share of the remaining way, so the motion slows as it arrives; the clamp stops a long
    // frame from overshooting the pose.
    const float step = std::clamp(engine::Time::DeltaTime() * CameraMoveSmooth, 0.0f, 1.0f);
    const engine::Vec3 pos = TweenToReloadPos ? ReloadPos : DefaultPos;
    const engine::Vec3 rot = TweenToReloadPos ? ReloadRot : DefaultRot;
    // Blended as rotations, not as angles, so the 345 does not swing the rifle through nearly a
    // full turn.
    Weapon->SetLocalRotation(
        engine::Math::Nlerp(Weapon->LocalRotation(), engine::Math::FromEuler(rot), step));
    Weapon->SetLocalPosition(glm::mix(Weapon->LocalPosition(), pos, step));
}

// Only picks the pose and sets the timer; OnUpdate does the moving. The way back starts when the
// reload time is over, so the rifle settles a little later. Without a selected rifle the time is
// 0.
void PlayerAnimations::Reload() {
    TweenToReloadPos = true;
    float reloadTime = 0;
    if (WeaponsMngr && WeaponsMngr->SelectedWeapon) reloadTime = WeaponsMngr->SelectedWeapon->ReloadTime();
    Invoke("ToNormal", reloadTime, [this] { ToNormal(); });
}

void PlayerAnimations::ToNormal() {
    TweenToReloadPos = false;
}

} // namespace game
