// The ad requests the screens make: an interstitial at the moments of navigation the screens name, a
// rewarded video when a mission is failed, the web banner's hook when popups close or the main menu's
// social buttons act, and the energy popup's video. Each of the first three is logged ("interstitial
// requested", "rewarded video requested", "web ads requested") and then goes to its hook when one is set:
// the game sets them to AdMoments, which shows the ad at the first moment it may. The screens sit below
// the ads and only ever raise these requests; the ads listen.
#pragma once

#include <functional>

namespace game {

struct MenuAds {
    // Called for each request when set; tests and the ad wiring set them.
    static inline std::function<void()> ShowInterstitial;
    static inline std::function<void()> ShowRewardedVideo;
    static inline std::function<void()> ShowWebAds;
    // Set by the energy video's provider; returns whether there was a provider to ask.
    static inline std::function<bool()> ShowEnergyVideo;

    static void RequestInterstitial();
    static void RequestRewardedVideo();
    static void RequestWebAds();
    // True when the energy video was asked for, false when the game has none.
    static bool RequestEnergyVideo();
};

} // namespace game
