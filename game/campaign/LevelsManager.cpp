#include "game/campaign/LevelsManager.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/common/JsonFields.h"
#include "game/common/Prefs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace game {

using namespace engine;
using JsonFields::Json;
using JsonFields::Member;
using JsonFields::ReadBool;
using JsonFields::ReadInt;
using JsonFields::ReadText;

namespace {

// Reads a catalogue into records; the first fault found stops it and says where.
class CatalogueReader : public JsonFields::FaultTrail {
public:
    bool ReadRoot(const Json& root, std::vector<std::unique_ptr<City>>& cities) {
        if (!root.is_object()) return Fail("the root is not an object");
        const Json* list = Array(root, "Cities", "the root");
        if (!Fault.empty()) return false;
        if (!list) return true;
        for (size_t c = 0; c < list->size(); ++c) {
            auto city = std::make_unique<City>();
            if (!ReadCity((*list)[c], *city, "city " + std::to_string(c))) return false;
            cities.push_back(std::move(city));
        }
        return true;
    }

private:
    // The array under `key`, or null when it is absent; a value of another type is a fault.
    const Json* Array(const Json& object, std::string_view key, const std::string& where) {
        const Json* list = Member(object, key);
        if (list && !list->is_array()) {
            Fail("\"" + std::string(key) + "\" of " + where + " is not an array");
            return nullptr;
        }
        return list;
    }

    bool ReadCity(const Json& element, City& city, const std::string& where) {
        if (!element.is_object()) return Fail(where + " is not an object");
        for (auto& [key, value] : element.items()) {
            if (key == "Name")
                city.Name = ReadText(value);
            else if (key == "Id")
                city.Id = ReadInt(value);
        }
        const Json* groups = Array(element, "MissionGroups", where);
        if (!Fault.empty()) return false;
        if (!groups) return true;
        for (size_t g = 0; g < groups->size(); ++g) {
            auto group = std::make_unique<MissionGroup>();
            if (!ReadGroup((*groups)[g], *group, where + ", group " + std::to_string(g))) return false;
            city.MissionGroups.push_back(std::move(group));
        }
        return true;
    }

    bool ReadGroup(const Json& element, MissionGroup& group, const std::string& where) {
        if (!element.is_object()) return Fail(where + " is not an object");
        for (auto& [key, value] : element.items()) {
            if (key == "Name")
                group.Name = ReadText(value);
            else if (key == "Id")
                group.Id = ReadInt(value);
            else if (key == "Completed")
                group.Completed = ReadBool(value);
            else if (key == "ShowTarget")
                group.ShowTarget = ReadBool(value);
        }
        const Json* missions = Array(element, "Missions", where);
        if (!Fault.empty()) return false;
        if (!missions) return true;
        for (size_t m = 0; m < missions->size(); ++m) {
            auto mission = std::make_unique<Mission>();
            if (!ReadMission((*missions)[m], *mission, where + ", mission " + std::to_string(m)))
                return false;
            group.Missions.push_back(std::move(mission));
        }
        return true;
    }

    bool ReadMission(const Json& element, Mission& mission, const std::string& where) {
        if (!element.is_object()) return Fail(where + " is not an object");
        for (auto& [key, value] : element.items()) {
            if (key == "Name")
                mission.Name = ReadText(value);
            else if (key == "Description")
                mission.Description = ReadText(value);
            else if (key == "Goal")
                mission.Goal = ReadText(value);
            else if (key == "FailMessage")
                mission.FailMessage = ReadText(value);
            else if (key == "SuccessMessage")
                mission.SuccessMessage = ReadText(value);
            else if (key == "EnergyConsume")
                mission.EnergyConsume = ReadInt(value);
            else if (key == "Id")
                mission.Id = ReadInt(value);
            else if (key == "Health")
                mission.Health = ReadInt(value);
            else if (key == "Completed")
                mission.Completed = ReadBool(value);
        }
        const Json* rewards = Member(element, "Rewards");
        if (!rewards) return true;
        if (!rewards->is_object()) return Fail("\"Rewards\" of " + where + " is not an object");
        return ReadReward(*rewards, "First", mission.FirstReward, where) &&
               ReadReward(*rewards, "Replay", mission.ReplayReward, where);
    }

