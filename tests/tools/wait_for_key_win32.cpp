// The wait for a key on its own, in the console it is started in:
//   wait_for_key <milliseconds> [typed-before]
// Exits with 0 for a key, 1 when it gave up, 2 when it could not wait.
// "typed-before" first writes a key into its own console's input, as one
// pressed while a run went on.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/started_from_explorer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    return 3;
  }
  if (argc > 2 && std::strcmp(argv[2], "typed-before") == 0) {
    INPUT_RECORD records[2]{};
    for (int i = 0; i < 2; ++i) {
      records[i].EventType = KEY_EVENT;
      records[i].Event.KeyEvent.bKeyDown = i == 0;
      records[i].Event.KeyEvent.wRepeatCount = 1;
      records[i].Event.KeyEvent.wVirtualKeyCode = 'A';
      records[i].Event.KeyEvent.uChar.UnicodeChar = L'a';
    }
    DWORD written = 0;
    WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), records, 2, &written);
  }
  switch (WaitForAKey(std::chrono::milliseconds(std::atol(argv[1])))) {
    case KeyWait::kKey:
      return 0;
    case KeyWait::kGaveUp:
      return 1;
    case KeyWait::kFailed:
      return 2;
  }
  return 2;
}
