/*
 * Runs the rifle screen by switching panels, turning the displayed model, flying the camera and
 * leaving for other scenes. OnStart takes both managers from the services object, and the methods
 * below skip their work when a reference is empty. The open and back handlers write ActiveScreen
 * on the shared ScreenManager; BackClicked branches on it, and OnUpdate reads it to hold the model
 * straight during upgrades. Camera moves are split in two: SetCameraTarget and RemoveCameraTarget
 * record a start pose, a goal and a start time, and OnUpdate works out the pose from them.
 */
#include "game/armory/WeaponsScreenController.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Render.h"
#include "game/flow/MenuAds.h"
#include "game/flow/SceneNames.h"

#include <algorithm>
#include <string>

namespace game {

using namespace engine;

namespace {

// Calls SetActive only when the state would change; an empty reference is skipped.
void Show(const Ref<GameObject>& o, bool shown) {
    if (GameObject* g = o.Get(); g && g->ActiveSelf() != shown) g->SetActive(shown);
}
void Show(const Ref<Button>& b, bool shown) {
    if (Button* button = b.Get()) Show(Ref<GameObject>(button->Object()), shown);
}

} // namespace

void WeaponsScreenController::ShowPanels(bool bottom, bool upgrade, bool list) {
    Show(BottomMenuAC, bottom);
    Show(UpgradeMenuAC, upgrade);
    Show(WeaponListAC, list);
}

void WeaponsScreenController::OnStart() {
    // Turning, camera flight and the wait in LoadAfter run on game time, so a scale left at 0 by
    // an earlier scene would freeze them.
    Time::SetScale(1);
    if (GameObject* services = FindWithTag(ServicesTag)) {
        ScreenMngr = services->GetComponent<ScreenManager>();
        WeaponsMngr = services->GetComponent<WeaponsManager>();
    }
    if (ScreenManager* s = ScreenMngr.Get()) s->ActiveScreen = Enums::Screen::Weapon;
    if (WeaponsManager* m = WeaponsMngr.Get(); m && m->SelectedWeapon)
        SelectedWeapon = Instantiate(ModelPathPrefix + m->SelectedWeapon->Name, WeaponHolder.Get());
    else
        Log::Warning("WeaponsScreenController", "The weapons screen has no selected rifle to show");
    ShowPanels(true, false, false);
    if (GameObject* cam = Camera.Get()) {
        // CamTargetTime is untouched here, so at its initial 0 the first update goes by game time
        // alone: from 0.6 seconds on, the camera is at RestPosition at once.
        StartPos = cam->Position();
        StartRot = cam->Rotation();
    }
}

void WeaponsScreenController::OnUpdate() {
    const float dt = Time::DeltaTime();
    const InputState& input = Input();
    // Holding the axis at 1 for half a second adds 100 degrees.
    weaponTargetAngle += input.GetAxisRaw("Horizontal") * AxisTurnRate * dt;
    if (input.TouchCount() > 0 && input.GetTouch(0).Phase == TouchPhase::Moved)
        weaponTargetAngle += input.GetTouch(0).DeltaPosition.x * DragTurnRate * dt;
    // Must follow the input above, whose turn it discards. The angle is still 0 when the panel
    // closes, so the model does not spring back to an older turn.
    if (const ScreenManager* s = ScreenMngr.Get(); s && s->ActiveScreen == Enums::Screen::WeaponUpgrade)
        weaponTargetAngle = 0;
    if (GameObject* model = SelectedWeapon.Get()) {
        const Quat target = Math::AngleAxis(weaponTargetAngle, Math::Up());
        // Covers a share of the remaining turn, 6% for a 0.02 second frame. The cap at 1 prevents
        // overshoot once a frame exceeds a third of a second.
        model->SetLocalRotation(Math::Nlerp(model->LocalRotation(), target, std::min(1.0f, dt * 3)));
    }
    if (GameObject* cam = Camera.Get()) {
        // At 0.3 seconds into a move t is 0.5; after 0.6 it stays 1, so the goal pose is rewritten
        // every frame and overrides other changes to the camera.
        const float t =
            Math::Clamp01(static_cast<float>((Time::GameTime() - CamTargetTime) / CameraMoveTime));
        const Quat to = IsThereCameraTarget ? Math::FromEuler(TargetRot) : Math::Identity();
        cam->SetRotation(Math::Nlerp(StartRot, to, t));
        cam->SetPosition(StartPos + (TargetPos - StartPos) * t);
    }
}

void WeaponsScreenController::OpenUpgradeScreen() {
    ShowPanels(false, true, false);
    if (ScreenManager* s = ScreenMngr.Get()) s->ActiveScreen = Enums::Screen::WeaponUpgrade;
    MenuAds::RequestInterstitial();
}

void WeaponsScreenController::OpenWeaponBuyScreen() {
    ShowPanels(false, false, true);
    if (ScreenManager* s = ScreenMngr.Get()) s->ActiveScreen = Enums::Screen::WeaponBuy;
    MenuAds::RequestInterstitial();
}

void WeaponsScreenController::OpenSettingsPopup() {
    Instantiate(SettingsPopup);
}

void WeaponsScreenController::OpenStorePopup() {
    Instantiate(StorePopup);
}

void WeaponsScreenController::GoToMissionScreen() {
    // LoadAfter counts game seconds, so time has to be running for the scene change to come.
    Time::SetScale(1);
    Show(BottomMenuAC, false);
    StartRoutine(LoadAfter(SceneNames::MissionScreen, true));
}

void WeaponsScreenController::BackClicked() {
    ScreenManager* s = ScreenMngr.Get();
    if (!s) return;
    switch (s->ActiveScreen) {
    case Enums::Screen::WeaponBuy:
        ShowPanels(true, false, false);
        if (WeaponStatHudController* stats = StatController.Get()) stats->ResetWeaponData();
        s->ActiveScreen = Enums::Screen::Weapon;
        Show(BuyWeaponBtn, false);
        Show(ChangeWeaponBtn, false);
        // Puts the manager's selected rifle back on the stage, whatever model UpdateWeaponObj
        // showed last.
        if (WeaponsManager* m = WeaponsMngr.Get(); m && m->SelectedWeapon) UpdateWeaponObj(m->SelectedWeapon->Name);
        break;
    case Enums::Screen::WeaponUpgrade:
        ShowPanels(true, false, false);
        if (WeaponStatHudController* stats = StatController.Get()) stats->ResetWeaponData();
        s->ActiveScreen = Enums::Screen::Weapon;
        Show(BuyUpgradeBtn, false);
        RemoveCameraTarget();
        break;
    case Enums::Screen::Weapon:
        Show(BottomMenuAC, false);
        StartRoutine(LoadAfter(SceneNames::MainMenu));
        break;
    default:
        break;
    }
}

// Only the pointer is kept across the wait, so the scene name must outlive it, as a string
// constant does.
Routine WeaponsScreenController::LoadAfter(const char* scene, bool interstitial) {
    co_await WaitSeconds(LeaveDelay);
    Scenes::Load(scene);
    // Asked as the scene changes, the ad shows on arrival.
    if (interstitial) MenuAds::RequestInterstitial();
}

void WeaponsScreenController::UpdateWeaponObj(const std::string& name) {
    Quat turn = Math::Identity();
    if (GameObject* old = SelectedWeapon.Get()) {
        // Read before the old model is destroyed; weaponTargetAngle is kept too, so a turn in
        // progress carries on with the new model.
        turn = old->LocalRotation();
        Destroy(old);
    }
    GameObject* model = Instantiate(ModelPathPrefix + name, WeaponHolder.Get());
    SelectedWeapon = model;
    if (model) model->SetLocalRotation(turn);
    if (WeaponStatHudController* stats = StatController.Get()) stats->UpdateWeaponData(name);
}

Vec3 WeaponsScreenController::PartPosition(Enums::Upgrade part) const {
    const GameObject* model = SelectedWeapon.Get();
    if (!model) return {0, 0, 0};
    const GameObject* child = model->Find(std::string(Enums::Name(part)));
    if (!child) return model->Position();
    const auto* r = child->GetComponent<MeshRenderer>();
    // A non-zero local position means the part has a pivot of its own. Without mesh positions
    // there are no bounds to centre on, so the pivot serves there too.
    if (child->LocalPosition() != Vec3(0, 0, 0) || !r || !r->MeshData || r->MeshData->Positions.empty())
        return child->Position();
    // Bounds are in the part's own space: corners (0,0,10) and (2,4,30) give (1,2,20), which is
    // then taken to world space.
    return child->TransformPoint((r->MeshData->BoundsMin() + r->MeshData->BoundsMax()) * 0.5f);
}

void WeaponsScreenController::SetCameraTarget(Enums::Upgrade part) {
    if (GameObject* cam = Camera.Get()) {
        // Starting from the current pose lets a new target interrupt a flight without a jump.
        StartPos = cam->Position();
        StartRot = cam->Rotation();
    }
    TargetPos = PartPosition(part) + PartViewOffset;
    IsThereCameraTarget = true;
    CamTargetTime = Time::GameTime();
}

void WeaponsScreenController::RemoveCameraTarget() {
    if (GameObject* cam = Camera.Get()) {
        StartPos = cam->Position();
        StartRot = cam->Rotation();
    }
    // With the flag off, OnUpdate turns the camera to the identity rotation and ignores TargetRot.
    IsThereCameraTarget = false;
    TargetPos = RestPosition;
    CamTargetTime = Time::GameTime();
}

} // namespace game
