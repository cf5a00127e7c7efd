#include "driver/status.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "arbdb/arbitrage_upgrade.h"
#include "client_folder/folder_guard.h"
#include "client_folder/run_record.h"
#include "client_folder/run_state.h"
#include "client_folder/say_on_stderr.h"
#include "dblib/library_abi.h"
#include "dblib/library_loader.h"
#include "driver/connections.h"
#include "driver/exit_status.h"
#include "driver/last_run.h"
#include "maindb/main_upgrade.h"
#include "maindb/main_version.h"

namespace {

// Asked after a failed version query, to tell a database without verinfo from
// one that cannot be read at all. The SQLite-backed library fails every later
// operation on a connection after an engine fault (busy, damaged, out of
// memory), so a failing probe means the file itself could not be read.
constexpr char kProbeQuery[] = "select 1;";

// Checking that the file is there opens nothing: a missing file is never made.
bool IsMissing(const char* file) {
  std::error_code error;
  return std::filesystem::status(file, error).type() == std::filesystem::file_type::not_found;
}

// After a version query that failed with no row a run reads, a plain query
// tells a missing verinfo from a file that cannot be read.
Standing ProbeAfterFailedQuery(DbConnection& db) {
  DbRecordset* probe = nullptr;
  const int probed = db.Query(kProbeQuery, &probe);
  if (probe != nullptr) {
    probe->Release();
  }
  return Standing{probed == 0 ? Standing::kNoVersionTable : Standing::kCannotRead};
}

Standing ReadMainStanding(DbConnection& db) {
  const MainVersionRead read = ReadMainVersionRow(db);
  if (read.row) {
    return Standing{Standing::kVersion, read.row->version()};
  }
  return read.query_failed ? ProbeAfterFailedQuery(db) : Standing{Standing::kNoVersionRow};
}

Standing ReadArbitrageStanding(DbConnection& db) {
  const ArbitrageVersionRead read = ReadArbitrageVersionRow(db);
  if (read.query_failed) {
    return ProbeAfterFailedQuery(db);
  }
  return read.version ? Standing{Standing::kVersion, *read.version}
                      : Standing{Standing::kNoVersionRow};
}

// Makes `*held` from the factory and reads through it where `file` stands.
// False, with the reason in `*error`, when the factory gives no connection.
bool ReadStanding(CreateDbFn factory, DbConnection** held, const char* file,
                  Standing (*read_version)(DbConnection&), Standing* standing, std::string* error) {
  DbConnection* db = *held = factory();
  if (db == nullptr) {
    *error = std::string(kFactoryName) + " returned no connection";
    return false;
  }
  if (IsMissing(file)) {
    *standing = Standing{Standing::kMissing};
    return true;
  }
  // Mode 2 only: the run's retry in mode 6 would create the file.
  if (db->Open(file, 1, kOpenReadWrite, 0, 0) != 0) {
    *standing = Standing{Standing::kCannotOpen};
  } else {
    *standing = read_version(*db);
  }
  // Whatever the open gave, as the run closes its main connection.
  db->Close();
  return true;
}

// "steps 29 to 51", "step 51" or "no step".
std::string StepsText(ConstantArray<UpgradeStep> steps) {
  if (steps.empty()) {
    return "no step";
  }
  const std::int32_t first = steps[0].number;
  const std::int32_t last = steps[steps.size() - 1].number;
  if (first == last) {
    return "step " + std::to_string(first);
  }
  return "steps " + std::to_string(first) + " to " + std::to_string(last);
}

std::string StateLine(const char* file, const Standing& standing, std::int32_t target) {
  std::string state;
  switch (standing.state) {
    case Standing::kVersion:
      state = "version " + std::to_string(standing.version);
      break;
    case Standing::kNoVersionRow:
      state = "no version: verinfo has no row";
      break;
    case Standing::kNoVersionTable:
      state = "no version: there is no verinfo table";
      break;
    case Standing::kMissing:
      state = "file missing";
      break;
    case Standing::kCannotOpen:
      state = "exists but cannot be opened";
      break;
    case Standing::kCannotRead:
      state = "exists but cannot be read";
      break;
  }
  return std::string(file) + ": " + state + ", target version " + std::to_string(target) + "\n";
}

// What a run does with a database at `version`, where `actions` says what
// its plan from there takes.
std::string FromVersion(const std::string& actions, std::int32_t version, std::int32_t target) {
  const std::string stamp = std::to_string(target);
  if (version == target) {
    return "up to date: a run only stamps " + stamp + " again";
  }
  if (version > target) {
    return "newer than the target: a run " + actions + " and stamps it back down to " + stamp;
  }
  return "a run " + actions + ", then stamps " + stamp;
}

std::string MainActions(const MainUpgradePlan& plan) { return "takes " + StepsText(plan.steps); }

std::string ArbitrageActions(const ArbitrageUpgradePlan& plan) {
  const std::string columns = "takes " + StepsText(plan.column_steps);
  return plan.makes_order_tables ? "creates the order tables, " + columns : columns;
}

constexpr char kRunWouldFail[] =
    "a run would fail on it: is the client holding it, is it read-only, or is it damaged?";

std::string MainRunWould(const Standing& standing) {
  switch (standing.state) {
    case Standing::kVersion:
      return FromVersion(MainActions(PlanMainUpgrade(standing.version)), standing.version,
                         kMainTargetVersion);
    case Standing::kNoVersionRow:
    case Standing::kNoVersionTable:
      return "a run starts from " + std::to_string(kDefaultMainVersion) + ": " +
             StepsText(PlanMainUpgrade(kDefaultMainVersion).steps) +
             "; with no version row to stamp, every run takes them all again";
    case Standing::kMissing:
      return "a run creates an empty " + std::string(kMainDatabaseFile) + " and " +
             MainActions(PlanMainUpgrade(kDefaultMainVersion)) + " on it, most of which fail";
    case Standing::kCannotOpen:
    case Standing::kCannotRead:
      break;
  }
  return kRunWouldFail;
}

std::string ArbitrageRunWould(const Standing& standing) {
  switch (standing.state) {
    case Standing::kVersion:
      return FromVersion(ArbitrageActions(PlanArbitrageUpgrade(standing.version)), standing.version,
                         kArbitrageTargetVersion);
    case Standing::kNoVersionRow:
      return "a run " + ArbitrageActions(PlanArbitrageUpgrade(kNoArbitrageVersion)) +
             "; with no version row to stamp, every run does so again";
    case Standing::kNoVersionTable:
      return "a run makes the version table, " +
             ArbitrageActions(PlanArbitrageUpgrade(kMadeArbitrageVersion)) + ", then stamps " +
             std::to_string(kArbitrageTargetVersion);
    case Standing::kMissing:
      return "a run does not create it: its open fails and is reported";
    case Standing::kCannotOpen:
    case Standing::kCannotRead:
      break;
  }
  return kRunWouldFail;
}

bool CannotBeOpenedOrRead(const Standing& standing) {
  return standing.state == Standing::kCannotOpen || standing.state == Standing::kCannotRead;
}

bool AtTarget(const Standing& standing, std::int32_t target) {
  return standing.state == Standing::kVersion && standing.version == target;
}

}  // namespace

