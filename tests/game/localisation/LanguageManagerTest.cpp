/*
 * Builds the language and campaign managers in a real Engine and checks which language becomes
 * active, what is stored and which campaign text follows. Stored ids and resource overrides come
 * first, then the managers, then one frame, in which the campaign is read again in the active
 * language. A choice passes through the campaign, which announces city, group and mission, before
 * the language listener hears it. Overrides and the resource root are shared by all engines, so
 * the fixture resets them after each test.
 */
#include "game/localisation/LanguageManager.h"

#include "LocalisationTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/campaign/LevelsManager.h"

#include <gtest/gtest.h>

using namespace engine;

namespace game {
namespace {

using testing_campaign::Announcements;
using testing_campaign::Selection;
using testing_localisation::CreateServices;

class Localisation : public ::testing::Test {
protected:
    void SetUp() override { testing_localisation::UseThreeLanguages(); }
    void TearDown() override {
        Resources::ClearOverrides();
        Resources::SetRoot(root_);
    }

    Engine e;
    // Read while the fixture is constructed, before a test can move the root, so TearDown restores
    // the right folder even when a failed ASSERT leaves a test early.
    std::filesystem::path root_ = Resources::Root();
};

TEST_F(Localisation, TheStoredChoiceIsTakenAndOneThatNamesNoLanguageFallsBackToIdZeroStoringNothing) {
    struct Case {
        std::optional<int> Stored;
        int Active;
        const char* City; // the active city's name once the game runs
        bool Warned;
    };
    const Case cases[] = {
        {std::nullopt, 0, "en City 0", false},
        {9, 9, "es City 0", false},
        {5, 5, "ru City 0", false},
        {0, 0, "en City 0", false},
        {42, 0, "en City 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored ? std::to_string(*c.Stored) : "nothing stored");
        Engine fresh;
        if (c.Stored) fresh.Prefs().SetInt(LanguageManager::LanguageKey, *c.Stored);
        LogCapture log;
        auto services = CreateServices(fresh);
        fresh.Step(1.0 / 60);
        ASSERT_NE(services.Languages->ActiveLanguage, nullptr);
        EXPECT_EQ(services.Languages->ActiveLanguage->Id, c.Active);
        EXPECT_EQ(services.Levels->ActiveCity()->Name, c.City);
        EXPECT_EQ(log.Contains(LogLevel::Warning, "Stored language 42"), c.Warned);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        // The fallback must not overwrite the choice: after the last case 42 is still stored
        // though language 0 is active. The default of -1 tells a missing key from a stored 0.
        EXPECT_EQ(fresh.Prefs().HasKey(LanguageManager::LanguageKey), c.Stored.has_value());
        EXPECT_EQ(fresh.Prefs().GetInt(LanguageManager::LanguageKey, -1), c.Stored.value_or(-1));
    }
}

TEST_F(Localisation, AChoiceReReadsTheCampaignKeepsTheWonMissionsAndAnnouncesAllFour) {
    auto [levels, languages] = CreateServices(e);
    e.Step(1.0 / 60);
    levels->NextCity();
    levels->NextMission();
    ASSERT_EQ(Selection(*levels), "1.0.1");
    // A win as the play screen records it.
    levels->ActiveMission()->Completed = true;
    levels->SaveGame();

    Announcements heard(*levels);
    // Declared after heard, so it disconnects before the lines it writes to are destroyed.
    ScopedConnection link = languages->LanguageChanged().Connect([&] { heard.Lines.push_back("Language"); });
    const std::vector<std::string> all = {"City 1", "Group 10", "Mission 1", "Language"};
    languages->ChangeLanguage(9);
    EXPECT_EQ(heard.Lines, all);
    EXPECT_EQ(Selection(*levels), "1.0.1");
    EXPECT_EQ(levels->ActiveMission()->Name, "es Mission 1.0.1");
    EXPECT_TRUE(levels->ActiveMission()->Completed);
    EXPECT_EQ(e.Prefs().GetInt(LanguageManager::LanguageKey), 9);

    // The active language again repeats every step.
    heard.Lines.clear();
    languages->ChangeLanguage(9);
    EXPECT_EQ(heard.Lines, all);

    // An id no language has changes nothing and stores nothing.
    heard.Lines.clear();
    // ChangeLanguage also stores, so it gets the same unknown id to check that it stops before
    // writing 7 over the stored 9.
    EXPECT_FALSE(languages->SetLanguage(7));
    languages->ChangeLanguage(7);
    EXPECT_TRUE(heard.Lines.empty());
    EXPECT_EQ(languages->ActiveLanguage->Id, 9);
    EXPECT_EQ(e.Prefs().GetInt(LanguageManager::LanguageKey), 9);

    levels->SaveGame();
    // Flags are saved as text. The one "true" is the second mission in the first group of the
    // second city, which is 1.0.1 counted from 0; the other seven stay "false".
    EXPECT_EQ(
        e.Prefs().GetString(LevelsManager::SaveKey),
        R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "false", "false", "false" ]}, {"Missions":[ "false", "false" ]} ]}, )"
        R"({"MissionGroups":[ {"Missions":[ "false", "true" ]}, {"Missions":[ "false" ]} ]} ]})");
}

