// The run record's format on bytes alone: the lines a run writes, and where a
// pass over a record finds the runs, whatever the pieces it is read in.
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

// The whole record, fed to a scanner in pieces of `piece` bytes.
RecordScan Scan(const std::string& record, std::size_t piece, std::uint64_t from = 0) {
  RecordScanner scanner(from);
  for (std::size_t at = 0; at < record.size(); at += piece) {
    scanner.Feed(record.data() + at, std::min(piece, record.size() - at));
  }
  return scanner.Result();
}

constexpr std::size_t kPieces[] = {1, 2, 5, 64, 1 << 20};

const std::string kHeader1 =
    "=== dbupgrade 1.0 64-bit, process 101, started 2026-03-04 05:06:07, command line: dbupgrade\n";
const std::string kHeader2 =
    "=== dbupgrade 1.0 32-bit, process 202, started 2026-03-05 08:09:10, command line: dbupgrade 31\n";

TEST(RecordScanner, FindsTheFirstRunThatBeginsAtOrPastWhereItIsAskedFrom) {
  const std::string first = kHeader1 + "=== process 101 ended with exit status 0\n";
  const std::string second = kHeader2 + "=== process 202 ended with exit status 0\n";
  const std::string record = first + second + "dbversion: 28\n";
  struct {
    std::uint64_t from;
    std::uint64_t run_from;
  } const cases[] = {
      {0, 0},
      {1, first.size()},
      {first.size(), first.size()},
      {first.size() + 1, record.size()},  // none: a trim from there drops them all
      {record.size(), record.size()},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : kPieces) {
      EXPECT_EQ(Scan(record, piece, c.from).first_run_from, c.run_from)
          << "from " << c.from << ", pieces of " << piece;
    }
  }
}

}  // namespace
