/*
 * Feeds small JSON catalogues to a LevelsManager and checks the tree of cities, groups, missions
 * and rewards it builds, along with the selection and the saved progress that rest on that tree. A
 * test places its text under a resource name first, because the manager reads "levels-en" while it
 * is being built; later reads go through ParseAllLevels, followed by UpdateActiveDatas to point
 * the selection at the new records. Flags and Selection boil the outcome down to short strings for
 * comparison. Resource overrides and the resource root are shared by the whole process, so the
 * fixture puts both back after each test.
 */
#include "../localisation/LocalisationTestSupport.h"
#include "CampaignTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/core/Resources.h"
#include "game/campaign/LevelsManager.h"
#include "game/localisation/LanguageManager.h"

#include <gtest/gtest.h>

using namespace engine;

namespace game {
namespace {

using testing_campaign::Announcements;
using testing_campaign::Catalogue;
using testing_campaign::Flags;
using testing_campaign::Selection;

class CampaignCatalogue : public ::testing::Test {
protected:
    void TearDown() override {
        Resources::ClearOverrides();
        // GoogleTest runs this even when a failed ASSERT has left the test body early, so a root
        // changed halfway through a test does not reach the next one.
        Resources::SetRoot(root_);
    }

    // A campaign manager created on "levels-en" (set by the test beforehand).
    LevelsManager* Create() {
        LevelsManager* levels = nullptr;
        // The component is created inside the Build callback and only its address is carried out,
        // so the pointer is good no longer than the fixture's engine.
        e.Build([&] { levels = e.CreateObject("MainScripts")->AddComponent<LevelsManager>(); });
        return levels;
    }
    // The one mission of a one-mission catalogue whose mission object has `members` besides its Id.
    Mission* OneMission(const std::string& members) {
        // The text lands between the mission's braces unchanged: it has to be a comma-separated
        // list of JSON members, and it must bring its own Id if the test wants one, since the
        // wrapper adds none.
        Resources::SetOverride("levels-en",
                               R"({"Cities": [{"Id": 0, "MissionGroups": [{"Id": 0, "Missions": [{)" +
                                   members + R"(}]}]}]})");
        LevelsManager* levels = Create();
        // With at(), a catalogue that failed to read ends the test with an exception rather than
        // an out-of-range access.
        return levels->Cities.at(0)->MissionGroups.at(0)->Missions.at(0).get();
    }

