// The game's ads as a player meets them on the menus, over the sandbox networks: the energy popup's video
// pays two points and goes into the mission, the store's video pays 5 diamonds, the interstitial that the
// top bar asks for waits until its popup is closed, the message popups say why no video came, and the
// sandbox's settings come from the settings resource and the environment.
#include "../../engine/ads/SandboxAdsTestSupport.h"
#include "../../engine/ui/UiTestSupport.h"
#include "content/Scenes.h"
#include "content/monetisation/Ads.h"
#include "content/scenes/LaunchScenes.h"
#include "engine/ads/SandboxAds.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/core/Resources.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/monetisation/AdMoments.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/InterstitialAds.h"
#include "game/monetisation/RewardedVideoAds.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace content {
namespace {

class AdsWiringTest : public testing_ui::UiTest {
protected:
    static constexpr double RewardAfter = 0.5;

    void SetUp() override {
        Application::Reset();
        Application::SetNetworkOverride(true);
        engine_.SetPrefs(std::make_shared<MemoryKeyValueStore>());
        ads::SandboxAdSettings quick;
        quick.LoadDelay = 0.2;
        quick.RewardedCloseAfter = RewardAfter;
        ads_ = engine_.AddSystem<ads::SandboxAds>(ads::SandboxAdsSettings{quick, quick, quick, quick}, 5u);
        RegisterAll(engine_);
        // The mission itself is not what these tests look at: a plain scene in its place.
        std::vector<SceneInfo> scenes = engine_.BuildList();
        for (SceneInfo& s : scenes)
            if (s.Number == PlayScene) s.Build = [](Engine& e) { e.CreateObject("Mission"); };
        engine_.SetBuildList(scenes);
        engine_.Build([&] { BuildServicesObject(engine_); });
        Step();
        engine_.LoadSceneNow(MainMenu);
        Step();
    }
    void TearDown() override { Application::Reset(); }

    // Ads on, as the configuration server would switch them.
    void SwitchOn(bool admob, bool engineService) {
        game::Datamanager* d = game::Datamanager::Instance.Get();
        ASSERT_NE(d, nullptr);
        d->setIsads(1);
        d->setAdmobads(admob ? 1 : 0);
        d->setEngineads(engineService ? 1 : 0);
        Seconds(1); // the managers start and load
    }
    void Seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i)
            Step();
    }
    std::vector<GameObject*> Active(const std::string& name) const {
        std::vector<GameObject*> found;
        for (const auto& o : engine_.Objects())
            if (!o->IsDestroying() && o->ActiveInHierarchy() && o->Name == name) found.push_back(o.get());
        return found;
    }
    void Press(const std::string& name) {
        auto found = Active(name);
        ASSERT_EQ(found.size(), 1u) << name;
        Tap(PointOf(found.front()));
    }
    std::string Shown() const { return testing_ads::OverlayTexts(*ads_); }
    // The message of the video popup that is open, or "" when none is.
    std::string VideoMessage() const {
        for (const char* name : {"VideoAlert", "VideoTimer"})
            for (GameObject* o : Active(name))
                if (GameObject* m = o->Find("Dim/Panel/Message"); m && m->GetComponent<Text>())
                    return m->GetComponent<Text>()->GetText();
        return "";
    }
    game::EnergyManager& Energy() const { return *game::EnergyManager::Instance.Get(); }
    game::DiamondManager& Diamonds() const { return *game::DiamondManager::instance.Get(); }

    ads::SandboxAds* ads_ = nullptr;
};

TEST_F(AdsWiringTest, TheEnergyVideoWatchedToItsEndPaysTwoPointsAndGoesIntoTheMission) {
    SwitchOn(true, false);
    Energy().SetEnergy(1);
    Press("EnergyBtn");
    ASSERT_EQ(Active("EnergyBuyPopup").size(), 1u);
    Seconds(0.2);
    EXPECT_FALSE(ads_->Showing()) << "the top bar's interstitial waits while its popup is open: " << Shown();

    Press("VideoBtn");
    Seconds(0.1);
    ASSERT_NE(Shown().find("sandbox-AdmobVideoId1"), std::string::npos) << "its own ad: " << Shown();
    EXPECT_EQ(engine_.Prefs().GetInt(game::AdmobvideoReward::AttemptsKey, 0), 1);
    Seconds(RewardAfter + 0.2);
    EXPECT_EQ(Energy().Energy(), 1) << "paid by the reward event, not by showing";
    ASSERT_TRUE(ads_->CloseShownAd());
    Seconds(0.2);
    EXPECT_EQ(Energy().Energy(), 3);
    EXPECT_EQ(engine_.ActiveSceneNumber(), PlayScene);
    Seconds(1);
    EXPECT_FALSE(ads_->Showing()) << "the interstitial asked for before the video is not shown after it";
}

TEST_F(AdsWiringTest, AnEnergyVideoClosedEarlyPaysNothingAndTheThirdAttemptIsRefused) {
    SwitchOn(true, false);
    Energy().SetEnergy(0);
    Press("EnergyBtn");
    Press("VideoBtn");
    Seconds(0.1);
    ASSERT_TRUE(ads_->Showing());
    ASSERT_TRUE(ads_->CloseShownAd()); // before its reward
    Seconds(0.5);
    EXPECT_EQ(Energy().Energy(), 0);
    EXPECT_EQ(engine_.ActiveSceneNumber(), MainMenu);

    // Its own ad is loaded once per run: the next attempt finds none and says so.
    Press("VideoBtn");
    Seconds(0.1);
    EXPECT_EQ(VideoMessage(), "No video is available right now. Please try again later.");
    Press("OkBtn");
    EXPECT_TRUE(Active("VideoAlert").empty());

    engine_.Prefs().SetInt(game::AdmobvideoReward::AttemptsKey, 2);
    Seconds(0.1);
    Press("VideoBtn");
    Seconds(0.1);
    EXPECT_EQ(VideoMessage(), "You have used up your free video rewards.");
    EXPECT_EQ(Energy().Energy(), 0);
}

