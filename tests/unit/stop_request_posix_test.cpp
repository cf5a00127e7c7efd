// Each stop signal, raised in a child process of its own: the flag is set
// and the process lives on to report it.
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "stop/stop_request.h"

namespace {

// The child's exit status when it finds what it should: not 0, which Wine's
// default Ctrl+C handling exits with.
constexpr int kAsExpected = 42;

[[noreturn]] void RaiseAndReport(int signal_number) {
  SystemError error;
  if (!WatchForStopRequests(nullptr, &error) || StopRequested()) {
    std::_Exit(2);
  }
  if (std::raise(signal_number) != 0) {
    std::_Exit(2);
  }
  std::_Exit(StopRequested() ? kAsExpected : 1);
}

class StopSignalTest : public testing::TestWithParam<int> {};

TEST_P(StopSignalTest, SetsTheFlagAndTheProcessLivesOn) {
  EXPECT_EXIT(RaiseAndReport(GetParam()), testing::ExitedWithCode(kAsExpected), "");
}

// A blocking call that the signal interrupts must give up with EINTR, not
// wait on: the statement in progress ends instead.
TEST_P(StopSignalTest, IsHandledWithoutRestartingTheInterruptedCall) {
  EXPECT_EXIT(
      {
        SystemError error;
        struct sigaction installed = {};
        const bool ok = WatchForStopRequests(nullptr, &error) &&
                        sigaction(GetParam(), nullptr, &installed) == 0 &&
                        (installed.sa_flags & SA_RESTART) == 0 && installed.sa_handler != SIG_DFL &&
                        installed.sa_handler != SIG_IGN;
        std::_Exit(ok ? kAsExpected : 1);
      },
      testing::ExitedWithCode(kAsExpected), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& test) {
                           return std::string(test.param == SIGINT    ? "SIGINT"
                                              : test.param == SIGTERM ? "SIGTERM"
                                                                      : "SIGHUP");
                         });

TEST(StopRequest, IsNotSetUntilAStopComes) {
  SystemError error;
  EXPECT_EXIT(
      std::_Exit(WatchForStopRequests(nullptr, &error) && !StopRequested() ? kAsExpected : 1),
      testing::ExitedWithCode(kAsExpected), "");
}

}  // namespace
