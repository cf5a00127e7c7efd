#include <ctime>

#include "clock/shown_time.h"

bool LocalCivilTime(std::int64_t utc, CivilTime* local) {
  const std::time_t time = static_cast<std::time_t>(utc);
  std::tm parts{};
  // Reentrant, and it reads TZ as the C library's zone.
  if (static_cast<std::int64_t>(time) != utc || localtime_r(&time, &parts) == nullptr) {
    return false;
  }
  local->year = std::int64_t{parts.tm_year} + 1900;
  local->month = parts.tm_mon + 1;
  local->day = parts.tm_mday;
  local->hour = parts.tm_hour;
  local->minute = parts.tm_min;
  // A leap second reads as the last second of its minute.
  local->second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  return true;
}
