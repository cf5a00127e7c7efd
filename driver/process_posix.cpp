#include <csignal>

#include "driver/process.h"

void KeepRunningWhenOutputCloses() {
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit then fails with EFBIG, as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
}
