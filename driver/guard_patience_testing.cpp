// The testing variant's patience: DBUPGRADE_TEST_GUARD_PATIENCE_MS when set
// and not empty, so that a test of a copy that gives up waiting does not wait
// the tool's minutes; kGuardPatience otherwise. The lines still name the
// tool's minutes.
#include <cstdlib>

#include "driver/guard_patience.h"
#include "guard/run_guard.h"

std::chrono::milliseconds GuardPatience() {
  const char* value = std::getenv("DBUPGRADE_TEST_GUARD_PATIENCE_MS");
  if (value == nullptr || *value == '\0') {
    return kGuardPatience;
  }
  return std::chrono::milliseconds(std::strtol(value, nullptr, 10));
}
