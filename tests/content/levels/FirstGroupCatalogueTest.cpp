// A new player's first missions must be winnable with the rifle they start with, in every language: each
// target of the first city's first group dies of one hit of it (so the mission screen shows no damage
// warning), and the warning first appears in the group after.

#include "LevelsTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/armory/WeaponsManager.h"
#include "game/campaign/LevelsManager.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class FirstGroupCatalogue : public testing_levels::LevelTest {};

TEST_F(FirstGroupCatalogue, TheStartingRifleKillsEveryFirstGroupTargetWithOneHitInEveryLanguage) {
    engine::Engine e;
    engine::LogCapture log;
    game::WeaponsManager* weapons = nullptr;
    game::LevelsManager* levels = nullptr;
    e.Build([&] {
        engine::GameObject* services = e.CreateObject("MainScripts");
        weapons = services->AddComponent<game::WeaponsManager>();
        levels = services->AddComponent<game::LevelsManager>();
    });
    ASSERT_NE(weapons->SelectedWeapon, nullptr) << "a new player has no rifle";
    const int damage = weapons->SelectedWeapon->Damage();

    std::vector<std::string> catalogues;
    for (const auto& entry : std::filesystem::directory_iterator(LONGSHOT_SOURCE_DIR "/resources"))
        if (const std::string name = entry.path().stem().string();
            name.starts_with("levels-") && entry.path().extension() == ".json")
            catalogues.push_back(name);
    std::sort(catalogues.begin(), catalogues.end());
    ASSERT_GE(catalogues.size(), 3u);

    for (const std::string& catalogue : catalogues) {
        SCOPED_TRACE(catalogue);
        levels->ParseAllLevels(catalogue);
        ASSERT_FALSE(levels->Cities.empty());
        const auto& groups = levels->Cities.front()->MissionGroups;
        ASSERT_GE(groups.size(), 2u);
        for (const auto& mission : groups[0]->Missions) {
            EXPECT_GE(mission->Health, 1) << mission->Name;
            EXPECT_LE(mission->Health, damage)
                << mission->Name << ": more than one hit of the starting rifle";
        }
        EXPECT_TRUE(std::any_of(groups[1]->Missions.begin(), groups[1]->Missions.end(), [&](const auto& m) {
            return m->Health > damage;
        })) << "the second group never asks for a better rifle";
    }
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

} // namespace
