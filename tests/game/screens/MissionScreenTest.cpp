// The mission screen over the campaign manager's selection: the start button's lock, the damage warning,
// the map slide, the interstitials, the start with and without energy, the details and the paging ends.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponsManager.h"
#include "game/campaign/LevelsManager.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/screens/Launch.h"
#include "game/screens/MapController.h"
#include "game/screens/MissionScreenController.h"
#include "tests/engine/core/AllocationCount.h"
#include "tests/game/armory/ArmoryTestSupport.h"
#include "tests/game/campaign/CampaignTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace game {
namespace {

using namespace engine;

constexpr double Frame = 1.0 / 60.0;

// Compares whole lines, not parts of them; each match adds one to the sum.
size_t Count(const LogCapture& log, const std::string& text) {
    size_t n = 0;
    for (const LogLine& line : log.Lines())
        n += line.Text == text;
    return n;
}

// The services object on a campaign of three cities (3 + 2 missions, 1 mission, 2 missions; group ids 10,
// 11), the two-rifle armory (the selected rifle does 70 damage) and the economy; the screen's controls as
// plain widgets, stand-ins for the city maps and the two popups, and a build list of the screen (0), the
// play scene (1) and the weapons screen (2).
class MissionScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The overrides come before the managers are created, so that they find these catalogues.
        // In the levels, each inner list is a city, each string a mission group and each letter a
        // mission, with 'f' for one not yet won.
        Resources::SetOverride("weapons", testing_armory::TwoRifles());
        Resources::SetOverride("levels-en", testing_campaign::Catalogue({{"fff", "ff"}, {"f"}, {"ff"}}));
        e.Build([&] {
            services = e.CreateObject("MainScripts");
            services->Tag = ServicesTag;
            levels = services->AddComponent<LevelsManager>();
            services->AddComponent<WeaponsManager>();
            services->AddComponent<CoinManager>();
            services->AddComponent<DiamondManager>();
            energy = services->AddComponent<EnergyManager>();
        });
        // The campaign, its selection and the energy have to outlast the scene loads below; the
        // screen is rebuilt on each visit while these stay the same objects.
        e.DontDestroyOnLoad(services);
        // The template names end in the catalogue's own city names, \"en City 0\" to \"en City
        // 2\", so each city has a map to show.
        for (int c = 0; c < 3; ++c)
            e.RegisterTemplate("Maps/en City " + std::to_string(c), [](Engine& en, GameObject* parent) {
                GameObject* map = en.CreateObject("Map", parent);
                map->AddComponent<MapController>();
                return map;
            });
        for (const char* popup : {"EnergyBuyPopup", "DamageAlertPopup"})
            e.RegisterTemplate(std::string("Popups/") + popup,
                               [popup](Engine& en, GameObject*) { return en.CreateObject(popup); });
        // BuildScreen runs on every load of scene 0 and replaces the screen pointer. After a load
        // of another scene the old pointer must not be used until scene 0 has been loaded again.
        e.SetBuildList({{0, "MissionScreen", [this](Engine& en) { BuildScreen(en); }},
                        {1, "PlayScene", [](Engine&) {}},
                        {2, "WeaponScreen", [](Engine&) {}}});
        e.LoadSceneNow(0);
        e.Step(Frame); // the screen's start
    }
    void TearDown() override { Resources::ClearOverrides(); }

    void BuildScreen(Engine& en) {
        GameObject* canvas = en.CreateObject("Canvas");
        canvas->Tag = MainCanvasTag;
        canvas->AddComponent<Canvas>();
        auto button = [&](const char* name, GameObject* parent) {
            return en.CreateObject(name, parent)->AddComponent<Button>();
        };
        auto text = [&](const char* name, GameObject* parent) {
            return en.CreateObject(name, parent)->AddComponent<Text>();
        };
        // The mission controls hang under this object and the city controls under the canvas, so
        // hiding the details leaves the city paging and the map in view.
        GameObject* detail = en.CreateObject("MissionDetail", canvas);
        screen = en.CreateObject("MissionScreenController")->AddComponent<MissionScreenController>();
        screen->CityBack = button("CityBack", canvas);
        screen->CityNext = button("CityNext", canvas);
        screen->LevelBack = button("LevelBack", detail);
        screen->LevelNext = button("LevelNext", detail);
        screen->StartBtn = button("StartBtn", detail);
        screen->DamageRecommendedBtn = button("DamageRecommendedBtn", detail);
        screen->CitySelect = text("CitySelect", canvas);
        screen->LevelHeader = text("LevelHeader", detail);
        screen->LevelNumberText = text("LevelNumberText", detail);
        screen->MissionDescription = text("MissionDescription", detail);
        screen->EnergyConsumeText = text("EnergyConsumeText", detail);
        screen->RewardCoinText = text("RewardCoinText", detail);
        screen->CompletedText = text("CompletedText", detail);
        screen->MapLayer = en.CreateObject("MapLayer", canvas);
        screen->EnergyBuyPopup = Template("Popups/EnergyBuyPopup");
        screen->DamageAlertPopup = Template("Popups/DamageAlertPopup");
        screen->MissionDetail = detail;
        screen->MissionRefusedNotice = en.CreateObject("MissionRefusedNotice", canvas);
        // Wired as the scene wires them.
        const Ref<MissionScreenController> ref(screen);
        // The handler holds a Ref and not the plain pointer, so a press after the screen has been
        // destroyed finds nothing and does nothing.
        auto bind = [&](const Ref<Button>& b, void (MissionScreenController::*op)()) {
            b->OnClick.Subscribe([ref, op] {
                if (MissionScreenController* s = ref.Get()) (s->*op)();
            });
        };
        bind(screen->CityBack, &MissionScreenController::PreviousCity);
        bind(screen->CityNext, &MissionScreenController::NextCity);
        bind(screen->LevelBack, &MissionScreenController::PreviousMission);
        bind(screen->LevelNext, &MissionScreenController::NextMission);
        bind(screen->StartBtn, &MissionScreenController::StartGame);
        bind(screen->DamageRecommendedBtn, &MissionScreenController::DamageRecommendedBtnClicked);
    }

    // Both lookups use at(), so a wrong index throws instead of reading past the end. The
    // reference leads into the campaign itself, and changes made through it last across scene
    // loads.
    MissionGroup& Group(int city, int group) { return *levels->Cities.at(city)->MissionGroups.at(group); }
    // The live maps under the map layer.
    size_t LiveMaps() const {
        // A destroyed map can still be listed as a child for a while, so those already marked for
        // destruction are left out of the count.
        size_t n = 0;
        for (GameObject* o : screen->MapLayer->Children())
            n += !o->IsDestroying();
        return n;
    }
    bool Shown(const Ref<Button>& b) const { return b->Object()->ActiveSelf(); }
    void Step(int frames = 1) { e.StepFrames(frames, Frame); }

    Engine e;
    GameObject* services = nullptr;
    LevelsManager* levels = nullptr;
    EnergyManager* energy = nullptr;
    MissionScreenController* screen = nullptr;
};

