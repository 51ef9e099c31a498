// What the ad managers ask before they load or show: the remote switches, the common gate (a connection
// and the master switch), the ad platform and the configuration record.
#pragma once

#include "engine/ads/AdClients.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/ServerDataManager.h"

namespace game::adswitch {

using Getter = int (Datamanager::*)() const;

// A switch's value; 0 when there is no switch board.
inline int Value(Getter get) {
    const Datamanager* d = Datamanager::Instance.Get();
    return d ? (d->*get)() : 0;
}
inline bool On(Getter get) {
    return Value(get) == 1;
}
// The common gate of every show operation: a connection and the master switch.
inline bool AdsAllowed() {
    return On(&Datamanager::isads) && engine::Application::NetworkReachable();
}
inline engine::ads::AdsPlatform* Platform(const engine::Behaviour& b) {
    return b.Object()->GetEngine().GetSystem<engine::ads::AdsPlatform>();
}
inline const ServerDataManager* Record() {
    return ServerDataManager::Instance.Get();
}
// Waits, testing once per frame, until the master switch and `get` are on.
inline auto BothOn(Getter get) {
    return engine::WaitUntil([get] { return On(&Datamanager::isads) && On(get); });
}

} // namespace game::adswitch
