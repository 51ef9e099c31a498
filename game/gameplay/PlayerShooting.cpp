#include "game/gameplay/PlayerShooting.h"

#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponsManager.h"
#include "game/flow/Tags.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/CreateBullet.h"
#include "game/gameplay/PlayScreenController.h"
#include "game/gameplay/PlayerLook.h"
#include "game/gameplay/TargetScript.h"
#include "game/settings/SettingsManager.h"
#include "game/settings/SoundManager.h"

#include <algorithm>

namespace game {

namespace {

const engine::Vec4 LoadedColour{1, 1, 1, 1};
const engine::Vec4 SpentColour{0, 0, 0, 0.3f};

constexpr float FirstCartridgeDelay = 0.3f; // game time from an empty clip to the first cartridge back
constexpr float ZoomBackDelay = 0.1f;       // game time from the end of a reload to the scope's return
constexpr float BulletCamDecreaseDelay = 0.1f;

// Calls `op` on every active object with the tag, in creation order, without building a list: the
// panic runs at every shot. Indexed, since an operation may create objects.
template <class F>
void ForEachTagged(std::string_view tag, F&& op) {
    const auto& objects = engine::Engine::Current().Objects();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        engine::GameObject* o = objects[i].get();
        if (o->IsDestroying() || !o->ActiveInHierarchy() || o->Tag != tag) continue;
        op(*o);
    }
}

} // namespace

HitData::HitData(Citizen* body, bool isBack, float distance, bool isHeadShot)
    : IsBack(isBack), IsHeadShot(isHeadShot), Cit(body), Distance(distance) {}

// --- The exact collider ----------------------------------------------------------------------------

void MeshColliderUpdate::OnCreate() {
    meshRenderer = Object()->GetComponent<engine::SkinnedMeshRenderer>();
    collider = Object()->GetComponent<engine::MeshCollider>();
    mesh_ = std::make_shared<engine::Mesh>();
}

void MeshColliderUpdate::UpdateCollider() {
    // Parts added after this updater was created are found at the first shot.
    if (!collider) collider = Object()->GetComponent<engine::MeshCollider>();
    if (!meshRenderer) meshRenderer = Object()->GetComponent<engine::SkinnedMeshRenderer>();
    if (!collider) {
        engine::Log::Warning("PlayerShooting", "MeshColliderUpdate: no mesh collider on " + Object()->Path());
        return;
    }
    if (!mesh_) mesh_ = std::make_shared<engine::Mesh>();
    // The same buffer every time: the bake overwrites it in place, and handing it over again (after none)
    // tells the collision world to take the new pose.
    if (BakePose)
        BakePose(*mesh_);
    else if (meshRenderer)
        meshRenderer->BakeMesh(*mesh_);
    else
        return;
    collider->SetMesh(nullptr);
    collider->SetMesh(mesh_);
}

// --- Firing ----------------------------------------------------------------------------------------

void PlayerShooting::OnCreate() {
    shootableMask = engine::Layers::GetMask("Shootable");
    possibleTargetMask = engine::Layers::GetMask("PossibleTarget");
}

void PlayerShooting::OnStart() {
    if (engine::GameObject* services = engine::FindWithTag(ServicesTag)) {
        SoundMngr = services->GetComponent<SoundManager>();
        WeaponsMngr = services->GetComponent<WeaponsManager>();
    }
    if (!WeaponsMngr) WeaponsMngr = WeaponsManager::Instance;
    std::int32_t clip = 0;
    if (WeaponsMngr && WeaponsMngr->SelectedWeapon)
        clip = WeaponsMngr->SelectedWeapon->ClipSize();
    else
        engine::Log::Warning("PlayerShooting", "no selected rifle, the clip is empty");
    bullets.clear();
    for (std::int32_t i = 0; i < clip; ++i)
        bullets.emplace_back(engine::Instantiate(Bullet, BulletHolder.Get()));
    SetBulletCount(static_cast<std::int32_t>(bullets.size()));
}

void PlayerShooting::OnUpdate() {
    if (PlayScreenCtrl && PlayScreenCtrl->IsGameStarted) timer += engine::Time::DeltaTime();
}

void PlayerShooting::SetBulletCount(std::int32_t n) {
    const auto icons = static_cast<std::int32_t>(bullets.size());
    bulletCount = std::clamp(n, 0, icons);
    for (std::int32_t i = 0; i < icons; ++i) {
        engine::GameObject* icon = bullets[static_cast<std::size_t>(i)].Get();
        if (!icon) continue;
        if (auto* image = icon->GetComponentInChildren<engine::Image>(true))
            image->Color = i < bulletCount ? LoadedColour : SpentColour;
    }
    if (bulletCount != 0) return;

    // The clip is empty: the reload starts.
    if (PlayScreenCtrl) {
        PlayScreenCtrl->IsReloading = true;
        PlayScreenCtrl->UpdateZoom();
    }
    if (PlayerAnimController) PlayerAnimController->Reload();
    float rate = 0;
    if (WeaponsMngr && WeaponsMngr->SelectedWeapon && WeaponsMngr->SelectedWeapon->ClipSize() != 0)
        rate = WeaponsMngr->SelectedWeapon->ReloadTime() /
               static_cast<float>(WeaponsMngr->SelectedWeapon->ClipSize());
    InvokeRepeating("AddBullet", FirstCartridgeDelay, rate, [this] { AddBullet(); });
}

