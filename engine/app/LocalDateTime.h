// A civil date and time on the device's wall clock, with no time zone attached: what the player's
// clock showed, stored as text in one fixed format so saves read the same under every locale.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct LocalDateTime {
    int Year = 1970;
    int Month = 1; // 1..12
    int Day = 1;   // 1..DaysInMonth
    int Hour = 0;  // 0..23
    int Minute = 0;
    int Second = 0; // 0..59; leap seconds are folded into :59

    // Proleptic Gregorian rules (every 4th year, except centuries not divisible by 400).
    static bool IsLeapYear(int year);
    // 0 when month is outside 1..12.
    static int DaysInMonth(int year, int month);

    // A real calendar date and time whose year fits the four-digit text form (0000..9999).
    bool IsValid() const;

    // "MM/dd/yyyy HH:mm:ss", 24-hour, zero-padded, independent of the process locale. Meant for
    // valid values; invalid ones still print but Parse refuses the result.
    std::string ToText() const;
    // Accepts exactly the ToText form of a valid value and nothing else (no padding, no other
    // separators, no out-of-range fields), so Parse(x.ToText()) == x for every valid x.
    static std::optional<LocalDateTime> Parse(std::string_view text);

    // Civil seconds since 01/01/1970 00:00:00. No zone and no daylight saving, so subtracting two
    // values gives the plain wall-clock difference. Fields must be in range (IsValid, any year).
    int64_t SecondsSinceEpoch() const;
    // Inverse of SecondsSinceEpoch; the resulting year must fit an int.
    static LocalDateTime FromSecondsSinceEpoch(int64_t seconds);
    LocalDateTime AddSeconds(int64_t seconds) const;

    // The device clock in its local time zone.
    static LocalDateTime Now();

    // Field order is most significant first, so member-wise order is chronological order.
    friend auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

} // namespace engine
