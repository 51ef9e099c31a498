// The economy's part of the game's contents: the wallet and energy managers of the services object, and
// the exchange and energy popups as templates.
#pragma once

#include "engine/core/Engine.h"

namespace content {

inline constexpr const char* ExchangePopupPath = "Popups/ExchangePopup";
inline constexpr const char* EnergyBuyPopupPath = "Popups/EnergyBuyPopup";
inline constexpr const char* StorePopupPath = "Popups/StorePopup";

// Adds CoinManager, DiamondManager and EnergyManager to the services object, in that order (the energy
// refill pays with diamonds). Call inside the build that creates the object.
void AddEconomyManagers(engine::GameObject* services);

// Registers the templates ExchangePopupPath and EnergyBuyPopupPath. Each instance is a canvas of its own
// over the screen (or a part of `parent`'s canvas when given) and closes by destroying itself.
void RegisterEconomyTemplates(engine::Engine& e);

} // namespace content
