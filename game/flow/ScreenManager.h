// Which sub-screen is shown, kept on the services object so that a screen finds it after a scene load.
#pragma once

#include "engine/core/Engine.h"
#include "game/common/Enums.h"

namespace game {

// The weapons screen sets and reads it; the top bar's back chain reads it.
class ScreenManager : public engine::Behaviour {
public:
    Enums::Screen ActiveScreen = Enums::Screen::Splash; // set by the screens as they show a sub-screen
    void OnStart() override { ActiveScreen = Enums::Screen::Splash; }
};

} // namespace game