    bool ReadReward(const Json& rewards, std::string_view key, std::optional<RewardVO>& reward,
                    const std::string& where) {
        const Json* element = Member(rewards, key);
        if (!element) return true;
        if (!element->is_object())
            return Fail("reward \"" + std::string(key) + "\" of " + where + " is not an object");
        reward.emplace();
        for (auto& [name, value] : element->items()) {
            if (name == "Coin")
                reward->Coin = ReadInt(value);
            else if (name == "Energy")
                reward->Energy = ReadInt(value);
        }
        return true;
    }
};

// A saved flag: "true" and "false" in any letter case, empty text is false, any other text is true.
bool ReadFlag(const std::string& text) {
    bool isFalse = std::ranges::equal(text, std::string_view("false"), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return !text.empty() && !isFalse;
}

// "[  ]" when empty, else "[ a, b ]": the layout the progress document has always had.
std::string ArrayText(const std::vector<std::string>& elements) {
    if (elements.empty()) return "[  ]";
    std::string out = "[ ";
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) out += ", ";
        out += elements[i];
    }
    return out + " ]";
}

// The array under `key` of a saved element; null when the element is absent, not an object, or holds no
// such array.
const Json* SavedList(const Json* element, std::string_view key) {
    if (!element || !element->is_object()) return nullptr;
    const Json* list = Member(*element, key);
    return list && list->is_array() ? list : nullptr;
}
size_t Size(const Json* list) {
    return list ? list->size() : 0;
}
const Json* SavedAt(const Json* list, size_t index) {
    return index < Size(list) ? &(*list)[index] : nullptr;
}

std::string FlagText(bool completed) {
    return completed ? "\"true\"" : "\"false\"";
}

// A group's entry: its missions' flags, then the saved flags beyond them as they were saved (a flag of
// a type the document never holds is kept aside at the read and written as not won).
std::string GroupText(const MissionGroup* group, const Json* saved) {
    const Json* savedMissions = SavedList(saved, "Missions");
    const size_t known = group ? group->Missions.size() : 0;
    std::vector<std::string> flags;
    for (size_t m = 0; m < std::max(known, Size(savedMissions)); ++m) {
        if (m < known) {
            flags.push_back(FlagText(group->Missions[m]->Completed));
            continue;
        }
        const Json& flag = (*savedMissions)[m];
        flags.push_back(flag.is_string() ? flag.dump() : FlagText(flag.is_boolean() && flag.get<bool>()));
    }
    return "{\"Missions\":" + ArrayText(flags) + "}";
}

// A city's entry: its groups, then the saved groups beyond them.
std::string CityText(const City* city, const Json* saved) {
    const Json* savedGroups = SavedList(saved, "MissionGroups");
    const size_t known = city ? city->MissionGroups.size() : 0;
    std::vector<std::string> groups;
    for (size_t g = 0; g < std::max(known, Size(savedGroups)); ++g)
        groups.push_back(
            GroupText(g < known ? city->MissionGroups[g].get() : nullptr, SavedAt(savedGroups, g)));
    return "{\"MissionGroups\":" + ArrayText(groups) + "}";
}

// Position `index` of a list, or null when it lies outside; the ids the positions come from are
// catalogue data and may be anything.
template <class T>
T* At(const std::vector<std::unique_ptr<T>>& list, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return nullptr;
    return list[static_cast<size_t>(index)].get();
}

} // namespace

KeyValueStore& LevelsManager::Store() const {
    return Object() ? Object()->GetEngine().Prefs() : game::Prefs();
}

std::uint64_t LevelsManager::SceneLoads() const {
    if (Object()) return Object()->GetEngine().SceneLoadCount();
    return Engine::HasCurrent() ? Engine::Current().SceneLoadCount() : 0;
}

