// The run's state in the tool's own folder (its form in state_format.h): read
// for the waiting line and at a run's start, written whole by the run at each
// of its phases.
#ifndef DBUPGRADE_RUN_STATE_RUN_STATE_H_
#define DBUPGRADE_RUN_STATE_RUN_STATE_H_

#include "files/file_layer.h"
#include "platform/system_error.h"
#include "run_state/state_format.h"

constexpr char kStateName[] = "state";

enum class StateRead {
  kNone,        // no state: no run has kept one in this folder
  kRead,        // the state, in `*state`
  kUnreadable,  // there, but no state this tool wrote, or it cannot be read: why in `*why`
};

// Reads the state that the folder holds, making nothing and following no link
// (in the folder that OpenStateFolder opened, once it has).
StateRead ReadRunState(RunState* state, SystemError* why);

// Opens the tool's folder for this run's writes, making it when missing, and
// keeps it open until the process ends. False, with why, when it cannot be had.
bool OpenStateFolder(SystemError* why);

// The folder that OpenStateFolder opened, closed before; the run's other
// files in the tool's folder are made in it.
const File& DataFolder();

// Replaces the state whole by `state`, in the folder that OpenStateFolder
// opened, synced when `sync`. False, with why, when it cannot be written.
bool WriteRunState(const RunState& state, bool sync, SystemError* why);

#endif  // DBUPGRADE_RUN_STATE_RUN_STATE_H_
