// The store's part of the game's contents: the purchase manager of the services object, the three store
// popups as templates and the sandbox purchase service's dialog.
#pragma once

#include "engine/core/Engine.h"
#include "engine/store/PurchaseService.h"
#include "game/common/GameSettings.h"

#include <functional>

namespace content {

inline constexpr const char* CoinShopPath = "Popups/CoinShop";
// The diamond store is StorePopupPath (content/popups/EconomyPopups.h), the shopping panel ShopPanelPath
// (content/menus/MenuPopups.h).

// Adds the platform's purchase service to the engine: the sandbox store, with the settings InitDelay,
// InitFails and DeliveryDelay (game/common/GameSettings.h, which SandboxEnvironment overrides for a run);
// its prices in the game's language, its dialog in the shared look, and its refusal of a purchase it
// cannot record. Call once, before the services object starts.
inline constexpr const char* SandboxEnvironment = game::GameSettings::StoreSandboxEnvironment;
void AddSandboxStore(engine::Engine& e);

// Adds IAPManager to the services object, after the wallet it pays into.
void AddStoreManager(engine::GameObject* services);

// Registers StorePopupPath, CoinShopPath and ShopPanelPath. Each instance is a canvas of its own over the
// screen and closes by destroying itself. Every pack button is named by its product id.
void RegisterStoreTemplates(engine::Engine& e);

// The sandbox store's dialog for a purchase: full screen, over everything, kept across scene loads; it
// says it is a sandbox purchase, names the pack and its price, and answers with "ConfirmBtn" (buy) or
// "CancelBtn".
engine::GameObject* BuildSandboxDialog(engine::Engine& e, const engine::store::Product& product,
                                       std::function<void()> buy, std::function<void()> cancel);
// The sandbox store's dialog for a purchase refused because it could not be recorded (the player's progress
// cannot be saved): in the same look, it names the pack, says why nothing was bought and closes with
// "CloseBtn".
engine::GameObject* BuildSandboxUnavailableDialog(engine::Engine& e, const engine::store::Product& product,
                                                  std::function<void()> close);

} // namespace content
