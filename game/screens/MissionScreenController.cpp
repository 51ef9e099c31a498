/*
 * Shows the campaign manager's current selection and turns button presses into requests to it.
 * Paging is a round trip: a press calls LevelsManager, whose change events hand the new record to
 * the Update handlers, and these redraw labels and button locks. A new city also adds a map to
 * Maps, which OnUpdate slides to the layer's origin before dropping the older ones. OnStart has to
 * find the managers and draw the first selection before it connects the handlers. StartGame and
 * BackClicked share leaving_, so one departure shuts out the next.
 */
#include "game/screens/MissionScreenController.h"

#include "engine/core/Log.h"
#include "game/armory/WeaponsManager.h"
#include "game/campaign/LevelsManager.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/MenuAds.h"
#include "game/flow/SceneNames.h"
#include "game/screens/Launch.h"

#include <algorithm>
#include <string>

namespace game {

using namespace engine;

namespace {

template <class T>
T* FromServices() {
    GameObject* services = FindWithTag(ServicesTag);
    return services ? services->GetComponent<T>() : nullptr;
}

void Show(const Ref<GameObject>& o, bool shown) {
    // An unset reference is ignored, so a layout may omit the object; SetActive is called on a
    // real change alone.
    if (o && o->ActiveSelf() != shown) o->SetActive(shown);
}
template <class W>
void ShowWidget(const Ref<W>& w, bool shown) {
    if (w) Show(Ref<GameObject>(w->Object()), shown);
}
void Usable(const Ref<Button>& b, bool usable) {
    if (b) b->Interactable = usable;
}
void Say(const Ref<Text>& t, std::string text) {
    if (t) t->SetText(std::move(text));
}

int MissionCount(const MissionGroup* group) {
    return group ? static_cast<int>(group->Missions.size()) : 0;
}

} // namespace

void MissionScreenController::OnStart() {
    Time::SetScale(1);
    LevelsMngr = FromServices<LevelsManager>();
    EnergyMngr = FromServices<EnergyManager>();
    LevelsManager* levels = LevelsMngr.Get();
    const bool refused = levels && levels->MissionRefused;
    Show(MissionRefusedNotice, refused);
    if (refused) {
        // Cleared once shown, or the next visit would report the same refusal again.
        levels->MissionRefused = false;
        Invoke("HideRefusedNotice", RefusedNoticeTime, &MissionScreenController::HideRefusedNotice);
    }
    if (!levels) {
        Log::Error("MissionScreenController", "the services object has no campaign manager");
        UpdateCity(nullptr);
        UpdateMission(nullptr);
        return;
    }
    // Every visit starts at the first open mission.
    levels->UpdateSelectedMission();
    // The city and the group are stored before UpdateMission, which reads both for the paging
    // buttons and the "3/5" count.
    UpdateCity(levels->ActiveCity());
    ActiveMissionGroup = levels->ActiveMissionGroup();
    UpdateMission(levels->ActiveMission());
    // Connected last, so events raised by UpdateSelectedMission do not reach the handlers; a city
    // event there would create a second map.
    mission_ = levels->MissionChanged().Connect(this, &MissionScreenController::UpdateMission);
    group_ = levels->MissionGroupChanged().Connect(this, &MissionScreenController::UpdateMissionGroup);
    city_ = levels->CityChanged().Connect(this, &MissionScreenController::UpdateCity);
}

bool MissionScreenController::CanStartActiveMission() const {
    if (!ActiveMission) return false;
    const int id = ActiveMission->Id;
    if (id == 0) return true;
    // The id doubles as a zero-based index and the entry read is id - 1, so an id equal to the
    // count still stays in range: in a group of 5, id 5 reads Missions[4].
    if (!ActiveMissionGroup || id < 1 || id > MissionCount(ActiveMissionGroup)) return false;
    const Mission* before = ActiveMissionGroup->Missions[static_cast<size_t>(id - 1)].get();
    return before && before->Completed;
}

void MissionScreenController::OnUpdate() {
    if (StartBtn) {
        // Checked again each frame, so a change in the predecessor's Completed flag needs no event
        // to reach the button.
        const bool usable = CanStartActiveMission();
        if (StartBtn->Interactable != usable) StartBtn->Interactable = usable;
    }
    if (!TweenMap) return;
    GameObject* last = LastMap.Get();
    if (!last) {
        TweenMap = false;
        return;
    }
    const Vec3 at = last->LocalPosition();
    // Each step covers a fraction of the remaining way and so may never land on the origin
    // exactly; within one unit the map is snapped there.
    if (glm::length(at) <= 1) {
        TweenMap = false;
        last->SetLocalPosition({0, 0, 0});
        // Removes from the front, the oldest, until the newest map alone is left.
        while (Maps.size() >= 2) {
            if (GameObject* oldest = Maps.front().Get()) engine::Destroy(oldest);
            Maps.erase(Maps.begin());
        }
        return;
    }
    // A 0.02 second frame gives 0.1, moving a map from 994 to 894.6. The clamp keeps frames longer
    // than 0.2 seconds from overshooting the origin.
    const float t = std::clamp(Time::DeltaTime() * SlideRate, 0.0f, 1.0f);
    last->SetLocalPosition(at + (Vec3{0, 0, 0} - at) * t);
    for (size_t i = 1; i < Maps.size(); ++i) {
        GameObject* before = Maps[i - 1].Get();
        GameObject* next = Maps[i].Get();
        // With the newest map at 894.6 the one before it stands at -95.4, so the old map leaves to
        // the left as the new one arrives.
        if (before && next) before->SetLocalPosition(next->LocalPosition() + Vec3{-MapTrail, 0, 0});
    }
}

void MissionScreenController::NextCity() {
    if (LevelsMngr) LevelsMngr->NextCity();
}

void MissionScreenController::PreviousCity() {
    if (LevelsMngr) LevelsMngr->PreviousCity();
}

void MissionScreenController::NextMission() {
    if (LevelsMngr) LevelsMngr->NextMission();
    MenuAds::RequestInterstitial();
}

void MissionScreenController::PreviousMission() {
    if (LevelsMngr) LevelsMngr->PreviousMission();
}

void MissionScreenController::ChangeMissionGroup(int id) {
    if (LevelsMngr) LevelsMngr->ChangeMissionGroup(id);
}

void MissionScreenController::HideRefusedNotice() {
    Show(MissionRefusedNotice, false);
}

void MissionScreenController::StartGame() {
    // Two fingers, or a second press before the load (which may take frames), would spend twice for one
    // mission.
    if (leaving_) return;
    Time::SetScale(1);
    if (EnergyMngr && EnergyMngr->Energy() > 0) {
        // Set before the energy is spent and not reset in this class, so it holds for the rest of
        // the screen's life.
        leaving_ = true;
        HideRefusedNotice();
        EnergyMngr->PlayGame();
        Scenes::Load(SceneNames::PlayScene);
    } else if (EnergyBuyPopup.IsSet()) {
        Instantiate(EnergyBuyPopup);
    }
}

void MissionScreenController::BackClicked() {
    if (leaving_) return;
    leaving_ = true;
    Scenes::Load(SceneNames::WeaponScreen);
}

void MissionScreenController::DamageRecommendedBtnClicked() {
    if (DamageAlertPopup.IsSet()) Instantiate(DamageAlertPopup);
}

void MissionScreenController::UpdateCity(City* city) {
    ActiveCity = city;
    Say(CitySelect, city ? city->Name : std::string());
    // The details stay hidden for the city with id 1 as well as for no city.
    Show(MissionDetail, city && city->Id != 1);
    const LevelsManager* levels = LevelsMngr.Get();
    // Neighbours are found by id, so paging relies on consecutive ids: city 2 looks for 3 and 1.
    Usable(CityNext, city && levels && levels->GetCityWithId(city->Id + 1));
    Usable(CityBack, city && levels && levels->GetCityWithId(city->Id - 1));
    // Without a city the labels and buttons are cleared, but the map already on screen stays.
    if (!city) return;
    GameObject* map = Instantiate(Template("Maps/" + city->Name), MapLayer.Get());
    if (!map) return; // the engine has logged the missing template
    GameObject* newest = Maps.empty() ? nullptr : Maps.back().Get();
    // Placed relative to the newest map even in mid-slide: if that one is at 300, this one starts
    // at 1294. The first map starts at the origin, and its slide ends at the next update.
    map->SetLocalPosition(newest ? newest->LocalPosition() + Vec3{MapStep, 0, 0} : Vec3{0, 0, 0});
    map->SetLocalScale({1, 1, 1});
    Maps.emplace_back(map);
    LastMap = map;
    TweenMap = true;
}

void MissionScreenController::UpdateMissionGroup(MissionGroup* missionGroup) {
    // Nothing is redrawn here: the start lock picks the group up at its next check, the mission
    // count at the next UpdateMission.
    ActiveMissionGroup = missionGroup;
}

void MissionScreenController::UpdateMission(Mission* mission) {
    ActiveMission = mission;
    const int count = MissionCount(ActiveMissionGroup);
    Say(LevelHeader, mission ? mission->Name : std::string());
    Say(MissionDescription, mission ? mission->Description : std::string());
    Say(LevelNumberText,
        mission ? std::to_string(mission->Id + 1) + "/" + std::to_string(count) : std::string());
    Say(EnergyConsumeText, mission ? std::to_string(mission->EnergyConsume) : std::string());
    // A catalogue without the reward shows none (the catalogue is at fault, not the player's state).
    const std::optional<RewardVO>* reward =
        mission ? (mission->Completed ? &mission->ReplayReward : &mission->FirstReward) : nullptr;
    // Two cases give "-": no mission at all, or a mission whose optional reward is empty.
    Say(RewardCoinText, reward && *reward ? std::to_string((*reward)->Coin) : std::string("-"));
    ShowWidget(CompletedText, mission && mission->Completed);

    const LevelsManager* levels = LevelsMngr.Get();
    const City* city = ActiveCity;
    Usable(CityNext, city && levels && levels->GetCityWithId(city->Id + 1));
    Usable(CityBack, city && levels && levels->GetCityWithId(city->Id - 1));
    Usable(LevelBack, mission && mission->Id > 0);
    // Ids start at 0, so in a group of 5 the mission with id 4 is the last and 4 + 1 < 5 fails.
    Usable(LevelNext, mission && mission->Id + 1 < count);

    const Mission* active = levels ? levels->ActiveMission() : nullptr;
    const WeaponsManager* armory = WeaponsManager::Instance.Get();
    const Weapon* rifle = armory ? armory->SelectedWeapon : nullptr;
    // Compares the mission's health with the rifle's damage: health 50 against damage 40 shows the
    // button, equal values hide it.
    ShowWidget(DamageRecommendedBtn, active && rifle && active->Health > rifle->Damage());
}

} // namespace game
