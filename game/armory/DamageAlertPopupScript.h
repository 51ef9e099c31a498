// The popup the mission screen opens when the selected rifle is too weak for the mission's target: to
// the armory, or away (its buttons, or the back key).
#pragma once

#include "engine/core/Engine.h"

namespace game {

class DamageAlertPopupScript : public engine::Behaviour {
public:
    // Loads the weapons screen.
    void GoToArsenal();
    // Destroys the popup.
    void DisposePopup();
    // The back key, once released, disposes of the popup.
    void OnUpdate() override;
};

} // namespace game
