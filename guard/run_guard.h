// The folder's guard (folder_guard.h) as a run and --status take it: while
// another copy holds one of its locks, each says so once on standard error,
// naming the holder when the folder tells it, and waits.
#ifndef DBUPGRADE_GUARD_RUN_GUARD_H_
#define DBUPGRADE_GUARD_RUN_GUARD_H_

#include <ctime>
#include <optional>
#include <string>

#include "guard/folder_guard.h"
#include "messages/desk_text.h"
#include "platform/system_error.h"

// The run that the folder says holds the guard.
struct GuardHolder {
  long process_id = 0;
  std::time_t start_time = 0;
  std::string started;  // "YYYY-MM-DD HH:MM:SS", local time
};

// The waiting line, with its line feed; the holder named when known.
DeskText WaitingLine(const std::optional<GuardHolder>& holder);

// Takes the locks of the guard in their order for `use`, waiting while
// another copy holds either. `last_holder`, asked once a lock is found held,
// gives the run that the folder names, if any; it is named only when the
// system confirms that it holds the lock, and a program other than this tool
// that holds the folder's own lock is named instead. kTaken once both are
// held; otherwise, with why, the copy must not start: kBusy when a wait
// ended without its lock, kFailed when a lock cannot be had.
[[nodiscard]] GuardLock TakeRunGuard(LockFileUse use, std::optional<GuardHolder> (*last_holder)(),
                                     SystemError* why);

// The line of a copy that cannot take the guard, with its line feed.
DeskText NoGuardLine(const SystemError& why);

#endif  // DBUPGRADE_GUARD_RUN_GUARD_H_
