// The arbitrage database's upgrade. This file is compiled to GBK.
#include "arbdb/arbitrage_upgrade.h"

#include "platform/bounded_format.h"
#include "runner/report.h"

namespace {

// The fallback stamp gives a version that was not read.
constexpr std::int32_t kFallbackVersion = 2;

// Runs only when the version query failed; VersionToGoBy then inserts the first row with
// kInsertFirstVersion.
constexpr char kCreateVersionTable[] = "create table verinfo(dbversion integer);";
// Its row holds kMadeArbitrageVersion.
constexpr char kInsertFirstVersion[] = "insert into verinfo values(1);";
constexpr char kStampFormat[] = "update verinfo set dbversion=%d";
constexpr char kStampFailed[] = "\n 更新 ArDB 更新号失败";

constexpr char kColumnFailed[] = "\n Execute Sql fail: [%s]";
constexpr char kCreateOrderTablesFailed[] = "\n sql 执行失败! [%s]";
// printf is handed these as data, which the compiler does not check.
static_assert(FormatTakes(kStampFormat, "d"), "the stamp's format takes one %d, the version");
static_assert(FormatTakes(kStampFailed, ""), "the stamp's failure message takes nothing");
static_assert(FormatTakes(kCreateOrderTablesFailed, "s"),
              "the order tables' failure format takes one %s, the statement");

// clang-format off
constexpr const char* kOrderTables[] = {
    "CREATE TABLE [ArOrder] ([id] INTEGER  NOT NULL,[ArId] INTEGER  NOT NULL,[Type] INTEGER  NOT NULL,[Direct] VARCHAR(10)  NOT NULL,[Offset] VARCHAR(10)  NOT NULL,[Volume] INTEGER  NOT NULL,[Price] NUMERIC  NOT NULL,[status] INTEGER  NOT NULL,[CurDstVol] INTEGER  NOT NULL,[CurPos] INTEGER  NOT NULL,[LegNum] INTEGER  NOT NULL,[OrderTime] VARCHAR(20)  NOT NULL,[ValidDate] INTEGER  NOT NULL,[InvestorId] VARCHAR(20)  NOT NULL,[OrderStatusMsg] VARCHAR(30)  NULL );",
    "CREATE TABLE ArLegOrder (id INTEGER  NOT NULL, ArId INTEGER  NOT NULL, LegIndex INTEGER  NOT NULL, DstPos INTEGER  NOT NULL,CurPos INTEGER  NOT NULL, CurDstPos INTEGER  NOT NULL, SrcPos INTEGER  NOT NULL, InvestorId VARCHAR(20)  NOT NULL);",
};
// clang-format on

// The column steps 2 to 4, in run order.
constexpr const char* kColumnsOfVersion2[] = {
    "alter table arorder add detail varchar(500) default '-';",
};
constexpr const char* kColumnsOfVersion3[] = {
    "ALTER TABLE ArLegOrder ADD  ValidDate INTEGER DEFAULT 0;",
    "alter table ArLegOrder add cancelpos integer default 0;",
};
constexpr const char* kColumnsOfVersion4[] = {
    "alter table ArLegOrder add TotalPirce double default 0.00;",
    "alter table ArLegOrder add TotalVolume integer default 0;",
    "alter table ArOrder add TradeSpread double default 0.00;",
};
// PlanArbitrageUpgrade hands this table to StepsFrom, which relies on the run order that
// NumbersRise checks below.
constexpr UpgradeStep kColumnSteps[] = {
    {2, kColumnFailed, kColumnsOfVersion2},
    {3, kColumnFailed, kColumnsOfVersion3},
    {4, kColumnFailed, kColumnsOfVersion4},
};
static_assert(EveryFailureFormatTakesOneString(kColumnSteps),
              "every failure format of the column steps takes one %s, the statement");
static_assert(NumbersRise(kColumnSteps), "the column steps are numbered in run order");

// The version the run goes by: the one read, kMadeArbitrageVersion once it
// has made a verinfo that could not be read, or kNoArbitrageVersion. None
// when a stop kept it from making verinfo.
std::optional<std::int32_t> VersionToGoBy(DbConnection& db, const ArbitrageVersionRead& read) {
  // A query that succeeded never leads to a new table here: no row gives kNoArbitrageVersion, just
  // as a row holding -1 does.
  if (!read.query_failed) {
    return read.version.value_or(kNoArbitrageVersion);
  }
  // The table must exist before its row goes in, and only when both statements succeed does the
  // run go by version 1.
  const StatementRun create = ExecuteStatement(db, kCreateVersionTable, kMadeArbitrageVersion);
  if (create == StatementRun::kStopped) {
    return std::nullopt;
  }
  // A failed create does not end the run. It goes on from -1, so the plan stamps the fallback and
  // makes the order tables; only a stop returns nullopt.
  if (create == StatementRun::kFailed) {
    return kNoArbitrageVersion;
  }
  const StatementRun insert = ExecuteStatement(db, kInsertFirstVersion, kMadeArbitrageVersion);
  if (insert == StatementRun::kStopped) {
    return std::nullopt;
  }
  return insert == StatementRun::kSucceeded ? kMadeArbitrageVersion : kNoArbitrageVersion;
}

// The stamp of `version`: what ExecuteStatement gave it.
StatementRun Stamp(DbConnection& db, std::int32_t version) {
  char statement[200];
  // A stamp that cannot be formed is not made, and said so.
  const StatementRun run = FormatWhole(statement, sizeof statement, kStampFormat, version)
                               ? ExecuteStatement(db, statement, version)
                               : StatementRun::kFailed;
  if (run == StatementRun::kFailed) {
    Report(kStampFailed);
  }
  return run;
}

}  // namespace

