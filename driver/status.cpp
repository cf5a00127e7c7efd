#include "driver/status.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "arbdb/arbitrage_upgrade.h"
#include "dblib/library_abi.h"
#include "dblib/library_loader.h"
#include "driver/connections.h"
#include "client_folder/record_file.h"
#include "client_folder/run_record.h"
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

// A failed query is never taken for a version, even when it hands out a row.
Standing ReadVersion(DbConnection& db, const char* version_query) {
  DbRecordset* result = nullptr;
  const int status = db.Query(version_query, &result);
  bool has_row = false;
  std::int32_t version = 0;
  if (result != nullptr) {
    has_row = !result->IsEof();
    if (has_row) {
      version = result->GetInt(0);
    }
    result->Release();
  }
  if (status == 0) {
    return has_row ? Standing{Standing::kVersion, version} : Standing{Standing::kNoVersionRow};
  }
  DbRecordset* probe = nullptr;
  const int probed = db.Query(kProbeQuery, &probe);
  if (probe != nullptr) {
    probe->Release();
  }
  return Standing{probed == 0 ? Standing::kNoVersionTable : Standing::kCannotRead};
}

// Makes `*held` from the factory and looks at `file` through it. False, with
// the reason in `*error`, when the factory gives no connection.
bool LookAt(CreateDbFn factory, DbConnection** held, const char* file, const char* version_query,
            Standing* standing, std::string* error) {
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
    *standing = ReadVersion(*db, version_query);
  }
  // Whatever the open gave, as the run closes its main connection.
  db->Close();
  return true;
}

// "steps 29 to 51", "step 51", or "" when no step of `steps` runs from `from`.
std::string StepsFrom(ConstantArray<UpgradeStep> steps, std::int32_t from) {
  const UpgradeStep* taken = nullptr;
  for (const UpgradeStep& step : steps) {
    if (step.number >= from) {
      taken = &step;
      break;
    }
  }
  if (taken == nullptr) {
    return "";
  }
  const std::int32_t first = taken->number;
  const std::int32_t last = steps[steps.size() - 1].number;
  if (first == last) {
    return "step " + std::to_string(first);
  }
  return "steps " + std::to_string(first) + " to " + std::to_string(last);
}

std::string StateLine(const char* file, const Standing& standing, std::int32_t target) {
  std::string state;
  switch (standing.state) {
    case Standing::kVersion: state = "version " + std::to_string(standing.version); break;
    case Standing::kNoVersionRow: state = "no version: verinfo has no row"; break;
    case Standing::kNoVersionTable: state = "no version: there is no verinfo table"; break;
    case Standing::kMissing: state = "file missing"; break;
    case Standing::kCannotOpen: state = "exists but cannot be opened"; break;
    case Standing::kCannotRead: state = "exists but cannot be read"; break;
  }
  return std::string(file) + ": " + state + ", target version " + std::to_string(target) + "\n";
}

// What a run does from a version read, the same for both databases once the
// steps are past the ones that make tables.
std::string FromVersion(ConstantArray<UpgradeStep> steps, std::int32_t version,
                        std::int32_t target) {
  const std::string stamp = std::to_string(target);
  if (version == target) {
    return "up to date: a run only stamps " + stamp + " again";
  }
  if (version > target) {
    return "newer than the target: a run takes no step and stamps it back down to " + stamp;
  }
  const std::string taken = StepsFrom(steps, version);
  return taken.empty() ? "a run stamps " + stamp : "a run takes " + taken + ", then stamps " + stamp;
}

constexpr char kCannotUse[] =
    "a run would fail on it: is the client holding it, is it read-only, or is it damaged?";

std::string MainRunWould(const Standing& standing) {
  ConstantArray<UpgradeStep> steps = MainUpgradeSteps();
  switch (standing.state) {
    case Standing::kVersion:
      return FromVersion(steps, standing.version, kMainTargetVersion);
    case Standing::kNoVersionRow:
    case Standing::kNoVersionTable:
      return "a run starts from " + std::to_string(kDefaultMainVersion) + ": " +
             StepsFrom(steps, kDefaultMainVersion) +
             "; with no version row to stamp, every run takes them all again";
    case Standing::kMissing:
      return "a run creates an empty " + std::string(kMainDatabaseFile) + " and takes " +
             StepsFrom(steps, kDefaultMainVersion) + " on it, most of which fail";
    case Standing::kCannotOpen:
    case Standing::kCannotRead:
      break;
  }
  return kCannotUse;
}

