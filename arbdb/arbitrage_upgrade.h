#ifndef DBUPGRADE_ARBDB_ARBITRAGE_UPGRADE_H_
#define DBUPGRADE_ARBDB_ARBITRAGE_UPGRADE_H_

#include <cstdint>
#include <optional>

#include "runner/upgrade_step.h"

// The version that the arbitrage upgrade stamps last.
constexpr std::int32_t kArbitrageTargetVersion = 5;

// The query of NewArbitrage.dat's version.
constexpr char kArbitrageVersionQuery[] = "select dbversion from verinfo;";

// What the version query gave, read as the run reads it.
struct ArbitrageVersionRead {
  // Its status was not 0: the run takes verinfo for missing and makes it. A
  // result handed out with the failure is released unread.
  bool query_failed;
  // The first row's version, when the query succeeded with a row.
  std::optional<std::int32_t> version;
};

// Runs kArbitrageVersionQuery on `db` (NewArbitrage.dat) and reads it, for the
// run and for --status alike; releases whatever result it hands out.
ArbitrageVersionRead ReadArbitrageVersionRow(DbConnection& db);

// The version the run goes by when it reads none: no row, or a row that holds
// this very number.
constexpr std::int32_t kNoArbitrageVersion = -1;
// The version the run goes by once it has made the missing verinfo.
constexpr std::int32_t kMadeArbitrageVersion = 1;

// What a run of the arbitrage upgrade does from the version it goes by, in
// this order, before it stamps kArbitrageTargetVersion. The run follows it
// and --status tells it.
struct ArbitrageUpgradePlan {
  bool stamps_fallback;     // a version 2 stamped first, when no version was read
  bool makes_order_tables;  // ArOrder and ArLegOrder
  ConstantArray<UpgradeStep> column_steps;
};
ArbitrageUpgradePlan PlanArbitrageUpgrade(std::int32_t version);

// Whether the upgrade from `read` (ReadArbitrageVersionRow's) writes more
// than its last stamp: a database that gets only its stamp again needs no copy.
bool ArbitrageUpgradeWritesBeforeItsStamp(const ArbitrageVersionRead& read);

// Brings NewArbitrage.dat on `db` to version 5 from `read`, the run's reading
// of its version: makes its verinfo when that query failed, then runs the
// plan and stamps 5. Prints only failures. True when the last stamp's
// Execute succeeded; false when it failed, or when a stop kept a statement
// from running (then nothing more runs).
bool UpgradeArbitrageDatabase(DbConnection& db, const ArbitrageVersionRead& read);

#endif  // DBUPGRADE_ARBDB_ARBITRAGE_UPGRADE_H_
