/*
 * Plays the way from the loading scene through the splash to the main menu, one frame at a time.
 * The fixture swaps the builder of scene 0 for one that makes a bar, a percentage label and a
 * Loading1 fed from the fixture's three waits, so a case sets those fields before it loads the
 * scene. The remaining tests use the registered scenes as they are, or a single spinner.
 * Application, MenuAds and the resource overrides are shared by the whole process, so a test that
 * changes them puts them back at its end.
 */
#include "game/screens/Launch.h"

#include "content/Scenes.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/ui/Widgets.h"
#include "game/common/GameSettings.h"
#include "game/flow/MenuAds.h"

#include <gtest/gtest.h>

using namespace engine;

namespace game {
namespace {

// A loading scene of its own so each case can set the three waits; scenes 1 and 2 are the game's.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        content::RegisterAll(e);
        auto list = e.BuildList();
        // The builder runs when scene 0 is loaded, not here, and reads the waits through the
        // captured fixture at that moment. Values set after SetUp but before the load therefore
        // still count.
        list[0].Build = [this](Engine& en) {
            GameObject* canvas = en.CreateObject("Canvas");
            GameObject* bar = en.CreateObject("Bar", canvas);
            bar->AddComponent<RectTransform>();
            auto* img = bar->AddComponent<Image>();
            img->Filled = true;
            img->SetFillAmount(0);
            GameObject* label = en.CreateObject("Percent", canvas);
            label->AddComponent<RectTransform>();
            auto* text = label->AddComponent<Text>();
            text->SetText("0%");
            loading = canvas->AddComponent<Loading1>();
            loading->image = img;
            loading->fillPercent = text;
            loading->delayStart = delayStart;
            loading->duration = duration;
            loading->delay = delay;
        };
        e.SetBuildList(list);
    }
    void TearDown() override { Application::Reset(); }

    // Steps until the scene changes; returns the game time at which it did.
    double RunUntilScene(const std::string& name, int maxFrames = 1000) {
        // The limit of 1000 frames, about 16.7 seconds, ends the loop if the scene never comes;
        // the time is returned in that case too.
        for (int i = 0; i < maxFrames && e.ActiveSceneName() != name; ++i)
            e.Step(1.0 / 60);
        return e.Time().GameTime;
    }

    Engine e;
    Loading1* loading = nullptr;
    float delayStart = 0.5f, duration = 2.5f, delay = 0.5f;
};

TEST_F(LaunchTest, TheSplashSceneAppearsAfterTheThreeWaitsThenTheMainMenu) {
    struct Case {
        float DelayStart, Duration, Delay;
        double Expected; // seconds until "SplashScreen"
    };
    // Expected is the sum of the waits with a negative fill counted as zero: 0.5 + 2.5 + 0.5 gives
    // 3.5, while 0.5, -2.0 and 0.5 give 1.0.
    const Case cases[] = {
        {0.5f, 2.5f, 0.5f, 3.5},  {0.0f, 1.0f, 0.0f, 1.0},
        {0.5f, 0.0f, 0.5f, 1.0},  // no fill at all: straight from the first wait to the last
        {0.5f, -2.0f, 0.5f, 1.0}, // likewise
        {1.0f, 0.5f, 2.0f, 3.5},
    };
    for (const Case& c : cases) {
        Engine fresh;
        content::RegisterAll(fresh);
        delayStart = c.DelayStart;
        duration = c.Duration;
        delay = c.Delay;
        auto list = fresh.BuildList();
        // The borrowed builder creates its objects in the engine it is handed, here the fresh one,
        // but still sets this fixture's loading pointer, which is why the bar can be fetched right
        // after the load.
        list[0].Build = e.BuildList()[0].Build;
        fresh.SetBuildList(list);
        fresh.LoadSceneNow(0);
        Ref<Image> bar = loading->image;
        float highestFill = 0;
        int frames = 0;
        while (fresh.ActiveSceneName() != "SplashScreen" && frames < 1000) {
            // Read ahead of the step, because the step that brings in the splash takes the bar
            // with it; the Ref then tests false.
            if (bar) highestFill = std::max(highestFill, bar->FillAmount());
            fresh.Step(1.0 / 60);
            ++frames;
        }
        // Each of the three waits and the fill loop ends on a frame boundary: a few frames of slack.
        EXPECT_NEAR(fresh.Time().GameTime, c.Expected, 4.5 / 60)
            << c.DelayStart << " " << c.Duration << " " << c.Delay;
        // Lateness is allowed up to 4.5 frames, 0.075 seconds, but the splash may come at most
        // half a frame early, so no wait can be cut short.
        EXPECT_GT(fresh.Time().GameTime, c.Expected - 1.0 / 120);
        EXPECT_FLOAT_EQ(highestFill, c.Duration > 0 ? 1.0f : 0.0f) << c.Duration;
        fresh.Step(1.0 / 60);
        EXPECT_EQ(fresh.ActiveSceneName(), "MainMenu");
    }
}

