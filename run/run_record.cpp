#include "run/run_record.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "clock/shown_time.h"
#include "dblib/library_loader.h"
#include "guard/folder_guard.h"
#include "guard/run_guard.h"
#include "messages/desk.h"
#include "messages/say_on_stderr.h"
#include "record/desk_facts.h"
#include "record/record_format.h"
#include "record/run_log.h"
#include "run/exit_status.h"
#include "run/last_run.h"
#include "run/run_end.h"
#include "run_state/run_state.h"
#include "runner/report.h"
#include "stop/stop_request.h"

namespace {

// `state` carries over databases that the run of `last` holds: they stay
// named by the run that left them.
void NameTheRunThatLeftThem(const RunState& last, RunState* state) {
  const bool carried = !last.left_by_started.empty();
  state->left_by_process = carried ? last.left_by_process : last.process_id;
  state->left_by_started = carried ? last.left_by_started : last.started;
}

// A name or a path that the system told, in the record's GBK; why it could
// not tell is the tool's own words, or the system's as they came.
SystemAnswer InRecordsCharset(SystemAnswer told) {
  if (told.known) {
    told.text = PathInRecord(told.text);
  }
  return told;
}

// This run's state, once it is kept.
RunState g_state;
bool g_state_kept = false;
bool g_state_failure_said = false;
// When the run started, for how long it took.
std::chrono::steady_clock::time_point g_started;
// The statements that failed, in the order they ran.
std::vector<FailedStatement> g_failed;

// The run that the state names, as the guard's holder.
std::optional<GuardHolder> HolderInState() {
  RunState state;
  SystemError why;
  if (ReadRunState(&state, &why) != StateRead::kRead) {
    return std::nullopt;
  }
  return GuardHolder{state.process_id, state.start_time, ShownStart(state)};
}

// A state that names no copy decides no put-back: a power failure that takes
// it loses words only, so it is not synced.
bool NamesACopy(const RunState& state) {
  for (const DatabaseState& database : state.databases) {
    if (database.copied) {
      return true;
    }
  }
  return false;
}

void WriteState(bool sync) {
  SystemError why;
  if (!WriteRunState(g_state, sync && NamesACopy(g_state), &why) && !g_state_failure_said) {
    g_state_failure_said = true;
    SayOnStderr(DeskText(Msg::kStateNotWritten, {{"why", DescribeText(why)}}));
  }
}

// Writes this run's first state, before anything else is written, having
// read the one the run before left, whose boundaries in the record it keeps
// until its own header is in. False, having said why (in `*why`), when the
// tool's folder or the state cannot be had.
bool KeepState(std::optional<RunState>* last_run, SystemError* why) {
  RunState last;
  SystemError why_unread;
  StateRead read = StateRead::kNone;
  if (OpenStateFolder(why)) {
    read = ReadRunState(&last, &why_unread);
    const std::time_t now = std::time(nullptr);
    g_started = std::chrono::steady_clock::now();
    g_state = RunState{};
    g_state.process_id = CurrentProcessId();
    g_state.start_time = now;
    g_state.started = LocalTimeText(static_cast<std::int64_t>(now));
    if (read == StateRead::kRead) {
      g_state.record_file = last.record_file;
      g_state.record_size = last.record_size;
      g_state.run_starts = last.run_starts;
      // Until this run notes its own, the copies kept and what the last run
      // left to finish stay named: a run refused before it gets that far
      // must not forget a cut run, a put-back or the copies --restore puts
      // back.
      g_state.kept_copies = last.kept_copies;
      for (const DatabaseState& database : last.databases) {
        if (database.copied && database.mark != DatabaseMark::kStamped &&
            database.mark != DatabaseMark::kPutBack) {
          g_state.copy_folder = last.copy_folder;
          g_state.databases.push_back(database);
          NameTheRunThatLeftThem(last, &g_state);
        }
      }
    }
    g_state_kept = WriteRunState(g_state, false, why);
  }
  if (!g_state_kept) {
    SayOnStderr(DeskText(Msg::kStateNotKept, {{"reason", DescribeText(*why)}}));
    return false;
  }
  if (read == StateRead::kRead) {
    *last_run = last;
  } else if (read == StateRead::kUnreadable) {
    SayOnStderr(DeskText(Msg::kStateUnreadable, {{"reason", DescribeText(why_unread)}}));
  }
  return true;
}

}  // namespace

