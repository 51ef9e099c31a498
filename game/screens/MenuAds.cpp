/*
 * Each request tests its hook first, because calling an empty std::function throws; the log line
 * is the fallback.
 */
#include "game/screens/MenuAds.h"

#include "engine/core/Log.h"

namespace game {

void MenuAds::RequestInterstitial() {
    if (ShowInterstitial) {
        ShowInterstitial();
        return;
    }
    engine::Log::Info("interstitial requested");
}

void MenuAds::RequestWebAds() {
    if (ShowWebAds) {
        ShowWebAds();
        return;
    }
    engine::Log::Info("web ads requested");
}

} // namespace game
