#include "game/gameplay/CreateBullet.h"

#include "engine/core/Log.h"
#include "game/flow/ObjectNames.h"
#include "game/gameplay/PlayScreenController.h"

#include <algorithm>

namespace game {

namespace {

constexpr float BulletBehind = 0.8f; // the launch starts this far behind the muzzle
constexpr float BulletAhead = 0.6f;  // and ends this far ahead of it, where the flight begins
constexpr float CameraHold = 0.2f;   // the flight's last seconds, in which the camera holds still
constexpr float DeactivateDelay = 0.5f;

} // namespace

void CreateBullet::OnStart() {
    if (engine::GameObject* cam = engine::FindWithTag(BulletCamTag))
        BulletCam = cam->GetComponent<engine::Camera>();
    if (!BulletCam) engine::Log::Warning("CreateBullet", "no camera tagged BulletCam");
}

void CreateBullet::FireBullet(engine::Vec3 startPosition, engine::Vec3 targetPosition,
                              engine::Quat rotation) {
    engine::Time::SetScale(0);
    if (BulletCam) BulletCam->Enabled = true;
    if (PlayScreenCtrl) PlayScreenCtrl->BulletCamActivated();
    engine::GameObject* cam = BulletCam ? BulletCam->Object() : nullptr;
    if (cam) cam->SetRotation(rotation);

    Bullet = engine::Instantiate(engine::Template(BulletTemplate));
    if (!Bullet) {
        // No bullet to follow: the sequence ends at once, so the world does not stay frozen.
        engine::Log::Error("CreateBullet", "the template Bullet2 is missing");
        Finished();
        return;
    }
    Model = Bullet->Find(ObjectNames::BulletModel);
    Bullet->SetRotation(rotation);
    Bullet->SetPosition(startPosition);
    BulletInitialPos = Bullet->TransformPoint({0, 0, -BulletBehind});
    StartPos = Bullet->TransformPoint({0, 0, BulletAhead});
    Bullet->SetPosition(BulletInitialPos);

    Distance = glm::distance(startPosition, targetPosition);
    StartToTargetTime = Distance / FlightSpeed;
    if (cam) cam->SetPosition(Bullet->TransformPoint({-0.3f, 0, -0.35f}));

    IsFired = true;
    StartTime = static_cast<float>(engine::Time::RealTime());
    TargetPos = targetPosition;
    State = 1;
}

void CreateBullet::OnUpdate() {
    if (!IsFired || !Bullet) return;
    // Real time: the world stands still around the bullet.
    const float now = static_cast<float>(engine::Time::RealTime());
    const float t = now - StartTime;
    engine::GameObject* cam = BulletCam ? BulletCam->Object() : nullptr;
    auto spin = [this] {
        if (!Model) return;
        engine::Vec3 angles = Model->LocalEulerAngles();
        angles.z += SpinPerFrame;
        Model->SetLocalEulerAngles(angles);
    };

    if (State == 1) {
        Bullet->SetPosition(BulletInitialPos +
                            (StartPos - BulletInitialPos) * std::clamp(t / LaunchTime, 0.0f, 1.0f));
        spin();
        if (cam) cam->SetPosition(Bullet->TransformPoint({-0.15f, 0, -0.35f}));
        if (t > LaunchTime) {
            State = 2;
            StartTime = now;
        }
    } else if (State == 2) {
        const float T = StartToTargetTime;
        // A flight of no length is over at once: the bullet is at the hit point.
        const float along = T > 0 ? std::clamp(t / T, 0.0f, 1.0f) : 1.0f;
        Bullet->SetPosition(StartPos + (TargetPos - StartPos) * along);
        spin();
        if (t < T - CameraHold && cam) {
            const float k = std::clamp(0.9f * t / T, 0.0f, 1.0f);
            cam->SetPosition(Bullet->TransformPoint({-0.15f + 0.21f * k, 0, -0.35f + 0.2f * k}));
        }
        if (t > T || T <= 0) {
            State = 3;
            Finished();
        }
    }
}

void CreateBullet::Finished() {
    engine::Time::SetScale(1);
    if (Model) Model->SetActive(false);
    if (PlayScreenCtrl)
        PlayScreenCtrl->Invoke("BulletCamDeactivated", DeactivateDelay,
                               &PlayScreenController::BulletCamDeactivated);
    if (Bullet) engine::Destroy(Bullet.Get());
}

} // namespace game
