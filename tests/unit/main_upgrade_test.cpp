/*
 * Runs the main database upgrade against a fake connection and checks what it did: the statements
 * executed, the text printed to stdout and the returned flag. The expected counts and failure
 * texts come from a table kept here, so a change to the real steps has to be matched in it. Each
 * run gets its own connection, with its failures set before the upgrade starts. The tests that
 * watch statements share globals, so they reset those and install the watch before a run, then
 * clear the watch after it.
 */
#include "maindb/main_upgrade.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/fake_connection.h"

namespace {

// Compared with the last statement executed and used as the key of a failure, so it must match the
// upgrade's text to the character.
constexpr char kStamp[] = "update verinfo set dbversion=52;";

// What a failed statement of a step prints before and after the statement,
// written out here rather than taken from the steps' table.
struct FailureText {
  const char* before;
  const char* after;
};
// These texts differ only in a blank, a line feed or a letter's case, and the output is compared
// exactly, so they can't be merged.
constexpr FailureText kEndsLine{"Execute Sql fail -[", "].\n"};
constexpr FailureText kEndsLineAfterBlank{"Execute Sql fail -[", "]. \n"};
constexpr FailureText kStartsLine{"\n Execute Sql fail: [", "]"};
constexpr FailureText kStartsLineTight{"\n Execute Sql fail:[", "]"};
constexpr FailureText kStartsLineLowerSql{"\n Execute sql fail: [", "]"};

// The client's steps 29 to 51: how many statements each holds, and what a
// failed one prints.
struct Step {
  std::int32_t number;
  std::size_t statements;
  FailureText failure;
};
// clang-format off
constexpr Step kSteps[] = {
    {29, 10, kEndsLine},
    {30, 1, kEndsLine},
    {31, 56, kStartsLine},
    {32, 2, kStartsLine},
    {33, 3, kStartsLine},
    {34, 2, kStartsLine},
    {35, 2, kStartsLine},
    {36, 1, kStartsLine},
    {37, 1, kStartsLine},
    {38, 2, kStartsLine},
    {39, 2, kStartsLine},
    {40, 2, kStartsLine},
    {41, 1, kStartsLine},
    {42, 1, kStartsLine},
    {43, 2, kStartsLine},
    {44, 1, kStartsLine},
    {45, 4, kEndsLineAfterBlank},
    {46, 3, kStartsLineTight},
    {47, 2, kStartsLineLowerSql},
    {48, 1, kStartsLineTight},
    {49, 4, kStartsLineTight},
    {50, 10, kStartsLine},
    {51, 2, kStartsLineTight},
};
// clang-format on

std::size_t StatementsFrom(std::int32_t start) {
  std::size_t count = 0;
  for (const Step& step : kSteps) {
    // The start version's own step is included: 51 counts 2 statements, 52 counts none, and 29 or
    // less counts all 115.
    if (start <= step.number) {
      count += step.statements;
    }
  }
  return count;
}

struct UpgradeRun {
  std::string output;
  FakeConnection db;
  bool stamped = false;
};

// Stdout capture can't be nested, so it is ended here before another run can begin one.
void Upgrade(std::int32_t start, UpgradeRun* run) {
  testing::internal::CaptureStdout();
  run->stamped = UpgradeMainDatabase(run->db, start);
  run->output = testing::internal::GetCapturedStdout();
}

TEST(MainUpgradeSteps, TableHoldsStepsTwentyNineToFiftyOneInOrder) {
  const auto steps = MainUpgradeSteps();
  // Stops the test on a mismatch, since the loop indexes both tables with the same i.
  ASSERT_EQ(steps.size(), std::size(kSteps));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].number, kSteps[i].number);
    EXPECT_EQ(steps[i].statements.size(), kSteps[i].statements) << "step " << steps[i].number;
  }
}

struct PlanCase {
  const char* name;
  std::int32_t start;
  std::int32_t first_step;  // the steps taken run from it to 51; 0 when none is
  std::size_t steps;
};

class MainUpgradePlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(MainUpgradePlanTest, TakesTheStepsFromTheStartVersionOn) {
  const PlanCase& c = GetParam();
  const MainUpgradePlan plan = PlanMainUpgrade(c.start);
  ASSERT_EQ(plan.steps.size(), c.steps);
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    // The numbers must have no gaps: from 44, i runs 0 to 7 and gives 44 to 51. With an empty plan
    // nothing is compared, so first_step may be 0.
    EXPECT_EQ(plan.steps[i].number, c.first_step + static_cast<std::int32_t>(i));
  }
}

INSTANTIATE_TEST_SUITE_P(
    StartVersions, MainUpgradePlanTest,
    testing::Values(PlanCase{"Lowest", INT32_MIN, 29, 23}, PlanCase{"Zero", 0, 29, 23},
                    PlanCase{"Default", 11, 29, 23}, PlanCase{"Samples", 28, 29, 23},
                    PlanCase{"FirstStep", 29, 29, 23}, PlanCase{"SecondStep", 30, 30, 22},
                    PlanCase{"Inside", 44, 44, 8}, PlanCase{"LastStep", 51, 51, 1},
                    PlanCase{"Target", 52, 0, 0}, PlanCase{"AboveTarget", 53, 0, 0},
                    PlanCase{"Highest", INT32_MAX, 0, 0}),
    [](const testing::TestParamInfo<PlanCase>& test) { return std::string(test.param.name); });