TEST_F(AdsWiringTest, WithAdsSwitchedOffTheEnergyVideoSaysSoAndCountsNothing) {
    Energy().SetEnergy(0);
    Press("EnergyBtn");
    Press("VideoBtn");
    Seconds(0.1);
    EXPECT_EQ(VideoMessage(), "Videos are not available yet. Come back in a while!");
    EXPECT_FALSE(ads_->Showing());
    EXPECT_EQ(engine_.Prefs().GetInt(game::AdmobvideoReward::AttemptsKey, -1), -1);
}

TEST_F(AdsWiringTest, TheStoreVideoPaysFiveDiamondsFromItsRewardOnly) {
    // The store's video loads at start whatever the switches.
    Seconds(0.5);
    const int before = Diamonds().Diamond();
    Press("StoreBtn");
    ASSERT_EQ(Active("StorePopup").size(), 1u);
    Press("VideoBtn");
    Seconds(0.1);
    ASSERT_NE(Shown().find("sandbox-StoreRewardId"), std::string::npos) << Shown();
    Seconds(RewardAfter + 0.2);
    ASSERT_TRUE(ads_->CloseShownAd());
    Seconds(0.2);
    EXPECT_EQ(Diamonds().Diamond(), before + 5);
    EXPECT_EQ(Active("StorePopup").size(), 1u) << "the store stays open";

    // Its next ad is asked for only by a request that finds none: this one says so and loads.
    Press("VideoBtn");
    Seconds(0.1);
    EXPECT_EQ(VideoMessage(), "No video is available right now. Please try again later.");
    EXPECT_EQ(Diamonds().Diamond(), before + 5);
}

TEST_F(AdsWiringTest, TheSandboxSettingsComeFromTheResourceAndTheEnvironment) {
    struct Case {
        const char* Environment;
        double LoadDelay, FillRate, CloseAfter;
    };
    // settings.json: LoadDelay 1, FillRate 1, RewardedCloseAfter 5.
    for (const Case c :
         {Case{nullptr, 1, 1, 5}, Case{R"({"LoadDelay":0.25,"RewardedCloseAfter":2})", 0.25, 1, 2},
          Case{R"({"FillRate":0.5,"LoadDelay":"soon"})", 1, 0.5, 5}, Case{R"({"FillRate":2})", 1, 1, 5},
          Case{"not json", 1, 1, 5}, Case{R"({"SandboxAds":{"FillRate":0.25}})", 1, 0.25, 5}}) {
        SCOPED_TRACE(c.Environment ? c.Environment : "(none)");
        if (c.Environment)
            setenv(AdsSandboxEnvironment, c.Environment, 1);
        else
            unsetenv(AdsSandboxEnvironment);
        Engine e;
        AddSandboxAds(e);
        auto* sandbox = e.GetSystem<ads::SandboxAds>();
        ASSERT_NE(sandbox, nullptr);
        for (auto provider : {ads::AdProvider::Admob, ads::AdProvider::EngineAds}) {
            EXPECT_DOUBLE_EQ(sandbox->Settings(provider).LoadDelay, c.LoadDelay);
            EXPECT_DOUBLE_EQ(sandbox->Settings(provider).FillRate, c.FillRate);
            EXPECT_DOUBLE_EQ(sandbox->Settings(provider).RewardedCloseAfter, c.CloseAfter);
        }
    }
    unsetenv(AdsSandboxEnvironment);
}

// The managers' true/false settings all go through the one loader: a value that is not JSON's true or
// false is refused and the declared default holds.
TEST(AdsSettings, TheAdManagersTakeTheirSwitchesFromTheSettingsAndABadOneKeepsItsDefault) {
    struct Case {
        const char* Settings;
        bool TestMode, Reward;
        const char* Logged; // "" when nothing is refused
    };
    for (const Case& c :
         {Case{"{}", true, true, ""},
          Case{R"({"EngineAdsTestMode": false, "StoreVideoReward": false})", false, false, ""},
          Case{R"({"EngineAdsTestMode": "false", "StoreVideoReward": 0})", true, true,
               "settings: settings.json: EngineAdsTestMode must be true or false; it stays true"}}) {
        SCOPED_TRACE(c.Settings);
        Resources::SetOverride("settings", c.Settings);
        LogCapture log;
        {
            Engine e;
            e.SetPrefs(std::make_shared<MemoryKeyValueStore>());
            e.Build([&] { BuildAdsObject(e); });
            GameObject* ads = e.FindByPath("Ads");
            ASSERT_NE(ads, nullptr);
            EXPECT_EQ(ads->GetComponent<game::EngineIntAds>()->testMode, c.TestMode);
            EXPECT_EQ(ads->GetComponent<game::EngineVideoAds>()->testMode, c.TestMode);
            EXPECT_EQ(ads->GetComponent<game::EngineRewardedVideo>()->testMode, c.TestMode);
            EXPECT_EQ(ads->GetComponent<game::StoreRewardVideo>()->reward, c.Reward);
        }
        if (*c.Logged)
            EXPECT_TRUE(log.Contains(LogLevel::Error, c.Logged));
        else
            EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        Resources::ClearOverrides();
    }
}

} // namespace
} // namespace content
