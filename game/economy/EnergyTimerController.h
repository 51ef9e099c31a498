// A label showing the time to the next energy point ("4:59"), refreshed once per real second; empty
// while energy is full.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

#include <cstdint>
#include <string>

namespace game {

class EnergyTimerController : public engine::Behaviour {
public:
    // The label on the same object.
    void OnCreate() override;
    // At each new whole second of real time: shows RemainingTime (empty unless above 0), then counts it
    // down by one.
    void OnUpdate() override;

    // Minutes (no leading zero), ':' and two-digit seconds: 300 gives "5:00", 65 "1:05", 9 "0:09".
    static std::string TimeText(int seconds);

private:
    engine::Ref<engine::Text> label_;
    std::int64_t lastSecond_ = -1;
};

} // namespace game
