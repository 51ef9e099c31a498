// Rewarded videos. The chain (Audience Network, the two AdMob sets, ironSource, the engine vendor's ad
// service) hands a request on as the interstitial chain does and pays nothing. Three members pay: the
// energy video (two energy points and straight into the mission, at most two attempts per
// installation), the store video (5 diamonds when its reward setting is on) and the engine service's
// video for a button (one energy point). A reward is paid only from the network's reward event (for the
// engine service, a "completed" result); closing or skipping a video pays nothing.
#pragma once

#include "engine/ads/AdClients.h"
#include "engine/core/Engine.h"
#include "game/monetisation/InterstitialAds.h"

#include <memory>
#include <string>

namespace game {

// Stage 1: Audience Network.
class FacebookadManagervideo : public engine::Behaviour {
public:
    static inline engine::Ref<FacebookadManagervideo> instance; // set at creation
    std::unique_ptr<engine::ads::AudienceRewardedVideo> rewardedVideoAd; // made at start, the behaviour's own
    bool isLoaded = false;                                               // the ad's own state: loaded

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;
    // The chain's head.
    void ShowRewardedVideo();

private:
    engine::Routine StartUp();
    void RestartStartUp();
    engine::RoutineId startUp_ = 0;
};

// Stages 2 and 3: the two AdMob unit sets, alike but for their switch, their unit and the stage after
// them. A close, or a request that finds nothing loaded, starts the start-up routine again, which loads
// a new ad.
class AdmobVideoStage : public engine::Behaviour {
public:
    std::unique_ptr<engine::ads::AdmobRewardedAd> rewardedAd; // made at start, the behaviour's own

    void OnStart() override;
    void OnUpdate() override;
    void ShowRewardAdd();

protected:
    virtual bool SwitchOn() const = 0;
    virtual std::string Unit() const = 0;
    virtual void ShowNext() = 0;

private:
    engine::Routine StartUp();
    void RestartStartUp();
    engine::RoutineId startUp_ = 0;
    bool restart_ = false;
};

class AdmobVdo : public AdmobVideoStage {
public:
    static inline engine::Ref<AdmobVdo> Instance; // set at creation
    void OnCreate() override;

protected:
    bool SwitchOn() const override;
    std::string Unit() const override;
    void ShowNext() override;
};

class Adxvdo : public AdmobVideoStage {
public:
    static inline engine::Ref<Adxvdo> Instance; // set at creation
    void OnCreate() override;

protected:
    bool SwitchOn() const override;
    std::string Unit() const override;
    void ShowNext() override;
};

// Stage 4 is IronSourceAds::ShowVideoAds. Stage 5: the engine vendor's ad service.
class EngineVideoAds : public SingleAdStage<EngineVideoAds>, public engine::ads::EngineAdsListener {
public:
    bool testMode = true;

    void OnStart() override;
    void OnDestroy() override;
    void ShowRewardedVideo();
    void OnUnityAdsDidFinish(const std::string& placementId, engine::ads::ShowResult result) override;

private:
    engine::Routine StartUp();
    engine::ads::EngineAdsClient* listening_ = nullptr;
};

// The energy popup's video. Its own ad (AdmobVideoId1, loaded once per run when ads and the first AdMob
// set are on) is the one it presents, and only that ad's reward event pays EnergyManager::AdsReward.
class AdmobvideoReward : public engine::Behaviour {
public:
    static constexpr const char* AttemptsKey = "A";

    static inline engine::Ref<AdmobvideoReward> Instance; // set at creation
    int a = 0;                                            // attempts so far, mirrored from AttemptsKey
    engine::Template VideoAdAlertPopup;                   // no video to show
    engine::Template VideoTimer;                          // videos are switched off
    std::unique_ptr<engine::ads::AdmobRewardedAd> rewardedAd; // made at start, the behaviour's own

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void ShowRewardAdd();
    void showAD();

private:
    engine::Routine StartUp();
};

// The store popups' video: its own ad for `rewardId`, loaded at start whatever the switches; 5 diamonds
// from its reward event when `reward` is on.
class StoreRewardVideo : public engine::Behaviour {
public:
    static constexpr int RewardDiamonds = 5;

    static inline engine::Ref<StoreRewardVideo> Instance; // set at creation
    engine::Template VideoAdAlertPopup;                   // no video to show: set by content
    std::unique_ptr<engine::ads::AdmobRewardedAd> rewardedAd; // made at start, the behaviour's own
    std::string rewardId;                                     // the ad unit: set by content from the settings
    bool reward = true; // pays the diamonds: set by content from the settings

    void OnCreate() override;
    void OnStart() override;
    void ShowRewardAdd();

private:
    void RequestAd();
};

// A button's video of the engine vendor's ad service: one energy point when it is completed.
class EngineRewardedVideo : public SingleAdStage<EngineRewardedVideo> {
public:
    std::string gameId;
    bool testMode = true;
    std::string placementId = "video";

    void OnStart() override;
    void ShowAd();
};

// The videos' message popups (no video to show, videos switched off): closed by their button or the
// back key's release.
class VideoMessagePopup : public engine::Behaviour {
public:
    void OnUpdate() override;
    void DisposePopup();
};

} // namespace game
