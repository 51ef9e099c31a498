/*
 * Runs a new player's launch against the resources in the source tree and checks what it leaves in
 * the preferences and in the scene. The store starts empty, the armory and sound managers are
 * added to a services object, and one frame starts them. The checks then compare the exact list of
 * stored keys, the selected weapon and the state of the three audio sources.
 */
#include "content/audio/Sounds.h"
#include "content/popups/SettingsPopup.h"
#include "engine/core/Resources.h"
#include "game/armory/WeaponsManager.h"
#include "game/settings/SettingsManager.h"
#include "game/settings/SoundManager.h"
#include "tests/game/settings/SettingsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace game {
namespace {

using ::testing::ElementsAre;

class FirstStartTest : public testing_settings::SettingsTest {
protected:
    void SetUp() override { engine::Resources::SetRoot(LONGSHOT_SOURCE_DIR "/resources"); }
    void TearDown() override { engine::Resources::SetRoot(root_); }
    // Read when the fixture is constructed, before SetUp changes the root. The root is shared by
    // the whole process, so TearDown puts this value back for later tests.
    std::filesystem::path root_ = engine::Resources::Root();
};

TEST_F(FirstStartTest, ANewPlayersLaunchStoresTheRiflesTheSelectionAndFullVolumesButNotTheBloodSetting) {
    // The fixture sets the flag to true; turning it off here means that the true checked below
    // must come from the launch.
    SettingsManager::IS_BLOOD_ACTIVE = false;
    engine::GameObject* services = nullptr;
    e.Build([&] {
        services = e.CreateObject("MainScripts");
        content::AddArmoryAndSoundManagers(services);
    });
    e.Step(1.0 / 60);

    // The list is exact, so one more key stored at launch fails the test, bloodactive included.
    EXPECT_THAT(e.Prefs().Keys(),
                ElementsAre("MusicVolume", "OtherVolume", "SelectedWeaponName", "UserUpgrades"));
    EXPECT_EQ(e.Prefs().GetString("SelectedWeaponName"), "Dragunov SVD");
    EXPECT_FLOAT_EQ(e.Prefs().GetFloat("MusicVolume", -1), 1);
    EXPECT_FLOAT_EQ(e.Prefs().GetFloat("OtherVolume", -1), 1);
    EXPECT_TRUE(SettingsManager::IS_BLOOD_ACTIVE);

    auto* weapons = services->GetComponent<WeaponsManager>();
    ASSERT_TRUE(weapons && weapons->SelectedWeapon);
    EXPECT_EQ(weapons->SelectedWeapon->Name, "Dragunov SVD");
    EXPECT_TRUE(weapons->SelectedWeapon->Purchased);

    // The music plays from the start, the street and the shot wait for the play scene.
    auto* sound = services->GetComponent<SoundManager>();
    ASSERT_TRUE(sound && sound->Theme && sound->City && sound->Shoot);
    EXPECT_EQ(sound->Theme->Object(), services->Find("Theme"));
    EXPECT_EQ(sound->City->Object(), services->Find("City"));
    EXPECT_EQ(sound->Shoot->Object(), services->Find("Shoot"));
    EXPECT_EQ(sound->Theme->Clip, content::Sounds::MenuTheme());
    EXPECT_EQ(sound->City->Clip, content::Sounds::StreetAmbience());
    EXPECT_EQ(sound->Shoot->Clip, content::Sounds::RifleShot());
    EXPECT_TRUE(sound->Theme->IsPlaying());
    EXPECT_TRUE(sound->Theme->Loop && sound->City->Loop);
    EXPECT_FALSE(sound->City->IsPlaying() || sound->Shoot->IsPlaying() || sound->Shoot->Loop);
    for (auto* source : {sound->Theme.Get(), sound->City.Get(), sound->Shoot.Get()})
        EXPECT_FLOAT_EQ(source->Volume(), 1) << source->Object()->Name;
}

} // namespace
} // namespace game
