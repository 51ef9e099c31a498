/*
 * Runs one mission of the play scene and fills its panels from the active mission. OnCreate lets
 * the world run briefly and then freezes it behind the briefing; StartGame both starts and resumes
 * play, and PauseMenu stops it. Each ending is settled once in outcome_: FailedMission, or
 * ClaimSuccess after the last kill, sets it, and a claimed win is paid later by SucceedMission.
 * The end panels come from routines that wait first, so play state, veil and HUD change in steps.
 * Cameras are derived again by UpdateZoom whenever the slider, a reload or the bullet camera
 * changes.
 */
#include "game/gameplay/PlayScreenController.h"

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "game/armory/WeaponsManager.h"
#include "game/campaign/LevelsManager.h"
#include "game/common/Prefs.h"
#include "game/common/Sums.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/MenuAds.h"
#include "game/flow/ObjectNames.h"
#include "game/flow/SceneNames.h"
#include "game/flow/Tags.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerLook.h"
#include "game/gameplay/PlayerShooting.h"
#include "game/gameplay/TargetScript.h"
#include "game/localisation/LanguageManager.h"
#include "game/settings/SoundManager.h"

#include <algorithm>

namespace game {

using namespace engine;

namespace {

// Null when either the tagged object or the component is missing, so callers test what they get
// before use.
template <class T>
T* FromServices() {
    GameObject* services = FindWithTag(ServicesTag);
    return services ? services->GetComponent<T>() : nullptr;
}

template <class T>
T* OnTagged(std::string_view tag) {
    GameObject* o = FindWithTag(tag);
    return o ? o->GetComponent<T>() : nullptr;
}

// Accepts an unset reference and touches the object only when its state differs, which lets
// OnUpdate call it every frame for the veil.
void Show(const Ref<GameObject>& o, bool shown) {
    if (o && o->ActiveSelf() != shown) o->SetActive(shown);
}

void ShowSlider(const Ref<Slider>& s, bool shown) {
    if (s && s->Object()->ActiveSelf() != shown) s->Object()->SetActive(shown);
}

// The first object named `name` under `root`, at any depth, inactive ones included.
GameObject* FindDescendant(GameObject* root, std::string_view name) {
    // Depth first: a child's whole subtree is searched before its next sibling, so with duplicate
    // names a deep match under an early child beats a shallow one under a later child.
    for (GameObject* child : root->Children()) {
        // A dying child is passed over together with everything below it.
        if (child->IsDestroying()) continue;
        if (child->Name == name) return child;
        if (GameObject* found = FindDescendant(child, name)) return found;
    }
    return nullptr;
}

// An interface text of the active language, or nothing (no manager or language yet).
const std::string* Word(std::string_view key) {
    // The result points into the language's own word table, so it is for immediate use; Localised
    // copies it at once.
    LanguageManager* languages = LanguageManager::Instance.Get();
    if (!languages || !languages->ActiveLanguage) return nullptr;
    const auto& words = languages->ActiveLanguage->Words;
    auto it = words.find(std::string(key));
    return it == words.end() ? nullptr : &it->second;
}

const Mission* ActiveMission(const LevelsManager* levels) {
    return levels ? levels->ActiveMission() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// SuccessHud, FailHud, BeforeGameInfoHud, Rotate

void SuccessHud::OnCreate() {
    // Must come before UpdateText, which reads the mission through it.
    LevelsMngr = FromServices<LevelsManager>();
    if (LanguageManager* languages = LanguageManager::Instance.Get())
        language_ = languages->LanguageChanged().Connect(this, &SuccessHud::UpdateText);
    UpdateText();
    // Fixed now, while the mission's Completed still says whether this win is the first.
    reward = 0;
    if (const Mission* mission = ActiveMission(LevelsMngr.Get())) {
        // A mission not yet completed gives its first reward, a completed one its replay reward; a
        // reward that is not set counts as 0 coins.
        const std::optional<RewardVO>& r = mission->Completed ? mission->ReplayReward : mission->FirstReward;
        reward = r ? r->Coin : 0;
    }
    headshot = 0;
    if (RewardText) RewardText->SetText(std::to_string(reward));
    if (HeadShotRewardText) HeadShotRewardText->SetText("0");
    if (TotalRewardText) TotalRewardText->SetText(std::to_string(reward));
}

// Also runs on each language change. Without an active mission the text keeps what it had.
void SuccessHud::UpdateText() {
    if (const Mission* mission = ActiveMission(LevelsMngr.Get()))
        if (SuccessMessage) SuccessMessage->SetText(mission->SuccessMessage);
}

// SucceedMission pays this same sum, so the panel and the wallet agree: 100 for the mission and 25
// for a head shot give 125 in both.
std::int32_t SuccessHud::GetTotalReward() const {
    return SaturatingAdd(reward, headshot);
}

// The bonus replaces the earlier one and is not added to it: two calls with 25 leave 25. The total
// is then written again from both parts.
void SuccessHud::UpdateHeadshot(std::int32_t point) {
    headshot = point;
    if (HeadShotRewardText) HeadShotRewardText->SetText(std::to_string(point));
    if (TotalRewardText) TotalRewardText->SetText(std::to_string(GetTotalReward()));
}

// Fills only the mission's message. The reason line belongs to FailedMission, which writes it when
// the failure is settled.
void FailHud::OnCreate() {
    LevelsMngr = FromServices<LevelsManager>();
    if (LanguageManager* languages = LanguageManager::Instance.Get())
        language_ = languages->LanguageChanged().Connect(this, &FailHud::UpdateText);
    UpdateText();
}

void FailHud::UpdateText() {
    if (const Mission* mission = ActiveMission(LevelsMngr.Get()))
        if (FailMessage) FailMessage->SetText(mission->FailMessage);
}

void BeforeGameInfoHud::OnStart() {
    LevelsMngr = FromServices<LevelsManager>();
    if (LanguageManager* languages = LanguageManager::Instance.Get())
        language_ = languages->LanguageChanged().Connect(this, &BeforeGameInfoHud::UpdateText);
    UpdateText();
}

void BeforeGameInfoHud::UpdateText() {
    const Mission* mission = ActiveMission(LevelsMngr.Get());
    // With no mission the three texts stay as the scene set them.
    if (!mission) return;
    if (MainHeader) MainHeader->SetText(mission->Name);
    if (DescriptionText) DescriptionText->SetText(mission->Description);
    if (SumText) SumText->SetText(mission->Goal);
}

void Rotate::OnStart() {
    // Read once; from here on the angles kept here are the truth, and OnUpdate overwrites any turn
    // given to the object by other code.
    angles_ = Object()->LocalEulerAngles();
}

void Rotate::OnUpdate() {
    // A frame of 0.02 s adds 2 degrees. Game time makes the spin stop while the time scale is 0.
    angles_.y += 100 * Time::DeltaTime();
    Object()->SetLocalEulerAngles(angles_);
}

// ---------------------------------------------------------------------------------------------------------
// PlayScreenController

void PlayScreenController::OnCreate() {
    SoundMngr = FromServices<SoundManager>();
    WeaponsMngr = FromServices<WeaponsManager>();

    // StartGame cancels this timer by the same name, so the two strings must match. Left pending,
    // it would freeze the world in the middle of play for a player who starts within the 2.5
    // seconds.
    Invoke("SetTimeScaleToZero", BriefingRunTime, &PlayScreenController::SetTimeScaleToZero);

    Player = FindWithTag(PlayerTag);
    if (Player) {
        // With no rifle selected, the loop below hides every model.
        const Weapon* selected = WeaponsMngr ? WeaponsMngr->SelectedWeapon : nullptr;
        if (GameObject* holder = FindDescendant(Player.Get(), ObjectNames::WeaponHolder)) {
            // The rifle's name is the only link between the armoury and the scene: the model whose
            // object carries that name is shown and its siblings are hidden.
            for (GameObject* model : holder->Children())
                model->SetActive(selected && model->Name == selected->Name);
            if (selected && !holder->Find(selected->Name))
                Log::Warning("PlayScreenController",
                             "no rifle model named \"" + selected->Name + "\" under WeaponHolder");
        }
        PlyrLook = Player->GetComponent<PlayerLook>();
    }

    // The city sound replaces the menu theme here; the two ways out to the menus swap them back.
    if (SoundMngr) {
        if (SoundMngr->Theme) SoundMngr->Theme->Stop();
        if (SoundMngr->City) SoundMngr->City->Play();
    }
}

void PlayScreenController::OnStart() {
    Show(InfoPanel, true);
    Show(FailedPanel, false);
    Show(SucceedPanel, false);
    Show(BackBtn, false);

    EnergyMngr = FromServices<EnergyManager>();
    CoinMngr = FromServices<CoinManager>();
    LevelMngr = FromServices<LevelsManager>();

    MainCam = OnTagged<Camera>(MainCameraTag);
    ZoomCam = OnTagged<Camera>(ZoomCamTag);
    // Stays off until UpdateZoom finds the slider above 1.
    if (ZoomCam) ZoomCam->Enabled = false;
    TargetCam = OnTagged<Camera>(TargetCamTag);
    const MissionGroup* group = LevelMngr ? LevelMngr->ActiveMissionGroup() : nullptr;
    // The target picture and the info button are alternatives: a group with ShowTarget gets this
    // camera, any other gets the button in StartGame.
    if (TargetCam) TargetCam->Enabled = group && group->ShowTarget;
    BulletCam = OnTagged<Camera>(BulletCamTag);
    if (BulletCam) BulletCam->Enabled = false;

    PlyrShooting = OnTagged<PlayerShooting>(WeaponBarrelTag);
}

void PlayScreenController::OnUpdate() {
    target = FindWithTag(TargetTag);
    TargetCitizen = FindWithTag(StartposTag);
    // The veil follows the play state, except between a win and its panel, when DelayFade leaves
    // it as it is. A failure needs no such hold, since IsGameStarted stays true until its panel
    // shows.
    if (!DelayFade) Show(Fade, !IsGameStarted);
    // Each frame closes a share of the remaining gap: at 60 degrees with 30 wanted, a frame of
    // 0.016 s moves 16% of it, to 55.2. Unscaled time keeps the scope easing while the world is
    // slowed.
    if (Camera* zoom = ZoomCam.Get(); zoom && zoom->Enabled)
        zoom->FieldOfView += (targetZoom - zoom->FieldOfView) * Time::UnscaledDeltaTime() * 10;
}

std::string PlayScreenController::Localised(std::string_view key) {
    if (const std::string* word = Word(key)) return *word;
    // Remembering the key keeps a text asked for again and again from filling the log.
    if (std::find(missingWords_.begin(), missingWords_.end(), key) == missingWords_.end()) {
        missingWords_.emplace_back(key);
        Log::Warning("PlayScreenController",
                     "the active language has no word \"" + std::string(key) + "\"; its key is shown");
    }
    return std::string(key);
}

// Serves the first start and every resume, so each step here must bear being repeated.
void PlayScreenController::StartGame() {
    Time::SetScale(1);
    if (target && TargetCitizen) target->SetPosition(TargetCitizen->Position());
    IsGameStarted = true;
    Show(InfoPanel, false);
    ShowSlider(ZoomSlider, true);
    Show(BulletBaseContainer, true);
    const MissionGroup* group = LevelMngr ? LevelMngr->ActiveMissionGroup() : nullptr;
    Show(InfoButton, !(group && group->ShowTarget));
    // From here on only a pause or the bullet camera may stop the world, not the briefing's timer.
    CancelInvoke("SetTimeScaleToZero");
    // The same panel is the pause panel from now on, hence the new word on its button.
    if (InfoPanelPlayButtonText) InfoPanelPlayButtonText->SetText(Localised("Resume"));
    MenuAds::RequestInterstitial();
}

void PlayScreenController::PauseMenu() {
    // The bullet camera holds the world still on its own; a pause and resume in its middle would set
    // the time running under the bullet and settle the win before it lands.
    if (BulletCamActive) return;
    // PlayerLook stops turning the view on this flag, and the next OnUpdate brings up the veil.
    IsGameStarted = false;
    Show(InfoPanel, true);
    ShowSlider(ZoomSlider, false);
    Show(BulletBaseContainer, false);
    Show(InfoButton, false);
    Time::SetScale(0);
    MenuAds::RequestInterstitial();
}

void PlayScreenController::AttemptShoot() {
    if (PlyrShooting) PlyrShooting->Shoot();
}

void PlayScreenController::RestartMissions() {
    // The scene is on its way out: a second press (of this or another way out, in this frame or a
    // later one before the load) would spend again for the one mission.
    if (leaving_) return;
    // The scale is not held by this object, so the 0 a pause leaves must be undone before the
    // scene changes.
    Time::SetScale(1);
    // Energy is spent only on a replay that really loads. At 0 energy leaving_ stays false, so the
    // button still works after the popup.
    if (EnergyMngr && EnergyMngr->Energy() > 0) {
        leaving_ = true;
        EnergyMngr->PlayGame();
        Scenes::Load(SceneNames::PlayScene);
    } else if (EnergyBuyPopup.IsSet()) {
        Instantiate(EnergyBuyPopup);
    }
}

// Costs no energy, but shares leaving_ with the other ways out, so only the first one taken loads
// a scene.
void PlayScreenController::GoToMissionsScreen() {
    if (leaving_) return;
    leaving_ = true;
    Time::SetScale(1);
    if (SoundMngr) {
        if (SoundMngr->City) SoundMngr->City->Stop();
        if (SoundMngr->Theme) SoundMngr->Theme->Play();
    }
    Scenes::Load(SceneNames::MissionScreen);
}

void PlayScreenController::GoToWeaponsScreen() {
    if (leaving_) return;
    leaving_ = true;
    Time::SetScale(1);
    if (SoundMngr) {
        if (SoundMngr->City) SoundMngr->City->Stop();
        if (SoundMngr->Theme) SoundMngr->Theme->Play();
    }
    Scenes::Load(SceneNames::WeaponScreen);
    MenuAds::RequestWebAds();
}

void PlayScreenController::FailedMission(Enums::GameOverType type) {
    // The first outcome stands: a later failure (or one after the win) changes nothing on screen.
    if (outcome_ != Outcome::None) return;
    // Settled at once although the panel comes later, so a last kill during the delay can no
    // longer claim a win.
    outcome_ = Outcome::Failed;
    failReason_ = type;
    if (FailedPanel)
        if (auto* hud = FailedPanel->GetComponent<FailHud>(); hud && hud->FailReasonText)
            hud->FailReasonText->SetText(Localised(Enums::Name(type)));
    StartRoutine(FailPanel(PanelDelay));
    MenuAds::RequestRewardedVideo();
}

// Play goes on during the wait: the flag and the HUD change only afterwards, together with the
// panel.
Routine PlayScreenController::FailPanel(float time) {
    co_await WaitSeconds(time);
    Show(FailedPanel, true);
    IsGameStarted = false;
    ShowSlider(ZoomSlider, false);
    Show(BulletBaseContainer, false);
    Show(InfoButton, false);
}

// Walks all the tagged objects without stopping at the first living one, because Targets is
// rebuilt on the way. An object without a Citizen does not count as alive, and no targets at all
// gives false.
bool PlayScreenController::IsThereAnyTargetAlive() {
    Targets.clear();
    bool alive = false;
    for (GameObject* o : FindObjectsWithTag(TargetTag)) {
        Targets.emplace_back(o);
        if (const Citizen* c = o->GetComponent<Citizen>(); c && !c->IsDead) alive = true;
    }
    return alive;
}

bool PlayScreenController::ClaimSuccess() {
    if (outcome_ != Outcome::None) return false;
    if (IsThereAnyTargetAlive()) return false;
    // A kill at a moment its step forbids fails the mission before the win can be claimed.
    for (GameObject* o : FindObjectsWithTag(TargetDataTag))
        if (auto* script = o->GetComponent<TargetScript>()) script->CheckTiming();
    // Not a repeat of the first test: CheckTiming may have settled a failure in between, and that
    // failure stands.
    if (outcome_ != Outcome::None) return false;
    // This only reserves the win; coins, progress and panel wait for SucceedMission.
    outcome_ = Outcome::Won;
    return true;
}

void PlayScreenController::SucceedMission() {
    // Needs a win claimed first, and paid_ turns a second call into nothing, so one win is paid
    // once.
    if (outcome_ != Outcome::Won || paid_) return;
    paid_ = true;
    // Also keeps BulletCamDeactivated from bringing the play HUD back after the win.
    IsGameStarted = false;
    // Without this the veil would rise on the next frame, well before the success panel.
    DelayFade = true;
    const SuccessHud* hud = SucceedPanel ? SucceedPanel->GetComponent<SuccessHud>() : nullptr;
    {
        // The pay and the progress are one change: written apart, a kill between them would leave the
        // coins paid and the mission not won, and the replay would pay the first-win reward again.
        KeyValueStore::Scope win(Prefs());
        if (CoinMngr) CoinMngr->AddCoin(hud ? hud->GetTotalReward() : 0);
        if (LevelMngr) {
            if (Mission* mission = LevelMngr->ActiveMission()) mission->Completed = true;
            LevelMngr->SaveGame();
        }
        // A flat amount, given for replays as well as for the first win.
        if (DiamondManager* diamonds = FromServices<DiamondManager>()) diamonds->AddDiamond(WinDiamonds);
    }
    StartRoutine(SuccessPanel(PanelDelay));
}

Routine PlayScreenController::SuccessPanel(float time) {
    co_await WaitSeconds(time);
    // Lets the veil rise again, now together with the panel.
    DelayFade = false;
    // The controls are hidden again here because a bullet camera that ended before the payment has
    // put them back.
    ShowSlider(ZoomSlider, false);
    Show(SucceedPanel, true);
    Show(BulletBaseContainer, false);
    Show(InfoButton, false);
}

void PlayScreenController::UpdateZoom() {
    // Without a slider the value counts as 1, which means no zoom.
    const float v = ZoomSlider ? ZoomSlider->Value() : 1;
    // A reload and the bullet camera override the slider without changing it, so the chosen zoom
    // returns when they end.
    if (IsReloading || BulletCamActive || v == 1) {
        if (MainCam) MainCam->Enabled = !BulletCamActive;
        if (ZoomCam) {
            ZoomCam->Enabled = false;
            // Back to the wide view, so that the next zoom eases in from 60 instead of from the
            // last scope setting.
            ZoomCam->FieldOfView = 60;
        }
        Show(ZoomImage, false);
    } else {
        if (MainCam) MainCam->Enabled = false;
        if (ZoomCam) ZoomCam->Enabled = true;
        Show(ZoomImage, true);
        // A slider at 2 gives 40 degrees and one at 5.5 gives 5. Only the goal is set here;
        // OnUpdate moves the camera towards it.
        targetZoom = 60 - 10 * v;
    }
}

void PlayScreenController::BulletCamActivated() {
    // Set before UpdateZoom, which reads it to switch off both the main and the zoom camera.
    BulletCamActive = true;
    UpdateZoom();
    if (PlyrLook) PlyrLook->DontMove = true;
    // The bullet's flight fills the screen alone: no controls, no target picture over it.
    ShowSlider(ZoomSlider, false);
    Show(BulletBaseContainer, false);
    Show(InfoButton, false);
    if (TargetCam) TargetCam->Enabled = false;
    // Counted in game time, so it waits while the bullet's flight holds the world.
    Invoke("SucceedMission", 0.5f, &PlayScreenController::SucceedMission);
}

void PlayScreenController::BulletCamDeactivated() {
    // Cleared first, so that UpdateZoom can return to the main camera or to the scope, as the
    // slider stands.
    BulletCamActive = false;
    if (BulletCam) BulletCam->Enabled = false;
    UpdateZoom();
    if (PlyrLook) PlyrLook->DontMove = false;
    const MissionGroup* group = LevelMngr ? LevelMngr->ActiveMissionGroup() : nullptr;
    const bool showTarget = group && group->ShowTarget;
    if (TargetCam) TargetCam->Enabled = showTarget;
    // Still playing (the success has not come first): the play HUD comes back.
    if (IsGameStarted) {
        ShowSlider(ZoomSlider, true);
        Show(BulletBaseContainer, true);
        Show(InfoButton, !showTarget);
    }
}

void PlayScreenController::SetTimeScaleToZero() {
    Time::SetScale(0);
}

// Drops the player out of the scope for the length of the reload.
void PlayScreenController::ReloadStarted() {
    IsReloading = true;
    UpdateZoom();
}

void PlayScreenController::ReloadFinished() {
    IsReloading = false;
    // UpdateZoom reads the state again when it runs, so a new reload begun within the 0.1 s still
    // keeps the scope down.
    Invoke("UpdateZoom", 0.1f, &PlayScreenController::UpdateZoom);
}

} // namespace game
