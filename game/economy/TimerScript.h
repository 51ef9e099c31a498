// A stand-alone one-minute countdown that keeps the time left in the store under "time" ("0:42").
#pragma once

#include "engine/core/Engine.h"

#include <string>

namespace game {

class timerScript : public engine::Behaviour {
public:
    static constexpr const char* TimeKey = "time";

    float countdownTime = 60; // state: seconds left (no scene places a TimerScript today)

    // While time is left: counts down by the frame time and stores the time left under TimeKey. Saves
    // the store every frame, also once the countdown has ended.
    void OnUpdate() override;

    // Whole minutes, ':' and two-digit whole seconds of `seconds`, held at 0: 61.5 gives "1:01".
    static std::string TimeText(float seconds);
};

} // namespace game
