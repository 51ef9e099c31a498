// Deployment settings of the game, read from the text resource "settings" (a JSON object): the addresses
// of the outside services the game talks to, as strings. (The sandbox store reads its own keys there.)
#pragma once

#include <string>
#include <string_view>

namespace game::GameSettings {

// The value under the key, or the fallback when the resource or the key is missing or not a string
// (a broken settings resource is logged once).
std::string Get(std::string_view key, std::string_view fallback);

// Base address of the application store, without a trailing slash ("https://play.google.com").
std::string StoreBaseAddress();

// Forgets what was read, so the next Get reads the resource again (tests).
void Reload();

} // namespace game::GameSettings
