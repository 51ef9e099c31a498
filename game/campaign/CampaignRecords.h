// The campaign's records: cities holding mission groups holding missions, each mission with its two
// rewards. LevelsManager owns them all; everyone else holds pointers, which stay valid across its
// re-reads until the first re-read after the next scene load (only scene objects may hold them).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct RewardVO {
    std::int32_t Coin = 0;   // coins paid for the win
    std::int32_t Energy = 0; // kept from the catalogue; nothing in the game reads it
};

struct Mission {
    std::string Name;
    std::string Description;    // the briefing text
    std::string Goal;           // the objective, shown before play
    std::string FailMessage;    // the text of the fail panel
    std::string SuccessMessage; // the text of the success panel
    std::int32_t EnergyConsume = 0;
    std::int32_t Id = 0;     // position in its group's Missions
    std::int32_t Health = 0; // health of each of the mission's targets
    bool Completed = false;  // won at least once: the player's progress, the only field changed after loading
    std::optional<RewardVO> FirstReward;  // paid while Completed is false; none when the catalogue lacks it
    std::optional<RewardVO> ReplayReward; // paid while Completed is true; none when the catalogue lacks it
};

struct MissionGroup {
    std::string Name;
    std::int32_t Id = 0;     // unique within its city; looked up by value
    bool Completed = false;  // catalogue flag for the choice of the starting city; never changed
    bool ShowTarget = false; // the play scene shows the target camera for these missions
    std::vector<std::unique_ptr<Mission>> Missions;
};

struct City {
    std::string Name;    // display name, also the name of its map template ("Maps/" + Name)
    std::int32_t Id = 0; // position in the campaign's Cities
    std::vector<std::unique_ptr<MissionGroup>> MissionGroups;
};

} // namespace game
