// The mission's course in the play scene: the briefing freeze, play, pause and resume, the scope's zoom,
// the hand-over to the bullet camera and back, success when the last target dies, failure when a target
// escapes, dies at the wrong moment or a civilian dies; the rewards, the save, and the way back to the
// menus or into a replay. SuccessHud and FailHud fill the two end panels; BeforeGameInfoHud the briefing.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "engine/ui/Widgets.h"
#include "game/common/Enums.h"
#include "game/flow/AdGate.h"
#include "game/flow/Tags.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class CoinManager;
class EnergyManager;
class LanguageManager;
class LevelsManager;
class PlayerLook;
class PlayerShooting;
class SoundManager;
class WeaponsManager;

class SuccessHud : public engine::Behaviour {
public:
    engine::Ref<engine::Text> SuccessMessage;     // content: the mission's success message
    engine::Ref<engine::Text> RewardText;         // content: the coin reward, in coins
    engine::Ref<engine::Text> HeadShotRewardText; // content: the head-shot bonus, in coins
    engine::Ref<engine::Text> TotalRewardText;    // content: reward plus bonus, in coins
    engine::Ref<LevelsManager> LevelsMngr;        // creation: from the services object
    std::int32_t reward = 0;                      // coins; fixed at creation: the first or the replay reward
    std::int32_t headshot = 0;                    // coins; 0 until a head shot, then 25

    void OnCreate() override;
    void UpdateText();
    void UpdateHeadshot(std::int32_t point);
    // Held at the ends of int, as every sum paid to the wallet.
    std::int32_t GetTotalReward() const;

private:
    engine::ScopedConnection language_;
};

class FailHud : public engine::Behaviour {
public:
    engine::Ref<engine::Text> FailMessage;    // content: the mission's fail message
    engine::Ref<engine::Text> FailReasonText; // content: the localised reason, written by the play screen
    engine::Ref<LevelsManager> LevelsMngr;    // creation: from the services object

    void OnCreate() override;
    void UpdateText();

private:
    engine::ScopedConnection language_;
};

// The briefing on the info panel: the active mission's name, description and goal, in the language.
class BeforeGameInfoHud : public engine::Behaviour {
public:
    engine::Ref<engine::Text> SumText;         // content: the mission's goal
    engine::Ref<engine::Text> DescriptionText; // content: the mission's description
    engine::Ref<engine::Text> MainHeader;      // content: the mission's name
    engine::Ref<LevelsManager> LevelsMngr;     // start: from the services object

    void OnStart() override;
    void UpdateText();

private:
    engine::ScopedConnection language_;
};

// Spins its object at 100 degrees a second of game time about the vertical axis.
class Rotate : public engine::Behaviour {
public:
    void OnStart() override;
    void OnUpdate() override;

private:
    engine::Vec3 angles_{0, 0, 0};
};

class PlayScreenController : public AdGate {
public:
    static constexpr float BriefingRunTime = 2.5f; // game time the world runs behind the info panel
    static constexpr float PanelDelay = 3;         // game time from an outcome to its panel
    static constexpr std::int32_t HeadShotBonus = 25;
    static constexpr std::int32_t WinDiamonds = 10;