void PlayerShooting::DecreaseBullet() {
    SetBulletCount(BulletCount() - 1);
}

void PlayerShooting::AddBullet() {
    const std::int32_t before = BulletCount();
    SetBulletCount(before + 1);
    // One tick after the last cartridge shows, the reload is over.
    if (before != static_cast<std::int32_t>(bullets.size())) return;
    CancelInvoke("AddBullet");
    if (PlayScreenCtrl) {
        PlayScreenCtrl->IsReloading = false;
        PlayScreenCtrl->Invoke("UpdateZoom", ZoomBackDelay, &PlayScreenController::UpdateZoom);
    }
}

bool PlayerShooting::Shoot() {
    if (timer < timeBetweenBullets || bulletCount < 1) return false;
    if (PlayScreenCtrl && PlayScreenCtrl->IsReloading) return false;

    if (SoundMngr && SoundMngr->Shoot) SoundMngr->Shoot->Play();
    timer = 0;
    hitData_.clear();

    engine::GameObject* self = Object();
    shootRayOrigin = self->Position();
    shootRayDirection = self->Forward();

    engine::Physics::RaycastAll(shootRayOrigin, shootRayDirection, shootHits, range, possibleTargetMask);
    for (std::size_t i = 0; i < shootHits.size(); ++i) {
        shootHit = shootHits[i];
        engine::Collider* col = shootHit.Collider.Get();
        engine::GameObject* body = shootHit.Object.Get();
        if (!col || !body || (body->Tag != CitizenTag && body->Tag != TargetTag)) continue;

        auto* exact = body->GetComponentInChildren<engine::MeshCollider>(true);
        auto* updater = body->GetComponentInChildren<MeshColliderUpdate>(true);
        auto* citizen = body->GetComponent<Citizen>();
        if (!exact || !updater) {
            engine::Log::Warning("PlayerShooting", "" + body->Path() + " has no exact collider");
            continue;
        }

        // Only this body's exact mesh is live, and only for this one test.
        col->Enabled = false;
        exact->Enabled = true;
        updater->SetEnabled(true);
        updater->UpdateCollider();

        const engine::Vec3 a = body->InverseTransformPoint(shootHit.Point);
        // The nearest thing on "Shootable" must be this body's own mesh: a wall or a prop in front of it
        // takes the bullet.
        if (engine::Physics::Raycast(shootRayOrigin, shootRayDirection, shootHit, range, shootableMask) &&
            shootHit.Collider == exact) {
            const engine::Vec3 b = body->InverseTransformPoint(shootHit.Point);
            HitData& hit = hitData_.emplace_back(citizen, a.z<0, shootHit.Distance, b.y> HeadHeight);
            hit.Point = shootHit.Point;
            if (SettingsManager::IS_BLOOD_ACTIVE && Blood.IsSet()) {
                if (engine::GameObject* blood = engine::Instantiate(Blood, body)) {
                    blood->SetLocalPosition(b);
                    blood->SetLocalRotation(
                        engine::Math::FromEuler(body->InverseTransformPoint(shootHit.Normal)));
                }
            }
        }

        col->Enabled = true;
        exact->Enabled = false;
        updater->SetEnabled(false);
    }

    bool bulletCam = false;
    if (!hitData_.empty()) {
        // Nearest first; equal distances keep their order (an insertion sort: a handful of entries, and
        // no buffer to allocate).
        for (std::size_t i = 1; i < hitData_.size(); ++i)
            for (std::size_t j = i; j > 0 && hitData_[j].Distance < hitData_[j - 1].Distance; --j)
                std::swap(hitData_[j], hitData_[j - 1]);
        const HitData& struck = hitData_.front();
        if (Citizen* citizen = struck.Cit.Get()) citizen->Hit(struck.IsBack, struck.IsHeadShot);

        // The bullet camera follows only the shot that settles the success: none after a failure.
        if (PlayScreenCtrl && !PlayScreenCtrl->IsThereAnyTargetAlive() && PlayScreenCtrl->ClaimSuccess()) {
            engine::GameObject* script = engine::FindWithTag(BulletScriptTag);
            if (CreateBullet* bullet = script ? script->GetComponent<CreateBullet>() : nullptr) {
                bullet->FireBullet(self->Position(), struck.Point, self->Rotation());
                bulletCam = true;
            } else {
                engine::Log::Warning("PlayerShooting", "no CreateBullet on an object tagged BulletScript");
            }
        }
    }

    // Every shot panics the street.
    ForEachTagged(CitizenTag, [](engine::GameObject& o) {
        if (auto* citizen = o.GetComponent<Citizen>()) citizen->RunForestRun();
    });
    ForEachTagged(TargetDataTag, [](engine::GameObject& o) {
        if (auto* script = o.GetComponent<TargetScript>()) script->Escape();
    });

    // Under the bullet camera game time stands still, so the cartridge goes once the world resumes.
    Invoke("DecreaseBullet", bulletCam ? BulletCamDecreaseDelay : 0.0f, [this] { DecreaseBullet(); });
    return true;
}

} // namespace game
