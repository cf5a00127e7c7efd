// The kernel lock's name on Windows, apart so that the test holder can make
// that mutex with a security descriptor of its own.
#ifndef DBUPGRADE_GUARD_FOLDER_GUARD_WIN32_H_
#define DBUPGRADE_GUARD_FOLDER_GUARD_WIN32_H_

#include <string>

#include "platform/system_error.h"

// "Global\dbupgrade-run-<volume serial>-<file id>" of the current folder.
bool KernelLockName(std::wstring* name, SystemError* why);

#endif  // DBUPGRADE_GUARD_FOLDER_GUARD_WIN32_H_
