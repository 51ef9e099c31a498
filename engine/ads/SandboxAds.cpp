/*
 * Simulates four ad networks behind their client interfaces. An ad is a Unit registered with the
 * SandboxAds object: StartLoad fixes a due time and draws the outcome, and a later Process
 * delivers the answer through the virtual Answered. TryShow leads to Present, which records the
 * one ad on screen in shown_, holds time, input and sound, and builds the overlay; EndShow undoes
 * this and reports through Closed. The close button merely notes a close time, so the ending
 * happens in a following Process. Game handlers may destroy units or show other ads while they
 * run, so state is settled before events are raised and looked at again afterwards.
 */
#include "engine/ads/SandboxAds.h"

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine::ads {

namespace {

// Real times are sums of frame steps: a delay of exactly n steps must not miss its step by rounding.
constexpr double Slack = 1e-9;
constexpr const char* NoFill = "no fill";

const char* ProviderName(AdProvider provider) {
    switch (provider) {
    case AdProvider::Admob:
        return "AdMob";
    case AdProvider::Audience:
        return "Audience Network";
    case AdProvider::IronSource:
        return "ironSource";
    case AdProvider::EngineAds:
        return "Engine Ads";
    }
    return "?";
}

bool Contains(const std::vector<IronSourceAdUnit>& units, IronSourceAdUnit unit) {
    return std::find(units.begin(), units.end(), unit) != units.end();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// One ad

class SandboxAds::Unit : public Trackable {
public:
    enum class Kind { Interstitial, Rewarded };

    // Registering here stores the bare pointer, so the destructor has to take it out again. No
    // virtual is called at this point, as the derived part does not exist yet.
    Unit(SandboxAds& ads, AdProvider provider, Kind kind, std::string kindName, std::string idLine)
        : provider_(provider), kind_(kind), kindName_(std::move(kindName)), idLine_(std::move(idLine)),
          ads_(&ads) {
        ads.Register(this);
    }
    // ads_ is null here when the platform went first. Otherwise unregistering also takes down the
    // overlay if this unit is the one on screen.
    ~Unit() override {
        if (ads_) ads_->Unregister(this);
    }

    AdProvider Provider() const { return provider_; }
    bool Rewarded() const { return kind_ == Kind::Rewarded; }
    // e.g. "AdMob interstitial"
    std::string Title() const { return std::string(ProviderName(provider_)) + " " + kindName_; }
    const std::string& IdLine() const { return idLine_; }
    void SetIdLine(std::string line) { idLine_ = std::move(line); }
    bool Loaded() const { return loaded_ && !disposed_; }
    SandboxAds* Ads() const { return ads_; }

    // Starts a load unless one runs; its answer comes after the provider's delay.
    void StartLoad() {
        // A second call during a load changes nothing: the first due time and draw stand. A unit
        // that is already loaded may load again; it stays showable until the answer, which then
        // overwrites loaded_.
        if (!ads_ || disposed_ || loadDue_) return;
        loadDue_ = ads_->Now() + ads_->Settings(provider_).LoadDelay;
        // The outcome is drawn at the start, not when the answer is due, so a later SetSettings
        // does not touch a running load, and with a given seed the order of the draws follows the
        // order in which loads start.
        loadFills_ = ads_->Fills(provider_);
    }
    // Shows it if it is loaded and no other ad is up; a shown ad has to be loaded again.
    bool TryShow() {
        if (!ads_ || !Loaded() || ads_->Showing()) return false;
        return ads_->Present(*this);
    }
    // An event for the next part of a frame step.
    void Later(std::function<void()> raise) { later_.push_back(std::move(raise)); }
    // No event after this; an overlay of its own goes without one.
    void Dispose() {
        if (disposed_) return;
        // Set before EndShow is reached, so the unit already counts as disposed while its overlay
        // is taken down.
        disposed_ = true;
        loaded_ = false;
        loadDue_.reset();
        later_.clear();
        if (ads_ && ads_->shown_ && ads_->shown_->What.Get() == this) ads_->EndShow(false);
    }
    bool Disposed() const { return disposed_; }

    // In a frame step: the events put off, then the answer of a load that is due. A handler may destroy
    // the unit; nothing runs on it after that.
    void Process(double now) {
        // A weak reference to the unit itself: it turns null if a handler destroys the unit, and
        // must be tested before any member is read after a handler has run.
        Ref<Unit> self(this);
        if (!Check() || !self || disposed_) return;
        std::vector<std::function<void()>> due;
        // Swapped out so that handlers can call Later without changing the list being walked; what
        // they add waits for the next processing.
        due.swap(later_);
        for (auto& raise : due) {
            // Dispose clears later_ but not this local list, so the events still in it are stopped
            // here.
            if (!self || disposed_) return;
            raise();
        }
        // Ten steps of 0.1 add up to 0.9999999999999999; for a load due at 1.0 the plain
        // comparison would wait one step more, while with Slack added the load is answered now.
        if (!self || disposed_ || !loadDue_ || now + Slack < *loadDue_) return;
        // Cleared before Answered, because units that retry call StartLoad from there, and
        // StartLoad does nothing while a due time is set.
        loadDue_.reset();
        loaded_ = loadFills_;
        // Once per run of failures: the units that try again would say it at every try.
        if (!loadFills_ && !lastFailed_)
            Log::Info("SandboxAds",
                      "ads sandbox: " + Title() + " (" + LogExcerpt(idLine_) + ") did not fill");
        lastFailed_ = !loadFills_;
        // Kept last: the handlers behind it may destroy this unit, so no member may be used
        // afterwards.
        Answered(loadFills_);
    }
    // Called when the platform is destroyed before the unit. With ads_ null, StartLoad and TryShow
    // do nothing and the destructor no longer unregisters.
    void Forget() { ads_ = nullptr; }
    void MarkShown() { loaded_ = false; }
    // Loaded without waiting: what a placement already filled when first asked for is.
    void Filled() { loaded_ = true; }

    // What the provider's client raises.
    virtual void Answered(bool filled) = 0;
    virtual void Opened() {}
    // EndShow calls this after shown_ is emptied and time, input and sound are given back, so a
    // handler may start a load or show another ad from inside it.
    virtual void Closed(bool rewarded) = 0;

protected:
    // Looked at before anything else in each processing; false when the unit disposed itself.
    virtual bool Check() { return true; }

private:
    AdProvider provider_;
    Kind kind_;
    std::string kindName_;
    std::string idLine_;
    // Not owned; null once the platform is gone.
    SandboxAds* ads_;
    bool loaded_ = false;
    bool disposed_ = false;
    // Real time at which the answer is due; empty means no load is running.
    std::optional<double> loadDue_;
    // Outcome of the running load, drawn in advance. It becomes visible through loaded_ when the
    // load is due.
    bool loadFills_ = false;
    bool lastFailed_ = false;
    std::vector<std::function<void()>> later_;
};

// ---------------------------------------------------------------------------------------------------------
// AdMob

namespace {

class SandboxAdmobInterstitial final : public AdmobInterstitial, public SandboxAds::Unit {
public:
    SandboxAdmobInterstitial(SandboxAds& ads, const std::string& id)
        : Unit(ads, AdProvider::Admob, Kind::Interstitial, "interstitial", "Ad unit: " + id) {}
    void LoadAd() override { StartLoad(); }
    bool IsLoaded() const override { return Loaded(); }
    // The result is dropped: showing an ad that is not loaded, or while another one is up, raises
    // no event for this type.
    void Show() override { TryShow(); }

    void Answered(bool filled) override {
        if (filled)
            Emit(OnAdLoaded);
        else
            Emit(OnAdFailedToLoad, NoFill);
    }
    void Opened() override { Emit(OnAdOpening); }
    void Closed(bool) override { Emit(OnAdClosed); }
};

class SandboxAdmobRewardedAd final : public AdmobRewardedAd, public SandboxAds::Unit {
public:
    SandboxAdmobRewardedAd(SandboxAds& ads, const std::string& id)
        : Unit(ads, AdProvider::Admob, Kind::Rewarded, "rewarded ad", "Ad unit: " + id) {}
    void LoadAd() override { StartLoad(); }
    bool IsLoaded() const override { return Loaded(); }
    // Refusals go through Later, so the game hears them in a frame step and not inside its own
    // call. Another ad on screen is reported ahead of a missing load when both hold. Capturing
    // this is sound because Process tests that the unit still lives before running each queued
    // event.
    void Show() override {
        if (!Ads()) return;
        if (Ads()->Showing())
            Later([this] { Emit(OnAdFailedToShow, "another ad is showing"); });
        else if (!Loaded())
            Later([this] { Emit(OnAdFailedToShow, "the ad is not loaded"); });
        else
            TryShow();
    }

    // The rewarded ad has no failure event for a load: it just stays unloaded.
    void Answered(bool filled) override {
        if (filled) Emit(OnAdLoaded);
    }
    void Opened() override { Emit(OnAdOpening); }
    // The reward comes before the close. Its handler may destroy the ad, so the close is raised
    // only if the unit is still there.
    void Closed(bool rewarded) override {
        Ref<Unit> self(this);
        if (rewarded) Emit(OnUserEarnedReward, AdmobReward{1, "Reward"});
        if (self) Emit(OnAdClosed);
    }
};

} // namespace

class SandboxAds::AdmobImpl final : public AdmobClient {
public:
    explicit AdmobImpl(SandboxAds& ads) : ads_(ads) {}
    std::unique_ptr<AdmobInterstitial> CreateInterstitial(const std::string& adUnitId) override {
        return std::make_unique<SandboxAdmobInterstitial>(ads_, adUnitId);
    }
    std::unique_ptr<AdmobRewardedAd> CreateRewardedAd(const std::string& adUnitId) override {
        return std::make_unique<SandboxAdmobRewardedAd>(ads_, adUnitId);
    }

private:
    SandboxAds& ads_;
};

// ---------------------------------------------------------------------------------------------------------
// Audience Network

namespace {

// The owner an Audience ad is registered with: the ad goes when it does.
class OwnedUnit : public SandboxAds::Unit {
public:
    using Unit::Unit;
    void SetOwner(GameObject* owner) {
        owner_ = owner;
        // Remembered apart from owner_, because a reference that has gone null looks the same as
        // one never set. Without the flag an ad registered with no owner would dispose itself at
        // its first processing.
        owned_ = owner != nullptr;
    }

protected:
    // Runs at the top of Process, so once the owner is gone or being destroyed, neither queued
    // events nor a due load answer reach the game. Disposing also ends the show if this ad is up,
    // without a close event.
    bool Check() override {
        if (owned_ && (!owner_ || owner_->IsDestroying())) {
            Dispose();
            return false;
        }
        return true;
    }

private:
    Ref<GameObject> owner_;
    bool owned_ = false;
};

class SandboxAudienceInterstitial final : public AudienceInterstitial, public OwnedUnit {
public:
    SandboxAudienceInterstitial(SandboxAds& ads, const std::string& id)
        : OwnedUnit(ads, AdProvider::Audience, Kind::Interstitial, "interstitial", "Placement: " + id) {}
    void Register(GameObject* owner) override { SetOwner(owner); }
    void LoadAd() override { StartLoad(); }
    bool Show() override { return TryShow(); }
    // The qualification is needed: a plain Dispose() would find this override and call itself
    // without end.
    void Dispose() override { Unit::Dispose(); }

    void Answered(bool filled) override {
        if (filled)
            Emit(InterstitialAdDidLoad);
        else
            Emit(InterstitialAdDidFailWithError, NoFill);
    }
    void Closed(bool) override { Emit(InterstitialAdDidClose); }
};

class SandboxAudienceRewardedVideo final : public AudienceRewardedVideo, public OwnedUnit {
public:
    SandboxAudienceRewardedVideo(SandboxAds& ads, const std::string& id)
        : OwnedUnit(ads, AdProvider::Audience, Kind::Rewarded, "rewarded video", "Placement: " + id) {}
    void Register(GameObject* owner) override { SetOwner(owner); }
    void LoadAd() override { StartLoad(); }
    bool Show() override { return TryShow(); }
    void Dispose() override { Unit::Dispose(); }

    void Answered(bool filled) override {
        if (filled)
            Emit(RewardedVideoAdDidLoad);
        else
            Emit(RewardedVideoAdDidFailWithError, NoFill);
    }
    // This client has no reward event: the close is all the game hears, rewarded or not.
    void Closed(bool) override { Emit(RewardedVideoAdDidClose); }
};

} // namespace

class SandboxAds::AudienceImpl final : public AudienceClient {
public:
    explicit AudienceImpl(SandboxAds& ads) : ads_(ads) {}
    std::unique_ptr<AudienceInterstitial> CreateInterstitial(const std::string& placementId) override {
        return std::make_unique<SandboxAudienceInterstitial>(ads_, placementId);
    }
    std::unique_ptr<AudienceRewardedVideo> CreateRewardedVideo(const std::string& placementId) override {
        return std::make_unique<SandboxAudienceRewardedVideo>(ads_, placementId);
    }
    // A device is kept once however often it is added. The list is for TestDevices(); it has no
    // influence on whether loads fill.
    void AddTestDevice(const std::string& deviceId) override {
        auto& devices = ads_.testDevices_;
        if (std::find(devices.begin(), devices.end(), deviceId) == devices.end()) devices.push_back(deviceId);
    }

private:
    SandboxAds& ads_;
};

// ---------------------------------------------------------------------------------------------------------
// ironSource: no events reach the game; it asks whether an ad is ready.

namespace {

class IronSourceUnit final : public SandboxAds::Unit {
public:
    // `reloads`: the rewarded video, which loads again after each show and after a load that did not fill.
    IronSourceUnit(SandboxAds& ads, Kind kind, std::string kindName, bool reloads)
        : Unit(ads, AdProvider::IronSource, kind, std::move(kindName), "App key: (not initialised)"),
          reloads_(reloads) {}

    // With `reloads`, a load that did not fill starts the next one at once, so there is a fresh
    // draw after every LoadDelay until one fills. The interstitial stays unloaded until the game
    // asks again.
    void Answered(bool filled) override {
        if (!filled && reloads_) StartLoad();
    }
    void Closed(bool) override {
        if (reloads_) StartLoad();
    }

private:
    bool reloads_;
};

} // namespace

class SandboxAds::IronSourceImpl final : public IronSourceClient {
public:
    // Both units register themselves while the SandboxAds constructor is still running. That works
    // because units_ is declared before ironSource_ and so already exists; keep that order in the
    // class.
    explicit IronSourceImpl(SandboxAds& ads)
        : interstitial_(ads, Unit::Kind::Interstitial, "interstitial", false),
          rewarded_(ads, Unit::Kind::Rewarded, "rewarded video", true) {}

    void Init(const std::string& appKey, const std::vector<IronSourceAdUnit>& adUnits) override {
        if (initialised_) {
            Log::Warning("SandboxAds",
                         "ads sandbox: ironSource initialised twice; the second Init is ignored");
            return;
        }
        initialised_ = true;
        units_ = adUnits;
        // Both units exist before the key is known, so their id line starts as a placeholder and
        // is replaced here.
        interstitial_.SetIdLine("App key: " + appKey);
        rewarded_.SetIdLine("App key: " + appKey);
        // The rewarded video gets its first load here and nowhere else. If Init does not list that
        // unit, it stays unavailable for good, since a second Init is ignored.
        if (Contains(units_, IronSourceAdUnit::RewardedVideo)) rewarded_.StartLoad();
    }
    void LoadInterstitial() override {
        if (!initialised_ || !Contains(units_, IronSourceAdUnit::Interstitial)) {
            Log::Warning(
                "SandboxAds",
                "ads sandbox: ironSource interstitial loaded before Init with the interstitial unit");
            return;
        }
        interstitial_.StartLoad();
    }
    bool IsInterstitialReady() const override { return interstitial_.Loaded(); }
    void ShowInterstitial() override { interstitial_.TryShow(); }
    bool IsRewardedVideoAvailable() const override { return rewarded_.Loaded(); }
    void ShowRewardedVideo() override { rewarded_.TryShow(); }

private:
    IronSourceUnit interstitial_;
    IronSourceUnit rewarded_;
    bool initialised_ = false;
    std::vector<IronSourceAdUnit> units_;
};

// ---------------------------------------------------------------------------------------------------------
// The engine vendor's service: placements by id, ready once the service is initialised.

namespace {

class PlacementUnit final : public SandboxAds::Unit {
public:
    // Every placement is Kind::Rewarded, whatever its title says, so that EndShow measures the
    // time it was up and Closed can tell finished from skipped. The search for "eward" leaves out
    // the first letter to match both cases: "rewardedVideo" and "RewardedVideo" are titled
    // "rewarded video", while "intro" is titled "video".
    PlacementUnit(SandboxAds& ads, const std::string& placement, const std::string& gameLine,
                  std::function<void(const std::string&, ShowResult, std::function<void(ShowResult)>)> finish)
        : Unit(ads, AdProvider::EngineAds, Kind::Rewarded,
               placement.find("eward") != std::string::npos ? "rewarded video" : "video",
               "Placement: " + placement + gameLine),
          placement_(placement), finish_(std::move(finish)) {}

    void SetDone(std::function<void(ShowResult)> done) { done_ = std::move(done); }

    // A placement that did not fill tries again, as the service does.
    void Answered(bool filled) override {
        if (!filled) StartLoad();
    }
    void Closed(bool rewarded) override {
        // Taken out of the member before anything is raised, so a callback belongs to one show and
        // a new Show made by a listener can set its own. The explicit null is needed because a
        // moved-from function is left in an unspecified state.
        std::function<void(ShowResult)> done = std::move(done_);
        done_ = nullptr;
        // Started ahead of the callbacks: when listeners hear of the end, the next load is already
        // running and the placement reports not ready until it is answered.
        StartLoad();
        finish_(placement_, rewarded ? ShowResult::Finished : ShowResult::Skipped, std::move(done));
    }

private:
    std::string placement_;
    std::function<void(const std::string&, ShowResult, std::function<void(ShowResult)>)> finish_;
    std::function<void(ShowResult)> done_;
};

} // namespace

class SandboxAds::EngineAdsImpl final : public EngineAdsClient {
public:
    explicit EngineAdsImpl(SandboxAds& ads) : ads_(ads) {}

    void Initialize(const std::string& gameId, bool testMode) override {
        // Only the first call counts; later ones, even with another game id, are ignored. The
        // service takes the provider's LoadDelay to become ready, the same setting that its loads
        // use.
        if (state_ != State::Idle) return;
        state_ = State::Initializing;
        initDue_ = ads_.Now() + ads_.Settings(AdProvider::EngineAds).LoadDelay;
        gameLine_ = "  ·  game " + gameId + (testMode ? " (test mode)" : "");
    }
    bool IsInitialized() const override { return state_ == State::Ready; }
    void AddListener(EngineAdsListener& listener) override {
        if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
            listeners_.push_back(&listener);
    }
    void RemoveListener(EngineAdsListener& listener) override { std::erase(listeners_, &listener); }
    bool IsReady(const std::string& placementId) const override {
        // Has to come before the lookup: Placement creates units that copy gameLine_ and draw a
        // fill, which must not happen before the initialisation has ended.
        if (state_ != State::Ready) return false;
        return Placement(placementId).Loaded();
    }
    void Show(const std::string& placementId) override { Show(placementId, nullptr); }
    // When the placement is not ready or another ad is up, the call returns silently and `done` is
    // dropped without being called.
    void Show(const std::string& placementId, std::function<void(ShowResult)> done) override {
        if (!IsReady(placementId)) return;
        PlacementUnit& unit = Placement(placementId);
        if (ads_.Showing()) return;
        // Handed over before the show and withdrawn if the show fails, so that a stale callback
        // cannot be run by a later show of the same placement.
        unit.SetDone(std::move(done));
        if (!unit.TryShow()) unit.SetDone(nullptr);
    }

    // The end of the initialisation, in a frame step.
    void Process(double now) {
        if (state_ == State::Initializing && now + Slack >= initDue_) state_ = State::Ready;
    }

private:
    enum class State { Idle, Initializing, Ready };

    // Made when first asked for after the initialisation: filled at once, or loading again.
    PlacementUnit& Placement(const std::string& id) const {
        auto it = placements_.find(id);
        if (it != placements_.end()) return *it->second;
        auto unit = std::make_unique<PlacementUnit>(
            ads_, id, gameLine_,
            [this](const std::string& p, ShowResult r, std::function<void(ShowResult)> d) {
                Finish(p, r, std::move(d));
            });
        // A first draw decides whether the placement is there at once. If it fails, StartLoad
        // draws again for the answer one LoadDelay later. With a FillRate of 1 a placement is
        // therefore ready the first time it is asked for.
        if (ads_.Fills(AdProvider::EngineAds))
            unit->Filled();
        else
            unit->StartLoad();
        // Placements stay in the map as long as this client lives, and the map holds pointers, so
        // a returned reference stays valid when others are added.
        return *placements_.emplace(id, std::move(unit)).first->second;
    }
    // Every listener, then the show's own callback.
    void Finish(const std::string& placement, ShowResult result, std::function<void(ShowResult)> done) const {
        // Walks a copy because listeners may add or remove listeners in their call. One removed
        // meanwhile is skipped, since its object may no longer exist: if A removes B, B is not
        // called. One added meanwhile first hears the next result.
        const std::vector<EngineAdsListener*> listeners = listeners_;
        for (EngineAdsListener* l : listeners)
            if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
                l->OnUnityAdsDidFinish(placement, result);
        if (done) done(result);
    }

    SandboxAds& ads_;
    State state_ = State::Idle;
    // Real time; has a meaning only while state_ is Initializing.
    double initDue_ = 0;
    std::string gameLine_;
    std::vector<EngineAdsListener*> listeners_;
    // Mutable because the const IsReady creates a placement on first asking.
    mutable std::map<std::string, std::unique_ptr<PlacementUnit>> placements_;
};

// ---------------------------------------------------------------------------------------------------------
// The platform

SandboxAds::SandboxAds(SandboxAdsSettings settings, std::uint32_t seed)
    : settings_(settings), random_(seed), engine_(Engine::HasCurrent() ? &Engine::Current() : nullptr),
      admob_(std::make_unique<AdmobImpl>(*this)), audience_(std::make_unique<AudienceImpl>(*this)),
      ironSource_(std::make_unique<IronSourceImpl>(*this)),
      engineAds_(std::make_unique<EngineAdsImpl>(*this)) {}

SandboxAds::~SandboxAds() {
    // The engine is going (it owns its systems), and the overlay with it: only the sound is put back.
    if (shown_) {
        // The button's handler captures this object and the button may outlive it, so the handler
        // is removed first.
        if (Button* close = shown_->Close.Get()) close->OnClick.Clear();
        shown_.reset();
        Audio::SetPaused(false);
    }
    // These two clients own their units, whose destructors take them out of units_. What remains
    // in the list afterwards belongs to the game and is told to forget the platform.
    engineAds_.reset();
    ironSource_.reset();
    // Ads the game still holds outlive the platform: they go quiet.
    for (Unit* u : units_)
        u->Forget();
    units_.clear();
}

AdmobClient& SandboxAds::Admob() {
    return *admob_;
}
AudienceClient& SandboxAds::Audience() {
    return *audience_;
}
IronSourceClient& SandboxAds::IronSource() {
    return *ironSource_;
}
EngineAdsClient& SandboxAds::EngineAds() {
    return *engineAds_;
}
bool SandboxAds::Showing() const {
    return shown_.has_value();
}

const SandboxAdSettings& SandboxAds::Settings(AdProvider provider) const {
    switch (provider) {
    case AdProvider::Admob:
        return settings_.Admob;
    case AdProvider::Audience:
        return settings_.Audience;
    case AdProvider::IronSource:
        return settings_.IronSource;
    case AdProvider::EngineAds:
        return settings_.EngineAds;
    }
    return settings_.Admob;
}

void SandboxAds::SetSettings(AdProvider provider, SandboxAdSettings settings) {
    switch (provider) {
    case AdProvider::Admob:
        settings_.Admob = settings;
        break;
    case AdProvider::Audience:
        settings_.Audience = settings;
        break;
    case AdProvider::IronSource:
        settings_.IronSource = settings;
        break;
    case AdProvider::EngineAds:
        settings_.EngineAds = settings;
        break;
    }
}

Engine* SandboxAds::Eng() const {
    if (engine_) return engine_;
    return Engine::HasCurrent() ? &Engine::Current() : nullptr;
}

// Without an engine the clock reads 0, so a load started then with a LoadDelay of 1.0 is due once
// real time reaches 1.0.
double SandboxAds::Now() const {
    Engine* e = Eng();
    return e ? e->Time().RealTime : 0.0;
}

// The draw lies in [0, 1) and must be below the rate, so 0 never fills and 1 always does. Each
// call advances the shared generator: an added or removed call shifts the outcomes of all later
// loads of a seeded run.
bool SandboxAds::Fills(AdProvider provider) {
    const double rate = Settings(provider).FillRate;
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < rate;
}

void SandboxAds::Register(Unit* unit) {
    units_.push_back(unit);
}

void SandboxAds::Unregister(Unit* unit) {
    std::erase(units_, unit);
    // This runs from the unit's destructor, when its derived part is already gone. Events must
    // stay off, because Closed would be a pure virtual call by now.
    if (shown_ && shown_->What.Get() == unit) EndShow(false);
}

GameObject* SandboxAds::Overlay() const {
    return shown_ ? shown_->Root.Get() : nullptr;
}

bool SandboxAds::CloseShownAd() {
    if (!shown_) return false;
    // The first request keeps its time, so pressing again before the next processing cannot
    // lengthen the time the ad counts as shown.
    if (!shown_->CloseAt) shown_->CloseAt = Now();
    return true;
}

void SandboxAds::AfterInput(Engine& engine) {
    Process(engine);
}

void SandboxAds::Simulate(Engine& engine) {
    Process(engine);
}

void SandboxAds::Process(Engine& engine) {
    // Remembered so that Now() reads this engine's clock in calls made between frame steps.
    engine_ = &engine;
    const double now = engine.Time().RealTime;
    // Goes first, so that handlers run below in the same step already find the service ready.
    engineAds_->Process(now);
    // Handlers may make and destroy ads: each is looked at only while it lives.
    std::vector<Ref<Unit>> units(units_.begin(), units_.end());
    // The list holds weak references copied from units_, as handlers can change units_ during the
    // walk. A unit made by a handler is first processed next time.
    for (Ref<Unit>& u : units)
        if (Unit* unit = u.Get()) unit->Process(now);

    if (!shown_) return;
    // The overlay went with something else (a scene load that did not keep it, a stray Destroy): the
    // player saw it go, as if closed.
    if (!shown_->Root && !shown_->CloseAt) shown_->CloseAt = now;
    if (!shown_->OpenRaised) {
        // Marked before the event so it is raised once per show. Opening comes ahead of the close
        // check below, so an ad closed before its first processing still reports open and then
        // close.
        shown_->OpenRaised = true;
        Ref<Unit> what = shown_->What;
        if (Unit* unit = what.Get()) unit->Opened();
        // The open handler may have disposed or destroyed this ad, or even put up another one;
        // what follows must not act on that other show.
        if (!shown_ || shown_->What.Get() != what.Get()) return;
    }
    if (shown_->CloseAt)
        EndShow(true);
    else
        UpdateCountdown();
}

bool SandboxAds::Present(Unit& unit) {
    Engine* e = Eng();
    if (shown_ || !e) {
        if (!e) Log::Error("SandboxAds", "ads sandbox: an ad cannot be shown without an engine");
        return false;
    }
    unit.MarkShown();
    // Has to be filled in before BuildOverlay, which stores the root, the close button and the
    // countdown text in it.
    shown_ = Shown{};
    shown_->What = &unit;
    shown_->Since = Now();
    // The game under the ad stands still and hears nothing, whatever it does meanwhile: its own time
    // scale is left to it, and no touch or key (the back key that would pause it) reaches it.
    e->HoldTime();
    e->Input().TakeForOverlay();
    // The hold is released on this very engine, even if engine_ points to another one by the time
    // the ad ends.
    shown_->HeldOn = e;
    Audio::SetPaused(true);
    Log::Info("SandboxAds", "ads sandbox: showing " + unit.Title() + " (" + LogExcerpt(unit.IdLine()) + ")");
    BuildOverlay(unit);
    return true;
}

void SandboxAds::EndShow(bool events) {
    if (!shown_) return;
    // Moved out and cleared first, so Showing() is already false for whatever runs below, and a
    // second EndShow during the teardown returns at once.
    Shown s = std::move(*shown_);
    shown_.reset();
    Engine* e = Eng();
    // Destroying may not take the button away immediately; without its handler, a late click
    // cannot set a close time on the next ad.
    if (Button* close = s.Close.Get()) close->OnClick.Clear();
    if (e && !e->IsShutDown())
        if (GameObject* root = s.Root.Get()) e->Destroy(root);
    if (s.HeldOn) {
        s.HeldOn->ReleaseTime();
        s.HeldOn->Input().GiveBack();
    }
    Audio::SetPaused(false);
    Unit* unit = s.What.Get();
    if (!events || !unit || unit->Disposed()) return;
    // Measured up to the close request, not to this moment. With the default of 5 s, an ad up
    // since 10.0 and closed at 14.9 was up for 4.9 s and gives no reward; closed at 15.0 it does,
    // and Slack covers the rounding.
    const double upFor = s.CloseAt.value_or(Now()) - s.Since;
    const bool rewarded = unit->Rewarded() && upFor + Slack >= Settings(unit->Provider()).RewardedCloseAfter;
    unit->Closed(rewarded);
}

void SandboxAds::UpdateCountdown() {
    Text* text = shown_->Countdown.Get();
    Unit* unit = shown_->What.Get();
    // The text is null when the overlay was destroyed from outside; there is nothing to update
    // then.
    if (!text || !unit) return;
    if (!unit->Rewarded()) {
        text->SetText("You can close this ad now.");
        return;
    }
    // The engine vendor's placements, interstitial or rewarded alike, end as skipped or finished videos;
    // whether that pays is the game's affair.
    const bool video = unit->Provider() == AdProvider::EngineAds;
    const double left = Settings(unit->Provider()).RewardedCloseAfter - (Now() - shown_->Since);
    // Mirrors the test in EndShow with the same Slack, so the text promises the reward exactly
    // when a close would give it.
    if (left <= Slack) {
        text->SetText(video ? "The video has ended. You can close it."
                            : "Reward earned. Close the ad to collect it.");
        return;
    }
    // Rounded up: 3.8 s left reads "4". Taking off Slack keeps a rounding excess such as
    // 3.0000000001 from reading "4" instead of "3". As left is above Slack here, the number is at
    // least 1.
    const std::string seconds = std::to_string(static_cast<int>(std::ceil(left - Slack)));
    text->SetText(video ? "Video ends in " + seconds + " s  ·  closing now skips it"
                        : "Reward in " + seconds + " s  ·  closing now gives no reward");
}

// Needs an engine and a filled shown_; Present sees to both before calling.
void SandboxAds::BuildOverlay(Unit& unit) {
    Engine& e = *Eng();
    auto rect = [&](GameObject* parent, const char* name, Vec2 position, Vec2 size) {
        GameObject* o = e.CreateObject(name, parent);
        o->AddComponent<RectTransform>()->SetAnchored({0.5f, 0.5f}, position, size);
        return o;
    };
    auto label = [&](GameObject* parent, const char* name, Vec2 position, Vec2 size, std::string text,
                     float fontSize, bool bold, Vec4 color) {
        Text* t = rect(parent, name, position, size)->AddComponent<Text>();
        t->SetText(std::move(text));
        t->FontSize = fontSize;
        t->Bold = bold;
        t->Color = color;
        return t;
    };

    e.Build([&] {
        GameObject* root = e.CreateObject(OverlayName);
        root->AddComponent<RectTransform>();
        auto* canvas = root->AddComponent<Canvas>();
        canvas->ReferenceResolution = {1280, 720};
        canvas->SortOrder = OverlaySortOrder;

        // Covers the whole screen and takes every touch, so nothing under the ad can be pressed.
        GameObject* backdrop = e.CreateObject("Backdrop", root);
        backdrop->AddComponent<RectTransform>()->Stretch();
        backdrop->AddComponent<Image>()->Color = {0.03f, 0.04f, 0.06f, 0.94f};

        GameObject* panel = rect(root, "Panel", {0, 0}, {820, 470});
        auto* panelImage = panel->AddComponent<Image>();
        panelImage->Shape = ImageShape::RoundedRectangle;
        panelImage->CornerRadius = 18;
        panelImage->Color = {0.12f, 0.14f, 0.18f, 1};

        const Vec4 white{0.96f, 0.96f, 0.96f, 1};
        const Vec4 muted{0.68f, 0.72f, 0.78f, 1};
        label(panel, "Title", {0, 170}, {760, 64}, "Sandbox ad", 46, true, white);
        label(panel, "Provider", {0, 100}, {760, 48}, unit.Title() + " — sandbox", 30, false,
              {0.55f, 0.82f, 0.98f, 1});
        label(panel, "Id", {0, 46}, {760, 40}, unit.IdLine(), 22, false, muted);
        label(panel, "Note", {0, -6}, {760, 40}, "No real ad is shown on this platform.", 22, false, muted);
        shown_->Countdown = label(panel, "Countdown", {0, -66}, {760, 44}, "", 26, false, white);

        GameObject* closeObject = rect(panel, CloseButtonName, {0, -160}, {260, 76});
        auto* closeImage = closeObject->AddComponent<Image>();
        closeImage->Shape = ImageShape::RoundedRectangle;
        closeImage->Color = {0.15f, 0.62f, 0.58f, 1};
        auto* close = closeObject->AddComponent<Button>();
        close->TargetGraphic = closeImage;
        // Captures this object, which is why EndShow and the destructor clear OnClick before
        // letting go of the button.
        close->OnClick.Subscribe([this] { CloseShownAd(); });
        GameObject* closeLabel = e.CreateObject("Text", closeObject);
        closeLabel->AddComponent<RectTransform>()->Stretch();
        auto* closeText = closeLabel->AddComponent<Text>();
        closeText->SetText("Close");
        closeText->FontSize = 30;
        closeText->Bold = true;
        closeText->Color = white;

        shown_->Root = root;
        shown_->Close = close;
        // Lets the overlay survive a scene load; if it is lost all the same, Process treats that
        // as a close.
        e.DontDestroyOnLoad(root);
    });
    // The countdown label was created empty; this gives it its text now instead of at the next
    // processing.
    UpdateCountdown();
}

} // namespace engine::ads
