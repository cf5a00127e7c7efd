#include <windows.h>

#include "tests/tools/hold_file.h"

namespace {

HANDLE held = INVALID_HANDLE_VALUE;

// The engine's shared lock: a shared lock on its shared byte range.
constexpr DWORD kSharedFirst = 0x40000000 + 2;
constexpr DWORD kSharedSize = 510;

}  // namespace

// The engine's share modes: reading and writing, not deleting.
bool HoldFile(const char* name, bool lock) {
  held = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    return false;
  }
  OVERLAPPED at = {};
  at.Offset = kSharedFirst;
  return !lock || LockFileEx(held, 0, 0, kSharedSize, 0, &at);
}

void LetGoOfFile() { CloseHandle(held); }
