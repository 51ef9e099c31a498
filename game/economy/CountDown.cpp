/*
 * Links one run to the next through a stored quit time and drives two countdown labels. At quit
 * the wall clock is written as decimal seconds, and the next start parses that text and only logs
 * the difference. The countdown is separate: each update draws the labels first, then lowers
 * FinishTime, so a label shows the value left by the previous frame.
 */
#include "game/economy/CountDown.h"

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "game/common/Prefs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace game {

void CountDown::OnStart() {
    if (!Prefs().HasKey(QuitTimeKey)) return;
    const std::string stored = Prefs().GetString(QuitTimeKey);
    std::int64_t then = 0;
    auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), then);
    // Parsing stops at the first character that is no digit, so "12x" yields 12 without an error;
    // the end check rejects it.
    if (error != std::errc() || end != stored.data() + stored.size()) {
        KeepAside(Prefs(), QuitTimeKey, stored); // replaced at the next quit
        engine::Log::Warning("CountDown", "unreadable quit time '" + engine::LogExcerpt(stored) + "'");
        return;
    }
    const std::int64_t now = engine::Application::LocalNow().SecondsSinceEpoch();
    // The stored text may hold any 64-bit value: the difference saturates instead of overflowing.
    std::int64_t difference = 0;
    // On overflow the sign of the stored time tells the direction: subtracting a negative one can
    // only pass the upper end.
    if (__builtin_sub_overflow(now, then, &difference))
        difference =
            then < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    engine::Log::Info("CountDown", "Difference: " + std::to_string(difference) + " s");
}

void CountDown::OnUpdate() {
    if (engine::Text* gone = GoneText.Get()) {
        char text[32];
        auto [end, error] = std::to_chars(text, text + sizeof text, GoneTime);
        gone->SetText(error == std::errc() ? std::string(text, end) : std::string());
    }
    if (engine::Text* finish = FinishTimeText.Get())
        if (std::optional<std::string> text = FinishText(FinishTime)) finish->SetText(*text);
    if (startedProcess) {
        // Clamped at 0, where the flag clears; the next update still draws the final text.
        FinishTime = std::max(FinishTime - engine::Time::DeltaTime(), 0.0f);
        if (FinishTime <= 0) startedProcess = false;
    }
}

void CountDown::OnApplicationQuit() {
    Prefs().SetString(QuitTimeKey, std::to_string(engine::Application::LocalNow().SecondsSinceEpoch()));
}

std::optional<std::string> CountDown::FinishText(float seconds) {
    const auto whole = static_cast<std::int64_t>(std::floor(std::max(seconds, 0.0f)));
    // For 3723 seconds this gives 1, 2 and 3.
    const std::string h = std::to_string(whole / 3600 % 24), m = std::to_string(whole / 60 % 60),
                      s = std::to_string(whole % 60);
    if (seconds > 3600) return h + "H " + m + "M " + s + "S";
    if (seconds > 60 && seconds < 3600) return m + "M " + s + "S";
    if (seconds > 1 && seconds < 60) return s + "S";
    if (seconds < 1) return std::string("Completed !");
    return std::nullopt;
}

} // namespace game