TEST_F(Localisation, TheStartReReadsTheCampaignEvenWhenTheCampaignManagerCameLater) {
    e.Prefs().SetInt(LanguageManager::LanguageKey, 5);
    LevelsManager* levels = nullptr;
    e.Build([&] {
        GameObject* object = e.CreateObject("MainScripts");
        object->AddComponent<LanguageManager>();
        levels = object->AddComponent<LevelsManager>();
    });
    // The id 5 is already stored, yet building alone leaves the campaign in English; the re-read
    // comes with the first frame, when both managers exist.
    EXPECT_EQ(levels->ActiveCity()->Name, "en City 0");
    e.Step(1.0 / 60);
    EXPECT_EQ(levels->ActiveCity()->Name, "ru City 0");
}

TEST_F(Localisation, LanguagesReadIdsBareOrAsTextAndTheLastOfTwinWords) {
    Resources::SetOverride("languages", R"({"Languages": [
        {"Name": "A", "Id": "2", "LevelJsonName": "levels-a", "Words": {"Hi": "a", "Bye": "b", "Hi": "c"}},
        {"Name": "B", "Id": 2, "Words": {}},
        {"Name": "C", "Id": "two"},
        {"Id": 0, "Name": "D", "Name": "E"}]})");
    LanguageManager* languages = nullptr;
    e.Build([&] { languages = e.CreateObject("Languages")->AddComponent<LanguageManager>(); });
    ASSERT_EQ(languages->Languages.size(), 4u);
    std::vector<int> ids;
    for (auto& l : languages->Languages)
        ids.push_back(l.Id);
    // The text "2" counts as 2, while "two" is no number and gives 0, the same id the fourth
    // language states outright.
    EXPECT_EQ(ids, (std::vector<int>{2, 2, 0, 0}));
    const auto& words = languages->Languages[0].Words;
    ASSERT_EQ(words.size(), 2u);
    // A repeated key keeps its first place but takes its last value: Hi is a, then c, and still
    // stands before Bye.
    EXPECT_EQ(words.begin()->first, "Hi");
    EXPECT_EQ(words.at("Hi"), "c");
    EXPECT_EQ(words.at("Bye"), "b");
    EXPECT_EQ(words.count("hi"), 0u);
    EXPECT_TRUE(languages->Languages[2].Words.empty());
    EXPECT_EQ(languages->Languages[3].Name, "E");
    EXPECT_EQ(languages->Languages[3].LevelJsonName, "");

    // No campaign manager: choices still work. The first language with the id wins.
    ASSERT_NE(languages->ActiveLanguage, nullptr);
    // With nothing stored the id sought is 0, which both C (from "two") and E have; C at index 2
    // comes before E at index 3. In the same way id 2 finds A, not B.
    EXPECT_EQ(languages->ActiveLanguage->Name, "C");
    EXPECT_EQ(languages->GetIndexOfLanguage(), 2);
    EXPECT_TRUE(languages->SetLanguage(2));
    EXPECT_EQ(languages->ActiveLanguage->Name, "A");
    EXPECT_EQ(languages->GetIndexOfLanguage(), 0);
}

