// Whether the tool was started by a double click in Explorer, whose console
// window, made for the tool alone, closes the moment the tool ends, before
// anyone has read it; and the wait for a key that keeps such a window open.
// Never a wait otherwise: a scheduled task or a deployment agent may give the
// tool a hidden console of its own with standard input on it, and must never
// be kept waiting. The system's part in started_from_explorer_posix.cpp
// (which never waits) and started_from_explorer_win32.cpp.
#ifndef DBUPGRADE_PLATFORM_STARTED_FROM_EXPLORER_H_
#define DBUPGRADE_PLATFORM_STARTED_FROM_EXPLORER_H_

#include <chrono>
#include <string>

// How the process's console came about, as far as the decision needs it.
struct ConsoleStart {
  bool input_is_console = false;        // standard input is a console
  unsigned long console_processes = 0;  // processes attached to that console
  std::string parent_name;              // the parent process's file name, "" when gone
  bool window_visible = false;          // the console has a window, and it is shown
};

// The decision, on its facts alone: standard input a console that belongs to
// this process alone, whose window is shown, and a parent named explorer.exe
// (in any letter case).
bool WaitsForAKeyAtTheEnd(const ConsoleStart& start);

// This process's facts, gathered only as far as the decision needs them.
ConsoleStart ThisProcessConsoleStart();

enum class KeyWait { kKey, kGaveUp, kFailed };

// Waits for a key pressed on the console of standard input, for `timeout`
// at most; keys pressed before the wait began do not count, nor do Shift,
// Ctrl, Alt and the lock keys alone. Ctrl+C counts as a key.
KeyWait WaitForAKey(std::chrono::milliseconds timeout);

#endif  // DBUPGRADE_PLATFORM_STARTED_FROM_EXPLORER_H_
