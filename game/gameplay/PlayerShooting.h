// Firing the rifle: rate of fire, the clip and its icons, the reload, and the two-stage hit test (coarse
// colliders find the candidates; each candidate's animated pose, baked into its exact collider, decides
// the head and the distance). Only the nearest candidate is struck; every shot panics the street.
#pragma once

#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Engine.h"
#include "engine/geometry/Mesh.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace game {

class Citizen;
class PlayScreenController;
class PlayerAnimations;
class WeaponsManager;
class SoundManager;

inline constexpr const char* BulletScriptTag = "BulletScript";

// One candidate of a shot.
struct HitData {
    bool IsBack = false;
    bool IsHeadShot = false;
    engine::Ref<Citizen> Cit;
    float Distance = 0; // from the muzzle to the exact hit
    engine::Vec3 Point{0, 0, 0}; // the exact hit, in the world: where the bullet camera flies
    HitData() = default;
    HitData(Citizen* body, bool isBack, float distance, bool isHeadShot);
};

// On the object of a body that holds its exact collider: bakes the body's pose into it for a hit test.
class MeshColliderUpdate : public engine::Behaviour {
public:
    engine::Ref<engine::SkinnedMeshRenderer> meshRenderer; // creation: on this object (may be none)
    engine::Ref<engine::MeshCollider> collider;            // creation: on this object
    // What bakes the body's pose in its own frame (set by the body's template); when none, meshRenderer
    // bakes its own.
    std::function<void(engine::Mesh&)> BakePose;
    // Bakes the current pose into the collider's mesh, none first so the world rebuilds it. The body's
    // bake buffers are reused: no mesh is left behind per shot.
    void UpdateCollider();
    void OnCreate() override;

private:
    std::shared_ptr<engine::Mesh> mesh_; // the bake's buffer, fed to the collider again at every shot
};

class PlayerShooting : public engine::Behaviour {
public:
    static constexpr float HeadHeight = 1.65f; // exact hits above this, in the body's frame, are head shots

    engine::Ref<PlayScreenController> PlayScreenCtrl;   // scene setting
    engine::Ref<PlayerAnimations> PlayerAnimController; // scene setting
    float timeBetweenBullets = 0.3f;
    float range = 100000;
    float timer = 0;
    engine::Vec3 shootRayOrigin{0, 0, 0}, shootRayDirection{0, 0, 1}; // shootRay
    engine::RaycastHit shootHit;
    std::vector<engine::RaycastHit> shootHits;
    std::uint32_t shootableMask = 0;
    std::int32_t bulletCount = 0;
    engine::Template Bullet; // scene setting: one clip icon
    engine::Ref<engine::GameObject> BulletHolder;
    std::vector<engine::Ref<engine::GameObject>> bullets;
    engine::Ref<WeaponsManager> WeaponsMngr;
    std::uint32_t possibleTargetMask = 0;
    engine::Ref<SoundManager> SoundMngr;
    engine::Template Blood; // scene setting: the blood splash

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;

    // Fires once when the timer, the clip and the reload allow it; true when it fired.
    bool Shoot();
    std::int32_t BulletCount() const { return bulletCount; }
    void SetBulletCount(std::int32_t n);
    void DecreaseBullet();
    void AddBullet();
    // The candidates of the last shot that fired, nearest first (the first was struck); reused storage.
    const std::vector<HitData>& LastHits() const { return hitData_; }

private:
    std::vector<HitData> hitData_; // reused from shot to shot
};

} // namespace game
