/*
 * Words what a saved RunState tells of the last run. CutRunLine returns an empty DeskText when it
 * has nothing to report, while LastRunLine words every state, finished or cut. Both take the start
 * time from ShownStart and put a text for the phase inside the larger sentence. Nothing here
 * changes the state.
 */
#include "run/last_run.h"

#include "clock/shown_time.h"
#include "run/connections.h"

// Only a stored text of exactly 19 characters is made again, from start_time as local time; any
// other length, empty included, is returned as stored.
std::string ShownStart(const RunState& state) {
  // Without an offset it is 19 characters long.
  if (state.started.size() == 19) {
    const std::string again = LocalTimeText(static_cast<std::int64_t>(state.start_time));
    // When no local time can be made, the stored text is still shown.
    if (!again.empty()) {
      return again;
    }
  }
  return state.started;
}

// left_by_started wins over this state's own start; only when both are empty is the time called
// unknown.
DeskText RunOf(const RunState& state) {
  const std::string started =
      state.left_by_started.empty() ? ShownStart(state) : state.left_by_started;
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
  // Checked before the phase: one copied database is enough to silence this line, even for a run
  // cut in kMain.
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
  return DeskText(Msg::kCutRunOf, {{"started", ShownStart(state)},
                                   {"pid", state.process_id},
                                   {"undone", WhatWasLeftUndone(state)}});
}

namespace {

// Where the run of `state`, which did not end, was cut.
DeskText WhereItWasCut(const RunState& state) {
  // kEnded gives an empty text, but LastRunLine returns before it would ask for that.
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
          : DeskText(Msg::kLastRun, {{"pid", state.process_id}, {"started", ShownStart(state)}});
  // The exit status is worded only for a run that reached kEnded; a cut run gets its phase
  // instead.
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
