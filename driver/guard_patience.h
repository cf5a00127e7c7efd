// How long a copy waits for another run to let go of the folder's guard. The
// tool's is fixed (guard_patience.cpp); its testing variant, built for the
// tests only and never packed, reads one from the environment
// (guard_patience_testing.cpp).
#ifndef DBUPGRADE_DRIVER_GUARD_PATIENCE_H_
#define DBUPGRADE_DRIVER_GUARD_PATIENCE_H_

#include <chrono>

// The patience of this build: kGuardPatience (run_guard.h) in the tool.
std::chrono::milliseconds GuardPatience();

#endif  // DBUPGRADE_DRIVER_GUARD_PATIENCE_H_
