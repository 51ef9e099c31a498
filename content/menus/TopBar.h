// The top bar of the menu screens (main menu, weapons screen, mission screen): the coins, the diamonds,
// the energy as a bar with the time to its next point, the store and energy buttons; its
// TopBarController also takes the back key (a double press opens the exit popup).
#pragma once

#include "engine/core/Engine.h"

namespace content::menus {

// Builds the bar along the top edge of `canvas` (a full-screen canvas of the shared look), named "TopBar",
// with the labels "CoinText" and "DiamondText" and the buttons "StoreBtn" and "EnergyBtn". With a title
// (English, and the word id it is said by) the bar names the screen at its left end, as "ScreenTitle".
engine::GameObject* BuildTopBar(engine::Engine& engine, engine::GameObject* canvas,
                                const char* title = nullptr, const char* titleWord = nullptr);

// The template of the exit popup ("Popups/ExitPopup", buttons "YesBtn" and "NoBtn").
void RegisterMenuTemplates(engine::Engine& engine);

} // namespace content::menus
