// The run's state, the file `state` in the tool's own folder (data_folder.h),
// as pure functions on its bytes. Only the tool writes it, whole, on every
// change: the holder of the guard, how far its run went, and (for trimming
// the record) where the recent runs' parts of the record start. The waiting
// line and the cut-run warning come from it alone. Its form:
//   dbupgrade-state 1
//   <key> <value>
// one line each; a reader takes the keys it knows and ignores the others, so
// that a later version may add some.
#ifndef DBUPGRADE_CLIENT_FOLDER_STATE_FORMAT_H_
#define DBUPGRADE_CLIENT_FOLDER_STATE_FORMAT_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// How far a run went, in the order it goes.
enum class RunPhase {
  kStarted,    // guarded, before the library is loaded
  kMain,       // halvodb.dat's steps run
  kArbitrage,  // halvodb.dat's upgrade ran to its stamp; NewArbitrage.dat's steps run
  kStamped,    // both upgrades ran to their stamps
  kEnded,      // with exit_status
};

struct RunState {
  long process_id = 0;
  std::time_t start_time = 0;
  std::string started;  // "YYYY-MM-DD HH:MM:SS", local time; empty when unknown
  RunPhase phase = RunPhase::kStarted;
  int exit_status = 0;  // kEnded only
  // The record as last written: its file's identity (empty when none was
  // written), its size, and where each recent run's part of it starts,
  // oldest first.
  std::string record_file;
  std::uint64_t record_size = 0;
  std::vector<std::uint64_t> run_starts;
};

std::string FormatRunState(const RunState& state);

// None when the bytes are no state this tool could have written.
std::optional<RunState> ParseRunState(const std::string& bytes);

#endif  // DBUPGRADE_CLIENT_FOLDER_STATE_FORMAT_H_
