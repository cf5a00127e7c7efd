#ifndef DBUPGRADE_DRIVER_START_VERSION_H_
#define DBUPGRADE_DRIVER_START_VERSION_H_

#include <cstdint>
#include <optional>

// Reads the one command-line argument as a decimal start version: leading
// white space, one optional sign directly before the digits, ASCII digits up
// to the first other character. Values beyond the signed 32-bit range
// saturate at the nearest limit. None when the rule reads no digit there (or
// `text` is null): such an argument is no start version.
std::optional<std::int32_t> ParseStartVersion(const char* text);

#endif  // DBUPGRADE_DRIVER_START_VERSION_H_