    Engine e;
    // Taken while the fixture is constructed, before a test body can call SetRoot, so it holds the
    // root to return to.
    std::filesystem::path root_ = Resources::Root();
};

TEST_F(CampaignCatalogue, NumbersReadBareOrAsTextAndAnythingElseReadsZeroWithoutALogLine) {
    struct Case {
        const char* Json;
        int Health;
    };
    // A bare fraction is cut to its whole part (250.9 gives 250), but quoted text must be a whole
    // number from end to end, so "2.5", " 250" and "250x" give 0. Values beyond the 32-bit maximum
    // of 2147483647 also give 0 instead of being clamped or wrapped.
    const Case cases[] = {
        {"250", 250},
        {R"("250")", 250},
        {"-3", -3},
        {R"("-3")", -3},
        {"250.9", 250},
        {R"("two")", 0},
        {R"("2.5")", 0},
        {R"("")", 0},
        {R"(" 250")", 0},
        {R"("250x")", 0},
        {R"("99999999999")", 0},
        {"99999999999", 0},
        {"1e300", 0},
        {"null", 0},
        {"[250]", 0},
        {R"({"v": 250})", 0},
        {"true", 0},
    };
    for (const Case& c : cases) {
        Engine fresh;
        // Capturing starts after the engine exists and before the manager reads, so the check for
        // an empty log covers the reading of the catalogue and not the engine's own construction.
        LogCapture log;
        Resources::SetOverride(
            "levels-en",
            std::string(R"({"Cities": [{"Id": 0, "MissionGroups": [{"Id": 0, "Missions": [{"Health": )") +
                c.Json + "}]}]}]}");
        LevelsManager* levels = nullptr;
        fresh.Build([&] { levels = fresh.CreateObject("MainScripts")->AddComponent<LevelsManager>(); });
        ASSERT_EQ(levels->Cities.size(), 1u) << c.Json;
        EXPECT_EQ(levels->Cities[0]->MissionGroups[0]->Missions[0]->Health, c.Health) << c.Json;
        // The streamed message is evaluated only when the expectation fails, which means there is
        // at least one line, so front() is not reached on an empty list.
        EXPECT_TRUE(log.Lines().empty()) << c.Json << ": " << log.Lines().front().Text;
    }
}

TEST_F(CampaignCatalogue, FlagsReadBareOrAsTextInAnyLetterCase) {
    struct Case {
        const char* Json;
        bool ShowTarget;
    };
    // Only the word true counts, bare or quoted and whatever its letter case; the number 1 and the
    // text "yes" read as false rather than as a fault.
    const Case cases[] = {{"true", true},   {R"("true")", true},   {R"("True")", true},
                          {"false", false}, {R"("false")", false}, {R"("yes")", false},
                          {R"("")", false}, {"1", false},          {"null", false}};
    for (const Case& c : cases) {
        Engine fresh;
        // One literal goes into both flags of the group, so a single table covers ShowTarget and
        // Completed.
        Resources::SetOverride("levels-en", std::string(R"({"Cities": [{"MissionGroups": [{"ShowTarget": )") +
                                                c.Json + R"(, "Completed": )" + c.Json + "}]}]}");
        LevelsManager* levels = nullptr;
        fresh.Build([&] { levels = fresh.CreateObject("MainScripts")->AddComponent<LevelsManager>(); });
        ASSERT_EQ(levels->Cities.size(), 1u) << c.Json;
        EXPECT_EQ(levels->Cities[0]->MissionGroups[0]->ShowTarget, c.ShowTarget) << c.Json;
        EXPECT_EQ(levels->Cities[0]->MissionGroups[0]->Completed, c.ShowTarget) << c.Json;
    }
}

TEST_F(CampaignCatalogue, FieldsMapByExactNameAndTheLastOfTwinKeysWins) {
    // Near misses sit beside the real keys: "name" differs from "Name" in case alone, and
    // "FirstReward" is the record's field but not a catalogue key, so its 999 must not turn up.
    // Twins are settled by position, not by type: Health 100 followed by "300" gives 300.
    Mission* m = OneMission(R"("Name": "Dawn", "name": "dusk", "Description": "Brief", "Goal": "Two targets",
        "FailMessage": "Lost", "SuccessMessage": "Won", "EnergyConsume": "2", "Id": 0, "Health": 100,
        "Health": "300", "Completed": "TRUE", "Colour": "red", "FirstReward": {"Coin": 999},
        "Rewards": {"First": {"Coin": 1, "Energy": 1}},
        "Rewards": {"First": {"Coin": "500", "coin": 7}, "Replay": {"Coin": 50, "Energy": 2, "Energy": "3"}})");
    EXPECT_EQ(m->Name, "Dawn");
    EXPECT_EQ(m->Description, "Brief");
    EXPECT_EQ(m->Goal, "Two targets");
    EXPECT_EQ(m->FailMessage, "Lost");
    EXPECT_EQ(m->SuccessMessage, "Won");
    EXPECT_EQ(m->EnergyConsume, 2);
    EXPECT_EQ(m->Health, 300);
    EXPECT_TRUE(m->Completed);
    // A fatal check, because the lines below dereference the reward.
    ASSERT_TRUE(m->FirstReward);
    // The later "Rewards" replaces the earlier one whole: its "First" has no "Energy".
    EXPECT_EQ(m->FirstReward->Coin, 500);
    EXPECT_EQ(m->FirstReward->Energy, 0);
    ASSERT_TRUE(m->ReplayReward);
    EXPECT_EQ(m->ReplayReward->Coin, 50);
    EXPECT_EQ(m->ReplayReward->Energy, 3);
}

TEST_F(CampaignCatalogue, AMissingRewardIsNoneWhileTheRestOfTheCatalogueReads) {
    // The four missions cover each combination: first reward only, none, replay only, both. An
    // absent reward is a null pointer, which callers must tell apart from a reward of zero coins.
    Resources::SetOverride("levels-en", R"({"Cities": [
        {"Name": "Harbour", "Id": 0, "MissionGroups": [{"Name": "Docks", "Id": 4, "Missions": [
            {"Name": "A", "Id": 0, "Rewards": {"First": {"Coin": 120, "Energy": 1}}},
            {"Name": "B", "Id": 1},
            {"Name": "C", "Id": 2, "Rewards": {"Replay": {"Coin": 30}}},
            {"Name": "D", "Id": 3, "Rewards": {"First": {"Coin": 200}, "Replay": {"Coin": 40}}}]}]},
        {"Name": "Old Town", "Id": 1}]})");
    LevelsManager* levels = Create();
    ASSERT_EQ(levels->Cities.size(), 2u);
    auto& missions = levels->Cities[0]->MissionGroups.at(0)->Missions;
    ASSERT_EQ(missions.size(), 4u);
    EXPECT_TRUE(missions[0]->FirstReward && !missions[0]->ReplayReward);
    EXPECT_EQ(missions[0]->FirstReward->Coin, 120);
    EXPECT_TRUE(!missions[1]->FirstReward && !missions[1]->ReplayReward);
    EXPECT_TRUE(!missions[2]->FirstReward && missions[2]->ReplayReward);
    ASSERT_TRUE(missions[3]->FirstReward && missions[3]->ReplayReward);
    EXPECT_EQ(missions[3]->ReplayReward->Coin, 40);
    EXPECT_EQ(levels->Cities[1]->Name, "Old Town");
    EXPECT_TRUE(levels->Cities[1]->MissionGroups.empty());
}

