// When the game's own ad requests show. An interstitial or a rewarded video that a screen asks for is
// shown at the first frame at which it may: never while the bullet camera runs and never over a popup
// that the player has open (a root canvas drawn at PopupSortOrder or above, below the ad overlay); until
// then the request waits, one of each kind, and a scene change drops a request that has waited (the new
// scene asks for its own); one made just as a scene changes shows in the new scene.
// One ad shows at a time: an interstitial goes before a video waiting with it, and what is asked for
// while an ad is up is dropped.
// Videos the player asks for in a popup (the energy and store videos) are not requests of the game and
// show at once. AdMoments sets the screens' ad hooks (MenuAds) at its creation and clears them when it goes.
#pragma once

#include "engine/core/Engine.h"

#include <cstdint>

namespace game {

class AdGate;

class AdMoments : public engine::Behaviour {
public:
    static constexpr int PopupSortOrder = 100;
    static constexpr int OverlaySortOrder = 1000; // the ad overlay, the save notice

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // A request of the game; shown at the first free moment.
    void RequestInterstitial();
    void RequestRewardedVideo();
    bool InterstitialWaiting() const { return interstitial_; }
    bool RewardedVideoWaiting() const { return video_; }

    // Whether an ad of the game must wait now: the scene's AdGate holds ads (the play screen's bullet
    // camera runs) or a popup is open.
    bool Busy(engine::Engine& engine);

private:
    void Drop();
    engine::Ref<AdGate> gate_; // the scene's, looked for while there is none
    bool interstitial_ = false;
    bool video_ = false;
    bool waiting_ = false;    // held back at least once
    std::uint64_t scene_ = 0; // the scene it was first held back in
};

} // namespace game
