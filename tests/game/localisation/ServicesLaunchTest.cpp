#include "content/Scenes.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "game/campaign/LevelsManager.h"
#include "game/common/JsonFields.h"
#include "game/localisation/LanguageManager.h"
#include "game/screens/Launch.h"

#include <gtest/gtest.h>

using namespace engine;

namespace game {
namespace {

// The progress document of a catalogue with no mission won, from the shipped text itself.
std::string UnplayedDocument(const std::string& catalogue) {
    auto root = nlohmann::json::parse(catalogue);
    auto list = [](const std::vector<std::string>& items) {
        if (items.empty()) return std::string("[  ]");
        std::string out = "[ ";
        for (size_t i = 0; i < items.size(); ++i)
            out += (i ? ", " : "") + items[i];
        return out + " ]";
    };
    std::vector<std::string> cities;
    for (auto& city : root.value("Cities", nlohmann::json::array())) {
        std::vector<std::string> groups;
        for (auto& group : city.value("MissionGroups", nlohmann::json::array())) {
            std::vector<std::string> flags(group.value("Missions", nlohmann::json::array()).size(),
                                           "\"false\"");
            groups.push_back("{\"Missions\":" + list(flags) + "}");
        }
        cities.push_back("{\"MissionGroups\":" + list(groups) + "}");
    }
    return "{\"Cities\":" + list(cities) + "}";
}

TEST(ServicesLaunch, ANewPlayersFirstRunSavesAnUnplayedCampaignAndNoLanguageChoice) {
    Resources::ClearOverrides();
    std::optional<std::string> shipped = Resources::LoadText("levels-en");
    if (!shipped) GTEST_SKIP() << "the shipped campaign catalogue levels-en is not there yet";

    Application::Reset();
    Engine e;
    content::RegisterAll(e);
    e.LoadSceneNow(0);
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
    EXPECT_EQ(e.Prefs().GetString(LevelsManager::SaveKey), UnplayedDocument(*shipped));
    EXPECT_FALSE(e.Prefs().HasKey(LanguageManager::LanguageKey));
    EXPECT_FALSE(e.Prefs().HasKey(LevelsManager::UnreadableSaveKey));
    Application::Reset();
}

} // namespace
} // namespace game
