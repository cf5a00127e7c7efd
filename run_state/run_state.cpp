#include "run_state/run_state.h"

#include <cstddef>
#include <string>

#include "files/file_layer.h"

namespace {

// Far more than a state with every run that a record of its limit can hold.
constexpr std::size_t kStateLimit = 1 << 20;

// The tool's folder, kept open from OpenStateFolder to the process's end:
// on Windows no other program can rename or delete it meanwhile.
File g_folder;

}  // namespace

StateRead ReadRunState(RunState* state, SystemError* why) {
  bool missing = false;
  const File opened = g_folder ? File() : OpenDataFolder(false, why, &missing);
  const File& folder = g_folder ? g_folder : opened;
  if (!folder) {
    return missing ? StateRead::kNone : StateRead::kUnreadable;
  }
  std::string bytes;
  const ReadResult read = ReadDataFile(folder, kStateName, kStateLimit, &bytes, why);
  if (read == ReadResult::kMissing) {
    return StateRead::kNone;
  }
  if (read == ReadResult::kFailed) {
    return StateRead::kUnreadable;
  }
  const std::optional<RunState> parsed = ParseRunState(bytes);
  if (!parsed) {
    *why = SystemErrorInWords(DataFilePath(kStateName), 0, DeskText(Msg::kNotAState));
    return StateRead::kUnreadable;
  }
  *state = *parsed;
  return StateRead::kRead;
}

bool OpenStateFolder(SystemError* why) {
  if (!g_folder) {
    g_folder = OpenDataFolder(true, why);
  }
  return static_cast<bool>(g_folder);
}

const File& DataFolder() { return g_folder; }

bool WriteRunState(const RunState& state, bool sync, SystemError* why) {
  return ReplaceDataFile(g_folder, kStateName, FormatRunState(state), sync, why);
}
