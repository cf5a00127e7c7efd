// The end of a run, which the driver gives its exit status.
#ifndef DBUPGRADE_RUN_RUN_END_H_
#define DBUPGRADE_RUN_RUN_END_H_

#include <string>

#include "platform/system_error.h"

// Ends the run with `status`: standard output is written out, the record
// gets its closing line and the state its end, the folder's guard is let
// go, the window of a double click waits for a key (StayForTheDesk), and
// the process exits.
[[noreturn]] void EndRun(int status);

// Ends with `status` a start that keeps no record: one refused before its
// record began, or --status. Standard output is written out, the guard let
// go and the window of a double click waits for a key, as at EndRun.
[[noreturn]] void EndWithoutRecord(int status);

// The status of a run refused for `why`, nothing changed: kExitRefused while
// a file is held for a moment (IsHeldForAMoment), which a later run need not
// meet; kExitNeedsAPerson for any other failure, which it would meet again.
int PickRefusalStatus(const SystemError& why);

// When the tool was started by a double click in Explorer, in a console
// window of its own that closes as the tool ends, says `prompt` on standard
// error and waits for a key, giving up after five minutes; nothing otherwise.
// `started_from_explorer` is the decision, made while the guard is held.
void StayForTheDesk(bool started_from_explorer, const std::string& prompt);

#endif  // DBUPGRADE_RUN_RUN_END_H_
