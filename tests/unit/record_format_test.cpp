// The run record's format on bytes alone: the lines a run writes, and what a
// pass over a record finds, whatever the pieces it is read in.
#include "client_folder/record_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

TEST(RecordHeader, NamesTheToolTheProcessItsStartAndItsCommandLine) {
  const std::tm started = At(2026, 12, 18, 19, 0, 0);
  const char* const argv[] = {"dbupgrade.exe", "31"};
  EXPECT_EQ(RecordHeader("1.0", 64, 4242, &started, 2, argv),
            "=== dbupgrade 1.0 64-bit, process 4242, started 2026-12-18 19:00:00, command line: "
            "dbupgrade.exe 31\n");
}

TEST(RecordHeader, LeavesTheStartOutWhenTheSystemCannotTellIt) {
  const char* const argv[] = {"dbupgrade"};
  EXPECT_EQ(RecordHeader("1.0", 32, 7, nullptr, 1, argv),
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

TEST(RecordScanner, ReadsBackTheLinesARunWrites) {
  const std::tm started = At(2026, 3, 4, 5, 6, 7);
  const char* const argv[] = {"dbupgrade"};
  const std::string header = RecordHeader("1.0", 64, 101, &started, 1, argv);
  for (const std::size_t piece : kPieces) {
    const RecordScan open = Scan(header + "dbversion: 28", piece);
    EXPECT_EQ(open.last.state, LastRun::kUnfinished) << piece;
    EXPECT_EQ(open.last.process_id, 101) << piece;
    EXPECT_EQ(open.last.started, "2026-03-04 05:06:07") << piece;
    const RecordScan closed = Scan(header + "dbversion: 28\n" + ClosingLine(101, 1), piece);
    EXPECT_EQ(closed.last.state, LastRun::kFinished) << piece;
    EXPECT_EQ(closed.last.exit_status, 1) << piece;
  }
}

const std::string kHeader1 =
    "=== dbupgrade 1.0 64-bit, process 101, started 2026-03-04 05:06:07, command line: dbupgrade\n";
const std::string kHeader2 =
    "=== dbupgrade 1.0 32-bit, process 202, started 2026-03-05 08:09:10, command line: dbupgrade 31\n";

struct LastRunCase {
  const char* name;
  std::string record;
  LastRun::State state;
  long process_id;
  const char* started;
  int exit_status;
};

class LastRunOfRecord : public ::testing::TestWithParam<LastRunCase> {};

TEST_P(LastRunOfRecord, IsReadFromTheLastHeaderAndItsClosingLine) {
  const LastRunCase& c = GetParam();
  for (const std::size_t piece : kPieces) {
    const RecordScan scan = Scan(c.record, piece);
    EXPECT_EQ(scan.size, c.record.size());
    EXPECT_EQ(scan.last.state, c.state) << piece;
    if (c.state != LastRun::kNone) {
      EXPECT_EQ(scan.last.process_id, c.process_id) << piece;
      EXPECT_EQ(scan.last.started, c.started) << piece;
    }
    if (c.state == LastRun::kFinished) {
      EXPECT_EQ(scan.last.exit_status, c.exit_status) << piece;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastRunOfRecord,
    ::testing::Values(
        LastRunCase{"empty", "", LastRun::kNone, 0, "", 0},
        LastRunCase{"no_header", "some text\n", LastRun::kNone, 0, "", 0},
        LastRunCase{"finished",
                    kHeader1 + "Execute Finished!\n=== process 101 ended with exit status 0\n",
                    LastRun::kFinished, 101, "2026-03-04 05:06:07", 0},
        LastRunCase{"finished_with_one", kHeader1 + "=== process 101 ended with exit status 1\n",
                    LastRun::kFinished, 101, "2026-03-04 05:06:07", 1},
        LastRunCase{
            "cut_short_after_a_finished_one",
            kHeader1 + "=== process 101 ended with exit status 0\n" + kHeader2 + "dbversion: 28",
            LastRun::kUnfinished, 202, "2026-03-05 08:09:10", 0},
        LastRunCase{"header_alone", kHeader2, LastRun::kUnfinished, 202, "2026-03-05 08:09:10", 0},
        LastRunCase{"closing_of_another_process",
                    kHeader2 + "x\n=== process 101 ended with exit status 0\n",
                    LastRun::kUnfinished, 202, "2026-03-05 08:09:10", 0},
        LastRunCase{"closing_before_the_header",
                    "=== process 202 ended with exit status 0\n" + kHeader2, LastRun::kUnfinished,
                    202, "2026-03-05 08:09:10", 0},
        LastRunCase{"crlf_line_ends",
                    "=== dbupgrade 1.0 32-bit, process 303, started 2026-03-06 11:12:13, command "
                    "line: x\r\nExecute Finished!\r\n=== process 303 ended with exit status 0\r\n",
                    LastRun::kFinished, 303, "2026-03-06 11:12:13", 0},
        LastRunCase{
            "long_body",
            kHeader1 + std::string(300000, 'x') + "\n=== process 101 ended with exit status 0\n",
            LastRun::kFinished, 101, "2026-03-04 05:06:07", 0},
        // Only the start of each line is kept: a line longer than that takes
        // nothing from the next, and a long command line keeps its header.
        LastRunCase{"long_line_before_the_header", std::string(100000, '=') + "\n" + kHeader2,
                    LastRun::kUnfinished, 202, "2026-03-05 08:09:10", 0},
        LastRunCase{"long_command_line",
                    kHeader1.substr(0, kHeader1.size() - 1) + std::string(2000, 'a') +
                        "\n=== process 101 ended with exit status 3\n",
                    LastRun::kFinished, 101, "2026-03-04 05:06:07", 3}),
    [](const ::testing::TestParamInfo<LastRunCase>& test) { return std::string(test.param.name); });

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
