// The run's stop request: one flag for the whole process, set by Ctrl+C or
// Ctrl+Break (Windows), SIGINT, SIGTERM or SIGHUP (Linux), so that the
// statement in progress ends, no further one runs and the databases not yet
// stamped are put back. The system's part in stop_request_posix.cpp and
// stop_request_win32.cpp.
#ifndef DBUPGRADE_CLIENT_FOLDER_STOP_REQUEST_H_
#define DBUPGRADE_CLIENT_FOLDER_STOP_REQUEST_H_

#include "platform/system_error.h"

// Windows only: called when the console window is closed, the user logs off
// or the system shuts down, after the flag is set. The system ends the
// process within seconds, whatever the run does, so this must finish within
// a few: it runs on a thread of the system's own while the run goes on.
// Linux has no such event (a closed terminal is SIGHUP), and never calls it.
using ConsoleEndingCallback = void (*)();

// Installs the handlers, once, before the first statement; the callback may
// be null. On Linux without SA_RESTART, so a blocking call that the signal
// interrupts returns EINTR instead of waiting on. False, with why in
// `*error`, when the system refuses.
[[nodiscard]] bool WatchForStopRequests(ConsoleEndingCallback on_console_ending,
                                        SystemError* error);

// True once a stop has been requested.
bool StopRequested();

#endif  // DBUPGRADE_CLIENT_FOLDER_STOP_REQUEST_H_
