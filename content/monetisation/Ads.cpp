/*
 * Sets up the game's ads in three separate steps: the sandbox networks as an engine system, the ad
 * managers as components of one "Ads" object, and the templates of the message popups. The
 * managers' numbers and identifiers come from GameSettings. The link between managers and popups
 * is the template path: BuildAdsObject gives the paths to the two paying videos, and
 * RegisterAdTemplates ties the same paths to the builders. The three alerts share BuildMessage and
 * differ in words, mark and badge colour.
 */
#include "content/monetisation/Ads.h"

#include "content/menus/MenuLook.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "engine/ads/SandboxAds.h"
#include "game/common/GameSettings.h"
#include "game/monetisation/AdMoments.h"
#include "game/monetisation/InterstitialAds.h"
#include "game/monetisation/RewardedVideoAds.h"

#include <string>

namespace content {

using namespace engine;
using namespace content::ui;
using content::menus::AddPicture;
using content::menus::Say;

// The two constants are declared in separate headers; changing one alone stops the build here.
static_assert(game::AdMoments::OverlaySortOrder == ads::SandboxAds::OverlaySortOrder,
              "the ad overlay is not a popup that holds an ad back");

namespace {

GameObject* BuildMessage(Engine& e, GameObject* parent, const char* name, const char* titleWord,
                         const char* title, const char* textWord, const char* text, const char* mark,
                         Vec4 badgeColour) {
    const Vec2 size{600, 360};
    // The sort order is taken from AdMoments rather than written here, so these popups and the
    // code that decides when ads show keep to one number.
    GameObject* root = MakeCanvas(e, name, game::AdMoments::PopupSortOrder);
    if (parent) root->SetParent(parent, false);
    GameObject* panel = MakePopupPanel(e, root, "Dim", title, size);
    Say(panel->Find("TitleBand/Title")->GetComponent<Text>(), titleWord);
    GameObject* badge = MakeRect(e, panel, "Badge", Top, {0, -112}, {64, 64});
    AddPicture(badge, badgeColour, ImageShape::Circle);
    MakeLabel(e, badge, "Mark", mark, Center, {0, 2}, {64, 64}, TextSize::Title, Palette::Bone,
              TextAnchor::MiddleCenter, true);
    Say(MakeLabel(e, panel, "Message", text, Center, {0, -30}, {size.x - 80, 90}, TextSize::Body,
                  Palette::Bone),
        textWord);
    Button* ok = Say(MakeButton(e, panel, "OkBtn", "Close", Bottom, {0, 36}, {240, 64}, ButtonStyle::Primary),
                     "Close");
    // The pivot at the bottom makes 36 the height of the button's lower edge above the panel's, so
    // the button spans 36 to 100.
    ok->Object()->GetComponent<RectTransform>()->Pivot = {0.5f, 0};
    auto* popup = root->AddComponent<game::VideoMessagePopup>();
    content::ui::Wire(ok->OnClick, popup, &game::VideoMessagePopup::DisposePopup);
    // The corner cross and the "Close" button call the same method, so both ways out end the popup
    // alike.
    content::ui::Wire(panel->Find("CloseBtn")->GetComponent<Button>()->OnClick, popup,
                      &game::VideoMessagePopup::DisposePopup);
    return root;
}

GameObject* BuildVideoAlert(Engine& e, GameObject* parent) {
    return BuildMessage(e, parent, "VideoAlert", "WatchVideo", "Watch video", "VideoNotReady",
                        "No video is available right now. Please try again later.", "!", Palette::Teal);
}

// The energy video's alert says why: no attempt left, or no video to show.
GameObject* BuildEnergyVideoAlert(Engine& e, GameObject* parent) {
    const game::AdmobvideoReward* video = game::AdmobvideoReward::Instance.Get();
    // The text is chosen when the popup is built: with `a` at 2 it names the limit, at 1 it is the
    // general alert. The general alert also serves when there is no AdmobvideoReward instance.
    if (video && video->a > 1)
        return BuildMessage(e, parent, "VideoAlert", "WatchVideo", "Watch video", "VideoLimit",
                            "You have used up your free video rewards.", "!", Palette::Amber);
    return BuildVideoAlert(e, parent);
}

GameObject* BuildVideoTimer(Engine& e, GameObject* parent) {
    return BuildMessage(e, parent, "VideoTimer", "WatchVideo", "Watch video", "VideosOff",
                        "Videos are not available yet. Come back in a while!", "?", Palette::Slate);
}

} // namespace

void AddSandboxAds(Engine& e) {
    namespace settings = game::GameSettings;
    const settings::Values values = settings::Current();
    ads::SandboxAdSettings s;
    s.LoadDelay = values.Get(settings::AdsLoadDelay);
    s.FillRate = values.Get(settings::AdsFillRate);
    s.RewardedCloseAfter = values.Get(settings::AdsRewardedCloseAfter);
    // The same settings fill all four slots, so one change of delay, fill rate or closing time
    // reaches every sandbox provider.
    e.AddSystem<ads::SandboxAds>(ads::SandboxAdsSettings{s, s, s, s});
}

void BuildAdsObject(Engine& e) {
    namespace settings = game::GameSettings;
    const settings::Values values = settings::Current();
    GameObject* o = e.CreateObject("Ads");
    // The interstitial chain.
    o->AddComponent<game::FacebookAdManagerInt>()->TestDeviceId = values.Get(settings::AudienceTestDevice);
    o->AddComponent<game::AdmobInt>();
    o->AddComponent<game::Adxint>();
    o->AddComponent<game::IronSourceAds>();
    // Read once and given to the three Engine ad components below, so that they cannot disagree
    // about test mode.
    const bool testMode = values.Get(settings::EngineAdsTestMode);
    o->AddComponent<game::EngineIntAds>()->testMode = testMode;
    // The rewarded-video chain and the videos that pay.
    o->AddComponent<game::FacebookadManagervideo>();
    o->AddComponent<game::AdmobVdo>();
    o->AddComponent<game::Adxvdo>();
    o->AddComponent<game::EngineVideoAds>()->testMode = testMode;
    auto* energy = o->AddComponent<game::AdmobvideoReward>();
    // The energy video gets the alert that can name the limit; the store's video below gets the
    // plain one, as the limit is judged by AdmobvideoReward alone.
    energy->VideoAdAlertPopup = Template(EnergyVideoAlertPath);
    energy->VideoTimer = Template(VideoTimerPath);
    auto* store = o->AddComponent<game::StoreRewardVideo>();
    store->VideoAdAlertPopup = Template(VideoAlertPath);
    store->rewardId = values.Get(settings::StoreRewardId);
    store->reward = values.Get(settings::StoreVideoReward);
    auto* button = o->AddComponent<game::EngineRewardedVideo>();
    button->gameId = values.Get(settings::EngineRewardedGameId);
    button->testMode = testMode;
    // The web banners' hook (the screens have no banner objects of their own).
    o->AddComponent<game::WebManager>();
    // When the screens' requests show.
    o->AddComponent<game::AdMoments>();
}

// The paths must stay the constants that BuildAdsObject uses, or a manager would ask for a
// template that has no builder.
void RegisterAdTemplates(Engine& e) {
    e.RegisterTemplate(VideoAlertPath, BuildVideoAlert);
    e.RegisterTemplate(EnergyVideoAlertPath, BuildEnergyVideoAlert);
    e.RegisterTemplate(VideoTimerPath, BuildVideoTimer);
}

} // namespace content
