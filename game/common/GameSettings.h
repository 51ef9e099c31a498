// The game's deployment settings, each declared once below with its key, type, default, range and help,
// and read by one loader: from the text resource "settings" (a JSON object) and, for a run, from the JSON
// object in the environment variable that a setting names. Nothing else reads that resource or those
// variables; defaults live only in these declarations.
#pragma once

#include "engine/app/Application.h"

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace game::GameSettings {

// Environment variables that override settings for one run: each holds a JSON object of the names of
// the settings that name it (see below); a grouped setting may also be given inside its group's object.
inline constexpr const char* AdsSandboxEnvironment = "LONGSHOT_ADS_SANDBOX";
inline constexpr const char* StoreSandboxEnvironment = "LONGSHOT_STORE_SANDBOX";

// A key is a member of the settings object; "Group.Name" is the member Name of the object member Group.
// Help is one line, for the README's table. Environment, when set, may override the setting for a run.
struct TextSetting {
    std::string_view Key;
    std::string_view Default;
    std::string_view Help;
    std::string_view Environment = {};
};
// A finite number from Min to Max, both included.
struct NumberSetting {
    std::string_view Key;
    double Default;
    double Min;
    double Max;
    std::string_view Help;
    std::string_view Environment = {};
};
// JSON true or false.
struct SwitchSetting {
    std::string_view Key;
    bool Default;
    std::string_view Help;
    std::string_view Environment = {};
};
using Declaration = std::variant<const TextSetting*, const NumberSetting*, const SwitchSetting*>;

// --- the outside services ----------------------------------------------------------------------------------
inline constexpr TextSetting StoreAddress{"StoreBaseAddress", "https://play.google.com",
                                          "the application store's address; the rate button opens its page"};
inline constexpr TextSetting ConfigServerUrl{"ConfigServerUrl", "http://127.0.0.1:8080/game",
                                             "the configuration server's address, before /gamedetailsdata"};

// --- the configuration record, until the server answers ----------------------------------------------------
inline constexpr TextSetting TokenNum{"TokenNum", "LS-7Q2K-2026", "the installation's token for the server"};
inline constexpr TextSetting GameName{"GameName", "Longshot", "the game's name for the server"};
inline constexpr TextSetting PkgName{"PkgName", engine::Application::DefaultIdentifier,
                                     "the package name for the server"};
inline constexpr std::string_view AdIdentifierHelp = "the ad unit or application id of the record's field";
// The record's ad identifiers, each under its field's name.
inline constexpr TextSetting AdIdentifiers[] = {
    {"FBInt", "sandbox-FBInt", AdIdentifierHelp},
    {"FBVdo", "sandbox-FBVdo", AdIdentifierHelp},
    {"AdmobAppId", "sandbox-AdmobAppId", AdIdentifierHelp},
    {"AdmobIntId1", "sandbox-AdmobIntId1", AdIdentifierHelp},
    {"AdmobIntId2", "sandbox-AdmobIntId2", AdIdentifierHelp},
    {"AdmobIntId3", "sandbox-AdmobIntId3", AdIdentifierHelp},
    {"AdmobIntId4", "sandbox-AdmobIntId4", AdIdentifierHelp},
    {"AdmobIntId5", "sandbox-AdmobIntId5", AdIdentifierHelp},
    {"AdmobVideoId1", "sandbox-AdmobVideoId1", AdIdentifierHelp},
    {"AdmobVideoId2", "sandbox-AdmobVideoId2", AdIdentifierHelp},
    {"AdmobVideoId3", "sandbox-AdmobVideoId3", AdIdentifierHelp},
    {"AdmobVideoId4", "sandbox-AdmobVideoId4", AdIdentifierHelp},
    {"AdmobVideoId5", "sandbox-AdmobVideoId5", AdIdentifierHelp},
    {"AdxInt1", "sandbox-AdxInt1", AdIdentifierHelp},
    {"AdxInt2", "sandbox-AdxInt2", AdIdentifierHelp},
    {"AdxInt3", "sandbox-AdxInt3", AdIdentifierHelp},
    {"AdxInt4", "sandbox-AdxInt4", AdIdentifierHelp},
    {"AdxInt5", "sandbox-AdxInt5", AdIdentifierHelp},
    {"Adxvdo1", "sandbox-Adxvdo1", AdIdentifierHelp},
    {"Adxvdo2", "sandbox-Adxvdo2", AdIdentifierHelp},
    {"Adxvdo3", "sandbox-Adxvdo3", AdIdentifierHelp},
    {"Adxvdo4", "sandbox-Adxvdo4", AdIdentifierHelp},
    {"Adxvdo5", "sandbox-Adxvdo5", AdIdentifierHelp},
    {"IronSourceAppkey", "sandbox-IronSourceAppkey", AdIdentifierHelp},
    {"EngineAppID", "sandbox-EngineAppID", AdIdentifierHelp},
    {"EngineIntID", "sandbox-EngineIntID", AdIdentifierHelp},
    {"EngineVideoID", "sandbox-EngineVideoID", AdIdentifierHelp},
    {"ApplovinAppID", "sandbox-ApplovinAppID", AdIdentifierHelp},
    {"ApplovinInt", "sandbox-ApplovinInt", AdIdentifierHelp},
    {"ApplovinVdo", "sandbox-ApplovinVdo", AdIdentifierHelp},
};
inline constexpr TextSetting WebURL{"WebURL", "https://longshot.example/more-games", "the web banners' page"};

// --- the ad managers ---------------------------------------------------------------------------------------
inline constexpr TextSetting AudienceTestDevice{"AudienceTestDevice", "sandbox-test-device",
                                                "the Audience Network test device, registered before a load"};
inline constexpr SwitchSetting EngineAdsTestMode{"EngineAdsTestMode", true,
                                                 "the engine vendor's ad service runs in test mode"};
inline constexpr TextSetting StoreRewardId{"StoreRewardId", "sandbox-StoreRewardId",
                                           "the store video's ad unit"};
inline constexpr SwitchSetting StoreVideoReward{"StoreVideoReward", true,
                                                "the store video pays its diamonds"};
inline constexpr TextSetting EngineRewardedGameId{"EngineRewardedGameId", "sandbox-EngineAppID",
                                                  "the rewarded button video's game id"};

// --- the sandbox store -------------------------------------------------------------------------------------
inline constexpr NumberSetting StoreInitDelay{"InitDelay",
                                              0.8,
                                              0,
                                              86400,
                                              "seconds from the game's start of the store to its answer",
                                              StoreSandboxEnvironment};
inline constexpr SwitchSetting StoreInitFails{
    "InitFails", false, "the store answers that purchasing is unavailable", StoreSandboxEnvironment};
inline constexpr NumberSetting StoreDeliveryDelay{
    "DeliveryDelay", 1.0, 0, 86400, "seconds from \"Buy\" to the pack's delivery", StoreSandboxEnvironment};

// --- the sandbox ad networks, all four at once -------------------------------------------------------------
inline constexpr NumberSetting AdsLoadDelay{
    "SandboxAds.LoadDelay", 1.0, 0, 600, "seconds from a load to its answer", AdsSandboxEnvironment};
inline constexpr NumberSetting AdsFillRate{"SandboxAds.FillRate", 1.0, 0, 1, "the chance that a load fills",
                                           AdsSandboxEnvironment};
inline constexpr NumberSetting AdsRewardedCloseAfter{"SandboxAds.RewardedCloseAfter",
                                                     5.0,
                                                     0,
                                                     600,
                                                     "seconds a rewarded ad must be up to pay",
                                                     AdsSandboxEnvironment};

// Every declaration above, in that order; the loader knows no other key.
std::span<const Declaration> All();

// What one load found: the values the file and the overrides gave; every other setting reads its default.
class Values {
public:
    std::string Get(const TextSetting& setting) const;
    double Get(const NumberSetting& setting) const;
    bool Get(const SwitchSetting& setting) const;
    // True when the file or an override gave the setting a value that was taken.
    bool IsGiven(std::string_view key) const;

private:
    friend Values Load(std::optional<std::string_view>, const std::function<const char*(std::string_view)>&);
    using Value = std::variant<std::string, double, bool>;
    std::map<std::string, Value, std::less<>> given_;
};

// The one loader. `file` is the settings document (none: missing, and every setting keeps its default);
// then, for each environment variable that a declaration names, `environment(name)` gives its text (null
// or empty: unset). Anything refused — a text that is no JSON object, an unknown key, a value of the
// wrong type or out of range — is logged as an error naming the file or variable, the key and the rule,
// and the setting keeps what it had: an override refused keeps the file's value.
Values Load(std::optional<std::string_view> file,
            const std::function<const char*(std::string_view)>& environment);

// This run's settings: the "settings" resource and the process environment through Load, read again
// when either has changed since the last call (so a refusal is logged once per change).
Values Current();

// The current StoreAddress without a trailing slash ("https://play.google.com").
std::string StoreBaseAddress();

// Forgets what was read, so the next Current loads again even if nothing changed (tests).
void Reload();

// The README's settings table, one row per declaration (the ad identifiers in one row), in Markdown.
std::string MarkdownTable();

} // namespace game::GameSettings
