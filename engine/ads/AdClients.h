// The ad networks' client libraries, as the game uses them: four kinds of provider, each with exactly
// the operations and events the game's ad managers call and listen to. Every event is raised on the main
// thread, during a frame step, never inside the call that caused it. AdsPlatform, an engine system, hands
// out the four clients; on this platform it is the sandbox (engine/ads/SandboxAds.h), whose ads are
// full-screen overlays that say plainly which provider's sandbox ad they are.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::ads {

// --- AdMob ----------------------------------------------------------------------------------------------

class AdmobInterstitial : public EventOwner<AdmobInterstitial> {
public:
    virtual ~AdmobInterstitial() = default;
    // Loads with an empty request.
    virtual void LoadAd() = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;

    OwnedEvent<AdmobInterstitial> OnAdLoaded;
    OwnedEvent<AdmobInterstitial, std::string> OnAdFailedToLoad; // the network's message
    OwnedEvent<AdmobInterstitial> OnAdOpening;
    OwnedEvent<AdmobInterstitial> OnAdClosed;
};

struct AdmobReward {
    double Amount = 0;
    std::string Type;
};

class AdmobRewardedAd : public EventOwner<AdmobRewardedAd> {
public:
    virtual ~AdmobRewardedAd() = default;
    virtual void LoadAd() = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;

    OwnedEvent<AdmobRewardedAd> OnAdLoaded;
    OwnedEvent<AdmobRewardedAd> OnAdOpening;
    OwnedEvent<AdmobRewardedAd, std::string> OnAdFailedToShow;
    OwnedEvent<AdmobRewardedAd, AdmobReward> OnUserEarnedReward;
    OwnedEvent<AdmobRewardedAd> OnAdClosed;
};

class AdmobClient {
public:
    virtual ~AdmobClient() = default;
    virtual std::unique_ptr<AdmobInterstitial> CreateInterstitial(const std::string& adUnitId) = 0;
    virtual std::unique_ptr<AdmobRewardedAd> CreateRewardedAd(const std::string& adUnitId) = 0;
};

// --- Audience Network -----------------------------------------------------------------------------------

class AudienceInterstitial : public EventOwner<AudienceInterstitial> {
public:
    virtual ~AudienceInterstitial() = default;
    // The object that shows it; the ad goes when that object does.
    virtual void Register(GameObject* owner) = 0;
    virtual void LoadAd() = 0;
    virtual bool Show() = 0;
    // Releases the ad: no event comes after.
    virtual void Dispose() = 0;

    OwnedEvent<AudienceInterstitial> InterstitialAdDidLoad;
    OwnedEvent<AudienceInterstitial, std::string> InterstitialAdDidFailWithError;
    OwnedEvent<AudienceInterstitial> InterstitialAdDidClose;
};

class AudienceRewardedVideo : public EventOwner<AudienceRewardedVideo> {
public:
    virtual ~AudienceRewardedVideo() = default;
    virtual void Register(GameObject* owner) = 0;
    virtual void LoadAd() = 0;
    virtual bool Show() = 0;
    virtual void Dispose() = 0;

    OwnedEvent<AudienceRewardedVideo> RewardedVideoAdDidLoad;
    OwnedEvent<AudienceRewardedVideo, std::string> RewardedVideoAdDidFailWithError;
    OwnedEvent<AudienceRewardedVideo> RewardedVideoAdDidClose;
};

class AudienceClient {
public:
    virtual ~AudienceClient() = default;
    virtual std::unique_ptr<AudienceInterstitial> CreateInterstitial(const std::string& placementId) = 0;
    virtual std::unique_ptr<AudienceRewardedVideo> CreateRewardedVideo(const std::string& placementId) = 0;
    virtual void AddTestDevice(const std::string& deviceId) = 0;
};

// --- ironSource -----------------------------------------------------------------------------------------

enum class IronSourceAdUnit { RewardedVideo, Interstitial, Offerwall, Banner };

class IronSourceClient {
public:
    virtual ~IronSourceClient() = default;
    virtual void Init(const std::string& appKey, const std::vector<IronSourceAdUnit>& adUnits) = 0;
    virtual void LoadInterstitial() = 0;
    virtual bool IsInterstitialReady() const = 0;
    virtual void ShowInterstitial() = 0;
    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo() = 0;
};

// --- the engine vendor's ad service ---------------------------------------------------------------------

enum class ShowResult { Failed, Skipped, Finished };

class EngineAdsListener {
public:
    virtual ~EngineAdsListener() = default;
    virtual void OnUnityAdsDidFinish(const std::string& placementId, ShowResult result) = 0;
};

class EngineAdsClient {
public:
    virtual ~EngineAdsClient() = default;
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void AddListener(EngineAdsListener& listener) = 0;
    virtual void RemoveListener(EngineAdsListener& listener) = 0;
    virtual bool IsReady(const std::string& placementId) const = 0;
    virtual void Show(const std::string& placementId) = 0;
    // The result reaches `done` (and every listener) when the placement finishes.
    virtual void Show(const std::string& placementId, std::function<void(ShowResult)> done) = 0;
};

// --- the platform ---------------------------------------------------------------------------------------

class AdsPlatform : public EngineSystem {
public:
    virtual AdmobClient& Admob() = 0;
    virtual AudienceClient& Audience() = 0;
    virtual IronSourceClient& IronSource() = 0;
    virtual EngineAdsClient& EngineAds() = 0;
    // An ad covers the screen now.
    virtual bool Showing() const = 0;
};

} // namespace engine::ads
