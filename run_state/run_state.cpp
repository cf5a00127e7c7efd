#include "run_state/run_state.h"

#include <cstddef>
#include <string>

#include "files/data_folder.h"

namespace {

// Far more than a state with every run that a record of its limit can hold.
constexpr std::size_t kStateLimit = 1 << 20;

SystemHandle g_folder = kNoHandle;

}  // namespace

StateRead ReadRunState(RunState* state, SystemError* why) {
  bool missing = false;
  const SystemHandle folder =
      g_folder != kNoHandle ? g_folder : OpenDataFolder(false, why, &missing);
  if (folder == kNoHandle) {
    return missing ? StateRead::kNone : StateRead::kUnreadable;
  }
  std::string bytes;
  const ReadResult read = ReadDataFile(folder, kStateName, kStateLimit, &bytes, why);
  if (folder != g_folder) {
    CloseDataFolder(folder);
  }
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
  if (g_folder == kNoHandle) {
    g_folder = OpenDataFolder(true, why);
  }
  return g_folder != kNoHandle;
}

SystemHandle DataFolderHandle() { return g_folder; }

bool WriteRunState(const RunState& state, bool sync, SystemError* why) {
  return ReplaceDataFile(g_folder, kStateName, FormatRunState(state), sync, why);
}
