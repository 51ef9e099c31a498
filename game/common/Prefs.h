// The game's access to the persistent preferences store.
#pragma once

#include "engine/core/KeyValueStore.h"

#include <string>
#include <string_view>

namespace game {

// The store of the running engine: the player's file store in the game, an in-memory one in tests.
engine::KeyValueStore& Prefs();

// Keeps `text`, a stored value the game cannot read or use, as a string beside its key before anything
// replaces it: under "<key>.unreadable", or "<key>.unreadable-2", "-3"... when earlier copies hold other
// text. A copy kept aside is never overwritten, and text already kept under one of those keys is not
// stored again. Returns the key that holds the copy.
std::string KeepAside(engine::KeyValueStore& store, std::string_view key, std::string_view text);

// The type a key is read as.
enum class StoredType { Int, Float, String };
// When `key` holds a value of another type than `type` (which every typed read takes for missing, so the
// next write would replace it), keeps that value aside as text (see KeepAside) and returns true.
bool KeepAsideIfNot(engine::KeyValueStore& store, std::string_view key, StoredType type);

} // namespace game
