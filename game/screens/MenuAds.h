// The ad requests the screens make: an interstitial at the moments of navigation the screens name, a
// rewarded video when a mission is failed, and the web banner's hook when popups close or the main
// menu's social buttons act. Each request is logged ("interstitial requested", "rewarded video
// requested", "web ads requested") and then goes to its hook when one is set: the game sets them to
// AdMoments (game/monetisation), which shows the ad at the first moment it may.
#pragma once

#include <functional>

namespace game {

struct MenuAds {
    // Called for each request when set; tests and the ad wiring set them.
    static inline std::function<void()> ShowInterstitial;
    static inline std::function<void()> ShowRewardedVideo;
    static inline std::function<void()> ShowWebAds;

    static void RequestInterstitial();
    static void RequestRewardedVideo();
    static void RequestWebAds();
};

} // namespace game
