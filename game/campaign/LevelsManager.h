// The campaign manager on the services object: the catalogue of cities, groups and missions read from a
// text resource, the player's active selection with its change events, and the saved progress.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/KeyValueStore.h"
#include "game/campaign/CampaignRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class LevelsManager : public engine::Behaviour {
public:
    // Store key of the progress document, and the key an unreadable one is first kept under before it
    // is overwritten (later copies of other text go to "-2", "-3"..., see KeepAside).
    static constexpr const char* SaveKey = "LevelSaveData";
    static constexpr const char* UnreadableSaveKey = "LevelSaveData.unreadable";
    // The catalogue read at creation.
    static constexpr const char* DefaultCatalogue = "levels-en";

    // The manager created last; empty once it is destroyed.
    static inline engine::Ref<LevelsManager> Instance;

    // The catalogue in catalogue order; replaced whole by every ParseAllLevels (see there for how long
    // the records it replaces live).
    std::vector<std::unique_ptr<City>> Cities;

    // The play scene refused the level of the last mission entered (set there); the mission screen tells
    // the player on its next start and clears it. Not saved: it speaks of this run only.
    bool MissionRefused = false;

    // Raised with the new record (null when none) on every assignment of the matching property, also
    // when the record is the one already held. Subscribers are called in subscription order.
    engine::Sink<City*> CityChanged() { return cityChanged_.GetSink(); }
    engine::Sink<MissionGroup*> MissionGroupChanged() { return missionGroupChanged_.GetSink(); }
    engine::Sink<Mission*> MissionChanged() { return missionChanged_.GetSink(); }

    // Creation: Instance, the saved progress from the store, ParseAllLevels(DefaultCatalogue), then
    // UpdateSelectedMission.
    void OnCreate() override;
    // Saves the progress (SaveGame).
    void OnDestroy() override;

    // Replaces Cities with the catalogue held by the text resource `source` and applies the saved
    // progress to it. The active records read as none until UpdateActiveDatas re-points them. The
    // records of the replaced tree are no longer in Cities but stay readable (and writable, unseen by
    // the new tree) until the first re-read after the next scene load, so a screen of the current scene
    // that holds one never reads freed memory. An unreadable catalogue (missing, not JSON, a list or record
    // of the wrong type) is logged as an error naming the resource and leaves the campaign empty; until a
    // later re-read succeeds, SaveGame writes nothing, so the stored progress outlives any number of such
    // starts. Saved progress is applied by position. A document that is not JSON applies nothing; one with
    // entries of the wrong type applies the rest; both are logged and kept under UnreadableSaveKey. One
    // that reaches further than the catalogue applies what fits and is logged; SaveGame writes the
    // entries beyond the catalogue back as they were saved.
    void ParseAllLevels(std::string_view source);

    // First city with that Id / exactly that Name (case-sensitive); null when none.
    City* GetCityWithId(int id) const;
    City* GetCityWithName(std::string_view name) const;
    // First group of the active city with that Id; null when none or no city is active.
    MissionGroup* GetMissionGroupWithId(int id) const;

    // The active selection; null when there is none.
    City* ActiveCity() const { return activeCity_; }
    MissionGroup* ActiveMissionGroup() const { return activeMissionGroup_; }
    Mission* ActiveMission() const { return activeMission_; }
    // Store the record (null allowed) and raise its event with it.
    void SetActiveCity(City* city);
    void SetActiveMissionGroup(MissionGroup* group);
    void SetActiveMission(Mission* mission);

    // The first city with a group whose own Completed flag is false, else the last city; null when
    // there are no cities.
    City* GetFirstIncompleteCity() const;
    // The first group whose last mission is not completed (a group without missions counts as done),
    // else the last group; null for a null city or one without groups.
    MissionGroup* GetFirstIncompleteMissionGroup(City* city) const;
    // The first mission not completed, else the last one; null for a null or empty group.
    Mission* GetFirstIncompleteMission(MissionGroup* missionGroup) const;

    // Selects the first incomplete city, its first incomplete group and that group's first incomplete
    // mission, announcing each.
    void UpdateSelectedMission();
    // Move to the neighbouring mission of the active group; nothing (no event) at either end.
    void NextMission();
    void PreviousMission();
    // Move to the neighbouring city, then its first incomplete group and mission (three events, in
    // that order); nothing (no event) at either end.
    void NextCity();
    void PreviousCity();
    // Selects the active city's group with that Id and its first incomplete mission. Nothing when that
    // group is already active (the mission stays) or the city has no such group.
    void ChangeMissionGroup(int id);
    // After a re-read: the city with the Id of the city active before, its group with the Id of the
    // group active before, and the mission at the position of the mission active before, announcing
    // all three (a record the new catalogue lacks becomes none, but its id is kept, so a later re-read
    // of a catalogue that holds it restores it). Nothing when no city was ever active.
    void UpdateActiveDatas();

    // Writes the progress document under SaveKey: one "true"/"false" text per mission, by position,
    // followed by the saved entries beyond the catalogue's cities, groups and missions.
    // Writes nothing (and logs a warning) while the campaign comes from a catalogue that failed to read.
    void SaveGame();

    // Raise the event again with the current record.
    void OnCityChanged();
    void OnMissionGroupChanged();
    void OnMissionChanged();

private:
    engine::KeyValueStore& Store() const;
    // Copies the saved progress flags into Cities; `source` names the catalogue in the log.
    void RestoreProgress(std::string_view source);
    // Keeps SavedLevelDataJson aside (never over an earlier copy), so the next save does not lose it.
    // Returns the key that holds the copy.
    std::string KeepSavedProgressAside();

    // Engine::SceneLoadCount of the running engine.
    std::uint64_t SceneLoads() const;

    // A tree replaced by a re-read, with the scene load count of that moment.
    struct RetiredTree {
        std::uint64_t SceneLoad = 0;
        std::vector<std::unique_ptr<City>> Cities;
    };

    std::string SavedLevelDataJson; // the progress document as last read or written
    bool catalogueUnread_ = false;  // Cities comes from a failed read: the progress must not be saved
    City* activeCity_ = nullptr;
    MissionGroup* activeMissionGroup_ = nullptr;
    Mission* activeMission_ = nullptr;
    // Ids of the records last assigned by the Set* operations; they outlive the records across any
    // re-read, also one that fails or lacks them.
    std::optional<std::int32_t> activeCityId_, activeMissionGroupId_, activeMissionId_;
    // Trees replaced since the last scene load (and in the scene before it until the next re-read).
    std::vector<RetiredTree> retired_;
    engine::Event<City*> cityChanged_;
    engine::Event<MissionGroup*> missionGroupChanged_;
    engine::Event<Mission*> missionChanged_;
};

} // namespace game
