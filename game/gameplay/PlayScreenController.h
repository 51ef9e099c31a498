// The mission's course in the play scene: the briefing freeze, play, pause and resume, the scope's zoom,
// the hand-over to the bullet camera and back, success when the last target dies, failure when a target
// escapes, dies at the wrong moment or a civilian dies; the rewards, the save, and the way back to the
// menus or into a replay. SuccessHud and FailHud fill the two end panels; BeforeGameInfoHud the briefing.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "engine/ui/Widgets.h"
#include "game/common/Enums.h"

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

inline constexpr const char* PlayScreenControllerTag = "PlayScreenController";
inline constexpr const char* MainCameraTag = "MainCamera";
inline constexpr const char* ZoomCamTag = "ZoomCam";
inline constexpr const char* TargetCamTag = "TargetCam";

class SuccessHud : public engine::Behaviour {
public:
    engine::Ref<engine::Text> SuccessMessage;
    engine::Ref<engine::Text> RewardText;
    engine::Ref<engine::Text> HeadShotRewardText;
    engine::Ref<engine::Text> TotalRewardText;
    engine::Ref<LevelsManager> LevelsMngr;
    std::int32_t reward = 0;   // fixed at creation: the first or the replay reward
    std::int32_t headshot = 0; // 0 until a head shot, then 25

    void OnCreate() override;
    void OnDestroy() override;
    void UpdateText();
    void UpdateHeadshot(std::int32_t point);
    // Held at the ends of int, as every sum paid to the wallet.
    std::int32_t GetTotalReward() const;

private:
    engine::EventToken languageToken_ = 0;
    engine::Ref<LanguageManager> languages_; // the one subscribed to
};

class FailHud : public engine::Behaviour {
public:
    engine::Ref<engine::Text> FailMessage;
    engine::Ref<engine::Text> FailReasonText;
    engine::Ref<LevelsManager> LevelsMngr;

    void OnCreate() override;
    void OnDestroy() override;
    void UpdateText();

private:
    engine::EventToken languageToken_ = 0;
    engine::Ref<LanguageManager> languages_;
};

// The briefing on the info panel: the active mission's name, description and goal, in the language.
class BeforeGameInfoHud : public engine::Behaviour {
public:
    engine::Ref<engine::Text> SumText;
    engine::Ref<engine::Text> DescriptionText;
    engine::Ref<engine::Text> MainHeader;
    engine::Ref<LevelsManager> LevelsMngr;

    void OnStart() override;
    void OnDestroy() override;
    void UpdateText();

private:
    engine::EventToken languageToken_ = 0;
    engine::Ref<LanguageManager> languages_;
};

// Spins its object at 100 degrees a second of game time about the vertical axis.
class Rotate : public engine::Behaviour {
public:
    void OnStart() override;
    void OnUpdate() override;

private:
    engine::Vec3 angles_{0, 0, 0};
};

class PlayScreenController : public engine::Behaviour {
public:
    static constexpr float BriefingRunTime = 2.5f; // game time the world runs behind the info panel
    static constexpr float PanelDelay = 3;         // game time from an outcome to its panel
    static constexpr std::int32_t HeadShotBonus = 25;
    static constexpr std::int32_t WinDiamonds = 10;

    engine::Ref<engine::GameObject> SucceedPanel;
    engine::Ref<engine::GameObject> FailedPanel;
    engine::Ref<engine::GameObject> InfoPanel;
    engine::Ref<engine::GameObject> BackBtn;
    engine::Ref<engine::GameObject> Fade;
    engine::Ref<engine::GameObject> ZoomImage;
    engine::Ref<engine::GameObject> BulletBaseContainer;
    engine::Ref<engine::GameObject> InfoButton;
    bool IsGameStarted = false;
    bool IsReloading = false;
    engine::Template EnergyBuyPopup;
    engine::Ref<engine::Slider> ZoomSlider;
    engine::Ref<EnergyManager> EnergyMngr;
    engine::Ref<CoinManager> CoinMngr;
    engine::Ref<LevelsManager> LevelMngr;
    engine::Ref<engine::Camera> MainCam;
    engine::Ref<engine::Camera> ZoomCam;
    engine::Ref<engine::Camera> TargetCam;
    float targetZoom = 60;
    engine::Ref<PlayerShooting> PlyrShooting;
    engine::Ref<engine::GameObject> Player;
    engine::Ref<WeaponsManager> WeaponsMngr;
    engine::Ref<engine::Camera> BulletCam;
    bool BulletCamActive = false;
    engine::Ref<PlayerLook> PlyrLook;
    std::vector<engine::Ref<engine::GameObject>> Targets;
    engine::Ref<SoundManager> SoundMngr;
    engine::Ref<engine::Text> InfoPanelPlayButtonText;
    bool DelayFade = false;
    engine::Ref<engine::GameObject> target;
    engine::Ref<engine::GameObject> TargetCitizen;

    // The outcome settled so far: the first failure, or the success of a shot that left no living target
    // and did not itself fail. Later failures and kills change nothing.
    enum class Outcome { None, Won, Failed };
    Outcome Settled() const { return outcome_; }
    std::optional<Enums::GameOverType> FailReason() const { return failReason_; }

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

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
    engine::Ref<engine::Slider> zoomSubscribed_;
    engine::EventToken zoomToken_ = 0;
};

} // namespace game
