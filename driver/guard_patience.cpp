/*
 * Returns the fixed kGuardPatience as this build's patience.
 */
#include "driver/guard_patience.h"

#include "guard/run_guard.h"

std::chrono::milliseconds GuardPatience() { return kGuardPatience; }
