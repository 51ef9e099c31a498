// Shared by the armory tests: a two-rifle catalogue written in a few lines, and the fixture that creates
// the manager on it with the engine's in-memory store.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Resources.h"
#include "game/armory/WeaponsManager.h"

#include <gtest/gtest.h>
#include <string>

namespace game::testing_armory {

// One catalogue rifle: its name, the rest of its members (each followed by a comma), and its upgrades.
inline std::string Rifle(const std::string& name, const std::string& members,
                         const std::string& upgrades = "") {
    return R"({"Name": ")" + name + R"(", )" + members + R"( "Upgrades": [)" + upgrades + "]}";
}

// The owned starting rifle and one for sale in diamonds; the starter's scope has three range levels.
inline std::string TwoRifles() {
    return R"({"Weapons": [)" +
           Rifle("Dragunov SVD",
                 R"("Price": 0, "PriceType": 0, "BaseDamage": 70, "BaseRange": 1000, "BaseStability": 40,
                    "BaseMaxZoom": 4, "BaseClipSize": 10, "BaseReloadTime": 3, "Purchased": true,)",
                 R"({"Type": 4, "Level": 1, "Range": 50, "Price": 100},
                    {"Type": 4, "Level": 2, "Range": 60, "Price": 200},
                    {"Type": 4, "Level": 3, "Range": 70, "Price": 300})") +
           ", " +
           Rifle("M24",
                 R"("Price": 1000, "PriceType": 1, "BaseDamage": 90, "BaseRange": 2000, "BaseStability": 50,
                    "BaseMaxZoom": 6, "BaseClipSize": 5, "BaseReloadTime": 2.5, "Purchased": false,)",
                 R"({"Type": 1, "Level": 1, "Damage": 8, "Price": 150})") +
           "]}";
}

// What the manager stores for TwoRifles with nothing bought.
inline const std::string TwoRiflesSaved =
    R"({"Weapons":[ {"Name":"Dragunov SVD", "Ammo":"0", "Body":"0", "Clip":"0", "Grip":"0", "Muzzle":"0", )"
    R"("Scope":"0", "Purchased":"true"}, {"Name":"M24", "Ammo":"0", "Body":"0", "Clip":"0", "Grip":"0", )"
    R"("Muzzle":"0", "Scope":"0", "Purchased":"false"} ]})";

class ArmoryTest : public ::testing::Test {
protected:
    void TearDown() override {
        engine::Resources::ClearOverrides();
        engine::Resources::SetRoot(root_);
    }

    // A manager created on `catalogue` (as the text resource "weapons") in engine `on`.
    WeaponsManager* Create(const std::string& catalogue, engine::Engine& on) {
        engine::Resources::SetOverride("weapons", catalogue);
        WeaponsManager* weapons = nullptr;
        on.Build([&] { weapons = on.CreateObject("MainScripts")->AddComponent<WeaponsManager>(); });
        return weapons;
    }
    WeaponsManager* Create(const std::string& catalogue = TwoRifles()) { return Create(catalogue, e); }

    engine::Engine e;
    std::filesystem::path root_ = engine::Resources::Root();
};

} // namespace game::testing_armory
