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

    engine::Ref<engine::GameObject> Bullet;
    engine::Ref<engine::GameObject> Model; // the bullet's child "Model"
    engine::Ref<engine::Camera> BulletCam; // start: tag "BulletCam"
    bool IsFired = false;
    float StartTime = 0; // real time
    engine::Vec3 StartPos{0, 0, 0};
    engine::Vec3 TargetPos{0, 0, 0};
    engine::Ref<PlayScreenController> PlayScreenCtrl; // scene setting
    std::int32_t State = 0; // 0 idle, 1 launch, 2 flight, 3 finished
    engine::Vec3 BulletInitialPos{0, 0, 0};
    float Distance = 0;
    float StartToTargetTime = 0;

    void OnStart() override;
    void OnUpdate() override;
    void FireBullet(engine::Vec3 startPosition, engine::Vec3 targetPosition, engine::Quat rotation);
    void Finished();
};

} // namespace game
