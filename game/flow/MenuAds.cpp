#include "game/flow/MenuAds.h"

#include "engine/core/Log.h"

namespace game {

void MenuAds::RequestInterstitial() {
    engine::Log::Info("interstitial requested");
    if (ShowInterstitial) ShowInterstitial();
}

void MenuAds::RequestRewardedVideo() {
    engine::Log::Info("rewarded video requested");
    if (ShowRewardedVideo) ShowRewardedVideo();
}

void MenuAds::RequestWebAds() {
    engine::Log::Info("web ads requested");
    if (ShowWebAds) ShowWebAds();
}

bool MenuAds::RequestEnergyVideo() {
    return ShowEnergyVideo && ShowEnergyVideo();
}

} // namespace game
