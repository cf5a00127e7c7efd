// An open file or folder of the system, as the platform layers hand it out.
#ifndef DBUPGRADE_FILES_SYSTEM_HANDLE_H_
#define DBUPGRADE_FILES_SYSTEM_HANDLE_H_

#include <cstdint>

// A descriptor, or a HANDLE.
using SystemHandle = std::intptr_t;
constexpr SystemHandle kNoHandle = -1;

#endif  // DBUPGRADE_FILES_SYSTEM_HANDLE_H_
