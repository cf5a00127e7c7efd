/*
 * Puts the recorded state of a run into words, chosen by the phase it had reached. CutRunLine
 * builds a DeskText around WhatWasLeftUndone, while LastRunLine builds a plain English string
 * around WhereItWasCut and also covers a run that ended.
 */
#include "driver/last_run.h"

#include "driver/connections.h"

DeskText WhatWasLeftUndone(const RunState& state) {
  // Without a default, a compiler that warns about unhandled enum values can point out a new phase
  // here.
  switch (state.phase) {
    case RunPhase::kStarted:
      return DeskText(Msg::kStoppedBeforeOpening);
    case RunPhase::kMain:
      return DeskText(Msg::kStoppedInMain, {{"main", kMainDatabaseFile}});
    case RunPhase::kArbitrage:
      return DeskText(Msg::kStoppedInArbitrage,
                      {{"main", kMainDatabaseFile}, {"arbitrage", kArbitrageDatabaseFile}});
    case RunPhase::kStamped:
      return DeskText(Msg::kStoppedAfterStamps);
    case RunPhase::kEnded:
      break;
  }
  // Reached for kEnded, which left nothing undone.
  return DeskText();
}

DeskText CutRunLine(const RunState& state) {
  // An empty start time gets a message of its own, without a gap where the time would stand.
  if (state.started.empty()) {
    return DeskText(Msg::kCutRunOfUnknownTime,
                    {{"pid", state.process_id}, {"undone", WhatWasLeftUndone(state)}});
  }
  return DeskText(Msg::kCutRunOf, {{"started", state.started},
                                   {"pid", state.process_id},
                                   {"undone", WhatWasLeftUndone(state)}});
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
  // Tested first, because WhereItWasCut has no words for kEnded and would return an empty string.
  if (state.phase == RunPhase::kEnded) {
    return run + " finished with exit status " + std::to_string(state.exit_status);
  }
  for (const DatabaseState& database : state.databases) {
    // One copied database is enough to leave out the closing remark that no copy was made.
    if (database.copied) {
      return run + " was cut short " + WhereItWasCut(state);
    }
  }
  // A database is copied before the first statement that may change it.
  return run + " was cut short " + WhereItWasCut(state) +
         "; it had made no copy, so it had run no statement but a version stamp";
}
