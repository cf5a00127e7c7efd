// The run's stop request: one flag for the whole process, set by Ctrl+C or
// Ctrl+Break (Windows), SIGINT, SIGTERM or SIGHUP (Linux), or by the run once
// it finds that it lost the folder's guard, so that the statement in progress
// ends, no further one runs and the databases not yet stamped are put back;
// and on Windows the console's end, which leaves no time for a put-back. The
// system's part in stop_request_posix.cpp and stop_request_win32.cpp.
#ifndef DBUPGRADE_STOP_STOP_REQUEST_H_
#define DBUPGRADE_STOP_STOP_REQUEST_H_

#include "messages/desk_text.h"
#include "platform/system_error.h"

// What ends the process on Windows within seconds, whatever the run does.
enum class ConsoleEnding {
  kClosed,    // the console window closed
  kLogoff,    // the user logs off
  kShutdown,  // the system shuts down
};

// Windows only: called on the system's own thread when the console ends,
// while the run goes on; it must return within a few seconds, with the exit
// status that the process then ends with, at once. Linux has no such event
// (a closed terminal is SIGHUP), and never calls it.
using ConsoleEndingCallback = int (*)(ConsoleEnding ending);

// Installs the handlers before the first statement, or once they are
// installed sets the callback alone; the callback may be null, and the
// console's end then sets the flag as Ctrl+C does. On
// Linux without SA_RESTART, so a blocking call that the signal interrupts
// returns EINTR instead of waiting on. False, with why in `*error`, when the
// system refuses.
[[nodiscard]] bool WatchForStopRequests(ConsoleEndingCallback on_console_ending,
                                        SystemError* error);

// True once a stop has been requested.
bool StopRequested();

// What asked for the stop first, for the line that says it.
enum class StopCause {
  kNone,
  kCtrlC,          // Ctrl+C, or SIGINT
  kCtrlBreak,      // Windows
  kTerminate,      // SIGTERM
  kHangUp,         // SIGHUP: the terminal closed
  kConsoleEnding,  // Windows, with no callback
  kRun,            // RequestStop
};
StopCause StopRequestCause();

// The words that name `cause`, a stop from outside the run, in the lines that
// say what stopped it.
DeskText StopCauseWords(StopCause cause);

// Requests the stop from the run itself, as Ctrl+C would: the run has found
// that it may no longer write.
void RequestStop();

#endif  // DBUPGRADE_STOP_STOP_REQUEST_H_