ArbitrageVersionRead ReadArbitrageVersionRow(DbConnection& db) {
  DbRecordset* result = nullptr;
  // The query runs inside this initializer, so `result` is already filled in when the next line
  // tests it.
  ArbitrageVersionRead read{db.Query(kArbitrageVersionQuery, &result) != 0, std::nullopt};
  if (result == nullptr) {
    return read;
  }
  // A failed query's result is not looked at, and GetInt is called only when there is a row.
  // Otherwise `version` stays empty.
  if (!read.query_failed && !result->IsEof()) {
    read.version = result->GetInt(0);
  }
  // Reached with every result handed out, a failed query's included, so none is leaked.
  result->Release();
  return read;
}

// Derives the whole plan from one number. For example, -1 stamps the fallback and makes the order
// tables, 1 makes only the order tables, and 3 does neither; StepsFrom picks the column steps in
// each case.
ArbitrageUpgradePlan PlanArbitrageUpgrade(std::int32_t version) {
  // A verinfo at 1 or below, the one just made included, has no order tables yet.
  return ArbitrageUpgradePlan{version == kNoArbitrageVersion, version <= kMadeArbitrageVersion,
                              StepsFrom(kColumnSteps, version)};
}

// Uses the same plan as the run, so this answer and what UpgradeArbitrageDatabase does cannot
// drift apart.
bool ArbitrageUpgradeWritesBeforeItsStamp(const ArbitrageVersionRead& read) {
  // Making verinfo is itself a write, so a failed query settles the answer before any plan is
  // drawn up.
  if (read.query_failed) {
    return true;
  }
  const ArbitrageUpgradePlan plan =
      PlanArbitrageUpgrade(read.version.value_or(kNoArbitrageVersion));
  return plan.stamps_fallback || plan.makes_order_tables || !plan.column_steps.empty();
}

// Settles the version first, then works through the plan in order: fallback stamp, order tables,
// column steps, last stamp. Each early return leaves the last stamp unwritten.
bool UpgradeArbitrageDatabase(DbConnection& db, const ArbitrageVersionRead& read) {
  const std::optional<std::int32_t> version = VersionToGoBy(db, read);
  if (!version) {
    return false;
  }
  const ArbitrageUpgradePlan plan = PlanArbitrageUpgrade(*version);
  // Stamp is called only when the plan asks for it, and a failed fallback stamp lets the run go
  // on. The plan was drawn up from -1 beforehand, so stamping 2 does not cancel the order tables.
  if (plan.stamps_fallback && Stamp(db, kFallbackVersion) == StatementRun::kStopped) {
    return false;
  }
  if (plan.makes_order_tables) {
    // ArOrder and ArLegOrder come before the column steps, whose ALTER TABLE statements need them
    // to exist.
    for (const char* statement : kOrderTables) {
      if (!RunStatement(db, statement, kCreateOrderTablesFailed, kMadeArbitrageVersion)) {
        return false;
      }
    }
  }
  if (!RunSteps(db, plan.column_steps)) {
    return false;
  }
  // Here, unlike at the fallback stamp, a failure counts as much as a stop: both return false.
  return Stamp(db, kArbitrageTargetVersion) == StatementRun::kSucceeded;
}
