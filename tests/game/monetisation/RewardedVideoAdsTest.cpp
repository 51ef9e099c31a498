// The rewarded videos over the sandbox ad networks: the chain hands a request on stage by stage and pays
// nothing whoever shows the video; the energy video counts its attempts in the store, presents its own
// ad and pays two energy points (then the mission) only from that ad's reward; the store video pays its
// diamonds only from the reward event and only when its reward setting is on; the button video pays one
// energy point for a completed video; the engine service's stage is single-instance.
#include "game/monetisation/RewardedVideoAds.h"

#include "../../engine/ads/SandboxAdsTestSupport.h"
#include "engine/ads/SandboxAds.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/ui/UiSystem.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyBuyPopupController.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/SceneNames.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/InterstitialAds.h"
#include "game/monetisation/ServerDataManager.h"
#include "game/screens/Launch.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game {
namespace {

using namespace engine;
using engine::ads::SandboxAds;

// The popup templates create empty objects under these names, so Count can tell by name whether
// the alert or the timer appeared.
constexpr const char* AlertName = "TestVideoAlert";
constexpr const char* TimerName = "TestVideoTimer";
constexpr double RewardAfter = 0.5; // seconds a rewarded sandbox ad must be up
constexpr int StartEnergy = 1;      // below the cap, so that a reward shows

// One switch per chain stage, and the names do not match the networks they turn on: Webads is for
// the Audience stage, Admobads for the first AdMob set, Ironsourceads for the second AdMob set,
// Applovinads for ironSource and Engineads for the engine service. All default to off, so a test
// names only the stages it wants.
struct Switches {
    int Webads = 0, Admobads = 0, Ironsourceads = 0, Applovinads = 0, Engineads = 0;
};

// The members beside the chain, which is always there.
struct Members {
    bool Energy = false;
    bool Store = false;
    bool Button = false;
};

class RewardedVideoAdsTest : public ::testing::Test {
protected:
    // The energy goes into the store before an engine exists, so EnergyManager finds it there when
    // Start creates it. The network override is process-wide state in Application, which is why it
    // is reset on both sides of a test.
    void SetUp() override {
        Application::Reset();
        Application::SetNetworkOverride(true);
        store_ = std::make_shared<MemoryKeyValueStore>();
        store_->SetInt(EnergyManager::EnergyKey, StartEnergy);
        NewEngine();
    }
    void TearDown() override {
        // The engine goes first, so none of its components can run after the overrides are reset.
        e_.reset();
        Application::Reset();
    }

    // A fresh engine on the same store: what a restart of the game is.
    void NewEngine() {
        // Without this reset the assignment below would construct the second engine while the
        // first is still alive, since make_unique runs before the old pointer is released.
        e_.reset();
        e_ = std::make_unique<Engine>();
        e_->SetPrefs(store_);
        e_->AddSystem<UiSystem>();
        e_->Input().SetScreenSize({1280, 720});
        // Both scenes load nothing; they exist so that a test can see from the active scene
        // whether a reward started the mission.
        e_->SetBuildList({{0, "Menu", [](Engine&) {}}, {1, SceneNames::PlayScene, [](Engine&) {}}});
        e_->LoadSceneNow(0);
    }

