/*
 * Drives the campaign manager through its starting selection, paging, change events, and the
 * saving and restoring of progress. A start goes through Create or the same steps by hand: the
 * catalogue is set as a resource override, any saved text is stored, and only then is the
 * component built, because it reads both while it is created. Results are compared as short
 * strings, "city.group.mission" for the selection and "fft|ff;f;" for the flags, with "|" between
 * groups and ";" after a city. Table cases run on an engine of their own, so progress saved by one
 * case cannot reach the next; tests about several starts share a store on purpose.
 */
#include "CampaignTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/core/Resources.h"
#include "game/campaign/LevelsManager.h"

#include <functional>
#include <gtest/gtest.h>

using namespace engine;

namespace game {
namespace {

using testing_campaign::Announcements;
using testing_campaign::Catalogue;
using testing_campaign::Flags;
using testing_campaign::Selection;

class CampaignProgress : public ::testing::Test {
protected:
    // Overrides are static state of Resources, not of an engine, so a catalogue left in place
    // would still be there for the next test in the process.
    void TearDown() override { Resources::ClearOverrides(); }

    // A campaign manager on `catalogue` as "levels-en", with `saved` stored as its progress (if any).
    static LevelsManager* Create(Engine& engine, const std::string& catalogue, const char* saved = nullptr) {
        // Must come before Build, together with the saved text: the flags are already restored
        // when Create returns. With a null `saved` the key is left untouched, so a store carried
        // over from an earlier engine keeps the document it holds.
        Resources::SetOverride("levels-en", catalogue);
        if (saved) engine.Prefs().SetString(LevelsManager::SaveKey, saved);
        LevelsManager* levels = nullptr;
        // The pointer handed out is borrowed. The component goes with its object, so callers may
        // use it only while that object and the engine passed in are alive.
        engine.Build([&] { levels = engine.CreateObject("MainScripts")->AddComponent<LevelsManager>(); });
        return levels;
    }

