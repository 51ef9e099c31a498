// When the game's own ad requests show: at the next frame when nothing is in the way, held while a popup
// is open or the bullet camera runs and shown once that has passed, dropped by a scene change, and never
// one after another.
#include "game/monetisation/AdMoments.h"

#include "../../engine/ads/SandboxAdsTestSupport.h"
#include "engine/ads/SandboxAds.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/flow/MenuAds.h"
#include "game/gameplay/PlayScreenController.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/InterstitialAds.h"
#include "game/monetisation/RewardedVideoAds.h"
#include "game/monetisation/ServerDataManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace game {
namespace {

using namespace engine;
using engine::ads::SandboxAds;

class AdMomentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        Application::SetNetworkOverride(true);
        e_.SetPrefs(std::make_shared<MemoryKeyValueStore>());
        e_.AddSystem<UiSystem>();
        e_.Input().SetScreenSize({1280, 720});
        ads::SandboxAdSettings quick;
        quick.LoadDelay = 0.1;
        ads_ = e_.AddSystem<SandboxAds>(ads::SandboxAdsSettings{quick, quick, quick, quick}, 3u);
        e_.SetBuildList({{0, "Street", [](Engine& e) { e.CreateObject("Street"); }},
                         {1, "Other", [](Engine& e) { e.CreateObject("Other"); }}});
        e_.LoadSceneNow(0);
        e_.Build([&] {
            GameObject* services = e_.CreateObject("MainScripts");
            ServerDataManager* record = services->AddComponent<ServerDataManager>();
            record->EngineAppID = "engine-game";
            record->EngineIntID = "engine-interstitial";
            record->EngineVideoID = "engine-video";
            switches_ = services->AddComponent<Datamanager>();
            GameObject* ads = e_.CreateObject("Ads");
            ads->AddComponent<FacebookAdManagerInt>();
            ads->AddComponent<AdmobInt>();
            ads->AddComponent<Adxint>();
            ads->AddComponent<IronSourceAds>();
            ads->AddComponent<EngineIntAds>();
            ads->AddComponent<FacebookadManagervideo>();
            ads->AddComponent<AdmobVdo>();
            ads->AddComponent<Adxvdo>();
            ads->AddComponent<EngineVideoAds>();
            moments_ = ads->AddComponent<AdMoments>();
        });
        e_.DontDestroyOnLoad(switches_->Object());
        switches_->setIsads(1);
        switches_->setEngineads(1);
        Seconds(0.5); // the engine service starts and loads its placements
    }
    void TearDown() override {
        MenuAds::ShowInterstitial = MenuAds::ShowRewardedVideo = MenuAds::ShowWebAds = nullptr;
        Application::Reset();
    }
    void Seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i)
            e_.Step(1.0 / 60.0);
    }
    std::string Shown() const { return testing_ads::OverlayTexts(*ads_); }
    bool ShowsInterstitial() const { return Shown().find("engine-interstitial") != std::string::npos; }
    GameObject* Popup(int sortOrder) {
        GameObject* popup = nullptr;
        e_.Build([&] {
            popup = e_.CreateObject("Popup");
            popup->AddComponent<RectTransform>()->Stretch();
            popup->AddComponent<Canvas>()->SortOrder = sortOrder;
        });
        return popup;
    }

    Engine e_;
    SandboxAds* ads_ = nullptr;
    Datamanager* switches_ = nullptr;
    AdMoments* moments_ = nullptr;
};

TEST_F(AdMomentsTest, ARequestWithNothingInTheWayShowsAtTheNextFrame) {
    MenuAds::RequestInterstitial();
    EXPECT_FALSE(ads_->Showing()) << "decided at the next update";
    Seconds(0.1);
    EXPECT_TRUE(ShowsInterstitial()) << Shown();
    ASSERT_TRUE(ads_->CloseShownAd());
    Seconds(0.5);

    MenuAds::RequestRewardedVideo();
    Seconds(0.1);
    EXPECT_NE(Shown().find("engine-video"), std::string::npos) << Shown();
}

