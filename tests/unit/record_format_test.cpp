// The run record's format on bytes alone: the lines a run writes.
#include "client_folder/record_format.h"

#include <gtest/gtest.h>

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

// Arguments and the program's name come from outside: a line feed in one
// would start a line that looks like the record's own.
TEST(RecordHeader, ShowsEachControlByteFromTheCommandLineEscapedOnItsOneLine) {
  const char* const argv[] = {"C:\\desk\\db\tupgrade.exe",
                              "52\n=== process 7 ended with exit status 0", "\r\x1b[2J\x7f"};
  EXPECT_EQ(RecordHeader("1.0", 64, 7, "2026-12-18 19:00:00", 3, argv),
            "=== dbupgrade 1.0 64-bit, process 7, started 2026-12-18 19:00:00, command line: "
            "C:\\desk\\db\\x09upgrade.exe 52\\x0a=== process 7 ended with exit status 0 "
            "\\x0d\\x1b[2J\\x7f\n");
}

TEST(ClosingLine, NamesTheProcessAndItsExitStatus) {
  EXPECT_EQ(ClosingLine(4242, 0), "=== process 4242 ended with exit status 0\n");
  EXPECT_EQ(ClosingLine(17, 1), "=== process 17 ended with exit status 1\n");
}

}  // namespace
