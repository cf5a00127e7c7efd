// The reason for a failed open of one of the tool's files, where the system's
// own words would mislead.
#ifndef DBUPGRADE_FILES_OPEN_ERROR_POSIX_H_
#define DBUPGRADE_FILES_OPEN_ERROR_POSIX_H_

#include <errno.h>

#include <string>

#include "platform/system_error.h"

// The failure of the open just made of `context`: O_NOFOLLOW answers a
// symbolic link with ELOOP, "too many levels of symbolic links".
inline SystemError OpenError(const std::string& context) {
  if (errno == ELOOP) {
    return SystemErrorInWords(context, ELOOP, DeskText(Msg::kSymbolicLink));
  }
  return LastSystemError(context);
}

#endif  // DBUPGRADE_FILES_OPEN_ERROR_POSIX_H_
