// A run's life in the client's folder: the guard, the run's state in the
// tool's own folder (run_state.h), and the run record, dbupgrade.log in the
// current folder (its format in record_format.h): each run's header, every
// message of the run, and its closing line. One run a process, owned here.
#ifndef DBUPGRADE_RUN_RUN_RECORD_H_
#define DBUPGRADE_RUN_RUN_RECORD_H_

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "messages/desk_text.h"
#include "platform/system_error.h"
#include "record/record_format.h"
#include "run_state/state_format.h"

// Takes the folder's guard for an upgrade run (run_guard.h), waiting at most
// `guard_patience` and only until a stop is requested (for which it installs
// the handlers, stop_request.h), writes the run's first state (phase
// kStarted) and starts its record. Once held, drops the
// oldest whole runs from a long record (run_log.h), writes the header
// (the tool, the process, the command line, the computer, the user and the
// folder), and has every message of the run copied into it (runner/report.h). When no
// record can be kept (a record this user may not write), says so once and
// goes on without it. `*last_run` is the state the run before left, when
// there is one that can be read (said once when it cannot). kExitDone once
// started; when the guard or the state cannot be had, having said why in one
// line with nothing written, the status to end with: kExitRefused when the
// wait for the guard ran out or was stopped, else PickRefusalStatus's.
[[nodiscard]] int StartRun(int argc, const char* const* argv,
                           std::chrono::milliseconds guard_patience,
                           std::optional<RunState>* last_run);

// When this run started, once under the guard: seconds from 1970, as its
// state holds them.
std::int64_t RunStartTime();

// Writes the run's state again at `phase`; a state that cannot be written
// is said once, and the run goes on.
void NoteRunPhase(RunPhase phase);

// Writes the run's state again with its copy folder, its databases and the
// copy folders kept (state_format.h), synced when `sync`; a state that
// cannot be written is said once, and the run goes on.
void NoteDatabases(const std::string& copy_folder, const std::vector<DatabaseState>& databases,
                   const std::vector<std::string>& kept_copies, bool sync);

// The same, synced, for `databases` that the run of `last` left in its copy
// folder and this run keeps for the next: they stay named by that run.
void NoteLeftDatabases(const RunState& last, const std::vector<DatabaseState>& databases,
                       const std::vector<std::string>& kept_copies);

// Takes the folder's guard for --status, as a run takes it but making no file.
// False, with why, when it cannot be had or was held past `patience`.
[[nodiscard]] bool GuardStatusCheck(std::chrono::milliseconds patience, SystemError* why);

// `line`, which ends with a line feed, on standard error and in the record.
void SayOnStderrAndInRecord(const std::string& line);
// The same in the desk's language: on standard error in its screen's
// character set, in the record in GBK, as the report's bytes beside it.
void SayOnStderrAndInRecord(const DeskText& line);

// The current folder's full path, as a line names it; words that say so
// when the system cannot tell it.
DeskText CurrentFolderText();

// Names in the record the library's file that the run loaded, or opened and
// could not load (dblib/library_loader.h): its path, size, file version and
// SHA-256, read through the file that the loader opened. Nothing when it
// opened none.
void NoteLibraryInRecord();

// Keeps `failed` for the record's end, where each statement that failed
// gets a line of its own, in the order they ran.
void NoteFailedStatement(const FailedStatement& failed);

// Gives the record, once every message is in, a line for each failed
// statement (record_format.h), then `result_line` (result/result_line.h) on
// a line of its own after "=== ", then its closing line with `exit_status`,
// the time and how long the run took; and the state its end.
void FinishRun(int exit_status, const std::string& result_line);

// When this run started and its process, once StartRun kept its state.
struct RunStart {
  std::time_t time = 0;
  long process_id = 0;
};
std::optional<RunStart> StartOfThisRun();

#endif  // DBUPGRADE_RUN_RUN_RECORD_H_
