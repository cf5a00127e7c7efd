#include "run/run_end.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "files/file_layer.h"
#include "guard/folder_guard.h"
#include "messages/say_on_stderr.h"
#include "platform/started_from_explorer.h"
#include "run/exit_status.h"
#include "run/run_record.h"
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

}  // namespace

void StayForTheDesk(bool started_from_explorer, const std::string& prompt) {
  if (started_from_explorer) {
    SayOnStderr(prompt);
    WaitForAKey(kLongestStay);
  }
}

void EndRun(int status) {
  FlushReport();
  const bool started_from_explorer = StartedFromExplorer();
  FinishRun(status);
  LetGoAndExit(started_from_explorer, status);
}

void EndWithoutRecord(int status) {
  FlushReport();
  LetGoAndExit(StartedFromExplorer(), status);
}

int PickRefusalStatus(const SystemError& why) {
  return IsHeldForAMoment(why) ? kExitRefused : kExitNeedsAPerson;
}
