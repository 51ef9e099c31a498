#include "game/economy/TimerScript.h"

#include "game/common/Prefs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace game {

void timerScript::OnUpdate() {
    if (countdownTime > 0) {
        countdownTime -= engine::Time::DeltaTime();
        Prefs().SetString(TimeKey, TimeText(countdownTime));
    }
    Prefs().Save();
}

std::string timerScript::TimeText(float seconds) {
    // The last frame usually steps past 0; the stored text stops at "0:00" rather than "-1:59".
    const float t = std::max(seconds, 0.0f);
    const float minutes = std::floor(t / 60);
    const float rest = std::floor(t - 60 * minutes);
    char text[32];
    std::snprintf(text, sizeof text, "%.0f:%02.0f", minutes, rest);
    return text;
}

} // namespace game
