// The city maps and the mission screen as the game builds them: a map for every city of every language's
// catalogue, its group buttons wired to the right groups, the "Soon" band across the screen, and the
// screen's controls under unique names.
#include "content/maps/Maps.h"

#include "content/Scenes.h"
#include "content/scenes/LaunchScenes.h"
#include "content/scenes/MissionScreen.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/campaign/LevelsManager.h"
#include "game/common/JsonFields.h"
#include "game/screens/MapController.h"
#include "game/screens/MissionScreenController.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace engine;

namespace content {
namespace {

// Runs the game's real registration, services and scenes in an engine without a window, so maps
// are checked through their objects, log lines and layout rather than pixels. SetUp registers
// everything, builds the services object and runs a frame before it reads the LevelsManager that
// the tests share with the screens. The tests then load the mission screen where they need it,
// instantiate maps by city name, and step frames so that starts and layout have run before they
// look.
class MapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        e.AddSystem<UiSystem>();
        // The layout follows this size, and the band's expected width of 1280 comes from it.
        e.Input().SetScreenSize({1280, 720});
        RegisterAll(e);
        e.Build([&] { BuildServicesObject(e); });
        e.Step(1.0 / 60);
        levels = game::LevelsManager::Instance.Get();
        ASSERT_NE(levels, nullptr);
    }
    void TearDown() override {
        // Overrides and application state are static and would otherwise carry over into the next
        // test.
        Resources::ClearOverrides();
        Application::Reset();
    }
    void Step(int frames = 1) { e.StepFrames(frames, 1.0 / 60); }

    Engine e;
    // Borrowed from the services object, so it is valid only while the engine above lives.
    game::LevelsManager* levels = nullptr;
};

TEST_F(MapsTest, EveryCityOfEveryLanguagesCatalogueHasAMap) {
    for (const char* catalogue : {"levels-en", "levels-es", "levels-ru"}) {
        SCOPED_TRACE(catalogue);
        // Parsing with exceptions off turns a missing or broken catalogue into a value that is no
        // object, so the next check fails with the catalogue's name instead of throwing.
        const auto doc =
            game::JsonFields::Json::parse(Resources::LoadText(catalogue).value_or(""), nullptr, false);
        ASSERT_TRUE(doc.is_object() && doc["Cities"].is_array());
        ASSERT_FALSE(doc["Cities"].empty());
        for (const auto& city : doc["Cities"]) {
            const std::string name = city["Name"].get<std::string>();
            EXPECT_TRUE(e.HasTemplate(maps::MapPath(name))) << name;
        }
    }
}

TEST_F(MapsTest, EachGroupButtonOfAMapSelectsItsGroupAndAsksForAnInterstitial) {
    e.LoadSceneNow(MissionScreen);
    Step(2);
    for (const auto& city : levels->Cities) {
        SCOPED_TRACE(city->Name);
        levels->SetActiveCity(city.get());
        GameObject* map = e.Instantiate(maps::MapPath(city->Name));
        ASSERT_NE(map, nullptr);
        Step(); // the map's start
        // Goes backwards so that the first press asks for the last group: if choosing the city had
        // already selected its first group, a button that did nothing could pass.
        for (auto it = city->MissionGroups.rbegin(); it != city->MissionGroups.rend(); ++it) {
            const game::MissionGroup& group = **it;
            GameObject* button = map->Find("Card/Group" + std::to_string(group.Id) + "Btn");
            ASSERT_NE(button, nullptr) << group.Id;
            EXPECT_EQ(button->Find("Text")->GetComponent<Text>()->GetText(), group.Name);
            // A fresh capture for each button, so the request logged by an earlier press cannot
            // satisfy the check.
            LogCapture log;
            ASSERT_TRUE(button->GetComponent<Button>()->Press());
            EXPECT_EQ(levels->ActiveMissionGroup(), &group);
            EXPECT_TRUE(log.Contains(LogLevel::Info, "interstitial requested"));
        }
        e.Destroy(map);
    }
}

TEST_F(MapsTest, OnlyTheClosedCitysMapHasASoonBandStretchedAcrossTheScreen) {
    e.LoadSceneNow(MissionScreen);
    Step(2);
    for (const auto& city : levels->Cities) {
        SCOPED_TRACE(city->Name);
        // Placed in the screen's own map layer so the band is stretched and measured within the
        // real canvas.
        GameObject* map = e.Instantiate(maps::MapPath(city->Name), e.FindByPath("Canvas/MapWindow/MapLayer"));
        Step(2); // its start, then a layout
        game::MapController* controller = map->GetComponent<game::MapController>();
        ASSERT_NE(controller, nullptr);
        // Checks both directions: city 1 must have the band, and a band on any other city fails.
        EXPECT_EQ(controller->Soon != nullptr, city->Id == 1);
        if (controller->Soon) {
            const UiRect& r = controller->Soon->Rect()->ScreenRect();
            EXPECT_NEAR(r.X, 0, 0.5);
            EXPECT_NEAR(r.Width, 1280, 0.5);
            EXPECT_NEAR(r.Height, 100, 0.5);
        }
        e.Destroy(map);
    }
}

TEST_F(MapsTest, TheMissionScreenIsNumberFourAndItsControlsHaveUniqueNames) {
    EXPECT_EQ(e.SceneNumber("MissionScreen"), MissionScreen);
    e.LoadSceneNow(MissionScreen);
    Step(2);
    std::map<std::string, int> names;
    for (const auto& o : e.Objects())
        if (o->ActiveInHierarchy() && !o->IsDestroying() && o->GetComponent<Button>()) ++names[o->Name];
    for (const auto& [name, count] : names)
        EXPECT_EQ(count, 1) << name;
    for (const char* control : {"CityBack", "CityNext", "LevelBack", "LevelNext", "StartBtn", "BackBtn",
                                "Group0Btn", "Group1Btn", "StoreBtn", "EnergyBtn"})
        EXPECT_EQ(names.count(control), 1u) << control;
    auto* screen = e.FindObjectOfType<game::MissionScreenController>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->CitySelect->GetText(), levels->ActiveCity()->Name);
    EXPECT_EQ(screen->Maps.size(), 1u);
    // The way back.
    e.FindByPath("Canvas/CityBar/BackBtn")->GetComponent<Button>()->Press();
    // The scene is checked after a further frame, which gives the requested change time to happen.
    Step();
    EXPECT_EQ(e.ActiveSceneName(), "WeaponScreen");
}

} // namespace
} // namespace content
