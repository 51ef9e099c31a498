// The launch sequence: the loading screen with its bar, spinner and rate button, the splash scene, and
// the services object that carries the game-wide managers across every scene.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/common/Enums.h"
#include "game/flow/ScreenManager.h"
#include "game/flow/Tags.h"

#include <memory>

namespace game {

// The loading screen: fills the bar over `duration` seconds while "SplashScreen" loads in the background
// with its activation held back, then shows it.
class Loading1 : public engine::Behaviour {
public:
    engine::Ref<engine::Text> fillPercent; // content: the whole percentage, e.g. "42%"
    float delayStart = 0.5f;               // content: seconds before the bar starts filling
    float delay = 0.5f;                    // content: seconds after the bar is full, before the splash
    float duration = 2.5f;                 // content: seconds the bar takes to fill
    engine::Ref<engine::Image> image;      // content: the bar; its fill amount runs from 0 to 1
    std::shared_ptr<engine::AsyncOperation> async; // start: the background load of "SplashScreen"

    void OnStart() override;
    // Opens the store's details page of the running application.
    void RateClick();
    // The address RateClick opens.
    static std::string RateAddress();

    engine::Routine StartLight();
};

// The spinner of the loading screen: turns its object by -5 degrees about its own z axis every frame
// (a fixed step per frame, not per second).
class LoadRotat : public engine::Behaviour {
public:
    void OnUpdate() override;
};

// "SplashScreen": goes on to "MainMenu" at once.
class SplashController : public engine::Behaviour {
public:
    void OnStart() override;
};

// On the services object: keeps it through every scene load and sets the target frame rate.
class MainScriptsController : public engine::Behaviour {
public:
    void OnStart() override;
};

} // namespace game
