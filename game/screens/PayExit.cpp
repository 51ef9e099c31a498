#include "game/screens/PayExit.h"

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

#include <string>

namespace game {

using namespace engine;

int PayExit::BackStepFrom(int current) {
    switch (current) {
    case 5:
        return 4;
    case 4:
        return 3;
    case 3:
        return 2;
    case 2:
        return QuitGame;
    default:
        return NoStep;
    }
}

void PayExit::Show() {
    if (GameObject* popup = Exitfalse.Get()) {
        popup->SetActive(true);
        shownInFrame_ = Time::FrameCount();
    }
}

void PayExit::OnUpdate() {
    if (!Input().GetKeyUp(Key::Back) || shownInFrame_ == Time::FrameCount()) return;
    NoClick();
}

void PayExit::YesClick() {
    // The scene current at the press: a load this press asks for happens at the end of the frame step.
    const int step = BackStepFrom(Scenes::ActiveNumber());
    if (step == NoStep) return;
    if (step == QuitGame) {
        Log::Info("PayExit", "exit popup: quitting");
        Application::Quit();
        return;
    }
    Scenes::Load(step);
    Time::SetScale(1);
}

void PayExit::NoClick() {
    if (GameObject* popup = Exitfalse.Get()) popup->SetActive(false);
}

} // namespace game