    Engine e;
};

// The city is the first with a group not flagged done ("*" marks that flag), else the last. The
// group is the first whose last mission is not won, else the last. The mission is the first not
// won, else the last. For {"tt", "tff"} group 0 ends in a win, so group 1 is taken, and its first
// open mission is at position 1: "0.1.1".
TEST_F(CampaignProgress, TheStartingSelectionFollowsTheChoiceRules) {
    struct Case {
        std::vector<std::vector<std::string>> Cities;
        const char* Selection; // city.group.mission, by position
    };
    const Case cases[] = {
        {{{"fff", "ff"}, {"f"}}, "0.0.0"},
        {{{"tff", "ff"}}, "0.0.1"},
        {{{"fft", "ff"}}, "0.1.0"}, // only the last mission won: the group counts as done
        {{{"tt", "tff"}}, "0.1.1"},
        {{{"ttt", "ttt"}}, "0.1.2"},         // all won: the last group, its last mission
        {{{"*ff", "*f"}, {"ff"}}, "1.0.0"},  // the city rule reads the groups' own flags only
        {{{"*f"}, {"*f"}, {"*f"}}, "2.0.0"}, // no city with an open group: the last city
        {{{"ttt"}, {"ff"}}, "0.0.2"},        // mission progress plays no part in the city rule
    };
    for (const Case& c : cases) {
        // Declared inside the loop so the manager of one case, which saves as it goes, writes to
        // preferences that the next case does not see.
        Engine fresh;
        LevelsManager* levels = Create(fresh, Catalogue(c.Cities));
        EXPECT_EQ(Selection(*levels), c.Selection) << Catalogue(c.Cities);
    }
    // The group rule looks at the last mission alone, while GetFirstIncompleteMission looks from
    // the front. In "fft" the group counts as done, yet its mission 0 is still the first one not
    // won.
    LevelsManager* levels = Create(e, Catalogue({{"fft", "ff"}}));
    EXPECT_EQ(levels->GetFirstIncompleteMission(levels->Cities[0]->MissionGroups[0].get()),
              levels->Cities[0]->MissionGroups[0]->Missions[0].get());
}

TEST_F(CampaignProgress, CreationAnnouncesTheCityThenTheGroupThenTheMission) {
    Resources::SetOverride("levels-en", Catalogue({{"tf"}}));
    std::unique_ptr<Announcements> heard;
    // The listener is attached inside the Build callback, straight after AddComponent, because the
    // announcements come before Build returns. One attached to the result of Create would be too
    // late to hear them.
    e.Build([&] {
        heard =
            std::make_unique<Announcements>(*e.CreateObject("MainScripts")->AddComponent<LevelsManager>());
    });
    // Group ids start at 10 and mission ids at 0. In "tf" the first mission is won, so the mission
    // announced is 1.
    EXPECT_EQ(heard->Lines, (std::vector<std::string>{"City 0", "Group 10", "Mission 1"}));
    heard.reset();
}

// Changing city chooses the group and mission afresh by the starting rules, while changing group
// goes to the new group's first open mission. Asking for the active group again is silent and
// keeps the mission, but setting the active mission again does announce it. A step past either end
// leaves the selection alone and raises no event.
TEST_F(CampaignProgress, PagingMovesWithinItsListAnnouncesEachChangeAndDoesNothingAtTheEnds) {
    struct Case {
        const char* Name;
        std::function<void(LevelsManager&)> Before, Op;
        const char* Selection;
        std::vector<std::string> Heard;
    };
    auto none = [](LevelsManager&) {};
    // Turns a member function into a step that calls it two times. The lists paged here hold three
    // entries, so two calls from position 0 reach the last one, at position 2.
    auto twice = [](void (LevelsManager::*op)()) {
        return [op](LevelsManager& l) {
            (l.*op)();
            (l.*op)();
        };
    };
    const Case cases[] = {
        {"next mission", none, &LevelsManager::NextMission, "0.0.1", {"Mission 1"}},
        {"next mission on the last",
         twice(&LevelsManager::NextMission),
         &LevelsManager::NextMission,
         "0.0.2",
         {}},
        {"previous mission",
         twice(&LevelsManager::NextMission),
         &LevelsManager::PreviousMission,
         "0.0.1",
         {"Mission 1"}},
        {"previous mission on the first", none, &LevelsManager::PreviousMission, "0.0.0", {}},
        {"next city", none, &LevelsManager::NextCity, "1.1.1", {"City 1", "Group 11", "Mission 1"}},
        {"next city from the last", twice(&LevelsManager::NextCity), &LevelsManager::NextCity, "2.0.0", {}},
        {"previous city",
         twice(&LevelsManager::NextCity),
         &LevelsManager::PreviousCity,
         "1.1.1",
         {"City 1", "Group 11", "Mission 1"}},
        {"previous city from the first", none, &LevelsManager::PreviousCity, "0.0.0", {}},
        {"the active group again keeps the mission",
         &LevelsManager::NextMission,
         [](LevelsManager& l) { l.ChangeMissionGroup(10); },
         "0.0.1",
         {}},
        {"another group",
         &LevelsManager::NextMission,
         [](LevelsManager& l) { l.ChangeMissionGroup(11); },
         "0.1.0",
         {"Group 11", "Mission 0"}},
        {"a group of another city only",
         none,
         [](LevelsManager& l) { l.ChangeMissionGroup(12); },
         "0.0.0",
         {}},
        {"the same mission again",
         none,
         [](LevelsManager& l) { l.SetActiveMission(l.ActiveMission()); },
         "0.0.0",
         {"Mission 0"}},
        {"the events raised again",
         none,
         [](LevelsManager& l) {
             // Mission comes first here, unlike the order at creation, so the expected lines show
             // that a call raises its own event alone and does not bring the other two with it.
             l.OnMissionChanged();
             l.OnCityChanged();
             l.OnMissionGroupChanged();
         },
         "0.0.0",
         {"Mission 0", "City 0", "Group 10"}},
        {"the selection chosen again",
         &LevelsManager::NextCity,
         &LevelsManager::UpdateSelectedMission,
         "0.0.0",
         {"City 0", "Group 10", "Mission 0"}},
    };
    for (const Case& c : cases) {
        // Group ids restart at 10 in every city, so 10 and 11 occur in cities 0 and 1, while 12
        // occurs in city 1 alone. That is why ChangeMissionGroup(12) does nothing while city 0 is
        // active.
        Engine fresh;
        // City 1: group 10 done (its last mission won), group 11 open at its second mission, group 12.
        LevelsManager* levels = Create(fresh, Catalogue({{"fff", "ff"}, {"t", "tf", "f"}, {"ff"}}));
        c.Before(*levels);
        // Attached after Before has run, so the lines heard come from Op alone and not from the
        // moves that set the case up.
        Announcements heard(*levels);
        c.Op(*levels);
        EXPECT_EQ(Selection(*levels), c.Selection) << c.Name;
        EXPECT_EQ(heard.Lines, c.Heard) << c.Name;
    }
}

// The text is compared byte for byte, spaces included. Flags are written as the strings "true" and
// "false", and an empty list keeps two spaces between its brackets. A campaign without cities can
// still be created and saved.
TEST_F(CampaignProgress, TheProgressDocumentHasItsExactLayout) {
    struct Case {
        std::vector<std::vector<std::string>> Cities;
        const char* Document;
    };
    const Case cases[] = {
        {{{"tf", "f"}},
         R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "true", "false" ]}, {"Missions":[ "false" ]} ]} ]})"},
        {{{"f", ""}, {}},
         R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "false" ]}, {"Missions":[  ]} ]}, {"MissionGroups":[  ]} ]})"},
        {{}, R"({"Cities":[  ]})"},
    };
    for (const Case& c : cases) {
        Engine fresh;
        LevelsManager* levels = Create(fresh, Catalogue(c.Cities));
        // SaveGame writes to the preferences at once; no engine step is needed before the document
        // can be read back.
        levels->SaveGame();
        EXPECT_EQ(fresh.Prefs().GetString(LevelsManager::SaveKey), c.Document);
    }
}