    // Called once after each NewEngine: adds the sandbox, builds the services and the chain, sets
    // the switches and then runs the game until what is on has loaded. `master` is the switch over
    // all stages and is separate from the ones in `s`. Tests that need an unloaded stage pass
    // settings with a fill rate of 0 rather than a shorter wait.
    void Start(Switches s, Members m = {}, bool master = true, ads::SandboxAdsSettings settings = Quick()) {
        ads_ = e_->AddSystem<SandboxAds>(settings, 11u);
        e_->Build([&] {
            GameObject* services = e_->CreateObject("MainScripts");
            services->Tag = ServicesTag;
            record_ = services->AddComponent<ServerDataManager>();
            // Each id is distinct because the overlay prints it, and that is how the tests tell
            // which stage put up the ad.
            record_->FBVdo = "fb-video";
            record_->AdmobVideoId1 = "am-video-1";
            record_->Adxvdo1 = "adx-video-1";
            record_->IronSourceAppkey = "iron-key";
            record_->EngineAppID = "engine-game";
            record_->EngineVideoID = "engine-rewardedVideo";
            switches_ = services->AddComponent<Datamanager>();
            coins_ = services->AddComponent<CoinManager>();
            diamonds_ = services->AddComponent<DiamondManager>();
            energy_ = services->AddComponent<EnergyManager>();
            // The energy video's reward loads the play scene, and the tests read the energy after
            // that, so the services must survive the scene change.
            e_->DontDestroyOnLoad(services);

            // Not marked persistent here: the last test expects the chain object to be persistent,
            // and that has to come from the engine service stage itself.
            GameObject* chain = e_->CreateObject("VideoAds");
            head_ = chain->AddComponent<FacebookadManagervideo>();
            admob_ = chain->AddComponent<AdmobVdo>();
            adx_ = chain->AddComponent<Adxvdo>();
            iron_ = chain->AddComponent<IronSourceAds>();
            engineVideo_ = chain->AddComponent<EngineVideoAds>();

            if (m.Energy) {
                GameObject* o = e_->CreateObject("EnergyVideo");
                video_ = o->AddComponent<AdmobvideoReward>();
                video_->VideoAdAlertPopup = Named(AlertName);
                video_->VideoTimer = Named(TimerName);
                // Kept across scenes like the services, because its own reward changes the scene.
                // The store and button videos stay in the menu.
                e_->DontDestroyOnLoad(o);
            }
            if (m.Store) {
                GameObject* o = e_->CreateObject("StoreVideo");
                storeVideo_ = o->AddComponent<StoreRewardVideo>();
                storeVideo_->rewardId = "store-video";
                storeVideo_->VideoAdAlertPopup = Named(AlertName);
            }
            if (m.Button) {
                GameObject* o = e_->CreateObject("ButtonVideo");
                button_ = o->AddComponent<EngineRewardedVideo>();
                button_->gameId = "engine-game";
            }
        });
        switches_->setIsads(master ? 1 : 0);
        switches_->setWebads(s.Webads);
        switches_->setAdmobads(s.Admobads);
        switches_->setIronsourceads(s.Ironsourceads);
        switches_->setApplovinads(s.Applovinads);
        switches_->setEngineads(s.Engineads);
        Seconds(2.5); // the stages start, load and initialise
    }
    // The same short timings for all four networks. The AdMob entry serves both AdMob sets as well
    // as the energy and store videos, so setting its FillRate to 0 leaves all of these without an
    // ad.
    static ads::SandboxAdsSettings Quick() {
        ads::SandboxAdSettings s;
        s.LoadDelay = 0.2;
        s.RewardedCloseAfter = RewardAfter;
        return {s, s, s, s};
    }
    static Template Named(const char* name) {
        return Template([name](Engine& e, GameObject* parent) { return e.CreateObject(name, parent); });
    }
    // Objects already marked for destruction can still be in the list, so they are skipped.
    int Count(const char* name) const {
        int n = 0;
        for (const auto& o : e_->Objects())
            if (!o->IsDestroying() && o->Name == name) ++n;
        return n;
    }
    void Seconds(double s) {
        // Runs fixed steps of 1/60 s, rounded to the nearest whole step: 2.5 s gives 150 steps and
        // 0.1 s gives 6. The added 0.5 keeps a product just under a whole number from losing a
        // step.
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i)
            e_->Step(1.0 / 60.0);
    }
    std::string Shown() const { return testing_ads::OverlayTexts(*ads_); }
    bool ShownHas(const std::string& text) const { return Shown().find(text) != std::string::npos; }
    // Closes the ad after it has been up for `upFor` seconds.
    void CloseAdAfter(double upFor) {
        Seconds(upFor);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with its own checks. The ad is gone only after some further steps, hence the short
        // run before the second check.
        ASSERT_TRUE(ads_->CloseShownAd());
        Seconds(0.1);
        ASSERT_FALSE(ads_->Showing());
    }
    // 0.7 s on screen, past the 0.5 s the reward needs.
    void Watch() { CloseAdAfter(RewardAfter + 0.2); }
    // About 0.17 s. Tests usually run 0.1 s before this to let the ad appear, which makes about
    // 0.27 s in total and stays below the 0.5 s for a reward. A longer wait beforehand could turn
    // a skipped video into a watched one.
    void Skip() { CloseAdAfter(RewardAfter / 3); }
    // Reads the saved count, not the component's own `a`, so the two can be checked against each
    // other.
    int Attempts() const { return store_->GetInt(AdmobvideoReward::AttemptsKey, 0); }

