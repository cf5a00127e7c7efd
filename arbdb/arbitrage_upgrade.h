#ifndef DBUPGRADE_ARBDB_ARBITRAGE_UPGRADE_H_
#define DBUPGRADE_ARBDB_ARBITRAGE_UPGRADE_H_

#include <cstdint>

#include "runner/upgrade_step.h"

// The version that the arbitrage upgrade stamps last.
constexpr std::int32_t kArbitrageTargetVersion = 5;

// The query of NewArbitrage.dat's version, for the run and for --status.
constexpr char kArbitrageVersionQuery[] = "select dbversion from verinfo;";

// The column steps 2 to 4 of NewArbitrage.dat, in run order.
ConstantArray<UpgradeStep> ArbitrageColumnSteps();

// Brings NewArbitrage.dat on `db` to version 5: makes its verinfo when it
// cannot be read, creates the order tables when the version is 1 or below,
// adds the later columns and stamps 5. Prints only failures.
void UpgradeArbitrageDatabase(DbConnection& db);

#endif  // DBUPGRADE_ARBDB_ARBITRAGE_UPGRADE_H_