StatusDescription DescribeStatus(const Standing& main, const Standing& arbitrage,
                                 const char* last_run) {
  StatusDescription description;
  description.text = StateLine(kMainDatabaseFile, main, kMainTargetVersion) + "  " +
                     MainRunWould(main) + "\n" +
                     StateLine(kArbitrageDatabaseFile, arbitrage, kArbitrageTargetVersion) + "  " +
                     ArbitrageRunWould(arbitrage) + "\n";
  if (last_run != nullptr) {
    description.text += std::string(last_run) + "\n";
  }
  if (CannotBeOpenedOrRead(main) || CannotBeOpenedOrRead(arbitrage)) {
    description.exit_status = kExitDatabaseUnreadable;
    description.text += "A database cannot be opened or read";
  } else if (AtTarget(main, kMainTargetVersion) && AtTarget(arbitrage, kArbitrageTargetVersion)) {
    description.exit_status = kExitDone;
    description.text += "Both databases are at their target versions";
  } else {
    description.exit_status = kExitRunWouldChange;
    description.text += "A run would change something";
  }
  description.text += " (exit status " + std::to_string(description.exit_status) + ").\n";
  return description;
}

namespace {

// One line on the last run that the folder's state names; none without one.
// Without the guard a run may hold the folder, so its state says nothing.
std::string LastRunInState(bool guarded) {
  if (!guarded) {
    return "Whether an upgrade is running in this folder could not be checked";
  }
  RunState state;
  SystemError why;
  return ReadRunState(&state, &why) == StateRead::kRead ? LastRunLine(state) : "";
}

}  // namespace

std::optional<int> CheckStatus(std::string* error) {
  SystemError why;
  const bool guarded = GuardStatusCheck(&why);
  if (!guarded) {
    SayOnStderr("dbupgrade: cannot check for an upgrade running in this folder (" + Describe(why) +
                "); the databases are read without that check\n");
  }
  SystemError load_error;
  const CreateDbFn factory = LoadDatabaseFactory(&load_error);
  if (factory == nullptr) {
    *error = Describe(load_error);
    return std::nullopt;
  }
  Standing main{};
  Standing arbitrage{};
  if (!ReadStanding(factory, &g_main_connection, kMainDatabaseFile, ReadMainStanding, &main,
                    error) ||
      !ReadStanding(factory, &g_arbitrage_connection, kArbitrageDatabaseFile, ReadArbitrageStanding,
                    &arbitrage, error)) {
    return std::nullopt;
  }
  const std::string last_run = LastRunInState(guarded);
  // Held for the check alone.
  ReleaseFolderGuard();
  const StatusDescription description =
      DescribeStatus(main, arbitrage, last_run.empty() ? nullptr : last_run.c_str());
  std::fputs(description.text.c_str(), stdout);
  return description.exit_status;
}
