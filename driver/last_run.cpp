#include "driver/last_run.h"

#include "driver/connections.h"

std::string WhatWasLeftUndone(const RunState& state) {
  const std::string main = kMainDatabaseFile;
  const std::string arbitrage = kArbitrageDatabaseFile;
  switch (state.phase) {
    case RunPhase::kStarted:
      return "stopped before it opened a database; nothing was changed";
    case RunPhase::kMain:
      return "stopped during the upgrade of " + main +
             "; its steps will run again, so rows may be inserted twice: check the lists";
    case RunPhase::kArbitrage:
      return "stopped during the upgrade of " + arbitrage + ", after " + main +
             "'s had run to its stamp; " + arbitrage +
             "'s steps will run again, and those it had done fail and are reported";
    case RunPhase::kStamped:
      return "stopped after both upgrades had run to their stamps; no step will run again unless"
             " a stamp failed";
    case RunPhase::kEnded:
      break;
  }
  return std::string();
}

std::string CutRunLine(const RunState& state) {
  const std::string when = state.started.empty() ? "of an unknown time" : "of " + state.started;
  return "dbupgrade: the run " + when + " (process " + std::to_string(state.process_id) + ") " +
         WhatWasLeftUndone(state) + "\n";
}

namespace {

// Where the run of `state`, which did not end, was cut.
std::string WhereItWasCut(const RunState& state) {
  const std::string main = kMainDatabaseFile;
  const std::string arbitrage = kArbitrageDatabaseFile;
  switch (state.phase) {
    case RunPhase::kStarted:
      return "before it opened a database";
    case RunPhase::kMain:
      return "during the upgrade of " + main;
    case RunPhase::kArbitrage:
      return "during the upgrade of " + arbitrage;
    case RunPhase::kStamped:
      return "after both upgrades had run";
    case RunPhase::kEnded:
      break;
  }
  return std::string();
}

}  // namespace

std::string LastRunLine(const RunState& state) {
  const std::string run = "The last run (process " + std::to_string(state.process_id) +
                          ", started " +
                          (state.started.empty() ? "at an unknown time" : state.started) + ")";
  if (state.phase == RunPhase::kEnded) {
    return run + " finished with exit status " + std::to_string(state.exit_status);
  }
  for (const DatabaseState& database : state.databases) {
    if (database.copied) {
      return run + " was cut short " + WhereItWasCut(state);
    }
  }
  // A database is copied before the first statement that may change it.
  return run + " was cut short " + WhereItWasCut(state) +
         "; it had made no copy, so it had run no statement but a version stamp";
}
