/*
 * Starts and ends a run's bookkeeping in the folder: the guard, the state that the next run reads,
 * and the record of messages. StartRun takes them in that order; a missing guard or state stops
 * the run, a missing record does not. The state and the record's stream live in globals, which the
 * Note functions and FinishRun update and write out. FinishRun closes the record first and then
 * marks the state as ended.
 */
#include "client_folder/run_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "client_folder/data_folder.h"
#include "client_folder/folder_guard.h"
#include "client_folder/record_file.h"
#include "client_folder/record_scan.h"
#include "client_folder/record_trim.h"
#include "client_folder/run_guard.h"
#include "client_folder/run_state.h"
#include "client_folder/say_on_stderr.h"
#include "runner/report.h"

namespace {

// This run's state, once it is kept.
RunState g_state;
// Stays false until KeepState has written the first state; until then NoteRunPhase and
// NoteDatabases write nothing.
bool g_state_kept = false;
bool g_state_failure_said = false;

// The run's record, once it is kept, and its file for reading back.
std::FILE* g_record = nullptr;
// The same handle that g_record has taken over, kept so that EndsMidLine can read through it; it
// is valid while that stream is open.
SystemHandle g_record_file = kNoHandle;
bool g_record_failed = false;

// Also handed to SetReportCopy as its failure callback. Copying stops before the line is said, and
// g_record_failed keeps the line to one per run.
void OnRecordFailure(int error) {
  SetReportCopy(nullptr, nullptr);
  if (!g_record_failed) {
    g_record_failed = true;
    SayOnStderr(std::string("dbupgrade: cannot write the run record ") + kRecordName + " (" +
                std::strerror(error) + "); the run goes on without it\n");
  }
}

void WriteToRecord(const std::string& text) {
  if (g_record == nullptr) {
    return;
  }
  // Cleared so that the reason given is this write's own and not a leftover. The flush brings a
  // write error out here and lets EndsMidLine see the bytes in the file.
  errno = 0;
  if (std::fputs(text.c_str(), g_record) < 0 || std::fflush(g_record) != 0) {
    OnRecordFailure(errno);
  }
}

// A line feed first when the record's last line is open, so that the next
// line starts a line of its own.
std::string OnALineOfItsOwn(const std::string& line) {
  return (EndsMidLine(g_record_file) ? "\n" : "") + line;
}

// Takes the process number and time from g_state, so KeepState must have filled them. Pointers of
// 8 bytes give 64 as the bits.
std::string ThisRunsHeader(int argc, const char* const* argv) {
  return RecordHeader(DBUPGRADE_VERSION, static_cast<int>(sizeof(void*) * 8), g_state.process_id,
                      g_state.started, argc, argv);
}

// The run that the state names, as the guard's holder.
std::optional<GuardHolder> HolderInState() {
  RunState state;
  SystemError why;
  if (ReadRunState(&state, &why) != StateRead::kRead) {
    return std::nullopt;
  }
  return GuardHolder{state.process_id, state.start_time, state.started};
}

// A failed write does not stop the run, and it is said once however many later writes fail.
void WriteState(bool sync) {
  SystemError why;
  if (!WriteRunState(g_state, sync, &why) && !g_state_failure_said) {
    g_state_failure_said = true;
    SayOnStderr("dbupgrade: cannot write the run's state (" + Describe(why) +
                "); the run goes on, but the next run may not tell how this one ended\n");
  }
}

// Writes this run's first state, before anything else is written, having
// read the one the run before left. False, having said why, when the tool's
// folder or the state cannot be had.
bool KeepState(std::optional<RunState>* last_run) {
  SystemError why;
  RunState last;
  SystemError why_unread;
  StateRead read = StateRead::kNone;
  if (OpenStateFolder(&why)) {
    // The last run's state has to be read before WriteRunState below replaces it with this run's.
    read = ReadRunState(&last, &why_unread);
    const std::time_t now = std::time(nullptr);
    g_state = RunState{};
    g_state.process_id = CurrentProcessId();
    g_state.start_time = now;
    g_state.started = LocalTimeText(now);
    g_state_kept = WriteRunState(g_state, true, &why);
  }
  // Reached with the flag false when either the folder or the write failed; both leave their
  // reason in `why`.
  if (!g_state_kept) {
    SayOnStderr("dbupgrade: cannot keep the run's state in this folder (" + Describe(why) +
                "); nothing was done\n");
    return false;
  }
  if (read == StateRead::kRead) {
    *last_run = last;
  } else if (read == StateRead::kUnreadable) {
    // An unreadable old state is no reason to stop: `*last_run` stays as the caller passed it and
    // the run goes on.
    SayOnStderr("dbupgrade: cannot read the state that the last run left (" + Describe(why_unread) +
                "); whether it finished is not known\n");
  }
  return true;
}

void KeepRecord(SystemHandle record, int argc, const char* const* argv) {
  // Scan and trim come before the stream is made, because trimming moves bytes to given offsets
  // and an appending descriptor would put them at the end.
  const RecordScan scan = ScanRecordFile(record);
  TrimRecord(record, scan);
  g_record = AppendToRecordFile(record);
  if (g_record == nullptr) {
    OnRecordFailure(errno);
    return;
  }
  g_record_file = record;
  WriteToRecord(OnALineOfItsOwn(ThisRunsHeader(argc, argv)));
  // If the header could not be written, the run's messages are not copied either.
  if (!g_record_failed) {
    SetReportCopy(g_record, OnRecordFailure);
  }
}

}  // namespace

bool StartRun(int argc, const char* const* argv, std::optional<RunState>* last_run) {
  SystemError why;
  // The guard comes before the state is touched, so that a run still at work does not have its
  // state replaced. HolderInState lets the guard name that run.
  if (!TakeRunGuard(LockFileUse::kRun, HolderInState, &why)) {
    SayOnStderr(NoGuardLine(why));
    return false;
  }
  if (!KeepState(last_run)) {
    return false;
  }
  SystemError why_not_kept;
  const SystemHandle record = OpenRecordFile(true, &why_not_kept);
  if (record != kNoHandle) {
    KeepRecord(record, argc, argv);
    return true;
  }
  SayOnStderr(std::string("dbupgrade: cannot keep the run record ") + kRecordName +
              " in this folder (" + Reason(why_not_kept) + "); the run goes on without it\n");
  return true;
}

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
    WriteState(sync);
  }
}

bool GuardStatusCheck(SystemError* why) {
  // Neither the state nor the record is opened for keeping here, so g_state_kept stays false and a
  // later FinishRun writes nothing.
  return TakeRunGuard(LockFileUse::kStatus, HolderInState, why);
}

void SayOnStderrAndInRecord(const std::string& line) {
  SayOnStderr(line);
  WriteToRecord(line);
}

void FinishRun(int exit_status) {
  if (g_record != nullptr) {
    // Copying ends here so that no message follows the closing line. An earlier error is cleared
    // to give that line a try, and a flush that still fails leaves it out.
    SetReportCopy(nullptr, nullptr);
    std::clearerr(g_record);
    if (std::fflush(g_record) == 0) {
      WriteToRecord(OnALineOfItsOwn(ClosingLine(g_state.process_id, exit_status)));
    }
  }
  // Set before the phase, since NoteRunPhase writes the state at once and the status goes out with
  // it.
  g_state.exit_status = exit_status;
  NoteRunPhase(RunPhase::kEnded);
}