TEST_F(CampaignCatalogue, LookupsTakeTheFirstMatchAndGroupsOnlyOfTheActiveCity) {
    // Positions 0 and 2 share the name "Harbour", while positions 1 and 2 share Id 1, so each
    // lookup has a later twin it must pass over.
    Resources::SetOverride("levels-en", R"({"Cities": [
        {"Name": "Harbour", "Id": 0, "MissionGroups": [{"Id": 4, "Missions": [{"Id": 0}]}]},
        {"Name": "Old Town", "Id": 1, "MissionGroups": [{"Id": 7, "Missions": [{"Id": 0}]}]},
        {"Name": "Harbour", "Id": 1}]})");
    LevelsManager* levels = Create();
    ASSERT_EQ(levels->Cities.size(), 3u);
    EXPECT_EQ(levels->GetCityWithId(1), levels->Cities[1].get());
    EXPECT_EQ(levels->GetCityWithId(3), nullptr);
    EXPECT_EQ(levels->GetCityWithName("Harbour"), levels->Cities[0].get());
    EXPECT_EQ(levels->GetCityWithName("harbour"), nullptr);
    // The group lookups below depend on this: group 7 does exist, but in city 1, so it is not
    // found while city 0 is active.
    ASSERT_EQ(levels->ActiveCity(), levels->Cities[0].get());
    EXPECT_EQ(levels->GetMissionGroupWithId(4), levels->Cities[0]->MissionGroups[0].get());
    EXPECT_EQ(levels->GetMissionGroupWithId(7), nullptr);
}

