// The exit popup: Yes takes one step back along the scene chain (play scene → mission screen → weapons
// screen → main menu) or, on the main menu, quits; No and the back key hide the popup.
#pragma once

#include "engine/core/Engine.h"

#include <cstdint>

namespace game {

class PayExit : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Exitfalse; // content: the popup object it hides

    // The scene Yes goes to from scene `current` (numbers of the build list): 5 → 4, 4 → 3, 3 → 2;
    // QuitGame from 2; NoStep from any other scene.
    static constexpr int QuitGame = -1;
    static constexpr int NoStep = -2;
    static int BackStepFrom(int current);

    // Shows Exitfalse. A back-key release in the frame that shows it is the one that asked for it, so
    // it does not hide it again.
    void Show();
    // Hides Exitfalse when the back key was released in this frame.
    void OnUpdate() override;

    // The back step, or quitting, by the number of the scene current at the press; the time scale goes
    // back to 1 with each step.
    void YesClick();
    // Hides Exitfalse.
    void NoClick();

private:
    std::uint64_t shownInFrame_ = ~std::uint64_t{0};
};

} // namespace game
