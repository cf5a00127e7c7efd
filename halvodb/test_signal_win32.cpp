// HALVODB_TEST_SIGNAL_PIPE: the name of a named pipe that the test serves
// (tests/tools/signal_relay_win32.cpp), opened once at the first line or
// wait: the lines are written to it and the test's word is read from it, as
// on the POSIX socket. A test under Wine cannot hand a Windows program a
// socket of its own.
#include <windows.h>

#include <cstdlib>

#include "halvodb/test_signal.h"

namespace {

// The pipe, or INVALID_HANDLE_VALUE when no test listens.
HANDLE SignalPipe() {
  static const HANDLE pipe = [] {
    const char* name = std::getenv("HALVODB_TEST_SIGNAL_PIPE");
    if (name == nullptr || *name == '\0') {
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE opened =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
      std::abort();  // the test waits on the pipe: going on without it would hang it
    }
    return opened;
  }();
  return pipe;
}

}  // namespace

void SignalTest(const std::string& line) {
  const HANDLE pipe = SignalPipe();
  DWORD written = 0;
  if (pipe != INVALID_HANDLE_VALUE &&
      (!WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
       written != line.size())) {
    std::abort();  // the test waits for this line: failing silently would hang it
  }
}

void AwaitTest() {
  const HANDLE pipe = SignalPipe();
  char answer;
  DWORD read = 0;
  if (pipe != INVALID_HANDLE_VALUE) {
    ReadFile(pipe, &answer, 1, &read, nullptr);  // a closed pipe says go on too
  }
}
