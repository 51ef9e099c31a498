/*
 * Turns each request into a call of its static hook and does nothing more when that hook is unset;
 * the energy video also hands the hook's answer back.
 */
#include "game/flow/MenuAds.h"

#include "engine/core/Log.h"

namespace game {

void MenuAds::RequestInterstitial() {
    engine::Log::Info("MenuAds", "interstitial requested");
    if (ShowInterstitial) ShowInterstitial();
}

void MenuAds::RequestRewardedVideo() {
    engine::Log::Info("MenuAds", "rewarded video requested");
    if (ShowRewardedVideo) ShowRewardedVideo();
}

void MenuAds::RequestWebAds() {
    engine::Log::Info("MenuAds", "web ads requested");
    if (ShowWebAds) ShowWebAds();
}

bool MenuAds::RequestEnergyVideo() {
    return ShowEnergyVideo && ShowEnergyVideo();
}

} // namespace game
