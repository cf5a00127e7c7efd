#include "platform/started_from_explorer.h"

// No desktop of a Linux desk starts the tool in a window of its own that
// closes when it ends: a terminal's window stays, so nothing waits.
ConsoleStart ThisProcessConsoleStart() { return ConsoleStart{}; }

KeyWait WaitForAKey(std::chrono::milliseconds) { return KeyWait::kFailed; }
