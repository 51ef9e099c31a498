/*
 * Plays a new player's first launch through the registered scenes, from number 0 until the main
 * menu is current, then shuts the engine down and looks at what was stored. Both managers are
 * found through the tagged services object, so the test also proves that each Instance refers to
 * the component on that object. The order of the last checks carries the meaning: the campaign key
 * must be absent while the game runs and present once Shutdown has returned.
 */
#include "content/Scenes.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "game/campaign/LevelsManager.h"
#include "game/localisation/LanguageManager.h"
#include "game/screens/Launch.h"

#include <gtest/gtest.h>

using namespace engine;

namespace game {
namespace {

// The progress document of the shipped campaign with no mission won: four cities of two groups of three
// missions each.
constexpr const char* UnplayedDocument =
    R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "false", "false", "false" ]}, {"Missions":[ "false", "false", "false" ]} ]}, )"
    R"({"MissionGroups":[ {"Missions":[ "false", "false", "false" ]}, {"Missions":[ "false", "false", "false" ]} ]}, )"
    R"({"MissionGroups":[ {"Missions":[ "false", "false", "false" ]}, {"Missions":[ "false", "false", "false" ]} ]}, )"
    R"({"MissionGroups":[ {"Missions":[ "false", "false", "false" ]}, {"Missions":[ "false", "false", "false" ]} ]} ]})";

TEST(ServicesLaunch, ANewPlayersFirstRunSavesAnUnplayedCampaignAndNoLanguageChoice) {
    Resources::ClearOverrides();
    // Overrides are cleared first, so a catalogue left behind by another test cannot pass for the
    // shipped one here.
    if (!Resources::LoadText("levels-en"))
        GTEST_SKIP() << "the shipped campaign catalogue levels-en is not there yet";

    Application::Reset();
    Engine e;
    content::RegisterAll(e);
    e.LoadSceneNow(0);
    // At most 600 frames, ten seconds of game time; a launch that gets stuck then fails at the
    // assertion instead of looping for good.
    for (int i = 0; i < 600 && e.ActiveSceneName() != "MainMenu"; ++i)
        e.Step(1.0 / 60);
    ASSERT_EQ(e.ActiveSceneName(), "MainMenu");

    GameObject* services = e.FindWithTag(ServicesTag);
    ASSERT_NE(services, nullptr);
    auto* levels = services->GetComponent<LevelsManager>();
    auto* languages = services->GetComponent<LanguageManager>();
    ASSERT_NE(levels, nullptr);
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(LevelsManager::Instance.Get(), levels);
    EXPECT_EQ(LanguageManager::Instance.Get(), languages);
    ASSERT_NE(languages->ActiveLanguage, nullptr);
    EXPECT_EQ(languages->ActiveLanguage->Id, 0);
    ASSERT_FALSE(levels->Cities.empty());
    EXPECT_EQ(levels->ActiveCity(), levels->Cities.front().get());
    EXPECT_NE(levels->ActiveMission(), nullptr);
    EXPECT_FALSE(e.Prefs().HasKey(LevelsManager::SaveKey));

    e.Shutdown();
    EXPECT_EQ(e.Prefs().GetString(LevelsManager::SaveKey), UnplayedDocument);
    // A language is active by now, yet its key stays absent: a language the player did not pick is
    // not stored as a choice.
    EXPECT_FALSE(e.Prefs().HasKey(LanguageManager::LanguageKey));
    EXPECT_FALSE(e.Prefs().HasKey(LevelsManager::UnreadableSaveKey));
    Application::Reset();
}

} // namespace
} // namespace game
