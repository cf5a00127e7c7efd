#include <windows.h>

#include "clock/shown_time.h"

// The system's zone, as Explorer's clock shows it: the C library's own reads
// a TZ variable that Windows does not set and that means nothing to it.
bool LocalCivilTime(std::int64_t utc, CivilTime* local) {
  // FILETIME counts 100 ns from 1601; these times seconds from 1970.
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  constexpr std::int64_t kTicksASecond = 10000000;
  if (utc < -kSecondsFrom1601To1970 || utc > (INT64_MAX / kTicksASecond) - kSecondsFrom1601To1970) {
    return false;
  }
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(utc + kSecondsFrom1601To1970) * kTicksASecond;
  FILETIME file_time;
  file_time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  file_time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc_parts;
  SYSTEMTIME local_parts;
  if (!FileTimeToSystemTime(&file_time, &utc_parts) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc_parts, &local_parts)) {
    return false;
  }
  local->year = local_parts.wYear;
  local->month = local_parts.wMonth;
  local->day = local_parts.wDay;
  local->hour = local_parts.wHour;
  local->minute = local_parts.wMinute;
  local->second = local_parts.wSecond;
  return true;
}
