#include "run/run_end.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "files/file_layer.h"
#include "guard/folder_guard.h"
#include "messages/say_on_stderr.h"
#include "platform/started_from_explorer.h"
#include "result/line_end.h"
#include "run/exit_status.h"
#include "run/run_record.h"
#include "run_state/run_state.h"
#include "runner/report.h"

namespace {

// Long enough to read the report and the summary, short enough that a
// window nobody looks at does not keep the desk's console for long.
constexpr std::chrono::minutes kLongestStay{5};

// Decided while the guard is held, before the run is over: a program that
// attaches to the console afterwards, to read the window or answer it, must
// not change what the end does.
bool StartedFromExplorer() { return WaitsForAKeyAtTheEnd(ThisProcessConsoleStart()); }

[[noreturn]] void LetGoAndExit(bool started_from_explorer, int status) {
  ReleaseFolderGuard();
  StayForTheDesk(started_from_explorer, OnScreen(DeskText(Msg::kPressAnyKey)));
  std::exit(status);
}

void (*g_describe_databases)(ResultFacts* facts) = nullptr;

// The result line of this run, once its state was kept; empty before.
std::string FormatThisRunsResult(int status, EndReason reason) {
  const std::optional<RunStart> start = StartOfThisRun();
  if (!start) {
    return std::string();
  }
  ResultFacts facts;
  facts.exit_status = status;
  facts.reason = status == kExitDone ? EndReason::kDone : reason;
  facts.started = start->time;
  facts.process_id = start->process_id;
  facts.tool_version = DBUPGRADE_VERSION;
  facts.bits = static_cast<int>(sizeof(void*) * 8);
  if (g_describe_databases != nullptr) {
    g_describe_databases(&facts);
  }
  return FormatResultLine(facts);
}

// Replaced whole, as the tool's other files are: a script never reads half a
// line. Not synced: the exit status says the same, and a file that a power
// cut leaves behind names another run, or none, which reads as "use the exit
// status".
void WriteResultFile(const std::string& line) {
  SystemError why;
  if (!ReplaceDataFile(DataFolder(), kResultName, line + TextLineEnd(), false, &why)) {
    SayOnStderr(DeskText(Msg::kResultNotWritten,
                         {{"file", DataFilePath(kResultName)}, {"reason", DescribeText(why)}}));
  }
}

}  // namespace

void StayForTheDesk(bool started_from_explorer, const std::string& prompt) {
  if (started_from_explorer) {
    SayOnStderr(prompt);
    WaitForAKey(kLongestStay);
  }
}

void EndRun(int status, EndReason reason) {
  FlushReport();
  const bool started_from_explorer = StartedFromExplorer();
  const std::string result = FormatThisRunsResult(status, reason);
  FinishRun(status, result);
  if (!result.empty()) {
    WriteResultFile(result);
  }
  LetGoAndExit(started_from_explorer, status);
}

void EndWithoutRecord(int status) {
  FlushReport();
  LetGoAndExit(StartedFromExplorer(), status);
}

int PickRefusalStatus(const SystemError& why) {
  return IsHeldForAMoment(why) ? kExitRefused : kExitNeedsAPerson;
}

EndReason PickRefusalReason(const SystemError& why, EndReason otherwise) {
  if (IsHeldForAMoment(why)) {
    return EndReason::kInUse;
  }
  switch (KindOfFailure(why)) {
    case FailureKind::kNoRoom:
      return EndReason::kNoRoom;
    case FailureKind::kAccessDenied:
      return EndReason::kNoWriteAccess;
    case FailureKind::kReadOnly:
      return EndReason::kReadOnly;
    case FailureKind::kLink:
      return EndReason::kLink;
    case FailureKind::kOther:
      break;
  }
  return otherwise;
}

void DescribeDatabasesWith(void (*describe)(ResultFacts* facts)) {
  g_describe_databases = describe;
}

void ForgetLastResult() {
  SystemError why;
  const File data = OpenDataFolder(false, &why);
  if (data) {
    RemoveDataFile(data, kResultName);
  }
}
