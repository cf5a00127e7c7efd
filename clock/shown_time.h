// Times as a person reads them: the local time with its offset from UTC, one
// form for the record and every line of the tool, and the UTC stamp that
// names a run's copy folder. Times count seconds from 1970 in 64 bits, past
// 2038 also where std::time_t has 32. The system's zone is read in
// local_clock_posix.cpp and local_clock_win32.cpp; the rest is pure.
#ifndef DBUPGRADE_CLOCK_SHOWN_TIME_H_
#define DBUPGRADE_CLOCK_SHOWN_TIME_H_

#include <cstdint>
#include <string>

// A date and a time of day on some clock, in the proleptic Gregorian calendar.
struct CivilTime {
  std::int64_t year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The date and time of `utc` on the UTC clock, without the C library's
// shared state.
CivilTime UtcCivilTime(std::int64_t utc);

// The seconds from 1970 at which the UTC clock shows `time`.
std::int64_t SecondsOf(const CivilTime& time);

// The local date and time of `utc` by the system's zone; false when the
// system cannot tell it.
bool LocalCivilTime(std::int64_t utc, CivilTime* local);

// "YYYY-MM-DD HH:MM:SS +HH:MM": `local`, read on a clock `offset` seconds
// ahead of UTC (behind when negative); the offset's seconds follow as ":SS"
// when it is not whole minutes. Empty when the text cannot be formed.
std::string TimeWithOffsetText(const CivilTime& local, std::int64_t offset);

// TimeWithOffsetText of `utc` by the system's zone; empty when the system
// cannot tell it.
std::string LocalTimeText(std::int64_t utc);

// "YYYYMMDDTHHMMSSZ", `utc` on the UTC clock, as a copy folder's name holds
// it; empty when the text cannot be formed.
std::string UtcStampText(std::int64_t utc);

#endif  // DBUPGRADE_CLOCK_SHOWN_TIME_H_
