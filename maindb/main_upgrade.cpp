#include "maindb/main_upgrade.h"

#include <cstdio>

#include "runner/report.h"

MainUpgradePlan PlanMainUpgrade(std::int32_t start_version) {
  return MainUpgradePlan{StepsFrom(MainUpgradeSteps(), start_version)};
}

std::int32_t UpgradeMainDatabase(DbConnection& db, std::int32_t start_version) {
  RunSteps(db, PlanMainUpgrade(start_version).steps);

  // Stamped last, so a run cut short leaves the old version and is repeated.
  char stamp[1024];
  std::snprintf(stamp, sizeof stamp, "update verinfo set dbversion=%d;", kMainTargetVersion);
  if (db.Execute(stamp) != 0) {
    Report("Save db version fail.");
  }
  Report("Execute Finished!");
  return 1;
}