TEST_F(CampaignProgress, NothingIsStoredUntilTheManagerGoesAndThenTheProgressIsSaved) {
    LevelsManager* levels = Create(e, Catalogue({{"ff"}, {"t"}}));
    EXPECT_EQ(Flags(*levels), "ff;t;"); // no saved document: the catalogue's flags stand
    e.Step(1.0 / 60);
    EXPECT_FALSE(e.Prefs().HasKey(LevelsManager::SaveKey));
    // The flag is changed on the mission itself and the manager is not told. The document is made
    // from the live missions at the time of saving, so "ff" comes out as "true", "false".
    levels->ActiveMission()->Completed = true;
    e.Destroy(levels->Object());
    // The document is looked at only after another step, so the test holds whether the object goes
    // at once or at the end of a frame. `levels` must not be used from here on.
    e.Step(1.0 / 60);
    EXPECT_EQ(
        e.Prefs().GetString(LevelsManager::SaveKey),
        R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "true", "false" ]} ]}, {"MissionGroups":[ {"Missions":[ "true" ]} ]} ]})");
    EXPECT_FALSE(e.Prefs().HasKey(LevelsManager::UnreadableSaveKey));
}

// An empty string and "false" in any case mean not won, and other text means won, even "yes": the
// six entries of the first case give "tftfft". Plain JSON true and false are taken too. Missing
// missions, groups or cities are no error, so one saved "true" on "fft|ft;t;" changes the first
// flag alone.
TEST_F(CampaignProgress, SavedFlagsAreRestoredByPositionAndWhatTheyDoNotReachKeepsTheCatalogueFlag) {
    struct Case {
        std::vector<std::vector<std::string>> Cities;
        const char* Saved;
        const char* Flags;
    };
    const Case cases[] = {
        {{{"ffffff"}},
         R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "True", "", "yes", "FALSE", "false", "true" ]} ]} ]})",
         "tftfft;"},
        {{{"ttt"}}, R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "false", false, true ]} ]} ]})", "fft;"},
        {{{"fft", "ft"}, {"t"}},
         R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "true" ]} ]} ]})",
         "tft|ft;t;"},
        {{{"ft"}, {"t"}}, R"({"Cities":[ {}, {"MissionGroups":[ {} ]} ]})", "ft;t;"},
        {{{"t"}}, R"({})", "t;"},
    };
    for (const Case& c : cases) {
        Engine fresh;
        LogCapture log;
        LevelsManager* levels = Create(fresh, Catalogue(c.Cities), c.Saved);
        EXPECT_EQ(Flags(*levels), c.Flags) << c.Saved;
        EXPECT_EQ(log.Count(LogLevel::Error), 0u) << c.Saved;
        EXPECT_FALSE(fresh.Prefs().HasKey(LevelsManager::UnreadableSaveKey)) << c.Saved;
    }
}

