// The folder's guard (folder_guard.h) as a run and --status take it: while
// another copy holds one of its locks, each says so once on standard error,
// naming the holder when the folder tells it, and waits, for a while at most
// and only until a stop is requested (stop_request.h).
#ifndef DBUPGRADE_GUARD_RUN_GUARD_H_
#define DBUPGRADE_GUARD_RUN_GUARD_H_

#include <chrono>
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
  std::string started;  // "YYYY-MM-DD HH:MM:SS +HH:MM", local time with its offset
};

// How long the tool waits for another run to let go of the guard: a desk
// script that starts it is told to try again later rather than hang.
inline constexpr std::chrono::minutes kGuardPatience{10};

// The waiting line, with its line feed; the holder named when known.
DeskText WaitingLine(const std::optional<GuardHolder>& holder);

enum class GuardTaken {
  kTaken,
  kFailed,        // a lock cannot be had, with why
  kHeldTooLong,   // still held once the patience ran out
  kStopRequested  // a stop was requested while it waited
};

// Takes the locks of the guard in their order for `use`, waiting at most
// `patience` in all while another copy holds either. `last_holder`, asked
// once a lock is found held, gives the run that the folder names, if any; it
// is named only when the system confirms that it holds the lock, and a
// program other than this tool that holds the folder's own lock is named
// instead. Anything but kTaken: the copy must not start.
[[nodiscard]] GuardTaken TakeRunGuard(LockFileUse use, std::optional<GuardHolder> (*last_holder)(),
                                      std::chrono::milliseconds patience, SystemError* why);

// What a copy that waited kGuardPatience without the guard says of its
// holder: no line of its own.
DeskText GuardHeldTooLong();

// The line of a copy that cannot take the guard, with its line feed.
DeskText NoGuardLine(const SystemError& why);

#endif  // DBUPGRADE_GUARD_RUN_GUARD_H_
