// The interstitial chain over the sandbox ad networks: the master switch stops everything, a stage that is
// off or has nothing loaded hands the request on, the Audience Network ad shows once and loads again, the
// first AdMob set loads one of its five units at random, and a second copy of a stage goes away while the
// first keeps its loaded ad.
#include "game/monetisation/InterstitialAds.h"

#include "../../engine/ads/SandboxAdsTestSupport.h"
#include "engine/ads/SandboxAds.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/ui/UiSystem.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/ServerDataManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace game {
namespace {

using namespace engine;
using engine::ads::SandboxAds;

struct Switches {
    int Webads = 0, Admobads = 0, Ironsourceads = 0, Applovinads = 0, Engineads = 0;
};

class InterstitialAdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        Application::SetNetworkOverride(true);
        e_.SetPrefs(std::make_shared<MemoryKeyValueStore>());
        e_.AddSystem<UiSystem>();
        e_.Input().SetScreenSize({1280, 720});
    }
    void TearDown() override { Application::Reset(); }

    // The switch board, the record and the five stages; the switches as the server would set them.
    void Start(Switches s, bool master = true, ads::SandboxAdsSettings settings = Quick()) {
        ads_ = e_.AddSystem<SandboxAds>(settings, 7u);
        e_.Build([&] {
            GameObject* services = e_.CreateObject("MainScripts");
            record_ = services->AddComponent<ServerDataManager>();
            record_->FBInt = "fb-int";
            record_->AdmobIntId1 = "am-1";
            record_->AdmobIntId2 = "am-2";
            record_->AdmobIntId3 = "am-3";
            record_->AdmobIntId4 = "am-4";
            record_->AdmobIntId5 = "am-5";
            record_->AdxInt1 = "adx-1";
            record_->IronSourceAppkey = "iron-key";
            record_->EngineAppID = "engine-game";
            record_->EngineIntID = "engine-interstitial";
            switches_ = services->AddComponent<Datamanager>();
            GameObject* chain = e_.CreateObject("Ads");
            head_ = chain->AddComponent<FacebookAdManagerInt>();
            admob_ = chain->AddComponent<AdmobInt>();
            chain->AddComponent<Adxint>();
            chain->AddComponent<IronSourceAds>();
            chain->AddComponent<EngineIntAds>();
        });
        switches_->setIsads(master ? 1 : 0);
        switches_->setWebads(s.Webads);
        switches_->setAdmobads(s.Admobads);
        switches_->setIronsourceads(s.Ironsourceads);
        switches_->setApplovinads(s.Applovinads);
        switches_->setEngineads(s.Engineads);
        Seconds(2.5); // the stages start, load and initialise
    }
    static ads::SandboxAdsSettings Quick() {
        ads::SandboxAdSettings s;
        s.LoadDelay = 0.2;
        return {s, s, s, s};
    }
    void Seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i)
            e_.Step(1.0 / 60.0);
    }
    std::string Shown() const { return testing_ads::OverlayTexts(*ads_); }
    void CloseAd() {
        ASSERT_TRUE(ads_->CloseShownAd());
        Seconds(0.1);
    }

    Engine e_;
    SandboxAds* ads_ = nullptr;
    ServerDataManager* record_ = nullptr;
    Datamanager* switches_ = nullptr;
    FacebookAdManagerInt* head_ = nullptr;
    AdmobInt* admob_ = nullptr;
};

TEST_F(InterstitialAdsTest, WithOnlyTheMasterAndTheEngineServiceOnARequestGoesStraightThroughToTheService) {
    Start({.Engineads = 1});
    LogCapture log;
    head_->ShowInterstitial();
    Seconds(0.1);
    EXPECT_NE(Shown().find("engine-interstitial"), std::string::npos) << Shown();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Admob Bandh che"));
    EXPECT_EQ(head_->interstitialAd, nullptr) << "the Audience Network stage never loaded";
    EXPECT_EQ(admob_->interstitial, nullptr);
}

// The unit ids are the configuration server's to choose, whatever their length: the chain and the
// networks quote them in the log as excerpts.
TEST_F(InterstitialAdsTest, UnitIdsOfAnyLengthReachTheLogAsExcerpts) {
    ads::SandboxAdSettings never;
    never.LoadDelay = 0.2;
    never.FillRate = 0;
    Start({.Admobads = 1}, true, {never, never, never, never});
    const std::string id(20000, 'u');
    for (std::string* unit : {&record_->AdmobIntId1, &record_->AdmobIntId2, &record_->AdmobIntId3,
                              &record_->AdmobIntId4, &record_->AdmobIntId5})
        *unit = id;
    LogCapture log;
    admob_->RequestInterstitial();
    Seconds(0.5);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "uuuuuuuuuuuuuuuu... (20000 bytes)"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "did not fill"));
    for (const LogLine& line : log.Lines())
        EXPECT_LT(line.Text.size(), 600u) << LogExcerpt(line.Text);
}

