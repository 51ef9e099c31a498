/*
 * Fills the ServerDataManager record on the services object from the game's settings, then adds
 * Datamanager beside it and APIManager on an object of its own.
 */
#include "content/monetisation/RemoteConfig.h"

#include "game/common/GameSettings.h"
#include "game/monetisation/APIManager.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/ServerDataManager.h"

namespace content {

using namespace engine;

void AddRemoteConfig(Engine& e, GameObject* services) {
    namespace settings = game::GameSettings;
    const settings::Values values = settings::Current();
    // Set on the class before its component is created below, so the address is already in place
    // when that object starts.
    game::APIManager::endPointUrl = values.Get(settings::ConfigServerUrl);
    auto* record = services->AddComponent<game::ServerDataManager>();
    record->TokenNum = values.Get(settings::TokenNum);
    record->GameName = values.Get(settings::GameName);
    record->PkgName = values.Get(settings::PkgName);
    // A key that names no field of the record gives null and is passed over.
    for (const settings::TextSetting& id : settings::AdIdentifiers)
        if (std::string* field = record->FieldNamed(id.Key)) *field = values.Get(id);
    record->WebURL = values.Get(settings::WebURL);
    services->AddComponent<game::Datamanager>();
    e.CreateObject("APIManager")->AddComponent<game::APIManager>();
}

} // namespace content
