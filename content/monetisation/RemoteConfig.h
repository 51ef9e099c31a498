// The remote configuration's part of the game's contents: the configuration record and the ad switches
// on the services object, and the configuration server's client on an object of its own, all with the
// deployment's values from the "settings" resource.
#pragma once

#include "engine/core/Engine.h"

namespace content {

// Call inside the build that creates the services object, after the wallet. The record's fields take
// the settings of their own names (TokenNum, GameName, PkgName, the ad identifiers), the server's address
// the setting ConfigServerUrl (game/common/GameSettings.h).
void AddRemoteConfig(engine::Engine& e, engine::GameObject* services);

} // namespace content