TEST_F(LaunchTest, ThePercentageClimbsToExactlyOneHundredAndNeverBeyond) {
    e.LoadSceneNow(0);
    Text* label = loading->fillPercent.Get();
    Image* bar = loading->image.Get();
    int last = 0;
    bool climbed = true;
    while (e.ActiveSceneNumber() == 0 && e.Time().Frame < 1000) {
        e.Step(1.0 / 60);
        // The label and bar are plain pointers into scene 0, so the loop leaves before reading
        // them once the step has changed the scene.
        if (e.ActiveSceneNumber() != 0) break;
        const std::string& t = label->GetText();
        ASSERT_EQ(t.back(), '%');
        int value = std::stoi(t.substr(0, t.size() - 1));
        EXPECT_LE(value, 100);
        EXPECT_LE(bar->FillAmount(), 1.0f);
        // One drop keeps this false to the end; equal values pass, since several frames can show
        // the same whole percentage.
        climbed = climbed && value >= last;
        last = value;
    }
    EXPECT_TRUE(climbed);
    EXPECT_EQ(last, 100);
}

TEST_F(LaunchTest, TheSplashIsLoadedInTheBackgroundAndHeldUntilTheBarIsDone) {
    int interstitials = 0;
    // The hook refers to a local of this test, so it is cleared at the end, before that local
    // goes.
    MenuAds::ShowInterstitial = [&] { ++interstitials; };
    e.LoadSceneNow(0);
    e.StepFrames(60); // one second: the bar is filling
    ASSERT_TRUE(loading->async);
    EXPECT_FLOAT_EQ(loading->async->Progress, 0.9f);
    EXPECT_FALSE(loading->async->AllowSceneActivation);
    EXPECT_EQ(e.ActiveSceneNumber(), 0);
    EXPECT_EQ(interstitials, 0);
    // Kept apart from the loading component, which goes with its scene, so the finished load can
    // still be examined after the change.
    auto held = loading->async;
    RunUntilScene("SplashScreen");
    EXPECT_TRUE(held->IsDone);
    EXPECT_FLOAT_EQ(held->Progress, 1.0f);
    EXPECT_EQ(interstitials, 1) << "asked for as the splash is let in";
    MenuAds::ShowInterstitial = nullptr;
}

TEST(LaunchScenes, TheServicesObjectIsMadeOnceAndSurvivesIntoTheMainMenu) {
    Application::Reset();
    Engine e;
    content::RegisterAll(e);
    e.LoadSceneNow(0);
    Ref<GameObject> services = e.FindWithTag(ServicesTag);
    ASSERT_TRUE(services);
    for (int i = 0; i < 600 && e.ActiveSceneName() != "MainMenu"; ++i)
        e.Step(1.0 / 60);
    ASSERT_EQ(e.ActiveSceneName(), "MainMenu");
    ASSERT_TRUE(services) << "the services object was destroyed by a scene load";
    EXPECT_EQ(e.FindObjectsWithTag(ServicesTag).size(), 1u);
    EXPECT_TRUE(services->IsPersistent());
    EXPECT_EQ(Application::TargetFrameRate(), 60);
    ASSERT_NE(services->GetComponent<ScreenManager>(), nullptr);
    EXPECT_EQ(services->GetComponent<ScreenManager>()->ActiveScreen, Enums::Screen::Splash);
    // The main menu hides its back button at start.
    e.Step(1.0 / 60);
    GameObject* back = e.FindByPath("Canvas/BackBtn");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->ActiveSelf());
    Application::Reset();
}

TEST(LaunchScenes, RateOpensTheStorePageOfThisApplication) {
    Application::Reset();
    std::vector<std::string> opened;
    Application::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    Engine e;
    content::RegisterAll(e);
    e.LoadSceneNow(0);
    e.Step(1.0 / 60);
    GameObject* rate = e.FindByPath("Canvas/RateBtn");
    ASSERT_NE(rate, nullptr);
    ASSERT_TRUE(rate->GetComponent<Button>()->Press());
    // The base address and the identifier both change while the scene stays loaded, so the second
    // address shows that they are read at the press and not when the button was built.
    Resources::SetOverride("settings", R"({"StoreBaseAddress": "https://store.example.org/"})");
    GameSettings::Reload();
    Application::SetIdentifier("org.example.sniper");
    e.Step(1.0 / 60); // a button clicks once a frame
    rate->GetComponent<Button>()->Press();
    Resources::ClearOverrides();
    GameSettings::Reload();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://play.google.com/store/apps/details?id=com.longshot.sniper");
    EXPECT_EQ(opened[1], "https://store.example.org/store/apps/details?id=org.example.sniper");
    Application::Reset();
}

TEST(LaunchScenes, TheSpinnerTurnsFiveDegreesAFrameWhateverTheFrameTime) {
    Engine e;
    GameObject* spinner = nullptr;
    e.Build([&] {
        spinner = e.CreateObject("Spinner");
        spinner->AddComponent<LoadRotat>();
    });
    e.Step(1.0 / 60); // starts, then its first turn
    e.Step(0.25);
    e.Step(0.001);
    // Three steps of very different lengths turn it 15 degrees in all, in the negative direction,
    // which reads as 360 - 15 = 345.
    EXPECT_NEAR(spinner->LocalEulerAngles().z, 345.0f, 1e-3f);
    EXPECT_NEAR(spinner->LocalEulerAngles().x, 0.0f, 1e-3f);
}

} // namespace
} // namespace game
