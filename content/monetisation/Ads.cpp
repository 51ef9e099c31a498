#include "content/monetisation/Ads.h"

#include "content/menus/MenuLook.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "engine/ads/SandboxAds.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/common/GameSettings.h"
#include "game/monetisation/AdMoments.h"
#include "game/monetisation/InterstitialAds.h"
#include "game/monetisation/RewardedVideoAds.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace content {

using namespace engine;
using namespace content::ui;
using content::menus::AddPicture;
using content::menus::Say;

static_assert(game::AdMoments::OverlaySortOrder == ads::SandboxAds::OverlaySortOrder,
              "the ad overlay is not a popup that holds an ad back");

namespace {

// Reads the keys it knows from a JSON object; anything else in it is left alone, a wrong type is logged.
void ReadSandboxSettings(const std::string& text, const std::string& from, ads::SandboxAdSettings& s) {
    JsonFault fault;
    const std::optional<nlohmann::json> j = ParseJson(text, &fault);
    if (!j) {
        Log::Warning("sandbox ads: " + from + " is " + fault.Text() + "; its settings are not used");
        return;
    }
    const nlohmann::json* o = &*j;
    if (j->is_object() && j->contains("SandboxAds")) o = &(*j)["SandboxAds"];
    if (!o->is_object()) {
        Log::Warning("sandbox ads: " + from + " is not a JSON object; its settings are not used");
        return;
    }
    auto number = [&](const char* key, double& into, double low, double high) {
        if (!o->contains(key)) return;
        const nlohmann::json& v = (*o)[key];
        if (!v.is_number() || v.get<double>() < low || v.get<double>() > high) {
            Log::Warning(std::string("sandbox ads: ") + key + " in " + from + " is not a number from " +
                         std::to_string(low) + " to " + std::to_string(high));
            return;
        }
        into = v.get<double>();
    };
    number("LoadDelay", s.LoadDelay, 0, 600);
    number("FillRate", s.FillRate, 0, 1);
    number("RewardedCloseAfter", s.RewardedCloseAfter, 0, 600);
}

// The "settings" resource as JSON; an empty object when it is missing or broken.
nlohmann::json SettingsResource() {
    const auto text = Resources::LoadText("settings");
    std::optional<nlohmann::json> j = text ? ParseJson(*text) : std::nullopt;
    return j && j->is_object() ? std::move(*j) : nlohmann::json::object();
}

// A true/false deployment setting.
bool SettingOn(const nlohmann::json& settings, const char* key, bool fallback) {
    if (!settings.contains(key)) return fallback;
    if (!settings[key].is_boolean()) {
        Log::Warning(std::string("settings: ") + key + " is not true or false; it stays " +
                     (fallback ? "true" : "false"));
        return fallback;
    }
    return settings[key].get<bool>();
}

GameObject* BuildMessage(Engine& e, GameObject* parent, const char* name, const char* titleWord,
                         const char* title, const char* textWord, const char* text, const char* mark,
                         Vec4 badgeColour) {
    const Vec2 size{600, 360};
    GameObject* root = MakeCanvas(e, name, game::AdMoments::PopupSortOrder);
    if (parent) root->SetParent(parent, false);
    GameObject* panel = MakePopupPanel(e, root, "Dim", title, size);
    Say(panel->Find("TitleBand/Title")->GetComponent<Text>(), titleWord);
    GameObject* badge = MakeRect(e, panel, "Badge", Top, {0, -112}, {64, 64});
    AddPicture(badge, badgeColour, ImageShape::Circle);
    MakeLabel(e, badge, "Mark", mark, Center, {0, 2}, {64, 64}, TextSize::Title, Palette::Bone,
              TextAnchor::MiddleCenter, true);
    Say(MakeLabel(e, panel, "Message", text, Center, {0, -30}, {size.x - 80, 90}, TextSize::Body, Palette::Bone),
        textWord);
    Button* ok = Say(MakeButton(e, panel, "OkBtn", "Close", Bottom, {0, 36}, {240, 64}, ButtonStyle::Primary),
                     "Close");
    ok->Object()->GetComponent<RectTransform>()->Pivot = {0.5f, 0};
    auto* popup = root->AddComponent<game::VideoMessagePopup>();
    content::ui::Wire(ok->OnClick, popup, &game::VideoMessagePopup::DisposePopup);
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
    ads::SandboxAdSettings s;
    if (auto text = Resources::LoadText("settings")) ReadSandboxSettings(*text, "the settings resource", s);
    if (const char* overrides = std::getenv(AdsSandboxEnvironment); overrides && *overrides)
        ReadSandboxSettings(overrides, AdsSandboxEnvironment, s);
    e.AddSystem<ads::SandboxAds>(ads::SandboxAdsSettings{s, s, s, s});
}

void BuildAdsObject(Engine& e) {
    GameObject* o = e.CreateObject("Ads");
    // The interstitial chain.
    o->AddComponent<game::FacebookAdManagerInt>()->TestDeviceId = game::GameSettings::Get("AudienceTestDevice", "");
    o->AddComponent<game::AdmobInt>();
    o->AddComponent<game::Adxint>();
    o->AddComponent<game::IronSourceAds>();
    const nlohmann::json settings = SettingsResource();
    const bool testMode = SettingOn(settings, "EngineAdsTestMode", true);
    o->AddComponent<game::EngineIntAds>()->testMode = testMode;
    // The rewarded-video chain and the videos that pay.
    o->AddComponent<game::FacebookadManagervideo>();
    o->AddComponent<game::AdmobVdo>();
    o->AddComponent<game::Adxvdo>();
    o->AddComponent<game::EngineVideoAds>()->testMode = testMode;
    auto* energy = o->AddComponent<game::AdmobvideoReward>();
    energy->VideoAdAlertPopup = Template(EnergyVideoAlertPath);
    energy->VideoTimer = Template(VideoTimerPath);
    auto* store = o->AddComponent<game::StoreRewardVideo>();
    store->VideoAdAlertPopup = Template(VideoAlertPath);
    store->rewardId = game::GameSettings::Get("StoreRewardId", "");
    store->reward = SettingOn(settings, "StoreVideoReward", true);
    auto* button = o->AddComponent<game::EngineRewardedVideo>();
    button->gameId = game::GameSettings::Get("EngineRewardedGameId", "");
    button->testMode = testMode;
    // The web banners' hook (the screens have no banner objects of their own).
    o->AddComponent<game::WebManager>();
    // When the screens' requests show.
    o->AddComponent<game::AdMoments>();
}

void RegisterAdTemplates(Engine& e) {
    e.RegisterTemplate(VideoAlertPath, BuildVideoAlert);
    e.RegisterTemplate(EnergyVideoAlertPath, BuildEnergyVideoAlert);
    e.RegisterTemplate(VideoTimerPath, BuildVideoTimer);
}

} // namespace content
