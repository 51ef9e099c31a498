// The play screen's desktop controls, on top of its touch controls (which stay): Space fires, the mouse
// wheel moves the zoom slider, Escape (the back key) pauses. Dragging with the left mouse button turns
// the view already, the mouse being finger 0. They act only while the mission is played: the game has
// started, the bullet camera is not running and no outcome is settled.
#pragma once

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/Widgets.h"
#include "game/gameplay/PlayScreenController.h"

namespace game {

class DesktopControls : public engine::Behaviour {
public:
    // Slider value a wheel notch adds (up) or takes away (down).
    static constexpr float ZoomPerNotch = 0.5f;

    engine::Ref<PlayScreenController> PlayScreen; // start: the one on this object, else the one so tagged
    engine::Ref<engine::Slider> ZoomSlider;       // empty: the play screen's

    // What this frame's input asks of a play screen in that state.
    struct Request {
        bool Fire = false;     // Space went down
        bool Pause = false;    // the back key went down
        float ZoomNotches = 0; // wheel notches, up for more zoom
    };
    static Request Read(const engine::InputState& input, bool gameStarted, bool bulletCamActive,
                        PlayScreenController::Outcome settled);

    void OnStart() override;
    void OnUpdate() override;

protected:
    // The play screen's own operations: AttemptShoot and PauseMenu.
    virtual void Fire();
    virtual void Pause();
};

} // namespace game
