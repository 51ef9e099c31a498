#include "game/monetisation/AdMoments.h"

#include "engine/ads/AdClients.h"
#include "engine/ui/Widgets.h"
#include "game/flow/AdGate.h"
#include "game/flow/MenuAds.h"
#include "game/monetisation/InterstitialAds.h"
#include "game/monetisation/RewardedVideoAds.h"

namespace game {

using namespace engine;

void AdMoments::OnCreate() {
    const Ref<AdMoments> self(this);
    MenuAds::ShowInterstitial = [self] {
        if (AdMoments* m = self.Get()) m->RequestInterstitial();
    };
    MenuAds::ShowRewardedVideo = [self] {
        if (AdMoments* m = self.Get()) m->RequestRewardedVideo();
    };
    MenuAds::ShowWebAds = [] {
        if (WebManager* web = WebManager::Instance.Get()) web->ShowWebAds();
    };
}

void AdMoments::OnDestroy() {
    MenuAds::ShowInterstitial = nullptr;
    MenuAds::ShowRewardedVideo = nullptr;
    MenuAds::ShowWebAds = nullptr;
}

// Decided at the next update, so that a popup opened by the same press is seen.
void AdMoments::RequestInterstitial() {
    interstitial_ = true;
}

void AdMoments::RequestRewardedVideo() {
    video_ = true;
}

bool AdMoments::Busy(Engine& engine) {
    // The play screen is looked for again only while there is none: a street's thousands of objects are
    // not searched every frame of a bullet camera.
    if (!gate_) gate_ = engine.FindObjectOfType<AdGate>();
    if (const AdGate* gate = gate_.Get(); gate && gate->HoldsAds()) return true;
    for (const Canvas* canvas : Canvas::All()) {
        const GameObject* o = canvas->Object();
        if (!o || &o->GetEngine() != &engine || o->IsDestroying() || !o->ActiveInHierarchy()) continue;
        if (canvas->SortOrder >= PopupSortOrder && canvas->SortOrder < OverlaySortOrder) return true;
    }
    return false;
}

void AdMoments::OnUpdate() {
    if (!interstitial_ && !video_) return;
    Engine& engine = Object()->GetEngine();
    // One ad at a time: what is asked for while one is up is not shown after it.
    if (const auto* ads = engine.GetSystem<ads::AdsPlatform>(); ads && ads->Showing()) {
        Drop();
        return;
    }
    // A request that waited in a scene goes with it; one made as a scene changes shows in the next.
    if (waiting_ && engine.SceneLoadCount() != scene_) {
        Drop();
        return;
    }
    if (Busy(engine)) {
        if (!waiting_) scene_ = engine.SceneLoadCount();
        waiting_ = true;
        return;
    }
    const bool interstitial = interstitial_;
    Drop();
    if (interstitial) {
        if (FacebookAdManagerInt* head = FacebookAdManagerInt::_instance.Get()) head->ShowInterstitial();
    } else if (FacebookadManagervideo* head = FacebookadManagervideo::instance.Get()) {
        head->ShowRewardedVideo();
    }
}

void AdMoments::Drop() {
    interstitial_ = video_ = waiting_ = false;
}

} // namespace game
