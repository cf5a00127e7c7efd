#include <windows.h>

#include <atomic>

#include "stop/stop_request.h"

namespace {

// The system calls the handler on a thread of its own.
std::atomic<StopCause> stop_requested{StopCause::kNone};

void Request(StopCause cause) {
  StopCause none = StopCause::kNone;
  stop_requested.compare_exchange_strong(none, cause);
}
std::atomic<ConsoleEndingCallback> on_ending{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      Request(StopCause::kCtrlC);
      return TRUE;
    case CTRL_BREAK_EVENT:
      Request(StopCause::kCtrlBreak);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      const ConsoleEndingCallback callback = on_ending;
      if (callback == nullptr) {
        Request(StopCause::kConsoleEnding);
        return TRUE;
      }
      const int status = callback(event == CTRL_CLOSE_EVENT    ? ConsoleEnding::kClosed
                                  : event == CTRL_LOGOFF_EVENT ? ConsoleEnding::kLogoff
                                                               : ConsoleEnding::kShutdown);
      // Windows ends the process as the handler returns (Wine lets it live
      // on): ended here at once, as the system would, running nothing of the
      // process's exit on a thread that the run is still in.
      TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool WatchForStopRequests(ConsoleEndingCallback on_console_ending, SystemError* error) {
  static bool installed = false;
  on_ending = on_console_ending;
  if (!installed && !SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) {
    *error = AboutWhatWordsName(LastSystemError(""), DeskText(Msg::kConsoleStopEvents));
    return false;
  }
  installed = true;
  return true;
}

bool StopRequested() { return stop_requested != StopCause::kNone; }

StopCause StopRequestCause() { return stop_requested; }

void RequestStop() { Request(StopCause::kRun); }
