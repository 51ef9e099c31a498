/*
 * Passes a request for an interstitial down a chain of five stages until one of them shows an ad
 * or the chain ends. Each stage has its own switch, in the order webads, admobads, ironsourceads,
 * applovinads, engineads, and hands the request on when that switch is off or its ad is not ready.
 * Apart from requests, each stage runs a start routine that sleeps until the master switch and its
 * own are on, then loads or initialises. The stages share the switches, the configuration record
 * and the ads platform, and reach one another through their static instances.
 */
#include "game/monetisation/InterstitialAds.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/monetisation/AdSwitches.h"
#include "game/monetisation/RewardedVideoAds.h"

namespace game {

using namespace engine;

using adswitch::AdsAllowed;
using adswitch::BothOn;
using adswitch::On;
using adswitch::Platform;
using adswitch::Record;

namespace {
// Null when no such stage exists; callers test for that, and the chain then ends at the caller.
template <class T>
T* Stage() {
    return T::_instance.Get();
}
} // namespace

// --- stage 1 -----------------------------------------------------------------------------------------------

void FacebookAdManagerInt::OnStart() {
    // A copy that is not the instance starts no routine, so just one object loads ads for this
    // stage.
    if (IsTheInstance()) StartRoutine(StartUp());
}

Routine FacebookAdManagerInt::StartUp() {
    // APIManager writes the answer's ids into the record before it sets the switches, so whatever
    // wakes here already loads with those ids.
    co_await BothOn(&Datamanager::webads);
    // Whatever the connection.
    if (ads::AdsPlatform* p = Platform(*this)) p->Audience().AddTestDevice(TestDeviceId);
    RequestInterstitiale();
}

// Disposes of the ad still held, which would otherwise outlive its manager without being closed.
void FacebookAdManagerInt::OnDestroy() {
    if (interstitialAd) interstitialAd->Dispose();
}

void FacebookAdManagerInt::ShowInterstitial() {
    if (!AdsAllowed()) return;
    if (!On(&Datamanager::webads)) {
        if (AdmobInt* next = Stage<AdmobInt>()) next->ShowAd();
        return;
    }
    // Both tests are needed: the ad exists from the moment it is requested, but isLoaded turns
    // true only when its load is reported.
    if (isLoaded && interstitialAd) {
        Log::Info("InterstitialAds", "FB ads Show");
        // Cleared before showing, so that one load serves one show.
        isLoaded = false;
        interstitialAd->Show();
        return;
    }
    // The next stage gets this moment, while this one loads for a later request. If nothing is
    // loaded at the first request, AdmobInt is asked at once, and the second request shows this
    // stage's ad if it has arrived by then.
    if (AdmobInt* next = Stage<AdmobInt>()) next->ShowAd();
    Log::Info("InterstitialAds", "Request Ads");
    RequestInterstitiale();
}

void FacebookAdManagerInt::RequestInterstitiale() {
    ads::AdsPlatform* p = Platform(*this);
    const ServerDataManager* record = Record();
    if (!p || !record) return;
    if (interstitialAd) {
        interstitialAd->Dispose();
        ReleaseAtEndOfFrame(std::move(interstitialAd));
    }
    // The new ad has yet to load; until it reports back, requests go on to the next stage.
    isLoaded = false;
    interstitialAd = p->Audience().CreateInterstitial(record->FBInt);
    interstitialAd->Register(Object());
    // The handlers hold a Ref rather than the bare pointer, because an event may arrive after the
    // manager is gone.
    const Ref<FacebookAdManagerInt> self(this);
    interstitialAd->InterstitialAdDidLoad.Subscribe([self] {
        if (FacebookAdManagerInt* m = self.Get()) m->isLoaded = true;
    });
    interstitialAd->InterstitialAdDidFailWithError.Subscribe(
        [](std::string error) { Log::Info("InterstitialAds", error); });
    interstitialAd->InterstitialAdDidClose.Subscribe([self] {
        // Released, not reloaded: the next show request finds nothing loaded and loads again.
        FacebookAdManagerInt* m = self.Get();
        if (!m || !m->interstitialAd) return;
        // The ad is still raising this very event, so it is only disposed of here and its object
        // is kept until the frame ends.
        m->interstitialAd->Dispose();
        ReleaseAtEndOfFrame(std::move(m->interstitialAd));
        m->isLoaded = false;
    });
    // Comes after the subscriptions, so that a result reported at once is still heard.
    interstitialAd->LoadAd();
}

// --- stages 2 and 3 ----------------------------------------------------------------------------------------

template <class T>
void AdmobIntStage<T>::OnStart() {
    if (this->IsTheInstance()) this->StartRoutine(StartUp());
}

template <class T>
Routine AdmobIntStage<T>::StartUp() {
    // Cannot use BothOn, which takes a Datamanager getter: the switch differs per stage and is
    // known only through SwitchOn.
    co_await WaitUntil([this] { return On(&Datamanager::isads) && SwitchOn(); });
    // Tested once. Without a connection nothing loads now, and the first ShowAd that finds no ad
    // makes the request instead.
    if (Application::NetworkReachable()) RequestInterstitial();
}

template <class T>
void AdmobIntStage<T>::OnUpdate() {
    // Set when an ad closes. Loading waits for this update so that the ad is not replaced inside
    // its own event, and the flag is cleared first so that one close gives one load.
    if (reload_) {
        reload_ = false;
        RequestInterstitial();
    }
}

template <class T>
void AdmobIntStage<T>::ShowAd() {
    if (!AdsAllowed()) return;
    // A stage that is off only forwards; it does not load an ad it could not show.
    if (!SwitchOn()) {
        Log::Info("InterstitialAds", "Admob Bandh che");
        Log::Info("InterstitialAds", "Admob bandh Ironsource Call");
        ShowNext();
        return;
    }
    if (interstitial && interstitial->IsLoaded()) {
        Log::Info("InterstitialAds", "Admob Int Show");
        interstitial->Show();
        return;
    }
    ShowNext();
    RequestInterstitial();
    Log::Info("InterstitialAds", "Admob Faild Ironsource Call");
}

template <class T>
void AdmobIntStage<T>::RequestInterstitial() {
    ads::AdsPlatform* p = Platform(*this);
    // NextUnit dereferences the record without a test, so this check must stay ahead of it.
    if (!p || !Record()) return;
    const std::string unit = NextUnit();
    Log::Info("InterstitialAds", LogExcerpt(unit)); // the server's to choose, whatever its length
    if (interstitial) ReleaseAtEndOfFrame(std::move(interstitial));
    interstitial = p->Admob().CreateInterstitial(unit);
    interstitial->OnAdFailedToLoad.Subscribe(
        [](std::string) { Log::Info("InterstitialAds", "faild to Load"); });
    const Ref<AdmobIntStage> self(this);
    interstitial->OnAdClosed.Subscribe([self] {
        if (AdmobIntStage* stage = self.Get()) stage->reload_ = true;
    });
    interstitial->LoadAd();
}

// The member templates are defined only in this source file, so both stages must be instantiated
// here for other files to link against them.
template class AdmobIntStage<AdmobInt>;
template class AdmobIntStage<Adxint>;

bool AdmobInt::SwitchOn() const {
    return On(&Datamanager::admobads);
}
// Draws anew for every load, so two loads in a row may use the same id.
std::string AdmobInt::NextUnit() const {
    const ServerDataManager* r = Record();
    const std::string units[5] = {r->AdmobIntId1, r->AdmobIntId2, r->AdmobIntId3, r->AdmobIntId4,
                                  r->AdmobIntId5};
    return units[Random::Range(0, 5)];
}
void AdmobInt::ShowNext() {
    if (Adxint* next = Stage<Adxint>()) next->ShowAd();
}

bool Adxint::SwitchOn() const {
    return On(&Datamanager::ironsourceads);
}
std::string Adxint::NextUnit() const {
    return Record()->AdxInt1;
}
void Adxint::ShowNext() {
    if (IronSourceAds* next = Stage<IronSourceAds>()) next->showInterstitial();
}

// --- stage 4 -----------------------------------------------------------------------------------------------

void IronSourceAds::OnStart() {
    if (IsTheInstance()) StartRoutine(StartUp());
}

Routine IronSourceAds::StartUp() {
    // This stage starts and shows on applovinads; ironsourceads governs Adxint, the stage before
    // it.
    co_await BothOn(&Datamanager::applovinads);
    ads::AdsPlatform* p = Platform(*this);
    const ServerDataManager* r = Record();
    if (!p || !r || !Application::NetworkReachable()) co_return; // uninitialised for the run
    p->IronSource().Init(r->IronSourceAppkey,
                         {ads::IronSourceAdUnit::RewardedVideo, ads::IronSourceAdUnit::Interstitial,
                          ads::IronSourceAdUnit::Offerwall, ads::IronSourceAdUnit::Banner});
    // Init's completion is not awaited; the load simply follows two seconds later.
    co_await WaitSeconds(2);
    LoadInterstitialAds();
}

void IronSourceAds::LoadInterstitialAds() {
    if (ads::AdsPlatform* p = Platform(*this)) p->IronSource().LoadInterstitial();
}

void IronSourceAds::showInterstitial() {
    if (!AdsAllowed()) return;
    if (!On(&Datamanager::applovinads)) {
        if (EngineIntAds* next = Stage<EngineIntAds>()) next->ShowInterstitialAd();
        return;
    }
    ads::AdsPlatform* p = Platform(*this);
    if (p && p->IronSource().IsInterstitialReady()) {
        p->IronSource().ShowInterstitial();
    } else if (EngineIntAds* next = Stage<EngineIntAds>()) {
        next->ShowInterstitialAd();
    }
    // Reached whether the ad was shown here or the request was passed on, so that an ad can be
    // ready next time. With the switch off the method has returned before this.
    LoadInterstitialAds();
}

// --- stage 5 -----------------------------------------------------------------------------------------------

void EngineIntAds::OnStart() {
    if (IsTheInstance()) StartRoutine(StartUp());
}

Routine EngineIntAds::StartUp() {
    co_await BothOn(&Datamanager::engineads);
    ads::AdsPlatform* p = Platform(*this);
    const ServerDataManager* r = Record();
    // The routine runs once, so if the connection is down at this moment it does not initialise
    // the service later.
    if (p && r && Application::NetworkReachable()) p->EngineAds().Initialize(r->EngineAppID, testMode);
}

// Last in the chain: with no stage to hand over to, a request that finds the switch off or no ad
// ready ends without an ad.
void EngineIntAds::ShowInterstitialAd() {
    if (!AdsAllowed() || !On(&Datamanager::engineads)) return;
    ads::AdsPlatform* p = Platform(*this);
    const ServerDataManager* r = Record();
    if (p && r && p->EngineAds().IsReady(r->EngineIntID)) {
        Log::Info("InterstitialAds",
                  "showing the engine service's interstitial " + LogExcerpt(r->EngineIntID));
        p->EngineAds().Show(r->EngineIntID);
        return;
    }
    Log::Info("InterstitialAds", "Interstitial ad not ready at the moment! Please try again later!");
}

// --- banners and the forwarder -----------------------------------------------------------------------------

void WebManager::OnCreate() {
    Instance = this;
}

void WebManager::OnStart() {
    StartRoutine(ShowBanners());
}

Routine WebManager::ShowBanners() {
    co_await WaitUntil([] { return On(&Datamanager::isads); });
    // Empty or expired references are skipped. The banners are turned on once, and switching the
    // ads off later does not hide them here.
    for (const Ref<GameObject>& banner : WebBaner)
        if (GameObject* o = banner.Get()) o->SetActive(true);
}

void WebManager::ShowWebAds() {
    if (!AdsAllowed()) return;
    (void)adswitch::Value(&Datamanager::webads);
}

// Goes straight to the head of the chain, so a request made here is not held back by AdMoments
// while a popup is open.
void AdsCaller::IntAdsShow() {
    if (FacebookAdManagerInt* head = Stage<FacebookAdManagerInt>()) head->ShowInterstitial();
}

void AdsCaller::VdoAdsShow() {
    if (FacebookadManagervideo* head = FacebookadManagervideo::instance.Get()) head->ShowRewardedVideo();
}

} // namespace game