    // Held by the fixture and handed to each engine, so saved values outlive NewEngine. Loops that
    // need a fixed starting point must write it back themselves.
    std::shared_ptr<MemoryKeyValueStore> store_;
    std::unique_ptr<Engine> e_;
    // The pointers from here on are not owned: the sandbox and the components belong to the engine
    // and die with it. After NewEngine they are stale until Start sets them again, and the last
    // three are set only when Members asks for them.
    SandboxAds* ads_ = nullptr;
    ServerDataManager* record_ = nullptr;
    Datamanager* switches_ = nullptr;
    CoinManager* coins_ = nullptr;
    DiamondManager* diamonds_ = nullptr;
    EnergyManager* energy_ = nullptr;
    FacebookadManagervideo* head_ = nullptr;
    AdmobVdo* admob_ = nullptr;
    Adxvdo* adx_ = nullptr;
    IronSourceAds* iron_ = nullptr;
    EngineVideoAds* engineVideo_ = nullptr;
    AdmobvideoReward* video_ = nullptr;
    StoreRewardVideo* storeVideo_ = nullptr;
    EngineRewardedVideo* button_ = nullptr;
};

// --- the chain ---------------------------------------------------------------------------------------------

TEST_F(RewardedVideoAdsTest, TheMasterSwitchOffStopsEveryStageFromShowingOrLoading) {
    // Every stage's own switch is on, so only the master switch can be what stops them.
    Start({.Webads = 1, .Admobads = 1, .Ironsourceads = 1, .Applovinads = 1, .Engineads = 1}, {}, false);
    head_->ShowRewardedVideo();
    // The later stages are asked directly as well, since a request to the head alone would not
    // show which of them refused.
    admob_->ShowRewardAdd();
    adx_->ShowRewardAdd();
    iron_->ShowVideoAds();
    engineVideo_->ShowRewardedVideo();
    Seconds(0.5);
    EXPECT_FALSE(ads_->Showing());
    EXPECT_EQ(head_->rewardedVideoAd, nullptr);
    EXPECT_EQ(admob_->rewardedAd, nullptr);
    EXPECT_EQ(adx_->rewardedAd, nullptr);
    // These two stages are checked through their service's state, which shows that they did not
    // even initialise.
    EXPECT_FALSE(ads_->IronSource().IsRewardedVideoAvailable());
    EXPECT_FALSE(ads_->EngineAds().IsInitialized());
}

// A stage that has its video loaded, asked itself (as the energy video asks the second AdMob set), still
// shows nothing once the master switch goes off or the connection is lost, and keeps what it loaded.
TEST_F(RewardedVideoAdsTest, ALoadedStageShowsNothingWithoutTheMasterSwitchOrAConnection) {
    struct Case {
        const char* Name;
        Switches On;
        std::function<void()> Ask; // read the stage when called: each run has its own
    };
    // Each case turns on a single stage, so no other one can show a video in its place.
    const Case cases[] = {
        {"audience", {.Webads = 1}, [this] { head_->ShowRewardedVideo(); }},
        {"first admob set", {.Admobads = 1}, [this] { admob_->ShowRewardAdd(); }},
        {"second admob set", {.Ironsourceads = 1}, [this] { adx_->ShowRewardAdd(); }},
        {"ironSource", {.Applovinads = 1}, [this] { iron_->ShowVideoAds(); }},
        {"engine service", {.Engineads = 1}, [this] { engineVideo_->ShowRewardedVideo(); }},
    };
    for (const Case& c : cases) {
        for (const bool masterOff : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.Name << (masterOff ? ", master off" : ", no connection"));
            NewEngine();
            // NewEngine does not touch the network override, so each run sets it to online before
            // the stages load.
            Application::SetNetworkOverride(true);
            Start(c.On);
            // Changed only after Start, when the video is already loaded. That is the difference
            // from the test above, where nothing was allowed to load.
            if (masterOff)
                switches_->setIsads(0);
            else
                Application::SetNetworkOverride(false);
            // Asked directly and then through the head, so neither route may bring up the loaded
            // video.
            c.Ask();
            head_->ShowRewardedVideo();
            Seconds(0.2);
            EXPECT_FALSE(ads_->Showing()) << Shown();
            // What was loaded is kept for a later request.
            Application::SetNetworkOverride(true);
            switches_->setIsads(1);
            c.Ask();
            // Shorter than the 0.2 s load delay, so a load begun by this request could not finish
            // in time and the video shown must be the one kept.
            Seconds(0.1);
            EXPECT_TRUE(ads_->Showing());
            if (ads_->Showing()) Skip();
        }
    }
}

TEST_F(RewardedVideoAdsTest, WithOnlyTheEngineServiceOnARequestReachesItsRewardedPlacement) {
    Start({.Engineads = 1});
    head_->ShowRewardedVideo();
    Seconds(0.1);
    EXPECT_TRUE(ShownHas("Placement: engine-rewardedVideo")) << Shown();
    // The ad freezes the game through the time scale, and closing it must put the scale back to 1,
    // or the game would stay frozen.
    EXPECT_EQ(e_->Time().Scale, 0.0f) << "the game stands still under the video";
    EXPECT_EQ(head_->rewardedVideoAd, nullptr) << "the stages that are off never loaded";
    EXPECT_EQ(admob_->rewardedAd, nullptr);
    EXPECT_EQ(adx_->rewardedAd, nullptr);
    Watch();
    EXPECT_EQ(e_->Time().Scale, 1.0f);
}

