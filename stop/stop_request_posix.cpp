/*
 * One number serves as both flag and cause: the signal handler or RequestStop sets it nonzero, and
 * StopRequestCause translates it back.
 */
#include <signal.h>

#include <csignal>

#include "stop/stop_request.h"

namespace {

// The first signal's number; -1 for the run's own request.
volatile std::sig_atomic_t stop_requested = 0;

// Only what a signal handler may do: set the flag.
extern "C" void OnStopSignal(int signal_number) {
  // The first cause stays: a SIGTERM after Ctrl+C leaves SIGINT here.
  if (stop_requested == 0) {
    stop_requested = signal_number;
  }
}

}  // namespace

bool WatchForStopRequests(ConsoleEndingCallback, SystemError* error) {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigaction(signal_number, &action, nullptr) != 0) {
      *error = AboutWhatWordsName(LastSystemError(""), DeskText(Msg::kStopSignals));
      // Handlers already installed stay: if SIGHUP is refused, SIGINT and SIGTERM still set the
      // flag.
      return false;
    }
  }
  return true;
}

bool StopRequested() { return stop_requested != 0; }

void RequestStop() {
  if (stop_requested == 0) {
    stop_requested = -1;
  }
}

StopCause StopRequestCause() {
  switch (stop_requested) {
    case 0:
      return StopCause::kNone;
    case SIGINT:
      return StopCause::kCtrlC;
    case SIGTERM:
      return StopCause::kTerminate;
    case SIGHUP:
      return StopCause::kHangUp;
    // The -1 from RequestStop lands here, since no signal number is negative.
    default:
      return StopCause::kRun;
  }
}