TEST_F(CampaignCatalogue, AbsentListsReadEmpty) {
    Resources::SetOverride("levels-en", R"({"Cities": [{"Name": "Bare", "Id": 0},
        {"Name": "Quiet", "Id": 1, "MissionGroups": [{"Id": 0}]}], "Version": 3})");
    LogCapture log;
    LevelsManager* levels = Create();
    ASSERT_EQ(levels->Cities.size(), 2u);
    EXPECT_TRUE(levels->Cities[0]->MissionGroups.empty());
    ASSERT_EQ(levels->Cities[1]->MissionGroups.size(), 1u);
    EXPECT_TRUE(levels->Cities[1]->MissionGroups[0]->Missions.empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    // A root object without "Cities" counts as an empty catalogue and logs no error, whereas a
    // "Cities" of the wrong type is reported as a fault.
    Resources::SetOverride("levels-es", R"({"Countries": []})");
    levels->ParseAllLevels("levels-es");
    EXPECT_TRUE(levels->Cities.empty());
    EXPECT_EQ(levels->GetCityWithId(0), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// A catalogue that cannot be read is a defect of the shipped data: the game goes on with an empty
// campaign, says which resource is broken, and every operation stays safe.
TEST_F(CampaignCatalogue, AnUnreadableCatalogueLeavesAnEmptyCampaignThatEveryOperationSurvives) {
    struct Case {
        const char* Text; // null: no such resource
        const char* Fault;
    };
    // Each text is paired with a fragment the error must contain. Cities are numbered from 0 in
    // the message, and one bad city rejects the whole catalogue: in the "city 1" case the sound
    // city 0 is dropped too.
    const Case cases[] = {
        {nullptr, "missing"},
        {R"({"Cities": [{"Id": 0,)", "not JSON"},
        {"", "not JSON"},
        {R"([{"Id": 0}])", "root"},
        {R"({"Cities": {"Id": 0}})", "\"Cities\""},
        {R"({"Cities": "Harbour"})", "\"Cities\""},
        {R"({"Cities": [7]})", "city 0"},
        {R"({"Cities": [{"Id": 0, "MissionGroups": [{"Id": 0, "Missions": []}]}, {"Id": 1, "MissionGroups": {}}]})",
         "city 1"},
        {R"({"Cities": [{"MissionGroups": [{"Missions": "none"}]}]})", "\"Missions\""},
        {R"({"Cities": [{"MissionGroups": [{"Missions": [{"Rewards": []}]}]}]})", "\"Rewards\""},
        {R"({"Cities": [{"MissionGroups": [{"Missions": [{"Rewards": {"First": 100}}]}]}]})", "\"First\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text ? c.Text : "(missing)");
        Engine fresh;
        // Overrides outlive the engine of a case, so the missing resource has to be arranged by
        // removing its entry, not merely by leaving it unset.
        if (c.Text)
            Resources::SetOverride("levels-en", c.Text);
        else
            Resources::RemoveOverride("levels-en");
        Resources::SetRoot("/nonexistent/longshot-test"); // so no shipped file stands in for the missing one
        // Stored before the manager is built, so it starts with progress to lose; the one
        // completed mission makes any overwrite by an empty campaign visible.
        fresh.Prefs().SetString(LevelsManager::SaveKey,
                                R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "true" ]} ]} ]})");
        LogCapture log;
        LevelsManager* levels = nullptr;
        fresh.Build([&] { levels = fresh.CreateObject("MainScripts")->AddComponent<LevelsManager>(); });
        Resources::SetRoot(root_);

        // Resource name and fault must stand in the same Error line; finding them in two separate
        // lines would not tell a reader which resource is broken.
        bool named = false;
        for (auto& line : log.Lines())
            named = named ||
                    (line.Level == LogLevel::Error && line.Text.find("\"levels-en\"") != std::string::npos &&
                     line.Text.find(c.Fault) != std::string::npos);
        EXPECT_TRUE(named) << "no error naming the resource and the fault \"" << c.Fault << "\"";
        EXPECT_TRUE(levels->Cities.empty());
        EXPECT_EQ(Selection(*levels), "-.-.-");

        levels->NextMission();
        levels->PreviousMission();
        levels->NextCity();
        levels->PreviousCity();
        levels->ChangeMissionGroup(0);
        levels->UpdateActiveDatas();
        levels->UpdateSelectedMission();
        levels->OnCityChanged();
        levels->OnMissionGroupChanged();
        levels->OnMissionChanged();
        EXPECT_EQ(levels->GetFirstIncompleteMissionGroup(nullptr), nullptr);
        EXPECT_EQ(levels->GetFirstIncompleteMission(nullptr), nullptr);
        EXPECT_EQ(levels->GetMissionGroupWithId(0), nullptr);
        EXPECT_EQ(Selection(*levels), "-.-.-");

        // Neither a save nor the end of the game writes the empty campaign over the player's progress.
        levels->SaveGame();
        fresh.Shutdown();
        EXPECT_EQ(fresh.Prefs().GetString(LevelsManager::SaveKey),
                  R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "true" ]} ]} ]})");
        // The save itself is well formed, so a broken catalogue must not cause it to be set aside
        // as unreadable.
        EXPECT_FALSE(fresh.Prefs().HasKey(LevelsManager::UnreadableSaveKey));
    }
}

