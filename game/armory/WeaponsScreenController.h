// The weapons screen ("WeaponScreen"): its three panels (the bottom menu, the upgrade panel, the rifle
// list), the turning model of the rifle shown, the camera's flight to a part and back, and the way out
// to the main menu and the mission screen.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponStatHudController.h"
#include "game/armory/WeaponsManager.h"
#include "game/common/Enums.h"
#include "game/flow/ScreenManager.h"
#include "game/flow/Tags.h"

#include <string>

namespace game {

class WeaponsScreenController : public engine::Behaviour {
public:
    // Where the model templates live: ModelPathPrefix + the rifle's Name.
    static constexpr const char* ModelPathPrefix = "WeaponScreenWeapons/";
    // Seconds a camera move takes, and before a scene change.
    static constexpr float CameraMoveTime = 0.6f;
    static constexpr float LeaveDelay = 0.5f;
    // Turning: degrees per second per unit of the horizontal axis, and per pixel of drag.
    static constexpr float AxisTurnRate = 200;
    static constexpr float DragTurnRate = -30;
    // The camera's offset from a part it looks at.
    static constexpr engine::Vec3 PartViewOffset{-40, 110, -200};
    static constexpr engine::Vec3 RestPosition{0, 0, -1000};

    engine::Ref<engine::GameObject> SelectedWeapon; // state: the model shown, made at start
    engine::Ref<engine::GameObject> BottomMenuAC, UpgradeMenuAC, WeaponListAC; // content: the three panels
    engine::Template SettingsPopup, StorePopup;                                // content: the popups
    engine::Ref<engine::GameObject> Camera;                                    // content: the stage's camera
    engine::Ref<WeaponStatHudController> StatController;                       // content: the stat panel
    engine::Ref<engine::Button> BuyUpgradeBtn, BuyWeaponBtn, ChangeWeaponBtn;  // content: the panels' buttons
    float weaponTargetAngle = 0;             // state: degrees about the vertical axis the model turns to
    engine::Ref<ScreenManager> ScreenMngr;   // start: from the services object
    engine::Ref<WeaponsManager> WeaponsMngr; // start: from the services object
    engine::Vec3 TargetPos = RestPosition;   // state: world units, where the camera moves to
    engine::Vec3 TargetRot{25, 0, 0};        // state: degrees, the camera's angles at a part
    bool IsThereCameraTarget = false;        // state: the camera looks at a part, not at rest
    double CamTargetTime = 0;                // state: game seconds when the current camera move began
    engine::Vec3 StartPos{0, 0, 0};          // state: world units, where the current camera move began
    engine::Quat StartRot = engine::Math::Identity(); // state: the camera's rotation when the move began
    // content: the stage the models stand on (their parent); the scene places and scales it.
    engine::Ref<engine::GameObject> WeaponHolder;

    void OnStart() override;
    void OnUpdate() override;

    void OpenUpgradeScreen();
    void OpenWeaponBuyScreen();
    void OpenSettingsPopup();
    void OpenStorePopup();
    void GoToMissionScreen();
    void BackClicked();

    // Replaces the model with the rifle of that name's, keeping its turn, and shows its stats.
    void UpdateWeaponObj(const std::string& name);
    // Flies the camera to the model's part (see PartPosition), looking down at it.
    void SetCameraTarget(Enums::Upgrade part);
    // Flies the camera back to its rest pose.
    void RemoveCameraTarget();

    // Where a part of the model is in the world: the part object's position, or, for a part whose
    // pivot is the model's (the procedural models keep every part on the grip's origin), the centre
    // of its geometry. The model's own position when it has no such part.
    engine::Vec3 PartPosition(Enums::Upgrade part) const;

private:
    // Loads the scene LeaveDelay seconds of game time from now.
    engine::Routine LoadAfter(const char* scene, bool interstitial = false);
    void ShowPanels(bool bottom, bool upgrade, bool list);
};

} // namespace game
