// The mission screen: one city at a time as a map, paging of cities and of the missions of the chosen
// group, the chosen mission's details and its start. A view over the campaign manager's selection: every
// paging command goes to LevelsManager, and the screen redraws from the manager's change events.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/ui/Widgets.h"
#include "game/campaign/CampaignRecords.h"
#include "game/flow/Tags.h"

#include <vector>

namespace game {

class EnergyManager;
class LevelsManager;

class MissionScreenController : public engine::Behaviour {
public:
    // A new map comes in this far right (canvas units) of the newest one; while it slides each older map
    // trails the next one by MapTrail; it covers SlideRate x the frame time of the way each frame.
    static constexpr float MapStep = 994;
    static constexpr float MapTrail = 990;
    static constexpr float SlideRate = 5;
    // Game time the notice of a refused mission stays up.
    static constexpr float RefusedNoticeTime = 6;

    // Every field is set by content (the scene builder) unless it says "start" (found then) or "state"
    // (kept by the screen).
    engine::Ref<engine::Button> CityBack;             // the previous city
    engine::Ref<engine::Button> CityNext;             // the next city
    engine::Ref<engine::Button> LevelBack;            // the previous mission of the group
    engine::Ref<engine::Button> LevelNext;            // the next mission of the group
    engine::Ref<engine::Button> StartBtn;             // play: one energy, then the play scene
    engine::Ref<engine::Button> DamageRecommendedBtn; // shown when the selected rifle is too weak
    engine::Ref<engine::Text> CitySelect;             // the city's name
    engine::Ref<engine::Text> LevelHeader;            // the mission's name
    engine::Ref<engine::Text> LevelNumberText; // "3/5": the mission's number in its group, the group's size
    engine::Ref<engine::Text> MissionDescription;  // the mission's description
    engine::Ref<engine::Text> EnergyConsumeText;   // the energy a start costs, in points
    engine::Ref<engine::Text> RewardCoinText;      // the reward on offer, in coins
    engine::Ref<engine::Text> CompletedText;       // shown only for won missions
    engine::Ref<engine::GameObject> MapLayer;      // parent of the map instances
    engine::Template EnergyBuyPopup;               // opened by play at 0 energy
    engine::Template DamageAlertPopup;             // opened by DamageRecommendedBtn
    engine::Ref<engine::GameObject> MissionDetail; // the block of details and controls
    // Says that the mission last entered could not be loaded (its energy given back); hidden otherwise.
    engine::Ref<engine::GameObject> MissionRefusedNotice;
    engine::Ref<LevelsManager> LevelsMngr; // start: from the services object
    // state: the selection shown; records of LevelsManager (null when it has none).
    City* ActiveCity = nullptr;
    MissionGroup* ActiveMissionGroup = nullptr;
    Mission* ActiveMission = nullptr;
    // state: the map instances, oldest first.
    std::vector<engine::Ref<engine::GameObject>> Maps;
    engine::Ref<engine::GameObject> LastMap; // state: the newest map instance
    bool TweenMap = false;                   // state: a map slide is running
    engine::Ref<EnergyManager> EnergyMngr;   // start: from the services object

    // Time scale 1; the managers from the services object; the notice of a refused mission shown for
    // RefusedNoticeTime when LevelsManager::MissionRefused is set (then cleared); a fresh selection
    // (UpdateSelectedMission) shown; then the three change events followed.
    void OnStart() override;
    // The start button's lock, then the map slide.
    void OnUpdate() override;

    // Controls.
    void NextCity();
    void PreviousCity();
    // Also asks for an interstitial.
    void NextMission();
    void PreviousMission();
    void ChangeMissionGroup(int id);
    // One energy spent and "PlayScene" loaded; at 0 energy the energy popup instead. Once the screen is
    // leaving (this or BackClicked), later presses do nothing.
    void StartGame();
    void BackClicked();
    void DamageRecommendedBtnClicked();

    // Handlers of the campaign manager's events (null records clear what they show).
    void UpdateCity(City* city);
    void UpdateMissionGroup(MissionGroup* missionGroup);
    void UpdateMission(Mission* mission);

    // The start button's lock: the first mission of a group, or one whose predecessor in the group is won.
    bool CanStartActiveMission() const;

private:
    void HideRefusedNotice();

    bool leaving_ = false;                            // a scene load has been asked for
    engine::ScopedConnection mission_, group_, city_; // on the campaign manager's events
};

} // namespace game