TEST_F(MissionScreenTest, ALaterMissionStartsOnlyOnceItsPredecessorInTheGroupIsWon) {
    struct Case {
        const char* Won; // per mission of the first group, 't' won
        int Mission;
        bool Usable;
    };
    // Only the mission directly before counts: with \"ftf\" mission 2 is open because mission 1 is
    // won, although mission 0 is not, while mission 1 stays locked behind mission 0. Mission 0 has
    // no predecessor and is open even with \"fff\".
    for (const Case& c :
         {Case{"fff", 0, true}, Case{"fff", 1, false}, Case{"tff", 1, true}, Case{"tff", 2, false},
          Case{"ftf", 2, true}, Case{"ftf", 1, false}, Case{"ttt", 2, true}}) {
        SCOPED_TRACE(std::string(c.Won) + " mission " + std::to_string(c.Mission));
        MissionGroup& group = Group(0, 0);
        // The marks live in the campaign, which outlasts the scene loads, so each case writes all
        // three and inherits none from the case before.
        for (size_t m = 0; m < group.Missions.size(); ++m)
            group.Missions[m]->Completed = c.Won[m] == 't';
        levels->SetActiveMission(group.Missions.at(static_cast<size_t>(c.Mission)).get());
        Step();
        EXPECT_EQ(screen->StartBtn->Interactable, c.Usable);
        EXPECT_EQ(screen->StartBtn->Press(), c.Usable) << "a locked button takes no press";
        Step(); // a press that went through loads the play scene
        EXPECT_EQ(e.ActiveSceneName(), c.Usable ? "PlayScene" : "MissionScreen");
        // A case that started the mission has left the screen, so it is loaded anew; this also
        // points screen at the new controller before the next case touches it.
        if (e.ActiveSceneName() != "MissionScreen") {
            e.LoadSceneNow(0);
            Step();
        }
    }
}

