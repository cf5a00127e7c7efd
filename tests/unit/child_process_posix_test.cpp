// The helpers that a test starts begin with the default signals, whatever
// the test was given.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "tests/unit/child_process.h"

namespace {

constexpr int kAsExpected = 42;

TEST(ChildProcess, StartsItsProgramWithNoSignalIgnoredOrBlocked) {
  EXPECT_EXIT(
      {
        // As a background job of a script starts: the stops ignored, and
        // blocked too.
        sigset_t stops;
        sigemptyset(&stops);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
          sigaction(signal_number, &ignore, nullptr);
          sigaddset(&stops, signal_number);
        }
        sigprocmask(SIG_BLOCK, &stops, nullptr);
        ChildProcess child("/bin/sh", {"-c", "grep -E '^Sig(Blk|Ign):' /proc/self/status"});
        const std::string blocked = child.ReadLine();
        const std::string ignored = child.ReadLine();
        const bool ok = child.Wait() == 0 && blocked == "SigBlk:\t0000000000000000" &&
                        ignored == "SigIgn:\t0000000000000000";
        std::_Exit(ok ? kAsExpected : 1);
      },
      testing::ExitedWithCode(kAsExpected), "");
}

}  // namespace
