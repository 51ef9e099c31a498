/*
 * Checks the conversions of LocalDateTime between calendar fields, text and seconds since 1970.
 * Expected values come from fixed tables and from timegm, which computes the same seconds by
 * separate code. Values are sent through text and seconds and back, so a mistake in one direction
 * shows as a mismatch. All of this ignores time zones; the current time alone depends on one, and
 * its test pins the zone for the whole process while it runs.
 */
#include "engine/app/LocalDateTime.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace engine {
namespace {

// timegm is an independent civil-to-seconds conversion (UTC has no daylight saving).
int64_t Oracle(const LocalDateTime& t) {
    // Zeroed first, so the fields not set below, among them the daylight saving flag, have a known
    // value. The tm structure counts years from 1900 and months from 0, hence the two
    // subtractions: March 2026 becomes 126 and 2.
    std::tm tm{};
    tm.tm_year = t.Year - 1900;
    tm.tm_mon = t.Month - 1;
    tm.tm_mday = t.Day;
    tm.tm_hour = t.Hour;
    tm.tm_min = t.Minute;
    tm.tm_sec = t.Second;
    return static_cast<int64_t>(timegm(&tm));
}

TEST(LocalDateTime, ToTextIsZeroPaddedMonthFirst24Hour) {
    struct Case {
        LocalDateTime Value;
        const char* Text;
    };
    // Year 5 must be padded to four digits, and a default-constructed value is the start of 1970,
    // not a row of zeros.
    const Case cases[] = {
        {{2026, 3, 7, 9, 5, 2}, "03/07/2026 09:05:02"},
        {{1999, 12, 31, 23, 59, 59}, "12/31/1999 23:59:59"},
        {{2024, 2, 29, 13, 0, 0}, "02/29/2024 13:00:00"},
        {{5, 1, 2, 0, 0, 0}, "01/02/0005 00:00:00"},
        {{}, "01/01/1970 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Value.ToText(), c.Text);
}

TEST(LocalDateTime, ParseAcceptsOnlyTheExactFormatOfARealDate) {
    struct Case {
        const char* Text;
        std::optional<LocalDateTime> Expected;
    };
    // February 29 is accepted in 2024 and in 2000, which divides by 400, but not in 2023 or in
    // 1900, which divides by 100 only. The last cases put a sign or a letter where a digit
    // belongs, which a lenient number parser could let through.
    const Case cases[] = {
        {"03/07/2026 09:05:02", LocalDateTime{2026, 3, 7, 9, 5, 2}},
        {"02/29/2024 23:59:59", LocalDateTime{2024, 2, 29, 23, 59, 59}},
        {"02/29/2000 00:00:00", LocalDateTime{2000, 2, 29, 0, 0, 0}},
        {"12/31/9999 23:59:59", LocalDateTime{9999, 12, 31, 23, 59, 59}},
        {"01/01/0000 00:00:00", LocalDateTime{0, 1, 1, 0, 0, 0}},
        {"04/30/2026 12:00:00", LocalDateTime{2026, 4, 30, 12, 0, 0}},
        {"", std::nullopt},
        {"nope", std::nullopt},
        {"13/01/2026 00:00:00", std::nullopt},
        {"00/01/2026 00:00:00", std::nullopt},
        {"01/00/2026 00:00:00", std::nullopt},
        {"01/32/2026 00:00:00", std::nullopt},
        {"04/31/2026 00:00:00", std::nullopt},
        {"02/30/2024 00:00:00", std::nullopt},
        {"02/29/2023 00:00:00", std::nullopt},
        {"02/29/1900 00:00:00", std::nullopt},
        {"01/01/2026 24:00:00", std::nullopt},
        {"01/01/2026 00:60:00", std::nullopt},
        {"01/01/2026 00:00:60", std::nullopt},
        {"03/07/2026 09:05:02 ", std::nullopt},
        {" 03/07/2026 09:05:02", std::nullopt},
        {"03/07/2026 09:05:0", std::nullopt},
        {"3/7/2026 9:05:02", std::nullopt},
        {"03/07/26 09:05:02", std::nullopt},
        {"03-07-2026 09:05:02", std::nullopt},
        {"03/07/2026T09:05:02", std::nullopt},
        {"03/07/2026 09.05.02", std::nullopt},
        {"07.03.2026 09:05:02", std::nullopt},
        {"2026-03-07 09:05:02", std::nullopt},
        {"2026/03/07 09:05:02", std::nullopt},
        {"03/07/2026 9:05:02 AM", std::nullopt},
        {"+3/07/2026 09:05:02", std::nullopt},
        {"03/07/-026 09:05:02", std::nullopt},
        {"03/07/2026 09:05:0x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalDateTime::Parse(c.Text), c.Expected) << '"' << c.Text << '"';
}

TEST(LocalDateTime, ParseRejectsEmbeddedNul) {
    // The length is given because the constructor would otherwise stop at the NUL. With it the
    // text has 19 characters, as many as a valid one, so a length check alone does not refuse it.
    const std::string text("03/07/2026 09:05:0\0", 19);
    EXPECT_EQ(LocalDateTime::Parse(text), std::nullopt);
}

TEST(LocalDateTime, TextAndSecondsRoundTripAcrossLeapDaysAndYearEnds) {
    // Chosen around the leap rules and the sign change at 1970: ordinary years, leap years,
    // century years with and without a leap day, and both ends of the four-digit range.
    const int years[] = {0,    1,    4,    100,  399,  400,  1600, 1899, 1900,
                         1969, 1970, 1999, 2000, 2023, 2024, 2038, 2100, 9999};
    const int times[][3] = {{0, 0, 0}, {23, 59, 59}, {12, 34, 56}};
    int checked = 0;
    for (int year : years) {
        for (int month = 1; month <= 12; ++month) {
            // In February of a common year the last day is 28 as well, so that day is simply
            // checked twice and the total stays the same.
            for (int day : {1, 28, LocalDateTime::DaysInMonth(year, month)}) {
                for (const auto& time : times) {
                    const LocalDateTime value{year, month, day, time[0], time[1], time[2]};
                    ASSERT_TRUE(value.IsValid()) << value.ToText();
                    EXPECT_EQ(LocalDateTime::Parse(value.ToText()), value) << value.ToText();
                    EXPECT_EQ(LocalDateTime::FromSecondsSinceEpoch(value.SecondsSinceEpoch()), value)
                        << value.ToText();
                    EXPECT_EQ(value.SecondsSinceEpoch(), Oracle(value)) << value.ToText();
                    ++checked;
                }
            }
        }
    }
    // 1944 combinations; the count shows that no loop was cut short.
    EXPECT_EQ(checked, 18 * 12 * 3 * 3);
}

TEST(LocalDateTime, DayByDayWalkMatchesTheCalendar) {
    // Steps one day at a time from 1899 to 2101 and compares with timegm for each one, which catches
    // any off-by-one in month or leap handling the spot checks above could miss.
    LocalDateTime day{1899, 12, 25, 6, 30, 15};
    while (day.Year < 2102) {
        const LocalDateTime next = day.AddSeconds(86400);
        ASSERT_TRUE(next.IsValid()) << next.ToText();
        // Besides checking the order, this ends the test if a step fails to move forward, which
        // would otherwise keep the loop running forever.
        ASSERT_GT(next, day);
        ASSERT_EQ(next.SecondsSinceEpoch(), Oracle(next)) << next.ToText();
        ASSERT_EQ(next.Hour * 3600 + next.Minute * 60 + next.Second, 6 * 3600 + 30 * 60 + 15);
        day = next;
    }
}

TEST(LocalDateTime, EpochAnchors) {
    EXPECT_EQ((LocalDateTime{1970, 1, 1, 0, 0, 0}.SecondsSinceEpoch()), 0);
    EXPECT_EQ((LocalDateTime{1969, 12, 31, 23, 59, 59}.SecondsSinceEpoch()), -1);
    // The day after a leap day in a year divisible by 400.
    EXPECT_EQ((LocalDateTime{2000, 3, 1, 0, 0, 0}.SecondsSinceEpoch()), 951868800);
    EXPECT_EQ(LocalDateTime::FromSecondsSinceEpoch(-1), (LocalDateTime{1969, 12, 31, 23, 59, 59}));
    // One day and one second before 1970. The division into days has to round down, to -2 days
    // plus 86399 seconds; rounding towards zero would give -1 day and a negative time.
    EXPECT_EQ(LocalDateTime::FromSecondsSinceEpoch(-86401), (LocalDateTime{1969, 12, 30, 23, 59, 59}));
    EXPECT_EQ(LocalDateTime::FromSecondsSinceEpoch(-62167219200), (LocalDateTime{0, 1, 1, 0, 0, 0}));
}

TEST(LocalDateTime, DifferencesAcrossMonthAndYearEndsArePlainCivilSeconds) {
    struct Case {
        const char* From;
        const char* To;
        int64_t Seconds;
    };
    // February 28 to March 1 is two days in 2024 and 2000 but one in 2023 and 1900. From 01:59 to
    // 03:00 counts as 61 minutes even on a day when some zones skip an hour.
    const Case cases[] = {
        {"12/31/2025 23:59:59", "01/01/2026 00:00:00", 1},
        {"01/31/2026 12:00:00", "02/01/2026 12:00:00", 86400},
        {"02/28/2024 12:00:00", "03/01/2024 12:00:00", 2 * 86400},
        {"02/28/2023 12:00:00", "03/01/2023 12:00:00", 86400},
        {"02/28/1900 00:00:00", "03/01/1900 00:00:00", 86400},
        {"02/28/2000 00:00:00", "03/01/2000 00:00:00", 2 * 86400},
        {"01/01/2024 00:00:00", "01/01/2025 00:00:00", 366 * 86400},
        {"01/01/2025 00:00:00", "01/01/2026 00:00:00", 365 * 86400},
        {"04/30/2026 23:00:00", "05/01/2026 01:00:00", 2 * 3600},
        // Daylight saving days in many zones: civil time ignores the jump.
        {"03/08/2026 01:59:00", "03/08/2026 03:00:00", 61 * 60},
        {"10/25/2026 02:30:00", "10/25/2026 03:30:00", 3600},
        {"01/01/2026 00:00:00", "12/31/2025 00:00:00", -86400},
    };
    for (const Case& c : cases) {
        const auto from = LocalDateTime::Parse(c.From);
        const auto to = LocalDateTime::Parse(c.To);
        // Stops here if a table entry does not parse, since both optionals are dereferenced below.
        ASSERT_TRUE(from && to) << c.From << " / " << c.To;
        // Each pair is checked as a difference and as an addition, the last one with a negative
        // amount.
        EXPECT_EQ(to->SecondsSinceEpoch() - from->SecondsSinceEpoch(), c.Seconds) << c.From << " -> " << c.To;
        EXPECT_EQ(from->AddSeconds(c.Seconds), *to) << c.From << " -> " << c.To;
    }
}

TEST(LocalDateTime, OrderingIsChronological) {
    // Every field except the year is at least as large as in the later value, so the comparison
    // fails unless the year is weighed first.
    const LocalDateTime earlierYearLaterMonth{2025, 12, 31, 23, 59, 59};
    const LocalDateTime laterYear{2026, 1, 1, 0, 0, 0};
    EXPECT_LT(earlierYearLaterMonth, laterYear);
    EXPECT_LT((LocalDateTime{2026, 1, 31, 0, 0, 0}), (LocalDateTime{2026, 2, 1, 0, 0, 0}));
    EXPECT_LT((LocalDateTime{2026, 1, 1, 0, 59, 59}), (LocalDateTime{2026, 1, 1, 1, 0, 0}));
    EXPECT_GT((LocalDateTime{2026, 1, 1, 0, 0, 1}), (LocalDateTime{2026, 1, 1, 0, 0, 0}));
    EXPECT_EQ((LocalDateTime{2026, 1, 1, 0, 0, 0}), (LocalDateTime{2026, 1, 1, 0, 0, 0}));
    EXPECT_NE((LocalDateTime{2026, 1, 1, 0, 0, 0}), (LocalDateTime{2026, 1, 1, 0, 0, 1}));
}

// Puts the process in a fixed zone for one test; POSIX zone strings need no tz database.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; changing the variable alone need not affect later
        // conversions.
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        // Needed here too, or the test's zone could stay in effect for the tests that follow.
        tzset();
    }
    // Two objects restoring the same saved value could undo a zone set in between.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

TEST(LocalDateTime, NowIsTheDeviceClockInItsLocalZone) {
    // POSIX writes the offset as what is added to local time to reach UTC, so a zone ahead of UTC
    // has a minus sign.
    const ScopedTimeZone zone("LST-5:30"); // five and a half hours ahead of UTC
    const int64_t before = std::time(nullptr);
    const LocalDateTime now = LocalDateTime::Now();
    const int64_t after = std::time(nullptr);
    EXPECT_TRUE(now.IsValid()) << now.ToText();
    // Local fields read as if they were UTC are 19800 seconds too large in this zone; with that
    // taken off, the value must lie between the two readings of the system clock.
    const int64_t asUtc = now.SecondsSinceEpoch() - (5 * 3600 + 30 * 60);
    EXPECT_LE(before, asUtc) << now.ToText();
    EXPECT_LE(asUtc, after) << now.ToText();
}

} // namespace
} // namespace engine