TEST_F(MissionScreenTest, TheDamageWarningShowsOnlyForATargetTheRifleCannotDropInOneShot) {
    // The health values below are chosen around this damage: 69 and 70 fall to one shot of 70, and
    // 71 is the first that does not.
    ASSERT_EQ(WeaponsManager::Instance->SelectedWeapon->Damage(), 70);
    struct Case {
        int Health;
        bool Shown;
    };
    for (const Case& c : {Case{70, false}, Case{69, false}, Case{71, true}}) {
        SCOPED_TRACE(c.Health);
        levels->ActiveMission()->Health = c.Health;
        // Writing the health directly tells nobody, so the change is announced by hand to make the
        // screen compare again.
        levels->OnMissionChanged();
        EXPECT_EQ(Shown(screen->DamageRecommendedBtn), c.Shown);
    }
    // Relies on the last case, health 71, having left the button shown.
    screen->DamageRecommendedBtn->Press();
    EXPECT_NE(e.FindByPath("DamageAlertPopup"), nullptr);
}

TEST_F(MissionScreenTest, PagingTwoCitiesQuicklyKeepsThreeMapsUntilTheSlideEndsThenOnlyTheNewestAtTheOrigin) {
    ASSERT_EQ(screen->Maps.size(), 1u);
    EXPECT_EQ(screen->Maps[0]->LocalPosition(), Vec3(0, 0, 0));
    screen->CityNext->Press();
    EXPECT_EQ(screen->LastMap->LocalPosition(), Vec3(994, 0, 0))
        << "the first new map comes in 994 to the right";
    Step(3);
    // Kept because the second new map is placed relative to wherever the first has got to: if that
    // were 700, the second would start at 1694.
    const float halfway = screen->LastMap->LocalPosition().x;
    EXPECT_LT(halfway, 994);
    EXPECT_GT(halfway, 1);
    screen->CityNext->Press();
    ASSERT_EQ(screen->Maps.size(), 3u);
    EXPECT_EQ(screen->LastMap->LocalPosition(), Vec3(halfway + 994, 0, 0))
        << "994 beyond the newest, mid-slide";
    Step();
    EXPECT_EQ(LiveMaps(), 3u);
    // Each older map trails the next one by 990 (placed oldest first, so the oldest follows a frame late).
    EXPECT_FLOAT_EQ(screen->Maps[1]->LocalPosition().x, screen->Maps[2]->LocalPosition().x - 990);
    EXPECT_LT(screen->Maps[0]->LocalPosition().x, screen->Maps[1]->LocalPosition().x);
    // A Ref reads as null once its object is destroyed, so the oldest one can prove its map is
    // gone, which a plain pointer could not.
    const Ref<GameObject> newest = screen->LastMap;
    const Ref<GameObject> oldest = screen->Maps[0];
    // Three seconds are long enough for the slide to finish; its end clears TweenMap, drops the
    // older maps and leaves the newest exactly at the origin.
    e.Advance(3, Frame);
    EXPECT_FALSE(screen->TweenMap);
    ASSERT_EQ(screen->Maps.size(), 1u);
    EXPECT_EQ(screen->Maps[0], newest);
    EXPECT_EQ(newest->LocalPosition(), Vec3(0, 0, 0));
    EXPECT_EQ(oldest, nullptr);
    EXPECT_EQ(LiveMaps(), 1u);
}

TEST_F(MissionScreenTest, PagingToTheNextMissionAsksForAnInterstitialAndPagingBackDoesNot) {
    LogCapture log;
    screen->LevelNext->Press();
    EXPECT_EQ(levels->ActiveMission()->Id, 1);
    EXPECT_EQ(Count(log, "interstitial requested"), 1u);
    // The limit of one click a frame holds for each button separately, so the back button may be
    // pressed in the same frame as the next button. The counts are running totals, and this press
    // must leave the total at 1.
    screen->LevelBack->Press();
    EXPECT_EQ(levels->ActiveMission()->Id, 0);
    EXPECT_EQ(Count(log, "interstitial requested"), 1u);
    e.Step(Frame); // a button clicks once a frame
    screen->LevelNext->Press();
    EXPECT_EQ(Count(log, "interstitial requested"), 2u);
    // A group chosen on the map asks for one too (once the map has started).
    Step();
    screen->LastMap->GetComponent<MapController>()->ChangeMissionGroup(11);
    EXPECT_EQ(levels->ActiveMissionGroup()->Id, 11);
    EXPECT_EQ(Count(log, "interstitial requested"), 3u);
}

