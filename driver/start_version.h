#ifndef DBUPGRADE_DRIVER_START_VERSION_H_
#define DBUPGRADE_DRIVER_START_VERSION_H_

#include <cstdint>

// Reads the one command-line argument as a decimal start version: leading
// white space, one optional sign directly before the digits, ASCII digits up
// to the first other character. No digit gives 0; values beyond the signed
// 32-bit range saturate at the nearest limit. Never fails.
std::int32_t ParseStartVersion(const char* text);

#endif  // DBUPGRADE_DRIVER_START_VERSION_H_
