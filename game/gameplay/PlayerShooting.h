// Firing the rifle: rate of fire, the clip and its icons, the reload, and the two-stage hit test (coarse
// colliders find the candidates; each candidate's animated pose, baked into its exact collider, decides
// the head and the distance). Only the nearest candidate is struck; every shot panics the street.
#pragma once

#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Engine.h"
#include "engine/geometry/Mesh.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "game/flow/Tags.h"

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

    engine::Ref<PlayScreenController> PlayScreenCtrl;   // content: the play screen
    engine::Ref<PlayerAnimations> PlayerAnimController; // content: the rifle's reload motion
    float timeBetweenBullets = 0.3f; // default, content may tune: game seconds between two shots
    float range = 100000;            // default, content may tune: world units a shot reaches
    float timer = 0;                 // state: game seconds of play since the last shot
    engine::Vec3 shootRayOrigin{0, 0, 0}, shootRayDirection{0, 0, 1}; // state: the last shot's ray, world
    engine::RaycastHit shootHit;                                      // state: the last shot's scenery hit
    std::vector<engine::RaycastHit> shootHits;                        // state: the last shot's body hits
    std::uint32_t shootableMask = 0;                      // creation: the "Shootable" layer's mask
    std::int32_t bulletCount = 0;                         // state: rounds left in the clip
    engine::Template Bullet;                              // content: one clip icon
    engine::Ref<engine::GameObject> BulletHolder;         // content: the HUD row the clip icons stand in
    std::vector<engine::Ref<engine::GameObject>> bullets; // state: the clip icons, made at creation
    engine::Ref<WeaponsManager> WeaponsMngr;              // creation: from the services object
    std::uint32_t possibleTargetMask = 0;                 // creation: the "PossibleTarget" layer's mask
    engine::Ref<SoundManager> SoundMngr;                  // creation: from the services object
    engine::Template Blood;                               // content: the blood splash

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
