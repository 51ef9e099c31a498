/*
 * Checks how the blood flag is read from the preferences when the manager is created, and how
 * SetBloodStatus writes it back.
 */
#include "tests/game/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>
#include <optional>

namespace game {
namespace {

using SettingsManagerTest = testing_settings::SettingsTest;

TEST_F(SettingsManagerTest, TheBloodSettingIsReadAtCreationAndWrittenAsOneOrZero) {
    struct Case {
        std::optional<int> Stored;
        bool Shown;
    };
    // Of the numbers tried only 1 means shown, so 2 hides the blood as 0 does. With nothing stored
    // it is shown, and creation writes nothing.
    for (const Case& c : {Case{std::nullopt, true}, Case{1, true}, Case{0, false}, Case{2, false}}) {
        engine::Engine fresh;
        if (c.Stored) fresh.Prefs().SetInt("bloodactive", *c.Stored);
        // Starts at the opposite value, so a match proves that creation set it.
        SettingsManager::IS_BLOOD_ACTIVE = !c.Shown;
        fresh.Build([&] { fresh.CreateObject("Settings")->AddComponent<SettingsManager>(); });
        EXPECT_EQ(SettingsManager::IS_BLOOD_ACTIVE, c.Shown) << (c.Stored ? *c.Stored : -1);
        EXPECT_EQ(fresh.Prefs().HasKey("bloodactive"), c.Stored.has_value());
    }
    for (bool shown : {false, true}) {
        SettingsManager::SetBloodStatus(shown);
        EXPECT_EQ(SettingsManager::IS_BLOOD_ACTIVE, shown);
        EXPECT_EQ(e.Prefs().GetInt("bloodactive", -1), shown ? 1 : 0);
    }
}

} // namespace
} // namespace game
