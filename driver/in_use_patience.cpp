/*
 * Returns the fixed kInUsePatience as this build's patience.
 */
#include "driver/in_use_patience.h"

std::chrono::milliseconds InUsePatience() { return kInUsePatience; }
