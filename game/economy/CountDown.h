// A stand-alone countdown for a label: the time left in hours, minutes and seconds, counting down while
// started. It also remembers when the application last quit and logs how long ago that was.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

#include <optional>
#include <string>

namespace game {

class CountDown : public engine::Behaviour {
public:
    static constexpr const char* QuitTimeKey = "sysString"; // seconds since 1970 of the wall clock, decimal

    // No scene places a CountDown today; whoever does sets the texts.
    float FinishTime = 0;                     // content: game seconds left, counted down while started
    engine::Ref<engine::Text> FinishTimeText; // content: the time left
    engine::Ref<engine::Text> GoneText;       // content: shows GoneTime
    float GoneTime = 0;                       // content: seconds, shown as they are
    bool startedProcess = false;              // state: counting down

    // Logs the time since QuitTimeKey was written ("Difference: "), if it was; a difference beyond 64 bits
    // (an extreme stored value) logs the nearest 64-bit value.
    void OnStart() override;
    // Shows both texts, then counts FinishTime down by the frame time while started, stopping at 0.
    void OnUpdate() override;
    // Stores the wall clock under QuitTimeKey.
    void OnApplicationQuit() override;

    void StartCountDown() { startedProcess = true; }

    // The text for `seconds` left: above 3600 "1H 2M 3S" (whole days dropped), between 60 and 3600
    // "2M 3S", between 1 and 60 "3S", below 1 "Completed !". None at exactly 3600, 60 or 1: the label
    // keeps what it shows.
    static std::optional<std::string> FinishText(float seconds);
};

} // namespace game
