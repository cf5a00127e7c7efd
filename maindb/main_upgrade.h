#ifndef DBUPGRADE_MAINDB_MAIN_UPGRADE_H_
#define DBUPGRADE_MAINDB_MAIN_UPGRADE_H_

#include <cstddef>
#include <cstdint>

#include "runner/upgrade_step.h"

// The version that the main upgrade stamps last.
constexpr std::int32_t kMainTargetVersion = 52;

// Steps 29 to 51 of halvodb.dat, in run order.
ConstantArray<UpgradeStep> MainUpgradeSteps();

// What a run of the main upgrade does from a start version: it takes
// `steps`, in order, then stamps kMainTargetVersion. The run follows it and
// --status tells it.
struct MainUpgradePlan {
  ConstantArray<UpgradeStep> steps;
};
MainUpgradePlan PlanMainUpgrade(std::int32_t start_version);

// How the plan from a start version given on the command line parts from the
// plan from the version that halvodb.dat records: the steps it skips, which
// the database has not had, or the steps it takes again, which it has had.
struct MainPlanDeparture {
  enum Kind { kNone, kSkips, kRepeats } kind = kNone;
  std::size_t steps = 0;   // how many it skips or repeats
  std::int32_t first = 0;  // the number of the first of them
  std::int32_t last = 0;   // and of the last
};
MainPlanDeparture DepartFromRecordedVersion(std::int32_t recorded_version,
                                            std::int32_t start_version);

// Runs the plan from `start_version` over `db` (halvodb.dat), stamps
// version 52 and prints "Execute Finished!". True when the stamp's Execute
// succeeded; false when it failed, or when a stop kept a statement from
// running (then nothing more runs or is printed).
bool UpgradeMainDatabase(DbConnection& db, std::int32_t start_version);

#endif  // DBUPGRADE_MAINDB_MAIN_UPGRADE_H_
