// The main menu.
#pragma once

#include "engine/core/Engine.h"

namespace game {

class MainMenuController : public engine::Behaviour {
public:
    engine::Template SettingsPopup;          // the settings popup
    engine::Template StorePopup;             // the store popup
    engine::Ref<engine::GameObject> BackBtn; // a back button, hidden on the main menu
    engine::Template Shoppanal;              // the shop panel

    // Sets the time scale to 1 and hides the back button.
    void OnStart() override;
};

} // namespace game