TEST_F(MissionScreenTest, StartWithNoEnergyOpensTheEnergyPopupAndStartsNothing) {
    energy->SetEnergy(0);
    screen->StartBtn->Press();
    // A load asked for by the press would take effect in this step, so the scene name is checked
    // only afterwards.
    Step();
    EXPECT_NE(e.FindByPath("EnergyBuyPopup"), nullptr);
    EXPECT_EQ(e.ActiveSceneName(), "MissionScreen");
    EXPECT_EQ(energy->Energy(), 0);
}

TEST_F(MissionScreenTest, StartWithOneEnergySpendsItAndLoadsThePlayScene) {
    energy->SetEnergy(1);
    Time::SetScale(0.5f);
    screen->StartBtn->Press();
    // The point is taken at the press itself, before the step that changes the scene, and the
    // halved time scale is back at 1 by then too.
    EXPECT_EQ(energy->Energy(), 0);
    EXPECT_EQ(Time::Scale(), 1);
    Step();
    EXPECT_EQ(e.ActiveSceneName(), "PlayScene");
    EXPECT_EQ(e.FindByPath("EnergyBuyPopup"), nullptr);
}

// Pressed again before the scene goes (a load that takes frames, or another control in the same frame):
// the first way out taken stands, and one mission costs one point.
TEST_F(MissionScreenTest, TheFirstWayOutTakenStandsAndAMissionCostsOnePoint) {
    struct Case {
        const char* Presses; // S: start, B: back
        int Energy;
        const char* Scene;
    };
    // Each case begins with 5 points. Start twice, or start then back, costs one and leaves 4;
    // back then start costs nothing, because the way to the weapons screen was already taken.
    const Case cases[] = {{"SS", 4, "PlayScene"}, {"SB", 4, "PlayScene"}, {"BS", 5, "WeaponScreen"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Presses);
        e.LoadSceneNow(0);
        Step();
        energy->SetEnergy(5);
        // Calls the operations and not the buttons, since a button takes one click a frame and
        // would swallow the second press before the screen saw it.
        for (const char* press = c.Presses; *press; ++press)
            if (*press == 'S')
                screen->StartGame();
            else
                screen->BackClicked();
        EXPECT_EQ(energy->Energy(), c.Energy);
        Step();
        EXPECT_EQ(e.ActiveSceneName(), c.Scene);
        // Checked again after the load, so that a point taken late, during the change of scene,
        // would show as well.
        EXPECT_EQ(energy->Energy(), c.Energy);
    }
}

// The play scene refused the mission last entered: the screen says so on arrival, for a while, once.
TEST_F(MissionScreenTest, AMissionThePlaySceneRefusedIsToldOnArrivalThenTheNoticeGoes) {
    EXPECT_FALSE(screen->MissionRefusedNotice->ActiveSelf());
    // The flag sits on the persistent levels manager, so it survives the load and the newly built
    // screen finds it at its start.
    levels->MissionRefused = true;
    e.LoadSceneNow(0);
    Step();
    EXPECT_TRUE(screen->MissionRefusedNotice->ActiveSelf());
    EXPECT_FALSE(levels->MissionRefused) << "told once";
    // The two advances bracket the end of the notice: one stops about 0.1 seconds before it, the
    // other goes about 0.1 seconds past it.
    e.Advance(MissionScreenController::RefusedNoticeTime - 0.1, Frame);
    EXPECT_TRUE(screen->MissionRefusedNotice->ActiveSelf());
    e.Advance(0.2, Frame);
    EXPECT_FALSE(screen->MissionRefusedNotice->ActiveSelf());
    // The next visit has nothing to tell.
    e.LoadSceneNow(0);
    Step();
    EXPECT_FALSE(screen->MissionRefusedNotice->ActiveSelf());
}

TEST_F(MissionScreenTest, TheDetailsShowTheMissionNumberRewardAndCompletedMark) {
    EXPECT_EQ(screen->CitySelect->GetText(), "en City 0");
    EXPECT_EQ(screen->LevelHeader->GetText(), "en Mission 0.0.0");
    EXPECT_EQ(screen->MissionDescription->GetText(), "");
    // The position is counted from one within the group, not the city: the first of the group's
    // three missions reads 1/3, though the city has five.
    EXPECT_EQ(screen->LevelNumberText->GetText(), "1/3");
    EXPECT_EQ(screen->EnergyConsumeText->GetText(), "0");
    EXPECT_EQ(screen->RewardCoinText->GetText(), "100") << "an open mission pays its first reward";
    EXPECT_FALSE(screen->CompletedText->Object()->ActiveSelf());
    // Marked as won before paging, because the details are filled in when the selection changes.
    Group(0, 0).Missions[1]->Completed = true;
    screen->LevelNext->Press();
    EXPECT_EQ(screen->LevelNumberText->GetText(), "2/3");
    EXPECT_EQ(screen->RewardCoinText->GetText(), "10") << "a won mission pays the replay reward";
    EXPECT_TRUE(screen->CompletedText->Object()->ActiveSelf());
}

