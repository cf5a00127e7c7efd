#ifndef DBUPGRADE_MAINDB_MAIN_UPGRADE_H_
#define DBUPGRADE_MAINDB_MAIN_UPGRADE_H_

#include <cstdint>

#include "runner/upgrade_step.h"

// The version that the main upgrade stamps last.
constexpr std::int32_t kMainTargetVersion = 52;

// Steps 29 to 51 of halvodb.dat, in run order.
ConstantArray<UpgradeStep> MainUpgradeSteps();

// Runs every step from `start_version` on over `db` (halvodb.dat), stamps
// version 52 and prints "Execute Finished!". Returns 1 in every case.
std::int32_t UpgradeMainDatabase(DbConnection& db, std::int32_t start_version);

#endif  // DBUPGRADE_MAINDB_MAIN_UPGRADE_H_
