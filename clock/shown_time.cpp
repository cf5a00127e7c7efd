#include "clock/shown_time.h"

#include "platform/bounded_format.h"

namespace {

constexpr std::int64_t kSecondsADay = 86400;

// Days from 1970-01-01 to the given date, the inverse of the date of a count
// of days in UtcCivilTime.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

CivilTime UtcCivilTime(std::int64_t utc) {
  std::int64_t days = (utc >= 0 ? utc : utc - (kSecondsADay - 1)) / kSecondsADay;
  const std::int64_t of_day = utc - days * kSecondsADay;
  CivilTime time;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
  const std::int64_t day_of_year =
      of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  time.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  time.month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  time.year = year_of_era + era * 400 + (time.month <= 2 ? 1 : 0);
  time.hour = static_cast<int>(of_day / 3600);
  time.minute = static_cast<int>(of_day / 60 % 60);
  time.second = static_cast<int>(of_day % 60);
  return time;
}

std::int64_t SecondsOf(const CivilTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * kSecondsADay +
         std::int64_t{time.hour} * 3600 + std::int64_t{time.minute} * 60 + time.second;
}

std::string TimeWithOffsetText(const CivilTime& local, std::int64_t offset) {
  const char sign = offset < 0 ? '-' : '+';
  const std::int64_t away = offset < 0 ? -offset : offset;
  char text[96];
  if (!FormatWhole(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d %c%02lld:%02lld",
                   static_cast<long long>(local.year), local.month, local.day, local.hour,
                   local.minute, local.second, sign, static_cast<long long>(away / 3600),
                   static_cast<long long>(away / 60 % 60))) {
    return "";
  }
  std::string shown = text;
  // Zones kept from before standard time (local mean time) are off by seconds.
  if (away % 60 != 0 &&
      FormatWhole(text, sizeof text, ":%02lld", static_cast<long long>(away % 60))) {
    shown += text;
  }
  return shown;
}

std::string LocalTimeText(std::int64_t utc) {
  CivilTime local;
  if (!LocalCivilTime(utc, &local)) {
    return "";
  }
  return TimeWithOffsetText(local, SecondsOf(local) - utc);
}

std::string UtcStampText(std::int64_t utc) {
  const CivilTime time = UtcCivilTime(utc);
  char text[64];
  if (!FormatWhole(text, sizeof text, "%04lld%02d%02dT%02d%02d%02dZ",
                   static_cast<long long>(time.year), time.month, time.day, time.hour, time.minute,
                   time.second)) {
    return "";
  }
  return text;
}
