// What the driver says of the last run that the folder's state names: a run
// before this one that did not finish, and --status's line on the last run.
#ifndef DBUPGRADE_RUN_LAST_RUN_H_
#define DBUPGRADE_RUN_LAST_RUN_H_

#include <string>

#include "messages/desk_text.h"
#include "run_state/state_format.h"

// When the run of `state` started, as every line shows it: local, with its
// offset from UTC, which a state of an earlier copy of the tool lacks and its
// start's seconds give. Empty when unknown.
std::string ShownStart(const RunState& state);

// "the run of <when it started>" that left the state's databases (a run
// before it that carried them over is never named), or of an unknown time.
DeskText RunOf(const RunState& state);

// What a run that stopped at `state`'s phase, having made no copy, left
// undone, in the driver's run order; empty for a run that ended. A database
// is copied before the first statement that may change it, so such a run
// wrote at most a version stamp.
DeskText WhatWasLeftUndone(const RunState& state);

// A run's warning that the run of `state`, which made no copy, did not
// finish, with its line feed. Empty for a run that ended, and for one that
// made a copy: what the next run does with that is said by the put-back
// that finishes it (whole_run.h).
DeskText CutRunLine(const RunState& state);

// --status's line on the run of `state`, without a line feed: how it ended,
// or where it was cut (what it left of each database --status tells apart).
DeskText LastRunLine(const RunState& state);

#endif  // DBUPGRADE_RUN_LAST_RUN_H_