TEST_F(MissionScreenTest, PagingButtonsAreUnusableAtTheEndsOfTheirLists) {
    EXPECT_FALSE(screen->CityBack->Interactable);
    EXPECT_TRUE(screen->CityNext->Interactable);
    EXPECT_FALSE(screen->LevelBack->Interactable);
    EXPECT_TRUE(screen->LevelNext->Interactable);
    screen->LevelNext->Press();
    e.Step(Frame); // a button clicks once a frame
    // The second press reaches id 2, the last of the group's three missions, so next locks and
    // back opens. The cities below go the same way from id 0 to id 2.
    screen->LevelNext->Press();
    EXPECT_EQ(levels->ActiveMission()->Id, 2);
    EXPECT_TRUE(screen->LevelBack->Interactable);
    EXPECT_FALSE(screen->LevelNext->Interactable);
    screen->CityNext->Press();
    e.Step(Frame);
    screen->CityNext->Press();
    EXPECT_EQ(levels->ActiveCity()->Id, 2);
    EXPECT_TRUE(screen->CityBack->Interactable);
    EXPECT_FALSE(screen->CityNext->Interactable);
}

TEST_F(MissionScreenTest, TheCityWhoseIdIsOneShowsItsMapButNotTheMissionDetails) {
    EXPECT_TRUE(screen->MissionDetail->ActiveSelf());
    screen->CityNext->Press();
    EXPECT_EQ(levels->ActiveCity()->Id, 1);
    // The details depend on the city's id, not on whether it has missions: this city has one, yet
    // they are hidden, and they return with city 2.
    EXPECT_FALSE(screen->MissionDetail->ActiveSelf());
    EXPECT_EQ(screen->LastMap->Parent(), screen->MapLayer.Get());
    e.Step(Frame); // a button clicks once a frame
    screen->CityNext->Press();
    EXPECT_TRUE(screen->MissionDetail->ActiveSelf());
}

TEST_F(MissionScreenTest, EachVisitStartsAtTheFirstOpenMissionAndTheScreenStopsFollowingWhenItGoes) {
    Group(0, 0).Missions[0]->Completed = true;
    screen->LevelNext->Press();
    screen->LevelNext->Press();
    e.LoadSceneNow(2);
    // The levels manager outlives the screen, so a subscription left behind would call into a
    // destroyed controller. All three counts must be zero as soon as the other scene is loaded.
    EXPECT_EQ(levels->MissionChanged().Count(), 0u);
    EXPECT_EQ(levels->CityChanged().Count(), 0u);
    EXPECT_EQ(levels->MissionGroupChanged().Count(), 0u);
    e.LoadSceneNow(0);
    Step();
    // Mission 0 of the first group is won, so the first open one is mission 1, whose header ends
    // in 0.0.1.
    EXPECT_EQ(screen->LevelHeader->GetText(), "en Mission 0.0.1");
    screen->BackClicked();
    Step();
    EXPECT_EQ(e.ActiveSceneName(), "WeaponScreen");
}

TEST_F(MissionScreenTest, AFrameAtRestOrInASlideAllocatesNothing) {
    Step(5);
    ASSERT_FALSE(screen->TweenMap);
    {
        // The inner block ends this counter before the paging below, whose new maps may allocate
        // freely.
        testing_core::AllocationCount count;
        // Called directly, so that only the screen's own update is measured and not the rest of
        // the engine's frame.
        screen->OnUpdate();
        EXPECT_EQ(count.Stop(), 0u) << "at rest";
    }
    // Two direct calls page twice within one frame, which the button would not allow, so the
    // measured update has three maps to move.
    screen->NextCity();
    screen->NextCity();
    Step();
    ASSERT_TRUE(screen->TweenMap);
    // Started only after the slide is confirmed, which keeps the paging and the step before it out
    // of the count.
    testing_core::AllocationCount count;
    screen->OnUpdate();
    EXPECT_EQ(count.Stop(), 0u) << "in a slide";
}

} // namespace
} // namespace game
