// What the run says when the start version given on the command line parts
// from the version that halvodb.dat records, by the plans of both.
#include "driver/start_version_warning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Both versions are plain int32 values with no range of their own: the rows go below the first
// step, past the last one and to the limits of the type.
struct WarningCase {
  const char* name;
  std::int32_t recorded;
  std::int32_t start;
  const char* warning;  // "" when the run takes the steps it would take anyway
};

class StartVersionWarningTest : public testing::TestWithParam<WarningCase> {};

TEST_P(StartVersionWarningTest, SaysTheStepsSkippedOrTakenAgain) {
  // The whole text is compared, so the wording, the step range and the closing newline are all
  // fixed here.
  EXPECT_EQ(StartVersionWarning(GetParam().recorded, GetParam().start), GetParam().warning);
}

// The distance between these two does not fit in an int32, so the row that uses both fails if the
// steps are counted by a plain difference of the versions.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The rows agree on one plan: a run at version v takes steps max(v, 29) to 51, and none from 52
// on. Going from 28 to 31 therefore skips 29 and 30, and going back from 60 to 51 repeats step 51
// alone, not 51 to 59. The wording follows the count: one step is "step 40", two are joined by
// "and", more by "to", and "its" or "their" agrees with it.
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

}  // namespace
