// Ctrl+C sent to a child process of its own, with a console of its own: the
// flag is set and the process lives on to report it. Wine delivers no
// Ctrl+Break from GenerateConsoleCtrlEvent; the console's close, logoff and
// shutdown, which GenerateConsoleCtrlEvent cannot send, are tried on the
// whole tool (test_whole_run.py).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <thread>

#include "stop/stop_request.h"

namespace {

// The child's exit status when it finds what it should: not 0, which Wine's
// default Ctrl+C handling exits with.
constexpr int kAsExpected = 42;

// The system runs the handlers on a thread of its own: the child waits for
// that thread's effect, up to a bound.
[[noreturn]] void SendCtrlCAndReport() {
  SystemError error;
  FreeConsole();
  if (!AllocConsole() || !WatchForStopRequests(nullptr, &error) || StopRequested() ||
      !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    std::_Exit(2);
  }
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (!StopRequested() && GetTickCount64() < deadline) {
    std::this_thread::yield();
  }
  std::_Exit(StopRequested() ? kAsExpected : 1);
}

TEST(StopRequest, CtrlCSetsTheFlagAndTheProcessLivesOn) {
  EXPECT_EXIT(SendCtrlCAndReport(), testing::ExitedWithCode(kAsExpected), "");
}

TEST(StopRequest, IsNotSetUntilAStopComes) {
  SystemError error;
  EXPECT_EXIT(
      std::_Exit(WatchForStopRequests(nullptr, &error) && !StopRequested() ? kAsExpected : 1),
      testing::ExitedWithCode(kAsExpected), "");
}

}  // namespace