TEST_F(AdMomentsTest, APopupOpenHoldsTheRequestUntilItCloses) {
    struct Case {
        int SortOrder;
        bool Holds;
    };
    for (const Case c : {Case{0, false}, Case{99, false}, Case{100, true}, Case{200, true}, Case{1000, false}}) {
        SCOPED_TRACE(c.SortOrder);
        GameObject* popup = Popup(c.SortOrder);
        MenuAds::RequestInterstitial();
        Seconds(0.5);
        EXPECT_EQ(ShowsInterstitial(), !c.Holds) << Shown();
        EXPECT_EQ(moments_->InterstitialWaiting(), c.Holds);
        if (c.Holds) {
            popup->SetActive(false); // a hidden popup is not in use either
            Seconds(0.1);
            EXPECT_TRUE(ShowsInterstitial()) << "shown once the popup is out of the way";
        }
        ASSERT_TRUE(ads_->CloseShownAd());
        Seconds(0.5);
        e_.Destroy(popup);
        Seconds(0.1);
    }
}

TEST_F(AdMomentsTest, TheBulletCameraHoldsTheRequestUntilItEnds) {
    PlayScreenController* play = nullptr;
    e_.Build([&] { play = e_.CreateObject("PlayScreen")->AddComponent<PlayScreenController>(); });
    Seconds(0.1);
    play->BulletCamActive = true;
    MenuAds::RequestRewardedVideo();
    Seconds(1);
    EXPECT_FALSE(ads_->Showing());
    EXPECT_TRUE(moments_->RewardedVideoWaiting());
    play->BulletCamActive = false;
    Seconds(0.1);
    EXPECT_NE(Shown().find("engine-video"), std::string::npos) << Shown();
}

TEST_F(AdMomentsTest, ASceneChangeDropsAWaitingRequestButNotOneMadeAsItChanges) {
    Popup(100);
    MenuAds::RequestInterstitial();
    Seconds(0.2);
    ASSERT_TRUE(moments_->InterstitialWaiting());
    e_.LoadScene(1); // the popup goes with its scene
    Seconds(0.5);
    EXPECT_FALSE(moments_->InterstitialWaiting());
    EXPECT_FALSE(ads_->Showing());

    // The loading screen asks as it lets the next scene in.
    e_.LoadScene(0);
    MenuAds::RequestInterstitial();
    Seconds(0.1);
    EXPECT_TRUE(ShowsInterstitial()) << Shown();
}

TEST_F(AdMomentsTest, OneAdAtATime) {
    // Asked together: the interstitial goes first and the video is not shown after it.
    MenuAds::RequestInterstitial();
    MenuAds::RequestRewardedVideo();
    Seconds(0.1);
    EXPECT_TRUE(ShowsInterstitial()) << Shown();
    // Asked while an ad is up: dropped, not shown when it closes.
    MenuAds::RequestRewardedVideo();
    Seconds(0.2);
    ASSERT_TRUE(ads_->CloseShownAd());
    Seconds(0.5);
    EXPECT_FALSE(ads_->Showing()) << Shown();
    EXPECT_FALSE(moments_->RewardedVideoWaiting());
}

TEST_F(AdMomentsTest, TheHooksGoWithTheirObject) {
    e_.Destroy(moments_->Object());
    Seconds(0.1);
    EXPECT_FALSE(MenuAds::ShowInterstitial);
    EXPECT_FALSE(MenuAds::ShowRewardedVideo);
    EXPECT_FALSE(MenuAds::ShowWebAds);
    LogCapture log;
    MenuAds::RequestInterstitial(); // only logged
    EXPECT_TRUE(log.Contains(LogLevel::Info, "interstitial requested"));
}

} // namespace
} // namespace game
