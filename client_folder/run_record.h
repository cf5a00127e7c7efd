// The run record, dbupgrade.log in the current folder, and the guard that it
// is: one run at a time in a folder, since copies started together would each
// read the old version and insert the steps' rows twice.
//
// A run holds an exclusive lock on the record from before the library is
// loaded until it ends; the system lets go when a holder dies. The record
// holds, for each run, a header line
//   === dbupgrade <version> <bits>-bit, process <pid>, started <YYYY-MM-DD HH:MM:SS>, command line: <argv joined by blanks>
// then every byte the run writes to standard output, with the driver's own
// lines about the run (a run before it cut short, a library that cannot be
// used), then
//   === process <pid> ended with exit status <n>
// after one line feed more only when the bytes before did not end with one.
// On Windows every line feed in it is CR LF, as on the console.
#ifndef DBUPGRADE_CLIENT_FOLDER_RUN_RECORD_H_
#define DBUPGRADE_CLIENT_FOLDER_RUN_RECORD_H_

#include <string>

// Takes the guard for an upgrade run and starts its record. While another
// run holds the record, says on standard error which (from its header) and
// waits. Once held, drops the oldest whole runs from a record past about
// 1 MiB, writes the header, says on standard error and in the record when the
// last run in it did not finish, and has every message of the run copied into
// it (runner/report.h). When no record can be kept (a read-only folder, a
// record this user may not write), says so once and guards with the lock of
// an existing record it can read and the folder's own guard. When no guard
// at all can be had, says why in one line and ends the process with status 1.
void StartRun(int argc, const char* const* argv);

// Takes the guard as a run would, but makes no file and writes nothing: the
// lock on an existing dbupgrade.log (read access is enough), else the
// folder's own guard. Waits, saying so, while another run holds it; when no
// guard can be had, says why in one line and ends the process with status 1.
// For words that look at the record without running.
void TakeGuardWithoutCreating();

// The last run that the record in the current folder holds.
struct LastRun {
  enum State {
    kNone,        // no readable record, or no run in it
    kFinished,    // its closing line is there, with exit_status
    kUnfinished,  // no closing line: killed, cut off, or still running
  } state = kNone;
  long process_id = 0;
  std::string started;  // "YYYY-MM-DD HH:MM:SS", local time
  int exit_status = 0;
};

// Reads what the record says of its last run; opens nothing for writing.
LastRun ReadLastRun();

// `line`, which ends with a line feed, on standard error and in the record.
void SayOnStderrAndInRecord(const std::string& line);

// Ends the run with `status`: standard output is written out, the record
// gets its closing line, the process exits.
[[noreturn]] void EndRun(int status);

#endif  // DBUPGRADE_CLIENT_FOLDER_RUN_RECORD_H_
