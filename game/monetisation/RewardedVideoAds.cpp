/*
 * Passes a video request along a chain of stages: a stage that is switched on and has a video
 * shows it, otherwise it calls the next stage through one of the small To... helpers. In the first
 * three stages StartUp waits for the switches and creates, subscribes and loads the ad, and a
 * request that finds nothing loaded starts that routine again for a later one. Beside the chain
 * stand the energy, store and button videos, which pay from their own callbacks. Switches and ad
 * units are read at the moment of use, so a changed setting takes effect at the next request or
 * load.
 */
#include "game/monetisation/RewardedVideoAds.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "game/common/Prefs.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/MenuAds.h"
#include "game/monetisation/AdSwitches.h"

namespace game {

using namespace engine;

using adswitch::AdsAllowed;
using adswitch::BothOn;
using adswitch::On;
using adswitch::Platform;
using adswitch::Record;

namespace {

std::string RewardLine(const ads::AdmobReward& r) {
    return "reward " + std::to_string(r.Amount) + " " + r.Type;
}

// The next stages of the chain, when they exist.
void ToAdmobVdo() {
    // A stage without a live instance ends the request here; no helper skips ahead to the stage
    // after it.
    if (AdmobVdo* next = AdmobVdo::Instance.Get()) next->ShowRewardAdd();
}
void ToAdxvdo() {
    if (Adxvdo* next = Adxvdo::Instance.Get()) next->ShowRewardAdd();
}
void ToIronSource() {
    if (IronSourceAds* next = IronSourceAds::_instance.Get()) next->ShowVideoAds();
}
void ToEngineVideo() {
    if (EngineVideoAds* next = EngineVideoAds::_instance.Get()) next->ShowRewardedVideo();
}

} // namespace

// --- stage 1 -----------------------------------------------------------------------------------------------

void FacebookadManagervideo::OnCreate() {
    // The latest copy created takes the reference. Unlike SingleAdStage, this neither destroys a
    // second copy nor keeps the first across scene loads.
    instance = this;
}

void FacebookadManagervideo::OnStart() {
    startUp_ = StartRoutine(StartUp());
}

Routine FacebookadManagervideo::StartUp() {
    co_await BothOn(&Datamanager::webads);
    // Whatever the connection.
    ads::AdsPlatform* p = Platform(*this);
    const ServerDataManager* r = Record();
    // Tested before the old ad is touched, so a routine that ends here leaves the current ad and
    // its loaded state as they were.
    if (!p || !r) co_return;
    if (rewardedVideoAd) {
        rewardedVideoAd->Dispose();
        ReleaseAtEndOfFrame(std::move(rewardedVideoAd));
    }
    // The flag describes the ad held now, so it falls with the old ad and rises again only from
    // the new ad's load event.
    isLoaded = false;
    rewardedVideoAd = p->Audience().CreateRewardedVideo(r->FBVdo);
    rewardedVideoAd->Register(Object());
    // The handlers hold a Ref instead of this, because an ad event can arrive after the behaviour
    // is gone; each handler that uses it tests for null first.
    const Ref<FacebookadManagervideo> self(this);
    rewardedVideoAd->RewardedVideoAdDidLoad.Subscribe([self] {
        if (FacebookadManagervideo* m = self.Get()) m->isLoaded = true;
    });
    rewardedVideoAd->RewardedVideoAdDidFailWithError.Subscribe(
        [](std::string error) { Log::Info("RewardedVideoAds", error); });
    rewardedVideoAd->RewardedVideoAdDidClose.Subscribe([self] {
        // Released; the next show request that finds nothing loaded starts a new load.
        FacebookadManagervideo* m = self.Get();
        if (!m || !m->rewardedVideoAd) return;
        m->rewardedVideoAd->Dispose();
        // This runs inside the ad's own close event. Destroying the ad here would destroy the
        // handler while it is still executing, so the release waits for the end of the frame.
        ReleaseAtEndOfFrame(std::move(m->rewardedVideoAd));
        m->isLoaded = false;
    });
    // Loading comes after the subscriptions, so that neither a quick load nor a quick failure is
    // missed.
    rewardedVideoAd->LoadAd();
}

// The earlier routine may still be waiting for its switches. Without the stop, both would run on
// once the switches are on, and each would create and load an ad.
void FacebookadManagervideo::RestartStartUp() {
    StopRoutine(startUp_);
    startUp_ = StartRoutine(StartUp());
}

void FacebookadManagervideo::OnDestroy() {
    if (rewardedVideoAd) rewardedVideoAd->Dispose();
    // Cleared only when it still points here, so that destroying an old copy does not unregister a
    // newer one.
    if (instance.Get() == this) instance = nullptr;
}

void FacebookadManagervideo::ShowRewardedVideo() {
    if (!AdsAllowed()) return;
    // A switched-off stage hands the request on without starting a load.
    if (!On(&Datamanager::webads)) {
        ToAdmobVdo();
        return;
    }
    if (isLoaded && rewardedVideoAd) {
        Log::Info("RewardedVideoAds", "FB Video Show");
        rewardedVideoAd->Show();
        // A loaded ad serves one show. The next request finds the flag down, goes to the stage
        // after this one and starts a new load.
        isLoaded = false;
        return;
    }
    // The current request goes on first, since a load started now could only serve a later one.
    ToAdmobVdo();
    Log::Info("RewardedVideoAds", "FB Video Request");
    RestartStartUp();
    Log::Info("RewardedVideoAds", "Ad not loaded. Click load to request an ad.");
}

// --- stages 2 and 3 ----------------------------------------------------------------------------------------

void AdmobVideoStage::OnStart() {
    startUp_ = StartRoutine(StartUp());
}

Routine AdmobVideoStage::StartUp() {
    co_await WaitUntil([this] { return On(&Datamanager::isads) && SwitchOn(); });
    ads::AdsPlatform* p = Platform(*this);
    // Being offline once the switches are on ends the routine without an ad. The next
    // ShowRewardAdd that finds nothing loaded starts it again.
    if (!p || !Record() || !Application::NetworkReachable()) co_return;
    if (rewardedAd) ReleaseAtEndOfFrame(std::move(rewardedAd));
    rewardedAd = p->Admob().CreateRewardedAd(Unit());
    // A close starts again at the next update, outside the ad's own event; the reward is only logged.
    const Ref<AdmobVideoStage> self(this);
    rewardedAd->OnAdClosed.Subscribe([self] {
        if (AdmobVideoStage* stage = self.Get()) stage->restart_ = true;
    });
    rewardedAd->OnUserEarnedReward.Subscribe(
        [](ads::AdmobReward r) { Log::Info("RewardedVideoAds", RewardLine(r)); });
    rewardedAd->LoadAd();
}

void AdmobVideoStage::RestartStartUp() {
    StopRoutine(startUp_);
    startUp_ = StartRoutine(StartUp());
}

void AdmobVideoStage::OnUpdate() {
    if (restart_) {
        // Lowered before the restart; several closes between two updates still lead to a single
        // new load.
        restart_ = false;
        RestartStartUp();
    }
}

// A request can pass through both AdMob stages in one call. With both switched on and neither
// loaded, AdmobVdo calls Adxvdo, which calls ironSource; then Adxvdo and after it AdmobVdo restart
// their loads as the calls return.
void AdmobVideoStage::ShowRewardAdd() {
    if (!AdsAllowed()) return;
    if (!SwitchOn()) {
        ShowNext();
        return;
    }
    if (rewardedAd && rewardedAd->IsLoaded()) {
        rewardedAd->Show();
        return;
    }
    ShowNext();
    RestartStartUp();
}

void AdmobVdo::OnCreate() {
    Instance = this;
}
bool AdmobVdo::SwitchOn() const {
    return On(&Datamanager::admobads);
}
std::string AdmobVdo::Unit() const {
    const ServerDataManager* r = Record();
    // StartUp has already tested the record before it asks for the unit, so the null case is only
    // a fallback.
    return r ? r->AdmobVideoId1 : "";
}
void AdmobVdo::ShowNext() {
    ToAdxvdo();
}

void Adxvdo::OnCreate() {
    Instance = this;
}
// Switch names do not follow the stages: ironsourceads governs this AdMob stage, while the
// ironSource stage below answers to applovinads.
bool Adxvdo::SwitchOn() const {
    return On(&Datamanager::ironsourceads);
}
std::string Adxvdo::Unit() const {
    const ServerDataManager* r = Record();
    return r ? r->Adxvdo1 : "";
}
void Adxvdo::ShowNext() {
    ToIronSource();
}

// --- stage 4 -----------------------------------------------------------------------------------------------

void IronSourceAds::ShowVideoAds() {
    if (!AdsAllowed()) return;
    if (!On(&Datamanager::applovinads)) {
        ToEngineVideo();
        return;
    }
    ads::AdsPlatform* p = Platform(*this);
    // Only availability is asked for; unlike the stages before it, this one starts no load when it
    // has nothing. A missing platform also falls through to the next stage.
    if (p && p->IronSource().IsRewardedVideoAvailable()) {
        p->IronSource().ShowRewardedVideo();
        return;
    }
    ToEngineVideo();
    Log::Info("RewardedVideoAds", "ironSource has no rewarded video available");
}

// --- stage 5 -----------------------------------------------------------------------------------------------

void EngineVideoAds::OnStart() {
    // A duplicate that OnCreate has already given up for destruction must not start a second
    // routine, which would add a second listener.
    if (IsTheInstance()) StartRoutine(StartUp());
}

Routine EngineVideoAds::StartUp() {
    co_await BothOn(&Datamanager::engineads);
    ads::AdsPlatform* p = Platform(*this);
    const ServerDataManager* r = Record();
    if (!p || !r || !Application::NetworkReachable()) co_return;
    // Kept so that OnDestroy removes the listener from the same client; null means that none was
    // added.
    listening_ = &p->EngineAds();
    listening_->AddListener(*this);
    listening_->Initialize(r->EngineAppID, testMode);
}

void EngineVideoAds::OnDestroy() {
    // The client was given a reference to this object, so the registration must end before the
    // object does.
    if (listening_) listening_->RemoveListener(*this);
    listening_ = nullptr;
}

void EngineVideoAds::ShowRewardedVideo() {
    if (!AdsAllowed() || !On(&Datamanager::engineads)) return;
    ads::AdsPlatform* p = Platform(*this);
    const ServerDataManager* r = Record();
    if (p && r && p->EngineAds().IsReady(r->EngineVideoID)) {
        p->EngineAds().Show(r->EngineVideoID);
        return;
    }
    // Last stage: there is nowhere left to hand the request, so it ends with a log line.
    Log::Info("RewardedVideoAds", "Rewarded video is not ready at the moment! Please try again later!");
}

void EngineVideoAds::OnUnityAdsDidFinish(const std::string&, ads::ShowResult result) {
    if (result == ads::ShowResult::Failed)
        Log::Warning("RewardedVideoAds", "The ad did not finish due to an error.");
}

// --- the energy video --------------------------------------------------------------------------------------

void AdmobvideoReward::OnCreate() {
    Instance = this;
    // The energy popup asks through the screens' requests; whichever instance is current answers.
    MenuAds::ShowEnergyVideo = [] {
        AdmobvideoReward* video = Instance.Get();
        if (video) video->ShowRewardAdd();
        // True means only that an instance took the request. It may have answered with a popup, or
        // with nothing when offline.
        return video != nullptr;
    };
    KeepAsideIfNot(Prefs(), AttemptsKey, StoredType::Int);
    // Passing the field as the default keeps its own value, 0 at first, when nothing is stored
    // yet.
    a = Prefs().GetInt(AttemptsKey, a);
}

void AdmobvideoReward::OnStart() {
    StartRoutine(StartUp());
}

Routine AdmobvideoReward::StartUp() {
    co_await BothOn(&Datamanager::admobads);
    ads::AdsPlatform* p = Platform(*this);
    const ServerDataManager* r = Record();
    if (!p || !r || !Application::NetworkReachable()) co_return; // loaded once per run, or never
    rewardedAd = p->Admob().CreateRewardedAd(r->AdmobVideoId1);
    rewardedAd->OnUserEarnedReward.Subscribe([](ads::AdmobReward reward) {
        // The manager is looked up when the reward arrives, not when the ad is made, so one
        // created in between is still paid.
        if (EnergyManager* energy = EnergyManager::Instance.Get()) energy->AdsReward();
        Log::Info("RewardedVideoAds", RewardLine(reward));
    });
    rewardedAd->OnAdClosed.Subscribe([] { Log::Info("RewardedVideoAds", "energy video closed"); });
    rewardedAd->LoadAd();
}

void AdmobvideoReward::OnUpdate() {
    // The stored count rules: a change made to the field alone is overwritten at the next update.
    a = Prefs().GetInt(AttemptsKey, a);
}

void AdmobvideoReward::ShowRewardAdd() {
    Log::Info("RewardedVideoAds", std::to_string(a));
    if (!Application::NetworkReachable()) return;
    // Shows are counted from 0: the first raises the count to 1, the second to 2, and from then on
    // 2 > 1 gives the popup. The test precedes the switch, so a used-up count gives this popup
    // even with ads off.
    if (a > 1) {
        Instantiate(VideoAdAlertPopup);
        return;
    }
    if (!On(&Datamanager::isads)) {
        Instantiate(VideoTimer);
        return;
    }
    if (rewardedAd && rewardedAd->IsLoaded()) {
        // Its own ad: the one whose reward event pays the energy.
        rewardedAd->Show();
        // Counted at the show, not at the reward, so a video closed early uses up an attempt too.
        // It must also be stored at once, or OnUpdate would restore the old number.
        ++a;
        Prefs().SetInt(AttemptsKey, a);
        return;
    }
    // The request enters the chain at its third stage. A video shown from there neither counts as
    // an attempt nor pays energy, and the popup opens in either case.
    if (Adxvdo* chain = Adxvdo::Instance.Get()) chain->ShowRewardAdd();
    Instantiate(VideoAdAlertPopup);
}

void AdmobvideoReward::showAD() {
    if (!Application::NetworkReachable() || !On(&Datamanager::isads)) return;
    if (rewardedAd && rewardedAd->IsLoaded()) {
        if (FacebookadManagervideo* head = FacebookadManagervideo::instance.Get()) head->ShowRewardedVideo();
    } else if (Adxvdo* chain = Adxvdo::Instance.Get()) {
        chain->ShowRewardAdd();
    }
}

// --- the store video ---------------------------------------------------------------------------------------

void StoreRewardVideo::OnCreate() {
    Instance = this;
}

void StoreRewardVideo::OnStart() {
    RequestAd();
}

void StoreRewardVideo::RequestAd() {
    ads::AdsPlatform* p = Platform(*this);
    if (!p) return;
    if (rewardedAd) ReleaseAtEndOfFrame(std::move(rewardedAd));
    // The unit is read here, so content must have set rewardId before OnStart runs.
    rewardedAd = p->Admob().CreateRewardedAd(rewardId);
    const Ref<StoreRewardVideo> self(this);
    rewardedAd->OnAdLoaded.Subscribe([] { Log::Info("RewardedVideoAds", "store video loaded"); });
    rewardedAd->OnAdOpening.Subscribe([] { Log::Info("RewardedVideoAds", "store video opening"); });
    rewardedAd->OnAdFailedToShow.Subscribe(
        [](std::string error) { Log::Info("RewardedVideoAds", "store video failed: " + error); });
    rewardedAd->OnAdClosed.Subscribe([] { Log::Info("RewardedVideoAds", "store video closed"); });
    rewardedAd->OnUserEarnedReward.Subscribe([self](ads::AdmobReward r) {
        Log::Info("RewardedVideoAds", RewardLine(r));
        const StoreRewardVideo* video = self.Get();
        // The setting is read when the reward arrives, so its value at that moment decides, not
        // the one at loading.
        if (!video || !video->reward) return;
        Log::Info("RewardedVideoAds", "Rewarded Doneeeeeeeeeeeeeeee");
        if (DiamondManager* diamonds = DiamondManager::instance.Get()) diamonds->AddDiamond(RewardDiamonds);
    });
    rewardedAd->LoadAd();
}

void StoreRewardVideo::ShowRewardAdd() {
    if (!Application::NetworkReachable()) {
        Instantiate(VideoAdAlertPopup);
        return;
    }
    if (rewardedAd && rewardedAd->IsLoaded()) {
        rewardedAd->Show();
        return;
    }
    // The new load serves a later request; this one gets the popup. Nothing reloads on close, so
    // the request after a shown video normally comes through here.
    RequestAd();
    Instantiate(VideoAdAlertPopup);
}

// --- the engine service's button video ---------------------------------------------------------------------

void EngineRewardedVideo::OnStart() {
    if (!IsTheInstance()) return;
    if (ads::AdsPlatform* p = Platform(*this)) p->EngineAds().Initialize(gameId, testMode);
}

void EngineRewardedVideo::ShowAd() {
    ads::AdsPlatform* p = Platform(*this);
    if (!p) return;
    // The result callback alone decides the payment: Finished gives one point, while Skipped and
    // Failed only leave a log line.
    p->EngineAds().Show(placementId, [](ads::ShowResult result) {
        switch (result) {
        case ads::ShowResult::Finished:
            Log::Info("RewardedVideoAds", "Video completed - Offer a reward to the player");
            if (EnergyManager* energy = EnergyManager::Instance.Get()) energy->AddEnergy(1);
            break;
        case ads::ShowResult::Skipped:
            Log::Warning("RewardedVideoAds", "Video was skipped - Do NOT reward the player");
            break;
        case ads::ShowResult::Failed:
            Log::Error("RewardedVideoAds", "Video failed to show");
            break;
        }
    });
}

// --- the message popups -----------------------------------------------------------------------------------

void VideoMessagePopup::OnUpdate() {
    // Each popup tests the key in its own update, so one release closes all that are open.
    if (Input().GetKeyUp(Key::Back)) DisposePopup();
}

void VideoMessagePopup::DisposePopup() {
    Destroy(Object());
}

} // namespace game
