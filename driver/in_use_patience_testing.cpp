// The testing variant's patience: DBUPGRADE_TEST_IN_USE_PATIENCE_MS when set
// and not empty, so that a test refused for a database in use does not wait
// the tool's seconds; kInUsePatience otherwise.
#include <cstdlib>

#include "driver/in_use_patience.h"

std::chrono::milliseconds InUsePatience() {
  const char* value = std::getenv("DBUPGRADE_TEST_IN_USE_PATIENCE_MS");
  if (value == nullptr || *value == '\0') {
    return kInUsePatience;
  }
  return std::chrono::milliseconds(std::strtol(value, nullptr, 10));
}