// A saved document that cannot be read whole never crashes the game nor costs the player progress: what
// fits is applied, the rest is ignored and logged, and a document of the wrong form is kept aside before
// the next save replaces it.
TEST_F(CampaignProgress, ABrokenSavedDocumentAppliesWhatFitsAndKeepsTheUnreadableAside) {
    struct Case {
        const char* Saved;
        const char* Flags;  // after creation, on the catalogue "fft|ff;f;"
        bool KeptAside;     // the text is under UnreadableSaveKey
        const char* Logged; // part of the error line
    };
    // Text that does not parse is not applied at all, even if its beginning holds a "true". In a
    // document that parses, a wrong entry is passed over but keeps its position: [5, "true", null]
    // on "fft" leaves mission 0 at f, sets mission 1 to t and leaves mission 2 at t.
    const Case cases[] = {
        {R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "true")", "fft|ff;f;", true, "not valid JSON"},
        {"garbage", "fft|ff;f;", true, "not valid JSON"},
        {R"(["true"])", "fft|ff;f;", true, "wrong type"},
        {R"({"Cities":"true"})", "fft|ff;f;", true, "wrong type"},
        {R"({"Cities":[ {"MissionGroups":"x"}, {"MissionGroups":[ {"Missions":[ "true" ]} ]} ]})",
         "fft|ff;t;", true, "wrong type"},
        {R"({"Cities":[ {"MissionGroups":[ {"Missions":[ 5, "true", null ]}, 3 ]} ]})", "ftt|ff;f;", true,
         "wrong type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Saved);
        Engine fresh;
        LogCapture log;
        LevelsManager* levels = Create(fresh, Catalogue({{"fft", "ff"}, {"f"}}), c.Saved);
        EXPECT_EQ(Flags(*levels), c.Flags);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.Logged));
        EXPECT_EQ(fresh.Prefs().HasKey(LevelsManager::UnreadableSaveKey), c.KeptAside);
        // Ends the first run, which makes the manager save, while the engine object and its
        // preferences stay alive for the second run to read.
        fresh.Shutdown();
        // The save at the end writes a readable document and leaves the one kept aside alone.
        LogCapture again;
        Engine next;
        // The store still belongs to `fresh`, so the deleter does nothing; an ordinary one would
        // free it twice. `next` is declared later and is therefore destroyed first, while the
        // store still exists.
        next.SetPrefs(std::shared_ptr<KeyValueStore>(&fresh.Prefs(), [](KeyValueStore*) {}));
        LevelsManager* reread = Create(next, Catalogue({{"fft", "ff"}, {"f"}}));
        EXPECT_EQ(Flags(*reread), c.Flags);
        EXPECT_EQ(again.Count(LogLevel::Error), 0u);
        EXPECT_EQ(next.Prefs().GetString(LevelsManager::UnreadableSaveKey), c.KeptAside ? c.Saved : "");
    }
}