TEST_F(InterstitialAdsTest, TheMasterSwitchOffStopsEveryStage) {
    Start({.Webads = 1, .Admobads = 1, .Ironsourceads = 1, .Applovinads = 1, .Engineads = 1}, false);
    LogCapture log;
    head_->ShowInterstitial();
    admob_->ShowAd();
    Seconds(0.5);
    EXPECT_FALSE(ads_->Showing());
    EXPECT_EQ(head_->interstitialAd, nullptr) << "nothing loads either";
    EXPECT_EQ(log.Count(LogLevel::Info), 0u);
    Application::SetNetworkOverride(false); // and with the switch on, no connection stops it too
    switches_->setIsads(1);
    Seconds(0.5);
    const bool loaded = head_->isLoaded; // the Audience stage loads whatever the connection
    head_->ShowInterstitial();
    Seconds(0.1);
    EXPECT_FALSE(ads_->Showing());
    EXPECT_EQ(head_->isLoaded, loaded) << "an ad kept for a later request";
}

TEST_F(InterstitialAdsTest, TheAudienceNetworkAdShowsOnceThenTheNextRequestHandsOnAndLoadsAgain) {
    Start({.Webads = 1, .Engineads = 1});
    ASSERT_TRUE(head_->isLoaded);
    LogCapture log;
    head_->ShowInterstitial();
    Seconds(0.1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "FB ads Show"));
    EXPECT_NE(Shown().find("fb-int"), std::string::npos) << Shown();
    EXPECT_FALSE(head_->isLoaded);
    CloseAd();
    EXPECT_EQ(head_->interstitialAd, nullptr) << "released when closed";

    head_->ShowInterstitial();
    Seconds(0.1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Request Ads"));
    EXPECT_NE(Shown().find("engine-interstitial"), std::string::npos) << "handed on: " << Shown();
    CloseAd();
    Seconds(0.3);
    EXPECT_TRUE(head_->isLoaded) << "loaded again for the request after";
}

// The Audience Network stage drops its closed ad from inside the ad's close event: the engine holds it
// through the rest of that step and frees it at the step's destruction point.
TEST_F(InterstitialAdsTest, AClosedAudienceNetworkAdOutlivesItsCloseEventAndGoesAtTheEndOfTheStep) {
    Start({.Webads = 1, .Engineads = 1});
    // Runs after the sandbox in each step, so it sees what the close event left behind.
    struct Watch : EngineSystem {
        std::vector<size_t> Held;
        void Simulate(Engine& e) override { Held.push_back(e.HeldForRelease()); }
    };
    auto* watch = e_.AddSystem<Watch>();
    ASSERT_TRUE(head_->isLoaded);
    head_->ShowInterstitial();
    Seconds(0.1);
    ASSERT_TRUE(ads_->CloseShownAd());
    watch->Held.clear();
    for (int i = 0; i < 3 && head_->interstitialAd; ++i)
        e_.Step(1.0 / 60.0);
    ASSERT_EQ(head_->interstitialAd, nullptr) << "closed and released";
    EXPECT_EQ(watch->Held.back(), 1u) << "held while the step that closed it goes on";
    EXPECT_EQ(e_.HeldForRelease(), 0u) << "freed at that step's end";
}

TEST_F(InterstitialAdsTest, AdmobWithNothingLoadedShowsTheNextReadyProviderAndLoadsARandomUnit) {
    ads::SandboxAdsSettings settings = Quick();
    settings.Admob.LoadDelay = 1000; // its loads never answer in this test
    Start({.Admobads = 1, .Engineads = 1}, true, settings);
    LogCapture log;
    std::set<std::string> units;
    for (int i = 0; i < 12; ++i) {
        head_->ShowInterstitial();
        Seconds(0.1);
        EXPECT_NE(Shown().find("engine-interstitial"), std::string::npos) << i << ": " << Shown();
        CloseAd();
        Seconds(0.3); // the service's placement loads again after each show
        ASSERT_NE(admob_->interstitial, nullptr);
        for (const LogLine& line : log.Lines())
            if (line.Text.rfind("am-", 0) == 0) units.insert(line.Text);
    }
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Admob Faild Ironsource Call"));
    for (const std::string& u : units)
        EXPECT_TRUE(u == "am-1" || u == "am-2" || u == "am-3" || u == "am-4" || u == "am-5") << u;
    EXPECT_GE(units.size(), 2u) << "drawn at random among the five";
}

TEST_F(InterstitialAdsTest, ALaterCopyOfAStageDestroysItsOwnObjectAndTheFirstKeepsItsLoadedAd) {
    Start({.Webads = 1});
    ASSERT_TRUE(head_->isLoaded);
    GameObject* copy = nullptr;
    e_.Build([&] {
        copy = e_.CreateObject("Ads (again)");
        copy->AddComponent<FacebookAdManagerInt>();
    });
    Seconds(0.1);
    EXPECT_EQ(FacebookAdManagerInt::_instance.Get(), head_);
    int copies = 0;
    for (const auto& o : e_.Objects())
        if (!o->IsDestroying() && o->GetComponent<FacebookAdManagerInt>()) ++copies;
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(head_->isLoaded);
    EXPECT_TRUE(head_->Object()->IsPersistent());
}

} // namespace
} // namespace game
