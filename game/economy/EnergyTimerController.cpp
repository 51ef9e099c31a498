/*
 * Shows the seconds left once per whole second of real time, taking the value from the energy
 * manager so that labels sharing a second agree.
 */
#include "game/economy/EnergyTimerController.h"

#include "game/economy/EnergyManager.h"

#include <cmath>
#include <cstdio>

namespace game {

void EnergyTimerController::OnCreate() {
    label_ = Object()->GetComponent<engine::Text>();
}

void EnergyTimerController::OnUpdate() {
    const auto s = static_cast<std::int64_t>(std::floor(engine::Time::RealTime()));
    // Starting at -1, lastSecond_ lets the first frame through; later frames in the same second
    // change nothing.
    if (s == lastSecond_) return;
    lastSecond_ = s;
    int shown;
    if (EnergyManager* manager = EnergyManager::Instance.Get()) {
        shown = manager->CountDownSecond(s);
    } else {
        shown = EnergyManager::RemainingTime--;
    }
    if (engine::Text* label = label_.Get()) label->SetText(shown > 0 ? TimeText(shown) : std::string());
}

std::string EnergyTimerController::TimeText(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

} // namespace game