void LevelsManager::OnCreate() {
    Instance = this;
    SavedLevelDataJson = Store().GetString(SaveKey);
    ParseAllLevels(DefaultCatalogue);
    UpdateSelectedMission();
}

void LevelsManager::OnDestroy() {
    SaveGame();
}

void LevelsManager::ParseAllLevels(std::string_view source) {
    // The selection points into the tree that is about to go; its ids stay for UpdateActiveDatas.
    activeCity_ = nullptr;
    activeMissionGroup_ = nullptr;
    activeMission_ = nullptr;
    // Records handed out before stay readable until the scene they were handed to has gone: the tree
    // is retired, and trees retired before the last scene load are let go now.
    const std::uint64_t sceneLoad = SceneLoads();
    std::erase_if(retired_, [&](const RetiredTree& tree) { return tree.SceneLoad != sceneLoad; });
    if (!Cities.empty()) retired_.push_back({sceneLoad, std::move(Cities)});
    Cities.clear();

    const std::string name(source);
    std::optional<std::string> text = Resources::LoadText(source);
    std::string unparsed;
    std::shared_ptr<const Json> root = text ? JsonFields::ParseShared(*text, &unparsed) : nullptr;
    std::string fault = !text ? "the resource is missing" : !root ? "the text is " + unparsed : "";
    std::vector<std::unique_ptr<City>> cities;
    if (root) {
        CatalogueReader reader;
        if (!reader.ReadRoot(*root, cities)) fault = reader.Fault;
    }
    if (!fault.empty()) {
        Log::Error("LevelsManager",
                   "Campaign catalogue \"" + name + "\" cannot be read (" + fault +
                       "); the campaign is empty and progress is not saved until a catalogue reads");
        // An empty campaign says nothing about the player's progress: the stored document stays as it
        // is, and SavedLevelDataJson keeps it for the next catalogue that reads.
        catalogueUnread_ = true;
        return;
    }
    catalogueUnread_ = false;
    Cities = std::move(cities);
    RestoreProgress(source);
}

void LevelsManager::RestoreProgress(std::string_view source) {
    if (SavedLevelDataJson.empty()) return;
    std::string unparsed;
    std::optional<Json> document = JsonFields::Parse(SavedLevelDataJson, &unparsed);
    if (!document) {
        const std::string aside = KeepSavedProgressAside();
        Log::Error("LevelsManager", std::string("Saved progress \"") + SaveKey + "\" is " +
                                        (unparsed == "not JSON" ? "not valid JSON" : unparsed) +
                                        "; none of it is applied; it is kept under \"" + aside + "\"");
        return;
    }

    int wrongShape = 0; // entries of a type the document never holds
    int beyond = 0;     // cities, groups and missions the catalogue does not hold
    // The array under `key` of `object`; absent counts as empty, any other type as wrong.
    auto array = [&](const Json& object, std::string_view key) -> const Json* {
        if (!object.is_object()) {
            ++wrongShape;
            return nullptr;
        }
        const Json* list = Member(object, key);
        if (list && !list->is_array()) {
            ++wrongShape;
            return nullptr;
        }
        return list;
    };

    // Entries beyond the catalogue are counted once, at their top, and still checked for their type:
    // SaveGame writes them back as they are, so only a document of the wrong form needs a copy.
    if (const Json* cities = array(*document, "Cities")) {
        for (size_t c = 0; c < cities->size(); ++c) {
            City* city = At(Cities, static_cast<std::int64_t>(c));
            if (!city) ++beyond;
            const Json* groups = array((*cities)[c], "MissionGroups");
            if (!groups) continue;
            for (size_t g = 0; g < groups->size(); ++g) {
                MissionGroup* group = city ? At(city->MissionGroups, static_cast<std::int64_t>(g)) : nullptr;
                if (city && !group) ++beyond;
                const Json* missions = array((*groups)[g], "Missions");
                if (!missions) continue;
                for (size_t m = 0; m < missions->size(); ++m) {
                    Mission* mission = group ? At(group->Missions, static_cast<std::int64_t>(m)) : nullptr;
                    if (group && !mission) ++beyond;
                    const Json& flag = (*missions)[m];
                    if (!flag.is_string() && !flag.is_boolean())
                        ++wrongShape;
                    else if (mission)
                        mission->Completed = flag.is_string() ? ReadFlag(flag.get_ref<const std::string&>())
                                                              : flag.get<bool>();
                }
            }
        }
    }

    if (wrongShape > 0) {
        const std::string aside = KeepSavedProgressAside();
        Log::Error(
            "LevelsManager",
            std::string("Saved progress \"") + SaveKey + "\" has " + std::to_string(wrongShape) +
                " entries of the wrong type; they are ignored, the rest is applied, and the document is "
                "kept under \"" +
                aside + "\"");
    }
    if (beyond > 0)
        Log::Error(
            "LevelsManager",
            std::string("Saved progress \"") + SaveKey + "\" reaches further than campaign catalogue \"" +
                std::string(source) + "\": " + std::to_string(beyond) +
                " cities, groups or missions it does not hold are kept as saved for a catalogue that does");
}

