// The probe after a version query that handed out no row: only a count of 0
// lets a run start from 11.
#include "maindb/verinfo_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/fake_connection.h"

namespace {

// The test compares this text exactly with what the probe sends, so a change to the probe's query,
// even in spacing, must be made here too.
constexpr char kQuery[] =
    "select count(*) from sqlite_master where type='table' and name='verinfo';";

struct ProbeCase {
  const char* name;
  int query_status;
  // Whether the query hands out a result with a row, a result already at its end, or no result at
  // all.
  FakeConnection::Answer answer;
  std::int32_t count;
  VerinfoProbe expected;
};

class VerinfoProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(VerinfoProbeTest, TellsFromTheOneQueryAndReleasesItsResultOnce) {
  const ProbeCase& c = GetParam();
  FakeConnection db;
  db.query_status = c.query_status;
  db.answer = c.answer;
  db.value = c.count;
  EXPECT_EQ(ProbeVerinfoTable(db), c.expected);
  // One query must settle the answer, with no second try after a failure, and nothing may be
  // executed beside it.
  EXPECT_EQ(db.queries, std::vector<std::string>{kQuery});
  EXPECT_TRUE(db.executed.empty());
  // A result at its end still has to be released, and so does one that came with a failed status.
  // Only kNone leaves nothing to release.
  EXPECT_EQ(db.releases, c.answer == FakeConnection::Answer::kNone ? 0 : 1);
}

using Answer = FakeConnection::Answer;

// Only counts of 0 and 1 under status 0 are answers. Table names are unique in a database, so 2 or
// -1 cannot be a true count and reads as a failure.
INSTANTIATE_TEST_SUITE_P(
    Answers, VerinfoProbeTest,
    testing::Values(
        ProbeCase{"NoTable", 0, Answer::kRow, 0, VerinfoProbe::kNoTable},
        ProbeCase{"TableWithoutRow", 0, Answer::kRow, 1, VerinfoProbe::kTableWithoutRow},
        ProbeCase{"CountPastOne", 0, Answer::kRow, 2, VerinfoProbe::kFailed},
        ProbeCase{"NegativeCount", 0, Answer::kRow, -1, VerinfoProbe::kFailed},
        // A count of 0 with a failed status would start from 11 on trust.
        ProbeCase{"FailedStatusWithACountOfZero", 1, Answer::kRow, 0, VerinfoProbe::kFailed},
        ProbeCase{"FailedStatusWithoutRow", 1, Answer::kEof, 0, VerinfoProbe::kFailed},
        ProbeCase{"FailedStatusWithoutResult", 1, Answer::kNone, 0, VerinfoProbe::kFailed},
        ProbeCase{"NoRow", 0, Answer::kEof, 0, VerinfoProbe::kFailed},
        ProbeCase{"NoResult", 0, Answer::kNone, 0, VerinfoProbe::kFailed}),
    [](const testing::TestParamInfo<ProbeCase>& test) { return std::string(test.param.name); });

}  // namespace
