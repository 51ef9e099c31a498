#include "content/monetisation/RemoteConfig.h"

#include "engine/app/Application.h"
#include "game/common/GameSettings.h"
#include "game/monetisation/APIManager.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/ServerDataManager.h"

namespace content {

using namespace engine;

namespace {
// The record's names as deployed when the settings do not say otherwise.
constexpr const char* DefaultToken = "LS-7Q2K-2026";
constexpr const char* DefaultGameName = "Longshot";

constexpr const char* IdentifierFields[] = {
    "FBInt",         "FBVdo",         "AdmobAppId",    "AdmobIntId1",   "AdmobIntId2",      "AdmobIntId3",
    "AdmobIntId4",   "AdmobIntId5",   "AdmobVideoId1", "AdmobVideoId2", "AdmobVideoId3",    "AdmobVideoId4",
    "AdmobVideoId5", "AdxInt1",       "AdxInt2",       "AdxInt3",       "AdxInt4",          "AdxInt5",
    "Adxvdo1",       "Adxvdo2",       "Adxvdo3",       "Adxvdo4",       "Adxvdo5",          "IronSourceAppkey",
    "EngineAppID",   "EngineIntID",   "EngineVideoID", "ApplovinAppID", "ApplovinInt",      "ApplovinVdo",
    "WebURL"};
} // namespace

void AddRemoteConfig(Engine& e, GameObject* services) {
    game::APIManager::endPointUrl = game::GameSettings::Get("ConfigServerUrl", game::APIManager::DefaultEndPoint);
    auto* record = services->AddComponent<game::ServerDataManager>();
    record->TokenNum = game::GameSettings::Get("TokenNum", DefaultToken);
    record->GameName = game::GameSettings::Get("GameName", DefaultGameName);
    record->PkgName = game::GameSettings::Get("PkgName", Application::Identifier());
    for (const char* name : IdentifierFields)
        if (std::string* field = record->FieldNamed(name)) *field = game::GameSettings::Get(name, "");
    services->AddComponent<game::Datamanager>();
    e.CreateObject("APIManager")->AddComponent<game::APIManager>();
}

} // namespace content
