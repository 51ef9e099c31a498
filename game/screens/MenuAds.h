// The ad requests the menu screens make: an interstitial after some popups open, and a web banner from
// the main menu's social buttons. The ad clients are wired later; until a hook is set each request is
// logged ("interstitial requested", "web ads requested") and goes no further.
#pragma once

#include <functional>

namespace game {

struct MenuAds {
    // Called for each request when set; tests and the ad wiring set them.
    static inline std::function<void()> ShowInterstitial;
    static inline std::function<void()> ShowWebAds;

    static void RequestInterstitial();
    static void RequestWebAds();
};

} // namespace game
