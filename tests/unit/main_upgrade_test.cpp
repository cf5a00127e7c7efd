#include "maindb/main_upgrade.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/unit/fake_connection.h"

namespace {

constexpr char kStamp[] = "update verinfo set dbversion=52;";

// Statements per step, as the client's steps 29 to 51 hold them.
const std::map<int, std::size_t> kStatementsPerStep = {
    {29, 10}, {30, 1}, {31, 56}, {32, 2}, {33, 3}, {34, 2}, {35, 2}, {36, 1},
    {37, 1},  {38, 2}, {39, 2},  {40, 2}, {41, 1}, {42, 1}, {43, 2}, {44, 1},
    {45, 4},  {46, 3}, {47, 2},  {48, 1}, {49, 4}, {50, 10}, {51, 2}};

std::size_t StatementsFrom(std::int32_t start) {
  std::size_t count = 0;
  for (const auto& [step, statements] : kStatementsPerStep) {
    if (start <= step) {
      count += statements;
    }
  }
  return count;
}

struct UpgradeRun {
  std::string output;
  FakeConnection db;
};

void Upgrade(std::int32_t start, UpgradeRun* run) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(UpgradeMainDatabase(run->db, start), 1);
  run->output = testing::internal::GetCapturedStdout();
}

TEST(MainUpgradeSteps, TableHoldsStepsTwentyNineToFiftyOneInOrder) {
  const auto& steps = MainUpgradeSteps();
  ASSERT_EQ(steps.size(), kStatementsPerStep.size());
  auto expected = kStatementsPerStep.begin();
  for (const UpgradeStep& step : steps) {
    EXPECT_EQ(step.number, expected->first);
    EXPECT_EQ(step.statements.size(), expected->second) << "step " << step.number;
    ++expected;
  }
}

class MainUpgradeGateTest : public testing::TestWithParam<std::int32_t> {};

TEST_P(MainUpgradeGateTest, RunsTheStepsFromTheStartVersionThenStamps) {
  const std::int32_t start = GetParam();
  UpgradeRun run;
  Upgrade(start, &run);
  ASSERT_EQ(run.db.executed.size(), StatementsFrom(start) + 1);
  EXPECT_EQ(run.db.executed.back(), kStamp);
  EXPECT_EQ(run.output, "Execute Finished!");
}

INSTANTIATE_TEST_SUITE_P(StartVersions, MainUpgradeGateTest,
                         testing::Values(INT32_MIN, -1, 0, 11, 28, 29, 30, 31, 32, 43, 44, 45,
                                         51, 52, 53, INT32_MAX),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                           const std::int32_t start = info.param;
                           return start < 0 ? "Minus" + std::to_string(-std::int64_t{start})
                                            : std::to_string(start);
                         });

TEST(MainUpgrade, FailedStampIsReportedBeforeTheClosingLine) {
  UpgradeRun run;
  run.db.failing.insert(kStamp);
  Upgrade(52, &run);
  EXPECT_EQ(run.output, "Save db version fail.Execute Finished!");
}

TEST(MainUpgrade, EveryFailureIsPrintedInItsStepsFormatAndNothingIsSkipped) {
  UpgradeRun run;
  run.db.fail_all = true;
  Upgrade(11, &run);
  std::string expected;
  for (const UpgradeStep& step : MainUpgradeSteps()) {
    for (const char* statement : step.statements) {
      char line[1024];
      std::snprintf(line, sizeof line, step.failure_format, statement);
      expected += line;
    }
  }
  expected += "Save db version fail.Execute Finished!";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.db.executed.size(), StatementsFrom(11) + 1);
}

}  // namespace
