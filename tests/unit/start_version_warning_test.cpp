// What the run says when the start version given on the command line parts
// from the version that halvodb.dat records, by the plans of both.
#include "run/start_version_warning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Compares the steps a run would take from the recorded version with those it takes from the given
// start, and expects a warning only where the two differ. In these cases a version stands for the
// steps from its own number up, within 29 to 51, so 28 or less means all of them and 52 or more
// means none. A start above the recorded version can skip steps, and one below it can repeat them.
// The same warning is checked in English and in Chinese.
struct WarningCase {
  const char* name;
  std::int32_t recorded;
  std::int32_t start;
  const char* warning;  // "" when the run takes the steps it would take anyway
};

class StartVersionWarningTest : public testing::TestWithParam<WarningCase> {};
// A class of its own, because gtest runs each case of a suite through every TEST_P of its class:
// sharing one would hold the English text against the Chinese cases.
class StartVersionWarningInChinese : public testing::TestWithParam<WarningCase> {};

TEST_P(StartVersionWarningTest, SaysTheStepsSkippedOrTakenAgain) {
  EXPECT_EQ(StartVersionWarning(GetParam().recorded, GetParam().start).English(),
            GetParam().warning);
}

// The charset is part of what is checked: the comparison is byte for byte, so the same sentence in
// GBK would fail.
TEST_P(StartVersionWarningInChinese, SaysTheStepsInChinese) {
  EXPECT_EQ(StartVersionWarning(GetParam().recorded, GetParam().start)
                .In(Language::kChinese, Charset::kUtf8),
            GetParam().warning);
}

// The widest gap two versions can have: the difference between these does not fit in 32 signed
// bits, so the steps have to be found without subtracting one from the other.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Recorded 28 and start 31: the plans are 29 to 51 and 31 to 51, so 29 and 30 are skipped.
// Recorded 60 and start 51: the first plan is empty and the second holds only 51, which runs
// again. The wording follows the count: "step 40" for one, "29 and 30" for two, "29 to 51" for
// more. A new case needs a name of letters, digits or underscores, unique in its suite, since
// gtest makes it part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    StartVersions, StartVersionWarningTest,
    testing::Values(
        WarningCase{"SkipsEveryStep", 28, 99,
                    "dbupgrade: halvodb.dat is at 28; starting at 99 skips steps 29 to 51\n"},
        WarningCase{"SkipsTheFirstSteps", 28, 31,
                    "dbupgrade: halvodb.dat is at 28; starting at 31 skips steps 29 and 30\n"},
        WarningCase{"SkipsOneStep", 40, 41,
                    "dbupgrade: halvodb.dat is at 40; starting at 41 skips step 40\n"},
        WarningCase{"SkipsFromTheLowest", kMin, kMax,
                    "dbupgrade: halvodb.dat is at -2147483648; starting at 2147483647 skips steps "
                    "29 to 51\n"},
        WarningCase{"RepeatsEveryStepOnAnUpgradedDesk", 52, 0,
                    "dbupgrade: halvodb.dat is at 52; starting at 0 runs steps 29 to 51 again, so "
                    "their rows may be inserted twice\n"},
        WarningCase{"RepeatsSomeSteps", 52, 31,
                    "dbupgrade: halvodb.dat is at 52; starting at 31 runs steps 31 to 51 again, "
                    "so their rows may be inserted twice\n"},
        WarningCase{"RepeatsOneStep", 45, 44,
                    "dbupgrade: halvodb.dat is at 45; starting at 44 runs step 44 again, so its "
                    "rows may be inserted twice\n"},
        WarningCase{"RepeatsAboveTheTarget", 60, 51,
                    "dbupgrade: halvodb.dat is at 60; starting at 51 runs step 51 again, so its "
                    "rows may be inserted twice\n"},
        // The same steps either way: nothing to say.
        WarningCase{"SameVersion", 31, 31, ""}, WarningCase{"BothBelowEveryStep", 11, 28, ""},
        WarningCase{"BothBelowEveryStepTheOtherWay", 28, 0, ""},
        WarningCase{"BothAtOrPastTheTarget", 52, 99, ""},
        WarningCase{"PastTheTargetTheOtherWay", 99, 52, ""}),
    [](const testing::TestParamInfo<WarningCase>& test) { return std::string(test.param.name); });

// The same in Chinese, as a UTF-8 screen shows it (u8: this file's other
// literals are GBK).
INSTANTIATE_TEST_SUITE_P(
    InChinese, StartVersionWarningInChinese,
    testing::Values(
        WarningCase{"SkipsEveryStep", 28, 99,
                    u8"dbupgrade：halvodb.dat 的版本是 28；从 99 开始会跳过第 29 到第 51 步\n"},
        WarningCase{"SkipsTwoSteps", 28, 31,
                    u8"dbupgrade：halvodb.dat 的版本是 28；从 31 开始会跳过第 29 和第 30 步\n"},
        WarningCase{"RepeatsSteps", 52, 31,
                    u8"dbupgrade：halvodb.dat 的版本是 52；从 31 开始会再次运行第 31 到第 51 步，"
                    u8"这些步骤的数据可能被插入两次\n"},
        WarningCase{"RepeatsOneStep", 45, 44,
                    u8"dbupgrade：halvodb.dat 的版本是 45；从 44 开始会再次运行第 44 步，"
                    u8"这一步的数据可能被插入两次\n"},
        WarningCase{"NoDeparture", 52, 99, ""}),
    [](const testing::TestParamInfo<WarningCase>& test) { return std::string(test.param.name); });

}  // namespace
