// The end of a run, which the driver gives its exit status, and the result
// that a run and --restore leave for a desk-management script.
#ifndef DBUPGRADE_RUN_RUN_END_H_
#define DBUPGRADE_RUN_RUN_END_H_

#include <string>

#include "platform/system_error.h"
#include "result/result_line.h"

// Ends the run with `status` for `reason`: standard output is written out,
// the record gets the result line and its closing line and the state its
// end, the result file dbupgrade-data/result is replaced by the line, the
// folder's guard is let go, the window of a double click waits for a key
// (StayForTheDesk), and the process exits. A start whose state was never
// kept writes no result.
[[noreturn]] void EndRun(int status, EndReason reason);

// Ends with `status` a start that keeps no record: one refused before its
// record began, or --status. Standard output is written out, the guard let
// go and the window of a double click waits for a key, as at EndRun. No
// result file is written: without the guard, or in a folder that is not the
// client's, it is not this start's to write.
[[noreturn]] void EndWithoutRecord(int status);

// The status of a run refused for `why`, nothing changed: kExitRefused while
// a file is held for a moment (IsHeldForAMoment), which a later run need not
// meet; kExitNeedsAPerson for any other failure, which it would meet again.
int PickRefusalStatus(const SystemError& why);

// The reason word of a run refused or ended for `why`: in-use while a file
// is held for a moment, else what the system's number tells (no room, no
// access, read-only, a link); `otherwise` when it tells nothing.
EndReason PickRefusalReason(const SystemError& why, EndReason otherwise);

// Has `describe` say, in each result of this run, what became of its
// databases and copies (whole_run.h); without it they are untouched.
void DescribeDatabasesWith(void (*describe)(ResultFacts* facts));

// Removes the result that a run before left, under the guard and before
// this run's first write: a script that then finds none, or one naming
// another run, goes by the exit status.
void ForgetLastResult();

// When the tool was started by a double click in Explorer, in a console
// window of its own that closes as the tool ends, says `prompt` on standard
// error and waits for a key, giving up after five minutes; nothing otherwise.
// `started_from_explorer` is the decision, made while the guard is held.
void StayForTheDesk(bool started_from_explorer, const std::string& prompt);

#endif  // DBUPGRADE_RUN_RUN_END_H_
