#include "maindb/main_upgrade.h"

#include "platform/bounded_format.h"
#include "runner/report.h"

MainUpgradePlan PlanMainUpgrade(std::int32_t start_version) {
  return MainUpgradePlan{StepsFrom(MainUpgradeSteps(), start_version)};
}

MainPlanDeparture DepartFromRecordedVersion(std::int32_t recorded_version,
                                            std::int32_t start_version) {
  const ConstantArray<UpgradeStep> recorded = PlanMainUpgrade(recorded_version).steps;
  const ConstantArray<UpgradeStep> given = PlanMainUpgrade(start_version).steps;
  // Both plans run to the last step, so the longer one holds the shorter one
  // at its end and they part in the steps before it.
  const bool skips = given.size() < recorded.size();
  const ConstantArray<UpgradeStep>& longer = skips ? recorded : given;
  const std::size_t apart = longer.size() - (skips ? given.size() : recorded.size());
  if (apart == 0) {
    return MainPlanDeparture{};
  }
  return MainPlanDeparture{skips ? MainPlanDeparture::kSkips : MainPlanDeparture::kRepeats, apart,
                           longer[0].number, longer[apart - 1].number};
}

bool UpgradeMainDatabase(DbConnection& db, std::int32_t start_version) {
  if (!RunSteps(db, PlanMainUpgrade(start_version).steps)) {
    return false;
  }

  // Stamped last, so a run cut short leaves the old version and is repeated.
  char stamp[1024];
  // A stamp that cannot be formed is not made, and said so.
  const StatementRun run =
      FormatWhole(stamp, sizeof stamp, "update verinfo set dbversion=%d;", kMainTargetVersion)
          ? ExecuteStatement(db, stamp, kMainTargetVersion)
          : StatementRun::kFailed;
  if (run == StatementRun::kStopped) {
    return false;
  }
  if (run == StatementRun::kFailed) {
    Report("Save db version fail.");
  }
  Report("Execute Finished!");
  return run == StatementRun::kSucceeded;
}