std::string LevelsManager::KeepSavedProgressAside() {
    return KeepAside(Store(), SaveKey, SavedLevelDataJson);
}

City* LevelsManager::GetCityWithId(int id) const {
    for (auto& city : Cities)
        if (city->Id == id) return city.get();
    return nullptr;
}

City* LevelsManager::GetCityWithName(std::string_view name) const {
    for (auto& city : Cities)
        if (city->Name == name) return city.get();
    return nullptr;
}

MissionGroup* LevelsManager::GetMissionGroupWithId(int id) const {
    if (!activeCity_) return nullptr;
    for (auto& group : activeCity_->MissionGroups)
        if (group->Id == id) return group.get();
    return nullptr;
}

void LevelsManager::SetActiveCity(City* city) {
    activeCity_ = city;
    activeCityId_ = city ? std::optional(city->Id) : std::nullopt;
    cityChanged_.Raise(city);
}

void LevelsManager::SetActiveMissionGroup(MissionGroup* group) {
    activeMissionGroup_ = group;
    activeMissionGroupId_ = group ? std::optional(group->Id) : std::nullopt;
    missionGroupChanged_.Raise(group);
}

void LevelsManager::SetActiveMission(Mission* mission) {
    activeMission_ = mission;
    activeMissionId_ = mission ? std::optional(mission->Id) : std::nullopt;
    missionChanged_.Raise(mission);
}

City* LevelsManager::GetFirstIncompleteCity() const {
    if (Cities.empty()) return nullptr;
    for (auto& city : Cities)
        if (std::ranges::any_of(city->MissionGroups, [](auto& group) { return !group->Completed; }))
            return city.get();
    return Cities.back().get();
}

MissionGroup* LevelsManager::GetFirstIncompleteMissionGroup(City* city) const {
    if (!city || city->MissionGroups.empty()) return nullptr;
    for (auto& group : city->MissionGroups)
        if (!group->Missions.empty() && !group->Missions.back()->Completed) return group.get();
    return city->MissionGroups.back().get();
}

Mission* LevelsManager::GetFirstIncompleteMission(MissionGroup* missionGroup) const {
    if (!missionGroup || missionGroup->Missions.empty()) return nullptr;
    for (auto& mission : missionGroup->Missions)
        if (!mission->Completed) return mission.get();
    return missionGroup->Missions.back().get();
}

void LevelsManager::UpdateSelectedMission() {
    SetActiveCity(GetFirstIncompleteCity());
    SetActiveMissionGroup(GetFirstIncompleteMissionGroup(activeCity_));
    SetActiveMission(GetFirstIncompleteMission(activeMissionGroup_));
}

