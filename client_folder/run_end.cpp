/*
 * Flushes standard output, finishes the run's record, then exits with the status.
 */
#include "client_folder/run_end.h"

#include <cstdio>
#include <cstdlib>

#include "client_folder/run_record.h"

void EndRun(int status) {
  std::fflush(stdout);
  FinishRun(status);
  std::exit(status);
}
