// The run record's format on bytes alone: the lines a run writes.
#include "client_folder/record_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace {

// Local time, as a run reads the clock.
TEST(LocalTimeText, IsTheDateAndTimeOfTheLocalClock) {
  std::tm time{};
  time.tm_year = 2026 - 1900;
  time.tm_mon = 11;
  time.tm_mday = 18;
  time.tm_hour = 19;
  time.tm_isdst = -1;
  EXPECT_EQ(LocalTimeText(std::mktime(&time)), "2026-12-18 19:00:00");
}

TEST(RecordHeader, NamesTheToolTheProcessItsStartAndItsCommandLine) {
  const char* const argv[] = {"dbupgrade.exe", "31"};
  EXPECT_EQ(RecordHeader("1.0", 64, 4242, "2026-12-18 19:00:00", 2, argv),
            "=== dbupgrade 1.0 64-bit, process 4242, started 2026-12-18 19:00:00, command line: "
            "dbupgrade.exe 31\n");
}

TEST(RecordHeader, LeavesTheStartOutWhenTheSystemCannotTellIt) {
  const char* const argv[] = {"dbupgrade"};
  EXPECT_EQ(RecordHeader("1.0", 32, 7, "", 1, argv),
            "=== dbupgrade 1.0 32-bit, process 7, started , command line: dbupgrade\n");
}

TEST(ClosingLine, NamesTheProcessAndItsExitStatus) {
  EXPECT_EQ(ClosingLine(4242, 0), "=== process 4242 ended with exit status 0\n");
  EXPECT_EQ(ClosingLine(17, 1), "=== process 17 ended with exit status 1\n");
}

}  // namespace