// Whichever stage shows the video, a request to the head reaches it, and watching it to its reward pays
// nothing.
TEST_F(RewardedVideoAdsTest, TheFirstStageThatIsOnAndLoadedShowsTheVideoAndTheChainPaysNothing) {
    struct Case {
        const char* Name;
        Switches On;
        // A fill rate of 1 lets the network load an ad and 0 makes each load fail. AdmobFill
        // covers both AdMob sets.
        double AudienceFill, AdmobFill;
        const char* Provider;
        // Checked along with the provider because the two AdMob sets show the same provider text
        // and differ only in their id.
        const char* Id;
    };
    // The chain asks in the order Audience, first AdMob set, second AdMob set, ironSource, engine
    // service. A stage that is off or has nothing loaded passes the request on. With all on and
    // both fill rates at 0, three stages pass and ironSource shows; with ironSource off as well,
    // the request ends at the engine service.
    const Case cases[] = {
        {"engine service only", {.Engineads = 1}, 1, 1, "Engine Ads rewarded video", "engine-rewardedVideo"},
        {"audience first",
         {.Webads = 1, .Admobads = 1, .Engineads = 1},
         1,
         1,
         "Audience Network",
         "fb-video"},
        {"audience empty",
         {.Webads = 1, .Admobads = 1, .Engineads = 1},
         0,
         1,
         "AdMob rewarded ad",
         "am-video-1"},
        {"second admob set", {.Ironsourceads = 1, .Engineads = 1}, 1, 1, "AdMob rewarded ad", "adx-video-1"},
        {"ironSource", {.Applovinads = 1, .Engineads = 1}, 1, 1, "ironSource rewarded video", "iron-key"},
        {"all on, networks empty",
         {.Webads = 1, .Admobads = 1, .Ironsourceads = 1, .Applovinads = 1, .Engineads = 1},
         0,
         0,
         "ironSource rewarded video",
         "iron-key"},
        {"all on but ironSource, networks empty",
         {.Webads = 1, .Admobads = 1, .Ironsourceads = 1, .Engineads = 1},
         0,
         0,
         "Engine Ads",
         "engine-rewardedVideo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewEngine();
        ads::SandboxAdsSettings settings = Quick();
        settings.Audience.FillRate = c.AudienceFill;
        settings.Admob.FillRate = c.AdmobFill;
        Start(c.On, {}, true, settings);
        // Read after Start, since the services have their balances only once they have run.
        const int coins = coins_->Coin(), diamonds = diamonds_->Diamond(), energy = energy_->Energy();

        head_->ShowRewardedVideo();
        Seconds(0.1);
        ASSERT_TRUE(ads_->Showing());
        EXPECT_TRUE(ShownHas(c.Provider)) << Shown();
        EXPECT_TRUE(ShownHas(c.Id)) << Shown();
        Watch();
        EXPECT_EQ(coins_->Coin(), coins);
        EXPECT_EQ(diamonds_->Diamond(), diamonds);
        EXPECT_EQ(energy_->Energy(), energy);
        EXPECT_EQ(e_->ActiveSceneNumber(), 0);
    }
}

TEST_F(RewardedVideoAdsTest, TheAudienceVideoShowsOnceThenTheNextRequestHandsOnAndLoadsAgain) {
    Start({.Webads = 1, .Engineads = 1});
    ASSERT_TRUE(head_->isLoaded);
    // Capturing starts after the first load, so messages from that load cannot satisfy the checks
    // below.
    LogCapture log;
    head_->ShowRewardedVideo();
    Seconds(0.1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "FB Video Show"));
    EXPECT_TRUE(ShownHas("fb-video")) << Shown();
    EXPECT_FALSE(head_->isLoaded);
    Watch();
    EXPECT_EQ(head_->rewardedVideoAd, nullptr) << "released when closed";

    // Nothing is loaded now, so the stage does two things with one request: it starts a new load
    // and hands the request on to the engine service.
    head_->ShowRewardedVideo();
    Seconds(0.1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "FB Video Request"));
    EXPECT_TRUE(ShownHas("engine-rewardedVideo")) << "handed on: " << Shown();
    Skip();
    // Together with the time spent on the other video this covers the 0.2 s load delay.
    Seconds(0.3);
    EXPECT_TRUE(head_->isLoaded) << "loaded again for the request after";
    head_->ShowRewardedVideo();
    Seconds(0.1);
    EXPECT_TRUE(ShownHas("fb-video")) << Shown();
}

