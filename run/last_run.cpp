#include "run/last_run.h"

#include "run/connections.h"

DeskText RunOf(const RunState& state) {
  const std::string& started =
      state.left_by_started.empty() ? state.started : state.left_by_started;
  return started.empty() ? DeskText(Msg::kRunOfUnknownTime)
                         : DeskText(Msg::kRunOf, {{"started", started}});
}

DeskText WhatWasLeftUndone(const RunState& state) {
  switch (state.phase) {
    case RunPhase::kStarted:
      return DeskText(Msg::kStoppedBeforeOpening);
    case RunPhase::kMain:
      return DeskText(Msg::kStoppedInMain, {{"main", kMainDatabaseFile}});
    case RunPhase::kArbitrage:
      return DeskText(Msg::kStoppedInArbitrage, {{"arbitrage", kArbitrageDatabaseFile}});
    case RunPhase::kStamped:
      return DeskText(Msg::kStoppedAfterStamps);
    case RunPhase::kEnded:
      break;
  }
  return DeskText();
}

DeskText CutRunLine(const RunState& state) {
  for (const DatabaseState& database : state.databases) {
    if (database.copied) {
      return DeskText();
    }
  }
  if (state.phase == RunPhase::kEnded) {
    return DeskText();
  }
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
DeskText WhereItWasCut(const RunState& state) {
  switch (state.phase) {
    case RunPhase::kStarted:
      return DeskText(Msg::kCutBeforeOpening);
    case RunPhase::kMain:
      return DeskText(Msg::kCutDuringUpgradeOf, {{"database", kMainDatabaseFile}});
    case RunPhase::kArbitrage:
      return DeskText(Msg::kCutDuringUpgradeOf, {{"database", kArbitrageDatabaseFile}});
    case RunPhase::kStamped:
      return DeskText(Msg::kCutAfterBothUpgrades);
    case RunPhase::kEnded:
      break;
  }
  return DeskText();
}

}  // namespace

DeskText LastRunLine(const RunState& state) {
  const DeskText run =
      state.started.empty()
          ? DeskText(Msg::kLastRunOfUnknownTime, {{"pid", state.process_id}})
          : DeskText(Msg::kLastRun, {{"pid", state.process_id}, {"started", state.started}});
  if (state.phase == RunPhase::kEnded) {
    return DeskText(Msg::kLastRunFinished, {{"run", run}, {"status", state.exit_status}});
  }
  for (const DatabaseState& database : state.databases) {
    if (database.copied) {
      return DeskText(Msg::kLastRunCut, {{"run", run}, {"where", WhereItWasCut(state)}});
    }
  }
  // A database is copied before the first statement that may change it.
  return DeskText(Msg::kLastRunCutWithoutCopy, {{"run", run}, {"where", WhereItWasCut(state)}});
}
