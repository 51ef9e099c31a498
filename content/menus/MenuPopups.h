// The menu screens' popups: the exit popup, and the store's popups as placeholders until the store
// exists (RegisterMenuTemplates in TopBar.h registers them).
#pragma once

#include "engine/core/Engine.h"

namespace content::menus {

inline constexpr const char* ExitPopupPath = "Popups/ExitPopup";
// The store's own path is StorePopupPath of content/popups/EconomyPopups.h.
inline constexpr const char* ShopPanelPath = "Popups/ShopPanel";

// A popup that only says something: its close buttons and the back key's release destroy it.
class PlaceholderPopup : public engine::Behaviour {
public:
    void OnUpdate() override;
    void DisposePopup();
};

} // namespace content::menus
