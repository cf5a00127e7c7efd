// The run record, dbupgrade.log in the current folder (its format in
// record_format.h): each run's header, every message of the run, and its
// closing line.
#ifndef DBUPGRADE_CLIENT_FOLDER_RUN_RECORD_H_
#define DBUPGRADE_CLIENT_FOLDER_RUN_RECORD_H_

#include <string>

#include "client_folder/record_format.h"
#include "platform/system_error.h"

// Takes the folder's guard for an upgrade run (run_guard.h) and starts its
// record. Once held, drops the oldest whole runs from a long record
// (record_trim.h), writes the header, says on standard error and in the
// record when the last run in it did not finish, and has every message of the
// run copied into it (runner/report.h). When no record can be kept (a record
// this user may not write), says so once and goes on without it. False,
// having said why in one line, when the guard cannot be had.
[[nodiscard]] bool StartRun(int argc, const char* const* argv);

// Takes the folder's guard for --status, as a run takes it but making no file.
// False, with why, when it cannot be had.
[[nodiscard]] bool GuardStatusCheck(SystemError* why);

// Reads what the record says of its last run; opens nothing for writing.
LastRun ReadLastRun();

// `line`, which ends with a line feed, on standard error and in the record.
void SayOnStderrAndInRecord(const std::string& line);

// Gives the record its closing line with `exit_status`, once every message
// is in; nothing when no record is kept.
void CloseRecord(int exit_status);

#endif  // DBUPGRADE_CLIENT_FOLDER_RUN_RECORD_H_