// The Audience video is dropped from inside its own close event: the engine holds it through the rest of
// that step and frees it at the step's destruction point.
TEST_F(RewardedVideoAdsTest, AClosedAudienceVideoOutlivesItsCloseEventAndGoesAtTheEndOfTheStep) {
    Start({.Webads = 1, .Engineads = 1});
    // Runs after the sandbox in each step, so it sees what the close event left behind.
    struct Watcher : EngineSystem {
        std::vector<size_t> Held;
        void Simulate(Engine& e) override { Held.push_back(e.HeldForRelease()); }
    };
    auto* watcher = e_->AddSystem<Watcher>();
    ASSERT_TRUE(head_->isLoaded);
    head_->ShowRewardedVideo();
    Seconds(RewardAfter + 0.2);
    ASSERT_TRUE(ads_->CloseShownAd());
    watcher->Held.clear();
    // Stops at the first step after which the pointer is null, so the last entry in Held comes
    // from the very step that handled the close. Three steps are the most it may take.
    for (int i = 0; i < 3 && head_->rewardedVideoAd; ++i)
        e_->Step(1.0 / 60.0);
    ASSERT_EQ(head_->rewardedVideoAd, nullptr) << "closed and released";
    EXPECT_EQ(watcher->Held.back(), 1u) << "held while the step that closed it goes on";
    EXPECT_EQ(e_->HeldForRelease(), 0u) << "freed at that step's end";
}

TEST_F(RewardedVideoAdsTest, WithTheSecondAdmobSetEmptyARequestReachesIronSourceAndLoadsThatSetAgain) {
    ads::SandboxAdsSettings settings = Quick();
    settings.Admob.FillRate = 0; // the second AdMob set never has a video
    Start({.Ironsourceads = 1, .Applovinads = 1, .Engineads = 1}, {}, true, settings);
    // The ad object exists but is not loaded: its load at start ran and found no fill.
    ASSERT_NE(adx_->rewardedAd, nullptr);
    ASSERT_FALSE(adx_->rewardedAd->IsLoaded());
    // Names the ad unit, so failed loads of other AdMob ads would not be counted.
    const std::string failed = "(Ad unit: adx-video-1) did not fill";
    auto loadsThatFailed = [&](const LogCapture& log) {
        int n = 0;
        for (const LogLine& line : log.Lines())
            if (line.Text.find(failed) != std::string::npos) ++n;
        return n;
    };
    {
        // A control run: without it, the one failed load counted later could come from a retry
        // timer instead of the request. The inner block ends this capture before the next begins.
        LogCapture idle;
        Seconds(1);
        EXPECT_EQ(loadsThatFailed(idle), 0) << "no load runs without a request";
    }
    LogCapture log;
    head_->ShowRewardedVideo();
    Seconds(0.1);
    EXPECT_TRUE(ShownHas("ironSource rewarded video")) << Shown();
    EXPECT_TRUE(ShownHas("iron-key")) << Shown();
    Watch();
    // The time in Watch is longer than the load delay, so the new load has already failed and been
    // logged. Exactly one also shows that a failure does not start another load.
    EXPECT_EQ(loadsThatFailed(log), 1) << "the request started one new load of the second set";
    EXPECT_EQ(energy_->Energy(), StartEnergy);
}

// --- the energy video ------------------------------------------------------------------------------------

