// How long a run looks again at a database that another program holds open.
// The tool's is fixed (in_use_patience.cpp); its testing variant, built for
// the tests only and never packed, reads one from the environment
// (in_use_patience_testing.cpp).
#ifndef DBUPGRADE_DRIVER_IN_USE_PATIENCE_H_
#define DBUPGRADE_DRIVER_IN_USE_PATIENCE_H_

#include <chrono>

// A scanner or a backup agent may hold a file for a moment.
inline constexpr std::chrono::milliseconds kInUsePatience{3000};

// The patience of this build: kInUsePatience in the tool.
std::chrono::milliseconds InUsePatience();

#endif  // DBUPGRADE_DRIVER_IN_USE_PATIENCE_H_
