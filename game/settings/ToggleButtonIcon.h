// Shows one of two icons on its object's image, following the toggle on the same object.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

#include <memory>

namespace game {

class ToggleButtonIcon : public engine::Behaviour {
public:
    std::shared_ptr<engine::Texture> onIcon;  // shown while the toggle is on
    std::shared_ptr<engine::Texture> offIcon; // shown while it is off
    engine::Ref<engine::Toggle> toggleButton; // the toggle on the same object, taken at start

    // Start: takes the toggle, follows its value-changed event and shows the icon.
    void OnStart() override;

    // Shows the icon for the toggle's state; the argument is not used.
    void Click(bool newValue);

private:
    void SetIcon();
    engine::ScopedConnection change_;
};

} // namespace game