TEST_F(RewardedVideoAdsTest, TheEnergyVideoPresentsItsOwnAdAndPaysOnlyForAVideoWatchedToItsReward) {
    struct Case {
        const char* Name;
        bool Watched;
        int Energy;
        const char* Scene;
    };
    const Case cases[] = {
        {"watched", true, StartEnergy + 2, SceneNames::PlayScene},
        {"closed early", false, StartEnergy, "Menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The store outlives NewEngine: the watched run leaves one attempt and three energy
        // points, which would spoil the next case.
        store_->DeleteKey(AdmobvideoReward::AttemptsKey);
        store_->SetInt(EnergyManager::EnergyKey, StartEnergy);
        NewEngine();
        Start({.Admobads = 1}, {.Energy = true});
        ASSERT_TRUE(video_->rewardedAd && video_->rewardedAd->IsLoaded());
        ASSERT_TRUE(admob_->rewardedAd && admob_->rewardedAd->IsLoaded());

        video_->ShowRewardAdd();
        Seconds(0.1);
        EXPECT_TRUE(ShownHas("am-video-1")) << Shown();
        // The chain's first AdMob set uses the same ad unit id, so the overlay text cannot tell
        // the two ads apart. The loaded flags can: the ad on screen no longer counts as loaded,
        // the other still does.
        EXPECT_FALSE(video_->rewardedAd->IsLoaded()) << "its own ad is the one on screen";
        EXPECT_TRUE(admob_->rewardedAd->IsLoaded()) << "not the chain's";
        EXPECT_EQ(Attempts(), 1) << "an attempt counts when the video is shown";
        EXPECT_EQ(video_->a, 1);
        EXPECT_EQ(Count(AlertName), 0);
        if (c.Watched)
            Watch();
        else
            Skip();
        // Gives the scene load that follows the reward a few more steps before the active scene is
        // checked.
        Seconds(0.1);
        EXPECT_EQ(energy_->Energy(), c.Energy);
        EXPECT_EQ(store_->GetInt(EnergyManager::EnergyKey, -1), c.Energy);
        EXPECT_EQ(e_->ActiveSceneName(), c.Scene);
    }
}

TEST_F(RewardedVideoAdsTest, TheEnergyVideoRewardIsCappedAtTheMaximumEnergy) {
    // Two points on top of 4 would make 6, so the test shows the cap only while MaxEnergy is below
    // 6.
    store_->SetInt(EnergyManager::EnergyKey, 4);
    NewEngine();
    Start({.Admobads = 1}, {.Energy = true});
    video_->ShowRewardAdd();
    Seconds(0.1);
    ASSERT_TRUE(ads_->Showing());
    Watch();
    EXPECT_EQ(energy_->Energy(), energy_->MaxEnergy);
}

TEST_F(RewardedVideoAdsTest, TheEnergyVideoStopsAtTwoAttemptsAlsoAfterARestart) {
    // Each run loads its own ad once: one attempt per run until the store holds two.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        NewEngine();
        Start({.Admobads = 1}, {.Energy = true});
        // 0 in the first run and 1 in the second: the new component has counted nothing itself, so
        // the value can come only from the store.
        EXPECT_EQ(video_->a, run - 1) << "read back from the store";
        video_->ShowRewardAdd();
        Seconds(0.1);
        ASSERT_TRUE(ads_->Showing());
        Watch();
        EXPECT_EQ(Attempts(), run);
    }
    NewEngine();
    Start({.Admobads = 1}, {.Energy = true});
    // An ad is ready and the connection is up, so the attempt limit alone must explain the refusal
    // below.
    ASSERT_TRUE(video_->rewardedAd && video_->rewardedAd->IsLoaded());
    EXPECT_EQ(video_->a, 2);
    video_->ShowRewardAdd();
    Seconds(0.1);
    EXPECT_FALSE(ads_->Showing());
    EXPECT_EQ(Count(AlertName), 1);
    EXPECT_TRUE(video_->rewardedAd->IsLoaded()) << "kept, not shown";
    EXPECT_EQ(Attempts(), 2);
}

TEST_F(RewardedVideoAdsTest, TheEnergyVideoCounterFollowsTheStoreEveryFrame) {
    Start({.Admobads = 1}, {.Energy = true});
    ASSERT_EQ(video_->a, 0);
    // Written straight to the store behind the component's back; one step later `a` must match.
    // Lowering the value to 1 further down must lift the limit again, so the component may not
    // hold on to a count of its own.
    store_->SetInt(AdmobvideoReward::AttemptsKey, 2);
    e_->Step(1.0 / 60);
    EXPECT_EQ(video_->a, 2);
    video_->ShowRewardAdd();
    Seconds(0.1);
    EXPECT_FALSE(ads_->Showing());
    EXPECT_EQ(Count(AlertName), 1);
    store_->SetInt(AdmobvideoReward::AttemptsKey, 1);
    e_->Step(1.0 / 60);
    EXPECT_EQ(video_->a, 1);
    video_->ShowRewardAdd();
    Seconds(0.1);
    EXPECT_TRUE(ads_->Showing());
    EXPECT_EQ(Attempts(), 2);
}

TEST_F(RewardedVideoAdsTest, TheEnergyVideoWithoutAConnectionDoesNothing) {
    Start({.Admobads = 1}, {.Energy = true});
    ASSERT_TRUE(video_->rewardedAd && video_->rewardedAd->IsLoaded());
    Application::SetNetworkOverride(false);
    video_->ShowRewardAdd();
    Seconds(0.5);
    EXPECT_FALSE(ads_->Showing());
    // No alert either, unlike the store video, which shows one when there is no connection.
    EXPECT_EQ(Count(AlertName), 0);
    EXPECT_EQ(Count(TimerName), 0);
    EXPECT_EQ(Attempts(), 0);
    EXPECT_TRUE(video_->rewardedAd->IsLoaded());
}

