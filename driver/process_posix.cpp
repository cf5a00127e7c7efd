#include <csignal>

#include "driver/process.h"

void KeepRunningWhenOutputCloses() { std::signal(SIGPIPE, SIG_IGN); }
