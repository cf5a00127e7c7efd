#include <fcntl.h>
#include <unistd.h>

#include "tests/tools/hold_file.h"

namespace {

int held = -1;

// The engine's shared lock: a read lock on its shared byte range.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;

}  // namespace

bool HoldFile(const char* name, bool lock) {
  held = open(name, O_RDWR | O_CLOEXEC);
  if (held < 0) {
    return false;
  }
  struct flock range = {};
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = kSharedFirst;
  range.l_len = kSharedSize;
  return !lock || fcntl(held, F_SETLK, &range) == 0;
}

void LetGoOfFile() { close(held); }
