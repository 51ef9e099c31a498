// The menu screens' popups: the exit popup (RegisterMenuTemplates in TopBar.h registers it), and the
// paths of the store's popups that the menus open (content/store registers those).
#pragma once

#include "engine/core/Engine.h"

namespace content::menus {

inline constexpr const char* ExitPopupPath = "Popups/ExitPopup";
// The store's own path is StorePopupPath of content/popups/EconomyPopups.h.
inline constexpr const char* ShopPanelPath = "Popups/ShopPanel";

} // namespace content::menus