// The energy popup sits below the ads and reaches the energy video only through the screens' requests:
// while the video lives the button shows its ad, once it is gone the popup says there is none.
TEST_F(RewardedVideoAdsTest, TheEnergyPopupsVideoButtonReachesTheEnergyVideoOnlyWhileItLives) {
    Start({.Admobads = 1}, {.Energy = true});
    ASSERT_TRUE(video_->rewardedAd && video_->rewardedAd->IsLoaded());
    EnergyBuyPopupController* popup = nullptr;
    e_->Build([&] { popup = e_->CreateObject("EnergyBuyPopup")->AddComponent<EnergyBuyPopupController>(); });
    Seconds(0.1);

    popup->WatchVideoClicked();
    Seconds(0.1);
    EXPECT_TRUE(ShownHas("am-video-1")) << Shown();
    EXPECT_EQ(Attempts(), 1);
    // Skipped, not watched: a reward would load the play scene, and the popup is not marked to
    // survive that.
    Skip();
    Seconds(0.1);

    // From here `video_` must not be used; the steps below let the destruction take effect before
    // the button is pressed again.
    e_->Destroy(video_->Object());
    Seconds(0.1);
    LogCapture log;
    popup->WatchVideoClicked();
    Seconds(0.1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "the game has no energy video"));
    EXPECT_FALSE(ads_->Showing());
    EXPECT_EQ(Attempts(), 1);
}

TEST_F(RewardedVideoAdsTest, TheEnergyVideoWithAdsOffShowsTheTimerAndCountsNoAttempt) {
    // The switches of two stages are on, so the timer must come from the master switch being off.
    Start({.Admobads = 1, .Engineads = 1}, {.Energy = true}, false);
    video_->ShowRewardAdd();
    Seconds(0.5);
    EXPECT_FALSE(ads_->Showing());
    EXPECT_EQ(Count(TimerName), 1);
    EXPECT_EQ(Count(AlertName), 0);
    EXPECT_EQ(Attempts(), 0);
    EXPECT_EQ(video_->a, 0);
}

TEST_F(RewardedVideoAdsTest, TheEnergyVideoWithNothingLoadedAsksTheSecondAdmobSetAndShowsTheAlert) {
    ads::SandboxAdsSettings settings = Quick();
    settings.Admob.FillRate = 0;
    Start({.Admobads = 1, .Ironsourceads = 1, .Applovinads = 1}, {.Energy = true}, true, settings);
    // Holds for a missing ad as well as for one that failed to load.
    ASSERT_FALSE(video_->rewardedAd && video_->rewardedAd->IsLoaded());
    video_->ShowRewardAdd();
    Seconds(0.1);
    // The alert appears even though the chain goes on to show a video. No attempt is counted,
    // because that video is not the energy video's own ad.
    EXPECT_EQ(Count(AlertName), 1);
    // The second set, empty too, handed on to ironSource.
    EXPECT_TRUE(ShownHas("ironSource rewarded video")) << Shown();
    EXPECT_EQ(Attempts(), 0);
    Watch();
    EXPECT_EQ(energy_->Energy(), StartEnergy) << "the chain's video pays nothing";
}

// --- the store video -------------------------------------------------------------------------------------

TEST_F(RewardedVideoAdsTest, TheStoreVideoPaysItsDiamondsOnlyFromTheRewardEventWhenItsRewardIsOn) {
    struct Case {
        bool Reward;
        bool Watched;
        int Added;
        std::optional<int> Balance; // the diamonds before, when not a new player's
    };
    const Case cases[] = {
        {true, true, StoreRewardVideo::RewardDiamonds},
        {true, false, 0},
        {false, true, 0},
        {true, true, 3, INT_MAX - 3}, // held at the largest balance, not wrapped round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reward " << c.Reward << ", watched " << c.Watched);
        NewEngine();
        Start({}, {.Store = true}, false); // the store video loads whatever the switches
        // Set after the ad has loaded, so the setting must be read when the video is shown or
        // rewarded, not when it is requested.
        storeVideo_->reward = c.Reward;
        if (c.Balance) diamonds_->SetDiamond(*c.Balance);
        ASSERT_TRUE(storeVideo_->rewardedAd && storeVideo_->rewardedAd->IsLoaded());
        // Diamonds saved by one case carry over to the next through the store, so each case
        // compares with its own starting balance.
        const int before = diamonds_->Diamond();
        storeVideo_->ShowRewardAdd();
        Seconds(0.1);
        EXPECT_TRUE(ShownHas("store-video")) << Shown();
        EXPECT_EQ(Count(AlertName), 0);
        if (c.Watched)
            Watch();
        else
            Skip();
        EXPECT_EQ(diamonds_->Diamond(), before + c.Added);
        // The fallback is `before` because a run without a reward may never have saved a balance.
        EXPECT_EQ(store_->GetInt(DiamondManager::DiamondKey, before), before + c.Added);
    }
}

