// The interstitial chain: five providers tried in a fixed order, each loading its own ad once its switch
// is on, and at a show request showing its ad when it has one loaded or handing the request to the next
// stage (and reloading its own). The chain ends at the engine vendor's ad service. Every show operation
// first needs a network connection and the master switch; without them nothing is shown or handed on.
// Each stage exists once: it survives scene loads, and a later copy destroys its own object at once.
// Also the web banners (WebManager) and a forwarder for buttons (AdsCaller).
#pragma once

#include "engine/ads/AdClients.h"
#include "engine/core/Engine.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

// The first copy of T becomes T::_instance and is kept across scene loads; a later copy destroys its
// own object when it is created.
template <class T>
class SingleAdStage : public engine::Behaviour {
public:
    static inline engine::Ref<T> _instance;
    void OnCreate() override {
        if (T* first = _instance.Get(); first && first != static_cast<T*>(this)) {
            engine::Destroy(Object());
            return;
        }
        _instance = static_cast<T*>(this);
        engine::DontDestroyOnLoad(Object());
    }
    // The copy that is the instance (a destroyed duplicate does nothing).
    bool IsTheInstance() const { return _instance.Get() == static_cast<const T*>(this); }
};

// Stage 1: Audience Network.
class FacebookAdManagerInt : public SingleAdStage<FacebookAdManagerInt> {
public:
    std::string TestDeviceId; // registered with the network before the first load
    std::unique_ptr<engine::ads::AudienceInterstitial> interstitialAd;
    bool isLoaded = false;

    void OnStart() override;
    void OnDestroy() override;
    // The chain's head.
    void ShowInterstitial();
    void RequestInterstitiale();

private:
    engine::Routine StartUp();
};

// Stages 2 and 3: the two AdMob unit sets, alike but for their switch, the unit of each load and the
// stage after them. A close loads a new ad (at the next update, outside the ad's own event).
template <class T>
class AdmobIntStage : public SingleAdStage<T> {
public:
    std::unique_ptr<engine::ads::AdmobInterstitial> interstitial;
    void OnStart() override;
    void OnUpdate() override;
    void ShowAd();
    // A new ad for the stage's unit, loaded with an empty request; the previous one is dropped.
    void RequestInterstitial();

protected:
    virtual bool SwitchOn() const = 0;
    virtual std::string NextUnit() const = 0;
    virtual void ShowNext() = 0;

private:
    engine::Routine StartUp();
    bool reload_ = false;
};

// Loads one of the five first-set units, drawn at random at every load.
class AdmobInt : public AdmobIntStage<AdmobInt> {
protected:
    bool SwitchOn() const override;
    std::string NextUnit() const override;
    void ShowNext() override;
};

class Adxint : public AdmobIntStage<Adxint> {
protected:
    bool SwitchOn() const override;
    std::string NextUnit() const override;
    void ShowNext() override;
};

// Stage 4: ironSource.
class IronSourceAds : public SingleAdStage<IronSourceAds> {
public:
    void OnStart() override;
    void showInterstitial();
    void LoadInterstitialAds();
    // Stage 4 of the rewarded-video chain: ironSource's video when it has one, else the engine service.
    void ShowVideoAds();

private:
    engine::Routine StartUp();
};

// Stage 5: the engine vendor's ad service.
class EngineIntAds : public SingleAdStage<EngineIntAds> {
public:
    bool testMode = true;
    void OnStart() override;
    void ShowInterstitialAd();

private:
    engine::Routine StartUp();
};

// Switches the scene's banner objects on once ads are enabled.
class WebManager : public engine::Behaviour {
public:
    static inline engine::Ref<WebManager> Instance;        // set at creation
    std::vector<engine::Ref<engine::GameObject>> WebBaner; // the banner objects: set by content
    void OnCreate() override;
    void OnStart() override;
    // Tests the connection and the master switch, then reads the web switch; nothing the player sees.
    void ShowWebAds();

private:
    engine::Routine ShowBanners();
};

// Operations for buttons of a scene.
class AdsCaller : public engine::Behaviour {
public:
    void IntAdsShow();
    void VdoAdsShow();
};

} // namespace game
