#include "arbdb/arbitrage_upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/fake_connection.h"

namespace {

constexpr char kQuery[] = "select dbversion from verinfo;";
constexpr char kCreateVersion[] = "create table verinfo(dbversion integer);";
constexpr char kInsertVersion[] = "insert into verinfo values(1);";
constexpr char kFallback[] = "update verinfo set dbversion=2";
constexpr char kFinal[] = "update verinfo set dbversion=5";
constexpr char kArOrder[] =
    "CREATE TABLE [ArOrder] ([id] INTEGER  NOT NULL,[ArId] INTEGER  NOT NULL,[Type] INTEGER  NOT NULL,[Direct] VARCHAR(10)  NOT NULL,[Offset] VARCHAR(10)  NOT NULL,[Volume] INTEGER  NOT NULL,[Price] NUMERIC  NOT NULL,[status] INTEGER  NOT NULL,[CurDstVol] INTEGER  NOT NULL,[CurPos] INTEGER  NOT NULL,[LegNum] INTEGER  NOT NULL,[OrderTime] VARCHAR(20)  NOT NULL,[ValidDate] INTEGER  NOT NULL,[InvestorId] VARCHAR(20)  NOT NULL,[OrderStatusMsg] VARCHAR(30)  NULL );";
constexpr char kArLegOrder[] =
    "CREATE TABLE ArLegOrder (id INTEGER  NOT NULL, ArId INTEGER  NOT NULL, LegIndex INTEGER  NOT NULL, DstPos INTEGER  NOT NULL,CurPos INTEGER  NOT NULL, CurDstPos INTEGER  NOT NULL, SrcPos INTEGER  NOT NULL, InvestorId VARCHAR(20)  NOT NULL);";
const std::vector<std::string> kColumns = {
    "alter table arorder add detail varchar(500) default '-';",
    "ALTER TABLE ArLegOrder ADD  ValidDate INTEGER DEFAULT 0;",
    "alter table ArLegOrder add cancelpos integer default 0;",
    "alter table ArLegOrder add TotalPirce double default 0.00;",
    "alter table ArLegOrder add TotalVolume integer default 0;",
    "alter table ArOrder add TradeSpread double default 0.00;",
};

std::vector<std::string> Then(std::vector<std::string> head, std::size_t first_column) {
  head.insert(head.end(), kColumns.begin() + static_cast<std::ptrdiff_t>(first_column),
              kColumns.end());
  head.emplace_back(kFinal);
  return head;
}

struct PathCase {
  const char* name;
  int query_status;
  FakeConnection::Answer answer;
  std::int32_t stored;
  std::vector<std::string> failing;
  std::vector<std::string> expected;
  int releases;
};

class ArbitragePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(ArbitragePathTest, RunsTheStatementsOfItsPath) {
  const PathCase& c = GetParam();
  FakeConnection db;
  db.query_status = c.query_status;
  db.answer = c.answer;
  db.value = c.stored;
  db.failing.insert(c.failing.begin(), c.failing.end());
  testing::internal::CaptureStdout();
  UpgradeArbitrageDatabase(db);
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(db.queries, std::vector<std::string>{kQuery});
  EXPECT_EQ(db.executed, c.expected);
  EXPECT_EQ(db.releases, c.releases);
}

using A = FakeConnection::Answer;
INSTANTIATE_TEST_SUITE_P(
    Paths, ArbitragePathTest,
    testing::Values(
        PathCase{"NewDatabase", 1, A::kNone, 0, {},
                 Then({kCreateVersion, kInsertVersion, kArOrder, kArLegOrder}, 0), 0},
        PathCase{"FailedQueryResultIsReleased", 1, A::kEof, 0, {},
                 Then({kCreateVersion, kInsertVersion, kArOrder, kArLegOrder}, 0), 1},
        PathCase{"VersionTableCannotBeMade", 1, A::kNone, 0, {kCreateVersion},
                 Then({kCreateVersion, kFallback, kArOrder, kArLegOrder}, 0), 0},
        PathCase{"FirstRowCannotBeInserted", 1, A::kNone, 0, {kInsertVersion},
                 Then({kCreateVersion, kInsertVersion, kFallback, kArOrder, kArLegOrder}, 0), 0},
        PathCase{"NoResult", 0, A::kNone, 0, {}, Then({kFallback, kArOrder, kArLegOrder}, 0), 0},
        PathCase{"EmptyVersionTable", 0, A::kEof, 0, {}, Then({kFallback, kArOrder, kArLegOrder}, 0), 1},
        PathCase{"StoredMinusOne", 0, A::kRow, -1, {}, Then({kFallback, kArOrder, kArLegOrder}, 0), 1},
        PathCase{"StoredMinusTwo", 0, A::kRow, -2, {}, Then({kArOrder, kArLegOrder}, 0), 1},
        PathCase{"StoredZero", 0, A::kRow, 0, {}, Then({kArOrder, kArLegOrder}, 0), 1},
        PathCase{"StoredOne", 0, A::kRow, 1, {}, Then({kArOrder, kArLegOrder}, 0), 1},
        PathCase{"StoredTwo", 0, A::kRow, 2, {}, Then({}, 0), 1},
        PathCase{"StoredThree", 0, A::kRow, 3, {}, Then({}, 1), 1},
        PathCase{"StoredFour", 0, A::kRow, 4, {}, Then({}, 3), 1},
        PathCase{"StoredFive", 0, A::kRow, 5, {}, Then({}, 6), 1},
        PathCase{"StoredSix", 0, A::kRow, 6, {}, Then({}, 6), 1}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(ArbitrageMessages, EveryFailurePrintsItsMessageInOrder) {
  FakeConnection db;
  db.fail_all = true;
  db.query_status = 1;
  db.answer = A::kNone;
  testing::internal::CaptureStdout();
  UpgradeArbitrageDatabase(db);
  const std::string out = testing::internal::GetCapturedStdout();

  const std::string stamp_failed = "\n 更新 ArDB 更新号失败";
  std::string expected = stamp_failed;
  expected += std::string("\n sql 执行失败! [") + kArOrder + "]";
  expected += std::string("\n sql 执行失败! [") + kArLegOrder + "]";
  for (const std::string& column : kColumns) {
    expected += "\n Execute Sql fail: [" + column + "]";
  }
  expected += stamp_failed;
  EXPECT_EQ(out, expected);
}

TEST(ArbitrageMessages, NothingIsPrintedWhenEveryStatementSucceeds) {
  FakeConnection db;
  db.query_status = 1;
  db.answer = A::kNone;
  testing::internal::CaptureStdout();
  UpgradeArbitrageDatabase(db);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
