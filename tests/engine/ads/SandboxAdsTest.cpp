// The sandbox ad clients as the game meets them: loads answered after their delay (filled or not), the
// full-screen overlay of a shown ad with its texts and close button, time and sound held while it is up,
// the close events and rewards by how long a rewarded ad stayed up, refusals, and an Audience ad that goes
// with its owner. Every event must come in a frame step, never inside the call that caused it.
#include "engine/ads/SandboxAds.h"

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::ads {
namespace {

using Events = std::vector<std::string>;

// These words end up in a probe's log, so the expected lists must spell them the same way, as in
// "finish ca-unit-5 Skipped". The return after the switch answers a value outside the enum.
const char* Name(ShowResult r) {
    switch (r) {
    case ShowResult::Failed:
        return "Failed";
    case ShowResult::Skipped:
        return "Skipped";
    case ShowResult::Finished:
        return "Finished";
    }
    return "?";
}

// One value for each pair of provider and ad format under test. The switches over it have no
// default, so a new kind needs its own branch in Name and in Probe's constructor, Load, Loaded and
// Show; without one it falls through to "?" or false.
enum class Kind {
    AdmobInterstitial,
    AdmobRewarded,
    AudienceInterstitial,
    AudienceRewarded,
    IronSourceInterstitial,
    IronSourceRewarded,
    EngineAdsVideo,
};

const char* Name(Kind k) {
    switch (k) {
    case Kind::AdmobInterstitial:
        return "AdmobInterstitial";
    case Kind::AdmobRewarded:
        return "AdmobRewarded";
    case Kind::AudienceInterstitial:
        return "AudienceInterstitial";
    case Kind::AudienceRewarded:
        return "AudienceRewarded";
    case Kind::IronSourceInterstitial:
        return "IronSourceInterstitial";
    case Kind::IronSourceRewarded:
        return "IronSourceRewarded";
    case Kind::EngineAdsVideo:
        return "EngineAdsVideo";
    }
    return "?";
}

// One ad of one provider, made through the platform's clients, with every event it raises written down.
struct Probe : EngineAdsListener {
    // Creates the one client that the kind needs and leaves the other pointers null. The handlers
    // capture this, so a probe must stay at its address while its client lives. The id parameter
    // has been moved from by the time the body runs, which is why the body reads the member Id.
    Probe(SandboxAds& ads, Kind kind, std::string id) : Ads(ads), K(kind), Id(std::move(id)) {
        switch (kind) {
        case Kind::AdmobInterstitial:
            AdmobI = ads.Admob().CreateInterstitial(Id);
            AdmobI->OnAdLoaded.Subscribe([this] { Log.push_back("loaded"); });
            AdmobI->OnAdFailedToLoad.Subscribe([this](std::string m) { Log.push_back("failed: " + m); });
            AdmobI->OnAdOpening.Subscribe([this] { Log.push_back("opening"); });
            AdmobI->OnAdClosed.Subscribe([this] { Log.push_back("closed"); });
            break;
        case Kind::AdmobRewarded:
            AdmobR = ads.Admob().CreateRewardedAd(Id);
            AdmobR->OnAdLoaded.Subscribe([this] { Log.push_back("loaded"); });
            AdmobR->OnAdOpening.Subscribe([this] { Log.push_back("opening"); });
            AdmobR->OnAdFailedToShow.Subscribe(
                [this](std::string m) { Log.push_back("failed to show: " + m); });
            // The amount is cut to a whole number to keep the log line exact: an amount of 1 of
            // type "Reward" is written as "reward 1 Reward".
            AdmobR->OnUserEarnedReward.Subscribe([this](AdmobReward r) {
                Log.push_back("reward " + std::to_string(static_cast<int>(r.Amount)) + " " + r.Type);
            });
            AdmobR->OnAdClosed.Subscribe([this] { Log.push_back("closed"); });
            break;
        case Kind::AudienceInterstitial:
            AudienceI = ads.Audience().CreateInterstitial(Id);
            // The flag is kept beside the log because tests clear the log after loading and still
            // ask Loaded() later.
            AudienceI->InterstitialAdDidLoad.Subscribe([this] {
                Log.push_back("loaded");
                AudienceLoaded = true;
            });
            AudienceI->InterstitialAdDidFailWithError.Subscribe([this](std::string m) {
                Log.push_back("failed: " + m);
                AudienceLoaded = false;
            });
            AudienceI->InterstitialAdDidClose.Subscribe([this] { Log.push_back("closed"); });
            break;
        case Kind::AudienceRewarded:
            AudienceR = ads.Audience().CreateRewardedVideo(Id);
            AudienceR->RewardedVideoAdDidLoad.Subscribe([this] {
                Log.push_back("loaded");
                AudienceLoaded = true;
            });
            AudienceR->RewardedVideoAdDidFailWithError.Subscribe([this](std::string m) {
                Log.push_back("failed: " + m);
                AudienceLoaded = false;
            });
            AudienceR->RewardedVideoAdDidClose.Subscribe([this] { Log.push_back("closed"); });
            break;
        // Nothing is subscribed for these two, so their log stays empty in every test and only
        // Loaded() and the overlay tell what happened.
        case Kind::IronSourceInterstitial:
        case Kind::IronSourceRewarded:
            break;
        case Kind::EngineAdsVideo:
            // The client is shared by all probes of this kind, so each one hears the results of
            // every placement, not just of its own Id.
            ads.EngineAds().AddListener(*this);
            break;
        }
    }
    // The client keeps a reference to this listener and outlives the probe, so it has to be taken
    // off here. Some tests have removed the listener already by then, so removing it a second time
    // must be harmless.
    ~Probe() override {
        if (K == Kind::EngineAdsVideo) Ads.EngineAds().RemoveListener(*this);
    }

    // The service calls this for every registered listener, while "done ..." is written by the
    // callback given to Show. The two prefixes let a test check that both came and in which order.
    void OnUnityAdsDidFinish(const std::string& placement, ShowResult result) override {
        Log.push_back("finish " + placement + " " + Name(result));
    }

    // Starts whatever makes this kind of ad available. For the providers with their own ad objects
    // that is a plain load; the other two get theirs by starting the whole service.
    void Load() {
        switch (K) {
        case Kind::AdmobInterstitial:
            AdmobI->LoadAd();
            break;
        case Kind::AdmobRewarded:
            AdmobR->LoadAd();
            break;
        case Kind::AudienceInterstitial:
            AudienceI->LoadAd();
            break;
        case Kind::AudienceRewarded:
            AudienceR->LoadAd();
            break;
        case Kind::IronSourceInterstitial:
            // The interstitial needs both calls in this order, since a load asked for before Init
            // is refused. The key given here is also the text the overlay shows for this provider.
            Ads.IronSource().Init("iron-key",
                                  {IronSourceAdUnit::RewardedVideo, IronSourceAdUnit::Interstitial});
            Ads.IronSource().LoadInterstitial();
            break;
        case Kind::IronSourceRewarded:
            // No load call follows: the rewarded video becomes available by itself once Init has
            // named its unit and the delay has passed.
            Ads.IronSource().Init("iron-key",
                                  {IronSourceAdUnit::RewardedVideo, IronSourceAdUnit::Interstitial});
            break;
        case Kind::EngineAdsVideo:
            Ads.EngineAds().Initialize("game-77", true);
            break;
        }
    }
    // Asks the provider where it can answer and falls back on the remembered events where it
    // cannot. For the IronSource kinds the answer belongs to the shared client, so two probes of
    // the same kind would see the same state.
    bool Loaded() const {
        switch (K) {
        case Kind::AdmobInterstitial:
            return AdmobI->IsLoaded();
        case Kind::AdmobRewarded:
            return AdmobR->IsLoaded();
        case Kind::AudienceInterstitial:
        case Kind::AudienceRewarded:
            return AudienceLoaded;
        case Kind::IronSourceInterstitial:
            return Ads.IronSource().IsInterstitialReady();
        case Kind::IronSourceRewarded:
            return Ads.IronSource().IsRewardedVideoAvailable();
        case Kind::EngineAdsVideo:
            return Ads.EngineAds().IsReady(Id);
        }
        return false;
    }
    // What the client's Show answers (true for those that answer nothing).
    bool Show() {
        switch (K) {
        case Kind::AdmobInterstitial:
            AdmobI->Show();
            return true;
        case Kind::AdmobRewarded:
            AdmobR->Show();
            return true;
        case Kind::AudienceInterstitial:
        case Kind::AudienceRewarded: {
            // Exactly one of the two pointers is set for these kinds, so the null check picks the
            // client that matches K.
            const bool shown = AudienceI ? AudienceI->Show() : AudienceR->Show();
            if (shown) AudienceLoaded = false; // a shown ad has to be loaded again
            return shown;
        }
        case Kind::IronSourceInterstitial:
            Ads.IronSource().ShowInterstitial();
            return true;
        case Kind::IronSourceRewarded:
            Ads.IronSource().ShowRewardedVideo();
            return true;
        case Kind::EngineAdsVideo:
            // The callback captures this, so the probe has to be alive when the result comes in a
            // later step.
            Ads.EngineAds().Show(Id, [this](ShowResult r) { Log.push_back(std::string("done ") + Name(r)); });
            return true;
        }
        return false;
    }

    // The clients below come after Log, so they are destroyed before it; an event raised while a
    // client goes down would still find the log alive.
    SandboxAds& Ads;
    Kind K;
    std::string Id;
    Events Log;
    bool AudienceLoaded = false; // Audience clients have no IsLoaded: what their events said
    std::unique_ptr<AdmobInterstitial> AdmobI;
    std::unique_ptr<AdmobRewardedAd> AdmobR;
    std::unique_ptr<AudienceInterstitial> AudienceI;
    std::unique_ptr<AudienceRewardedVideo> AudienceR;
};

class SandboxAdsTest : public ::testing::Test {
protected:
    // The length of one step, about 0.033 s. Times in the tests are set at least a few steps away
    // from the limit they check, so being one step early or late does not change the outcome.
    static constexpr double Frame = 1.0 / 30.0;

    // The audio backend is reached through static calls and so is shared by all tests in the
    // process. Clearing it here keeps a backend from an earlier test out of this one. The screen
    // size matches the 1280 by 720 units that the layout checks count in.
    SandboxAdsTest() {
        Audio::SetBackend(nullptr);
        ui_ = e_.AddSystem<UiSystem>();
        e_.Input().SetScreenSize({1280, 720});
    }
    // The destructor body runs before the members go, so the backend is let go while e_ still
    // exists.
    ~SandboxAdsTest() override { Audio::SetBackend(nullptr); }

    // Gives all four providers the same settings. Tests that leave FillRate out count on its
    // default to fill every load, as LoadNow asserts that the ad arrived. The seed is fixed so
    // that the draws repeat from run to run.
    SandboxAds& Start(SandboxAdSettings all = {}, std::uint32_t seed = 7) {
        ads_ = e_.AddSystem<SandboxAds>(SandboxAdsSettings{all, all, all, all}, seed);
        return *ads_;
    }
    // Steps the engine by whole frames. The count is rounded and not cut, because a quotient such
    // as 0.6 / Frame may come out just under 18 and would then lose a step.
    void Seconds(double s) {
        const int steps = static_cast<int>(std::lround(s / Frame));
        for (int i = 0; i < steps; ++i)
            e_.Step(Frame);
    }
    // Loads the probe's ad and waits out the delay.
    void LoadNow(Probe& p, double delay) {
        // The extra 0.1 s is three frames of slack past the delay: a delay of 0.2 gives 9 steps.
        // Clearing the log drops the "loaded" entry, so later comparisons start from the show. A
        // failed ASSERT leaves only this helper and the calling test goes on.
        p.Load();
        Seconds(delay + 0.1);
        ASSERT_TRUE(p.Loaded()) << Name(p.K);
        p.Log.clear();
    }
    // Looks through the root objects by name instead of asking the ads system, so it also finds a
    // second overlay or one left behind. Objects already on their way out are not counted.
    std::vector<GameObject*> Overlays() const {
        std::vector<GameObject*> found;
        for (GameObject* root : e_.RootObjects())
            if (root->Name == SandboxAds::OverlayName && !root->IsDestroying()) found.push_back(root);
        return found;
    }
    static std::vector<std::string> Texts(GameObject* root) {
        std::vector<std::string> out;
        for (Text* t : root->GetComponentsInChildren<Text>(true))
            out.push_back(t->GetText());
        return out;
    }
    // Matches a part of a text, so a test can look for the id without knowing the words around it.
    static bool AnyTextHas(GameObject* root, const std::string& part) {
        for (const std::string& t : Texts(root))
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    // Searches depth first and starts with the root itself, so the first match in child order
    // wins. Null means the name is nowhere below.
    static GameObject* FindNamed(GameObject* root, const std::string& name) {
        if (root->Name == name) return root;
        for (GameObject* c : root->Children())
            if (GameObject* f = FindNamed(c, name)) return f;
        return nullptr;
    }
    // Answers null unless exactly one overlay is up, so a doubled overlay fails the caller's null
    // check and does not pass with either one.
    Button* CloseButton() const {
        auto overlays = Overlays();
        if (overlays.size() != 1) return nullptr;
        GameObject* o = FindNamed(overlays[0], SandboxAds::CloseButtonName);
        return o ? o->GetComponent<Button>() : nullptr;
    }

    Engine e_;
    UiSystem* ui_ = nullptr;
    SandboxAds* ads_ = nullptr;
};

// --- loads ----------------------------------------------------------------------------------------------

struct LoadCase {
    // One row gives the kind, its fill rate and what must be seen after the delay. An empty
    // Expected does not mean that nothing loaded, as some kinds raise no load events at all;
    // Loaded settles it.
    Kind K;
    double Fill;
    Events Expected; // after the delay
    bool Loaded;
};

TEST_F(SandboxAdsTest, EachLoadAnswersAfterItsDelayByFill) {
    const std::vector<LoadCase> cases = {
        {Kind::AdmobInterstitial, 1, {"loaded"}, true},
        {Kind::AdmobInterstitial, 0, {"failed: no fill"}, false},
        {Kind::AdmobRewarded, 1, {"loaded"}, true},
        {Kind::AdmobRewarded, 0, {}, false}, // this client has no load-failure event
        {Kind::AudienceInterstitial, 1, {"loaded"}, true},
        {Kind::AudienceInterstitial, 0, {"failed: no fill"}, false},
        {Kind::AudienceRewarded, 1, {"loaded"}, true},
        {Kind::AudienceRewarded, 0, {"failed: no fill"}, false},
        {Kind::IronSourceInterstitial, 1, {}, true},
        {Kind::IronSourceInterstitial, 0, {}, false},
        {Kind::IronSourceRewarded, 1, {}, true},
        {Kind::IronSourceRewarded, 0, {}, false},
        {Kind::EngineAdsVideo, 1, {}, true},
        {Kind::EngineAdsVideo, 0, {}, false},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(std::string(Name(c.K)) + " fill " + std::to_string(c.Fill));
        // Each row has an engine of its own, so a service started for one kind cannot make the
        // next one ready. The probe is declared later and therefore goes first, while the ads
        // system it refers to still exists.
        Engine engine;
        engine.Input().SetScreenSize({1280, 720});
        SandboxAdSettings s{.LoadDelay = 0.5, .FillRate = c.Fill};
        auto* ads = engine.AddSystem<SandboxAds>(SandboxAdsSettings{s, s, s, s}, 3u);
        // One step before the load, so the delay is measured from the call on a clock that has
        // already moved.
        engine.Step(Frame);
        Probe p(*ads, c.K, "unit-1");
        p.Load();
        // Nothing inside the call, nothing before the delay.
        EXPECT_TRUE(p.Log.empty());
        EXPECT_FALSE(p.Loaded());
        // With a delay of 0.5 s, 0.4 s is still too early and the 0.2 s after it brings the total
        // to 0.6 s. The answer must fall between the two checks.
        engine.Advance(0.4, Frame);
        EXPECT_TRUE(p.Log.empty());
        EXPECT_FALSE(p.Loaded());
        engine.Advance(0.2, Frame);
        EXPECT_EQ(p.Log, c.Expected);
        EXPECT_EQ(p.Loaded(), c.Loaded);
        // No fill is no fill: nothing more comes by waiting (those that retry keep failing at rate 0).
        engine.Advance(2, Frame);
        EXPECT_EQ(p.Log, c.Expected);
        EXPECT_EQ(p.Loaded(), c.Loaded);
    }
}

TEST_F(SandboxAdsTest, LoadIsTimedInRealTimeFromItsCall) {
    SandboxAds& ads = Start({.LoadDelay = 1.0});
    e_.SetTimeScale(0); // a paused game still gets its ads
    Probe p(ads, Kind::AdmobInterstitial, "u");
    // Stays at -1 if the event never comes, which then fails the comparison at the end.
    double loadedAt = -1;
    p.AdmobI->OnAdLoaded.Subscribe([&] {
        loadedAt = e_.Time().RealTime;
        // Proves the event is raised inside a step and not from the LoadAd call itself.
        EXPECT_TRUE(e_.InFrameStep());
    });
    // Waiting before the load separates a delay counted from the call from one counted from the
    // start of the system. If the load is asked for at 0.5 s, the answer is due at 1.5 s, give or
    // take one frame.
    Seconds(0.5);
    const double asked = e_.Time().RealTime;
    p.Load();
    Seconds(2);
    EXPECT_NEAR(loadedAt, asked + 1.0, Frame + 1e-6);
}

TEST_F(SandboxAdsTest, AFillRateBetweenIsDrawnFromTheSeed) {
    // Runs 40 loads on a new engine and writes each outcome as a letter, so two runs compare as
    // strings. With no delay each load is answered in the very next step, by exactly one event.
    // Anything but "loaded" counts as F.
    auto outcomes = [](std::uint32_t seed) {
        Engine engine;
        SandboxAdSettings s{.LoadDelay = 0, .FillRate = 0.5};
        auto* ads = engine.AddSystem<SandboxAds>(SandboxAdsSettings{s, s, s, s}, seed);
        Probe p(*ads, Kind::AdmobInterstitial, "u");
        std::string seen;
        for (int i = 0; i < 40; ++i) {
            p.Log.clear();
            p.Load();
            engine.Step(Frame);
            EXPECT_EQ(p.Log.size(), 1u);
            seen += !p.Log.empty() && p.Log[0] == "loaded" ? 'L' : 'F';
        }
        return seen;
    };
    // The same seed must repeat the whole string and another seed must change it. Finding both
    // letters shows that a rate of 0.5 is neither always filled nor never filled.
    const std::string a = outcomes(11);
    EXPECT_EQ(a, outcomes(11));
    EXPECT_NE(a.find('L'), std::string::npos);
    EXPECT_NE(a.find('F'), std::string::npos);
    EXPECT_NE(a, outcomes(12));
}

TEST_F(SandboxAdsTest, EngineServiceIsNotReadyBeforeInitialiseNorInitialisedBeforeItsDelay) {
    SandboxAds& ads = Start({.LoadDelay = 0.5});
    // Twice the load delay passes first, to show that waiting alone does not start the service.
    Seconds(1);
    EXPECT_FALSE(ads.EngineAds().IsReady("video"));
    EXPECT_FALSE(ads.EngineAds().IsInitialized());
    ads.EngineAds().Initialize("g", false);
    EXPECT_FALSE(ads.EngineAds().IsInitialized());
    // Counted from Initialize, 0.4 s is short of the 0.5 s delay and the next 0.2 s goes past it.
    // One start makes both placements ready, with no load call for either.
    Seconds(0.4);
    EXPECT_FALSE(ads.EngineAds().IsReady("video"));
    Seconds(0.2);
    EXPECT_TRUE(ads.EngineAds().IsInitialized());
    EXPECT_TRUE(ads.EngineAds().IsReady("video"));
    EXPECT_TRUE(ads.EngineAds().IsReady("rewardedVideo"));
}

// --- showing --------------------------------------------------------------------------------------------

struct ShowCase {
    // The expected logs run from the show on. ClosedAtOnce is the whole log and not just the
    // addition, so it repeats what Opened holds.
    Kind K;
    const char* Title;   // the provider line
    const char* IdShown; // part of the id line
    Events Opened;       // after the first step
    Events ClosedAtOnce; // after a close pressed at once
};

// The IronSource rows expect "iron-key" because that client is given only the key in Init and
// never the probe's id. All rows are closed before any reward time, so none holds a reward and the
// video ends as Skipped.
const std::vector<ShowCase> ShowCases = {
    {Kind::AdmobInterstitial,
     "AdMob interstitial — sandbox",
     "ca-unit-5",
     {"opening"},
     {"opening", "closed"}},
    {Kind::AdmobRewarded, "AdMob rewarded ad — sandbox", "ca-unit-5", {"opening"}, {"opening", "closed"}},
    {Kind::AudienceInterstitial, "Audience Network interstitial — sandbox", "ca-unit-5", {}, {"closed"}},
    {Kind::AudienceRewarded, "Audience Network rewarded video — sandbox", "ca-unit-5", {}, {"closed"}},
    {Kind::IronSourceInterstitial, "ironSource interstitial — sandbox", "iron-key", {}, {}},
    {Kind::IronSourceRewarded, "ironSource rewarded video — sandbox", "iron-key", {}, {}},
    {Kind::EngineAdsVideo,
     "Engine Ads video — sandbox",
     "ca-unit-5",
     {},
     {"finish ca-unit-5 Skipped", "done Skipped"}},
};

TEST_F(SandboxAdsTest, ShowBuildsOneOverlayThatHoldsTimeUntilItsCloseButtonIsPressed) {
    for (const ShowCase& c : ShowCases) {
        SCOPED_TRACE(Name(c.K));
        Engine engine;
        engine.Input().SetScreenSize({1280, 720});
        auto* ui = engine.AddSystem<UiSystem>();
        SandboxAdSettings s{.LoadDelay = 0.2};
        auto* ads = engine.AddSystem<SandboxAds>(SandboxAdsSettings{s, s, s, s}, 3u);
        Probe p(*ads, c.K, "ca-unit-5");
        p.Load();
        engine.Advance(0.3, Frame);
        p.Log.clear();
        // A scale other than 1 tells giving the old scale back from simply setting it to 1 at the
        // close.
        engine.SetTimeScale(0.5f);

        EXPECT_TRUE(p.Show());
        EXPECT_TRUE(p.Log.empty()); // not inside the call
        // The overlay state and the stopped clock take effect inside the call, while the events
        // wait for the next step.
        EXPECT_TRUE(ads->Showing());
        EXPECT_EQ(engine.Time().Scale, 0.0f);
        // A shown ad has to be loaded again.
        EXPECT_FALSE(p.Loaded());
        engine.Step(Frame);
        EXPECT_EQ(p.Log, c.Opened);

        // Collected from the root objects and not taken from Overlay(), so that a second overlay
        // would be noticed. The next check then ties the two together.
        std::vector<GameObject*> overlays;
        for (GameObject* root : engine.RootObjects())
            if (root->Name == SandboxAds::OverlayName) overlays.push_back(root);
        ASSERT_EQ(overlays.size(), 1u);
        GameObject* overlay = overlays[0];
        EXPECT_EQ(ads->Overlay(), overlay);
        ASSERT_NE(overlay->GetComponent<Canvas>(), nullptr);
        // A high sort order puts the ad above the game's own canvases.
        EXPECT_GE(overlay->GetComponent<Canvas>()->SortOrder, 1000);
        EXPECT_TRUE(AnyTextHas(overlay, "Sandbox ad"));
        EXPECT_TRUE(AnyTextHas(overlay, c.Title));
        EXPECT_TRUE(AnyTextHas(overlay, c.IdShown));
        // The backdrop takes the pointer everywhere, corners included.
        EXPECT_TRUE(ui->IsPointerOverUi({2, 2}));
        // The second of two points, each two units in from opposite corners of the screen.
        EXPECT_TRUE(ui->IsPointerOverUi({1278, 718}));
        GameObject* closeObject = FindNamed(overlay, SandboxAds::CloseButtonName);
        ASSERT_NE(closeObject, nullptr);
        Button* close = closeObject->GetComponent<Button>();
        ASSERT_NE(close, nullptr);

        // Game time stands still while it is up.
        const double gameTime = engine.Time().GameTime;
        engine.Advance(0.5, Frame);
        EXPECT_EQ(engine.Time().GameTime, gameTime);

        // The press only asks for the close. The log must be unchanged until the step, and that
        // same step must raise the events, remove the overlay and give the scale back.
        ASSERT_TRUE(close->Press());
        EXPECT_EQ(p.Log, c.Opened); // the close comes in the step
        engine.Step(Frame);
        EXPECT_EQ(p.Log, c.ClosedAtOnce);
        EXPECT_FALSE(ads->Showing());
        EXPECT_EQ(engine.Time().Scale, 0.5f);
        EXPECT_EQ(ads->Overlay(), nullptr);
        for (GameObject* root : engine.RootObjects())
            EXPECT_NE(root->Name, SandboxAds::OverlayName);
        // The same corner that was covered before must be free again, or an unseen backdrop would
        // go on swallowing the game's taps.
        EXPECT_FALSE(ui->IsPointerOverUi({2, 2}));
        // Closed is closed: nothing more comes.
        engine.Advance(0.5, Frame);
        EXPECT_EQ(p.Log, c.ClosedAtOnce);
    }
}

TEST_F(SandboxAdsTest, OverlayTextsFitTheirLinesAt1280x720) {
    // The longest provider line and a long placement id, on the reference screen (a unit is a pixel).
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    // The id has 33 characters, two groups of 16 and an underscore, so the line holding it is a
    // hard one to fit.
    Probe p(ads, Kind::AudienceRewarded, "1234567890123456_1234567890123456");
    LoadNow(p, 0.2);
    ASSERT_TRUE(p.Show());
    e_.Step(Frame);
    ASSERT_NE(ads.Overlay(), nullptr);
    const UiRect screen{0, 0, 1280, 720};
    for (Text* t : ads.Overlay()->GetComponentsInChildren<Text>(true)) {
        SCOPED_TRACE(t->GetText());
        // Without a RectTransform there is no box to measure the text against, so the check stops
        // here and does not read through null.
        RectTransform* rect = t->Object()->GetComponent<RectTransform>();
        ASSERT_NE(rect, nullptr);
        // The measured text must fit its own box, and the box must lie on the screen. Checking two
        // opposite corners is enough for the second, as the box is an upright rectangle.
        const UiRect& r = rect->ScreenRect();
        const Vec2 size = ui_->Fonts().MeasureText(t->GetText(), t->FontSize, t->Bold, 0);
        EXPECT_GT(size.x, 0);
        EXPECT_LE(size.x, r.Width);  // one line, no wrapping
        EXPECT_LE(size.y, r.Height); // and not cut
        EXPECT_TRUE(screen.Contains({r.X, r.Y}) && screen.Contains({r.X + r.Width, r.Y + r.Height}));
    }
}

struct RewardCase {
    // UpFor is counted in real seconds from the show to the close request, and is set on either
    // side of the 2 s limit.
    Kind K;
    double UpFor;
    Events Expected; // from the show on
};

TEST_F(SandboxAdsTest, RewardedAdsRewardOnlyWhenUpLongEnough) {
    // The limit is 2.0 s, so 1.5 falls short and 2.1 passes it. The Audience rows expect the same
    // log for both because the probe subscribes to no reward event there; they only check that the
    // close comes.
    const std::vector<RewardCase> cases = {
        {Kind::AdmobRewarded, 1.5, {"opening", "closed"}},
        {Kind::AdmobRewarded, 2.1, {"opening", "reward 1 Reward", "closed"}},
        {Kind::AudienceRewarded, 1.5, {"closed"}},
        {Kind::AudienceRewarded, 2.1, {"closed"}},
        {Kind::EngineAdsVideo, 1.5, {"finish rewardedVideo Skipped", "done Skipped"}},
        {Kind::EngineAdsVideo, 2.1, {"finish rewardedVideo Finished", "done Finished"}},
        // An interstitial kept up for long is still just closed.
        {Kind::AdmobInterstitial, 2.1, {"opening", "closed"}},
    };
    for (const RewardCase& c : cases) {
        SCOPED_TRACE(std::string(Name(c.K)) + " up for " + std::to_string(c.UpFor));
        Engine engine;
        engine.AddSystem<UiSystem>();
        SandboxAdSettings s{.LoadDelay = 0.2, .RewardedCloseAfter = 2.0};
        auto* ads = engine.AddSystem<SandboxAds>(SandboxAdsSettings{s, s, s, s}, 3u);
        // The id is a placement name of the engine's own service, which reports it in its result;
        // for the other kinds it is just an id.
        Probe p(*ads, c.K, "rewardedVideo");
        p.Load();
        engine.Advance(0.3, Frame);
        p.Log.clear();
        p.Show();
        engine.Advance(c.UpFor, Frame);
        // A scaled clock would not have moved: the wait is in real time.
        EXPECT_EQ(engine.Time().Scale, 0.0f);
        // Closes from code in place of the button. As with a press, the events come in the step
        // that follows.
        ads->CloseShownAd();
        engine.Step(Frame);
        EXPECT_EQ(p.Log, c.Expected);
        EXPECT_FALSE(ads->Showing());
    }
}

TEST_F(SandboxAdsTest, RewardedOverlayCountsDownToItsReward) {
    // The texts are looked for at three moments of a 5 s wait: after one step, 2 s later and 3.1 s
    // after that.
    struct Case {
        Kind K;
        const char* AtStart;
        const char* Later;
        const char* AtEnd;
    };
    // The engine vendor's placements count down to the video's end, interstitial ones too.
    for (const Case c :
         {Case{Kind::AdmobRewarded, "Reward in 5 s", "Reward in 3 s", "Reward earned"},
          Case{Kind::EngineAdsVideo, "Video ends in 5 s", "Video ends in 3 s", "The video has ended"}}) {
        SCOPED_TRACE(Name(c.K));
        Engine engine;
        engine.AddSystem<UiSystem>();
        SandboxAdSettings s{.LoadDelay = 0.2, .RewardedCloseAfter = 5.0};
        auto* ads = engine.AddSystem<SandboxAds>(SandboxAdsSettings{s, s, s, s}, 3u);
        Probe p(*ads, c.K, "r");
        p.Load();
        engine.Advance(0.3, Frame);
        p.Show();
        // One step leaves about 4.97 s and the text must still say 5; after 2 s more about 2.97 s
        // are left and it must say 3. A count rounded down would show 4 and 2.
        engine.Step(Frame);
        ASSERT_NE(ads->Overlay(), nullptr);
        EXPECT_TRUE(AnyTextHas(ads->Overlay(), c.AtStart));
        engine.Advance(2.0, Frame);
        EXPECT_TRUE(AnyTextHas(ads->Overlay(), c.Later));
        EXPECT_FALSE(AnyTextHas(ads->Overlay(), c.AtStart));
        // Brings the total to about 5.13 s, past the end of the wait, so the countdown has given
        // way to its final text.
        engine.Advance(3.1, Frame);
        EXPECT_TRUE(AnyTextHas(ads->Overlay(), c.AtEnd));
    }
}

TEST_F(SandboxAdsTest, EngineServiceResultReachesEveryListenerAndTheShowsCallbackAndThePlacementReloads) {
    SandboxAds& ads = Start({.LoadDelay = 0.5, .RewardedCloseAfter = 1.0});
    Probe a(ads, Kind::EngineAdsVideo, "rewardedVideo");
    Probe b(ads, Kind::EngineAdsVideo, "rewardedVideo");
    // Registered and taken off again before the show, to prove that a removed listener hears
    // nothing.
    Probe gone(ads, Kind::EngineAdsVideo, "rewardedVideo");
    ads.EngineAds().RemoveListener(gone);
    // Loading through one probe is enough, since all three share the service and the placement.
    LoadNow(a, 0.5);
    ads.EngineAds().Show("rewardedVideo",
                         [&](ShowResult r) { b.Log.push_back(std::string("done ") + Name(r)); });
    // 1.2 s is past the 1.0 s needed, so this first show ends as Finished.
    Seconds(1.2);
    ads.CloseShownAd();
    e_.Step(Frame);
    EXPECT_EQ(a.Log, (Events{"finish rewardedVideo Finished"}));
    EXPECT_EQ(b.Log, (Events{"finish rewardedVideo Finished", "done Finished"}));
    EXPECT_TRUE(gone.Log.empty());
    // Ready again once it has loaded anew.
    EXPECT_FALSE(ads.EngineAds().IsReady("rewardedVideo"));
    // The service loads the placement again by itself: 0.6 s covers the 0.5 s delay and nobody
    // asks for a load.
    Seconds(0.6);
    EXPECT_TRUE(ads.EngineAds().IsReady("rewardedVideo"));
    // Show without a callback: the listeners hear it all the same.
    ads.EngineAds().Show("rewardedVideo");
    // Up for a single step, so this result is Skipped. The log of a is not cleared in between and
    // must hold both results.
    e_.Step(Frame);
    ads.CloseShownAd();
    e_.Step(Frame);
    EXPECT_EQ(a.Log, (Events{"finish rewardedVideo Finished", "finish rewardedVideo Skipped"}));
}

TEST_F(SandboxAdsTest, EngineServiceListenerRemovedByAnotherInTheResultIsNotCalled) {
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    Probe first(ads, Kind::EngineAdsVideo, "video");
    Probe second(ads, Kind::EngineAdsVideo, "video");
    // Takes another listener off in the middle of the round of calls, the moment when a loop over
    // the list is easiest to upset.
    struct Remover : EngineAdsListener {
        EngineAdsClient* Client = nullptr;
        EngineAdsListener* Victim = nullptr;
        int Calls = 0;
        void OnUnityAdsDidFinish(const std::string&, ShowResult) override {
            ++Calls;
            Client->RemoveListener(*Victim);
        }
    } remover;
    remover.Client = &ads.EngineAds();
    remover.Victim = &second;
    // Listeners hear in the order they were added: first, second, remover; so move second to the end.
    ads.EngineAds().RemoveListener(second);
    // The order is now first, remover, second. The victim comes after the remover, so its turn is
    // still ahead when it is taken off.
    ads.EngineAds().AddListener(remover);
    ads.EngineAds().AddListener(second);
    LoadNow(first, 0.2);
    ads.EngineAds().Show("video");
    e_.Step(Frame);
    ads.CloseShownAd();
    e_.Step(Frame);
    EXPECT_EQ(first.Log, (Events{"finish video Skipped"}));
    // The remover was called once and second not at all, although second was registered when the
    // result began. A loop over a copy of the list without a further check would still call it.
    EXPECT_EQ(remover.Calls, 1);
    EXPECT_TRUE(second.Log.empty());
}

TEST_F(SandboxAdsTest, IronSourceRewardedVideoComesBackAfterAShowAndItsInterstitialMustBeLoadedAgain) {
    SandboxAds& ads = Start({.LoadDelay = 0.5});
    IronSourceClient& iron = ads.IronSource();
    // The refusal has to last: after 0.6 s, longer than the delay, nothing may have loaded. The
    // request is not kept for after Init either way, which is why it is made again below.
    iron.LoadInterstitial(); // before Init: refused
    Seconds(0.6);
    EXPECT_FALSE(iron.IsInterstitialReady());
    iron.Init("k", {IronSourceAdUnit::RewardedVideo, IronSourceAdUnit::Interstitial});
    iron.LoadInterstitial();
    Seconds(0.6);
    ASSERT_TRUE(iron.IsRewardedVideoAvailable());
    ASSERT_TRUE(iron.IsInterstitialReady());

    iron.ShowRewardedVideo();
    // The video is used up from the show on, even before it is closed.
    EXPECT_FALSE(iron.IsRewardedVideoAvailable());
    ads.CloseShownAd();
    e_.Step(Frame);
    // The closing step and 0.4 s make about 0.43 s, just under the 0.5 s delay. The next 0.2 s
    // passes it and the video is back without a load call.
    Seconds(0.4);
    EXPECT_FALSE(iron.IsRewardedVideoAvailable());
    Seconds(0.2);
    EXPECT_TRUE(iron.IsRewardedVideoAvailable());

    iron.ShowInterstitial();
    EXPECT_TRUE(ads.Showing());
    ads.CloseShownAd();
    e_.Step(Frame);
    // Twice the delay goes by and the interstitial is still not ready. Unlike the rewarded video
    // it comes back only through a new LoadInterstitial.
    Seconds(1);
    EXPECT_FALSE(iron.IsInterstitialReady());
    iron.LoadInterstitial();
    Seconds(0.6);
    EXPECT_TRUE(iron.IsInterstitialReady());
}

TEST_F(SandboxAdsTest, IronSourceRewardedVideoWaitsForItsUnitInInit) {
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    // Only the interstitial unit is named, so the rewarded video must stay unavailable however
    // long the wait; 1 s is five times the delay. The interstitial loading afterwards shows that
    // Init itself took effect.
    ads.IronSource().Init("k", {IronSourceAdUnit::Interstitial});
    Seconds(1);
    EXPECT_FALSE(ads.IronSource().IsRewardedVideoAvailable());
    ads.IronSource().LoadInterstitial();
    Seconds(0.3);
    EXPECT_TRUE(ads.IronSource().IsInterstitialReady());
}

// --- refusals -------------------------------------------------------------------------------------------

TEST_F(SandboxAdsTest, AShowWhileAnotherAdIsUpIsRefused) {
    // The refused ads are all loaded first, so the only reason left for refusing them is the one
    // already up.
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    Probe up(ads, Kind::AdmobInterstitial, "up");
    LoadNow(up, 0.2);
    // Held by pointer so that the probes keep their addresses as the vector grows; their event
    // handlers point back at them.
    std::vector<std::unique_ptr<Probe>> others;
    for (Kind k : {Kind::AdmobRewarded, Kind::AudienceInterstitial, Kind::AudienceRewarded,
                   Kind::IronSourceRewarded, Kind::EngineAdsVideo}) {
        others.push_back(std::make_unique<Probe>(ads, k, "other"));
        LoadNow(*others.back(), 0.2);
    }
    up.Show();
    GameObject* overlay = ads.Overlay();
    ASSERT_NE(overlay, nullptr);
    for (auto& o : others) {
        SCOPED_TRACE(Name(o->K));
        // Only the Audience clients tell the caller of the refusal. Since Show then leaves
        // AudienceLoaded as it was, the later check that the ad is still loaded works for them
        // too.
        const bool answered = o->Show();
        if (o->K == Kind::AudienceInterstitial || o->K == Kind::AudienceRewarded) {
            EXPECT_FALSE(answered);
        }
        EXPECT_TRUE(o->Log.empty());
    }
    // The refusal event comes in a step like any other. Of these kinds only the AdMob rewarded ad
    // has one; the rest stay silent.
    e_.Step(Frame);
    EXPECT_EQ(Overlays().size(), 1u);
    EXPECT_EQ(ads.Overlay(), overlay);
    for (auto& o : others) {
        SCOPED_TRACE(Name(o->K));
        const Events expected =
            o->K == Kind::AdmobRewarded ? Events{"failed to show: another ad is showing"} : Events{};
        EXPECT_EQ(o->Log, expected);
        // The refused ad is still loaded.
        EXPECT_TRUE(o->Loaded());
    }
    ads.CloseShownAd();
    e_.Step(Frame);
    // The ad on screen must not have noticed the attempts: it opened once and closed once.
    EXPECT_EQ(up.Log, (Events{"opening", "closed"}));
    // Now the Audience one may come.
    EXPECT_TRUE(others[1]->Show());
    EXPECT_TRUE(ads.Showing());
}

TEST_F(SandboxAdsTest, ShowingAnAdThatIsNotLoadedShowsNothing) {
    // At a fill rate of 0 no load can succeed, so one setting serves both halves of the loop: the
    // ad never asked for and the ad that was not filled.
    SandboxAds& ads = Start({.LoadDelay = 0.2, .FillRate = 0});
    for (Kind k :
         {Kind::AdmobInterstitial, Kind::AdmobRewarded, Kind::AudienceInterstitial, Kind::AudienceRewarded,
          Kind::IronSourceInterstitial, Kind::IronSourceRewarded, Kind::EngineAdsVideo}) {
        SCOPED_TRACE(Name(k));
        Probe p(ads, k, "never");
        const bool answered = p.Show(); // never loaded
        EXPECT_FALSE(ads.Showing());
        if (k == Kind::AudienceInterstitial || k == Kind::AudienceRewarded) {
            EXPECT_FALSE(answered);
        }
        EXPECT_TRUE(p.Log.empty());
        e_.Step(Frame);
        // The same event as for a refusal by another ad, with a different reason in its text.
        const Events expected =
            k == Kind::AdmobRewarded ? Events{"failed to show: the ad is not loaded"} : Events{};
        EXPECT_EQ(p.Log, expected);
        // Nor after a load that did not fill.
        p.Load();
        // 0.3 s lets the 0.2 s delay run out, so the show that follows meets a load that has been
        // answered and not one still on its way.
        Seconds(0.3);
        p.Log.clear();
        p.Show();
        e_.Step(Frame);
        EXPECT_FALSE(ads.Showing());
        EXPECT_TRUE(Overlays().empty());
    }
    // With nothing up there is nothing to close, and the false answer says so.
    EXPECT_FALSE(ads.CloseShownAd());
}

// --- lifetimes ------------------------------------------------------------------------------------------

TEST_F(SandboxAdsTest, AudienceAdGoesWithItsOwner) {
    SandboxAds& ads = Start({.LoadDelay = 0.5});
    GameObject* owner = e_.CreateObject("AdOwner");
    Probe p(ads, Kind::AudienceInterstitial, "p");
    // Binds the life of the ad to the object. The probe still holds the client, so the calls
    // further down reach an ad that exists but is disposed.
    p.AudienceI->Register(owner);
    p.Load();
    // The owner goes while the load is still waiting for its 0.5 s. Neither "loaded" nor a failure
    // may follow.
    e_.Destroy(owner);
    Seconds(1);
    EXPECT_TRUE(p.Log.empty());
    EXPECT_FALSE(p.AudienceI->Show());
    p.Load(); // a disposed ad loads no more
    Seconds(1);
    EXPECT_TRUE(p.Log.empty());
    EXPECT_FALSE(ads.Showing());
}

TEST_F(SandboxAdsTest, AudienceAdWhoseOwnerGoesWhileItIsUpTakesItsOverlayWithItQuietly) {
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    GameObject* owner = e_.CreateObject("AdOwner");
    Probe p(ads, Kind::AudienceRewarded, "p");
    p.AudienceR->Register(owner);
    LoadNow(p, 0.2);
    // Set to an unusual value so that the check at the end can tell the game's scale from the
    // default of 1.
    e_.SetTimeScale(0.75f);
    // Called on the client itself, past Probe::Show, so AudienceLoaded keeps its old value;
    // nothing below reads it.
    ASSERT_TRUE(p.AudienceR->Show());
    e_.Step(Frame);
    // Takes the owner away with the overlay up. Two steps give the removal time to go through.
    e_.Destroy(owner);
    e_.Step(Frame);
    e_.Step(Frame);
    EXPECT_FALSE(ads.Showing());
    EXPECT_TRUE(Overlays().empty());
    EXPECT_EQ(e_.Time().Scale, 0.75f);
    // A normal close would log "closed" here. An ad that goes with its owner gives up its overlay
    // and the stopped clock but raises no event.
    EXPECT_TRUE(p.Log.empty());
}

TEST_F(SandboxAdsTest, DisposedAudienceAdRaisesNothingMore) {
    SandboxAds& ads = Start({.LoadDelay = 0.5});
    Probe p(ads, Kind::AudienceRewarded, "p");
    p.Load();
    // 0.2 s of the 0.5 s delay have passed, so the ad is disposed with its load under way. The 1 s
    // after it would have been ample for the answer.
    Seconds(0.2);
    p.AudienceR->Dispose();
    Seconds(1);
    EXPECT_TRUE(p.Log.empty());
    EXPECT_FALSE(p.AudienceR->Show());
}

TEST_F(SandboxAdsTest, AdDestroyedWhileUpTakesItsOverlayAndGivesTimeBack) {
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    // On the heap so that the test can end its life while the ad is up.
    auto p = std::make_unique<Probe>(ads, Kind::AdmobRewarded, "r");
    LoadNow(*p, 0.2);
    p->Show();
    e_.Step(Frame);
    ASSERT_TRUE(ads.Showing());
    // Destroying the client ends the show inside this line: Showing and the time scale are checked
    // before any step. Only the removal of the overlay object is given a step.
    p.reset();
    EXPECT_FALSE(ads.Showing());
    EXPECT_EQ(e_.Time().Scale, 1.0f);
    e_.Step(Frame);
    EXPECT_TRUE(Overlays().empty());
}

TEST_F(SandboxAdsTest, OverlayStaysThroughASceneLoad) {
    e_.SetBuildList(
        {{0, "A", [](Engine& e) { e.CreateObject("a"); }}, {1, "B", [](Engine& e) { e.CreateObject("b"); }}});
    // A first scene is loaded so that the later load has something to replace.
    e_.LoadSceneNow(0);
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    Probe p(ads, Kind::AdmobInterstitial, "i");
    LoadNow(p, 0.2);
    p.Show();
    e_.Step(Frame);
    // The change of scene is only requested here and goes through in the steps after it.
    e_.LoadScene(1);
    e_.Step(Frame);
    e_.Step(Frame);
    // Makes sure the scene has really changed, as an overlay that survives would otherwise prove
    // nothing.
    ASSERT_EQ(e_.ActiveSceneName(), "B");
    EXPECT_TRUE(ads.Showing());
    ASSERT_EQ(Overlays().size(), 1u);
    // The button is looked up anew and pressed, to show that the overlay still works after the
    // load and is not merely still there.
    Button* close = CloseButton();
    ASSERT_NE(close, nullptr);
    close->Press();
    e_.Step(Frame);
    EXPECT_EQ(p.Log, (Events{"opening", "closed"}));
}

TEST_F(SandboxAdsTest, SoundIsPausedWhileAnAdIsUp) {
    e_.AddSystem<AudioSystem>();
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    Probe p(ads, Kind::AdmobInterstitial, "i");
    LoadNow(p, 0.2);
    // As many samples as the default rate has per second, so the clip lasts one second.
    auto clip = std::make_shared<AudioClip>("tone", std::vector<float>(AudioClip::DefaultSampleRate, 0.1f));
    // Started after LoadNow, whose 0.3 s of steps would otherwise count as playing time.
    const VoiceId voice = Audio::Backend().Play(clip, 1, false); // one second
    ASSERT_NE(voice, 0u);
    Seconds(0.5);
    p.Show();
    // Twice the length of the clip. The voice can only still be there afterwards if it stood still
    // under the ad.
    Seconds(2);
    EXPECT_TRUE(Audio::Backend().IsPlaying(voice));
    ads.CloseShownAd();
    e_.Step(Frame);
    // The sound had played 0.5 s before the ad; the closing step and 0.3 s bring it to about 0.83
    // s, so it is not over. With 0.4 s more it reaches about 1.23 s and must have ended, which
    // shows that it went on from where it stopped.
    Seconds(0.3);
    EXPECT_TRUE(Audio::Backend().IsPlaying(voice));
    Seconds(0.4);
    EXPECT_FALSE(Audio::Backend().IsPlaying(voice));
}

// What the game under the ad reads of the input in each frame, in a few words ("" for nothing).
class GameInputReader : public Behaviour {
public:
    // One entry per update, also for a frame without input, so the count and order of the frames
    // can be checked as well.
    std::vector<std::string> Frames;
    void OnUpdate() override {
        const InputState& in = Input();
        std::string seen;
        for (const Touch& t : in.Touches())
            seen += "touch" + std::to_string(t.FingerId) + " ";
        // A key counts when it is held, goes down or comes up, so a lone release that slips
        // through is seen too.
        for (Key k : {Key::Back, Key::Space, Key::A})
            if (in.GetKey(k) || in.GetKeyDown(k) || in.GetKeyUp(k))
                seen += "key" + std::to_string(static_cast<int>(k)) + " ";
        if (in.GetAxisRaw("Horizontal") != 0) seen += "axis ";
        if (!in.TypedText().empty()) seen += "text ";
        if (in.ScrollDelta() != 0) seen += "wheel ";
        Frames.push_back(seen);
    }
    bool ReadNothing() const {
        // A list without entries also counts as nothing read. The exact two entries expected at
        // the end of the test show that the reader does run.
        return std::all_of(Frames.begin(), Frames.end(), [](const std::string& f) { return f.empty(); });
    }
};

// The back key, a drag, a held key, typing and the wheel while an ad is up: none of it reaches the game,
// not even the tap that closes the ad, which lands on the ad's own button and not on the game's under it.
TEST_F(SandboxAdsTest, WhileAnAdIsUpNoInputReachesTheGameAndTheAdTakesItsOwnTap) {
    using T = RawInputEvent::Type;
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    // The game: a reader, and a button over the whole screen that counts its clicks.
    GameObject* game = e_.CreateObject("Game");
    auto* reader = game->AddComponent<GameInputReader>();
    game->AddComponent<RectTransform>();
    game->AddComponent<Canvas>()->ReferenceResolution = {1280, 720};
    GameObject* area = e_.CreateObject("Area", game);
    area->AddComponent<RectTransform>()->Stretch();
    auto* image = area->AddComponent<Image>();
    auto* button = area->AddComponent<Button>();
    button->TargetGraphic = image;
    int clicks = 0;
    button->OnClick.Subscribe([&] { ++clicks; });

    Probe p(ads, Kind::AdmobInterstitial, "i");
    LoadNow(p, 0.2);
    // Drops the frames from the loading, so the list starts with the show.
    reader->Frames.clear();
    ASSERT_TRUE(p.Show());
    // Each inner list is the input of one frame. Finger 1 goes down, drags 200 units to the left
    // and lifts over three frames. Key A goes down and is not let go in here. In the text and
    // wheel events Key::Back only fills the place before the fields that matter.
    const std::vector<std::vector<RawInputEvent>> underTheAd = {
        {{T::KeyDown, 0, {}, Key::Back}, {T::KeyUp, 0, {}, Key::Back}},
        {{T::KeyDown, 0, {}, Key::Space}, {T::KeyDown, 0, {}, Key::A}},
        {{T::FingerDown, 1, {900, 300}}},
        {{T::FingerMove, 1, {700, 320}}, {T::Text, 0, {}, Key::Back, "q"}},
        {{T::FingerUp, 1, {700, 320}}, {T::KeyUp, 0, {}, Key::Space}},
        {{T::Scroll, 0, {}, Key::Back, "", 1}},
    };
    for (const auto& frame : underTheAd) {
        for (const RawInputEvent& e : frame)
            e_.Input().Queue(e);
        e_.Step(Frame);
    }
    // The back key and the drag must not have closed the ad either; only its button may.
    ASSERT_TRUE(ads.Showing());
    GameObject* closeObject = FindNamed(ads.Overlay(), SandboxAds::CloseButtonName);
    ASSERT_NE(closeObject, nullptr);
    const UiRect& r = closeObject->GetComponent<RectTransform>()->ScreenRect();
    // The middle of the button, worked out as a copy because the rectangle belongs to an object
    // that goes with the ad. A button at x 1000 and 200 wide would be tapped at x 1100.
    const Vec2 close{r.X + r.Width / 2, r.Y + r.Height / 2};
    // Down and up are queued in separate frames, as a real tap comes. The release is what could
    // leak to the game, since it may land as the overlay goes.
    e_.Input().Queue({T::FingerDown, 0, close});
    e_.Step(Frame);
    e_.Input().Queue({T::FingerUp, 0, close});
    e_.Step(Frame);
    e_.Step(Frame);
    EXPECT_FALSE(ads.Showing()) << "its own tap closed it";
    e_.Input().Queue({T::KeyUp, 0, {}, Key::A}); // let go after the ad: the game never saw it go down
    e_.Step(Frame);
    EXPECT_TRUE(reader->ReadNothing()) << ::testing::PrintToString(reader->Frames);
    // The game's button lies under the whole screen, the close button included, so a tap passed on
    // to it would have been counted.
    EXPECT_EQ(clicks, 0);

    // The game has its input back.
    reader->Frames.clear();
    // Shows that the block has been lifted and that the reader and the button would have noticed
    // input before. The tap is at the middle of the screen.
    e_.Input().Queue({T::KeyDown, 0, {}, Key::Back});
    e_.Input().Queue({T::FingerDown, 0, {640, 360}});
    e_.Step(Frame);
    e_.Input().Queue({T::FingerUp, 0, {640, 360}});
    e_.Step(Frame);
    // Both frames read the same: the finger is still listed in the frame where it lifts, and Back
    // is never let go. Touches come before keys because OnUpdate looks at them in that order.
    EXPECT_EQ(reader->Frames, (std::vector<std::string>{"touch0 key0 ", "touch0 key0 "}));
    EXPECT_EQ(clicks, 1);
}

struct ScaleCase {
    const char* Name;
    float Before;               // the game's scale when the ad comes
    // No value means that the game leaves the scale alone under the ad; 0 means that it sets a
    // pause, so the two must be kept apart.
    std::optional<float> Under; // what the game sets while it is up: a pause, a screen's start
    float After;
};

// The ad stops time without taking the game's scale from it: whatever the game set last stands when it
// closes, and under it time stands still whatever the game sets.
TEST_F(SandboxAdsTest, ClosingAnAdLeavesTheGamesTimeScaleAsTheGameLastSetIt) {
    // After is Under where the game set one and Before where it did not. In the last row the game
    // resumes under the ad, and its 1 must be remembered without letting time run yet.
    const ScaleCase cases[] = {
        {"running", 1, std::nullopt, 1},
        {"slowed", 0.5f, std::nullopt, 0.5f},
        {"paused before the ad", 0, std::nullopt, 0},
        {"paused under the ad", 1, 0.0f, 0},
        {"resumed under the ad", 0, 1.0f, 1},
    };
    SandboxAds& ads = Start({.LoadDelay = 0.2});
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Probe p(ads, Kind::AdmobInterstitial, "i");
        // The scale left by the row before still holds here, and after the "paused before the ad"
        // row that is 0. The load arrives all the same because its delay runs in real time.
        LoadNow(p, 0.2);
        e_.SetTimeScale(c.Before);
        ASSERT_TRUE(p.Show());
        // Reading the scale gives 0 under the ad whatever the game had set, so the game's own
        // value has to be kept elsewhere until the close.
        EXPECT_EQ(e_.Time().Scale, 0.0f);
        Seconds(0.2);
        if (c.Under) e_.SetTimeScale(*c.Under);
        // Taken after the game's change, so the check covers the time in which a careless resume
        // would have started the clock.
        const double gameTime = e_.Time().GameTime;
        Seconds(0.5);
        EXPECT_EQ(e_.Time().GameTime, gameTime) << "time stands still under the ad";
        ASSERT_TRUE(ads.CloseShownAd());
        e_.Step(Frame);
        ASSERT_FALSE(ads.Showing());
        EXPECT_EQ(e_.Time().Scale, c.After);
        const double closedAt = e_.Time().GameTime;
        Seconds(0.5);
        // Game time moves by real time multiplied by the scale: half a second at 0.5 gives 0.25,
        // and at 0 it gives nothing. The small tolerance covers the rounding of the 15 steps added
        // up.
        EXPECT_NEAR(e_.Time().GameTime - closedAt, 0.5 * c.After, 1e-4);
    }
}

} // namespace
} // namespace engine::ads
