// A button that shows and hides a group of objects, one state per click.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

#include <vector>

namespace game {

class ButtonShowHide : public engine::Behaviour {
public:
    bool startShowGroup = false;                                // the group is shown at start
    std::vector<engine::Ref<engine::GameObject>> showHideGroup; // the objects shown and hidden together
    bool show = false;                                          // the current state

    // Start: follows the click of the button on the same object; show = startShowGroup, applied.
    void OnStart() override;

    // Inverts show and applies it: every object of the group is switched on while show is true.
    void Click();

private:
    void Apply();
    engine::Ref<engine::Button> button_;
    engine::ScopedConnection click_;
};

} // namespace game