// The player picked Spanish, then an update lost the Spanish catalogue for two launches: the progress
// saved before is still there when the catalogue comes back.
TEST_F(CampaignCatalogue, ProgressOutlivesTwoLaunchesOnAMissingLanguageCatalogue) {
    testing_localisation::UseThreeLanguages();
    // Shared by the successive engines, the store plays the part of the player's saved data, which
    // outlasts each launch.
    auto store = std::make_shared<MemoryKeyValueStore>();
    // Progress is stored by position as cities, groups, then missions, with the flags as text. In
    // the notation of Flags this save is "ttf|ff;ff|f;".
    const std::string won =
        R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "true", "true", "false" ]}, {"Missions":[ "false", "false" ]} ]}, )"
        R"({"MissionGroups":[ {"Missions":[ "false", "false" ]}, {"Missions":[ "false" ]} ]} ]})";
    store->SetString(LevelsManager::SaveKey, won);
    store->SetInt(LanguageManager::LanguageKey, 9);

    // One complete run of the game, from startup to shutdown. The store is attached before the
    // services are created so that they start from the saved values, and the flags are copied to a
    // string before the engine goes away with its records.
    auto launch = [&](bool catalogueThere) {
        if (catalogueThere)
            Resources::SetOverride("levels-es", Catalogue({{"fff", "ff"}, {"ff", "f"}}, "es"));
        else
            Resources::RemoveOverride("levels-es");
        Resources::SetRoot("/nonexistent/longshot-test");
        Engine run;
        run.SetPrefs(store);
        auto services = testing_localisation::CreateServices(run);
        run.Step(1.0 / 60);
        const std::string flags = Flags(*services.Levels);
        run.Shutdown();
        Resources::SetRoot(root_);
        return flags;
    };
    // No cities means not even a ';' in the flags, hence the empty result.
    EXPECT_EQ(launch(false), "");
    EXPECT_EQ(store->GetString(LevelsManager::SaveKey), won);
    EXPECT_EQ(launch(false), "");
    EXPECT_EQ(store->GetString(LevelsManager::SaveKey), won);
    // The catalogue marks every mission open ('f'), so both 't' flags can only have come from the
    // save.
    EXPECT_EQ(launch(true), "ttf|ff;ff|f;");
    EXPECT_EQ(store->GetString(LevelsManager::SaveKey), won);
    EXPECT_FALSE(store->HasKey(LevelsManager::UnreadableSaveKey));
}

TEST_F(CampaignCatalogue, AReReadReplacesTheWholeTreeAndAFailedOneEmptiesIt) {
    Resources::SetOverride("levels-en", Catalogue({{"ff"}, {"f"}}, "en"));
    Resources::SetOverride("levels-es", Catalogue({{"ff"}, {"f"}}, "es"));
    LevelsManager* levels = Create();
    // Leaving city 0 makes the later "1.0.0" meaningful: a selection that simply started over
    // would read "0.0.0".
    levels->NextCity();
    levels->ParseAllLevels("levels-es");
    // The old records are gone, so the selection reads as none until it is re-pointed.
    EXPECT_EQ(Selection(*levels), "-.-.-");
    EXPECT_EQ(levels->Cities.at(1)->Name, "es City 1");
    levels->UpdateActiveDatas();
    EXPECT_EQ(Selection(*levels), "1.0.0");
    EXPECT_EQ(levels->ActiveMission()->Name, "es Mission 1.0.0");

    LogCapture log;
    levels->ParseAllLevels("levels-missing");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"levels-missing\""));
    EXPECT_TRUE(levels->Cities.empty());
    levels->UpdateActiveDatas();
    EXPECT_EQ(Selection(*levels), "-.-.-");
}

