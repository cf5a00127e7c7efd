// What the driver says of the last run from its state: what each phase of a
// run that made no copy left undone, in a run's warning, and where it was
// cut, in --status.
#include "run/last_run.h"

#include <gtest/gtest.h>

#include <string>

#include "clock/shown_time.h"

namespace {

RunState At(RunPhase phase) {
  RunState state;
  state.process_id = 4242;
  state.started = "2026-12-18 19:00:00 +08:00";
  state.phase = phase;
  return state;
}

struct PhaseCase {
  RunPhase phase;
  const char* left_undone;  // in the run's warning
  const char* cut;          // in --status, after "was cut short "
};

class LastRunAt : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(LastRunAt, SaysWhatWasLeftUndoneInTheWarningAndWhereItWasCutInTheStatus) {
  RunState state = At(GetParam().phase);
  EXPECT_EQ(CutRunLine(state).English(),
            std::string("dbupgrade: the run of 2026-12-18 19:00:00 +08:00 (process 4242) ") +
                GetParam().left_undone + "\n");
  const std::string cut =
      std::string(
          "The last run (process 4242, started 2026-12-18 19:00:00 +08:00) was cut short ") +
      GetParam().cut;
  // Without a copy it had written nothing but a stamp; with one, --status
  // tells what it left of each database, and the run's put-back says what
  // it does with it, so the warning says nothing.
  EXPECT_EQ(LastRunLine(state).English(),
            cut + "; it had made no copy, so it had run no statement but a version stamp");
  DatabaseState copied;
  copied.name = "halvodb.dat";
  copied.copied = true;
  state.databases = {copied};
  EXPECT_EQ(LastRunLine(state).English(), cut);
  EXPECT_TRUE(CutRunLine(state).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Phases, LastRunAt,
    ::testing::Values(
        PhaseCase{RunPhase::kStarted, "stopped before it opened a database; nothing was changed",
                  "before it opened a database"},
        PhaseCase{RunPhase::kMain,
                  "stopped during the upgrade of halvodb.dat, having run no statement but a version"
                  " stamp; nothing needs putting back",
                  "during the upgrade of halvodb.dat"},
        PhaseCase{RunPhase::kArbitrage,
                  "stopped during the upgrade of NewArbitrage.dat, having run no statement but"
                  " version stamps; nothing needs putting back",
                  "during the upgrade of NewArbitrage.dat"},
        PhaseCase{RunPhase::kStamped,
                  "stopped after both upgrades had run to their stamps; no step will run again"
                  " unless a stamp failed",
                  "after both upgrades had run"}),
    [](const ::testing::TestParamInfo<PhaseCase>& test) {
      return std::to_string(static_cast<int>(test.param.phase));
    });

TEST(LastRun, AnEndedRunIsSaidToHaveFinishedWithItsStatus) {
  RunState state = At(RunPhase::kEnded);
  state.exit_status = 1;
  EXPECT_TRUE(WhatWasLeftUndone(state).empty());
  EXPECT_TRUE(CutRunLine(state).empty());
  EXPECT_EQ(
      LastRunLine(state).English(),
      "The last run (process 4242, started 2026-12-18 19:00:00 +08:00) finished with exit status 1");
}

TEST(LastRun, ARunOfAnUnknownTimeIsNamedByItsProcess) {
  RunState state = At(RunPhase::kMain);
  state.started.clear();
  EXPECT_EQ(CutRunLine(state).English().rfind(
                "dbupgrade: the run of an unknown time (process 4242) stopped", 0),
            0u);
}

// A state of an earlier copy of the tool holds the local time without its
// offset; the start's seconds give it again with one. The run that left the
// databases has no seconds in such a state, and is named as it was.
TEST(LastRun, AStartWithoutItsOffsetIsShownWithTheOffsetOfItsSeconds) {
  RunState state = At(RunPhase::kEnded);
  EXPECT_EQ(ShownStart(state), "2026-12-18 19:00:00 +08:00");
  state.started = "2026-12-18 19:00:00";
  state.start_time = 1797591600;
  EXPECT_EQ(ShownStart(state), LocalTimeText(1797591600));
  EXPECT_EQ(RunOf(state).English(), "the run of " + LocalTimeText(1797591600));
  state.left_by_started = "2026-12-17 08:00:00";
  EXPECT_EQ(RunOf(state).English(), "the run of 2026-12-17 08:00:00");
}

// In Chinese, in GBK as the record keeps it, the started time and process as
// they came (this file's literals are GBK).
TEST(LastRun, TheCutRunIsSaidInChinese) {
  RunState state = At(RunPhase::kMain);
  EXPECT_EQ(CutRunLine(state).In(Language::kChinese, Charset::kGbk),
            "dbupgrade：2026-12-18 19:00:00 +08:00 开始的那次运行（PID 4242）在升级 halvodb.dat "
            "时停止了，此前除了写版本号之外没有执行任何语句；不需要还原\n");
  state.started.clear();
  state.phase = RunPhase::kStarted;
  EXPECT_EQ(CutRunLine(state).In(Language::kChinese, Charset::kGbk),
            "dbupgrade：开始时间不明的那次运行（PID 4242）在打开数据库之前就停止了；"
            "什么都没有改动\n");
}

TEST(LastRun, TheStatusLineIsSaidInChinese) {
  RunState state = At(RunPhase::kEnded);
  state.exit_status = 5;
  EXPECT_EQ(LastRunLine(state).In(Language::kChinese, Charset::kGbk),
            "上次运行（PID 4242，2026-12-18 19:00:00 +08:00 开始）已经结束，退出码 5");
  state.phase = RunPhase::kStarted;
  state.started.clear();
  EXPECT_EQ(LastRunLine(state).In(Language::kChinese, Charset::kGbk),
            "上次运行（PID 4242，开始时间不明）在打开数据库之前中断了；它还没有做备份，"
            "所以除了写版本号之外没有执行过任何语句");
}

}  // namespace