TEST_F(RewardedVideoAdsTest, TheStoreVideoWithoutAConnectionShowsTheAlertAndRequestsNothing) {
    Start({}, {.Store = true});
    ASSERT_TRUE(storeVideo_->rewardedAd && storeVideo_->rewardedAd->IsLoaded());
    // Kept only to compare addresses: the same pointer afterwards means the ad was not replaced by
    // a new request.
    const ads::AdmobRewardedAd* ad = storeVideo_->rewardedAd.get();
    Application::SetNetworkOverride(false);
    storeVideo_->ShowRewardAdd();
    EXPECT_EQ(storeVideo_->rewardedAd.get(), ad);
    // Checked again after some steps, in case a request is made later and not within the call.
    Seconds(0.2);
    EXPECT_EQ(storeVideo_->rewardedAd.get(), ad);
    EXPECT_FALSE(ads_->Showing());
    EXPECT_EQ(Count(AlertName), 1);
}

TEST_F(RewardedVideoAdsTest, TheStoreVideoWithNothingLoadedRequestsANewAdAndShowsTheAlert) {
    ads::SandboxAdsSettings settings = Quick();
    settings.Admob.FillRate = 0;
    Start({}, {.Store = true}, true, settings);
    ASSERT_NE(storeVideo_->rewardedAd, nullptr);
    ASSERT_FALSE(storeVideo_->rewardedAd->IsLoaded());
    const ads::AdmobRewardedAd* ad = storeVideo_->rewardedAd.get();
    storeVideo_->ShowRewardAdd();
    // Comparing addresses is reliable only because the old ad is still alive when the new one is
    // made; otherwise the new one could be given the same address.
    EXPECT_NE(storeVideo_->rewardedAd.get(), ad) << "a new ad, made while the old one still lives";
    EXPECT_EQ(Count(AlertName), 1);
    // Long enough for the new load, with its 0.2 s delay, to end. It must not bring up a video by
    // itself.
    Seconds(0.5);
    EXPECT_FALSE(ads_->Showing());
}

// --- the button video and the single engine-service stage ------------------------------------------------

TEST_F(RewardedVideoAdsTest, TheButtonVideoPaysOneEnergyPointWhenCompletedAndNothingWhenSkipped) {
    struct Case {
        bool Watched;
        int Energy;
    };
    for (const Case c : {Case{true, StartEnergy + 1}, Case{false, StartEnergy}}) {
        SCOPED_TRACE(c.Watched ? "completed" : "skipped");
        store_->SetInt(EnergyManager::EnergyKey, StartEnergy);
        NewEngine();
        Start({}, {.Button = true}, false); // the button's service starts whatever the switches
        ASSERT_TRUE(ads_->EngineAds().IsInitialized());
        button_->ShowAd();
        Seconds(0.1);
        // This placement differs from the chain's "engine-rewardedVideo", which shows that the
        // button made its own request.
        EXPECT_TRUE(ShownHas("Placement: video")) << Shown();
        EXPECT_TRUE(ShownHas("engine-game")) << Shown();
        if (c.Watched)
            Watch();
        else
            Skip();
        EXPECT_EQ(energy_->Energy(), c.Energy);
        EXPECT_EQ(e_->ActiveSceneNumber(), 0) << "the button's reward does not start the mission";
    }
}

TEST_F(RewardedVideoAdsTest, ASecondEngineServiceStageDestroysItsOwnObject) {
    Start({.Engineads = 1});
    e_->Build([&] { e_->CreateObject("VideoAds (again)")->AddComponent<EngineVideoAds>(); });
    Seconds(0.1);
    // The first stage must remain the registered instance, and the copy must remove its whole
    // object, so that a second scene load cannot leave two stages answering.
    EXPECT_EQ(EngineVideoAds::_instance.Get(), engineVideo_);
    int copies = 0;
    for (const auto& o : e_->Objects())
        if (!o->IsDestroying() && o->GetComponent<EngineVideoAds>()) ++copies;
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(engineVideo_->Object()->IsPersistent());
    // Removing the copy must not have cleared or shut down what the first stage uses, so a request
    // through the whole chain still has to end in its video.
    head_->ShowRewardedVideo();
    Seconds(0.1);
    EXPECT_TRUE(ShownHas("engine-rewardedVideo")) << "the first still serves: " << Shown();
}

} // namespace
} // namespace game