TEST_F(CampaignCatalogue, FailedReReadsKeepTheSelectionForTheNextCatalogueThatReads) {
    Resources::SetOverride("levels-en", Catalogue({{"ff"}, {"ff", "ff"}}, "en"));
    Resources::SetOverride("levels-es", Catalogue({{"ff"}, {"ff", "ff"}}, "es"));
    LevelsManager* levels = Create();
    levels->NextCity();
    // The argument is the group's Id, not its position: Catalogue numbers groups from 10, so 11 is
    // the second group, shown as 1 by Selection.
    levels->ChangeMissionGroup(11);
    levels->NextMission();
    ASSERT_EQ(Selection(*levels), "1.1.1");

    Announcements heard(*levels);
    // Two failures in a row, because the second starts from a selection of none and must not
    // replace the remembered 1.1.1 with it.
    for (int i = 0; i < 2; ++i) {
        levels->ParseAllLevels("levels-missing");
        levels->UpdateActiveDatas();
        EXPECT_EQ(Selection(*levels), "-.-.-");
    }
    levels->ParseAllLevels("levels-es");
    levels->UpdateActiveDatas();
    EXPECT_EQ(Selection(*levels), "1.1.1");
    EXPECT_EQ(levels->ActiveMission()->Name, "es Mission 1.1.1");
    // Each round announces city, group and mission in that order, and the second failure repeats
    // its "none" lines although nothing changed. Announcements carry Ids, so the group appears as
    // 11 here.
    EXPECT_EQ(heard.Lines,
              (std::vector<std::string>{"City none", "Group none", "Mission none", "City none", "Group none",
                                        "Mission none", "City 1", "Group 11", "Mission 1"}));
}

// A screen of the current scene may hold the records it was shown across any number of language
// changes, failed ones included (reading freed memory here is what the sanitized build catches).
TEST_F(CampaignCatalogue, RecordsHeldAcrossReReadsStayReadableWhileTheirSceneLasts) {
    Resources::SetOverride("levels-en", Catalogue({{"ff"}, {"ff", "ff"}}, "en"));
    Resources::SetOverride("levels-es", Catalogue({{"ff"}, {"ff", "ff"}}, "es"));
    LevelsManager* levels = Create();
    City* city = levels->ActiveCity();
    MissionGroup* group = levels->ActiveMissionGroup();
    Mission* mission = levels->ActiveMission();
    levels->ParseAllLevels("levels-es");
    levels->UpdateActiveDatas();
    Mission* spanish = levels->ActiveMission();
    // The first records are four reads old after this loop and the Spanish one three, with a
    // failed read among them, so keeping just the previous tree alive would not be enough.
    for (const char* source : {"levels-missing", "levels-en", "levels-es"}) {
        levels->ParseAllLevels(source);
        levels->UpdateActiveDatas();
    }
    EXPECT_EQ(city->Name, "en City 0");
    EXPECT_EQ(group->Name, "en Group 0.0");
    EXPECT_EQ(mission->Name, "en Mission 0.0.0");
    EXPECT_EQ(spanish->Name, "es Mission 0.0.0");
    // Rewards hang off the mission record and have to stay readable along with it.
    ASSERT_TRUE(spanish->FirstReward);
    EXPECT_EQ(spanish->FirstReward->Coin, 100);
    mission->Completed = true; // a record no longer in the tree: the tree does not see it
    EXPECT_FALSE(levels->ActiveMission()->Completed);
}

TEST_F(CampaignCatalogue, EmptyCitiesAndGroupsGiveNoneAndNavigationDoesNothing) {
    // City 0 has no groups, city 1 one group without missions.
    Resources::SetOverride("levels-en", Catalogue({{}, {""}}));
    LevelsManager* levels = Create();
    ASSERT_EQ(levels->Cities.size(), 2u);
    EXPECT_EQ(Selection(*levels), "1.0.-"); // city 0 has no open group to offer
    levels->NextMission();
    levels->PreviousMission();
    EXPECT_EQ(Selection(*levels), "1.0.-");
    levels->PreviousCity();
    EXPECT_EQ(Selection(*levels), "0.-.-");
    levels->NextMission();
    // Id 10 belongs to the group in city 1; with city 0 active it matches nothing and the
    // selection stays put.
    levels->ChangeMissionGroup(10);
    EXPECT_EQ(Selection(*levels), "0.-.-");
    levels->NextCity();
    EXPECT_EQ(Selection(*levels), "1.0.-");
    levels->SaveGame();
    // Empty cities and groups still get their entries, which keeps the later ones at their
    // positions in a save that is read by position. The comparison is exact, down to the two
    // spaces inside the empty brackets.
    EXPECT_EQ(e.Prefs().GetString(LevelsManager::SaveKey),
              R"({"Cities":[ {"MissionGroups":[  ]}, {"MissionGroups":[ {"Missions":[  ]} ]} ]})");
}

} // namespace
} // namespace game
