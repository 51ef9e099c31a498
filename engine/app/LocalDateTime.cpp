/*
 * Converts between calendar fields, a fixed 19-character text and a count of seconds from the
 * start of 1970, with no time zone in the arithmetic. AddSeconds goes through the second count and
 * back, so carries across days, months and years come from DaysFromCivil and CivilFromDays, which
 * must stay exact inverses. Parse checks shape, digits and then IsValid; the arithmetic checks
 * nothing.
 */
#include "engine/app/LocalDateTime.h"

#include <cstdio>
#include <ctime>

namespace engine {
namespace {
constexpr int64_t SecondsPerDay = 86400;

// Days since 1970-01-01 for a proleptic Gregorian date; eras of 400 years make it exact for
// negative years too (after H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from 1 March, so the leap day falls at the end of a year and January and
    // February belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // (153 * n + 2) / 5 is the number of days before month n counted from March: April is 1 and
    // gives 31.
    const int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day number of 1 January 1970 in this count: era 4 gives 584388 and day 135080
    // of the era completes it, so that date returns 0.
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int64_t Year;
    int Month;
    int Day;
};

CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Taking off the leap days before dividing keeps 29 February in its own year: day 1460 becomes
    // 1459, and 1459 / 365 is 3, not 4.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int64_t FloorDiv(int64_t a, int64_t b) {
    // Plain division rounds towards zero; for FloorDiv(-1, 86400) that is 0, and the correction
    // makes it -1, so the second before 1970 reads 23:59:59 on the previous day.
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Reads a run of ASCII digits; std::isdigit would follow the C locale.
std::optional<int> Digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

bool LocalDateTime::IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int LocalDateTime::DaysInMonth(int year, int month) {
    static constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : Lengths[month - 1];
}

bool LocalDateTime::IsValid() const {
    // A month out of range needs no test of its own: DaysInMonth gives 0 for it, which no Day of
    // at least 1 passes.
    return Year >= 0 && Year <= 9999 && Day >= 1 && Day <= DaysInMonth(Year, Month) && Hour >= 0 &&
           Hour <= 23 && Minute >= 0 && Minute <= 59 && Second >= 0 && Second <= 59;
}

std::string LocalDateTime::ToText() const {
    char buffer[96];
    const int length = std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d", Month, Day, Year,
                                     Hour, Minute, Second);
    return std::string(buffer, static_cast<size_t>(length));
}

std::optional<LocalDateTime> LocalDateTime::Parse(std::string_view text) {
    // The length is tested first, so the fixed positions here and in Digits stay inside the text.
    if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto month = Digits(text, 0, 2);
    const auto day = Digits(text, 3, 2);
    const auto year = Digits(text, 6, 4);
    const auto hour = Digits(text, 11, 2);
    const auto minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2);
    if (!month || !day || !year || !hour || !minute || !second) return std::nullopt;
    const LocalDateTime result{*year, *month, *day, *hour, *minute, *second};
    if (!result.IsValid()) return std::nullopt;
    return result;
}

int64_t LocalDateTime::SecondsSinceEpoch() const {
    return DaysFromCivil(Year, Month, Day) * SecondsPerDay + int64_t{Hour} * 3600 + int64_t{Minute} * 60 +
           Second;
}

LocalDateTime LocalDateTime::FromSecondsSinceEpoch(int64_t seconds) {
    const int64_t days = FloorDiv(seconds, SecondsPerDay);
    const int64_t secondOfDay = seconds - days * SecondsPerDay;
    const CivilDate date = CivilFromDays(days);
    return {static_cast<int>(date.Year),
            date.Month,
            date.Day,
            static_cast<int>(secondOfDay / 3600),
            static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60)};
}

LocalDateTime LocalDateTime::AddSeconds(int64_t seconds) const {
    return FromSecondsSinceEpoch(SecondsSinceEpoch() + seconds);
}

LocalDateTime LocalDateTime::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Without a local conversion the count is read as UTC.
    if (localtime_r(&now, &local) == nullptr) return FromSecondsSinceEpoch(now);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec};
}

} // namespace engine