TEST_F(Localisation, AnUnreadableLanguageCatalogueLeavesNoLanguageAndTheEnglishCampaign) {
    struct Case {
        const char* Text; // null: no such resource
        const char* Logged;
    };
    // The first five cases fail while being read; the last two are read but hold no Id 0. An
    // object without "Languages" counts as an empty catalogue, and a lone language 3 is not taken
    // as a substitute.
    const Case cases[] = {
        {nullptr, "\"languages\" cannot be read (the resource is missing)"},
        {R"({"Languages": [)", "\"languages\" cannot be read (the text is not JSON)"},
        {R"({"Languages": {"Name": "English"}})",
         "\"languages\" cannot be read (\"Languages\" is not an array)"},
        {R"({"Languages": ["English"]})", "\"languages\" cannot be read (language 0 is not an object)"},
        {R"({"Languages": [{"Id": 0, "Words": ["Play"]}]})",
         "\"languages\" cannot be read (\"Words\" of language 0"},
        {R"({})", "\"languages\" has no language with Id 0"},
        {R"({"Languages": [{"Id": 3}]})", "\"languages\" has no language with Id 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text ? c.Text : "(missing)");
        Engine fresh;
        if (c.Text)
            Resources::SetOverride("languages", c.Text);
        else
            Resources::RemoveOverride("languages");
        // Otherwise the missing case could still find a real "languages" in the resource folder.
        Resources::SetRoot("/nonexistent/longshot-test");
        LogCapture log;
        auto services = CreateServices(fresh);
        fresh.Step(1.0 / 60);
        Resources::SetRoot(root_);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.Logged));
        EXPECT_EQ(services.Languages->ActiveLanguage, nullptr);
        // Index 0 is also the answer when there is no language, so it does not prove that the list
        // has a first entry.
        EXPECT_EQ(services.Languages->GetIndexOfLanguage(), 0);
        EXPECT_FALSE(services.Languages->SetLanguage(0));
        ASSERT_NE(services.Levels->ActiveCity(), nullptr);
        EXPECT_EQ(services.Levels->ActiveCity()->Name, "en City 0");
        EXPECT_FALSE(fresh.Prefs().HasKey(LanguageManager::LanguageKey));
    }
}

TEST_F(Localisation, ALanguageWhoseCampaignIsMissingLeavesAnEmptyCampaignAndComingBackRestoresIt) {
    Resources::SetOverride("languages", R"({"Languages": [{"Id": 0, "LevelJsonName": "levels-en"},
        {"Id": 1, "LevelJsonName": "levels-missing"}]})");
    auto [levels, languages] = CreateServices(e);
    e.Step(1.0 / 60);
    // Set after the first frame, since that frame reads the campaign again, and then saved: the
    // flag has to outlive a campaign with no cities.
    levels->ActiveMission()->Completed = true;
    levels->SaveGame();
    LogCapture log;
    languages->ChangeLanguage(1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"levels-missing\""));
    EXPECT_TRUE(levels->Cities.empty());
    EXPECT_EQ(levels->ActiveMission(), nullptr);
    languages->ChangeLanguage(0);
    ASSERT_FALSE(levels->Cities.empty());
    EXPECT_TRUE(levels->Cities[0]->MissionGroups[0]->Missions[0]->Completed);
}

} // namespace
} // namespace game
