#include "driver/last_run.h"

#include "driver/connections.h"

DeskText WhatWasLeftUndone(const RunState& state) {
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
  return DeskText();
}

DeskText CutRunLine(const RunState& state) {
  if (state.started.empty()) {
    return DeskText(Msg::kCutRunOfUnknownTime,
                    {{"pid", state.process_id}, {"undone", WhatWasLeftUndone(state)}});
  }
  return DeskText(Msg::kCutRunOf, {{"started", state.started},
                                   {"pid", state.process_id},
                                   {"undone", WhatWasLeftUndone(state)}});
}

std::string LastRunLine(const RunState& state) {
  const std::string run = "The last run (process " + std::to_string(state.process_id) +
                          ", started " +
                          (state.started.empty() ? "at an unknown time" : state.started) + ")";
  if (state.phase == RunPhase::kEnded) {
    return run + " finished with exit status " + std::to_string(state.exit_status);
  }
  return run + " " + WhatWasLeftUndone(state).English();
}
