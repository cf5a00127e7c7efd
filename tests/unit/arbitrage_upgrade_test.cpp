/*
 * Checks the upgrade of the arbitrage database against a fake connection, so no real database is
 * opened. A test sets what the fake answers to the version query and which statements fail, reads
 * the version row, hands the result to the upgrade, then compares the recorded statements, the
 * count of released results or the printed text with what is expected. The planning of the steps
 * is tested by itself, from a version number alone. Expected statement lists share one builder, so
 * a change to the upgrade's SQL or its order has to be made in the constants here as well.
 */
#include "arbdb/arbitrage_upgrade.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/unit/fake_connection.h"

namespace {

constexpr char kQuery[] = "select dbversion from verinfo;";
constexpr char kCreateVersion[] = "create table verinfo(dbversion integer);";
constexpr char kInsertVersion[] = "insert into verinfo values(1);";
// Expected when no version is known and none could be stored: the query gave no row, the stored
// value is -1, or making or filling the version table failed.
constexpr char kFallback[] = "update verinfo set dbversion=2";
// Expected last on every path, even where no column is added.
constexpr char kFinal[] = "update verinfo set dbversion=5";
constexpr char kArOrder[] =
    "CREATE TABLE [ArOrder] ([id] INTEGER  NOT NULL,[ArId] INTEGER  NOT NULL,[Type] INTEGER  NOT NULL,[Direct] VARCHAR(10)  NOT NULL,[Offset] VARCHAR(10)  NOT NULL,[Volume] INTEGER  NOT NULL,[Price] NUMERIC  NOT NULL,[status] INTEGER  NOT NULL,[CurDstVol] INTEGER  NOT NULL,[CurPos] INTEGER  NOT NULL,[LegNum] INTEGER  NOT NULL,[OrderTime] VARCHAR(20)  NOT NULL,[ValidDate] INTEGER  NOT NULL,[InvestorId] VARCHAR(20)  NOT NULL,[OrderStatusMsg] VARCHAR(30)  NULL );";
constexpr char kArLegOrder[] =
    "CREATE TABLE ArLegOrder (id INTEGER  NOT NULL, ArId INTEGER  NOT NULL, LegIndex INTEGER  NOT NULL, DstPos INTEGER  NOT NULL,CurPos INTEGER  NOT NULL, CurDstPos INTEGER  NOT NULL, SrcPos INTEGER  NOT NULL, InvestorId VARCHAR(20)  NOT NULL);";
// Kept in the order they run, since paths are described by an index into this list. Step 2 runs
// index 0, step 3 runs 1 and 2, step 4 runs 3 to 5. The text is compared exactly, so spelling,
// case and spacing must match the upgrade's own.
const std::vector<std::string> kColumns = {
    "alter table arorder add detail varchar(500) default '-';",
    "ALTER TABLE ArLegOrder ADD  ValidDate INTEGER DEFAULT 0;",
    "alter table ArLegOrder add cancelpos integer default 0;",
    "alter table ArLegOrder add TotalPirce double default 0.00;",
    "alter table ArLegOrder add TotalVolume integer default 0;",
    "alter table ArOrder add TradeSpread double default 0.00;",
};

// Builds a full expected run: the statements before the columns, the columns from first_column on,
// then the final stamp. first_column may be at most 6, the size of kColumns, which adds no column;
// Then({}, 6) is just kFinal.
std::vector<std::string> Then(std::vector<std::string> head, std::size_t first_column) {
  head.insert(head.end(), kColumns.begin() + static_cast<std::ptrdiff_t>(first_column),
              kColumns.end());
  head.emplace_back(kFinal);
  return head;
}

struct PathCase {
  const char* name;
  // 0 is a query that succeeded, 1 one that failed; only a failed one leads to making the version
  // table.
  int query_status;
  FakeConnection::Answer answer;
  // Matters only with a kRow answer; the other cases leave it 0 and still expect the path without
  // a version.
  std::int32_t stored;
  // Statements the fake refuses. They stay in the expected list, because an attempt is recorded
  // whether or not it succeeds.
  std::vector<std::string> failing;
  std::vector<std::string> expected;
  // One when the query handed out a result, even an empty one or one from a failed query; zero
  // when there was none to release.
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
  // Failing statements print messages; they are captured and dropped here, as the message tests
  // below check their text.
  testing::internal::CaptureStdout();
  UpgradeArbitrageDatabase(db, ReadArbitrageVersionRow(db));
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(db.queries, std::vector<std::string>{kQuery});
  // Compares order as well as content, so a statement moved, repeated or left out fails the case.
  EXPECT_EQ(db.executed, c.expected);
  EXPECT_EQ(db.releases, c.releases);
}

using A = FakeConnection::Answer;
// A stored 3 skips index 0 and expects the other five columns and the final stamp. A table that
// cannot be made skips the insert and goes to the fallback, while a failed insert is followed by
// it. A stored -1 reads like no version, but -2 gets no fallback.
INSTANTIATE_TEST_SUITE_P(
    Paths, ArbitragePathTest,
    testing::Values(
        PathCase{"NewDatabase",
                 1,
                 A::kNone,
                 0,
                 {},
                 Then({kCreateVersion, kInsertVersion, kArOrder, kArLegOrder}, 0),
                 0},
        PathCase{"FailedQueryResultIsReleased",
                 1,
                 A::kEof,
                 0,
                 {},
                 Then({kCreateVersion, kInsertVersion, kArOrder, kArLegOrder}, 0),
                 1},
        PathCase{"VersionTableCannotBeMade",
                 1,
                 A::kNone,
                 0,
                 {kCreateVersion},
                 Then({kCreateVersion, kFallback, kArOrder, kArLegOrder}, 0),
                 0},
        PathCase{"FirstRowCannotBeInserted",
                 1,
                 A::kNone,
                 0,
                 {kInsertVersion},
                 Then({kCreateVersion, kInsertVersion, kFallback, kArOrder, kArLegOrder}, 0),
                 0},
        PathCase{"NoResult", 0, A::kNone, 0, {}, Then({kFallback, kArOrder, kArLegOrder}, 0), 0},
        PathCase{
            "EmptyVersionTable", 0, A::kEof, 0, {}, Then({kFallback, kArOrder, kArLegOrder}, 0), 1},
        PathCase{
            "StoredMinusOne", 0, A::kRow, -1, {}, Then({kFallback, kArOrder, kArLegOrder}, 0), 1},
        PathCase{"StoredMinusTwo", 0, A::kRow, -2, {}, Then({kArOrder, kArLegOrder}, 0), 1},
        PathCase{"StoredZero", 0, A::kRow, 0, {}, Then({kArOrder, kArLegOrder}, 0), 1},
        PathCase{"StoredOne", 0, A::kRow, 1, {}, Then({kArOrder, kArLegOrder}, 0), 1},
        PathCase{"StoredTwo", 0, A::kRow, 2, {}, Then({}, 0), 1},
        PathCase{"StoredThree", 0, A::kRow, 3, {}, Then({}, 1), 1},
        PathCase{"StoredFour", 0, A::kRow, 4, {}, Then({}, 3), 1},
        PathCase{"StoredFive", 0, A::kRow, 5, {}, Then({}, 6), 1},
        PathCase{"StoredSix", 0, A::kRow, 6, {}, Then({}, 6), 1}),
    [](const testing::TestParamInfo<PathCase>& test) { return std::string(test.param.name); });

struct PlanCase {
  const char* name;
  std::int32_t version;
  // True for -1 alone, not for every negative version.
  bool stamps_fallback;
  bool makes_order_tables;
  std::int32_t first_column_step;  // the steps taken run from it to 4; 0 when none is
  // Counts steps, not statements: the three steps together carry six statements.
  std::size_t column_steps;
};

class ArbitragePlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(ArbitragePlanTest, MakesTheOrderTablesAtOneOrBelowAndTakesTheColumnStepsFromTheVersion) {
  const PlanCase& c = GetParam();
  const ArbitrageUpgradePlan plan = PlanArbitrageUpgrade(c.version);
  EXPECT_EQ(plan.stamps_fallback, c.stamps_fallback);
  EXPECT_EQ(plan.makes_order_tables, c.makes_order_tables);
  // Stops the case on a wrong count, before the numbers are compared one by one.
  ASSERT_EQ(plan.column_steps.size(), c.column_steps);
  for (std::size_t i = 0; i < plan.column_steps.size(); ++i) {
    EXPECT_EQ(plan.column_steps[i].number, c.first_column_step + static_cast<std::int32_t>(i));
  }
}

// The first step is the version itself, but never below 2: version 4 leaves step 4 alone, and 5 or
// more leaves none. The two extremes of the type show that the range has no gap at its ends.
INSTANTIATE_TEST_SUITE_P(Versions, ArbitragePlanTest,
                         testing::Values(PlanCase{"Lowest", INT32_MIN, false, true, 2, 3},
                                         PlanCase{"NoVersion", -1, true, true, 2, 3},
                                         PlanCase{"Zero", 0, false, true, 2, 3},
                                         PlanCase{"MadeVersionTable", 1, false, true, 2, 3},
                                         PlanCase{"Two", 2, false, false, 2, 3},
                                         PlanCase{"Four", 4, false, false, 4, 1},
                                         PlanCase{"Target", 5, false, false, 0, 0},
                                         PlanCase{"AboveTarget", 6, false, false, 0, 0},
                                         PlanCase{"Highest", INT32_MAX, false, false, 0, 0}),
                         [](const testing::TestParamInfo<PlanCase>& test) {
                           return std::string(test.param.name);
                         });

struct ReadCase {
  const char* name;
  int query_status;
  FakeConnection::Answer answer;
  bool query_failed;
  std::optional<std::int32_t> version;
  int releases;
};

class ArbitrageVersionReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ArbitrageVersionReadTest, AFailedQueryIsNoVersionWhateverItHandsOut) {
  const ReadCase& c = GetParam();
  FakeConnection db;
  db.query_status = c.query_status;
  db.answer = c.answer;
  // A value that would be noticed: if the status were ignored, FailedWithRow would yield 3 instead
  // of no version.
  db.value = 3;
  const ArbitrageVersionRead read = ReadArbitrageVersionRow(db);
  EXPECT_EQ(db.queries, std::vector<std::string>{kQuery});
  EXPECT_EQ(read.query_failed, c.query_failed);
  EXPECT_EQ(read.version, c.version);
  EXPECT_EQ(db.releases, c.releases);
  // Reading only queries; every change is left to the upgrade.
  EXPECT_TRUE(db.executed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ArbitrageVersionReadTest,
    testing::Values(ReadCase{"Row", 0, A::kRow, false, 3, 1},
                    ReadCase{"NoRow", 0, A::kEof, false, std::nullopt, 1},
                    ReadCase{"NoResult", 0, A::kNone, false, std::nullopt, 0},
                    ReadCase{"FailedWithRow", 1, A::kRow, true, std::nullopt, 1},
                    ReadCase{"FailedWithoutRow", 1, A::kEof, true, std::nullopt, 1},
                    ReadCase{"FailedWithoutResult", 1, A::kNone, true, std::nullopt, 0}),
    [](const testing::TestParamInfo<ReadCase>& test) { return std::string(test.param.name); });

// With everything failing, the table creation fails without a message of its own and the insert is
// not tried, so the output opens with the fallback stamp's failure. Each later statement is still
// attempted after the one before it failed.
TEST(ArbitrageMessages, EveryFailurePrintsItsMessageInOrder) {
  FakeConnection db;
  db.fail_all = true;
  db.query_status = 1;
  db.answer = A::kNone;
  testing::internal::CaptureStdout();
  UpgradeArbitrageDatabase(db, ReadArbitrageVersionRow(db));
  const std::string out = testing::internal::GetCapturedStdout();

  const std::string stamp_failed = "\n 更新 ArDB 更新号失败";
  std::string expected = stamp_failed;
  expected += std::string("\n sql 执行失败! [") + kArOrder + "]";
  expected += std::string("\n sql 执行失败! [") + kArLegOrder + "]";
  // Column failures are worded differently from those of the two order tables.
  for (const std::string& column : kColumns) {
    expected += "\n Execute Sql fail: [" + column + "]";
  }
  expected += stamp_failed;
  EXPECT_EQ(out, expected);
}

// The version query fails here too, which shows that a failed query prints nothing by itself.
TEST(ArbitrageMessages, NothingIsPrintedWhenEveryStatementSucceeds) {
  FakeConnection db;
  db.query_status = 1;
  db.answer = A::kNone;
  testing::internal::CaptureStdout();
  UpgradeArbitrageDatabase(db, ReadArbitrageVersionRow(db));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
