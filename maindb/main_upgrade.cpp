#include "maindb/main_upgrade.h"

#include <cstdio>

#include "runner/report.h"

MainUpgradePlan PlanMainUpgrade(std::int32_t start_version) {
  return MainUpgradePlan{StepsFrom(MainUpgradeSteps(), start_version)};
}

bool UpgradeMainDatabase(DbConnection& db, std::int32_t start_version) {
  if (!RunSteps(db, PlanMainUpgrade(start_version).steps)) {
    return false;
  }

  // Stamped last, so a run cut short leaves the old version and is repeated.
  char stamp[1024];
  std::snprintf(stamp, sizeof stamp, "update verinfo set dbversion=%d;", kMainTargetVersion);
  const StatementRun run = ExecuteStatement(db, stamp, kMainTargetVersion);
  if (run == StatementRun::kStopped) {
    return false;
  }
  if (run == StatementRun::kFailed) {
    Report("Save db version fail.");
  }
  Report("Execute Finished!");
  return run == StatementRun::kSucceeded;
}
