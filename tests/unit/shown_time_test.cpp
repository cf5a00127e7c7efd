// Times as a person reads them: the calendar on the UTC clock, the local
// time with its offset, and the UTC stamp of a copy folder's name.
#include "clock/shown_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Checks three ways of writing a time given in seconds since 1970. The calendar cases go from
// seconds to fields and back, the offset cases give a local time and its offset by hand, and
// neither depends on the system's zone. The local text does depend on it, so that test parses what
// is shown and works back to UTC instead of expecting a fixed string.
struct CalendarCase {
  std::int64_t utc;
  CivilTime time;
};

class UtcCalendarTest : public testing::TestWithParam<CalendarCase> {};

TEST_P(UtcCalendarTest, GivesTheDateAndTimeAndBack) {
  const CivilTime time = UtcCivilTime(GetParam().utc);
  const CivilTime& expected = GetParam().time;
  EXPECT_EQ(time.year, expected.year);
  EXPECT_EQ(time.month, expected.month);
  EXPECT_EQ(time.day, expected.day);
  EXPECT_EQ(time.hour, expected.hour);
  EXPECT_EQ(time.minute, expected.minute);
  EXPECT_EQ(time.second, expected.second);
  // Starts from the expected fields, not from the ones just computed, so a mistake in one
  // direction cannot cancel the same mistake in the other.
  EXPECT_EQ(SecondsOf(expected), GetParam().utc);
}

// The edges: a second before 1970, where division must round down to reach 23:59:59 of the day
// before; leap days, one in 2000, a century year that has one; and one second past what 32 signed
// bits hold.
INSTANTIATE_TEST_SUITE_P(Times, UtcCalendarTest,
                         testing::Values(CalendarCase{0, {1970, 1, 1, 0, 0, 0}},
                                         CalendarCase{-1, {1969, 12, 31, 23, 59, 59}},
                                         CalendarCase{951868799, {2000, 2, 29, 23, 59, 59}},
                                         CalendarCase{1709164800, {2024, 2, 29, 0, 0, 0}},
                                         CalendarCase{1797591600, {2026, 12, 18, 11, 0, 0}},
                                         CalendarCase{2147483648, {2038, 1, 19, 3, 14, 8}}));

struct OffsetCase {
  CivilTime local;
  std::int64_t offset;
  const char* shown;
};

class TimeWithOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(TimeWithOffsetTest, ShowsTheLocalTimeAndHowFarItIsFromUtc) {
  EXPECT_EQ(TimeWithOffsetText(GetParam().local, GetParam().offset), GetParam().shown);
}

// The sign stands for the whole offset: -12600 is 3 hours 30 minutes behind, shown as -03:30, and
// -343 keeps its minus though its hours are zero. Seconds appear only when the offset has some, as
// 343 = 5 * 60 + 43.
INSTANTIATE_TEST_SUITE_P(
    Zones, TimeWithOffsetTest,
    testing::Values(OffsetCase{{2026, 12, 18, 19, 0, 0}, 28800, "2026-12-18 19:00:00 +08:00"},
                    OffsetCase{{2026, 12, 18, 6, 0, 0}, -18000, "2026-12-18 06:00:00 -05:00"},
                    OffsetCase{{2026, 12, 18, 11, 0, 0}, 0, "2026-12-18 11:00:00 +00:00"},
                    OffsetCase{{2026, 12, 18, 16, 30, 0}, 19800, "2026-12-18 16:30:00 +05:30"},
                    OffsetCase{{2026, 12, 18, 7, 30, 0}, -12600, "2026-12-18 07:30:00 -03:30"},
                    OffsetCase{{2026, 12, 18, 16, 45, 0}, 20700, "2026-12-18 16:45:00 +05:45"},
                    OffsetCase{{2027, 1, 1, 0, 0, 5}, 50400, "2027-01-01 00:00:05 +14:00"},
                    OffsetCase{{1900, 1, 1, 0, 5, 43}, 343, "1900-01-01 00:05:43 +00:05:43"},
                    OffsetCase{{1900, 1, 1, 23, 54, 17}, -343, "1900-01-01 23:54:17 -00:05:43"}));

// Whatever the zone the system is in, the offset shown takes the local time
// shown back to the time it stands for.
TEST(LocalTimeText, ShowsAnOffsetThatLeadsBackToUtc) {
  // December and July, so that a zone with summer time shows both its offsets; 20:00 UTC, already
  // the next day far enough east; and 1970's first second, still 1969 west of UTC.
  for (const std::int64_t utc : {std::int64_t{1797591600}, std::int64_t{1782907200},
                                 std::int64_t{1797624000}, std::int64_t{0}}) {
    const std::string shown = LocalTimeText(utc);
    // The fixed positions read below hold only for this length: 19 characters of date and time, a
    // space, then a sign with hours and minutes.
    ASSERT_EQ(shown.size(), 26u) << shown;
    CivilTime local;
    local.year = std::stoll(shown.substr(0, 4));
    local.month = std::stoi(shown.substr(5, 2));
    local.day = std::stoi(shown.substr(8, 2));
    local.hour = std::stoi(shown.substr(11, 2));
    local.minute = std::stoi(shown.substr(14, 2));
    local.second = std::stoi(shown.substr(17, 2));
    const std::int64_t away =
        std::stoll(shown.substr(21, 2)) * 3600 + std::stoll(shown.substr(24, 2)) * 60;
    // UTC is local time less the offset: 19:00 at +08:00 gives 11:00. The sign is read apart from
    // the digits, so it also counts for an offset under an hour.
    EXPECT_EQ(SecondsOf(local) - (shown[20] == '-' ? -away : away), utc) << shown;
  }
}

TEST(UtcStampText, IsTheUtcTimeMarkedZ) {
  EXPECT_EQ(UtcStampText(1797591600), "20261218T110000Z");
  EXPECT_EQ(UtcStampText(0), "19700101T000000Z");
  EXPECT_EQ(UtcStampText(2147483648), "20380119T031408Z");
}

}  // namespace
