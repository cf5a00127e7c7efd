// What the driver says of the last run that the folder's state names: a run
// before this one that did not finish, and --status's line on the last run.
#ifndef DBUPGRADE_DRIVER_LAST_RUN_H_
#define DBUPGRADE_DRIVER_LAST_RUN_H_

#include <string>

#include "client_folder/state_format.h"
#include "messages/desk_text.h"

// "the run of <when it started>", or of an unknown time.
DeskText RunOf(const RunState& state);

// What a run that stopped at `state`'s phase left undone, in the driver's run
// order; empty for a run that ended.
DeskText WhatWasLeftUndone(const RunState& state);

// A run's warning that the run of `state` did not finish, with its line feed.
DeskText CutRunLine(const RunState& state);

// --status's line on the run of `state`, without a line feed: how it ended,
// or where it was cut (what it left of each database --status tells apart).
DeskText LastRunLine(const RunState& state);

#endif  // DBUPGRADE_DRIVER_LAST_RUN_H_
