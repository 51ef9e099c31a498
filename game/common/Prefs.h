// The game's access to the persistent preferences store.
#pragma once

#include "engine/prefs/KeyValueStore.h"

namespace game {

// The store of the running engine: the player's file store in the game, an in-memory one in tests.
engine::KeyValueStore& Prefs();

} // namespace game