int StartRun(int argc, const char* const* argv, std::chrono::milliseconds guard_patience,
             std::optional<RunState>* last_run) {
  SystemError why;
  // A failure is said once the run has its record (WatchTheRun), which
  // installs the console's end as the run's.
  static_cast<void>(WatchForStopRequests(nullptr, &why));
  switch (TakeRunGuard(LockFileUse::kRun, HolderInState, guard_patience, &why)) {
    case GuardTaken::kTaken:
      break;
    case GuardTaken::kFailed:
      SayOnStderr(NoGuardLine(why));
      return PickRefusalStatus(why);
    case GuardTaken::kHeldTooLong:
      SayOnStderr(DeskText(Msg::kGaveUpWaiting, {{"held", GuardHeldTooLong()}}));
      return kExitRefused;
    case GuardTaken::kStopRequested:
      SayOnStderr(DeskText(Msg::kStoppedWaiting, {{"cause", StopCauseWords(StopRequestCause())}}));
      return kExitRefused;
  }
  ForgetLastResult();
  if (!KeepState(last_run, &why)) {
    return PickRefusalStatus(why);
  }
  StartRecord(RecordHeader(DBUPGRADE_VERSION, static_cast<int>(sizeof(void*) * 8),
                           g_state.process_id, g_state.started, argc, argv) +
                  DeskLine(InRecordsCharset(ComputerName()), InRecordsCharset(UserName()),
                           InRecordsCharset(CurrentFolder())),
              &g_state);
  SetReportCopy(CopyToRecord);
  return kExitDone;
}

std::int64_t RunStartTime() { return static_cast<std::int64_t>(g_state.start_time); }

void NoteRunPhase(RunPhase phase) {
  if (g_state_kept) {
    g_state.phase = phase;
    WriteState(true);
  }
}

void NoteDatabases(const std::string& copy_folder, const std::vector<DatabaseState>& databases,
                   const std::vector<std::string>& kept_copies, bool sync) {
  if (g_state_kept) {
    g_state.copy_folder = copy_folder;
    g_state.databases = databases;
    g_state.kept_copies = kept_copies;
    g_state.left_by_process = 0;
    g_state.left_by_started.clear();
    WriteState(sync);
  }
}

void NoteLeftDatabases(const RunState& last, const std::vector<DatabaseState>& databases,
                       const std::vector<std::string>& kept_copies) {
  if (g_state_kept) {
    g_state.copy_folder = last.copy_folder;
    g_state.databases = databases;
    g_state.kept_copies = kept_copies;
    NameTheRunThatLeftThem(last, &g_state);
    WriteState(true);
  }
}

bool GuardStatusCheck(std::chrono::milliseconds patience, SystemError* why) {
  switch (TakeRunGuard(LockFileUse::kStatus, HolderInState, patience, why)) {
    case GuardTaken::kTaken:
      return true;
    case GuardTaken::kHeldTooLong:
      *why = SystemErrorInWords("", 0, GuardHeldTooLong());
      return false;
    default:
      return false;
  }
}

void SayOnStderrAndInRecord(const std::string& line) {
  SayOnStderr(line);
  WriteToRecord(line);
}

void SayOnStderrAndInRecord(const DeskText& line) {
  SayOnStderr(line);
  WriteToRecord(InRecord(line));
}

DeskText CurrentFolderText() {
  const SystemAnswer folder = CurrentFolder();
  return folder.known ? DeskText::Path(folder.text) : DeskText(Msg::kUnwritableFolder);
}

void NoteLibraryInRecord() {
  const LibraryFile& library = LoadedLibraryFile();
  if (!library.path.empty()) {
    LibraryFacts facts = LibraryFactsOf(library.path, library.file);
    facts.path = PathInRecord(facts.path);
    WriteToRecord(LibraryLine(facts));
  }
}

std::optional<RunStart> StartOfThisRun() {
  return g_state_kept ? std::optional<RunStart>(RunStart{g_state.start_time, g_state.process_id})
                      : std::nullopt;
}

void NoteFailedStatement(const FailedStatement& failed) { g_failed.push_back(failed); }

void FinishRun(int exit_status, const std::string& result_line) {
  SetReportCopy(nullptr);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - g_started;
  std::string ending;
  for (const FailedStatement& statement : g_failed) {
    ending += FailedStatementLine(statement);
  }
  if (!result_line.empty()) {
    ending += "=== " + result_line + "\n";
  }
  EndRecord(ending + ClosingLine(g_state.process_id, exit_status,
                                 LocalTimeText(static_cast<std::int64_t>(std::time(nullptr))),
                                 took.count()));
  // The record only grows between the run's header and here, which is all
  // that the next run's trim asks of a state that a kill left.
  NoteRecordIn(&g_state);
  g_state.exit_status = exit_status;
  NoteRunPhase(RunPhase::kEnded);
}
