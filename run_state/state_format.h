// The run's state, the file `state` in the tool's own folder (file_layer.h),
// as pure functions on its bytes. Only the tool writes it, whole, on every
// change: the holder of the guard, how far its run went, and (for trimming
// the record) where the recent runs' parts of the record start. The waiting
// line and the cut-run warning come from it alone. Its form:
//   dbupgrade-state 2
//   <key> <value>
// one line each (a database's: "database <name> <mark> <copied> <step>
// <statements> <exists> <volume> <file> <size> <modified> [<companion>
// <size>]...", then "database-version <name> <version>" when its run started
// from one; "left-by <process> <started>" for databases that a run before
// this one left); a reader takes the keys it knows and ignores the others, so
// that a later version may add some. Its last line is "end": a state cut
// short reads as none that can be read (version 1, with no such line, is
// still read).
#ifndef DBUPGRADE_RUN_STATE_STATE_FORMAT_H_
#define DBUPGRADE_RUN_STATE_STATE_FORMAT_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "copies/put_back.h"

// How far a run went, in the order it goes.
enum class RunPhase {
  kStarted,    // guarded, before the library is loaded
  kMain,       // halvodb.dat's steps run
  kArbitrage,  // halvodb.dat's upgrade ran to its stamp; NewArbitrage.dat's steps run
  kStamped,    // both upgrades ran to their stamps
  kEnded,      // with exit_status
};

// Where a database stands in the whole-or-nothing run.
enum class DatabaseMark {
  kUpgrading,       // its statements run; cut here, the next run may put it back
  kStamped,         // its upgrade wrote its stamp
  kPutBackPending,  // to be put back once no other program has it open
  kPutBackBegun,    // its put-back began and may be cut midway
  kPutBack,         // put back from its copy
};

// A database of the run: its copy, how far its statements went, and its
// identity as the tool's last statement left it.
struct DatabaseState {
  std::string name;  // a file of the current folder
  DatabaseMark mark = DatabaseMark::kUpgrading;
  bool copied = false;  // its copy lies in the run's copy folder, synced
  std::int32_t step = 0;
  std::uint64_t statements = 0;
  DatabaseIdentity identity;
  // The version its run started from, when it read or was given one: a run
  // that was put back and would start from it again is told by --status.
  std::optional<std::int32_t> version_before;
};

struct RunState {
  long process_id = 0;
  std::time_t start_time = 0;
  // "YYYY-MM-DD HH:MM:SS +HH:MM", local time with its offset from UTC (without
  // it in a state of an earlier copy of the tool); empty when unknown.
  std::string started;
  RunPhase phase = RunPhase::kStarted;
  int exit_status = 0;  // kEnded only
  // The record as last written: its file's identity (empty when none was
  // written), its size, and where each recent run's part of it starts,
  // oldest first.
  std::string record_file;
  std::uint64_t record_size = 0;
  std::vector<std::uint64_t> run_starts;
  // The run's copy folder in dbupgrade-data/copies (empty when it made no
  // copy), the databases it works on, and the copy folders of the last runs
  // that ended with 0, oldest first.
  std::string copy_folder;
  std::vector<DatabaseState> databases;
  // The run that made the copy folder and left its databases, when a later
  // run carries them over: its process and start ("" for this run's own).
  long left_by_process = 0;
  std::string left_by_started;
  std::vector<std::string> kept_copies;
};

std::string FormatRunState(const RunState& state);

// None when the bytes are no state this tool could have written.
std::optional<RunState> ParseRunState(const std::string& bytes);

#endif  // DBUPGRADE_RUN_STATE_STATE_FORMAT_H_