class MainUpgradeGateTest : public testing::TestWithParam<std::int32_t> {};

TEST_P(MainUpgradeGateTest, RunsTheStepsFromTheStartVersionThenStamps) {
  const std::int32_t start = GetParam();
  UpgradeRun run;
  Upgrade(start, &run);
  // The extra one is the stamp, which runs even when no step does: 51 gives 2 + 1, while 52 and
  // above give 1. It also ensures that back() below has an element.
  ASSERT_EQ(run.db.executed.size(), StatementsFrom(start) + 1);
  EXPECT_EQ(run.db.executed.back(), kStamp);
  EXPECT_EQ(run.output, "Execute Finished!");
  EXPECT_TRUE(run.stamped);
}

INSTANTIATE_TEST_SUITE_P(StartVersions, MainUpgradeGateTest,
                         testing::Values(INT32_MIN, -1, 0, 11, 28, 29, 30, 31, 32, 43, 44, 45, 51,
                                         52, 53, INT32_MAX),
                         [](const testing::TestParamInfo<std::int32_t>& test) {
                           const std::int32_t start = test.param;
                           // A test name can't hold a minus sign. The value is widened before it
                           // is negated because -INT32_MIN doesn't fit in 32 bits; it becomes
                           // Minus2147483648.
                           return start < 0 ? "Minus" + std::to_string(-std::int64_t{start})
                                            : std::to_string(start);
                         });

TEST(MainUpgrade, FailedStampIsReportedBeforeTheClosingLine) {
  UpgradeRun run;
  run.db.failing.insert(kStamp);
  Upgrade(52, &run);
  EXPECT_EQ(run.output, "Save db version fail.Execute Finished!");
  EXPECT_FALSE(run.stamped);
}

TEST(MainUpgrade, EveryFailureIsPrintedInItsStepsFormatAndNothingIsSkipped) {
  UpgradeRun run;
  run.db.fail_all = true;
  Upgrade(11, &run);
  const auto steps = MainUpgradeSteps();
  ASSERT_EQ(steps.size(), std::size(kSteps));
  std::string expected;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The statement's text comes from the upgrade's own table, so this checks the wrapping and the
    // order, not the SQL itself.
    for (const char* statement : steps[i].statements) {
      expected += std::string(kSteps[i].failure.before) + statement + kSteps[i].failure.after;
    }
  }
  expected += "Save db version fail.Execute Finished!";
  EXPECT_EQ(run.output, expected);
  // All 115 statements and the stamp were tried, though each one failed.
  EXPECT_EQ(run.db.executed.size(), StatementsFrom(11) + 1);
  EXPECT_FALSE(run.stamped);
}

// The driver's watch: a stop asked for after the Nth statement lets no
// further one run, the stamp included, and prints nothing more.
int g_ran = 0;
int g_stop_after = 0;
// With >=, a limit of 0 stops the run before its first statement.
bool StopAfterN() { return g_ran >= g_stop_after; }
void CountStatement(const char*, std::int32_t, int) { ++g_ran; }

TEST(MainUpgrade, StopRequestedEndsTheRunBeforeTheNextStatementAndItsStamp) {
  // 0 stops before anything runs, 1 inside step 29, and 40 inside step 31: steps 29 and 30 hold 11
  // statements, so 29 of its 56 have run.
  for (const int stop_after : {0, 1, 40}) {
    g_ran = 0;
    g_stop_after = stop_after;
    WatchStatements(StatementWatch{StopAfterN, CountStatement});
    UpgradeRun run;
    // With every statement failing, a stamp that was wrongly tried would print its failure text,
    // which the last check looks for.
    run.db.fail_all = true;
    Upgrade(11, &run);
    // The watch isn't tied to a connection, so one left in place would act on later runs too.
    WatchStatements(StatementWatch{nullptr, nullptr});
    EXPECT_EQ(run.db.executed.size(), static_cast<std::size_t>(stop_after));
    EXPECT_EQ(g_ran, stop_after);
    EXPECT_FALSE(run.stamped);
    EXPECT_EQ(run.output.find("Save db version fail."), std::string::npos);
  }
}

// The watch is told each statement's step, in run order, and the code that
// Execute returned, whatever int the library gives: the record lists them so.
std::vector<std::pair<std::int32_t, int>> g_told;
void NoteStatement(const char*, std::int32_t step, int code) { g_told.emplace_back(step, code); }

TEST(MainUpgrade, TheWatchIsToldEachStatementsStepAndTheCodeThatExecuteReturned) {
  for (const int code :
       {0, 1, 13, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    g_told.clear();
    // With no stop function the run goes to its end, so all 116 statements are told.
    WatchStatements(StatementWatch{nullptr, NoteStatement});
    UpgradeRun run;
    run.db.fail_all = code != 0;
    run.db.failure_code = code;
    Upgrade(11, &run);
    WatchStatements(StatementWatch{nullptr, nullptr});
    std::vector<std::pair<std::int32_t, int>> expected;
    for (const Step& step : kSteps) {
      // Adds one equal pair for each statement of the step: step 29 gives ten of {29, code}.
      expected.insert(expected.end(), step.statements, {step.number, code});
    }
    // The stamp belongs to no step and is told under the target version.
    expected.emplace_back(kMainTargetVersion, code);
    EXPECT_EQ(g_told, expected) << "code " << code;
    // Only 0 is success; negative codes fail just as positive ones do.
    EXPECT_EQ(run.stamped, code == 0);
  }
}

}  // namespace
