// The bullet camera: the world frozen while the bullet of the last target's killing shot creeps out of
// the muzzle (2 s of real time) and flies to the hit point at 10 units a second, a camera beside it.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "game/flow/Tags.h"

#include <cstdint>

namespace game {

class PlayScreenController;

inline constexpr const char* BulletTemplate = "Bullet2";

class CreateBullet : public engine::Behaviour {
public:
    static constexpr float LaunchTime = 2;     // seconds of real time
    static constexpr float FlightSpeed = 10;   // units a second of real time
    static constexpr float SpinPerFrame = 2;   // degrees about the model's forward axis

    engine::Ref<engine::GameObject> Bullet; // state: the bullet made from its template when one is fired
    engine::Ref<engine::GameObject> Model;  // state: the bullet's child ObjectNames::BulletModel
    engine::Ref<engine::Camera> BulletCam;  // start: tag BulletCamTag
    bool IsFired = false;                   // state: a bullet flies
    float StartTime = 0;                    // state: real seconds when the current phase began
    engine::Vec3 StartPos{0, 0, 0};         // state: world units, where the flight begins
    engine::Vec3 TargetPos{0, 0, 0};        // state: world units, the hit point it flies to
    engine::Ref<PlayScreenController> PlayScreenCtrl; // content: the play screen it reports to
    std::int32_t State = 0;                           // state: 0 idle, 1 launch, 2 flight, 3 finished
    engine::Vec3 BulletInitialPos{0, 0, 0};           // state: world units, where the launch begins
    float Distance = 0;                               // state: world units from StartPos to TargetPos
    float StartToTargetTime = 0;                      // state: real seconds the flight takes

    void OnStart() override;
    void OnUpdate() override;
    void FireBullet(engine::Vec3 startPosition, engine::Vec3 targetPosition, engine::Quat rotation);
    void Finished();
};

} // namespace game