    // "content" fields are set by the scene builder; "creation" and "start" ones are found then (by tag or
    // on the services object); "state" ones the screen keeps itself as the mission goes.
    engine::Ref<engine::GameObject> SucceedPanel;        // content: the success panel (SuccessHud)
    engine::Ref<engine::GameObject> FailedPanel;         // content: the failure panel (FailHud)
    engine::Ref<engine::GameObject> InfoPanel;           // content: the briefing and pause panel
    engine::Ref<engine::GameObject> BackBtn;             // content: the pause panel's way out
    engine::Ref<engine::GameObject> Fade;                // content: the dark veil while play is stopped
    engine::Ref<engine::GameObject> ZoomImage;           // content: the scope overlay shown while zoomed
    engine::Ref<engine::GameObject> BulletBaseContainer; // content: fire, pause and the rounds left
    engine::Ref<engine::GameObject> InfoButton;          // content: reopens the briefing during play
    bool IsGameStarted = false;                          // state: play runs (not briefing, pause or an end)
    bool IsReloading = false;                            // state: between ReloadStarted and ReloadFinished
    engine::Template EnergyBuyPopup;                     // content: opened by a replay at 0 energy
    engine::Ref<engine::Slider> ZoomSlider;   // content: the zoom, 1 (none) to 5.5; calls UpdateZoom
    engine::Ref<EnergyManager> EnergyMngr;    // start: from the services object
    engine::Ref<CoinManager> CoinMngr;        // start: from the services object
    engine::Ref<LevelsManager> LevelMngr;     // start: from the services object
    engine::Ref<engine::Camera> MainCam;      // start: tag MainCameraTag
    engine::Ref<engine::Camera> ZoomCam;      // start: tag ZoomCamTag
    engine::Ref<engine::Camera> TargetCam;    // start: tag TargetCamTag
    float targetZoom = 60;                    // state: degrees of field of view ZoomCam eases towards
    engine::Ref<PlayerShooting> PlyrShooting; // start: on tag WeaponBarrelTag
    engine::Ref<engine::GameObject> Player;   // creation: tag PlayerTag, the rifle rig
    engine::Ref<WeaponsManager> WeaponsMngr;  // creation: from the services object
    engine::Ref<engine::Camera> BulletCam;    // start: tag BulletCamTag
    bool BulletCamActive = false;             // state: between BulletCamActivated and BulletCamDeactivated
    engine::Ref<PlayerLook> PlyrLook;         // creation: on Player
    std::vector<engine::Ref<engine::GameObject>>
        Targets;                         // state: the targets, as IsThereAnyTargetAlive last saw
    engine::Ref<SoundManager> SoundMngr; // creation: from the services object
    engine::Ref<engine::Text> InfoPanelPlayButtonText; // content: "Play", then "Resume" once paused
    bool DelayFade = false;                            // state: the veil waits for a panel to show
    engine::Ref<engine::GameObject> target;        // state: every frame, the first object tagged TargetTag
    engine::Ref<engine::GameObject> TargetCitizen; // state: every frame, the object tagged StartposTag

    // The outcome settled so far: the first failure, or the success of a shot that left no living target
    // and did not itself fail. Later failures and kills change nothing.
    enum class Outcome { None, Won, Failed };
    Outcome Settled() const { return outcome_; }
    std::optional<Enums::GameOverType> FailReason() const { return failReason_; }

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    // The game's own ads wait while the bullet camera runs.
    bool HoldsAds() const override { return BulletCamActive; }

    // Controls.
    void StartGame();
    void PauseMenu();
    void AttemptShoot();
    void RestartMissions();
    void GoToMissionsScreen();
    void GoToWeaponsScreen();

    void FailedMission(Enums::GameOverType type);
    bool IsThereAnyTargetAlive();
    void SucceedMission();
    void UpdateZoom();
    void BulletCamActivated();
    void BulletCamDeactivated();
    void SetTimeScaleToZero();
    void ReloadStarted();
    void ReloadFinished();

    // Called by PlayerShooting when its shot killed the last living target: true when that settles the
    // success (no failure came first, the kill itself did not fail), so that the bullet camera may run.
    bool ClaimSuccess();

    // The active language's word for `key`; the key itself (and one warning per key) when it lacks it.
    std::string Localised(std::string_view key);

private:
    engine::Routine FailPanel(float time);
    engine::Routine SuccessPanel(float time);
    Outcome outcome_ = Outcome::None;
    std::optional<Enums::GameOverType> failReason_;
    bool paid_ = false;                     // SucceedMission has paid this mission's win
    bool leaving_ = false;                  // a way out (restart, either screen) has been taken
    std::vector<std::string> missingWords_; // words already warned about
};

} // namespace game