std::string ArbitrageRunWould(const Standing& standing) {
  ConstantArray<UpgradeStep> steps = ArbitrageColumnSteps();
  const std::string columns = StepsFrom(steps, steps[0].number);
  const std::string stamp = std::to_string(kArbitrageTargetVersion);
  switch (standing.state) {
    case Standing::kVersion:
      // Below the first column step the order tables are still to be made.
      if (standing.version < steps[0].number) {
        return "a run creates the order tables, takes " + columns + ", then stamps " + stamp;
      }
      return FromVersion(steps, standing.version, kArbitrageTargetVersion);
    case Standing::kNoVersionRow:
      return "a run creates the order tables and takes " + columns +
             "; with no version row to stamp, every run does so again";
    case Standing::kNoVersionTable:
      return "a run makes the version table and the order tables, takes " + columns +
             ", then stamps " + stamp;
    case Standing::kMissing:
      return "a run does not create it: its open fails and is reported";
    case Standing::kCannotOpen:
    case Standing::kCannotRead:
      break;
  }
  return kCannotUse;
}

bool CannotUse(const Standing& standing) {
  return standing.state == Standing::kCannotOpen || standing.state == Standing::kCannotRead;
}

bool AtTarget(const Standing& standing, std::int32_t target) {
  return standing.state == Standing::kVersion && standing.version == target;
}

}  // namespace

StatusReport ReportStatus(const Standing& main, const Standing& arbitrage, const char* last_run) {
  StatusReport report;
  report.text = StateLine(kMainDatabaseFile, main, kMainTargetVersion) + "  " + MainRunWould(main) + "\n" +
                StateLine(kArbitrageDatabaseFile, arbitrage, kArbitrageTargetVersion) + "  " +
                ArbitrageRunWould(arbitrage) + "\n";
  if (last_run != nullptr) {
    report.text += std::string(last_run) + "\n";
  }
  if (CannotUse(main) || CannotUse(arbitrage)) {
    report.exit_status = kStatusCannotRead;
    report.text += "A database cannot be opened or read";
  } else if (AtTarget(main, kMainTargetVersion) && AtTarget(arbitrage, kArbitrageTargetVersion)) {
    report.exit_status = kStatusAtTargets;
    report.text += "Both databases are at their target versions";
  } else {
    report.exit_status = kStatusRunWouldChange;
    report.text += "A run would change something";
  }
  report.text += " (exit status " + std::to_string(report.exit_status) + ").\n";
  return report;
}

namespace {

// One line on what the run record says of its last run; none without one.
std::string LastRunLine(const LastRun& last) {
  if (last.state == LastRun::kNone) {
    return "";
  }
  const std::string run = std::string(kRecordName) + ": the last run (process " +
                          std::to_string(last.process_id) + ", started " + last.started + ")";
  if (last.state == LastRun::kFinished) {
    return run + " finished with exit status " + std::to_string(last.exit_status);
  }
  return run + " did not finish; the steps it ran will run again, so rows may be inserted twice:"
               " check the lists";
}

}  // namespace

std::optional<int> ShowStatus(std::string* error) {
  TakeGuardWithoutCreating();
  SystemError load_error;
  const CreateDbFn factory = LoadDatabaseFactory(&load_error);
  if (factory == nullptr) {
    *error = Describe(load_error);
    return std::nullopt;
  }
  Standing main{};
  Standing arbitrage{};
  if (!LookAt(factory, &g_main_connection, kMainDatabaseFile, kMainVersionQuery, &main, error) ||
      !LookAt(factory, &g_arbitrage_connection, kArbitrageDatabaseFile, kArbitrageVersionQuery,
              &arbitrage, error)) {
    return std::nullopt;
  }
  const std::string last_run = LastRunLine(ReadLastRun());
  const StatusReport report =
      ReportStatus(main, arbitrage, last_run.empty() ? nullptr : last_run.c_str());
  std::fputs(report.text.c_str(), stdout);
  return report.exit_status;
}
