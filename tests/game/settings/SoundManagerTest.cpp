/*
 * Checks that the sound manager takes its two volumes from the preferences when it starts, passes
 * each to its own sources and stores changes. Values that a test wants at the start go into the
 * preferences before MakeSoundManager, whose single frame applies them. Calls to the setters take
 * effect without another frame.
 */
#include "tests/game/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using SoundManagerTest = testing_settings::SettingsTest;

TEST_F(SoundManagerTest, StoredVolumesAreAppliedAtStart) {
    e.Prefs().SetFloat("MusicVolume", 0.25f);
    e.Prefs().SetFloat("OtherVolume", 0.5f);
    MakeSoundManager();
    EXPECT_EQ(SoundManager::Instance.Get(), sound);
    EXPECT_FLOAT_EQ(sound->MusicVolume(), 0.25f);
    EXPECT_FLOAT_EQ(sound->OtherVolume(), 0.5f);
    EXPECT_FLOAT_EQ(sound->Theme->Volume(), 0.25f);
    EXPECT_FLOAT_EQ(sound->City->Volume(), 0.5f);
    EXPECT_FLOAT_EQ(sound->Shoot->Volume(), 0.5f);
}

TEST_F(SoundManagerTest, ANewPlayersFullVolumesAreAppliedAndStoredAtStart) {
    MakeSoundManager();
    EXPECT_FLOAT_EQ(sound->Theme->Volume(), 1.0f);
    EXPECT_FLOAT_EQ(sound->City->Volume(), 1.0f);
    // The fallback of -1 is no volume used here, so a key that was never stored fails the check.
    EXPECT_FLOAT_EQ(e.Prefs().GetFloat("MusicVolume", -1), 1.0f);
    EXPECT_FLOAT_EQ(e.Prefs().GetFloat("OtherVolume", -1), 1.0f);
}

TEST_F(SoundManagerTest, TheMusicVolumeReachesOnlyTheThemeAndTheOtherVolumeTheCityAndTheShot) {
    struct Case {
        float Music, Other;
    };
    MakeSoundManager();
    // The two volumes differ in the first three pairs, so a volume sent to the wrong source shows
    // up.
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{0.3f, 0.7f}, Case{1, 1}}) {
        sound->SetMusicVolume(c.Music);
        sound->SetOtherVolume(c.Other);
        SCOPED_TRACE(std::to_string(c.Music) + " / " + std::to_string(c.Other));
        EXPECT_FLOAT_EQ(sound->Theme->Volume(), c.Music);
        EXPECT_FLOAT_EQ(sound->City->Volume(), c.Other);
        EXPECT_FLOAT_EQ(sound->Shoot->Volume(), c.Other);
        EXPECT_FLOAT_EQ(e.Prefs().GetFloat("MusicVolume", -1), c.Music);
        EXPECT_FLOAT_EQ(e.Prefs().GetFloat("OtherVolume", -1), c.Other);
    }
}

TEST_F(SoundManagerTest, StoredSettingsOfAnotherTypeAreKeptAsideBeforeTheyAreReplaced) {
    // A value of the wrong type is copied to its key with .unreadable added before the new value
    // replaces it. For OtherVolume that name is already taken, so its 3 goes to .unreadable-2 and
    // the older copy survives.
    e.Prefs().SetString("MusicVolume", "1e300");
    e.Prefs().SetInt("OtherVolume", 3);
    e.Prefs().SetString("OtherVolume.unreadable", "an older copy");
    e.Prefs().SetString(SettingsManager::BloodActiveKey, "yes");
    e.Build([&] { e.CreateObject("Settings")->AddComponent<SettingsManager>(); });
    MakeSoundManager();
    SettingsManager::SetBloodStatus(false);
    EXPECT_FLOAT_EQ(e.Prefs().GetFloat("MusicVolume", -1), 1.0f);
    EXPECT_EQ(e.Prefs().GetString("MusicVolume.unreadable"), "1e300");
    EXPECT_EQ(e.Prefs().GetString("OtherVolume.unreadable"), "an older copy");
    EXPECT_EQ(e.Prefs().GetString("OtherVolume.unreadable-2"), "3");
    EXPECT_EQ(e.Prefs().GetString(std::string(SettingsManager::BloodActiveKey) + ".unreadable"), "yes");
}

} // namespace
} // namespace game
