#include <signal.h>

#include <csignal>

#include "stop/stop_request.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

// Only what a signal handler may do: set the flag.
extern "C" void OnStopSignal(int) { stop_requested = 1; }

}  // namespace

bool WatchForStopRequests(ConsoleEndingCallback, SystemError* error) {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigaction(signal_number, &action, nullptr) != 0) {
      *error = AboutWhatWordsName(LastSystemError(""), DeskText(Msg::kStopSignals));
      return false;
    }
  }
  return true;
}

bool StopRequested() { return stop_requested != 0; }

void RequestStop() { stop_requested = 1; }