// Progress beyond a shorter catalogue (another language's, or one that shrank) is written back as it
// was saved, and a catalogue that holds it again restores it.
TEST_F(CampaignProgress, ProgressBeyondTheCatalogueIsSavedAgainAndReturnsWithACatalogueThatHoldsIt) {
    const char* saved =
        R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "true", "true", "false", "True" ]}, {"Missions":[ "true" ]}, )"
        R"({"Missions":[ true ]} ]}, {"MissionGroups":[ {"Missions":[ "true" ]} ]}, )"
        R"({"MissionGroups":[ {"Missions":[ "false", "true", 7 ]}, {} ]} ]})";
    // Held outside both engines, so what the first run saves is there for the second.
    auto store = std::make_shared<MemoryKeyValueStore>();
    {
        Engine run;
        run.SetPrefs(store);
        LogCapture log;
        LevelsManager* levels = Create(run, Catalogue({{"fft", "ff"}, {"f"}}), saved);
        // Only positions the catalogue holds are applied: "fft" takes the first three of four
        // saved flags and becomes "ttf", and "ff" takes one and becomes "tf".
        EXPECT_EQ(Flags(*levels), "ttf|tf;t;");
        EXPECT_TRUE(
            log.Contains(LogLevel::Error, "reaches further than campaign catalogue \"levels-en\": 3"));
        // The one flag of a type the document never holds: the document is kept as it was.
        EXPECT_TRUE(log.Contains(LogLevel::Error, "1 entries of the wrong type"));
        EXPECT_EQ(store->GetString(LevelsManager::UnreadableSaveKey), saved);
        levels->Cities[0]->MissionGroups[1]->Missions[1]->Completed = true; // a win
        levels->SaveGame();
        // The part beyond the catalogue is written in the usual layout, not copied byte for byte:
        // "True" keeps its spelling, plain true becomes "true", the 7 becomes "false", and the
        // empty group gains an empty list. The new win stands beside it in group 1.
        EXPECT_EQ(
            store->GetString(LevelsManager::SaveKey),
            R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "true", "true", "false", "True" ]}, {"Missions":[ "true", "true" ]}, )"
            R"({"Missions":[ "true" ]} ]}, {"MissionGroups":[ {"Missions":[ "true" ]} ]}, )"
            R"({"MissionGroups":[ {"Missions":[ "false", "true", "false" ]}, {"Missions":[  ]} ]} ]})");
    }
    Engine next;
    next.SetPrefs(store);
    LogCapture log;
    LevelsManager* levels = Create(next, Catalogue({{"ffff", "ff", "f"}, {"f"}, {"fff", "f"}}));
    // The larger catalogue takes up what the first run carried along: the fourth flag of group 0,
    // the third group and the third city. The last group had no saved missions and keeps its
    // catalogue "f".
    EXPECT_EQ(Flags(*levels), "ttft|tt|t;t;ftf|f;");
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // The 7 was replaced when the first run saved, so this start reads a document without faults
    // and has nothing to keep aside.
    EXPECT_FALSE(store->HasKey(std::string(LevelsManager::UnreadableSaveKey) + "-2"));
}

// Two starts on two different unreadable documents: each is kept, neither over the other.
TEST_F(CampaignProgress, ACopyKeptAsideIsNeverOverwrittenByALaterUnreadableDocument) {
    auto store = std::make_shared<MemoryKeyValueStore>();
    LogCapture log;
    // The third text repeats the first, which already has its copy, so three starts leave two
    // copies. Create puts the text over whatever the previous run saved under the same key.
    for (const char* saved : {"garbage", R"({"Cities":"true"})", "garbage"}) {
        Engine run;
        run.SetPrefs(store);
        Create(run, Catalogue({{"ff"}}), saved);
    }
    EXPECT_EQ(store->GetString(LevelsManager::UnreadableSaveKey), "garbage");
    EXPECT_EQ(store->GetString(std::string(LevelsManager::UnreadableSaveKey) + "-2"), R"({"Cities":"true"})");
    EXPECT_FALSE(store->HasKey(std::string(LevelsManager::UnreadableSaveKey) + "-3"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "kept under \"LevelSaveData.unreadable-2\""));
    // Neither text gave any flags, so the last run saved those of the catalogue, in the normal
    // layout.
    EXPECT_EQ(store->GetString(LevelsManager::SaveKey),
              R"({"Cities":[ {"MissionGroups":[ {"Missions":[ "false", "false" ]} ]} ]})");
}

} // namespace
} // namespace game
