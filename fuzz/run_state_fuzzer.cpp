// The run's state, read from a file that anyone who can write the folder may
// have put there: any bytes read as no state or as a state that the tool
// writes back as it read it, and whose time and record identity hold no byte
// that could break the lines they go into.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "run_state/state_format.h"

namespace {

bool HoldsAControlByte(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return true;
    }
  }
  return false;
}

bool Same(const RunState& a, const RunState& b) {
  return a.process_id == b.process_id && a.start_time == b.start_time && a.started == b.started &&
         a.phase == b.phase && a.exit_status == b.exit_status && a.record_file == b.record_file &&
         (a.record_file.empty() ||
          (a.record_size == b.record_size && a.run_starts == b.run_starts));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<RunState> read =
      ParseRunState(std::string(reinterpret_cast<const char*>(data), size));
  if (!read) {
    return 0;
  }
  if (HoldsAControlByte(read->started) || HoldsAControlByte(read->record_file)) {
    std::abort();
  }
  const std::optional<RunState> again = ParseRunState(FormatRunState(*read));
  if (!again || !Same(*read, *again)) {
    std::abort();
  }
  return 0;
}