void LevelsManager::NextMission() {
    if (!activeMission_ || !activeMissionGroup_) return;
    if (Mission* next = At(activeMissionGroup_->Missions, std::int64_t{activeMission_->Id} + 1))
        SetActiveMission(next);
}

void LevelsManager::PreviousMission() {
    if (!activeMission_ || !activeMissionGroup_) return;
    if (Mission* previous = At(activeMissionGroup_->Missions, std::int64_t{activeMission_->Id} - 1))
        SetActiveMission(previous);
}

void LevelsManager::NextCity() {
    if (!activeCity_) return;
    City* next = At(Cities, std::int64_t{activeCity_->Id} + 1);
    if (!next) return;
    SetActiveCity(next);
    SetActiveMissionGroup(GetFirstIncompleteMissionGroup(activeCity_));
    SetActiveMission(GetFirstIncompleteMission(activeMissionGroup_));
}

void LevelsManager::PreviousCity() {
    if (!activeCity_) return;
    City* previous = At(Cities, std::int64_t{activeCity_->Id} - 1);
    if (!previous) return;
    SetActiveCity(previous);
    SetActiveMissionGroup(GetFirstIncompleteMissionGroup(activeCity_));
    SetActiveMission(GetFirstIncompleteMission(activeMissionGroup_));
}

void LevelsManager::ChangeMissionGroup(int id) {
    if (activeMissionGroup_ && activeMissionGroup_->Id == id) return;
    MissionGroup* group = GetMissionGroupWithId(id);
    if (!group) return;
    SetActiveMissionGroup(group);
    SetActiveMission(GetFirstIncompleteMission(activeMissionGroup_));
}

void LevelsManager::UpdateActiveDatas() {
    if (!activeCityId_) return;
    // The records are re-pointed but the ids stay as the player chose them: a catalogue that lacks
    // them (one that failed to read is empty) must not cost the selection once a catalogue holding
    // them is read again.
    const std::int32_t cityId = *activeCityId_;
    const std::optional<std::int32_t> groupId = activeMissionGroupId_, missionId = activeMissionId_;
    activeCity_ = GetCityWithId(cityId);
    cityChanged_.Raise(activeCity_);
    activeMissionGroup_ = groupId ? GetMissionGroupWithId(*groupId) : nullptr;
    missionGroupChanged_.Raise(activeMissionGroup_);
    activeMission_ =
        missionId && activeMissionGroup_ ? At(activeMissionGroup_->Missions, *missionId) : nullptr;
    missionChanged_.Raise(activeMission_);
}

void LevelsManager::SaveGame() {
    if (catalogueUnread_) {
        Log::Warning("LevelsManager",
                     std::string("Progress is not saved: the campaign catalogue could not be read, so \"") +
                         SaveKey + "\" keeps what it holds");
        return;
    }
    // Progress the catalogue does not reach (a shorter catalogue of another language, or one that shrank)
    // is written back from the document it came from, so a catalogue that holds it again finds it.
    std::optional<Json> saved =
        SavedLevelDataJson.empty() ? std::nullopt : JsonFields::Parse(SavedLevelDataJson);
    const Json* savedCities = SavedList(saved ? &*saved : nullptr, "Cities");
    std::vector<std::string> cities;
    for (size_t c = 0; c < std::max(Cities.size(), Size(savedCities)); ++c)
        cities.push_back(CityText(c < Cities.size() ? Cities[c].get() : nullptr, SavedAt(savedCities, c)));
    std::string document = "{\"Cities\":" + ArrayText(cities) + "}";
    Store().SetString(SaveKey, document);
    SavedLevelDataJson = std::move(document);
}

void LevelsManager::OnCityChanged() {
    cityChanged_.Raise(activeCity_);
}
void LevelsManager::OnMissionGroupChanged() {
    missionGroupChanged_.Raise(activeMissionGroup_);
}
void LevelsManager::OnMissionChanged() {
    missionChanged_.Raise(activeMission_);
}

} // namespace game
