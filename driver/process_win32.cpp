#include "driver/process.h"

// Windows has no SIGPIPE: a write to a closed pipe already just fails.
void KeepRunningWhenOutputCloses() {}
